/*
 * Turns the files of a folder tree into search records and appends them to the caller's vector.
 * The walk, written once for each platform, keeps a stack of folder listings and hands each
 * accepted file to scan_file, which picks a builder by extension. The builders start from
 * base_record and set a prefixed identity such as exe:, url: or aumid:, which merge_by_identity
 * later compares byte for byte. A shortcut without a usable target adds nothing, and the walk goes
 * on with the next file.
 */
#include "providers/app/folder_scan_p.h"

#if defined(_WIN32)
#include "platform/shell_discovery.h"
#else
#include <dirent.h>
#include <sys/stat.h>
#endif

#include <set>
#include <utility>

#include "core/model/debug_text.h"
#include "core/model/path.h"
#include "platform/desktop_entry.h"
#include "platform/version_info.h"
#include "providers/app/diagnostics_p.h"
#include "providers/app/shortcut_file_p.h"
#include "providers/app/target_keys_p.h"
#include "utils/text.h"
#include "utils/native_path.h"
#include "utils/unicode.h"
#include "utils/error_stream.h"
#include "utils/bounded_read.h"
#include "utils/path_fingerprint.h"
#include "utils/utf8.h"

namespace vemra::discovery {

namespace fs = std::filesystem;

namespace {

// Desktop entries are this system's own shortcuts; Windows has none.
#if defined(_WIN32)
constexpr bool kDesktopEntries = false;
#else
// A constant instead of a preprocessor branch keeps the desktop case compiled on both systems.
// When it is false, a .desktop file is treated like any further extension in scan_file.
constexpr bool kDesktopEntries = true;
#endif

// The source is also put in the sources list, so that a merge can append to it. Unclassified
// leaves the category open: merge_record_fields lets a donor fill it.
SearchResult base_record(const AppSource& source, std::string title) {
  SearchResult r;
  r.title = std::move(title);
  r.category = ResultCategory::Unclassified;
  r.source = source;
  r.sources = {source};
  return r;
}

// File descriptions become keywords and product names become context. The technical terms stay
// empty here; prepare adds them in the merge for aumid: identities.
SearchMetadata version_metadata(const fs::path& path) {
  platform::VersionNames names = platform::read_version_description(path);
  SearchMetadata m;
  m.keywords = std::move(names.descriptions);
  m.context = std::move(names.product_names);
  return m;
}

// The program is both path and target of its launch entry. No icon is set, so
// launch_entry_dedup_key falls back to the target for this entry.
void executable_record(const fs::path& file, const AppSource& source, std::string title,
                       std::vector<SearchResult>& out) {
  SearchResult r = base_record(source, std::move(title));
  r.identity = "exe:" + canonical_file_path(file);
  r.id = r.identity;
  r.metadata = version_metadata(file);
  r.location = path_text(file);
  r.launch_target = file;
  r.launch_entries.push_back(LaunchEntry{source, file, file, "", std::nullopt, std::nullopt});
  out.push_back(std::move(r));
}

// The identity and package fields of a shortcut to `target` with `arguments`.
void shortcut_identity(SearchResult& r, const fs::path& target, const std::optional<std::string>& arguments) {
  // The order decides the identity: a web target wins over an app id, and an app id in the target
  // wins over one in the arguments. What is left is a path, so a link to edit.exe gets exe: and a
  // link to a document gets target:, each with the canonical path.
  if (auto url = url_identity_of_target(native_path_text(target), arguments)) {
    r.identity = "url:" + *url;
  } else {
    auto aumid = aumid_from_target(path_text(target));
    // A link may start a general program and carry the app id only in its arguments, so these are
    // tried once the target itself has given nothing.
    if (!aumid && arguments) aumid = aumid_from_target(*arguments);
    if (aumid) {
      // An id of Foo_1a2b!App becomes aumid:foo_1a2b!app. An id without an exclamation mark, or
      // with a colon, becomes a shell: identity and leaves the package fields unset.
      if (aumid->find('!') != std::string::npos && aumid->find(':') == std::string::npos) {
        r.identity = "aumid:" + unicode_lower(trim_view(*aumid));
      } else {
        r.identity = "shell:" + unicode_lower(*aumid);
      }
    } else {
      const bool exe = has_extension_ascii(target, "exe");
      r.identity = std::string(exe ? "exe:" : "target:") + canonical_file_path(target);
    }
  }
  // The number 6 is the length of "aumid:", so both fields hold the lowercased form. The family is
  // the part before the exclamation mark, foo_1a2b for foo_1a2b!app; an empty part leaves it
  // unset.
  if (r.identity.starts_with("aumid:")) {
    r.app_user_model_id = r.identity.substr(6);
    std::string family = r.app_user_model_id->substr(0, r.app_user_model_id->find('!'));
    if (!family.empty()) r.package_family_name = family;
  }
}

// The filter sees title, both paths and the arguments as one text, so a match in one of them is
// enough. That text is built only when debugging is on.
void shortcut_trace(std::string_view source_name, const std::string& title, const fs::path& file,
                    const fs::path& target, const std::optional<std::string>& arguments) {
  if (!provider_debug_enabled()) return;
  std::string filter_text = title + " " + path_text(file) + " " + path_text(target) + " " + debug_text(arguments);
  if (!provider_debug_filter_matches(filter_text)) return;
  std::string line = "[provider] shortcut source=" + std::string(source_name) + " title=";
  append_debug_quoted(line, title);
  line += " path=" + path_text(file) + " target=" + path_text(target) + " args=" + debug_text(arguments) + "\n";
  write_error_line(line);
}

// A shortcut record from what a link (or desktop entry) says.
void shortcut_record(const fs::path& file, const AppSource& source, std::string_view source_name, std::string title,
                     const fs::path& target, const std::optional<std::string>& arguments,
                     const std::optional<fs::path>& working_directory, std::optional<IconSpec> icon,
                     std::vector<SearchResult>& out) {
  // Traced first, because the title is moved into the record right after.
  shortcut_trace(source_name, title, file, target, arguments);
  SearchResult r = base_record(source, std::move(title));
  shortcut_identity(r, target, arguments);
  // A shell target names no file, so it has no stem worth an alias.
  if (auto stem = file_stem_text(target); stem && !is_shell_namespace_target(native_path_text(target)) &&
                                          !equals_ignore_ascii_case(*stem, r.title)) {
    // A link titled Editor to edit.exe gets the alias edit, while a link titled Edit gets none, as
    // the comparison ignores ASCII case.
    r.aliases.push_back(*stem);
  }
  r.metadata = version_metadata(target);
  // A web shortcut takes the default-open icon of its URL even when the link names an icon; 4 is
  // the length of "url:". Otherwise the link's own icon wins, and the system icon of the target is
  // the fallback.
  if (r.identity.starts_with("url:")) {
    r.icon = IconSpec::default_open(Path(r.identity.substr(4)));
  } else if (icon) {
    r.icon = std::move(icon);
  } else {
    r.icon = IconSpec::system(target);
  }
  r.id = r.identity;
  // The record points at the shortcut file for now, while the launch entry keeps both file and
  // target. After a merge apply_primary_launch_entry sets location and launch target anew from the
  // chosen entry.
  r.location = path_text(file);
  r.launch_target = file;
  std::optional<Path> working;
  if (working_directory) working = Path(*working_directory);
  // The icon is copied, since record and entry both need it: the entry's icon takes part in
  // deduplication.
  r.launch_entries.push_back(LaunchEntry{source, file, target, arguments.value_or(""), working, r.icon});
  out.push_back(std::move(r));
}

// A link without a target gives no record. Environment references in the target are expanded
// first, because the icon location is resolved with the help of the expanded target. The icon
// stays empty when the link names none, which leaves the choice to shortcut_record.
void lnk_record(const fs::path& file, const AppSource& source, std::string_view source_name, std::string title,
                std::vector<SearchResult>& out) {
  ShortcutInfo info = read_shortcut_file(file);
  if (!info.target) return;
  fs::path target = Path(expand_env_references(native_path_text(*info.target))).fs();
  std::optional<IconSpec> icon;
  if (info.has_icon_location) {
    icon = IconSpec::system_indexed(resolve_shortcut_path(file, info.icon_location, target), info.icon_index);
  }
  shortcut_record(file, source, source_name, std::move(title), target, info.arguments, info.working_directory,
                  std::move(icon), out);
}

// A link to `value` as written (trimmed); nothing when it is not an absolute URL.
void web_link_record(const fs::path& file, const AppSource& source, std::string title, const std::string& value,
                     std::vector<SearchResult>& out) {
  // The normalized form serves only as identity, so that different spellings of one address can
  // merge. Location, launch target and icon use the value as written.
  auto normalized = normalize_url(value);
  if (!normalized) return;
  SearchResult r = base_record(source, std::move(title));
  r.identity = "url:" + *normalized;
  r.id = r.identity;
  r.location = value;
  r.launch_target = Path(value);
  r.icon = IconSpec::default_open(Path(value));
  r.launch_entries.push_back(LaunchEntry{source, file, Path(value), "", std::nullopt, r.icon});
  out.push_back(std::move(r));
}

// A failed read, text that is not valid UTF-8 or a file without a URL gives no record.
void url_record(const fs::path& file, const AppSource& source, std::string title, std::vector<SearchResult>& out) {
  auto text = read_file_limited(file, kMaxShortcutBytes);
  if (!text || !is_valid_utf8(*text)) return;
  if (auto value = internet_shortcut_url(*text)) web_link_record(file, source, std::move(title), *value, out);
}

// A desktop entry on the Desktop or in a custom folder. A copy of an installed entry (same
// file name, same Exec line) launches that installed application, so that the association
// folds it in; any other entry launches itself through its Exec line.
void desktop_entry_record(const fs::path& file, const AppSource& source, std::string_view source_name,
                          const std::string& stem, std::vector<SearchResult>& out) {
  auto entry = platform::DesktopEntry::load(file);
  if (!entry) return;
  // In the desktop entry standard Hidden means that the entry counts as deleted. A missing key is
  // read as false.
  if (entry->entry_boolean("Hidden").value_or(false)) return;
  const std::string locale = platform::current_messages_locale();
  // A Name that is missing or blank is replaced by the file stem, so the record does not end up
  // with a blank title from the entry.
  std::string title = entry->locale_string(platform::kDesktopEntryGroup, "Name", locale).value_or(stem);
  if (is_blank(title)) title = stem;
  // A missing Type is read as Application. Apart from that only Link and Application give records.
  const std::string type = entry->entry_string("Type").value_or("Application");
  if (type == "Link") {
    if (auto url = entry->entry_string("URL")) web_link_record(file, source, std::move(title), trim(*url), out);
    return;
  }
  if (type != "Application") return;
  // By default the entry is its own target. For a copy of an installed entry the target is
  // replaced by an AppsFolder name: the stem org.example.Edit gives the prefix followed by
  // org.example.Edit!App.
  fs::path target = file;
  const std::string file_name = path_text(file.filename());
  if (auto installed = platform::find_desktop_entry(file_name, platform::application_dirs())) {
    std::error_code ec;
    // The error code overload does not throw; on failure it returns false, and the Exec lines are
    // compared instead. When the installed entry is this very file, no comparison is needed.
    if (!fs::equivalent(*installed, file, ec)) {
      auto other = platform::DesktopEntry::load(*installed);
      if (other && other->entry_string("Exec") == entry->entry_string("Exec")) {
        target = Path(std::string(kAppsFolderPrefix) + stem + "!App").fs();
      }
    } else {
      target = Path(std::string(kAppsFolderPrefix) + stem + "!App").fs();
    }
  }
  // No arguments, working folder or icon are passed on, so the icon is derived from the target.
  shortcut_record(file, source, source_name, std::move(title), target, std::nullopt, std::nullopt, std::nullopt, out);
}

// The file: prefix differs from the target: of a shortcut to the same document, so
// merge_by_identity keeps the two records apart.
void other_file_record(const fs::path& file, const AppSource& source, std::string title,
                       std::vector<SearchResult>& out) {
  SearchResult r = base_record(source, std::move(title));
  r.identity = "file:" + canonical_file_path(file);
  r.id = r.identity;
  r.location = path_text(file);
  r.launch_target = file;
  r.icon = IconSpec::default_open(file);
  r.launch_entries.push_back(LaunchEntry{source, file, file, "", std::nullopt, r.icon});
  out.push_back(std::move(r));
}

void scan_file(const fs::path& file, std::vector<SearchResult>& records, bool include_executables,
               const AppSource& source, std::string_view source_name, const std::vector<std::string>& extensions) {
  auto ext = extension_text(file);
  if (!ext) return;
  enum class Kind { Executable, Link, Url, Desktop, Other } kind;
  // With include_executables off, an exe file drops to the last branch and becomes an Other record
  // if the caller lists that extension.
  if (equals_ignore_ascii_case(*ext, "exe") && include_executables) {
    kind = Kind::Executable;
  } else if (equals_ignore_ascii_case(*ext, "lnk")) {
    kind = Kind::Link;
  } else if (equals_ignore_ascii_case(*ext, "url")) {
    kind = Kind::Url;
  } else if (kDesktopEntries && equals_ignore_ascii_case(*ext, "desktop")) {
    kind = Kind::Desktop;
  } else {
    bool listed = false;
    // The fixed kinds were tested before this, so listing lnk or url among the extensions does not
    // change how such files are read.
    for (const auto& e : extensions) listed = listed || equals_ignore_ascii_case(*ext, e);
    if (!listed) return;
    kind = Kind::Other;
  }
  auto stem = file_stem_text(file);
  if (!stem) return;
  switch (kind) {
    case Kind::Executable:
      executable_record(file, source, *stem, records);
      break;
    case Kind::Link:
      lnk_record(file, source, source_name, *stem, records);
      break;
    case Kind::Url:
      url_record(file, source, *stem, records);
      break;
    case Kind::Desktop:
      desktop_entry_record(file, source, source_name, *stem, records);
      break;
    case Kind::Other:
      other_file_record(file, source, *stem, records);
      break;
  }
}

#if !defined(_WIN32)
// The folder's entries in listing order; none when it cannot be listed.
std::optional<std::vector<fs::path>> list_folder(const fs::path& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return std::nullopt;
  std::vector<fs::path> out;
  while (dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    // These names stand for the folder itself and its parent; kept, they would lead the walk back
    // up the tree.
    if (name == "." || name == "..") continue;
    // The name is copied into the path here because the next readdir may overwrite the buffer it
    // lives in.
    out.push_back(dir / std::string(name));
  }
  ::closedir(d);
  return out;
}

#endif

}  // namespace

#if defined(_WIN32)
// Folders that cannot be listed are skipped, with a message only for CustomDirectories.
void scan_app_directory(const fs::path& folder, std::vector<SearchResult>& records, bool include_executables,
                        std::string_view source_name, const std::vector<std::string>& extensions) {
  namespace wd = platform::windows_desktop;
  const AppSource source = parse_app_source(source_name);
  const bool custom = source_name == "CustomDirectories";
  struct Frame {
    std::vector<wd::ListedEntry> entries;
    std::size_t next = 0;
  };
  // A listing stays on the stack while its subfolders are walked. With the entries a, folder b
  // holding c, and d, the files come out as a, c, d.
  std::vector<Frame> stack;
  auto enter = [&](const fs::path& dir) {
    auto listing = wd::list_folder(dir);
    if (!listing) {
      if (custom) write_error_line("could not read custom index directory: " + path_text(dir) + "\n");
      return;
    }
    stack.push_back(Frame{std::move(*listing), 0});
  };
  enter(folder);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next >= top.entries.size()) {
      stack.pop_back();
      continue;
    }
    // The entry is moved out and the position advanced before a push can reallocate the stack, so
    // the entry stays valid and is not taken twice.
    wd::ListedEntry entry = std::move(top.entries[top.next++]);
    // Links and junctions are never followed, so no folder is walked twice.
    if (entry.reparse_point) continue;
    if (entry.folder) {
      // A refused folder drops its whole subtree, since nothing below it is listed.
      if (!accept_scanned_path(entry.path, "folder")) continue;
      enter(entry.path);  // invalidates `top`
      continue;
    }
    if (!accept_scanned_path(entry.path)) continue;
    scan_file(entry.path, records, include_executables, source, source_name, extensions);
  }
}
#else
void scan_app_directory(const fs::path& folder, std::vector<SearchResult>& records, bool include_executables,
                        std::string_view source_name, const std::vector<std::string>& extensions) {
  const AppSource source = parse_app_source(source_name);
  const bool custom = source_name == "CustomDirectories";
  struct Frame {
    std::vector<fs::path> entries;
    std::size_t next = 0;
  };
  // A bind mount or a looped tree must not be walked again.
  std::set<std::pair<dev_t, ino_t>> visited;
  std::vector<Frame> stack;
  auto enter = [&](const fs::path& dir) {
    struct stat st {};
    // Device and inode name a folder whatever path led to it, and a failed insert means it was
    // already entered. If stat itself fails, the check is skipped and the listing decides.
    if (::stat(dir.c_str(), &st) == 0 && !visited.insert({st.st_dev, st.st_ino}).second) return;
    auto listing = list_folder(dir);
    if (!listing) {
      if (custom) write_error_line("could not read custom index directory: " + path_text(dir) + "\n");
      return;
    }
    stack.push_back(Frame{std::move(*listing), 0});
  };
  // The root is opened through stat and opendir, which follow links, so a root that is a link to a
  // folder is walked, unlike such links further down.
  enter(folder);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next >= top.entries.size()) {
      stack.pop_back();
      continue;
    }
    fs::path entry = std::move(top.entries[top.next++]);
    struct stat own {};
    // An entry that vanished after the listing fails here and is skipped.
    if (::lstat(entry.c_str(), &own) != 0) continue;
    const bool link = S_ISLNK(own.st_mode);
    // This tests the lstat result, so a link to a folder does not count as a folder and is dropped
    // by the link test below.
    if (S_ISDIR(own.st_mode)) {
      if (!accept_scanned_path(entry, "folder")) continue;
      enter(entry);  // invalidates `top`
      continue;
    }
    struct stat st = own;
    // A link to a file is taken as the file; a link to a folder is never walked.
    if (link && (::stat(entry.c_str(), &st) != 0 || !S_ISREG(st.st_mode))) continue;
    // Pipes, sockets and devices stop here; opening a pipe for reading could block the scan.
    if (!S_ISREG(st.st_mode)) continue;
    if (!accept_scanned_path(entry)) continue;
    scan_file(entry, records, include_executables, source, source_name, extensions);
  }
}
#endif

}  // namespace vemra::discovery
