#include "providers/dynamic/browser_bookmarks.h"

#include <algorithm>
#include <set>
#include <system_error>

#include "platform/desktop_shortcut.h"
#include "providers/dynamic/firefox_bookmarks_p.h"
#include "utils/bounded_read.h"
#include "utils/json/json.h"
#include "utils/native_path.h"
#include "utils/url/url.h"

namespace vemra::bookmarks {

namespace fs = std::filesystem;

namespace {

// The three records of a Chromium "Bookmarks" file; every other key is ignored.
struct ChromiumNode {
  std::string name;
  std::optional<std::string> url;
  std::vector<ChromiumNode> children;
  std::string type;
};

struct ChromiumRoots {
  ChromiumNode bookmark_bar;
  ChromiumNode other;
  ChromiumNode synced;
};

struct ChromiumRoot {
  ChromiumRoots roots;
};

const json::RecordDesc<ChromiumNode>& json_descriptor(json::Tag<ChromiumNode>) {
  using json::field;
  static const auto d = json::record<ChromiumNode>(
      "Node", field<&ChromiumNode::name>("name").defaulted(), field<&ChromiumNode::url>("url"),
      field<&ChromiumNode::children>("children").defaulted(), field<&ChromiumNode::type>("type").defaulted());
  return d;
}

const json::RecordDesc<ChromiumRoots>& json_descriptor(json::Tag<ChromiumRoots>) {
  using json::field;
  static const auto d = json::record<ChromiumRoots>(
      "Roots", field<&ChromiumRoots::bookmark_bar>("bookmark_bar").defaulted(),
      field<&ChromiumRoots::other>("other").defaulted(), field<&ChromiumRoots::synced>("synced").defaulted());
  return d;
}

const json::RecordDesc<ChromiumRoot>& json_descriptor(json::Tag<ChromiumRoot>) {
  using json::field;
  static const auto d = json::record<ChromiumRoot>("Root", field<&ChromiumRoot::roots>("roots"));
  return d;
}

std::string join_folders(const std::vector<std::string>& stack) {
  std::string joined;
  for (const std::string& name : stack) {
    if (!joined.empty()) joined += " / ";
    joined += name;
  }
  return clip_text(joined);
}

void walk_bookmark_node(const ChromiumNode& node, std::vector<std::string>& stack, BookmarkList& out, int depth,
                        std::size_t budget, const std::string& source) {
  if (depth > kMaxChromiumDepth || out.size() >= budget) return;
  if (node.type == "url") {
    if (!node.url || !is_bookmark_url(*node.url)) return;
    out.push_back({clip_text(node.name), *node.url, join_folders(stack), source});
    return;
  }
  const bool pushed = !node.name.empty();
  if (pushed) stack.push_back(clip_text(node.name));
  for (const ChromiumNode& child : node.children) {
    walk_bookmark_node(child, stack, out, depth + 1, budget, source);
    if (out.size() >= budget) break;
  }
  if (pushed) stack.pop_back();
}

}  // namespace

bool PathComponentLess::operator()(const fs::path& a, const fs::path& b) const {
  auto ia = a.begin();
  auto ib = b.begin();
  for (; ia != a.end() && ib != b.end(); ++ia, ++ib) {
    // std::string compares its bytes as unsigned values.
    const int c = ia->native().compare(ib->native());
    if (c != 0) return c < 0;
  }
  return ia == a.end() && ib != b.end();
}

std::shared_ptr<BookmarkCache> bookmark_cache() {
  static const std::shared_ptr<BookmarkCache> cache = std::make_shared<BookmarkCache>();
  return cache;
}

std::string bookmark_url_key(std::string_view url) {
  const auto parsed = parse_url(url);
  if (!parsed) return std::string(url);
  std::string key = parsed->href_without_fragment();
  if (parsed->fragment) {
    key += '#';
    key += *parsed->fragment;
  }
  return key;
}

Result<BookmarkList> read_chromium_bookmarks(const fs::path& file, const std::string& label, std::size_t budget) {
  VEMRA_TRY_ASSIGN(const std::uint64_t size, regular_file_size(file));
  if (size > kMaxChromiumFileBytes) {
    return Error("bookmark file is larger than 16777216 bytes");
  }
  VEMRA_TRY_ASSIGN(std::string bytes, read_file_limited(file, kMaxChromiumFileBytes));
  VEMRA_TRY_ASSIGN(ChromiumRoot root, json::read_bytes<ChromiumRoot>(bytes));
  BookmarkList out;
  std::vector<std::string> stack;
  for (const ChromiumNode* node : {&root.roots.bookmark_bar, &root.roots.other, &root.roots.synced}) {
    walk_bookmark_node(*node, stack, out, 0, budget, label);
    if (out.size() >= budget) break;
  }
  return out;
}

void rebuild_bookmark_list(BookmarkCache& cache) {
  std::set<std::string> keys;
  auto list = std::make_shared<BookmarkList>();
  for (const auto& [path, file] : cache.files) {
    for (const BrowserBookmark& bookmark : file.bookmarks) {
      if (list->size() >= kMaxBookmarks) break;
      if (!keys.insert(bookmark_url_key(bookmark.url)).second) continue;
      list->push_back(bookmark);
    }
    if (list->size() >= kMaxBookmarks) break;
  }
  cache.bookmarks = std::move(list);
}

bool load_bookmark_file(BookmarkCache& cache, const fs::path& file, const std::string& label,
                        const BookmarkReader& reader) {
  std::size_t budget = 0;
  {
    std::lock_guard lock(cache.mutex);
    auto found = cache.files.find(file);
    if (found == cache.files.end()) {
      if (cache.files.size() >= kMaxBookmarkFiles) return false;
      found = cache.files.emplace(file, BookmarkFile{}).first;
    }
    const auto now = cache.now();
    if (found->second.last_read && now - *found->second.last_read < kFileReadInterval) return false;
    found->second.last_read = now;
    std::size_t held = 0;
    for (const auto& [path, other] : cache.files) {
      if (&other != &found->second) held += other.bookmarks.size();
    }
    budget = held >= kMaxBookmarks ? 0 : kMaxBookmarks - held;
  }
  auto read = reader(file, label, budget);
  if (!read.ok()) return false;
  std::lock_guard lock(cache.mutex);
  BookmarkList& stored = cache.files[file].bookmarks;
  stored = std::move(read).value();
  // A reader never returns more than its budget; the cut keeps the 5000 bound whatever it does.
  if (stored.size() > budget) stored.resize(budget);
  rebuild_bookmark_list(cache);
  return true;
}

#ifdef _WIN32
const std::vector<ChromiumBrowser> kChromiumBrowsers = {
    {"Google/Chrome/User Data", "Chrome"},
    {"Microsoft/Edge/User Data", "Edge"},
    {"BraveSoftware/Brave-Browser/User Data", "Brave"},
    {"Vivaldi/User Data", "Vivaldi"},
    {"Chromium/User Data", "Chromium"},
};

std::optional<fs::path> chromium_data_home() {
  const auto local = env_text("LOCALAPPDATA");
  if (!local || local->empty()) return std::nullopt;
  return path_from_utf8(*local);
}
#else
const std::vector<ChromiumBrowser> kChromiumBrowsers = {
    {"google-chrome", "Chrome"},
    {"microsoft-edge", "Edge"},
    {"BraveSoftware/Brave-Browser", "Brave"},
    {"vivaldi", "Vivaldi"},
    {"chromium", "Chromium"},
};

std::optional<fs::path> chromium_data_home() { return platform::config_home(); }
#endif

void load_browser_bookmarks(BookmarkCache& cache) {
  const auto config = chromium_data_home();
  if (!config) {
    std::lock_guard lock(cache.mutex);
    cache.load_failed = true;
    return;
  }
  bool stored = false;
  const BookmarkReader chromium = read_chromium_bookmarks;
  for (const ChromiumBrowser& browser : kChromiumBrowsers) {
    std::error_code ec;
    fs::directory_iterator it(*config / path_from_utf8(browser.folder), ec);
    if (ec) continue;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      const std::string name = path_text(it->path().filename());
      if (name != "Default" && name.rfind("Profile ", 0) != 0) continue;
      const std::string label = std::string(browser.label) + " · " + name;
      stored |= load_bookmark_file(cache, it->path() / "Bookmarks", label, chromium);
    }
  }
  if (const auto firefox = firefox_folder()) {
    const BookmarkReader reader = read_firefox_profile;
    for (const auto& [database, label] : list_firefox_profiles(*firefox)) {
      stored |= load_bookmark_file(cache, database, label, reader);
    }
  }
  if (!stored) {
    std::lock_guard lock(cache.mutex);
    cache.load_failed = true;
  }
}

}  // namespace vemra::bookmarks
