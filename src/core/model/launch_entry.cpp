/*
 * Appends a launch entry to the caller's string as one line of debug text, and tells whether the
 * paths it holds can be stored as UTF-8.
 */
#include "core/model/launch_entry.h"

#include "core/model/debug_text.h"

namespace vemra {

void fmt_launch_entry(std::string& out, const LaunchEntry& entry) {
  out += "LaunchEntry { source: ";
  fmt_app_source(out, entry.source);
  out += ", path: ";
  append_debug_quoted(out, native_path_text(entry.path.fs()));
  out += ", target: ";
  append_debug_quoted(out, native_path_text(entry.target.fs()));
  out += ", arguments: ";
  append_debug_quoted(out, entry.arguments);
  out += ", working_directory: ";
  if (entry.working_directory) {
    out += "Some(";
    append_debug_quoted(out, native_path_text(entry.working_directory->fs()));
    out += ')';
  } else {
    out += kDebugAbsent;
  }
  out += ", icon: ";
  debug_append(out, entry.icon);
  out += " }";
}

void debug_append(std::string& out, const LaunchEntry& entry) { fmt_launch_entry(out, entry); }

bool launch_entry_paths_are_utf8(const LaunchEntry& entry) {
  // An absent working directory or icon passes, as there is no path to check. The arguments are
  // not looked at, since they are held as text and not as a path.
  return path_is_valid_utf8(entry.path.fs()) && path_is_valid_utf8(entry.target.fs()) &&
         (!entry.working_directory || path_is_valid_utf8(entry.working_directory->fs())) &&
         (!entry.icon || icon_paths_are_utf8(*entry.icon));
}

}  // namespace vemra
