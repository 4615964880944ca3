// engine_filter QUERY [FILE]: reads one title per line (FILE or standard input), searches them as
// the launcher's root query does (best 256) and prints the titles in rank order.
//
// Each line is ranked as the application index ranks a record that holds only a title (its id
// is the line number): the engine's own matching, rank keys, fuzzy-step rule and selection.
// Full records are built only for the lines that can still be among the best, so the run
// measures searching rather than building 100,000 large records.
#include <sys/stat.h>

#include <cstdio>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine/execute_search_p.h"
#include "core/engine/rank_key_p.h"
#include "core/model/engine_values.h"

namespace {

using namespace vemra;
using namespace vemra::engine;

bool read_all(std::FILE* in, std::string& out) {
  // One buffer of the file's size when it has one: growing it would touch twice the memory.
  struct stat st {};
  if (fstat(fileno(in), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    out.resize(static_cast<std::size_t>(st.st_size));
    out.resize(std::fread(out.data(), 1, out.size(), in));
  }
  char buf[1 << 16];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) out.append(buf, n);
  return std::ferror(in) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: engine_filter QUERY [FILE]\n");
    return 2;
  }
  std::FILE* in = argc > 2 ? std::fopen(argv[2], "rb") : stdin;
  if (in == nullptr) {
    std::fprintf(stderr, "cannot open %s\n", argv[2]);
    return 1;
  }
  std::string text;
  if (!read_all(in, text)) {
    std::fprintf(stderr, "cannot read the title list\n");
    return 1;
  }

  // An empty root query shows no indexed record.
  const std::string normalized = normalize_query(argv[1]);
  if (normalized.empty()) return 0;
  const PreparedQuery query = prepare_query(normalized, {});
  SearchEngineSettings settings;
  settings.ranking_bias = 25;  // the application index's own group
  static const std::vector<std::string> kNone;

  MatchScratch scratch;
  BestKeys best(kSearchResultLimit);
  std::deque<SearchResult> records;
  std::deque<ProviderResult> candidates;
  auto add = [&](std::size_t line, std::string_view title, const MatchScore& m) {
    RankKey key;
    key.quality = m.quality;
    key.score = m.quality;
    key.provider_bias = settings.ranking_bias;
    key.role = m.role;
    key.match_class = m.match_class;
    key.index = line;
    // Most keys are beaten by 256 others already: known before the id is written.
    if (!best.may_keep(key)) return;
    const std::string id = std::to_string(line);
    key.title_prefix = order_prefix(title);
    key.id_prefix = order_prefix(id);
    RankKey* kept = best.add(key);
    if (kept == nullptr) return;
    SearchResult& r = records.emplace_back();
    r.id = id;
    r.title = std::string(title);
    kept->candidate = &candidates.emplace_back(ProviderResult{&r, &settings, nullptr});
  };
  // The engine's first filter: a line without the query's characters (or, for a query of
  // several words, without every word's characters) cannot match. The line's set is read
  // from its raw text, which holds every character its normal form has.
  auto may_match = [&](std::string_view line) {
    const std::uint64_t mask = raw_char_mask(line);
    if ((query.mask & ~mask) == 0) return true;
    if (query.words.size() < 2) return false;
    for (const auto& w : query.words) {
      if ((w.mask & ~mask) != 0) return false;
    }
    return true;
  };
  // As in the engine: the fuzzy step runs only while fewer than 256 lines matched better.
  std::vector<std::pair<std::size_t, std::string_view>> weak;
  std::size_t certain = 0;
  std::size_t line = 0;
  for (std::size_t start = 0; start < text.size(); ++line) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view title(text.data() + start, end - start);
    start = end + 1;
    if (!may_match(title)) continue;
    auto m = match_candidate(query, title, kNone, kNone, kNone, kNone, nullptr, MatchOptions{.fuzzy = false}, scratch);
    if (m && m->role == MatchRole::Name && m->match_class >= MatchClass::Substring) {
      ++certain;
      add(line, title, *m);
    } else {
      weak.emplace_back(line, title);
    }
  }
  if (certain < kSearchResultLimit) {
    for (const auto& [i, title] : weak) {
      auto m = match_candidate(query, title, kNone, kNone, kNone, kNone, nullptr, MatchOptions{.fuzzy = true}, scratch);
      if (m) add(i, title, *m);
    }
  }

  std::string out;
  for (const auto& k : best.take_sorted()) {
    out += k.candidate->result->title;
    out += '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
