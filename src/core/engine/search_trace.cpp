/*
 * Formats search candidates and results as single text lines for stderr. Each trace function
 * builds its complete line in a string, sharing the record fields through one helper, and passes
 * it to trace_line. None of them checks trace_enabled, so that decision is left to the caller.
 */
#include "core/engine/search_trace_p.h"

#include <cstdio>
#include <cstdlib>

#include "core/model/debug_text.h"
#include "core/model/utf8.h"

namespace vemra::engine {
namespace {

void debug_path(std::string& out, const Path& p) { append_debug_quoted(out, path_text(p)); }

void debug_optional_path(std::string& out, const std::optional<Path>& p) {
  // A present path is wrapped as Some(...), an absent one is the bare kDebugAbsent.
  if (!p) {
    out += kDebugAbsent;
    return;
  }
  out += "Some(";
  debug_path(out, *p);
  out += ')';
}

// " identity=... args=..." as both trace lines write it.
void append_record_fields(std::string& line, const SearchResult& r) {
  line += " identity=";
  debug_append(line, r.identity);
  line += " sources=";
  debug_append(line, r.sources);
  line += " location=";
  debug_append(line, r.location);
  line += " launch_target=";
  debug_path(line, r.launch_target);
  line += " args=";
  debug_append(line, r.launch_arguments);
}

}  // namespace

std::string path_text(const Path& p) { return sanitize_utf8(native_path_text(p.fs())); }

bool trace_enabled() {
  const char* v = std::getenv("VEMRA_SEARCH_DEBUG");
  // The comparison is with the exact text, so "false" or "00" still turns tracing on.
  return v != nullptr && std::string_view(v) != "0";
}

void trace_line(const std::string& line) {
  std::string out = line;
  out += '\n';
  // Text and line feed go out in one call, so another thread's line cannot land between them.
  std::fwrite(out.data(), 1, out.size(), stderr);
}

void trace_candidate(const SearchResult& r, const MatchScore& m) {
  std::string line = "[search] candidate title=";
  debug_append(line, r.title);
  line += " score=Some(" + debug_text(m) + ") matched=true";
  append_record_fields(line, r);
  trace_line(line);
}

void trace_result(std::size_t i, const SearchResult& r) {
  std::string line = "[search] result[" + std::to_string(i) + "] title=";
  debug_append(line, r.title);
  append_record_fields(line, r);
  line += " working_directory=";
  debug_optional_path(line, r.launch_working_directory);
  line += " launch_entries=";
  debug_append(line, r.launch_entries);
  trace_line(line);
}

}  // namespace vemra::engine
