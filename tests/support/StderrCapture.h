#pragma once
// Captures the process's stderr (fd 2) into a temporary file while it lives,
// and, unlike gtest's capture, lets a test read what has come so far, so it
// can wait for a line instead of pausing a fixed time.

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

class StderrCapture final {
 public:
  StderrCapture() {
    char name[] = "/tmp/quorvan-stderr-XXXXXX";
    const int fd = ::mkstemp(name);
    path_ = name;
    std::fflush(stderr);
    saved_ = ::dup(2);
    ::dup2(fd, 2);
    ::close(fd);
  }
  ~StderrCapture() { End(); }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Everything written to stderr since the capture began.
  std::string Text() const {
    std::fflush(stderr);
    std::ifstream in(path_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Ends the capture (stderr as before) and returns what came.
  std::string End() {
    if (saved_ < 0) return last_;
    last_ = Text();
    ::dup2(saved_, 2);
    ::close(saved_);
    saved_ = -1;
    ::unlink(path_.c_str());
    return last_;
  }

 private:
  std::string path_, last_;
  int saved_ = -1;
};
