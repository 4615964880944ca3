#include "core/engine/ranking_p.h"

#include <algorithm>
#include <climits>

#include "core/engine/search_trace_p.h"
#include "core/model/plugin_values.h"
#include "utils/thread_scratch.h"

namespace vemra::engine::ranking {

std::vector<Piece>& Ranking::spare_pieces() { return thread_scratch<std::vector<Piece>>(); }
std::vector<Piece::Shaped>& Ranking::spare_shaped() { return thread_scratch<std::vector<Piece::Shaped>>(); }

Ranking::Ranking(const RankInputs& in) : in_(in) {
  const ProviderAnswer& pool = in.candidates;
  std::size_t next = 0;  // the first listed candidate not yet in a run
  auto add_items = [&](std::size_t end) {
    if (end > next) runs_.push_back({candidate_count_, end - next, pool.items.data() + next, nullptr});
    candidate_count_ += end - next;
    next = end;
  };
  for (const IndexBlock& b : pool.blocks) {
    add_items(b.at);
    if (b.size() != 0) runs_.push_back({candidate_count_, b.size(), nullptr, &b});
    candidate_count_ += b.size();
  }
  add_items(pool.items.size());
  // The first published candidate's index.
  for (const Run& run : runs_) {
    if (run.block) {
      primary_ = run.block->index;
      break;
    }
    const ProviderResult* end = run.items + run.size;
    const ProviderResult* c = std::find_if(run.items, end, [](const ProviderResult& item) { return item.prepared; });
    if (c != end) {
      primary_ = c->prepared->owner;
      break;
    }
  }
  query_ = prepare_query(in.normalized, in.common);
  for (const auto& w : query_.words) {
    if (query_.words.size() >= 2 && w.text.size() >= kShortWordBytes) {
      reach_needed_ = 0;
      break;
    }
    reach_needed_ |= w.mask;
  }
  global_fuzzy_ = in.engine.fuzzy_search;
  may_defer_fuzzy_ = in.limit_results && !in.trace && global_fuzzy_;
  primary_keywords_may_hit_ = !primary_ || query_.words.size() != 1 || query_.cjk >= 2 ||
                              primary_->token_ids.find(query_.text) != primary_->token_ids.end();
  twins_answer_alike_ = primary_ && !query_.text.empty() && query_.words.size() < 2;
  const bool one_word = primary_ && !in.trace && query_.words.size() == 1 && query_.words[0].text == query_.text;
  shapes_bound_ = one_word && in.limit_results && FuzzyMatcher::shape_needle(query_.needle, needle_shape_);
  titles_alone_ = one_word && in.favorites.table.empty() && in.remembered.table.empty();
  const std::size_t piece_count = in.trace || !in.limit_results ? 1 : search_thread_count(candidate_count_);
  // Woken now, the helpers are awake when the first pass comes.
  wake_search_helpers(piece_count - 1);
  pieces_ = std::move(spare_pieces());
  pieces_.resize(piece_count);
  for (Piece& piece : pieces_) piece.reset(in.limit_results ? kSearchResultLimit : 0);
  plan_passes();
}

Ranking::~Ranking() {
  spare_pieces() = std::move(pieces_);
  spare_shaped() = std::move(shaped_);
}

std::vector<RankKey> Ranking::best_keys() {
  // Whether a pass runs is decided over all pieces at once, as for one piece.
  for (int pass = 0; pass < 3; ++pass) {
    // Few word-start matches mostly mean few substring matches as well, and so a fuzzy step.
    bool may_defer = may_defer_fuzzy_ && !few_word_starts_;
    if (pass == 1) {
      if (name_starts_.empty()) continue;
      if (total(&Piece::outranking_starts) >= kSearchResultLimit) break;
    }
    if (pass == 2) {
      if (!narrowed_ || total(&Piece::outranking) >= kSearchResultLimit) break;
      // With few certain keys so far the fuzzy step will most likely run: run it while the
      // record is at hand. Either way the answer is the same.
      may_defer = may_defer_fuzzy_ && total(&Piece::certain) >= kSearchResultLimit / 2;
    }
    run_shares([&](Piece& piece) { run_pass(piece, pass, may_defer); });
  }
  // The put-off fuzzy step, when fewer than 256 keys certainly outrank its answers.
  if (total(&Piece::certain) < kSearchResultLimit) {
    deferred_spans_.clear();
    deferred_count_ = 0;
    for (const Piece& piece : pieces_) {
      deferred_spans_.push_back({piece.deferred.data(), deferred_count_});
      deferred_count_ += piece.deferred.size();
    }
    deferred_spans_.push_back({nullptr, deferred_count_});
    run_shares([&](Piece& piece) { run_deferred(piece); });
    order_shaped();
    if (!shaped_.empty()) run_shares([&](Piece& piece) { run_shaped(piece); });
  }
  std::vector<RankKey> keys = merged_keys();
  if (pieces_.size() > 1) rest_search_helpers();
  return keys;
}

std::size_t Ranking::total(std::size_t Piece::*count) const {
  std::size_t sum = 0;
  for (const auto& piece : pieces_) sum += piece.*count;
  return sum;
}

std::optional<MatchScore> Ranking::match_of(Piece& piece, const ProviderResult& c, bool fuzzy) const {
  MatchScratch& scratch = piece.scratch;
  if (const std::uint32_t twin = twin_of(c); twin != PublishedIndex::kNoTwin) {
    TwinAnswers::Entry& known = piece.twins.of(twin, primary_->twin_groups);
    if (!fuzzy && known.exact.known()) return known.exact.get();
    if (fuzzy && known.fuzzy.known()) {
      std::optional<MatchScore> m = known.fuzzy.get();
      if (m || scratch.fuzzy_floor >= known.fuzzy_floor) return m;
    }
    auto [arena, texts] = packed_of(c);
    std::optional<MatchScore> m = match_packed(query_, *arena, *texts, MatchOptions{.fuzzy = fuzzy}, scratch);
    if (fuzzy) {
      known.fuzzy.set(m);
      known.fuzzy_floor = scratch.fuzzy_floor;
    } else {
      known.exact.set(m);
    }
    return m;
  }
  if (c.prepared) {
    // Prepared texts stand for the record's own: the large record stays untouched.
    auto [arena, texts] = packed_of(c);
    const bool keywords_may_hit = !primary_ || arena != &primary_->arena || primary_keywords_may_hit_;
    return match_packed(query_, *arena, *texts, MatchOptions{.fuzzy = fuzzy}, scratch,
                        keywords_may_hit ? KeywordHint::MayHold : KeywordHint::HoldsNone);
  }
  const SearchResult& r = *c.result;
  return match_candidate(query_, r.title, r.aliases, r.metadata.keywords, r.metadata.context, r.metadata.technical,
                         nullptr, MatchOptions{.fuzzy = fuzzy}, scratch);
}

std::int32_t Ranking::fuzzy_floor_under(const Piece& piece, std::uint64_t cut) const {
  const std::int64_t need = BestKeys::least_score_under(cut, MatchRole::Name, MatchClass::FuzzyOrMetadata);
  piece.floor_cut = cut;
  piece.floor = in_.trace || need <= INT32_MIN
                    ? INT32_MIN
                    : static_cast<std::int32_t>(std::min<std::int64_t>(need - in_.boosts.largest, INT32_MAX));
  return piece.floor;
}

// `negative_bias` false: the record cannot be a demoted entry, so without a match it has no key.
// `filter`: the candidate's record filter when it is of the primary index, so that a key that
// cannot be among the best is dropped without reading the record.
void Ranking::add_key(Piece& piece, std::size_t i, const ProviderResult& c, std::optional<MatchScore> m,
                      std::size_t favorite, std::size_t history, bool negative_bias, const RecordFilter* filter) const {
  if (!m && !negative_bias) return;
  if (in_.trace && m) trace_candidate(candidate_record(c), *m);
  const bool demoted = negative_bias && is_demoted_engine_entry(in_.engine, candidate_record(c));
  if (demoted) m = kDemotedMatch;
  if (!m) return;
  const auto& category_positions = in_.orders.categories;
  auto cat = static_cast<std::size_t>(filter ? filter->category : c.prepared ? c.prepared->category : c.result->category);
  std::size_t category = cat < category_positions.size() ? category_positions[cat] : kNoPosition;
  std::size_t plugin = kNoPosition;
  const bool custom = filter        ? filter->custom_source
                      : c.prepared ? c.prepared->custom_source
                                   : c.result->source.is_custom();
  const OrderMap& plugin_order = in_.orders.plugins;
  if (custom && !plugin_order.empty()) {
    std::string_view text = candidate_source(c).text;
    if (text.starts_with(kPluginIdPrefix)) {
      auto it = plugin_order.find(std::string(text.substr(kPluginIdPrefix.size())));
      if (it != plugin_order.end()) plugin = it->second;
    }
  }
  const bool positioned = favorite != kNoPosition || history != kNoPosition;
  const bool outranks_fuzzy = m->role == MatchRole::Name && m->match_class >= MatchClass::Substring;
  piece.certain += positioned || outranks_fuzzy;
  piece.outranking += positioned || (outranks_fuzzy && m->match_class >= MatchClass::WordStart);
  piece.outranking_starts += positioned || (outranks_fuzzy && m->match_class >= MatchClass::Prefix);
  RankKey key = make_coarse_key_fields(c, i, *m, demoted, favorite, history, category, plugin);
  const IdTable& boost_table = in_.boosts.table;
  if (!boost_table.empty()) {
    std::size_t b = boost_table.find(candidate_id_hash(c), candidate_id(c));
    if (b != kNoPosition) {
      std::int64_t s = static_cast<std::int64_t>(key.quality) + static_cast<std::int64_t>(b);
      key.score = static_cast<std::int32_t>(std::min<std::int64_t>(s, INT32_MAX));
    }
  }
  if (!piece.best.may_keep(key)) return;
  if (pieces_.size() > 1 && coarse_rank(key) > shared_cut_.load(std::memory_order_relaxed)) return;
  key.candidate = piece.keyed.keep(c);
  complete_key_fields(key);
  piece.best.add(key);
  if (pieces_.size() > 1) {
    // Shared only until the piece holds 256 keys of its own: from then on its own cut-off bounds
    // the others through shared_cut_.
    const std::uint64_t own = piece.best.cut();
    lower_shared_cut(own);
    if (own != UINT64_MAX) return;
    piece.offered[piece.offered_count++] = coarse_rank(key);
    if (piece.offered_count == piece.offered.size()) share_best(piece);
  }
}

}  // namespace vemra::engine::ranking
