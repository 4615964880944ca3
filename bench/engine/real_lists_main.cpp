// engine_real_lists [--threads N,...] [--per-thread N] KIND FILE [REPETITIONS [QUERY...]]: per-keystroke
// cost of execute_search (best 256) over a real list of this machine (bench/engine/real_lists.sh
// builds them), and the memory the records take loaded and published.
//   KIND paths   one file path a line, as a file record: its file name as title, the path as
//                context, location and launch target
//   KIND titles  one title a line, as a record that holds only a title
// Prints, for each query of the typing sequence, the median and the 95th percentile of its
// wall time over the repetitions, once for each number of search threads (each repetition types
// the whole sequence once, in order, for each number in turn). Queries given after the
// repetitions replace the sequence (for profiling one of them).
//   --threads N,...  the numbers of threads a search may split over (default: 1 and every core
//                    the search uses, "1,all"); "all" is the default split
//   --per-thread N   a search takes one more thread for every N candidates (default 12288)
// engine_real_lists [--threads N] print KIND FILE QUERY: the titles execute_search answers, one a
// line.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/engine/execute_search_p.h"
#include "core/engine/query_engine.h"
#include "core/engine/search_threads_p.h"
#include "core/model/record_store.h"
#include "platform/free_memory.h"

namespace {

using namespace vemra;

// VmRSS and VmHWM of this process in MB.
std::pair<double, double> memory_mb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  double rss = 0;
  double peak = 0;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) rss = std::stod(line.substr(6)) / 1024.0;
    if (line.rfind("VmHWM:", 0) == 0) peak = std::stod(line.substr(6)) / 1024.0;
  }
  return {rss, peak};
}

SearchResult file_record(const std::string& path) {
  SearchResult r;
  r.id = "file:" + path;
  r.identity = r.id;
  const std::size_t slash = path.find_last_of('/');
  r.title = slash == std::string::npos || slash + 1 == path.size() ? path : path.substr(slash + 1);
  r.category = ResultCategory::Document;
  r.metadata.context = {path};
  r.location = path;
  r.launch_target = Path(path);
  r.source = AppSource(AppSourceKind::Custom, "Files");
  r.sources = {r.source};
  return r;
}

SearchResult title_record(const std::string& title, std::size_t line) {
  SearchResult r;
  r.id = "title:" + std::to_string(line);
  r.identity = r.id;
  r.title = title;
  r.category = ResultCategory::Application;
  r.source = AppSource(AppSourceKind::StartMenu);
  r.sources = {r.source};
  return r;
}

const std::vector<std::string>& typing_sequence() {
  // Typing "notepad"; a typo; a fuzzy abbreviation; two words; a CJK word ("file"); nothing.
  static const std::vector<std::string> q = {"n",    "no",   "not",           "note",          "notep",
                                             "noet", "ntpd", "studio visual", "open file",
                                             "\xE6\x96\x87\xE4\xBB\xB6", "qqxzjw"};
  return q;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(v.size() - 1, i)];
}

// "1,all" -> {1, the default split's threads}; empty on a malformed list.
std::vector<std::size_t> thread_counts(const std::string& list) {
  std::vector<std::size_t> counts;
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t comma = std::min(list.find(',', start), list.size());
    const std::string item = list.substr(start, comma - start);
    if (item == "all") {
      counts.push_back(engine::SearchSplit{}.threads);
    } else {
      const int n = std::atoi(item.c_str());
      if (n < 1) return {};
      counts.push_back(static_cast<std::size_t>(n));
    }
    start = comma + 1;
  }
  return counts;
}

}  // namespace

