// The discovery traces: the switches, the record filter, the record dump, and the small
// shared rules (source rank, URL normalisation).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/search_result.h"

namespace vemra::discovery {

// AppsFolder 0, Package 1, StartMenu 2, Desktop 3, every other source 4.
std::uint8_t source_rank(const AppSource& source);

// The absolute URL without its fragment, serialised; none when the text is not one.
std::optional<std::string> normalize_url(std::string_view text);

// VEMRA_ALL_PROVIDER_DEBUG present and not "0"; read at every call.
bool provider_debug_enabled();
// VEMRA_PROVIDER_DEBUG present (any value).
bool provider_debug_variable_set();
// True without VEMRA_PROVIDER_DEBUG_FILTER or without terms; else some term (ASCII-lowered)
// occurs in the ASCII-lowered text.
bool provider_debug_filter_matches(std::string_view text);
bool record_matches_debug_filter(const SearchResult& record);
// "[provider] <label>: N records matching ..." and the matching records with their entries.
void dump_debug_records(std::string_view label, const std::vector<SearchResult>& records);

}  // namespace vemra::discovery
