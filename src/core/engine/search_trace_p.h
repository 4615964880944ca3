// The search's trace lines on the error stream, written when VEMRA_SEARCH_DEBUG asks for them
// (set, and not "0"), and the text of a path as the traces and row ids write it.
#pragma once

#include <cstddef>
#include <string>

#include "core/engine/matching.h"
#include "core/model/path.h"
#include "core/model/search_result.h"

namespace vemra::engine {

std::string path_text(const Path& p);
bool trace_enabled();
// One line, with its line feed, written at once.
void trace_line(const std::string& line);
// A candidate that matches, with its own match.
void trace_candidate(const SearchResult& r, const MatchScore& m);
// Result i of the answer.
void trace_result(std::size_t i, const SearchResult& r);

}  // namespace vemra::engine
