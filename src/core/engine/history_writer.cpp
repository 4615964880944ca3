/*
 * Saves history snapshots from a thread of its own. Callers leave a snapshot in a single slot and
 * move on; the thread waits out a short delay, takes the newest one and writes it with the mutex
 * released. Generation numbers link the two sides: each queued snapshot raises the requested
 * number, and the written number follows once a write has ended. One condition variable serves
 * both the thread and those waiting for a flush.
 */
#include "core/engine/history_writer.h"

#include <iostream>
#include <limits>
#include <system_error>
#include <utility>

#include "core/model/history_json_p.h"
#include "core/model/path.h"
#include "utils/atomic_write.h"
#include "utils/thread_name.h"

namespace vemra::engine {

Result<std::string> history_file_text(const HistoryFile& history) {
  std::string text;
  text.reserve(128);
  VEMRA_TRY(serialize_history_file_pretty(history, text));
  text.push_back('\n');
  return text;
}

HistoryWriter::HistoryWriter(std::filesystem::path path, HistoryWriterOptions options)
    : path_(std::move(path)), options_(std::move(options)) {
  if (!options_.write_file) {
    options_.write_file = [](const std::filesystem::path& target, std::string_view bytes) {
      // The typed queries and commands it holds are the user's alone.
      return atomic_write_private_file(target, bytes);
    };
  }
}

Result<std::unique_ptr<HistoryWriter>> HistoryWriter::start(std::filesystem::path path, HistoryWriterOptions options) {
  std::unique_ptr<HistoryWriter> writer(new HistoryWriter(std::move(path), std::move(options)));
  try {
    // The thread holds a raw pointer, which stays good because the object lives on the heap and
    // its destructor joins the thread.
    writer->thread_ = start_named_thread("ranking-history-writer", [w = writer.get()] { w->run(); });
  } catch (const std::system_error& e) {
    return Error("could not start ranking history writer", Error(e.what()));
  }
  return writer;
}

HistoryWriter::~HistoryWriter() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex so that the thread cannot miss it between testing its condition and
    // going to sleep.
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void HistoryWriter::queue(HistoryFile snapshot) {
  {
    std::lock_guard lock(mutex_);
    if (requested_generation_ < std::numeric_limits<std::uint64_t>::max()) ++requested_generation_;
    pending_ = std::move(snapshot);
    pending_generation_ = requested_generation_;
  }
  wake_.notify_all();
}

bool HistoryWriter::wait_flushed(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // Fixed on entry, so snapshots queued during the wait do not prolong it.
  const std::uint64_t target = requested_generation_;
  return wake_.wait_for(lock, timeout, [&] { return written_generation_ >= target; });
}

void HistoryWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return pending_.has_value() || stop_; });
    if (!pending_) return;  // stopped with nothing left to write
    // The window opens with the first unsaved change; later snapshots replace the pending one
    // without moving the deadline.
    const auto deadline = std::chrono::steady_clock::now() + options_.delay;
    // Stopping ends the delay early, but the pending snapshot is still written below.
    wake_.wait_until(lock, deadline, [&] { return stop_; });
    HistoryFile snapshot = std::move(*pending_);
    pending_.reset();
    const std::uint64_t generation = pending_generation_;
    // Released for the slow write so that queue does not block on the disk.
    lock.unlock();
    write(snapshot);
    lock.lock();
    // Uses the number taken with the snapshot: if 5 was written while 6 arrived, a wait for 6 goes
    // on. Failed writes count too.
    written_generation_ = generation;
    wake_.notify_all();
  }
}

void HistoryWriter::write(const HistoryFile& snapshot) {
  Status status = [&]() -> Status {
    std::error_code ec;
    const std::filesystem::path parent = path_.parent_path();
    if (!parent.empty()) {
      std::filesystem::create_directories(parent, ec);
      if (ec) return Error::from_errno(ec.value()).context("create history folder");
    }
    VEMRA_TRY_ASSIGN(std::string text, history_file_text(snapshot));
    return options_.write_file(path_, text);
  }();
  if (!status) {
    std::cerr << "could not persist ranking history " << native_path_text(path_) << ": " << status.error().chain() << '\n';
  }
}

}  // namespace vemra::engine
