// The error stream of this process sent to a file for a while, readable at any time, so that a
// test can wait for a line another thread writes instead of waiting a fixed time (POSIX only).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "support/temp_dir.h"

namespace vemra::test {

class StderrFile {
 public:
  StderrFile() : path_(dir_.path() / "stderr.txt") {
    std::cerr.flush();
    std::fflush(stderr);
    saved_ = ::dup(2);
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
  }
  ~StderrFile() { restore(); }
  StderrFile(const StderrFile&) = delete;
  StderrFile& operator=(const StderrFile&) = delete;

  // What was written so far.
  std::string text() const {
    std::cerr.flush();
    std::fflush(stderr);
    return read_file(path_);
  }
  // Puts the error stream back; text() still answers.
  void restore() {
    if (saved_ < 0) return;
    std::cerr.flush();
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
    saved_ = -1;
  }

 private:
  TempDir dir_;
  std::filesystem::path path_;
  int saved_ = -1;
};

}  // namespace vemra::test
