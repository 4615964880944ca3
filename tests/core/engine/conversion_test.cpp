/*
 * Checks the walks that turn raw platform or configuration data into rows for the engine. Each
 * test builds a small input, hands it to a walk and drains the walk with collect, so both the rows
 * and their order are compared. Unusable items are skipped without ending the walk. Where a walk
 * needs a lookup, such as a drive type, shortcut rows or an icon, the test passes a lambda, and
 * several of these record their calls to show what the walk asked for.
 */
#include "core/engine/conversion_p.h"

#include <gtest/gtest.h>

#include "support/user_folders.h"

namespace vemra::engine {
namespace {

// Found paths join folder and name with the platform's own separator.
#ifdef _WIN32
constexpr const char* kSep = "\\";
#else
constexpr const char* kSep = "/";
#endif
// The folder must not end in a separator, since one is always added.
std::string joined(std::string folder, const std::string& name) { return folder + kSep + name; }

// A reply with fixed contents in which a name or a folder can be absent independently. Indexes are
// not checked, so callers must stay below item_count().
class FixedReply : public FileSearchReply {
 public:
  struct Item {
    std::optional<std::string> name;
    std::optional<Path> folder;
  };
  std::vector<Item> items;
  std::size_t item_count() const override { return items.size(); }
  std::optional<std::string> item_name(std::size_t i) const override { return items[i].name; }
  std::optional<Path> item_folder(std::size_t i) const override { return items[i].folder; }
};

TEST(EverythingPathWalk, ItemsWithoutNameOrFolderAreSkipped) {
  FixedReply reply;
  reply.items = {{"a.txt", Path("/home/u/docs")},
                 {"no-folder.txt", std::nullopt},
                 {std::nullopt, Path("/home/u")},
                 {"b.txt", Path("/tmp")}};
  EverythingPathWalk walk(reply);
  // The expected folders go through Path as well, so they are spelled the way the platform spells
  // them and not as typed here.
  EXPECT_EQ(collect(walk), (std::vector<FoundFile>{{"a.txt", joined(Path("/home/u/docs").fs().string(), "a.txt")},
                                                   {"b.txt", joined(Path("/tmp").fs().string(), "b.txt")}}));
}

TEST(EverythingPathWalk, InvalidBytesInThePathBecomeReplacementCharacters) {
  FixedReply reply;
  reply.items = {{"f", Path(test::path_without_utf8_form())}};
  EverythingPathWalk walk(reply);
  auto out = collect(walk);
  ASSERT_EQ(out.size(), 1u);
#ifdef _WIN32
  EXPECT_EQ(out[0].full_path, joined("C:\\media\\\xEF\xBF\xBD", "f"));
#else
  // EF BF BD is the UTF-8 form of U+FFFD, the replacement character; the rest of the path stays as
  // it was.
  EXPECT_EQ(out[0].full_path, joined("/media/\xEF\xBF\xBD", "f"));
#endif
}

TEST(PluginConfigWalk, IdsAreTrimmedAndLoweredWeightCleared) {
  PluginConfig weighted;
  weighted.weight = 7;
  weighted.enabled = false;
  weighted.command_action_words["run"] = {"go"};
  // The map sorts " \t" before "  My.Plugin " because a tab is lower than a space. The blank id
  // therefore comes first, trims to nothing and is skipped, which leaves my.plugin as the first
  // row.
  std::map<std::string, PluginConfig> stored{{"  My.Plugin ", weighted}, {" \t", PluginConfig{}}, {"other", PluginConfig{}}};
  PluginConfigWalk walk(stored);
  auto out = collect(walk);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].first, "my.plugin");
  EXPECT_EQ(out[0].second.weight, 0);
  EXPECT_FALSE(out[0].second.enabled);
  // Only the weight is reset, from 7 to 0; the enabled flag and the action words pass through.
  EXPECT_EQ(out[0].second.command_action_words, weighted.command_action_words);
  EXPECT_EQ(out[1].first, "other");
}

LaunchEntry entry(const char* path, const char* target, const char* args) {
  LaunchEntry e;
  e.source = AppSourceKind::StartMenu;
  e.path = Path(path);
  e.target = Path(target);
  e.arguments = args;
  return e;
}

