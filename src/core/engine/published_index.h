// The published application index: its records in their compact store and what the search
// reads of every record on every keystroke, laid out in dense arrays.
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/engine/matching.h"
#include "core/engine/search_provider.h"
#include "core/model/record_store.h"

namespace vemra::engine {

struct PublishedIndex;

// What ranking needs of one published record, computed once when the index is published, so
// that a key is made without touching the large record. What a keystroke reads of every record
// (its filter and where its texts are) lives in the index's dense arrays instead; this record is
// read only for the keys that may be among the best.
struct PreparedRecord {
  std::int32_t ranking_bias = 0;
  ResultCategory category = ResultCategory::Unclassified;
  ResultVisibility visibility = ResultVisibility::Always;
  bool custom_source = false;
  std::uint32_t index = 0;
  const PublishedIndex* owner = nullptr;
  std::uint64_t id_hash = 0;  // result_id_hash of the record's id
  std::uint64_t title_prefix = 0;  // order_prefix of the title and of the id
  std::uint64_t id_prefix = 0;
  std::uint32_t token_begin = 0;  // distinct keyword tokens in the owner's token pool
  std::uint32_t token_count = 0;

  const PackedRange& texts() const;  // in the owner's arena
  const std::uint32_t* tokens_begin() const;
  const std::uint32_t* tokens_end() const { return tokens_begin() + token_count; }
};

// A context text holds a word of fewer bytes than this only when it has a blank or is short.
inline constexpr std::size_t kShortWordBytes = 32;

// What the first filter of a keystroke reads of a record, kept apart in a dense array so that
// rejecting a record reads one cache line of it.
struct alignas(64) RecordFilter {
  std::uint64_t title_mask = 0;
  std::uint64_t alias_mask = 0;  // of all aliases together
  std::uint64_t keyword_mask = 0;
  // Of the context texts that may hold a word shorter than kShortWordBytes as one of their
  // words: those with a blank and those no longer than such a word. A file's path is one long
  // word, so a query's words are never looked for in it.
  std::uint64_t context_word_mask = 0;
  bool negative_bias = false;  // may be a demoted entry, so never rejected by its masks
  bool has_technical = false;  // some of keyword_mask is of technical texts
  // What a key needs of the record before it is known to be among the best.
  ResultCategory category = ResultCategory::Unclassified;
  bool custom_source = false;
  // The shape of the normalised title: a fuzzy answer that cannot reach what the best keys
  // demand is known without reading the title.
  FuzzyMatcher::Shape title_shape;
};

// An immutable snapshot: the records and, in the same order, their prepared texts. The records
// are kept in their compact form; a candidate of this index carries no `SearchResult` of its own
// (its `result` is null) and is made whole only when it is shown or acted on.
struct PublishedIndex {
  SharedRecordStore store;
  std::vector<PreparedRecord> prepared;
  std::vector<RecordFilter> filters;  // one per record, in the same order
  // Per record, every character its filter's sets hold (all of them for a record with a negative
  // bias): a query needs all its words' characters in here, and a keystroke reads 8 bytes of a
  // record to learn that it cannot.
  std::vector<std::uint64_t> reach_masks;
  std::vector<PackedRange> texts;     // where each record's texts are in `arena`
  TextArena arena;
  std::vector<std::uint32_t> token_pool;  // ids into `tokens`
  std::vector<std::string> tokens;
  std::unordered_map<std::string, std::uint32_t, StringHash, std::equal_to<>> token_ids;
  // Positions of the records outside ([0]) and inside ([1]) the settings group, in index order,
  // so that a provider lists its group without reading every record.
  std::vector<std::uint32_t> group_members[2];
  bool any_empty_query_only = false;  // some record is shown only for the empty query
  bool group_has_launch_entries[2] = {false, false};
  // For each group and keyword token, how many of the group's records hold the token, and how
  // many records hold any: a group answered whole counts its common keywords from these.
  std::vector<std::uint32_t> token_group_counts[2];
  std::size_t records_with_tokens[2] = {0, 0};
  // Every word start of every record's names (title and aliases) as the first eight bytes
  // from it (big-endian, zero-padded), beside its record, sorted by those bytes: the records
  // whose names hold a text at a word start are one range. Word starts are the start of a name
  // and every character after one that is not a letter or digit, as the word-start match reads
  // them.
  std::vector<std::uint64_t> word_start_keys;
  std::vector<std::uint32_t> word_start_records;
  // The same for the start of each name alone.
  std::vector<std::uint64_t> name_start_keys;
  std::vector<std::uint32_t> name_start_records;
  // For each record, the number (0 .. twin_groups - 1) of the records whose normalised title is
  // the same text, or kNoTwin when no other record has it. File names repeat a lot (every
  // "Makefile", every language's catalogue of one program), and a record whose title is its only
  // name answers a one-word query the way its twins do, so a search matches such a title once.
  static constexpr std::uint32_t kNoTwin = UINT32_MAX;
  std::vector<std::uint32_t> title_twins;
  std::uint32_t twin_groups = 0;

