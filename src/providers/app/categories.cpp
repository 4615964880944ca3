/*
 * Gives a category to records that arrive as Unclassified, judged by what they launch. One
 * function classifies a single target, by its form first (shell name or web address) and by its
 * file extension after that. The other chooses which of a record's targets to judge: a launch
 * entry that is neither a shell item nor a web link is preferred, then the first entry with a
 * target, then the record's own launch target.
 */
#include "providers/app/categories_p.h"

#include <array>

#include "providers/app/target_keys_p.h"
#include "utils/text.h"
#include "utils/native_path.h"
#include "utils/url/url.h"

namespace vemra::discovery {

namespace {

// Entries in these tables must be lower case, because the extension is lower-cased once and then
// compared exactly.
constexpr std::array<std::string_view, 6> kWebsite = {"htm", "html", "mht", "mhtml", "url", "website"};
constexpr std::array<std::string_view, 40> kDocument = {
    "abw", "csv", "doc", "docm", "docx", "dot", "dotm", "dotx", "epub", "fodp", "fods", "fodt", "key", "md",
    "mobi", "numbers", "odp", "ods", "odt", "pages", "pdf", "pps", "ppsm", "ppsx", "hlp", "ppt", "pptm", "pptx",
    "rtf", "tex", "txt", "wpd", "xls", "xlsb", "xlsm", "xlsx", "xlt", "xltm", "xltx", "chm"};
// "desktop": a desktop entry on the Desktop launches its program.
constexpr std::array<std::string_view, 10> kApplication = {"bat", "cmd", "com", "cpl", "dll", "exe", "msi", "msc", "scr", "desktop"};

template <std::size_t N>
bool holds(const std::array<std::string_view, N>& table, std::string_view ext) {
  for (auto e : table) {
    if (e == ext) return true;
  }
  return false;
}

}  // namespace

// The web address test has to come before the extension test: an https address ending in ".pdf" is
// a Website, not a Document.
TargetClass classify_launch_target(const Path& target) {
  std::string text = path_text(target.fs());
  std::string_view t = trim_view(text);
  if (t.empty()) return {false, ResultCategory::Other};
  if (starts_with_ignore_ascii_case(t, "shell:") || t.starts_with("::")) return {false, ResultCategory::Application};
  if (auto url = parse_url(t); url && (url->scheme == "http" || url->scheme == "https") && !url->host.empty()) {
    return {true, ResultCategory::Website};
  }
  auto ext = extension_text(target.fs());
  if (!ext) return {false, ResultCategory::Other};
  std::string lower = ascii_lower(*ext);
  // A local page or shortcut file is a Website with web_link false, so the first pass in
  // infer_record_categories accepts it as deciding.
  if (holds(kWebsite, lower)) return {false, ResultCategory::Website};
  if (holds(kDocument, lower)) return {false, ResultCategory::Document};
  if (holds(kApplication, lower)) return {false, ResultCategory::Application};
  return {false, ResultCategory::Other};
}

void infer_record_categories(std::vector<SearchResult>& records) {
  for (auto& r : records) {
    if (r.category != ResultCategory::Unclassified) continue;
    const Path* deciding = nullptr;
    ResultCategory category = ResultCategory::Other;
    // The first entry that qualifies ends the search even if its category is Other. With a web
    // link followed by "manual.pdf", the link is passed over and the record becomes a Document.
    for (const auto& e : r.launch_entries) {
      if (e.target.empty() || is_shell_namespace_target(native_path_text(e.target.fs()))) continue;
      TargetClass c = classify_launch_target(e.target);
      if (c.web_link) continue;
      category = c.category;
      deciding = &e.target;
      break;
    }
    // Reached when the entries hold nothing but shell items, web links and empty targets; the
    // first non-empty one then decides, so a lone web link still gives Website.
    if (deciding == nullptr) {
      for (const auto& e : r.launch_entries) {
        if (e.target.empty()) continue;
        category = classify_launch_target(e.target).category;
        deciding = &e.target;
        break;
      }
    }
    // With no usable entry the record's own target decides; if that is empty too, the category is
    // Other.
    if (deciding == nullptr) {
      category = classify_launch_target(r.launch_target).category;
      deciding = &r.launch_target;
    }
    r.category = category;
    if (category == ResultCategory::Website && !r.icon) r.icon = IconSpec::default_open(*deciding);
  }
}

}  // namespace vemra::discovery
