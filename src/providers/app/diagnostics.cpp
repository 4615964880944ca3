/*
 * Holds the debug switches of app discovery and the dump that prints scanned records. The switches
 * are environment variables read anew on each call, so nothing is cached. A dump first checks that
 * tracing is on, then keeps the records whose searchable text contains a filter term, and writes a
 * header with their number followed by the records and their launch entries.
 */
#include "providers/app/diagnostics_p.h"

#include <cstdlib>

#include "core/model/debug_text.h"
#include "utils/text.h"
#include "utils/native_path.h"
#include "utils/error_stream.h"
#include "utils/url/url.h"
#include "utils/utf8.h"

namespace vemra::discovery {

std::uint8_t source_rank(const AppSource& source) {
  switch (source.kind) {
    case AppSourceKind::AppsFolder:
      return 0;
    case AppSourceKind::Package:
      return 1;
    case AppSourceKind::StartMenu:
      return 2;
    case AppSourceKind::Desktop:
      return 3;
    default:
      return 4;
  }
}

// Surrounding space is trimmed before parsing, and dropping the fragment lets two links to
// different parts of one page compare equal.
std::optional<std::string> normalize_url(std::string_view text) {
  auto url = parse_url(trim_view(text));
  if (!url) return std::nullopt;
  return url->href_without_fragment();
}

bool provider_debug_enabled() {
  const char* v = std::getenv("VEMRA_ALL_PROVIDER_DEBUG");
  // An empty value also switches the dump on; only an unset variable or exactly "0" keeps it off.
  return v != nullptr && std::string_view(v) != "0";
}

bool provider_debug_variable_set() { return std::getenv("VEMRA_PROVIDER_DEBUG") != nullptr; }

bool provider_debug_filter_matches(std::string_view text) {
  const char* v = std::getenv("VEMRA_PROVIDER_DEBUG_FILTER");
  if (v == nullptr) return true;
  // The variable may hold bytes that are not valid UTF-8, so it is converted before it is split.
  std::string value = utf8_lossy(v);
  std::vector<std::string> terms;
  std::size_t start = 0;
  // The index runs one past the last character so that the final term is closed without a trailing
  // comma. "Mail, ,Web" gives "mail" and "web", as blank terms are dropped.
  for (std::size_t i = 0; i <= value.size(); ++i) {
    if (i == value.size() || value[i] == ',') {
      std::string term = ascii_lower(trim_view(std::string_view(value).substr(start, i - start)));
      if (!term.empty()) terms.push_back(std::move(term));
      start = i + 1;
    }
  }
  if (terms.empty()) return true;
  std::string hay = ascii_lower(text);
  for (const auto& t : terms) {
    if (hay.find(t) != std::string::npos) return true;
  }
  return false;
}

bool record_matches_debug_filter(const SearchResult& record) {
  // Leaves early so that the search text is not put together for each record when no filter is
  // set.
  if (std::getenv("VEMRA_PROVIDER_DEBUG_FILTER") == nullptr) return true;
  // The spaces keep a term from matching across the end of one field and the start of the next,
  // unless the term itself contains a space.
  std::string text = record.title + " " + record.identity + " " + record.location + " " +
                     path_text(record.launch_target.fs());
  for (const auto& alias : record.aliases) text += " " + alias;
  for (const auto& entry : record.launch_entries) {
    text += " " + path_text(entry.path.fs());
    text += " " + path_text(entry.target.fs());
    text += " " + entry.arguments;
  }
  return provider_debug_filter_matches(text);
}

void dump_debug_records(std::string_view label, const std::vector<SearchResult>& records) {
  if (!provider_debug_enabled()) return;
  std::vector<const SearchResult*> selected;
  for (const auto& r : records) {
    if (record_matches_debug_filter(r)) selected.push_back(&r);
  }
  // The whole dump is gathered in one string and written by a single call at the end. The header
  // is printed even when no record matches, which shows that the scan ran.
  std::string out = "[provider] ";
  out += label;
  out += ": " + std::to_string(selected.size()) + " records matching VEMRA_PROVIDER_DEBUG_FILTER\n";
  for (const SearchResult* r : selected) {
    out += "[provider] record title=";
    append_debug_quoted(out, r->title);
    out += " source=";
    out += app_source_name(r->source);
    out += " identity=";
    append_debug_quoted(out, r->identity);
    out += " launch_target=";
    append_debug_quoted(out, native_path_text(r->launch_target.fs()));
    out += " sources=";
    debug_format_list(out, r->sources);
    out += '\n';
    for (const auto& e : r->launch_entries) {
      out += "[provider]   launch_entry source=";
      out += app_source_name(e.source);
      out += " path=";
      append_debug_quoted(out, native_path_text(e.path.fs()));
      out += " target=";
      append_debug_quoted(out, native_path_text(e.target.fs()));
      out += " args=";
      append_debug_quoted(out, e.arguments);
      out += " working_directory=";
      if (e.working_directory) {
        out += "Some(";
        append_debug_quoted(out, native_path_text(e.working_directory->fs()));
        out += ')';
      } else {
        out += "None";
      }
      out += '\n';
    }
  }
  write_error_line(out);
}

}  // namespace vemra::discovery
