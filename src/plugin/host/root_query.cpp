#include "plugin/host/root_query_p.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "plugin/host/plugin_query_p.h"
#include "utils/text.h"
#include "utils/thread_name.h"

namespace vemra::plugin {
namespace {

// Byte offset of the first character at or after `pos` that is not white space.
std::size_t skip_white_space(std::string_view text, std::size_t pos) {
  while (pos < text.size()) {
    std::size_t next = pos;
    if (!is_white_space(next_char(text, next))) break;
    pos = next;
  }
  return pos;
}

std::atomic<bool> g_pool_built{false};

// How long the pool's end waits for threads still inside a plugin before it leaves them.
constexpr std::chrono::milliseconds kPoolStopGrace{500};

// The tasks of one run_until call, under the pool's mutex.
struct PendingRun {
  std::vector<bool> done;
  std::vector<bool> overdue;  // left running by the caller
  std::size_t remaining = 0;
};

}  // namespace

// ---- the pool ----

// Threads start when tasks wait and none is free, in the lowest free slot (which names them), and
// end after a few idle seconds; ended ones are joined by the next run or by the destructor.
struct PluginQueryPool::State {
  struct Slot {
    std::thread thread;
    bool running = false;  // started and not yet returned
  };

  explicit State(std::size_t threads, std::chrono::milliseconds idle_for)
      : size(threads), slots(threads), idle(idle_for) {}

  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable finished;  // a task of a run_until call ended, or wake_waiters
  std::condition_variable exited;    // a thread returned
  std::deque<std::function<void()>> queue;
  bool stop = false;
  std::size_t idle_threads = 0;
  const std::size_t size;
  // Tasks still running past their caller's deadline: each may hold its thread inside a plugin
  // for long, so as many threads again (at most the pool's size) may start beside them.
  std::size_t overdue = 0;
  std::vector<Slot> slots;
  const std::chrono::milliseconds idle;

  void work(std::size_t slot) {
    std::unique_lock lock(mutex);
    for (;;) {
      if (queue.empty() && !stop) {
        ++idle_threads;
        const bool woken = wake.wait_for(lock, idle, [&] { return stop || !queue.empty(); });
        --idle_threads;
        if (!woken) break;
      }
      if (queue.empty()) break;  // stopping
      std::function<void()> task = std::move(queue.front());
      queue.pop_front();
      lock.unlock();
      task();
      task = nullptr;
      lock.lock();
    }
    slots[slot].running = false;
    exited.notify_all();
  }

