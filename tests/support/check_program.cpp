/*
 * Runs the mobrelle binary with --check in a child process whose stdout and stderr go to files
 * under home. It waits for the child with a one-minute limit and returns its exit code, wall time,
 * peak memory and captured output.
 */
#include "tests/support/check_program.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "tests/support/temp_dir.h"

namespace mobrelle::test {

CheckRun RunCheckProgram(const std::string& binDir, const std::string& home) {
  CheckRun r;
  const std::string outPath = home + "/check.out", errPath = home + "/check.err";
  const std::string program = binDir + "/mobrelle";
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // In the child: if a redirect or the exec fails, it exits with 127 through _exit, which skips
    // the exit handlers and stdio buffers copied from the parent.
    if (!std::freopen(outPath.c_str(), "w", stdout) || !std::freopen(errPath.c_str(), "w", stderr)) ::_exit(127);
    ::execl(program.c_str(), program.c_str(), "--home", home.c_str(), "--check", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (pid < 0) return r;
  int status = 0;
  rusage usage{};
  // The peak memory comes from wait4; polled so that a check that hangs can be killed.
  for (int waited = 0; ::wait4(pid, &status, WNOHANG, &usage) == 0; ++waited) {
    // Polls every 10 ms, so 6000 polls is 60 s; after the SIGKILL the loop keeps polling until
    // wait4 reports the child.
    if (waited == 6000) ::kill(pid, SIGKILL);
    ::usleep(10000);
  }
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // A child ended by a signal, the SIGKILL above included, is not WIFEXITED and gets -1.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.maxRssKb = usage.ru_maxrss;
  r.out = ReadFileBytes(outPath);
  r.err = ReadFileBytes(errPath);
  return r;
}

}  // namespace mobrelle::test
