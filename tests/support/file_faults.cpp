/*
 * Forks a child that calls body in an endless loop, with its stdout sent to /dev/null, and kills
 * it with SIGKILL after the given delay. A byte the child writes on a pipe tells the parent it has
 * started, so the delay is timed from just before the first call.
 */
#include "support/file_faults.h"

#include <fcntl.h>
#include <cerrno>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

bool KillWhileRepeating(const std::function<void()>& body, int delayUs) {
  int ready[2];
  if (::pipe(ready) != 0) return false;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(ready[0]);
    ::close(ready[1]);
    return false;
  }
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, STDOUT_FILENO);
    ::close(ready[0]);
    const char go = 1;
    if (::write(ready[1], &go, 1) != 1) ::_exit(3);
    for (;;) body();
  }
  ::close(ready[1]);
  pollfd p{ready[0], POLLIN, 0};
  char go = 0;
  const bool started = ::poll(&p, 1, 10000) == 1 && ::read(ready[0], &go, 1) == 1;
  ::close(ready[0]);
  if (started && delayUs > 0) ::usleep(static_cast<useconds_t>(delayUs));
  ::kill(pid, SIGKILL);
  int status = 0;
  // waitpid is retried after EINTR, so the killed child is reaped before the result is judged.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return started && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}
