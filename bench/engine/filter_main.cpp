// engine_filter QUERY [FILE]: reads one title per line (FILE or standard input), searches them as
// the launcher's root query does (best 256) and prints the titles in rank order.
//
// Each line is ranked as the application index ranks a record that holds only a title (its id
// is the line number): the engine's own matching, rank keys, fuzzy-step rule and selection.
// Full records are built only for the lines that can still be among the best, so the run
// measures searching rather than building 100,000 large records.
//
// A large list is cut into chunks of whole lines, searched on one thread each. A chunk keeps
// the lines that may be among its own best 256 by the keys' coarse rank (which never
// contradicts the full order), so the best 256 of all lines are among the lines kept; the main
// thread ranks those alone. The order is total, so the cut changes nothing in the answer.
#include <fcntl.h>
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

// The list's bytes: a regular file is mapped (no copy, and each chunk's thread faults in its
// own pages); anything else is read whole.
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

// A line that may be among the best of its chunk, with its answer.
struct Hit {
  std::size_t line = 0;  // within the chunk
  std::string_view title;
  MatchScore match;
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

// What the chunks tell each other while they run. Both only spare work: the answer is decided
// from the chunks' own counts and keys once all have finished.
class Shared {
 public:
  // Certain lines counted so far over all chunks: with 256 of them no fuzzy answer is kept.
  bool enough_certain() const { return certain_.load(std::memory_order_relaxed) >= kSearchResultLimit; }
  std::size_t certain() const { return certain_.load(std::memory_order_relaxed); }
  void count_certain(std::size_t n) { certain_.fetch_add(n, std::memory_order_relaxed); }
  // The least score a fuzzy answer needs to be kept: any chunk's best 256 beat a line below
  // it, wherever the line is.
  std::int64_t floor() const { return floor_.load(std::memory_order_relaxed); }
  void raise_floor(std::int64_t v) {
    std::int64_t old = floor_.load(std::memory_order_relaxed);
    while (v > old && !floor_.compare_exchange_weak(old, v, std::memory_order_relaxed)) {
    }
  }

 private:
  std::atomic<std::size_t> certain_{0};
  std::atomic<std::int64_t> floor_{INT64_MIN};
};

class Chunk {
 public:
  Chunk(std::string_view text, const PreparedQuery& query, Shared& shared)
      : text_(text), query_(query), shared_(shared) {}

  std::size_t lines() const { return lines_; }
  std::size_t certain() const { return certain_; }
  const std::vector<Hit>& hits() const { return hits_; }

  // Every line. A name match of a substring or better is certain; with 256 of them over all
  // chunks no fuzzy answer can be among the best. While the first eighth of the chunk says
  // there will be that many, the fuzzy step is put off (the line is kept for match_put_off);
  // otherwise it runs at once, with a floor.
  void match_lines() {
    const std::size_t checkpoint = text_.size() / 8;
    bool put_off = true;
    std::size_t line = 0;
    for (std::size_t start = 0; start < text_.size(); ++line) {
      const char* nl = static_cast<const char*>(std::memchr(text_.data() + start, '\n', text_.size() - start));
      const std::size_t end = nl == nullptr ? text_.size() : static_cast<std::size_t>(nl - text_.data());
      const std::string_view title(text_.data() + start, end - start);
      if (put_off && start >= checkpoint) {
        publish_certain();
        put_off = shared_.certain() * 8 >= kSearchResultLimit;
      }
      start = end + 1;
      if (!may_match(title)) continue;
      if (!enough_ && certain_ - published_ >= 16) publish_certain();
      const bool fuzzy = !enough_ && !put_off && set_floor();
      auto m = match_candidate(query_, title, kNone, kNone, kNone, kNone, nullptr, MatchOptions{.fuzzy = fuzzy},
                               scratch_);
      if (m && m->role == MatchRole::Name && m->match_class >= MatchClass::Substring) {
        ++certain_;
        offer(line, title, *m);
      } else if (put_off && !enough_) {
        put_off_.push_back({line, title, {}});
      } else if (m) {
        offer(line, title, *m);
      }
    }
    lines_ = line;
    publish_certain();
  }