  // With the lock held: joins the slots whose threads have returned, then starts threads while
  // waiting tasks outnumber idle ones.
  void start_threads_for_queue() {
    for (Slot& s : slots) {
      if (!s.running && s.thread.joinable()) s.thread.join();
    }
    std::size_t starting = 0;
    const std::size_t allowed = size + std::min(overdue, size);
    if (slots.size() < allowed) slots.resize(allowed);
    for (std::size_t i = 0; i < allowed && queue.size() > idle_threads + starting; ++i) {
      if (slots[i].running) continue;
      try {
        slots[i].thread = start_named_thread(plugin_query_thread_name(i), [this, i] { work(i); });
      } catch (const std::exception&) {
        write_plugin_line("plugin query thread pool must initialize");
        std::abort();
      }
      slots[i].running = true;
      ++starting;
    }
  }
};

PluginQueryPool::PluginQueryPool(std::size_t threads, std::chrono::milliseconds idle)
    : state_(std::make_unique<State>(threads, idle)) {}

PluginQueryPool::~PluginQueryPool() {
  std::vector<std::thread> ended;
  bool left = false;
  {
    std::unique_lock lock(state_->mutex);
    state_->stop = true;
    state_->wake.notify_all();
    // Once stopping, no thread starts. A thread still inside a plugin after the grace (its
    // code runs in C, where no interrupt reaches it) is not waited for: the process ends anyway.
    state_->exited.wait_for(lock, kPoolStopGrace, [&] {
      return std::none_of(state_->slots.begin(), state_->slots.end(), [](const State::Slot& s) { return s.running; });
    });
    for (State::Slot& s : state_->slots) {
      if (!s.thread.joinable()) continue;
      if (s.running) {
        s.thread.detach();
        left = true;
      } else {
        ended.push_back(std::move(s.thread));
      }
    }
  }
  for (std::thread& thread : ended) thread.join();
  if (left) {
    static State* kept = nullptr;
    kept = state_.release();
    (void)kept;
  }
}

std::size_t PluginQueryPool::size() const { return state_->size; }

std::size_t PluginQueryPool::live_threads() const {
  std::lock_guard lock(state_->mutex);
  std::size_t n = 0;
  for (const State::Slot& s : state_->slots) n += s.running ? 1 : 0;
  return n;
}

void PluginQueryPool::run_all(std::vector<std::function<void()>> tasks) {
  std::mutex done_mutex;
  std::condition_variable done;
  std::size_t remaining = tasks.size();
  {
    std::lock_guard lock(state_->mutex);
    for (auto& task : tasks) {
      state_->queue.push_back([&, task = std::move(task)] {
        task();
        std::lock_guard done_lock(done_mutex);
        if (--remaining == 0) done.notify_all();
      });
    }
    state_->start_threads_for_queue();
  }
  state_->wake.notify_all();
  std::unique_lock lock(done_mutex);
  done.wait(lock, [&] { return remaining == 0; });
}

std::vector<bool> PluginQueryPool::run_until(std::vector<std::function<void()>> tasks,
                                             std::chrono::steady_clock::time_point deadline,
                                             const std::atomic<bool>* ending) {
  auto run = std::make_shared<PendingRun>();
  run->done.assign(tasks.size(), false);
  run->overdue.assign(tasks.size(), false);
  run->remaining = tasks.size();
  State* state = state_.get();
  std::unique_lock lock(state->mutex);
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    state->queue.push_back([state, run, i, task = std::move(tasks[i])] {
      task();
      std::lock_guard done_lock(state->mutex);
      run->done[i] = true;
      --run->remaining;
      if (run->overdue[i]) --state->overdue;
      state->finished.notify_all();
    });
  }
  state->start_threads_for_queue();
  state->wake.notify_all();
  state->finished.wait_until(lock, deadline, [&] {
    return run->remaining == 0 || (ending != nullptr && ending->load(std::memory_order_relaxed));
  });
  for (std::size_t i = 0; i < run->done.size(); ++i) {
    if (run->done[i]) continue;
    run->overdue[i] = true;
    ++state->overdue;
  }
  return run->done;
}

void PluginQueryPool::wake_waiters() {
  std::lock_guard lock(state_->mutex);
  state_->finished.notify_all();
}

void stop_plugin_handlers(const PluginHost& host) {
  host.ending->store(true, std::memory_order_relaxed);
  if (plugin_query_pool_built()) build_plugin_query_pool().wake_waiters();
}

std::string plugin_query_thread_name(std::size_t index) { return "vemra-plugin-" + std::to_string(index); }

std::size_t plugin_query_pool_size(unsigned reported_processors) {
  if (reported_processors == 0) return 4;
  return std::min<std::size_t>(reported_processors, 8);
}

PluginQueryPool& build_plugin_query_pool() {
  static PluginQueryPool* pool = [] {
    try {
      static PluginQueryPool instance(plugin_query_pool_size(std::thread::hardware_concurrency()));
      g_pool_built.store(true);
      return &instance;
    } catch (const std::exception&) {
      write_plugin_line("plugin query thread pool must initialize");
      std::abort();
    }
  }();
  return *pool;
}

bool plugin_query_pool_built() { return g_pool_built.load(); }

// ---- commands ----

ResolvedCommand resolve_plugin_command(const ScriptPlugin& plugin, std::string_view query) {
  const std::size_t word_start = skip_white_space(query, 0);
  std::size_t word_end = word_start;
  bool has_rest = false;
  while (word_end < query.size()) {
    std::size_t next = word_end;
    if (is_white_space(next_char(query, next))) {
      has_rest = true;
      break;
    }
    word_end = next;
  }
  if (word_end == word_start) return {std::string(query), std::nullopt};
  const std::string_view word = query.substr(word_start, word_end - word_start);

  for (const PluginCommand& command : plugin.manifest.commands) {
    const std::vector<std::string> words = command_action_words(plugin, command);
    const bool matches = std::any_of(words.begin(), words.end(), [&](const std::string& w) {
      return equals_ignore_ascii_case(w, word);
    });
    if (!matches) continue;
    if (command.require_separator && !has_rest) return {std::string(query), std::nullopt};
    const std::size_t text_start = has_rest ? skip_white_space(query, word_end) : query.size();
    return {std::string(query.substr(text_start)), command.id};
  }
  return {std::string(query), std::nullopt};
}

