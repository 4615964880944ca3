/*
 * Collects the applications a user can launch and returns them as search results. On Windows they
 * come from the shell's AppsFolder and the package list, elsewhere from desktop entry files.
 * Either way they become AppsFolderEntry records in two passes, shell and package; entries with
 * the same identity are merged within a pass, and the shell pass comes first in the result. Off
 * Windows, what was read from the files outlives the scan in one process-wide table behind a
 * mutex, which the next scan uses to skip unchanged files and then replaces.
 */
#include "providers/app/apps_folder_p.h"

#if !defined(_WIN32)
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <cstdlib>
#include <set>
#include <unordered_set>

#include "core/model/debug_text.h"
#include "core/model/path.h"
#include "platform/app_description.h"
#include "platform/desktop_entry.h"
#include "platform/package_folder.h"
#include "platform/package_manifest.h"
#include "providers/app/diagnostics_p.h"
#include "providers/app/target_keys_p.h"
#include "utils/guid.h"
#include "utils/text.h"
#include "utils/native_path.h"
#include "utils/unicode.h"
#include "utils/error_stream.h"
#include "providers/settings_page_policy.h"
#include "utils/url/url.h"
#if defined(_WIN32)
#include "platform/shell_discovery.h"
#endif

namespace vemra::discovery {

namespace fs = std::filesystem;

// The desktop entries of the application folders are this system's installed applications.
#if !defined(_WIN32)
namespace {

// Splits the variable at colons and drops empty items, so "a::b" gives a and b. Unset gives an
// empty list, which hides each entry that has an OnlyShowIn list.
std::vector<std::string> current_desktops() {
  std::vector<std::string> out;
  const char* v = std::getenv("XDG_CURRENT_DESKTOP");
  if (v == nullptr) return out;
  std::string_view s = v;
  std::size_t start = 0;
  // The start may equal the size when the text ends in a colon; substr then gives an empty item
  // and the loop breaks.
  while (start <= s.size()) {
    std::size_t colon = s.find(':', start);
    std::string_view item = s.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
    if (!item.empty()) out.emplace_back(item);
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  return out;
}

// A name with a slash is tested as a path and PATH is not consulted; a bare name is looked up
// folder by folder. Empty PATH items are skipped, not read as the current folder.
bool executable_found(const std::string& program) {
  if (program.empty()) return false;
  if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t colon = dirs.find(':', start);
    std::string dir(dirs.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
    if (!dir.empty()) {
      std::string candidate = dir + "/" + program;
      struct stat st {};
      // The regular-file test is needed because folders usually carry the execute permission too
      // and would pass access alone.
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
        return true;
      }
    }
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  return false;
}

struct FoundEntry {
  fs::path file;
  std::string id;  // desktop file ID
  bool exported = false;  // inside a flatpak installation's exports
  fs::path applications_dir;
};

// True for a folder ending in exports/share/applications. The three steps up that
// enumerate_apps_folder takes to find the installation rely on this shape.
bool flatpak_exports(const fs::path& applications_dir) {
  const auto share = applications_dir.parent_path();
  return applications_dir.filename() == "applications" && share.filename() == "share" &&
         share.parent_path().filename() == "exports";
}

// The desktop files of each folder, walked with an explicit stack in sorted order.
std::vector<FoundEntry> find_entries(const std::vector<fs::path>& dirs) {
  std::vector<FoundEntry> found;
  // Shared by all roots, so the order of the folders decides which file an ID belongs to.
  std::unordered_set<std::string> ids;
  for (const auto& root : dirs) {
    const bool exported = flatpak_exports(root);
    // Kept per root and keyed by device and inode, so a folder that shows up under two paths of
    // one root is walked once.
    std::set<std::pair<dev_t, ino_t>> visited;
    std::vector<std::pair<fs::path, std::string>> stack{{root, ""}};  // folder, ID prefix
    while (!stack.empty()) {
      // Moved into locals before the pop, which destroys the stack's last element.
      auto [dir, prefix] = std::move(stack.back());
      stack.pop_back();
      struct stat dst {};
      if (::stat(dir.c_str(), &dst) != 0 || !visited.insert({dst.st_dev, dst.st_ino}).second) continue;
      DIR* d = ::opendir(dir.c_str());
      if (d == nullptr) continue;
      std::vector<std::string> names;
      while (dirent* e = ::readdir(d)) {
        std::string_view n = e->d_name;
        if (n != "." && n != "..") names.emplace_back(n);
      }
      ::closedir(d);
      // readdir gives names in no particular order; sorting makes the walk, and with it the order
      // of the results, repeatable.
      std::sort(names.begin(), names.end());
      std::vector<std::pair<fs::path, std::string>> subdirs;
      for (const auto& name : names) {
        fs::path p = dir / name;
        struct stat st {};
        // stat follows links, so a link to a desktop file counts as a regular file here.
        if (::stat(p.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
          struct stat own {};
          // Links to folders are not walked: they could loop.
          if (::lstat(p.c_str(), &own) == 0 && !S_ISLNK(own.st_mode)) subdirs.emplace_back(p, prefix + name + "-");
          continue;
        }
        // The suffix has 8 characters. A file named just ".desktop" is refused, so cutting the
        // suffix off an ID later leaves some text.
        if (!S_ISREG(st.st_mode) || name.size() <= 8 || !name.ends_with(".desktop")) continue;
        // Tested before the ID is claimed, so a refused path does not block the same ID in a later
        // folder.
        if (!accept_scanned_path(p, "desktop entry")) continue;
        // Subfolders become part of the ID: b.desktop in subfolder a gets "a-b.desktop".
        std::string id = prefix + name;
        // The ID is taken before the file is read. An entry that turns out to be hidden in an
        // earlier folder therefore still masks the one with the same ID in a later folder.
        if (!ids.insert(id).second) continue;  // an earlier folder has it
        found.push_back({p, std::move(id), exported, root});
      }
      // Reverse so the first subfolder is walked first.
      for (auto it = subdirs.rbegin(); it != subdirs.rend(); ++it) stack.push_back(std::move(*it));
    }
  }
  return found;
}

// What the scan reads of one entry, for one locale.
struct EntryFacts {
  // An absent key and an empty value stay distinct, here and in the packed form.
  std::optional<std::string> type, hidden, no_display, try_exec, name, url, comment, generic_name, keywords;
  std::vector<std::string> only_show_in, not_show_in;

  EntryFacts(const platform::DesktopEntry& entry, const std::string& locale) {
    const auto& g = platform::kDesktopEntryGroup;
    type = entry.entry_string("Type");
    hidden = entry.entry_string("Hidden");
    no_display = entry.entry_string("NoDisplay");
    try_exec = entry.entry_string("TryExec");
    name = entry.locale_string(g, "Name", locale);
    url = entry.entry_string("URL");
    comment = entry.locale_string(g, "Comment", locale);
    generic_name = entry.locale_string(g, "GenericName", locale);
    keywords = entry.locale_string(g, "Keywords", locale);
    only_show_in = entry.string_list(g, "OnlyShowIn");
    not_show_in = entry.string_list(g, "NotShowIn");
  }
  EntryFacts() = default;

  // Appends the texts in field order as one block: a length (LEB128) before each text, one more
  // than the length for the optional ones (0: absent), a count before each list. The cache holds
  // this form for every installed entry for the whole run; separate strings cost 32 bytes each
  // even empty. A block is never empty.
  void pack_into(std::string& out) const {
    const auto put_length = [&out](std::size_t n) {
      // Seven bits per byte, lowest first, the high bit set while more follow: 300 becomes 0xac
      // 0x02. The loop runs at least once, so 0 still takes a byte.
      do {
        char byte = static_cast<char>(n & 0x7f);
        n >>= 7;
        if (n != 0) byte = static_cast<char>(byte | 0x80);
        out += byte;
      } while (n != 0);
    };
    for (const auto* text : texts()) {
      // An absent text is written as 0, an empty one as 1, and "abc" as 4 followed by its three
      // bytes.
      put_length(*text ? (*text)->size() + 1 : 0);
      if (*text) out += **text;
    }
    for (const auto* list : lists()) {
      put_length(list->size());
      for (const auto& item : *list) {
        put_length(item.size());
        out += item;
      }
    }
  }

  // Reads in exactly the order pack_into writes. No length is passed in: only the counts inside
  // the block say where it ends, so the pointer must be at the start of a complete, non-empty
  // block.
  static EntryFacts unpack(const char* at) {
    const auto take_length = [&at] {
      std::size_t n = 0;
      for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*at++);
        n |= static_cast<std::size_t>(byte & 0x7f) << shift;
        if ((byte & 0x80) == 0) return n;
      }
    };
    const auto take_text = [&at](std::size_t n) {
      std::string text(at, n);
      at += n;
      return text;
    };
    EntryFacts facts;
    for (auto* text : facts.texts()) {
      // Undoes the added one; 0 leaves the field absent.
      if (const std::size_t n = take_length(); n != 0) *text = take_text(n - 1);
    }
    for (auto* list : facts.lists()) {
      list->resize(take_length());
      for (auto& item : *list) item = take_text(take_length());
    }
    return facts;
  }

 private:
  // The order here is the packed layout. A new text field must go into both overloads at the same
  // place; one left out would be present when its file is read and missing once the entry comes
  // from the cache.
  std::array<std::optional<std::string>*, 9> texts() {
    return {&type, &hidden, &no_display, &try_exec, &name, &url, &comment, &generic_name, &keywords};
  }
  std::array<const std::optional<std::string>*, 9> texts() const {
    return {&type, &hidden, &no_display, &try_exec, &name, &url, &comment, &generic_name, &keywords};
  }
  std::array<std::vector<std::string>*, 2> lists() { return {&only_show_in, &not_show_in}; }
  std::array<const std::vector<std::string>*, 2> lists() const { return {&only_show_in, &not_show_in}; }
};

// A file as the cache knows it: by device and inode (what it holds does not depend on its name),
// unchanged while size and modification time are.
struct FileState {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t mtime_ns = 0;

