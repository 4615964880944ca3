// The history writer: a thread of its own that saves the newest snapshot of the usage history
// 150 ms after the first unsaved change, so that a burst of launches costs one write.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "core/model/history.h"
#include "utils/result.h"

namespace vemra::engine {

inline constexpr std::chrono::milliseconds kHistoryWriteDelay{150};
// A stuck disk must not hang shutdown.
inline constexpr std::chrono::milliseconds kHistoryFlushWait{5000};

struct HistoryWriterOptions {
  std::chrono::milliseconds delay = kHistoryWriteDelay;
  // Puts the bytes in place; the atomic write unless a test watches the writes.
  std::function<Status(const std::filesystem::path&, std::string_view)> write_file;
};

// The text of the file: the pretty form and one line feed.
Result<std::string> history_file_text(const HistoryFile& history);

class HistoryWriter {
 public:
  // Starts the thread "ranking-history-writer"; fails when it cannot be started.
  static Result<std::unique_ptr<HistoryWriter>> start(std::filesystem::path path, HistoryWriterOptions options = {});
  // Writes a snapshot still pending at once, then ends and joins the thread.
  ~HistoryWriter();
  HistoryWriter(const HistoryWriter&) = delete;
  HistoryWriter& operator=(const HistoryWriter&) = delete;

  // Replaces any pending snapshot with this one and wakes the writer.
  void queue(HistoryFile snapshot);
  // True once every snapshot requested so far was handled (written or failed); false when
  // `timeout` passed first.
  bool wait_flushed(std::chrono::milliseconds timeout = kHistoryFlushWait);

  const std::filesystem::path& path() const { return path_; }

 private:
  HistoryWriter(std::filesystem::path path, HistoryWriterOptions options);
  void run();
  void write(const HistoryFile& snapshot);

  const std::filesystem::path path_;
  HistoryWriterOptions options_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<HistoryFile> pending_;
  std::uint64_t pending_generation_ = 0;
  std::uint64_t requested_generation_ = 0;
  std::uint64_t written_generation_ = 0;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace vemra::engine