  // Every record whose names hold `text` at a word start and, for a text longer than eight
  // bytes, some others. A record may be listed more than once.
  std::pair<const std::uint32_t*, const std::uint32_t*> word_start_records_for(std::string_view text) const;
  // The same for the records with a name that starts with `text`.
  std::pair<const std::uint32_t*, const std::uint32_t*> name_start_records_for(std::string_view text) const;

  // Whether `p` is one of this index's records, told by its address alone.
  bool owns(const PreparedRecord* p) const {
    const std::less<const PreparedRecord*> before;
    return p != nullptr && !before(p, prepared.data()) && before(p, prepared.data() + prepared.size());
  }

  // The position of `p` among this index's records, or size() when it is not one of them.
  std::size_t position_of(const PreparedRecord* p) const {
    const auto offset = reinterpret_cast<std::uintptr_t>(p) - reinterpret_cast<std::uintptr_t>(prepared.data());
    const std::size_t r = offset / sizeof(PreparedRecord);
    return p != nullptr && r < prepared.size() ? r : prepared.size();
  }

  std::size_t size() const { return store ? store->size() : 0; }

  // The candidate of record `r` in an answer with these settings.
  ProviderResult candidate(std::uint32_t r, const SearchEngineSettings* settings) const {
    return {nullptr, settings, &prepared[r]};
  }
  // One group answered whole.
  IndexBlock block(std::uint8_t group, const SearchEngineSettings* settings) const {
    const std::vector<std::uint32_t>& members = group_members[group];
    return {this, group, members.data(), members.data() + members.size(), settings, 0};
  }
};
using SharedPublishedIndex = std::shared_ptr<const PublishedIndex>;

inline const PackedRange& PreparedRecord::texts() const { return owner->texts[index]; }
inline const std::uint32_t* PreparedRecord::tokens_begin() const { return owner->token_pool.data() + token_begin; }

// Keyword tokens of one result: each normalised keyword that is neither empty nor all digits,
// and each of its words that is not all digits; calls f(token) once per distinct token.
void for_each_keyword_token(const std::vector<std::string>& normalized_keywords,
                            const std::function<void(std::string_view)>& f);
// The keyword tokens that too many of `results` share (is_common_keyword).
KeywordSet common_keywords_of(const std::vector<SearchResult>& results);

SharedPublishedIndex build_published_index(SharedRecordStore store);
SharedPublishedIndex build_published_index(const std::vector<SearchResult>& records);

// What the search reads of a candidate, from its own record or, for a record of a published
// index, from the index's store.
inline std::string_view candidate_id(const ProviderResult& c) {
  return c.result ? std::string_view(c.result->id) : c.prepared->owner->store->id(c.prepared->index);
}
inline std::string_view candidate_title(const ProviderResult& c) {
  return c.result ? std::string_view(c.result->title) : c.prepared->owner->store->title(c.prepared->index);
}
inline const AppSource& candidate_source(const ProviderResult& c) {
  return c.result ? c.result->source : c.prepared->owner->store->source(c.prepared->index);
}
inline bool candidate_has_launch_entries(const ProviderResult& c) {
  return c.result ? !c.result->launch_entries.empty() : c.prepared->owner->store->has_launch_entries(c.prepared->index);
}
// The whole record, made from the store for a published one.
SearchResult candidate_record(const ProviderResult& c);

// Lists the records of the blocks for which `expand` says true one by one among the answer's
// items, in their places; the other blocks stay.
void expand_blocks(ProviderAnswer& answer, const std::function<bool(const IndexBlock&)>& expand);

inline std::uint64_t result_id_hash(std::string_view id) { return std::hash<std::string_view>{}(id); }

// Control Panel and Settings records, which the second index provider answers.
bool in_settings_group(ResultCategory category);

}  // namespace vemra::engine
