// The context one query run carries from the dispatcher through the engine to every provider
// and plugin: the text, the session it runs in, and whether anybody still wants its answer.
// A run happens on a worker thread and may be abandoned at any moment; whoever does costly
// work for it checks is_valid() before each step and gives up when it is false.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/model/plugin_values.h"

namespace vemra::engine {

// How a piece of query work ended; a run that was given up is told apart by this, never by an
// error text.
enum class QueryOutcome : std::uint8_t { Completed, Cancelled, TimedOut };

// A copy shares its original's validity: invalidating one invalidates every copy, so a job may
// keep its own copy (or a refined one, below) while the dispatcher keeps the current run's.
class QueryContext {
 public:
  explicit QueryContext(std::string text = {}, std::optional<SearchEngineSession> session = std::nullopt)
      : text_(std::move(text)), session_(std::move(session)) {}

  const std::string& text() const { return text_; }
  const std::optional<SearchEngineSession>& session() const { return session_; }

  // False once the run was invalidated; never true again.
  bool is_valid() const { return valid_->load(std::memory_order_acquire); }
  // Called by the dispatcher when a newer text arrives (and by the engine when the settings a
  // run depends on change); safe from any thread.
  void invalidate() const { valid_->store(false, std::memory_order_release); }

  // The same run with the text and session it turned out to have (a recognised session and
  // its argument); valid exactly as long as this one.
  QueryContext refined(std::string text, std::optional<SearchEngineSession> session) const {
    QueryContext out(std::move(text), std::move(session));
    out.valid_ = valid_;
    return out;
  }

 private:
  std::string text_;
  std::optional<SearchEngineSession> session_;
  std::shared_ptr<std::atomic<bool>> valid_ = std::make_shared<std::atomic<bool>>(true);
};

}  // namespace vemra::engine