TEST(SecondaryLaunchEntryWalk, Rules) {
  const LaunchEntry primary = entry("/m/App.lnk", "/bin/app", "--a");
  // The discovery rule of "the same entry": here equal records.
  SameLaunchEntry same = [](const LaunchEntry& a, const LaunchEntry& b) { return a == b; };
  // Entries are the full list including the primary, and yielded holds positions in that list.
  struct Case {
    const char* name;
    std::vector<LaunchEntry> entries;
    bool advanced;
    std::vector<std::size_t> yielded;
  };
  // Without advanced, an entry must be a shortcut whose trimmed arguments differ from the
  // primary's: " --safe " passes, while " --a " equals "--a" and is dropped. With advanced, equal
  // arguments or a plain program no longer matter, but icon files and the primary stay out. The
  // .LNK and .ICO rows show that the case of an extension is ignored.
  const std::vector<Case> cases = {
      {"icon file is never an entry", {primary, entry("/m/App icon.lnk", "/share/app.ICO", "-x")}, true, {}},
      {"second shortcut with other arguments", {primary, entry("/m/App safe.LNK", "/bin/app", " --safe ")}, false, {1}},
      {"same trimmed arguments", {primary, entry("/m/App 2.lnk", "/bin/app", " --a ")}, false, {}},
      {"not a shortcut without advanced", {primary, entry("/bin/app-tool", "/bin/app-tool", "-x")}, false, {}},
      {"advanced shows every other entry", {primary, entry("/bin/app-tool", "/bin/app-tool", "--a")}, true, {1}},
      {"the primary itself never", {entry("/bin/x", "/bin/x", ""), primary}, true, {0}},
  };
  for (const auto& c : cases) {
    SecondaryLaunchEntryWalk walk(c.entries, primary, c.advanced, same);
    std::vector<std::size_t> got;
    for (const auto& [index, e] : collect(walk)) {
      // The index is a position in the input, not a running count, so it must lead back to the
      // very entry that was yielded.
      EXPECT_EQ(e, c.entries[index]) << c.name;
      got.push_back(index);
    }
    EXPECT_EQ(got, c.yielded) << c.name;
  }
}

TEST(LogicalDriveWalk, FixedDrivesAndRemovableOnesFromC) {
  struct Case {
    const char* name;
    std::uint32_t mask;
    std::map<std::string, DriveType> types;
    std::vector<std::string> roots;
  };
  // Bit 0 stands for A:, so 0b1101 means A:, C: and D:, and bit 25 is Z:. In the first row A: is
  // removable but comes before C:, and D: is a CD-ROM, which leaves only C:.
  const std::vector<Case> cases = {
      {"fixed C:, CD-ROM D:", 0b1101u, {{"A:\\", DriveType::Removable}, {"C:\\", DriveType::Fixed}, {"D:\\", DriveType::CdRom}}, {"C:\\"}},
      {"removable C: yes, B: no", 0b110u, {{"B:\\", DriveType::Removable}, {"C:\\", DriveType::Removable}}, {"C:\\"}},
      {"network and RAM disks skipped", (1u << 25) | (1u << 5), {{"F:\\", DriveType::Remote}, {"Z:\\", DriveType::RamDisk}}, {}},
      {"Z: fixed", 1u << 25, {{"Z:\\", DriveType::Fixed}}, {"Z:\\"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> asked;
    LogicalDriveWalk walk(c.mask, [&](const std::string& root) {
      asked.push_back(root);
      auto it = c.types.find(root);
      return it == c.types.end() ? DriveType::Unknown : it->second;
    });
    EXPECT_EQ(collect(walk), c.roots) << c.name;
    // For "C:\\" the letter gives a shift of 2 and so the bit 0b100, which must be set in the
    // mask.
    for (const auto& root : asked) EXPECT_TRUE(c.mask & (1u << (root[0] - 'A'))) << "asked for an absent drive";
  }
}

TEST(WindowResultWalk, WindowsBecomeSwitchRows) {
  // The first, third and fourth windows are dropped for a blank title, a zero handle and a zero
  // process. The other three keep their order and become rows 0 to 2.
  std::vector<platform::OpenWindowEntry> windows = {
      {"  ", "blank.exe", std::nullopt, 10, 1, std::nullopt},
      {"Editor - notes.txt", "editor", std::string("/usr/bin/editor"), 42, 7, std::nullopt},
      {"No handle", "x", std::nullopt, 0, 7, std::nullopt},
      {"No process", "x", std::nullopt, 5, 0, std::nullopt},
      {" Terminal ", "", std::nullopt, 43, 8, std::nullopt},
      {"Painter", "paint", std::string("/usr/bin/paint"), 44, 9, std::string("x11-window:44:9")},
  };
  WindowResultWalk walk(windows);
  auto rows = collect(walk);
  ASSERT_EQ(rows.size(), 3u);
  const SearchResult& r = rows[0];
  EXPECT_EQ(r.id, "window:42:7");
  EXPECT_EQ(r.identity, "window:42:7");
  EXPECT_EQ(r.title, "Editor - notes.txt");
  EXPECT_EQ(r.category, ResultCategory::Window);
  EXPECT_EQ(r.aliases, (std::vector<std::string>{"editor"}));
  EXPECT_EQ(r.location, "editor");
  EXPECT_EQ(r.source, AppSource::custom("Windows"));
  EXPECT_EQ(r.sources, (std::vector<AppSource>{AppSource::custom("Windows")}));
  EXPECT_EQ(r.actions, (std::vector<Action>{Action{Action::SwitchWindow{42, 7}}}));
  EXPECT_EQ(r.icon, IconSpec::system(Path("/usr/bin/editor")));
  EXPECT_FALSE(r.allow_favorite);
  EXPECT_EQ(r.visibility, ResultVisibility::Always);
  EXPECT_TRUE(r.launch_entries.empty());
  EXPECT_FALSE(r.detail || r.description || r.launch_working_directory);
  // Title kept untrimmed; an empty program name is still the one alias; no program: a glyph.
  EXPECT_EQ(rows[1].title, " Terminal ");
  EXPECT_EQ(rows[1].aliases, (std::vector<std::string>{""}));
  EXPECT_EQ(rows[1].icon, IconSpec::named("window"));
  // A window with an icon of its own shows that one rather than its program's.
  EXPECT_EQ(rows[2].icon, IconSpec::system(Path("x11-window:44:9")));
}

TEST(HistoryShortcutWalk, RemembersTheSessionRowUnderTheChosenId) {
  SearchEngineSession session;
  session.id = "shortcut:g";
  session.prefix = "g ";
  std::vector<std::string> asked;
  // The unrelated row comes first, so the walk has to pick by the session id and cannot just take
  // the front row. For "g gone" the session's own row is absent, and that record must yield
  // nothing.
  ShortcutRows rows = [&](std::string_view text) {
    asked.emplace_back(text);
    SearchResult other;
    other.id = "shortcut:other";
    SearchResult own;
    own.id = "shortcut:g";
    own.title = "Search " + std::string(text);
    // Starts as EmptyQueryOnly so that the expected Always proves the walk sets the visibility
    // itself.
    own.visibility = ResultVisibility::EmptyQueryOnly;
    if (text == "g gone") return std::vector<SearchResult>{other};
    return std::vector<SearchResult>{other, own};
  };
  std::vector<EngineSearchRecord> records = {{"weather", "chosen-1"}, {"gone", "chosen-2"}, {"news", "chosen-3"}};
  HistoryShortcutWalk walk(session, records, rows);
  auto out = collect(walk);
  // The text asked for is the prefix followed by the stored query: "g " and "weather" give "g
  // weather".
  EXPECT_EQ(asked, (std::vector<std::string>{"g weather", "g gone", "g news"}));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].id, "chosen-1");
  EXPECT_EQ(out[0].identity, "chosen-1");
  EXPECT_EQ(out[0].title, "Search g weather");
  EXPECT_EQ(out[0].visibility, ResultVisibility::Always);
  EXPECT_EQ(out[1].id, "chosen-3");
}

