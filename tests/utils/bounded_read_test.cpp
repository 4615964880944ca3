/*
 * Tests reading under a byte limit, by path through read_file_limited and from an open descriptor
 * through read_to_end_limited. Each case compares the bytes returned, or the error's text or code,
 * with what was put into a temporary file or a pipe. Input longer than the limit must give an
 * error, not a shortened result. The descriptor, FIFO and pipe cases rest on POSIX calls and are
 * left out on Windows.
 */
#include "utils/bounded_read.h"

#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

#if !defined(_WIN32)
#include <sys/stat.h>

#include <csignal>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#endif

namespace vemra {
namespace {

using test::TempDir;

TEST(BoundedRead, LimitIsInclusiveAndOversizedInputIsAnError) {
  struct Case {
    std::size_t size;
    std::size_t limit;
    bool ok;
  };
  // The pairs sit at the limit or one byte past it: 10 bytes under limit 10 pass and 11 fail, and
  // a limit of 0 still accepts an empty file.
  const Case cases[] = {
      {10, 10, true}, {11, 10, false}, {0, 10, true}, {0, 0, true}, {1, 0, false}, {200000, 199999, false},
      {200000, 200000, true},
  };
  TempDir dir;
  for (const Case& c : cases) {
    auto path = dir.write("f" + std::to_string(c.size), std::string(c.size, 'x'));
    auto r = read_file_limited(path, c.limit);
    ASSERT_EQ(r.ok(), c.ok) << c.size << " bytes, limit " << c.limit;
    if (c.ok) {
      EXPECT_EQ(r.value().size(), c.size);
    } else {
      EXPECT_EQ(r.error().chain(), "input exceeds byte limit");
    }
  }
}

TEST(BoundedRead, MissingFileIsAnOsError) {
  TempDir dir;
  auto r = read_file_limited(dir / "absent", 10);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().os_code(), 0);
}

#if !defined(_WIN32)
TEST(BoundedRead, ClosesTheDescriptorOnSuccessAndOnFailure) {
  TempDir dir;
  auto path = dir.write("f", "0123456789");
  for (std::size_t limit : {10u, 5u}) {
    // Opened anew for each limit, because the call under test takes over the descriptor and closes
    // it: limit 10 just fits the ten bytes, limit 5 fails.
    int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    (void)read_to_end_limited(fd, limit);
    // F_GETFD on a closed descriptor gives -1. This holds only while nothing else opens a file in
    // between and gets the same number.
    EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "descriptor left open, limit " << limit;
  }
}

// A FIFO without a writer would block the open for ever; only regular files are read.
TEST(BoundedRead, OnlyRegularFilesAreReadAndNothingWaitsForAWriter) {
  TempDir dir;
  const auto regular = dir.write("regular", "text");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "folder");
  std::filesystem::create_symlink(regular, dir / "link");
  std::filesystem::create_symlink(dir / "fifo", dir / "link-to-fifo");
  struct Case { std::filesystem::path path; const char* result; };
  const Case cases[] = {
      {regular, "text"},
      {dir / "link", "text"},
      {dir / "fifo", "not a regular file (a FIFO)"},
      {dir / "link-to-fifo", "not a regular file (a FIFO)"},
      {dir / "folder", "not a regular file (a folder)"},
      {"/dev/null", "not a regular file (a device)"},
  };
  for (const Case& c : cases) {
    auto r = read_file_limited(c.path, 100);
    EXPECT_EQ(r.ok() ? r.value() : r.error().chain(), c.result) << c.path;
  }
}

// A stream without a size (a pipe) is refused as soon as it passes the limit, not cut short.
TEST(BoundedRead, UnboundedStreamPastTheLimitIsRefused) {
  signal(SIGPIPE, SIG_IGN);  // the writer sees EPIPE once the reader has given up
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::thread writer([w = fds[1]] {
    std::string chunk(4096, 'p');
    for (int i = 0; i < 64; ++i) {
      if (write(w, chunk.data(), chunk.size()) < 0) break;  // reader gone
    }
    close(w);
  });
  auto r = read_to_end_limited(fds[0], 10000);
  // Nothing here closes fds[0], so the join relies on the reader having closed it on failure;
  // otherwise the writer, with 64 * 4096 = 262144 bytes to send, could block on a full pipe.
  writer.join();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().chain(), "input exceeds byte limit");
}
#endif

}  // namespace
}  // namespace vemra
