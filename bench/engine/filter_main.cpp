// engine_filter QUERY [FILE]: reads one title per line (FILE or standard input), searches them as
// the launcher's root query does (best 256) and prints the titles in rank order.
//
// Each line is ranked as the application index ranks a record that holds only a title (its id
// is the line number): the engine's own matching, rank keys, fuzzy-step rule and selection.
// Full records are built only for the lines that can still be among the best, so the run
// measures searching rather than building 100,000 large records.
//
// A large list is searched on several threads: it is cut into blocks of whole lines, which each
// thread takes one at a time while any are left. A thread keeps the lines that may be among
// its own best 256 by the keys' coarse rank (which never contradicts the full order), so the
// best 256 of all lines are among the lines kept; the main thread ranks those alone. The order
// is total, so the cut changes nothing in the answer.
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/engine/execute_search_p.h"
#include "core/engine/rank_key_p.h"
#include "core/model/engine_values.h"
#include "utils/thread_name.h"

namespace {

using namespace vemra;
using namespace vemra::engine;

// The list's bytes: a regular file is mapped (no copy, and each thread faults in the pages of
// its own blocks); anything else is read whole.
class ListText {
 public:
  ListText() = default;
  ListText(const ListText&) = delete;
  ListText& operator=(const ListText&) = delete;
  ~ListText() {
    if (mapped_ != nullptr) munmap(mapped_, size_);
  }

  bool load(int fd) {
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
      size_ = static_cast<std::size_t>(st.st_size);
      void* p = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
      if (p != MAP_FAILED) {
        mapped_ = p;
        return true;
      }
      size_ = 0;
    }
    char buf[1 << 16];
    for (;;) {
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n == 0) return true;
      if (n < 0) return false;
      read_.append(buf, static_cast<std::size_t>(n));
    }
  }
  std::string_view view() const {
    return mapped_ != nullptr ? std::string_view(static_cast<const char*>(mapped_), size_) : std::string_view(read_);
  }

 private:
  void* mapped_ = nullptr;
  std::size_t size_ = 0;
  std::string read_;
};

// A line that may be among the best, with its answer.
struct Hit {
  std::size_t line = 0;  // within its block
  std::string_view title;
  MatchScore match;
};

// A piece of the list, whole lines, searched by whichever thread takes it.
struct Block {
  std::string_view text;
  std::size_t lines = 0;
  std::vector<Hit> hits;
  std::vector<Hit> put_off;  // lines whose fuzzy step waits for the count of certain lines
};

constexpr int kIndexBias = 25;  // the application index's own group

// The key fields that the coarse rank reads; the rest are filled in once the line is kept.
RankKey coarse_key(std::size_t line, const MatchScore& m) {
  RankKey key;
  key.quality = m.quality;
  key.score = m.quality;
  key.provider_bias = kIndexBias;
  key.role = m.role;
  key.match_class = m.match_class;
  key.index = line;
  return key;
}

// A first look at a line, as fzf takes one: every line that holds the query holds each of its
// ASCII letters and digits, and a line of ASCII bytes only as itself (or, for a letter, as its
// capital), so a line of ASCII without the query's rarest one is out before its character set
// is read. A line with other bytes goes on to the character set, which folds them.
class RarestByte {
 public:
  explicit RarestByte(std::string_view normalized_query) {
    // Rarest first, roughly as letters and digits turn up in English texts and file paths. The
    // commonest are left out: nearly every line holds one, so the look would only cost.
    static constexpr std::string_view kRarestFirst = "zqjxkv0123456789bywgpfmuc";
    std::size_t best = kRarestFirst.size();
    for (char c : normalized_query) {
      const std::size_t rank = kRarestFirst.find(c);
      if (rank < best) best = rank;
    }
    if (best == kRarestFirst.size()) return;
    const char c = kRarestFirst[best];
    want_ = kOnes * static_cast<unsigned char>(c);
    fold_ = c >= 'a' && c <= 'z' ? kOnes * 0x20 : 0;  // OR 0x20 maps a capital to its small letter
  }