// ---- root queries ----

namespace {

// One plugin's part of a root query; owns nothing of the caller's.
engine::ProviderAnswer ask_for_root(const ScriptPlugin& plugin, const engine::QueryContext& context,
                                    std::string_view locale) {
  engine::ProviderAnswer answer;
  if (!context.is_valid()) return answer;
  ResolvedCommand resolved = resolve_plugin_command(plugin, context.text());
  const auto started = std::chrono::steady_clock::now();

  PluginQueryRequest request;
  request.command_id = resolved.command_id;
  request.offset = 0;
  request.limit = kRootQueryLimit;
  PluginQueryContext interrupt;
  interrupt.query = context;
  interrupt.timeout = resolved.command_id ? kCommandQueryBudget : kRootQueryBudget;
  request.interrupt = std::move(interrupt);

  auto results = run_plugin_query(plugin, resolved.text, locale, request);
  const auto elapsed = std::chrono::steady_clock::now() - started;
  if (!results.ok()) {
    record_plugin_query_stats(plugin, elapsed, 0, kRootQueryLimit);
    mark_plugin_error(plugin, "query", results.error());
    write_plugin_line("[plugin:" + plugin.manifest.id + "] query failed: " + results.error().chain());
    return answer;
  }
  // A stopped query is neither a failure nor an answer.
  if (results->outcome != engine::QueryOutcome::Completed) {
    record_plugin_query_stats(plugin, elapsed, 0, kRootQueryLimit);
    return answer;
  }
  record_plugin_query_stats(plugin, elapsed, results->results.size(), kRootQueryLimit);
  mark_plugin_ready(plugin, "query");
  if (!context.is_valid()) return answer;
  const SearchEngineSettings* settings = answer.keep_settings(plugin.manifest.engine);
  for (SearchResult& result : results->results) answer.add(std::move(result), settings);
  return answer;
}

}  // namespace

engine::ProviderAnswer query_plugin_for_root(const PluginHost& /*host*/, const ScriptPlugin& plugin,
                                             const engine::QueryContext& context, std::string_view locale) {
  return ask_for_root(plugin, context, locale);
}

engine::ProviderAnswer query_all_plugins(const PluginHost& host, const engine::QueryContext& context) {
  const std::string locale = host.locale->get().value_or("system");
  std::vector<const ScriptPlugin*> taking_part;
  for (const ScriptPlugin& plugin : host.plugins) {
    if (plugin.is_enabled() && plugin.manifest.engine.participates_in_root) taking_part.push_back(&plugin);
  }
  if (taking_part.empty()) return {};

  // Every plugin runs on the pool, a single one too: the wait for it can then end at its budget
  // whatever it runs. Each task owns copies of what it reads.
  auto answers = std::make_shared<std::vector<engine::ProviderAnswer>>(taking_part.size());
  std::vector<std::function<void()>> tasks;
  tasks.reserve(taking_part.size());
  std::chrono::milliseconds budget = kRootQueryBudget;
  for (std::size_t i = 0; i < taking_part.size(); ++i) {
    if (resolve_plugin_command(*taking_part[i], context.text()).command_id) budget = kCommandQueryBudget;
    tasks.push_back([answers, i, plugin = *taking_part[i], context, locale] {
      (*answers)[i] = ask_for_root(plugin, context, locale);
    });
  }
  const auto deadline = std::chrono::steady_clock::now() + budget + kAnswerGrace;
  const std::vector<bool> done = build_plugin_query_pool().run_until(std::move(tasks), deadline, host.ending.get());
  engine::ProviderAnswer answer;
  for (std::size_t i = 0; i < done.size(); ++i) {
    if (done[i]) answer.append(std::move((*answers)[i]));
  }
  return answer;
}

}  // namespace vemra::plugin