TEST(ContextActionIconWalk, LoadsPluginAndMenuIconsThatAreNotGlyphs) {
  auto plugin = [](const char* id, std::optional<IconSpec> icon) {
    return Action{Action::Plugin{"p", id, std::move(icon)}};
  };
  auto menu = [](const char* id, std::optional<IconSpec> icon) {
    ContextMenuAction a;
    a.id = id;
    a.icon = std::move(icon);
    return Action{Action::ContextMenu{a}};
  };
  std::vector<Action> actions = {
      plugin("open", IconSpec::resource(Path("/icons/open.png"))),
      plugin("bare", std::nullopt),
      plugin("glyph", IconSpec::named("copy")),
      Action{Action::SwitchWindow{1, 2}},
      menu("share", IconSpec::resource(Path("/icons/share.png"))),
      menu("broken", IconSpec::resource(Path("/icons/missing.png"))),
  };
  std::vector<std::uint32_t> sizes;
  // The size is noted before the outcome is known, so failed loads count too. Three calls are
  // expected, for open, share and broken; the action without an icon, the glyph and the window
  // switch must not get this far.
  LoadIcon load = [&](const IconSpec& icon, std::uint32_t size) -> std::shared_ptr<const IconPixels> {
    sizes.push_back(size);
    if (icon == IconSpec::resource(Path("/icons/missing.png"))) return nullptr;
    return std::make_shared<const IconPixels>(IconPixels{{1, 2, 3, 4}, 1, 1});
  };
  IsBuiltinGlyph glyph = [](const IconSpec& icon) { return icon.get_if<IconSpec::Named>() != nullptr; };
  ContextActionIconWalk walk(actions, load, glyph);
  auto out = collect(walk);
  ASSERT_EQ(out.size(), 2u);
  // The key joins a prefix for the kind of action with the action's own id, so a plugin action and
  // a menu action with the same id stay apart.
  EXPECT_EQ(out[0], (ContextActionIcon{"plugin-action:open", {1, 2, 3, 4}, 1, 1}));
  EXPECT_EQ(out[1].key, "custom-context:share");
  EXPECT_EQ(sizes, (std::vector<std::uint32_t>{16, 16, 16}));
}

}  // namespace
}  // namespace vemra::engine