  // False only when the line certainly cannot hold the query.
  bool may_hold(std::string_view line) const {
    if (want_ == 0) return true;
    std::uint64_t bytes = 0;  // every byte OR-ed: its high bits tell a byte beyond ASCII
    bool found = false;
    auto look = [&](std::uint64_t w) {
      bytes |= w;
      const std::uint64_t x = (w | fold_) ^ want_;      // a zero byte where the letter is
      found = found || ((x - kOnes) & ~x & kHighs) != 0;  // whether any byte of x is zero
    };
    std::size_t i = 0;
    for (; i + 8 <= line.size(); i += 8) {
      std::uint64_t w;
      std::memcpy(&w, line.data() + i, 8);
      look(w);
    }
    if (i < line.size()) {
      std::uint64_t w = 0;  // zero bytes never read as a letter or a digit
      std::memcpy(&w, line.data() + i, line.size() - i);
      look(w);
    }
    return found || (bytes & kHighs) != 0;
  }

 private:
  static constexpr std::uint64_t kOnes = 0x0101010101010101;
  static constexpr std::uint64_t kHighs = 0x8080808080808080;
  std::uint64_t want_ = 0;
  std::uint64_t fold_ = 0;
};

// The list cut into blocks, handed out one at a time, and what the searching threads tell each
// other. The counts and the floor only spare work: the answer is decided from the blocks'
// own lines once every thread has finished.
class Search {
 public:
  Search(std::vector<Block>& blocks, const PreparedQuery& query) : blocks_(blocks), query_(query) {}

  const PreparedQuery& query() const { return query_; }
  std::size_t block_count() const { return blocks_.size(); }
  // The next block nobody has taken, or null.
  Block* take(std::size_t& index) {
    index = next_.fetch_add(1, std::memory_order_relaxed);
    return index < blocks_.size() ? &blocks_[index] : nullptr;
  }
  void restart() { next_.store(0, std::memory_order_relaxed); }
  void block_done() { done_.fetch_add(1, std::memory_order_relaxed); }
  std::size_t blocks_done() const { return done_.load(std::memory_order_relaxed); }

  // Certain lines counted so far: with 256 of them no fuzzy answer is kept.
  bool enough_certain() const { return certain() >= kSearchResultLimit; }
  std::size_t certain() const { return certain_.load(std::memory_order_relaxed); }
  void count_certain(std::size_t n) { certain_.fetch_add(n, std::memory_order_relaxed); }
  // The least score a fuzzy answer needs to be kept: any thread's best 256 beat a line below
  // it, wherever the line is.
  std::int64_t floor() const { return floor_.load(std::memory_order_relaxed); }
  void raise_floor(std::int64_t v) {
    std::int64_t old = floor_.load(std::memory_order_relaxed);
    while (v > old && !floor_.compare_exchange_weak(old, v, std::memory_order_relaxed)) {
    }
  }

 private:
  std::vector<Block>& blocks_;
  const PreparedQuery& query_;
  std::atomic<std::size_t> next_{0};
  std::atomic<std::size_t> done_{0};
  std::atomic<std::size_t> certain_{0};
  std::atomic<std::int64_t> floor_{INT64_MIN};
};

// One searching thread's matcher and best keys. Its best keys are the best of the lines it
// matched, whichever blocks they came from: a line they beat 256 times is out everywhere.
class Searcher {
 public:
  explicit Searcher(Search& search) : search_(search), query_(search.query()), rarest_(query_.text) {}

  std::size_t certain() const { return certain_; }

  // Every line of the blocks this thread takes. A name match of a substring or better is
  // certain; with 256 of them no fuzzy answer can be among the best. While the first eighth of
  // the list says there will be that many, the fuzzy step is put off (the line is kept for
  // match_put_off); otherwise it runs at once, with a floor.
  void match_lines() {
    std::size_t index = 0;
    while (Block* block = search_.take(index)) {
      if (put_off_ && index >= search_.block_count() / 8) {
        publish_certain();
        const std::size_t done = search_.blocks_done();
        put_off_ = done > 0 && search_.certain() * search_.block_count() >= kSearchResultLimit * done;
      }
      match_block(*block);
      search_.block_done();
    }
    publish_certain();
  }

