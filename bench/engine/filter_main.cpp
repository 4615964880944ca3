// engine_filter QUERY [FILE]: reads one title per line (FILE or standard input), searches them as
// the launcher's root query does (best 256) and prints the titles in rank order.
//
// Each line is ranked as the application index ranks a record that holds only a title (its id
// is the line number): the engine's own matching, rank keys, fuzzy-step rule and selection.
// Full records are built only for the lines that can still be among the best, so the run
// measures searching rather than building 100,000 large records.
#include <cstdio>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine/execute_search.h"
#include "core/engine/rank_key.h"

namespace {

using namespace vemra;
using namespace vemra::engine;

bool read_all(std::FILE* in, std::string& out) {
  char buf[1 << 16];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) out.append(buf, n);
  return std::ferror(in) == 0;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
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
  const std::vector<std::string_view> lines = split_lines(text);

  // An empty root query shows no indexed record.
  const std::string normalized = normalize_query(argv[1]);
  if (normalized.empty()) return 0;
  const PreparedQuery query = prepare_query(normalized, {});
  SearchEngineSettings settings;
  settings.ranking_bias = 25;  // the application index's own group
  static const std::vector<std::string> kNone;

  MatchScratch scratch;
  BestKeys best(kResultLimit);
  std::deque<SearchResult> records;
  std::deque<ProviderResult> candidates;
  auto add = [&](std::size_t line, const MatchScore& m) {
    RankKey key;
    key.quality = m.quality;
    key.score = m.quality;
    key.provider_bias = settings.ranking_bias;
    key.role = m.role;
    key.match_class = m.match_class;
    key.index = line;
    const std::string id = std::to_string(line);
    key.title_prefix = order_prefix(lines[line]);
    key.id_prefix = order_prefix(id);
    RankKey* kept = best.add(key);
    if (kept == nullptr) return;
    SearchResult& r = records.emplace_back();
    r.id = id;
    r.title = std::string(lines[line]);
    kept->candidate = &candidates.emplace_back(ProviderResult{&r, &settings, nullptr});
  };
  // The engine's first filter: a line without the query's characters (or, for a query of
  // several words, without every word's characters) cannot match.
  std::string normalized_line;
  auto may_match = [&](std::string_view line) {
    bool plain = true;  // ASCII without control white space: its set covers its normal form's
    for (char c : line) plain = plain && static_cast<unsigned char>(c) < 0x80 && (c < 0x09 || c > 0x0D);
    std::uint64_t mask = 0;
    if (plain) {
      mask = char_mask(line);
    } else {
      normalize_query_into(line, normalized_line);
      mask = char_mask(normalized_line);
    }
    if ((query.mask & ~mask) == 0) return true;
    if (query.words.size() < 2) return false;
    for (const auto& w : query.words) {
      if ((w.mask & ~mask) != 0) return false;
    }
    return true;
  };
  // As in the engine: the fuzzy step runs only while fewer than 256 lines matched better.
  std::vector<std::size_t> weak;
  std::size_t certain = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!may_match(lines[i])) continue;
    auto m = match_candidate(query, lines[i], kNone, kNone, kNone, kNone, nullptr, false, false, scratch);
    if (m && m->role == MatchRole::Name && m->match_class >= 2) {
      ++certain;
      add(i, *m);
    } else {
      weak.push_back(i);
    }
  }
  if (certain < kResultLimit) {
    for (std::size_t i : weak) {
      auto m = match_candidate(query, lines[i], kNone, kNone, kNone, kNone, nullptr, true, false, scratch);
      if (m) add(i, *m);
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
