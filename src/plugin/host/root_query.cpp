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

}  // namespace

// ---- the pool ----

// Threads start when tasks wait and none is free, in the lowest free slot (which names them), and
// end after a few idle seconds; ended ones are joined by the next run or by the destructor.
struct PluginQueryPool::State {
  struct Slot {
    std::thread thread;
    bool running = false;  // started and not yet returned
  };

  explicit State(std::size_t threads, std::chrono::milliseconds idle_for) : slots(threads), idle(idle_for) {}

  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> queue;
  bool stop = false;
  std::size_t idle_threads = 0;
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
  }

  // With the lock held: joins the slots whose threads have returned, then starts threads while
  // waiting tasks outnumber idle ones.
  void start_threads_for_queue() {
    for (Slot& s : slots) {
      if (!s.running && s.thread.joinable()) s.thread.join();
    }
    std::size_t starting = 0;
    for (std::size_t i = 0; i < slots.size() && queue.size() > idle_threads + starting; ++i) {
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
  {
    std::lock_guard lock(state_->mutex);
    state_->stop = true;
  }
  state_->wake.notify_all();
  // Once stopping, no thread starts; the slots are read here alone.
  for (State::Slot& s : state_->slots) {
    if (s.thread.joinable()) s.thread.join();
  }
}

std::size_t PluginQueryPool::size() const { return state_->slots.size(); }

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

engine::ProviderAnswer query_plugin_for_root(const PluginHost& /*host*/, const ScriptPlugin& plugin,
                                             const engine::QueryContext& context, std::string_view locale) {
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

engine::ProviderAnswer collect_root_plugin_results(const PluginHost& host,
                                                   const std::vector<const ScriptPlugin*>& plugins,
                                                   const engine::QueryContext& context, std::string_view locale) {
  engine::ProviderAnswer answer;
  for (const ScriptPlugin* plugin : plugins) answer.append(query_plugin_for_root(host, *plugin, context, locale));
  return answer;
}

engine::ProviderAnswer query_all_plugins(const PluginHost& host, const engine::QueryContext& context) {
  const std::string locale = host.locale->get().value_or("system");
  std::vector<const ScriptPlugin*> taking_part;
  for (const ScriptPlugin& plugin : host.plugins) {
    if (plugin.is_enabled() && plugin.manifest.engine.participates_in_root) taking_part.push_back(&plugin);
  }
  if (taking_part.size() < 2) return collect_root_plugin_results(host, taking_part, context, locale);

  std::vector<engine::ProviderAnswer> answers(taking_part.size());
  std::vector<std::function<void()>> tasks;
  tasks.reserve(taking_part.size());
  for (std::size_t i = 0; i < taking_part.size(); ++i) {
    tasks.push_back([&, i] { answers[i] = query_plugin_for_root(host, *taking_part[i], context, locale); });
  }
  build_plugin_query_pool().run_all(std::move(tasks));
  engine::ProviderAnswer answer;
  for (auto& part : answers) answer.append(std::move(part));
  return answer;
}

}  // namespace vemra::plugin