int main(int argc, char** argv) {
  // As the program does: the search threads share one heap arena.
  platform::use_one_heap_arena();
  std::vector<std::size_t> threads = thread_counts("1,all");
  std::size_t per_thread = engine::SearchSplit{}.candidates_per_thread;
  // Options first, then the arguments as before.
  int skip = 1;
  while (skip + 1 < argc && std::string(argv[skip]).rfind("--", 0) == 0) {
    const std::string option = argv[skip];
    if (option == "--threads") {
      threads = thread_counts(argv[skip + 1]);
    } else if (option == "--per-thread") {
      per_thread = static_cast<std::size_t>(std::max(1, std::atoi(argv[skip + 1])));
    } else {
      threads.clear();
    }
    skip += 2;
  }
  argv += skip - 1;
  argc -= skip - 1;
  const bool print = argc > 1 && std::string(argv[1]) == "print";
  const int first = print ? 2 : 1;
  if (threads.empty() || argc < first + 2 || (print && argc < 5)) {
    std::fprintf(stderr, "usage: engine_real_lists [--threads N,...] [--per-thread N] paths|titles FILE [REPETITIONS [QUERY...]]\n"
                         "       engine_real_lists [--threads N] [--per-thread N] print paths|titles FILE QUERY\n");
    return 2;
  }
  const std::string kind = argv[first];
  if (kind != "paths" && kind != "titles") {
    std::fprintf(stderr, "unknown kind %s\n", kind.c_str());
    return 2;
  }
  std::ifstream in(argv[first + 1]);
  if (!in) {
    std::fprintf(stderr, "cannot open %s\n", argv[first + 1]);
    return 1;
  }
  // The records go straight into their stored form, as a scan's would: a million whole
  // records at once would be the peak.
  std::size_t count = 0;
  std::string line;
  while (std::getline(in, line)) ++count;
  in.clear();
  in.seekg(0);
  auto store = std::make_shared<RecordStore>();
  store->reserve(count);
  for (std::size_t i = 0; std::getline(in, line); ++i) {
    store->add(kind == "paths" ? file_record(line) : title_record(line, i));
  }
  store->shrink_to_fit();
  const auto [loaded_rss, loaded_peak] = memory_mb();
  auto engine = engine::create_query_engine({}, engine::QueryEngineParts{});
  engine->publish_app_index(SharedRecordStore(std::move(store)));
  const auto [published_rss, published_peak] = memory_mb();

  auto use_threads = [&](std::size_t n) { engine::set_search_split({.threads = n, .candidates_per_thread = per_thread}); };
  if (print) {
    use_threads(threads.front());
    for (const auto& r : engine->execute_search(engine::QueryContext(argv[4]), engine::ResultLimit::Best256)) {
      std::fwrite(r.title.data(), 1, r.title.size(), stdout);
      std::fputc('\n', stdout);
    }
    return 0;
  }

  const int repetitions = argc > first + 2 ? std::max(1, std::atoi(argv[first + 2])) : 30;
  std::printf("%s %s: %zu records; loaded %.0f MB (peak %.0f MB); published %.0f MB (peak %.0f MB)\n",
              kind.c_str(), argv[first + 1], count, loaded_rss, loaded_peak, published_rss, published_peak);
  std::vector<std::string> queries = typing_sequence();
  if (argc > first + 3) queries.assign(argv + first + 3, argv + argc);
  // times[t][q]: the runs of query q with threads[t].
  std::vector<std::vector<std::vector<double>>> times(threads.size(), std::vector<std::vector<double>>(queries.size()));
  std::vector<std::size_t> results(queries.size());
  for (int rep = 0; rep < repetitions; ++rep) {
    for (std::size_t t = 0; t < threads.size(); ++t) {
      use_threads(threads[t]);
      for (std::size_t q = 0; q < queries.size(); ++q) {
        const auto start = std::chrono::steady_clock::now();
        auto out = engine->execute_search(engine::QueryContext(queries[q]), engine::ResultLimit::Best256);
        const auto end = std::chrono::steady_clock::now();
        times[t][q].push_back(std::chrono::duration<double, std::milli>(end - start).count());
        results[q] = out.size();
      }
    }
  }
  std::printf("%-15s %8s", "query", "results");
  for (std::size_t n : threads) {
    const std::size_t used = std::min(n, engine::available_cores());
    std::printf("  %5s_%-2zu %6s_%-2zu", "p50", used, "p95", used);
  }
  std::printf("\n");
  for (std::size_t q = 0; q < queries.size(); ++q) {
    std::printf("%-15s %8zu", queries[q].c_str(), results[q]);
    for (std::size_t t = 0; t < threads.size(); ++t) {
      std::printf("  %8.2f %9.2f", percentile(times[t][q], 0.5), percentile(times[t][q], 0.95));
    }
    std::printf("\n");
  }
  std::printf("repetitions=%d; columns _N: at most N search threads (%zu candidates per thread)\n", repetitions,
              per_thread);
  return 0;
}