  // Size and time are left out, so a changed file still matches its old slot and find() can tell
  // that it changed.
  bool same_file(const FileState& o) const { return device == o.device && inode == o.inode; }
  // Device first, then inode. Sorting and lookup both use this order and must go on agreeing.
  bool before(const FileState& o) const { return device != o.device ? device < o.device : inode < o.inode; }
};

std::optional<FileState> file_state(const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return std::nullopt;
  // Time in nanoseconds since the epoch: 5 s and 7 ns give 5000000007. As stat follows links, a
  // link has the state of its target.
  return FileState{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                   static_cast<std::int64_t>(st.st_size),
                   static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// The packed facts of every entry file one scan read, for one locale: a list of files sorted by
// device and inode and one block of texts. Two flat arrays rather than a node and a block per
// file: kept for the whole run, small blocks made in the middle of a scan would each keep a page
// of the scan's freed memory resident.
class FactsTable {
 public:
  explicit FactsTable(std::string locale = {}) : locale_(std::move(locale)) {}

  const std::string& locale() const { return locale_; }
  std::size_t size() const { return files_.size(); }
  std::size_t bytes() const { return bytes_.size(); }
  void reserve(std::size_t files, std::size_t bytes) {
    files_.reserve(files);
    bytes_.reserve(bytes);
  }

  // The block kept for the file in this state (empty: not an entry); none when the file is not
  // known or has changed since.
  std::optional<std::string_view> find(const FileState& file) const {
    // A binary search, so it works only on a table that finish() has sorted.
    const auto it = std::lower_bound(files_.begin(), files_.end(), file,
                                     [](const Slot& s, const FileState& f) { return s.file.before(f); });
    if (it == files_.end() || !it->file.same_file(file)) return std::nullopt;
    if (it->file.size != file.size || it->file.mtime_ns != file.mtime_ns) return std::nullopt;
    // The view points into this table's block and is valid only until the table is added to or
    // replaced.
    return std::string_view(bytes_).substr(it->offset, it->length);
  }

  // Appends a file; finish() sorts them once all are in.
  void add(const FileState& file, std::string_view packed) {
    // Offsets have 32 bits. A block that would pass 4294967295 bytes in total is left out, and its
    // file is then read again on the next scan. Subtracting on the right keeps the comparison
    // itself from overflowing.
    if (packed.size() > std::numeric_limits<std::uint32_t>::max() - bytes_.size()) return;
    files_.push_back({file, static_cast<std::uint32_t>(bytes_.size()), static_cast<std::uint32_t>(packed.size())});
    bytes_ += packed;
  }

  // A file listed twice (reached through two folders) keeps what was read last.
  void finish() {
    // The sort must be stable: equal files stay in the order they were added, which is how the
    // loop below knows the last one read.
    std::stable_sort(files_.begin(), files_.end(), [](const Slot& a, const Slot& b) { return a.file.before(b.file); });
    std::size_t kept = 0;
    // Compacts in place, the write position never getting ahead of the read position. Slots A1,
    // A2, B become A2, B; the text of A1 stays in the block, unreferenced.
    for (const Slot& slot : files_) {
      if (kept > 0 && files_[kept - 1].file.same_file(slot.file)) {
        files_[kept - 1] = slot;
      } else {
        files_[kept++] = slot;
      }
    }
    files_.resize(kept);
    // The reserve came from the previous scan's size and may be too large for a table that is kept
    // this long.
    files_.shrink_to_fit();
    bytes_.shrink_to_fit();
  }

 private:
  struct Slot {
    FileState file;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
  };
  std::string locale_;
  std::vector<Slot> files_;
  std::string bytes_;
};

// What the last scan read; discovery runs on one thread, the lock only keeps tests and tools honest.
std::mutex& facts_lock() {
  // Built on first use, so it does not depend on the order in which other static objects are set
  // up.
  static std::mutex lock;
  return lock;
}
FactsTable& last_facts() {
  static FactsTable table;
  return table;
}

// The entry files of one scan: an unchanged file is taken from what the last scan read instead of
// being read again, and the scan leaves what it read for the next one (a locale change so starts
// afresh). An entry that cannot be read or has no "Desktop Entry" group is kept as none.
class EntryReads {
 public:
  explicit EntryReads(const std::string& locale) : next_(locale) {
    std::lock_guard<std::mutex> guard(facts_lock());
    const FactsTable& last = last_facts();
    // The last scan's size is a good guess for this one, which avoids repeated growth. Under
    // another locale nothing of it will be reused, so nothing is reserved.
    if (last.locale() == locale) next_.reserve(last.size(), last.bytes());
  }

  // Gives none for a file that cannot be examined, cannot be read, or has no entry group. The last
  // two are remembered as an empty block, so such a file is not opened again until it changes.
  std::optional<EntryFacts> load(const fs::path& file) {
    // Taken before the file is read. If the file changes in between, the older state is stored
    // with the newer text, and the next scan sees a difference and reads it again.
    const std::optional<FileState> state = file_state(file);
    if (!state) return std::nullopt;
    {
      // Held while the found block is in use, since the view points into the shared table, and
      // released before a file is read from disk.
      std::lock_guard<std::mutex> guard(facts_lock());
      const FactsTable& last = last_facts();
      if (last.locale() == next_.locale()) {
        if (const std::optional<std::string_view> packed = last.find(*state)) {
          // A reused block must be copied forward too; this scan's table replaces the old one, and
          // what is not in it is forgotten.
          keep(*state, *packed);
          if (packed->empty()) return std::nullopt;
          return EntryFacts::unpack(packed->data());
        }
      }
    }
    auto loaded = platform::DesktopEntry::load(file);
    std::optional<EntryFacts> facts;
    if (loaded && loaded->group(platform::kDesktopEntryGroup) != nullptr) facts.emplace(*loaded, next_.locale());
    // One buffer serves every file. Left empty it marks a file that is not an entry, which works
    // because a packed entry is never empty.
    packed_.clear();
    if (facts) facts->pack_into(packed_);
    keep(*state, packed_);
    return facts;
  }

  // Leaves what this scan read for the next one.
  void finish() {
    // Sorts and drops duplicates before the table is shared, as find() requires, and outside the
    // lock.
    next_.finish();
    std::lock_guard<std::mutex> guard(facts_lock());
    // The table is moved away, so this is called once, after the last load().
    last_facts() = std::move(next_);
  }

 private:
  // Past this many files the rest are read on every scan.
  static constexpr std::size_t kMaxKept = 16384;

  void keep(const FileState& state, std::string_view packed) {
    // Counts files as added, before duplicates are dropped. A file past the limit is still
    // returned by load(), just not remembered.
    if (next_.size() < kMaxKept) next_.add(state, packed);
  }

  FactsTable next_;
  std::string packed_;
};

// Treats a blank text as absent and trims any other.
std::optional<std::string> non_blank(std::optional<std::string> text) {
  if (!text || is_blank(*text)) return std::nullopt;
  return std::string(trim_view(*text));
}

}  // namespace

// Applies the checks from cheap to costly, the search for the program coming last. Hidden and
// NoDisplay count only when they are exactly "true".
bool desktop_entry_shown(const std::string& hidden, const std::string& no_display,
                         const std::vector<std::string>& only_show_in, const std::vector<std::string>& not_show_in,
                         const std::optional<std::string>& try_exec) {
  if (hidden == "true" || no_display == "true") return false;
  const auto desktops = current_desktops();
  // A list that is present must name at least one current desktop; with no desktop known, it hides
  // the entry.
  if (!only_show_in.empty()) {
    bool any = false;
    for (const auto& d : desktops) any = any || std::find(only_show_in.begin(), only_show_in.end(), d) != only_show_in.end();
    if (!any) return false;
  }
  // One match is enough to hide the entry, even if OnlyShowIn named another of the current
  // desktops.
  for (const auto& d : desktops) {
    if (std::find(not_show_in.begin(), not_show_in.end(), d) != not_show_in.end()) return false;
  }
  if (try_exec && !executable_found(*try_exec)) return false;
  return true;
}
#endif

AppsFolderEntry aumid_app_entry(std::string_view aumid, std::string title, std::string source_name,
                                std::optional<PackageMetadata> package, std::optional<std::string> description) {
  AppsFolderEntry e;
  if (package && package->install_location) {
    // Needs the package's folder, so it runs while the package is still here; the metadata is
    // moved into the entry further down.
    if (auto stem = platform::read_appx_manifest(package->install_location->fs(), aumid)) e.aliases.push_back(*stem);
  }
  e.launch_target = std::string(kAppsFolderPrefix) + std::string(aumid);
  e.app_user_model_id = std::string(aumid);
  // The part before "!": "Fam_x!App" gives "Fam_x". Without a "!" the whole ID is used.
  std::string family(aumid.substr(0, aumid.find('!')));
  if (!is_blank(family)) e.package_family_name = family;
  // Lower case, so that two spellings of one ID have the same identity and are merged.
  e.identity = "aumid:" + unicode_lower(aumid);
  e.title = std::move(title);
  e.description = std::move(description);
  e.package_metadata = std::move(package);
  e.source_name = std::move(source_name);
  return e;
}

namespace {

// The first entry wins: gaps are filled from the later one and its aliases appended without
// looking for duplicates. The later title, targets, keywords and source name are dropped.
void merge_entry_into(AppsFolderEntry& existing, AppsFolderEntry&& entry) {
  if (!existing.description) existing.description = std::move(entry.description);
  if (!existing.app_user_model_id) existing.app_user_model_id = std::move(entry.app_user_model_id);
  if (!existing.package_family_name) existing.package_family_name = std::move(entry.package_family_name);
  if (!existing.package_metadata) existing.package_metadata = std::move(entry.package_metadata);
  for (auto& a : entry.aliases) existing.aliases.push_back(std::move(a));
}

// The same rule with a map from the ASCII-folded identity to the first entry that has it.
struct IndexedEntries {
  std::vector<AppsFolderEntry> list;
  // Holds positions rather than pointers, because the list moves its elements as it grows.
  std::unordered_map<std::string, std::size_t> by_identity;

  void add(AppsFolderEntry entry) {
    // The list's present size is the position a new entry is about to get; for a known identity
    // the stored position stays as it is.
    auto [it, inserted] = by_identity.try_emplace(ascii_lower(entry.identity), list.size());
    if (inserted) {
      list.push_back(std::move(entry));
    } else {
      merge_entry_into(list[it->second], std::move(entry));
    }
  }
};

}  // namespace

// Compares with each entry in turn, so the cost grows with the list; the order of first arrival is
// kept.
void add_or_merge_app_entry(std::vector<AppsFolderEntry>& list, AppsFolderEntry entry) {
  for (auto& existing : list) {
    if (equals_ignore_ascii_case(existing.identity, entry.identity)) {
      merge_entry_into(existing, std::move(entry));
      return;
    }
  }
  list.push_back(std::move(entry));
}

// Makes one result per entry in the same order. The entries are taken by value so that their texts
// can be moved out.
std::vector<SearchResult> apps_folder_item_record(std::vector<AppsFolderEntry> entries) {
  std::vector<SearchResult> out;
  out.reserve(entries.size());
  const bool debug = provider_debug_enabled();
  for (auto& e : entries) {
    // Must stay ahead of the moves below, which empty the aliases and other fields this line
    // prints.
    if (debug) {
      std::string aliases = "[";
      for (std::size_t i = 0; i < e.aliases.size(); ++i) {
        if (i > 0) aliases += ", ";
        append_debug_quoted(aliases, e.aliases[i]);
      }
      aliases += "]";
      const std::string target = path_text(e.launch_target.fs());
      if (provider_debug_filter_matches(e.title + " " + aliases + " " + e.identity + " " + target)) {
        std::string line = "[provider] store app title=" + e.title + " aliases=" + aliases + " identity=" + e.identity +
                           " launch_target=" + target + " executable=";
        if (e.executable) {
          line += "Some(";
          append_debug_quoted(line, native_path_text(e.executable->fs()));
          line += ")";
        } else {
          line += "None";
        }
        write_error_line(line + "\n");
      }
    }
    SearchResult r;
    r.metadata.keywords = std::move(e.keywords);
    if (e.app_user_model_id) {
      const std::string& aumid = *e.app_user_model_id;
      // The package part with dots and underscores turned into blanks: "Some.App_x1!Main" gives
      // "Some App x1" beside the full ID.
      std::string family = aumid.substr(0, aumid.find('!'));
      std::replace(family.begin(), family.end(), '.', ' ');
      std::replace(family.begin(), family.end(), '_', ' ');
      r.metadata.technical = {aumid, family};
    }
    r.id = e.identity;
    r.identity = e.identity;
    r.title = e.title;
    r.aliases = std::move(e.aliases);
    r.location = path_text(e.launch_target.fs());
    r.launch_target = e.launch_target;
    r.source = parse_app_source(e.source_name);
    r.sources = {r.source};
    // An entry without an executable of its own repeats its launch target in that place.
    r.launch_entries.push_back(
        LaunchEntry{r.source, e.launch_target, e.executable.value_or(e.launch_target), "", std::nullopt, std::nullopt});
    r.description = std::move(e.description);
    r.app_user_model_id = std::move(e.app_user_model_id);
    r.package_family_name = std::move(e.package_family_name);
    r.package_metadata = std::move(e.package_metadata);
    out.push_back(std::move(r));
  }
  return out;
}

// Sorts a shell item into one of three cases by its parsing name: a package app ID, a web URL, or
// a path or other shell name. The case decides the identity prefix, and thereby which items count
// as the same application.
AppsFolderEntry classify_apps_folder_item(std::string_view name, std::string title,
                                          const std::optional<fs::path>& file_system_path,
                                          const KnownFolderResolver& known_folder,
                                          const PackageFolderResolver& package_folder) {
  AppsFolderEntry e;
  e.source_name = "AppsFolder";
  // A package app ID has a "!" but no colon. The second test keeps a path such as C:\a!b.exe out
  // of this case.
  if (name.find('!') != std::string_view::npos && name.find(':') == std::string_view::npos) {
    // Replaces the whole entry, source name included, which is why "AppsFolder" is passed again.
    e = aumid_app_entry(name, std::move(title), "AppsFolder", std::nullopt, std::nullopt);
    // Either resolver may be empty, and is then treated as finding nothing.
    if (const auto folder = package_folder ? package_folder(name) : std::nullopt) {
      if (auto stem = platform::read_appx_manifest(*folder, name)) e.aliases.push_back(std::move(*stem));
    }
  } else if (auto url = parse_url(trim_view(name)); url && (url->scheme == "http" || url->scheme == "https")) {
    // The fragment is left out of both identity and target, so URLs that differ only there become
    // one entry.
    const std::string text = url->href_without_fragment();
    e.identity = "url:" + text;
    e.title = std::move(title);
    e.launch_target = Path(text);
  } else {
    // A path given by the shell is preferred; otherwise the name itself stands in until a known
    // folder is resolved below.
    Path path = file_system_path ? Path(*file_system_path) : Path(name);
    if (!file_system_path && name.starts_with('{')) {
      const auto close = name.find('}');
      // For a name like {guid}\sub\app.exe this cuts out the text between the braces. If it is no
      // GUID or no folder is found for it, the path stays the name as given.
      if (close != std::string_view::npos && parse_guid_text(name.substr(1, close - 1))) {
        if (auto folder = known_folder ? known_folder(name.substr(1, close - 1)) : std::nullopt) {
          // What follows the brace loses its outer separators: \sub\app.exe becomes sub\app.exe.
          // With a leading separator, joining would discard the folder's own path instead of
          // extending it.
          std::string_view rest = name.substr(close + 1);
          while (!rest.empty() && (rest.front() == '\\' || rest.front() == '/')) rest.remove_prefix(1);
          while (!rest.empty() && (rest.back() == '\\' || rest.back() == '/')) rest.remove_suffix(1);
          path = rest.empty() ? Path(*folder) : Path(*folder / Path(rest).fs());
        }
      }
    }
    e.title = std::move(title);
    // An exe is identified and launched by its path. Anything else keeps its shell name and is
    // launched through the AppsFolder prefix.
    if (has_extension_ascii(path.fs(), "exe")) {
      e.identity = "exe:" + unicode_lower(trim_view(path_text(path.fs())));
      e.launch_target = path;
      e.executable = path;
    } else {
      e.identity = "shell:" + unicode_lower(name);
      e.launch_target = Path(std::string(kAppsFolderPrefix) + std::string(name));
    }
  }
  // Web URLs and plain shell names are left without a description.
  if (e.executable || e.app_user_model_id) e.description = platform::describe_app_identity(e.launch_target.fs());
  return e;
}

#if defined(_WIN32)
// The shell pass over the AppsFolder, then the package pass over the package manager's app list
// entries; the two are not merged here.
std::vector<SearchResult> enumerate_apps_folder(const std::string&) {
  std::vector<AppsFolderEntry> shell_pass;
  for (auto& item : platform::windows_desktop::walk_shell_folder("shell:AppsFolder")) {
    // An item needs a parsing name to be launched and a title to be shown.
    if (!item.title || !item.parsing_name || is_blank(*item.title)) continue;
    std::string_view name = *item.parsing_name;
    if (name.size() >= kAppsFolderPrefix.size() &&
        (name.starts_with(kAppsFolderPrefix) || name.starts_with("shell:AppsFolder/"))) {
      // One length is removed for both spellings, which holds only while kAppsFolderPrefix has the
      // 17 characters of "shell:AppsFolder/".
      name.remove_prefix(kAppsFolderPrefix.size());
    }
    std::optional<fs::path> file_path;
    if (item.file_system_path) file_path = Path(*item.file_system_path).fs();
    add_or_merge_app_entry(shell_pass,
                           classify_apps_folder_item(name, std::move(*item.title), file_path,
                                                     platform::windows_desktop::known_folder_of_guid,
                                                     [](std::string_view aumid) {
                                                       return platform::package_install_path(aumid);
                                                     }));
  }
  std::vector<AppsFolderEntry> package_pass;
  for (auto& found : platform::windows_desktop::list_package_app_entries()) {
    const std::string aumid = found.app_user_model_id;
    auto description = platform::describe_app_identity(Path(std::string(kAppsFolderPrefix) + aumid).fs());
    PackageMetadata facts;
    facts.full_name = std::move(found.full_name);
    facts.identity_name = std::move(found.identity_name);
    // Setting the folder also makes aumid_app_entry read the manifest for an alias.
    if (auto folder = platform::package_install_path(aumid)) facts.install_location = Path(*folder);
    add_or_merge_app_entry(package_pass, aumid_app_entry(aumid, std::move(found.display_name), "Package",
                                                         std::move(facts), std::move(description)));
  }
  std::vector<SearchResult> out = apps_folder_item_record(std::move(shell_pass));
  for (auto& r : apps_folder_item_record(std::move(package_pass))) out.push_back(std::move(r));
  return out;
}
#else
// Loads each desktop file found, drops what should not be shown, and builds a shell entry from the
// rest, plus a package entry for flatpak exports.
std::vector<SearchResult> enumerate_apps_folder(const std::vector<fs::path>& dirs, const std::string& locale) {
  IndexedEntries shell_pass;
  IndexedEntries package_pass;
  EntryReads reads(locale);
  for (const auto& found : find_entries(dirs)) {
    auto entry = reads.load(found.file);
    if (!entry) continue;
    const std::string type = entry->type.value_or("");
    if (type != "Application" && type != "Link") continue;
    if (!desktop_entry_shown(entry->hidden.value_or(""), entry->no_display.value_or(""),
                             entry->only_show_in, entry->not_show_in, entry->try_exec)) {
      continue;
    }
    auto title = entry->name;
    if (!title || is_blank(*title)) continue;
    if (type == "Link") {
      // A web link installed as an entry.
      auto url = entry->url;
      if (!url) continue;
      auto parsed = normalize_url(*url);
      // A link is listed only if its URL can be normalized and is a web URL; its normalized form
      // is both identity and target.
      if (!parsed || !is_web_url(*parsed)) continue;
      AppsFolderEntry e;
      e.identity = "url:" + *parsed;
      e.title = *title;
      e.launch_target = *parsed;
      e.source_name = "AppsFolder";
      shell_pass.add(std::move(e));
      continue;
    }
    // The 8 characters of ".desktop" give way to "!App": foo.desktop becomes "foo!App", the same
    // shape as a package app ID.
    const std::string aumid = found.id.substr(0, found.id.size() - 8) + "!App";
    auto description = non_blank(entry->comment);
    std::vector<std::string> keywords;
    // Goes in first, so a keyword equal to it is skipped below.
    if (auto generic = non_blank(entry->generic_name)) keywords.push_back(*generic);
    // Keywords is a localized list; the best locale's value is split at ";".
    if (auto words = entry->keywords) {
      std::size_t start = 0;
      // "a; b;a;" gives a and b: each word is trimmed, repeats are dropped, and the closing
      // semicolon ends the loop.
      while (start < words->size()) {
        std::size_t semi = words->find(';', start);
        std::string word = trim(std::string_view(*words).substr(start, semi == std::string::npos ? std::string::npos : semi - start));
        if (!word.empty() && std::find(keywords.begin(), keywords.end(), word) == keywords.end()) keywords.push_back(word);
        if (semi == std::string::npos) break;
        start = semi + 1;
      }
    }
    AppsFolderEntry e = aumid_app_entry(aumid, *title, "AppsFolder", std::nullopt, description);
    // Copied, not moved, because an exported entry uses the keywords once more below.
    e.keywords = keywords;
    shell_pass.add(std::move(e));
    // The second entry has the same identity as the first and stays separate only because it goes
    // into the other pass.
    if (found.exported) {
      PackageMetadata facts;
      facts.identity_name = found.id.substr(0, found.id.size() - 8);
      // Three levels up from /x/exports/share/applications is /x, so the application is looked for
      // in /x/app/<id>/current/active.
      const auto installation = found.applications_dir.parent_path().parent_path().parent_path();
      const auto deployed = installation / "app" / *facts.identity_name / "current" / "active";
      std::error_code ec;
      // The error_code form does not throw; a folder that is missing or unreadable just leaves the
      // location unset.
      if (fs::is_directory(deployed, ec)) facts.install_location = Path(deployed);
      AppsFolderEntry p = aumid_app_entry(aumid, *title, "Package", facts, description);
      p.keywords = std::move(keywords);
      package_pass.add(std::move(p));
    }
  }
  // Must follow the last load(). Without it the next scan would compare against the older table
  // and read changed files again.
  reads.finish();
  std::vector<SearchResult> out = apps_folder_item_record(std::move(shell_pass.list));
  std::vector<SearchResult> packages = apps_folder_item_record(std::move(package_pass.list));
  for (auto& r : packages) out.push_back(std::move(r));
  return out;
}

// The order of the folders given here decides which file wins when two have the same ID.
std::vector<SearchResult> enumerate_apps_folder(const std::string& locale) {
  return enumerate_apps_folder(platform::application_dirs(), locale);
}
#endif

}  // namespace vemra::discovery
