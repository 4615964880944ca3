// Many search results in a small part of their own size, for the published application index.
//
// A `SearchResult` is about a kilobyte before its first text, and a path in it keeps a parsed
// list of its components besides its text. An index of a million files holds the same few
// texts in every record (the path as id, location, context and launch target), so the store
// keeps each record as one fixed row of views into a byte arena, and a text that the record
// already holds (the title inside the path, the identity equal to the id) is a view into the
// bytes written before it instead of a copy. The parts most records leave out live out of line,
// only for the records that have them: icon, launch entries and optional texts as views too,
// actions, detail and package data as they are. `record(i)` gives the full record back, equal
// to the one added.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/search_result.h"

namespace vemra {

class RecordStore {
 public:
  // The text lists of a record, in the order pack_texts reads them.
  enum class List : std::uint8_t { Aliases, Keywords, Context, Technical };

  RecordStore();
  ~RecordStore();
  RecordStore(RecordStore&&) noexcept;
  RecordStore& operator=(RecordStore&&) noexcept;

  void reserve(std::size_t records);
  void add(const SearchResult& record);
  // Gives back what growing left unused; call once all records are in.
  void shrink_to_fit();

  std::size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }

  // The whole record, equal to the one added.
  SearchResult record(std::size_t i) const;

  std::string_view id(std::size_t i) const;
  std::string_view identity(std::size_t i) const;
  std::string_view title(std::size_t i) const;
  std::string_view location(std::size_t i) const;
  ResultCategory category(std::size_t i) const;
  ResultVisibility visibility(std::size_t i) const;
  std::int32_t ranking_bias(std::size_t i) const;
  const AppSource& source(std::size_t i) const;
  bool has_launch_entries(std::size_t i) const;
  // Replaces `out` with one of the record's lists (reusing its strings' room).
  void list(std::size_t i, List which, std::vector<std::string>& out) const;

 private:
  struct TextRef {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
  };
  struct Row {
    TextRef id, identity, title, location, launch_target, launch_arguments;
    std::uint32_t lists = 0;  // the record's first entry in list_texts_
    std::uint8_t counts[4] = {0, 0, 0, 0};
    std::uint32_t extra = 0;  // 1 + position in extras_ (in wholes_ for a whole record); 0: none
    std::int32_t ranking_bias = 0;
    std::uint16_t source = 0;  // position in sources_
    ResultCategory category = ResultCategory::Unclassified;
    ResultVisibility visibility = ResultVisibility::Always;
    std::uint8_t flags = 0;
  };
  // An icon: its variant and its one text (path, id or address) and number.
  struct IconRow {
    std::uint8_t kind = 0;  // 0: none, else 1 + the variant's position
    std::int32_t index = 0;
    TextRef text;
  };
  struct EntryRow {
    TextRef path, target, arguments, working_directory;
    IconRow icon;
    std::uint16_t source = 0;
    bool has_working_directory = false;
  };
  // What applications have and files mostly do not. Present optional texts have a bit in
  // `present`, so that an empty text and none stay apart.
  struct Extra {
    TextRef description, app_user_model_id, package_family_name, working_directory;
    IconRow icon;
    std::uint32_t entries = 0;  // the record's first entry in entries_
    std::uint32_t heavy = 0;    // 1 + position in heavy_; 0: none
    std::uint8_t entry_count = 0;
    std::uint8_t present = 0;
  };
  // The parts few records have, kept as they are.
  struct HeavyParts {
    std::vector<AppSource> sources;
    std::vector<Action> actions;
    std::optional<DetailView> detail;
    std::optional<PackageMetadata> package_metadata;
  };

  // The arena grows by chunks, never by moving what it holds: a copy at every doubling would
  // be the peak of a large index. A record's texts are all in one chunk.
  static constexpr unsigned kChunkBits = 22;
  static constexpr std::size_t kChunkSize = std::size_t{1} << kChunkBits;
  static constexpr std::size_t kMaxChunks = std::size_t{1} << (32 - kChunkBits);

  std::string_view text(TextRef ref) const {
    if (ref.size == 0) return {};  // an empty text has no chunk
    return {chunks_[ref.offset >> kChunkBits].get() + (ref.offset & (kChunkSize - 1)), ref.size};
  }
  // Where `text` is among the bytes of the record being added, appending it when it is not.
  TextRef put(std::string_view text);
  bool start_record(std::size_t bound);
  bool source_position(const AppSource& source, std::uint16_t& position);
  bool put_icon(const std::optional<IconSpec>& icon, IconRow& row);
  std::optional<IconSpec> icon(const IconRow& row) const;
  bool add_stored(const SearchResult& record, Row& row);
  const SearchResult& whole(const Row& row) const { return *wholes_[row.extra - 1]; }

  std::vector<Row> rows_;
  std::vector<std::unique_ptr<char[]>> chunks_;
  std::size_t used_ = kChunkSize;  // bytes used in the last chunk; full before the first
  std::size_t record_start_ = 0;  // where the record being added begins in the last chunk
  std::vector<TextRef> list_texts_;
  std::vector<AppSource> sources_;  // the distinct sources, few
  std::vector<Extra> extras_;
  std::vector<EntryRow> entries_;
  std::vector<HeavyParts> heavy_;
  std::vector<std::unique_ptr<SearchResult>> wholes_;  // records that do not fit a row
};

using SharedRecordStore = std::shared_ptr<const RecordStore>;

// The stored form of `records`.
SharedRecordStore store_records(const std::vector<SearchResult>& records);
// Every record of the store made whole, in order.
std::vector<SearchResult> all_records(const RecordStore& store);
// Whether the store holds exactly `records`, in order (made whole one at a time).
bool same_records(const RecordStore& store, const std::vector<SearchResult>& records);

}  // namespace vemra
