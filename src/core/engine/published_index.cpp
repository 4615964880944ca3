/*
 * Turns a store of records into an index that can be searched quickly: normalised texts in one
 * arena, character masks, numbered keyword tokens, sorted start lists and groups of equal titles.
 * The per-record arrays run parallel to the store, so one record number addresses them all.
 * Packing comes first because masks and tokens are read from the arena, and the start lists and
 * title groups are built last from the finished texts. Lookups then binary search the sorted keys
 * for ranges of record numbers, and blocks of records in an answer can be written out as single
 * candidates.
 */
#include "core/engine/published_index.h"

#include <algorithm>

#include "core/engine/query_text.h"

namespace vemra::engine {

// The answer picks the slot in the index's per-group arrays: 1 for these two categories, 0 for
// every other.
bool in_settings_group(ResultCategory category) {
  return category == ResultCategory::ControlPanel || category == ResultCategory::Settings;
}

// Hands f each whole keyword and then its words, so a keyword of several words counts both as a
// phrase and word by word. Empty tokens and pure numbers are dropped, and a token is passed once
// however often it recurs, so callers can count records by adding one per call of f. The keywords
// must already be normalised.
void for_each_keyword_token(const std::vector<std::string>& normalized_keywords,
                            const std::function<void(std::string_view)>& f) {
  std::vector<std::string_view> seen;
  auto add = [&](std::string_view t) {
    if (t.empty() || is_all_digits(t)) return;
    if (std::find(seen.begin(), seen.end(), t) != seen.end()) return;
    seen.push_back(t);
    f(t);
  };
  for (const auto& k : normalized_keywords) {
    add(k);
    for_each_word(k, add);
  }
}

// Counts the results that carry each token. With 30 results holding tokens, a token in 3 of them
// is common (3 > 2 and 30 >= 30); with 31 it is not (30 < 31).
KeywordSet common_keywords_of(const std::vector<SearchResult>& results) {
  std::unordered_map<std::string, std::size_t> counts;
  std::size_t with_tokens = 0;
  std::vector<std::string> normalized;
  for (const SearchResult& result : results) {
    normalized.clear();
    for (const std::string& keyword : result.metadata.keywords) normalized.push_back(normalize_query(keyword));
    bool any = false;
    for_each_keyword_token(normalized, [&](std::string_view t) {
      any = true;
      ++counts[std::string(t)];
    });
    // Results without a usable token do not enlarge the base of the one-tenth test.
    with_tokens += any;
  }
  KeywordSet common;
  for (const auto& [token, count] : counts) {
    if (is_common_keyword(count, with_tokens)) common.insert(token);
  }
  return common;
}

namespace {

// Calls f(position) for every word start of a normalised name.
template <class F>
void for_each_word_start(std::string_view name, F&& f) {
  // False at first, so position 0 is a start whatever character stands there. In "foo-bar" the
  // starts are 0 and 4: the hyphen follows a letter, the b follows the hyphen.
  bool after_alnum = false;
  std::size_t pos = 0;
  while (pos < name.size()) {
    const std::size_t start = pos;
    const char32_t c = next_char(name, pos);
    if (!after_alnum) f(start);
    after_alnum = is_alphanumeric(c);
  }
}

// Sorts (key, record) entries into the two arrays of a start list.
void fill_start_list(std::vector<std::pair<std::uint64_t, std::uint32_t>>& entries, std::vector<std::uint64_t>& keys,
                     std::vector<std::uint32_t>& records) {
  // Pairs sort by key, then by record. Position e must mean the same entry in both arrays, because
  // a lookup searches the keys and reads the records at the positions found.
  std::sort(entries.begin(), entries.end());
  keys.resize(entries.size());
  records.resize(entries.size());
  for (std::size_t e = 0; e < entries.size(); ++e) {
    keys[e] = entries[e].first;
    records[e] = entries[e].second;
  }
}

void build_word_starts(PublishedIndex& index) {
  std::vector<std::pair<std::uint64_t, std::uint32_t>> word_entries;  // key, record
  std::vector<std::pair<std::uint64_t, std::uint32_t>> name_entries;
  std::vector<std::uint64_t> keys;
  std::vector<std::uint64_t> name_keys;
  for (std::size_t i = 0; i < index.prepared.size(); ++i) {
    const PackedRange& r = index.texts[i];
    keys.clear();
    name_keys.clear();
    // Text 0 of the range is the title, the following ones are the aliases.
    for (std::size_t n = 0; n <= r.aliases; ++n) {
      const std::string_view name = index.arena.text(index.arena.texts[r.begin + n]);
      if (!name.empty()) name_keys.push_back(order_prefix(name));
      for_each_word_start(name, [&](std::size_t p) { keys.push_back(order_prefix(name.substr(p))); });
    }
    // Names of one record may share a beginning, so each key is kept once per record. A record can
    // still turn up several times in one lookup, under different keys that begin alike.
    for (auto* list : {&keys, &name_keys}) {
      std::sort(list->begin(), list->end());
      list->erase(std::unique(list->begin(), list->end()), list->end());
    }
    for (std::uint64_t k : keys) word_entries.emplace_back(k, static_cast<std::uint32_t>(i));
    for (std::uint64_t k : name_keys) name_entries.emplace_back(k, static_cast<std::uint32_t>(i));
  }
  fill_start_list(word_entries, index.word_start_keys, index.word_start_records);
  fill_start_list(name_entries, index.name_start_keys, index.name_start_records);
}

// The records of a start list whose key begins with `text` (all eight bytes when it is that long).
std::pair<const std::uint32_t*, const std::uint32_t*> start_list_range(const std::vector<std::uint64_t>& keys,
                                                                       const std::vector<std::uint32_t>& records,
                                                                       std::string_view text) {
  const std::uint64_t low = order_prefix(text);
  // Fills the bytes after the text with ones to get the highest key with this beginning: a
  // two-byte text shifts by 16 and sets the lower 48 bits. From eight bytes on, a shift by 64 or
  // more would be undefined, so one exact key is looked up, and a hit says nothing about the bytes
  // after the eighth.
  const std::uint64_t high = text.size() >= 8 ? low : low | (~std::uint64_t{0} >> (8 * text.size()));
  const auto first = std::lower_bound(keys.begin(), keys.end(), low);
  const auto last = std::upper_bound(first, keys.end(), high);
  const std::uint32_t* base = records.data();
  return {base + (first - keys.begin()), base + (last - keys.begin())};
}

// Equal titles found by sorting their hashes (a map of every title would weigh more than the
// index's own arrays at a million records); equal hashes are compared as texts.
void find_title_twins(PublishedIndex& index) {
  const std::size_t count = index.texts.size();
  auto title_of = [&](std::size_t r) {
    const PackedText& t = index.arena.texts[index.texts[r].begin];
    return std::string_view(index.arena.bytes).substr(t.offset, t.size);
  };
  std::vector<std::pair<std::uint64_t, std::uint32_t>> hashed(count);
  for (std::size_t r = 0; r < count; ++r) {
    hashed[r] = {std::hash<std::string_view>{}(title_of(r)), static_cast<std::uint32_t>(r)};
  }
  // Brings equal hashes side by side with their records ascending, so the record that opens a
  // group below is its first.
  std::sort(hashed.begin(), hashed.end());
  index.title_twins.assign(count, PublishedIndex::kNoTwin);
  for (std::size_t a = 0; a < count;) {
    std::size_t b = a + 1;
    while (b < count && hashed[b].first == hashed[a].first) ++b;
    // Within one hash, each record not yet in a group starts one with the later records of the
    // same text.
    for (std::size_t i = a; i < b; ++i) {
      const std::uint32_t r = hashed[i].second;
      if (index.title_twins[r] != PublishedIndex::kNoTwin) continue;
      const std::uint32_t group = index.twin_groups;
      for (std::size_t j = i + 1; j < b; ++j) {
        const std::uint32_t other = hashed[j].second;
        if (index.title_twins[other] == PublishedIndex::kNoTwin && title_of(other) == title_of(r)) {
          index.title_twins[other] = group;
          index.title_twins[r] = group;
        }
      }
      // Without a later record of the same title, r is still kNoTwin and the number stays free for
      // the next group.
      index.twin_groups += index.title_twins[r] == group;
    }
    a = b;
  }
  // Groups numbered in the order of their first records: a walk over records that repeat in
  // the same order (the same folders in several places) meets their groups in order.
  std::vector<std::uint32_t> renumbered(index.twin_groups, PublishedIndex::kNoTwin);
  std::uint32_t next = 0;
  // Groups 1, 0, 1, 0 become 0, 1, 0, 1: each old number gets the next new one when first met.
  for (std::uint32_t& group : index.title_twins) {
    if (group == PublishedIndex::kNoTwin) continue;
    if (renumbered[group] == PublishedIndex::kNoTwin) renumbered[group] = next++;
    group = renumbered[group];
  }
}

}  // namespace

// The range is half-open, with equal pointers when nothing matches. It points into the index's own
// array, so it must not outlive the index.
std::pair<const std::uint32_t*, const std::uint32_t*> PublishedIndex::word_start_records_for(
    std::string_view text) const {
  return start_list_range(word_start_keys, word_start_records, text);
}

std::pair<const std::uint32_t*, const std::uint32_t*> PublishedIndex::name_start_records_for(
    std::string_view text) const {
  return start_list_range(name_start_keys, name_start_records, text);
}

// Without a result of its own, the candidate must have a prepared record whose index is still
// alive, since the record is read from that index's store.
SearchResult candidate_record(const ProviderResult& c) {
  return c.result ? *c.result : c.prepared->owner->store->record(c.prepared->index);
}

// Blocks must come in ascending order of their position, which counts the items before them. With
// items x and y, a three-record block at 1 that is expanded and a kept block at 2, the items
// become x, three candidates, y, and the kept block moves to 5.
void expand_blocks(ProviderAnswer& answer, const std::function<bool(const IndexBlock&)>& expand) {
  // The predicate is asked here and again in the loop, so it must answer alike for the same block
  // both times.
  if (std::none_of(answer.blocks.begin(), answer.blocks.end(), expand)) return;
  std::vector<ProviderResult> items = take_candidate_list();
  items.reserve(answer.size());
  std::vector<IndexBlock> kept;
  std::size_t next = 0;  // the next item of the answer not yet moved
  for (IndexBlock b : answer.blocks) {
    items.insert(items.end(), answer.items.begin() + static_cast<std::ptrdiff_t>(next),
                 answer.items.begin() + static_cast<std::ptrdiff_t>(b.at));
    next = b.at;
    if (expand(b)) {
      for (const std::uint32_t* r = b.first; r != b.last; ++r) items.push_back(b.index->candidate(*r, b.settings));
    } else {
      b.at = items.size();
      kept.push_back(b);
    }
  }
  items.insert(items.end(), answer.items.begin() + static_cast<std::ptrdiff_t>(next), answer.items.end());
  give_back_candidate_list(std::move(answer.items));
  answer.items = std::move(items);
  answer.blocks = std::move(kept);
}

SharedPublishedIndex build_published_index(const std::vector<SearchResult>& records) {
  return build_published_index(store_records(records));
}

// A null store gives an index over an empty one. The index shares the store instead of copying its
// records.
SharedPublishedIndex build_published_index(SharedRecordStore store) {
  auto index = std::make_shared<PublishedIndex>();
  if (!store) store = std::make_shared<const RecordStore>();
  index->store = store;
  const RecordStore& records = *store;
  const std::size_t count = records.size();
  index->prepared.resize(count);
  index->filters.resize(count);
  index->reach_masks.resize(count);
  index->texts.resize(count);
  std::vector<std::string> keywords;
  std::vector<std::string> aliases;
  std::vector<std::string> context;
  std::vector<std::string> technical;
  const std::uint64_t blank = char_mask(" ");
  for (std::size_t i = 0; i < count; ++i) {
    using List = RecordStore::List;
    records.list(i, List::Aliases, aliases);
    records.list(i, List::Keywords, keywords);
    records.list(i, List::Context, context);
    records.list(i, List::Technical, technical);
    const std::string_view title = records.title(i);
    const std::string_view id = records.id(i);
    const ResultCategory category = records.category(i);
    const ResultVisibility visibility = records.visibility(i);
    const std::int32_t ranking_bias = records.ranking_bias(i);
    const bool custom = records.source(i).is_custom();
    PreparedRecord& p = index->prepared[i];
    const PackedRange& texts = index->texts[i] = pack_texts(index->arena, title, aliases, keywords, context, technical);
    std::uint64_t alias_mask = 0;
    for (std::uint32_t a = 1; a <= texts.aliases; ++a) alias_mask |= index->arena.texts[texts.begin + a].mask;
    std::uint64_t context_word_mask = 0;
    const std::size_t first_context = texts.begin + 1 + texts.aliases + texts.keywords + texts.technical;
    for (std::size_t t = first_context; t < first_context + texts.context; ++t) {
      const PackedText& context = index->arena.texts[t];
      // A context text adds its characters only if it holds a blank or is shorter than
      // kShortWordBytes; a long single word leaves the mask unchanged.
      if ((context.mask & blank) != 0 || context.size < kShortWordBytes) context_word_mask |= context.mask;
    }
    index->filters[i] = {index->arena.texts[texts.begin].mask, alias_mask, texts.keyword_mask, context_word_mask,
                         ranking_bias < 0, texts.technical != 0, category, custom,
                         FuzzyMatcher::shape_of(index->arena.text(index->arena.texts[texts.begin]))};
    const RecordFilter& f = index->filters[i];
    // The union covers a query whose words are spread over several texts. A negative bias sets
    // every bit, so no query's mask can rule that record out.
    index->reach_masks[i] =
        f.negative_bias ? ~std::uint64_t{0} : f.title_mask | f.alias_mask | f.keyword_mask | f.context_word_mask;
    // A plain pointer back to the index: the records must not outlive it, and a copy of the index
    // would still point here.
    p.owner = index.get();
    p.index = static_cast<std::uint32_t>(i);
    p.id_hash = result_id_hash(id);
    p.title_prefix = order_prefix(title);
    p.id_prefix = order_prefix(id);
    p.custom_source = custom;
    p.category = category;
    p.visibility = visibility;
    p.ranking_bias = ranking_bias;
    // An offset stays right when the growing pool moves. The record's tokens lie side by side from
    // here.
    p.token_begin = static_cast<std::uint32_t>(index->token_pool.size());
    // The buffer is refilled with the normalised keywords, as the token walk expects; technical
    // texts give no tokens.
    keywords.clear();
    for (std::uint32_t k = 0; k < texts.keywords; ++k) {
      keywords.emplace_back(index->arena.keyword(texts, k));
    }
    for_each_keyword_token(keywords, [&](std::string_view tok) {
      auto it = index->token_ids.find(tok);
      if (it == index->token_ids.end()) {
        // The id is the token's position in the token list, so ids have no gaps and can index the
        // per-group counts.
        auto id = static_cast<std::uint32_t>(index->tokens.size());
        index->tokens.emplace_back(tok);
        it = index->token_ids.emplace(index->tokens.back(), id).first;
      }
      index->token_pool.push_back(it->second);
    });
    p.token_count = static_cast<std::uint32_t>(index->token_pool.size()) - p.token_begin;
    const std::size_t group = in_settings_group(category) ? 1 : 0;
    index->group_members[group].push_back(static_cast<std::uint32_t>(i));
    index->group_has_launch_entries[group] = index->group_has_launch_entries[group] || records.has_launch_entries(i);
    index->any_empty_query_only = index->any_empty_query_only || visibility == ResultVisibility::EmptyQueryOnly;
  }
  // A pass of its own, because the count arrays need the final number of tokens. A record adds at
  // most one to each token, so these are counts of records.
  for (std::size_t g = 0; g < 2; ++g) {
    index->token_group_counts[g].assign(index->tokens.size(), 0);
    for (std::uint32_t r : index->group_members[g]) {
      const PreparedRecord& p = index->prepared[r];
      index->records_with_tokens[g] += p.token_count != 0;
      for (const std::uint32_t* t = p.tokens_begin(); t != p.tokens_end(); ++t) ++index->token_group_counts[g][*t];
    }
  }
  // Must follow the last pack_texts, so that the spare bytes lie behind the final text. No text
  // includes them, as each carries its own size.
  index->arena.bytes.append(TextArena::kReadableAfter, '\0');
  index->arena.readable_after = TextArena::kReadableAfter;
  // The index stays for as long as it is published: what growing left unused goes back.
  index->arena.bytes.shrink_to_fit();
  index->arena.texts.shrink_to_fit();
  index->token_pool.shrink_to_fit();
  index->tokens.shrink_to_fit();
  for (auto& members : index->group_members) members.shrink_to_fit();
  build_word_starts(*index);
  find_title_twins(*index);
  return index;
}

}  // namespace vemra::engine
