/*
 * Builds synthetic application records from one seeded random generator, and holds the queries to
 * search them with. Each record's title, aliases, keywords, category and source come from draws on
 * that shared generator, so adding or dropping one draw changes what the later ones give. Once the
 * records exist, a few known titles are written over generated ones, which gives the queries
 * targets in indexes of different sizes.
 */
#include "index_generator.h"

#include <random>

namespace vemra::bench {
namespace {

// Some literals are split because a hex escape takes in every hex digit that follows: unsplit, the
// d after \xB3 would become part of the escape.
const std::vector<std::string> kWords = {
    "Note", "Pad", "Visual", "Studio", "Code", "Terminal", "Paint", "Photo", "Editor", "Viewer", "Music",
    "Player", "Video", "Mail", "Calendar", "Files", "Manager", "Office", "Writer", "Sheet", "Draw", "Game",
    "Chess", "Solitaire", "Browser", "Fire", "Chrome", "Network", "Settings", "Display", "Sound", "Power",
    "Backup", "Disk", "Clean", "Monitor", "System", "Tools", "Remote", "Desktop", "Server", "Client",
    "Studio", "Design", "Build", "Debug", "Test", "Data", "Base", "Query", "Report", "Chart", "Map",
    "Weather", "Clock", "Timer", "Camera", "Scanner", "Printer", "Keyboard", "Mouse", "Input", "Output",
    "Caf\xC3\xA9", "Na\xC3\xAFve", "\xC3\x84rger", "S\xC3\xA3o", "\xC5\x81\xC3\xB3" "d\xC5\xBA", "Cr\xC3\xA8me",
    "R\xC3\xA9sum\xC3\xA9", "Fa\xC3\xA7" "ade", "Stra\xC3\x9F" "e", "\xC3\x98re", "Se\xC3\xB1or", "Bj\xC3\xB6rk",
};

const std::vector<std::string> kCjkWords = {
    "\xE8\xAE\xB0\xE4\xBA\x8B\xE6\x9C\xAC", "\xE8\xAE\xA1\xE7\xAE\x97\xE5\x99\xA8", "\xE7\x94\xBB\xE5\x9B\xBE",
    "\xE8\xAE\xBE\xE7\xBD\xAE", "\xE6\x96\x87\xE4\xBB\xB6", "\xE9\x9F\xB3\xE4\xB9\x90", "\xE8\xA7\x86\xE9\xA2\x91",
    "\xE6\xB5\x8F\xE8\xA7\x88\xE5\x99\xA8", "\xE7\xBB\x88\xE7\xAB\xAF", "\xE7\xBC\x96\xE8\xBE\x91\xE5\x99\xA8",
    "\xE3\x83\xA1\xE3\x83\xA2\xE5\xB8\xB3", "\xEB\xA9\x94\xEB\xAA\xA8\xEC\x9E\xA5", "\xE8\xA8\xAD\xE5\xAE\x9A",
    "\xE5\xB7\xA5\xE5\x85\xB7", "\xE7\xAE\xA1\xE7\x90\x86",
};

const std::vector<std::string> kKeywords = {
    "tool", "utility", "editor", "text", "media", "office", "development", "graphics", "game", "network",
    "system", "productivity", "audio", "image", "web", "\xE5\xB7\xA5\xE5\x85\xB7", "2024", "plain text editor",
};

}  // namespace

// Records are drawn one after another, so with the same seed a shorter index equals the start of a
// longer one, apart from the known titles written in at the end.
std::vector<SearchResult> generate_index(std::size_t count, std::uint32_t seed) {
  std::mt19937 rng(seed);
  auto pick = [&](const std::vector<std::string>& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng)];
  };
  auto chance = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(rng) < percent; };
  std::vector<SearchResult> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    SearchResult r;
    r.id = "exe:c:/program files/app" + std::to_string(i) + "/app.exe";
    r.identity = r.id;
    // About 12 percent of titles are CJK words run together without spaces; the others are joined
    // by spaces.
    if (chance(12)) {
      int words = std::uniform_int_distribution<int>(1, 3)(rng);
      for (int w = 0; w < words; ++w) r.title += pick(kCjkWords);
    } else {
      int words = std::uniform_int_distribution<int>(1, 4)(rng);
      for (int w = 0; w < words; ++w) {
        if (w > 0) r.title += ' ';
        r.title += pick(kWords);
      }
      if (chance(30)) r.title += " " + std::to_string(std::uniform_int_distribution<int>(1, 2030)(rng));
    }
    int aliases = std::uniform_int_distribution<int>(0, 2)(rng);
    for (int a = 0; a < aliases; ++a) r.aliases.push_back(chance(20) ? pick(kCjkWords) : pick(kWords) + pick(kWords));
    int keywords = std::uniform_int_distribution<int>(0, 3)(rng);
    for (int k = 0; k < keywords; ++k) r.metadata.keywords.push_back(pick(kKeywords));
    // The second draw is made only when the first succeeds: about 2.5 percent of records land in
    // each special category.
    r.category = chance(5) ? (chance(50) ? ResultCategory::ControlPanel : ResultCategory::Settings)
                           : ResultCategory::Application;
    r.source = chance(60) ? AppSource(AppSourceKind::StartMenu) : AppSource(AppSourceKind::AppsFolder);
    r.sources = {r.source};
    r.location = "C:\\Program Files\\App" + std::to_string(i);
    r.launch_target = r.location + "\\app.exe";
    out.push_back(std::move(r));
  }
  // The applications the keystrokes look for.
  const char* known[] = {"Notepad", "Notepad++", "Visual Studio Code", "Visual Studio 2022", "Note Taker"};
  // The stride scatters the known titles: among 10,000 records they land at 0, 7919, 5838, 3757
  // and 1676. Only the title is replaced; id, aliases and keywords stay as drawn. For an empty
  // index the loop stops before a remainder by zero is taken.
  for (std::size_t k = 0; k < std::size(known) && k < out.size(); ++k) out[(k * 7919) % out.size()].title = known[k];
  return out;
}

const std::vector<std::string>& keystroke_queries() {
  static const std::vector<std::string> q = {"n", "no", "not", "note", "notep", "ntpd", "studio visual",
                                             "\xE8\xAE\xB0\xE4\xBA\x8B", "qqxzjw"};
  return q;
}

}  // namespace vemra::bench
