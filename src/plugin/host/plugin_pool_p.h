// The process-wide pool of threads that run every plugin call (root and session queries, empty
// states, engine icons, actions, details), and the bounded wait for one call. A caller waits no
// longer than its call's budget; a call left running goes on alone and owns what it uses.
//
// Scheduling: at most `size` calls run at once, except that a call older than kLongCallAfter no
// longer holds its place: one more thread may start beside it, at most one per plugin so held.
// A plugin whose previous call is still in the pool is not given a root query at all (it would
// only find its state busy), and at most two calls of one plugin are in the pool at once (one
// running, one waiting for the state), so a plugin that never returns costs one thread however
// many keystrokes pass. Calls a caller stopped waiting for before they began are withdrawn.
//
// Plugin starts do not run here: each has a starter thread of its own (plugin_host.cpp). A start
// is judged by its own thread's CPU time, and every start must begin within one window: on the
// pool's few threads a start would queue behind others that loop or wait in C code.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plugin/host/plugin_budgets_p.h"

namespace vemra::plugin {

// "vemra-plugin-<index>".
std::string plugin_query_thread_name(std::size_t index);
// The pool's size for a reported processor count: at most 8, 4 when 0 is reported.
std::size_t plugin_query_pool_size(unsigned reported_processors);

struct PoolCall {
  enum class Admission : unsigned char {
    IfIdle,     // refused while the owner has any call in the pool
    BesideOne,  // refused while the owner already has two
  };
  // The plugin state the call enters (its cell); null for a call that enters none.
  const void* owner = nullptr;
  Admission admission = Admission::BesideOne;
  std::function<void()> run;
};

enum class CallFate : unsigned char { Finished, Refused, Unfinished };

class PluginQueryPool {
 public:
  explicit PluginQueryPool(std::size_t threads, std::chrono::milliseconds idle = kPluginQueryThreadIdle);
  ~PluginQueryPool();
  PluginQueryPool(const PluginQueryPool&) = delete;
  PluginQueryPool& operator=(const PluginQueryPool&) = delete;

  // The most young calls that run at once.
  std::size_t size() const;
  // Threads alive now, busy or idle.
  std::size_t live_threads() const;
  // Runs every call and returns when all of them have finished.
  void run_all(std::vector<std::function<void()>> calls);
  // Runs the admitted calls and waits until each has finished, the deadline has passed or
  // `ending` is set (see wake_waiters). A call still running then goes on alone; one not yet
  // begun is withdrawn. Answers each call's fate.
  std::vector<CallFate> run_until(std::vector<PoolCall> calls, std::chrono::steady_clock::time_point deadline,
                                  const std::atomic<bool>* ending = nullptr);
  // Wakes every caller of run_until to look at its `ending` flag again.
  void wake_waiters();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The pool, built on first use.
PluginQueryPool& build_plugin_query_pool();
// Whether the pool has been built in this process.
bool plugin_query_pool_built();

// Runs `call` for the plugin state `owner` on the pool and waits for its value until `budget`
// (plus the grace) has passed or the program is ending: none when it had not finished,
// `when_refused` when the plugin already had two calls in the pool.
template <class T>
std::optional<T> call_within(std::chrono::nanoseconds budget, const void* owner, const std::atomic<bool>* ending,
                             std::function<T()> call, T when_refused) {
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(budget) + kAnswerGrace;
  auto answer = std::make_shared<std::optional<T>>();
  std::vector<PoolCall> calls;
  calls.push_back(PoolCall{owner, PoolCall::Admission::BesideOne, [answer, call = std::move(call)] { *answer = call(); }});
  switch (build_plugin_query_pool().run_until(std::move(calls), deadline, ending).front()) {
    case CallFate::Finished:
      return std::move(*answer);
    case CallFate::Refused:
      return when_refused;
    case CallFate::Unfinished:
      break;
  }
  return std::nullopt;
}

}  // namespace vemra::plugin