  // The fuzzy step over the lines put off, when fewer than 256 lines are certain in all.
  void match_put_off() {
    std::size_t index = 0;
    while (Block* block = search_.take(index)) {
      for (const Hit& w : block->put_off) {
        if (!set_floor()) return;
        auto m = match_candidate(query_, w.title, kNone, kNone, kNone, kNone, nullptr, MatchOptions{.fuzzy = true},
                                 scratch_);
        if (m) offer(*block, w.line, w.title, *m);
      }
    }
  }

 private:
  static inline const std::vector<std::string> kNone;

  void match_block(Block& block) {
    const std::string_view text = block.text;
    std::size_t line = 0;
    std::size_t looked = 0;
    std::size_t turned_away = 0;
    for (std::size_t start = 0; start < text.size(); ++line) {
      const char* nl = static_cast<const char*>(std::memchr(text.data() + start, '\n', text.size() - start));
      const std::size_t end = nl == nullptr ? text.size() : static_cast<std::size_t>(nl - text.data());
      const std::string_view title(text.data() + start, end - start);
      start = end + 1;
      if (look_first_) {
        ++looked;
        if (!rarest_.may_hold(title)) {
          ++turned_away;
          continue;
        }
      }
      if (!may_match(title)) continue;
      if (!enough_ && certain_ - published_ >= 16) publish_certain();
      const bool fuzzy = !enough_ && !put_off_ && set_floor();
      auto m = match_candidate(query_, title, kNone, kNone, kNone, kNone, nullptr, MatchOptions{.fuzzy = fuzzy},
                               scratch_);
      if (m && m->role == MatchRole::Name && m->match_class >= MatchClass::Substring) {
        ++certain_;
        offer(block, line, title, *m);
      } else if (put_off_ && !enough_) {
        block.put_off.push_back({line, title, {}});
      } else if (m) {
        offer(block, line, title, *m);
      }
    }
    block.lines = line;
    // The first look costs about a third of reading the character set: it pays only where it
    // turns that many lines away.
    if (turned_away * 3 < looked) look_first_ = false;
  }

  void publish_certain() {
    if (enough_) return;
    search_.count_certain(certain_ - published_);
    published_ = certain_;
    enough_ = search_.enough_certain();
  }

  // The matcher's floor for a fuzzy answer; false when none can be kept.
  bool set_floor() {
    const std::int64_t own = best_.least_score(MatchRole::Name, MatchClass::FuzzyOrMetadata);
    if (own > search_.floor()) search_.raise_floor(own);
    const std::int64_t need = std::max(own, search_.floor());
    if (need > INT32_MAX) return false;
    scratch_.fuzzy_floor = static_cast<std::int32_t>(std::max<std::int64_t>(need, INT32_MIN));
    return true;
  }

  // The engine's first filter: a line without the query's characters (or, for a query of
  // several words, without every word's characters) cannot match. The line's set is read
  // from its raw text, which holds every character its normal form has.
  bool may_match(std::string_view line) const {
    const std::uint64_t mask = raw_char_mask(line);
    if ((query_.mask & ~mask) == 0) return true;
    if (query_.words.size() < 2) return false;
    for (const auto& w : query_.words) {
      if ((w.mask & ~mask) != 0) return false;
    }
    return true;
  }

  void offer(Block& block, std::size_t line, std::string_view title, const MatchScore& m) {
    const RankKey key = coarse_key(line, m);
    if (best_.may_keep(key) && best_.add(key) != nullptr) block.hits.push_back({line, title, m});
  }

  Search& search_;
  const PreparedQuery& query_;
  RarestByte rarest_;
  bool look_first_ = true;
  MatchScratch scratch_;
  BestKeys best_{kSearchResultLimit};  // coarse keys only: never asked for its sorted keys
  std::size_t certain_ = 0;
  std::size_t published_ = 0;  // of certain_, added to the shared count
  bool enough_ = false;        // the shared count reached 256
  bool put_off_ = true;
};

// Blocks of whole lines of about `size` bytes.
std::vector<Block> cut_into_blocks(std::string_view text, std::size_t size) {
  std::vector<Block> blocks;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = std::min(text.size(), start + size);
    if (end < text.size()) {
      const std::size_t nl = text.find('\n', end - 1);
      end = nl == std::string_view::npos ? text.size() : nl + 1;
    }
    blocks.emplace_back().text = text.substr(start, end - start);
    start = end;
  }
  return blocks;
}

