// Ways to make a file save fail or be cut off: a limit on the size of files
// the process may write (a full disk, as far as the writer can tell), and a
// child process killed while it repeats a piece of work.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <csignal>
#include <functional>

// Files beyond limit bytes cannot be written while this lives.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
    rlimit r = saved_;
    r.rlim_cur = limit;
    ::setrlimit(RLIMIT_FSIZE, &r);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*oldHandler_)(int) = nullptr;
};

// Forks a child (its standard output silenced) that runs body over and over,
// and kills it with SIGKILL delayUs microseconds after its first run began.
// True when the child was started and died of that kill (not of anything
// else, such as a crash in body).
bool KillWhileRepeating(const std::function<void()>& body, int delayUs);
