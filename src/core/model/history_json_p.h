// The form of "history.json": read with the text reader, written pretty. The caller adds the
// final line feed and writes the file whole.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/model/history.h"
#include "core/model/model_json.h"
#include "core/model/plugin_values_json.h"

namespace vemra {

const json::RecordDesc<UsageRecord>& json_descriptor(json::Tag<UsageRecord>);
const json::RecordDesc<EngineSearchRecord>& json_descriptor(json::Tag<EngineSearchRecord>);
const json::RecordDesc<FavoriteRecord>& json_descriptor(json::Tag<FavoriteRecord>);
const json::RecordDesc<HistoryFile>& json_descriptor(json::Tag<HistoryFile>);

// The whole text of a history file; any error rejects the whole file.
Result<HistoryFile> deserialize_history_file(std::string_view text);

// Appends the pretty text of the whole file, without the final line feed. Fails only on a
// path that is not valid UTF-8 (the caller then writes no file).
Status serialize_history_file_pretty(const HistoryFile& history, std::string& out);

// The favourites as elements of the array the caller has opened.
Status serialize_favorites_pretty(json::PrettyWriter& w, const std::vector<FavoriteRecord>& favorites);

}  // namespace vemra