// How many threads search a list of `bytes`: one per 256 KiB (starting a thread costs about
// what searching that much does), at most one per core this process may run on.
std::size_t thread_count(std::size_t bytes) {
  constexpr std::size_t kBytesPerThread = 256 * 1024;
  // taskset narrows the cores: count those, not all the machine has.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  const int usable = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 0;
  const std::size_t cores =
      usable > 0 ? static_cast<std::size_t>(usable) : std::max(1u, std::thread::hardware_concurrency());
  return std::clamp<std::size_t>(bytes / kBytesPerThread, 1, cores);
}

// Runs `step` on every searcher, the first on this thread, and waits for all of them. A
// thread that starts late finds the blocks taken by those that run. Each thread names itself:
// naming it from here as well (a write to /proc per thread) would hold up the searching.
template <class Step>
void on_every_searcher(std::deque<Searcher>& searchers, Step step) {
  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < searchers.size(); ++i) {
    threads.emplace_back([&searchers, &step, i] {
      set_current_thread_name("vemra-filter");
      step(searchers[i]);
    });
  }
  if (!searchers.empty()) step(searchers.front());
  for (auto& t : threads) t.join();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: engine_filter QUERY [FILE]\n");
    return 2;
  }
  const int fd = argc > 2 ? open(argv[2], O_RDONLY | O_CLOEXEC) : STDIN_FILENO;
  if (fd < 0) {
    std::fprintf(stderr, "cannot open %s\n", argv[2]);
    return 1;
  }
  ListText list;
  if (!list.load(fd)) {
    std::fprintf(stderr, "cannot read the title list\n");
    return 1;
  }
  if (fd != STDIN_FILENO) close(fd);

  // An empty root query shows no indexed record.
  const std::string normalized = normalize_query(argv[1]);
  if (normalized.empty()) return 0;
  const PreparedQuery query = prepare_query(normalized, {});

  // Blocks small enough that a thread scheduled late still finds work, large enough that
  // taking one costs nothing next to searching it.
  constexpr std::size_t kBlockBytes = 64 * 1024;
  std::vector<Block> blocks = cut_into_blocks(list.view(), kBlockBytes);
  Search search(blocks, query);
  std::deque<Searcher> searchers;
  for (std::size_t i = thread_count(list.view().size()); i > 0; --i) searchers.emplace_back(search);
  on_every_searcher(searchers, [](Searcher& s) { s.match_lines(); });
  std::size_t certain = 0;
  for (const Searcher& s : searchers) certain += s.certain();
  if (certain < kSearchResultLimit) {
    search.restart();
    on_every_searcher(searchers, [](Searcher& s) { s.match_put_off(); });
  }

  // The lines kept, ranked as the engine ranks records: by their full keys. Their coarse keys
  // tell first which can be among the best 256 at all, so that only those get a record.
  std::vector<std::size_t> first_lines;
  first_lines.reserve(blocks.size());
  std::size_t lines = 0;
  for (const Block& b : blocks) {
    first_lines.push_back(lines);
    lines += b.lines;
  }
  BestKeys coarse(kSearchResultLimit);
  for (const Block& b : blocks) {
    for (const Hit& h : b.hits) {
      const RankKey key = coarse_key(0, h.match);
      if (coarse.may_keep(key)) coarse.add(key);
    }
  }
  SearchEngineSettings settings;
  settings.ranking_bias = kIndexBias;
  BestKeys best(kSearchResultLimit);
  std::deque<SearchResult> records;
  std::deque<ProviderResult> candidates;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    for (const Hit& h : blocks[i].hits) {
      const std::size_t line = first_lines[i] + h.line;
      RankKey key = coarse_key(line, h.match);
      if (!coarse.may_keep(key) || !best.may_keep(key)) continue;
      const std::string id = std::to_string(line);
      key.title_prefix = order_prefix(h.title);
      key.id_prefix = order_prefix(id);
      RankKey* kept = best.add(key);
      if (kept == nullptr) continue;
      SearchResult& r = records.emplace_back();
      r.id = id;
      r.title = std::string(h.title);
      kept->candidate = &candidates.emplace_back(ProviderResult{&r, &settings, nullptr});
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
