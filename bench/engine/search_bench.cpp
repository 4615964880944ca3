// Per-keystroke cost of a whole search (execute_search, best 256) over generated indexes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>

#include "core/engine/execute_search_p.h"
#include "index_generator.h"

namespace {

using namespace vemra;

// Each size is built on its first request and kept until the program exits, so later cases and
// repetitions reuse the engine, and by the end all the sizes asked for are in memory together.
engine::QueryEngine& engine_for(std::size_t size) {
  static std::map<std::size_t, std::unique_ptr<engine::QueryEngine>> engines;
  auto& e = engines[size];
  if (!e) e = engine::create_query_engine(bench::generate_index(size), engine::QueryEngineParts{});
  return *e;
}

void BM_Keystroke(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const std::string& query = bench::keystroke_queries()[static_cast<std::size_t>(state.range(1))];
  // Fetched before the timed loop, so building the index is not counted as search time.
  engine::QueryEngine& e = engine_for(size);
  std::size_t results = 0;
  for (auto _ : state) {
    auto out = e.execute_search(engine::QueryContext(query), engine::ResultLimit::Best256);
    results = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel("\"" + query + "\" results=" + std::to_string(results));
}

// Nearest rank, for at least one value: with 25 runs, 0.95 * 24 + 0.5 = 23.3 picks index 23, the
// second slowest.
double percentile95(const std::vector<double>& v) {
  std::vector<double> s = v;
  std::sort(s.begin(), s.end());
  return s[std::min(s.size() - 1, static_cast<std::size_t>(0.95 * static_cast<double>(s.size() - 1) + 0.5))];
}

void keystroke_args(benchmark::internal::Benchmark* b) {
  for (long size : {10000L, 100000L, 1000000L}) {
    for (long q = 0; q < static_cast<long>(bench::keystroke_queries().size()); ++q) b->Args({size, q});
  }
}

// One iteration per repetition makes each sample a single search, so the p95 is taken over
// keystrokes and not over averages of many.
BENCHMARK(BM_Keystroke)
    ->Apply(keystroke_args)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(25)
    ->ComputeStatistics("p95", percentile95)
    ->ReportAggregatesOnly(true);

// Matching alone over the generated titles, before any ranking.
void BM_MatchCandidateTitles(benchmark::State& state) {
  static const auto index = bench::generate_index(100000);
  const std::string query = engine::normalize_query(bench::keystroke_queries()[static_cast<std::size_t>(state.range(0))]);
  engine::MatchScratch scratch;
  engine::PreparedQuery q = engine::prepare_query(query, {});
  std::size_t matched = 0;
  for (auto _ : state) {
    // Reset on each pass, so the label gives the matches of one pass, not a sum.
    matched = 0;
    for (const auto& r : index) {
      matched += engine::match_candidate(q, r.title, r.aliases, r.metadata.keywords, r.metadata.context,
                                         r.metadata.technical, nullptr, engine::MatchOptions{.fuzzy = true}, scratch)
                     .has_value();
    }
  }
  state.SetLabel(query + " matched=" + std::to_string(matched));
}
// Both ends are included: 0 to 8 are the nine entries of keystroke_queries, and must change with
// that list.
BENCHMARK(BM_MatchCandidateTitles)->DenseRange(0, 8)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