  // The fuzzy step over the lines put off, when fewer than 256 lines are certain in all.
  void match_put_off() {
    for (const Hit& w : put_off_) {
      if (!set_floor()) break;
      auto m = match_candidate(query_, w.title, kNone, kNone, kNone, kNone, nullptr, MatchOptions{.fuzzy = true},
                               scratch_);
      if (m) offer(w.line, w.title, *m);
    }
  }

 private:
  static inline const std::vector<std::string> kNone;

  void publish_certain() {
    if (enough_) return;
    shared_.count_certain(certain_ - published_);
    published_ = certain_;
    enough_ = shared_.enough_certain();
  }

  // The matcher's floor for a fuzzy answer; false when none can be kept.
  bool set_floor() {
    const std::int64_t own = best_.least_score(MatchRole::Name, MatchClass::FuzzyOrMetadata);
    if (own > shared_.floor()) shared_.raise_floor(own);
    const std::int64_t need = std::max(own, shared_.floor());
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

  void offer(std::size_t line, std::string_view title, const MatchScore& m) {
    const RankKey key = coarse_key(line, m);
    if (best_.may_keep(key) && best_.add(key) != nullptr) hits_.push_back({line, title, m});
  }

  std::string_view text_;
  const PreparedQuery& query_;
  Shared& shared_;
  MatchScratch scratch_;
  BestKeys best_{kSearchResultLimit};  // coarse keys only: never asked for its sorted keys
  std::vector<Hit> hits_;
  std::vector<Hit> put_off_;
  std::size_t lines_ = 0;
  std::size_t certain_ = 0;
  std::size_t published_ = 0;  // of certain_, added to the shared count
  bool enough_ = false;        // the shared count reached 256
};

// Chunks of whole lines, about the same size; a small list stays one chunk.
std::vector<std::string_view> cut_into_chunks(std::string_view text) {
  constexpr std::size_t kLeastChunk = 256 * 1024;
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t count = std::clamp<std::size_t>(text.size() / kLeastChunk, 1, cores);
  std::vector<std::string_view> chunks;
  std::size_t start = 0;
  for (std::size_t i = 1; i <= count && start < text.size(); ++i) {
    std::size_t end = i == count ? text.size() : text.size() / count * i;
    if (end < start) end = start;
    if (end < text.size()) {
      const std::size_t nl = text.find('\n', end);
      end = nl == std::string_view::npos ? text.size() : nl + 1;
    }
    chunks.push_back(text.substr(start, end - start));
    start = end;
  }
  return chunks;
}

// Runs `step` on every chunk, the first on this thread, and waits for all of them.
template <class Step>
void on_every_chunk(std::deque<Chunk>& chunks, Step step) {
  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < chunks.size(); ++i) {
    threads.push_back(start_named_thread("vemra-filter", [&chunks, &step, i] { step(chunks[i]); }));
  }
  if (!chunks.empty()) step(chunks.front());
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

  Shared shared;
  std::deque<Chunk> chunks;
  for (std::string_view text : cut_into_chunks(list.view())) chunks.emplace_back(text, query, shared);
  on_every_chunk(chunks, [](Chunk& c) { c.match_lines(); });
  std::size_t certain = 0;
  for (const Chunk& c : chunks) certain += c.certain();
  if (certain < kSearchResultLimit) on_every_chunk(chunks, [](Chunk& c) { c.match_put_off(); });

  // The lines the chunks kept, ranked as the engine ranks records: by their full keys.
  SearchEngineSettings settings;
  settings.ranking_bias = kIndexBias;
  BestKeys best(kSearchResultLimit);
  std::deque<SearchResult> records;
  std::deque<ProviderResult> candidates;
  std::size_t first_line = 0;
  for (const Chunk& c : chunks) {
    for (const Hit& h : c.hits()) {
      const std::size_t line = first_line + h.line;
      RankKey key = coarse_key(line, h.match);
      if (!best.may_keep(key)) continue;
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
    first_line += c.lines();
  }

  std::string out;
  for (const auto& k : best.take_sorted()) {
    out += k.candidate->result->title;
    out += '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
