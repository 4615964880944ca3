/*
 * Describes the history records to the JSON layer and reads and writes them through these
 * descriptions. HistoryFile contains the other records, so a change to one descriptor changes the
 * form of the whole file. Both writers append to a buffer that may already hold text, and repair
 * only the part they added.
 */
#include "core/model/history_json_p.h"

#include "core/model/utf8.h"

namespace vemra {

using json::field;

const json::RecordDesc<UsageRecord>& json_descriptor(json::Tag<UsageRecord>) {
  static const auto d = json::record<UsageRecord>("UsageRecord", field<&UsageRecord::launches>("launches"),
                                                  field<&UsageRecord::last_used>("last_used"),
                                                  field<&UsageRecord::query_launches>("query_launches"),
                                                  field<&UsageRecord::query_last_used>("query_last_used"))
                            .all_default();
  return d;
}

const json::RecordDesc<EngineSearchRecord>& json_descriptor(json::Tag<EngineSearchRecord>) {
  static const auto d = json::record<EngineSearchRecord>("EngineSearchRecord",
                                                         field<&EngineSearchRecord::query>("query"),
                                                         field<&EngineSearchRecord::result_id>("result_id"))
                            .all_default();
  return d;
}

const json::RecordDesc<FavoriteRecord>& json_descriptor(json::Tag<FavoriteRecord>) {
  // Only the session is marked as defaulted; the item is not, unlike the fields of the other
  // records here, which are all covered by all_default.
  static const auto d = json::record<FavoriteRecord>("FavoriteRecord", field<&FavoriteRecord::item>("item"),
                                                     field<&FavoriteRecord::session>("session").defaulted());
  return d;
}

const json::RecordDesc<HistoryFile>& json_descriptor(json::Tag<HistoryFile>) {
  static const auto d = json::record<HistoryFile>("HistoryFile", field<&HistoryFile::items>("items"),
                                                  field<&HistoryFile::engine_searches>("engine_searches"),
                                                  field<&HistoryFile::favorites>("favorites"))
                            .all_default();
  return d;
}

Result<HistoryFile> deserialize_history_file(std::string_view text) { return json::read_text<HistoryFile>(text); }

// Texts that are not UTF-8 are repaired in the written text: the reader would reject the whole
// file, and every favourite with it.
Status serialize_history_file_pretty(const HistoryFile& history, std::string& out) {
  const std::size_t from = out.size();
  // A failure returns before the repair and leaves the partial text in the string.
  VEMRA_TRY(json::write_pretty(history, out));
  repair_written_text(out, from);
  return {};
}

Status serialize_favorites_pretty(json::PrettyWriter& w, const std::vector<FavoriteRecord>& favorites) {
  for (const FavoriteRecord& favorite : favorites) {
    // The start is taken anew for each favourite, so a repair covers one element and does not scan
    // the earlier ones again. It also stays right when the previous repair changed the length of
    // the buffer.
    const std::size_t from = w.buffer().size();
    // The status is held back so that the repair also runs over a partly written element. The
    // error is returned after it, and the favourites that follow are not written.
    const Status s = json::write(w, favorite);
    repair_written_text(w.buffer(), from);
    VEMRA_TRY(s);
  }
  return {};
}

}  // namespace vemra
