/*
 * Starts a private X desktop as child processes, Xvfb first, then openbox and trayer on the
 * display Xvfb reports, and stops them again. pids_ holds the children in start order so Stop can
 * end them in reverse, and display_, set by Start, reaches every later child through DISPLAY. The
 * session folder holds the logs and the XDG folders the environment is pointed at, and Stop
 * deletes it.
 */
#include "tests/ui/desktop/desktop_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

namespace mobrelle::test {
namespace {

constexpr int kDisplayWaitMs = 10000;
constexpr int kStopWaitMs = 3000;

bool Exited(pid_t pid) {
  int status = 0;
  // WNOHANG makes this a check, not a wait; when it returns true the child has also been reaped.
  return waitpid(pid, &status, WNOHANG) == pid;
}

}  // namespace

DesktopSession::~DesktopSession() { Stop(); }

// Returns the child's pid to the parent, or -1 when fork fails; the child never returns, it
// becomes the program or exits with 127.
pid_t DesktopSession::Spawn(const std::vector<std::string>& argv, const std::string& log, int keepFd) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // The child: goes with the test program, whatever ends it.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (out >= 0) {
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
  }
  // Only keepFd and the log, now on 1 and 2, pass to the program; every other inherited descriptor
  // from 3 on is closed.
  for (int fd = 3; fd < 1024; ++fd)
    if (fd != keepFd) close(fd);
  // For Xvfb display_ is still empty; openbox and trayer get the number Xvfb reported.
  if (!display_.empty()) setenv("DISPLAY", display_.c_str(), 1);
  execvp(args[0], args.data());
  _exit(127);
}

bool DesktopSession::Start(std::string* why) {
  char tmpl[] = "/tmp/mobrelle-desktop-XXXXXX";
  if (!mkdtemp(tmpl)) {
    *why = "no temporary folder";
    return false;
  }
  folder_ = tmpl;
  // The window manager keeps its settings and caches here, not in the user's home.
  for (const char* sub : {"config", "cache", "data"}) std::filesystem::create_directories(folder_ + "/" + sub);
  // setenv changes this process's own environment, so every later child, and Qt started
  // afterwards, uses these folders.
  setenv("XDG_CONFIG_HOME", (folder_ + "/config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (folder_ + "/cache").c_str(), 1);
  setenv("XDG_DATA_HOME", (folder_ + "/data").c_str(), 1);

  int fds[2];
  if (pipe(fds) != 0) {
    *why = "no pipe";
    return false;
  }
  // Xvfb picks a free display number and writes it to the pipe once it takes connections.
  const pid_t xvfb = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                            std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24", "-nolisten", "tcp"},
                           folder_ + "/xvfb.log", fds[1]);
  // The parent closes its write end at once, so a read sees end of file if Xvfb dies without
  // writing.
  close(fds[1]);
  if (xvfb < 0) {
    close(fds[0]);
    *why = "cannot start Xvfb";
    return false;
  }
  pids_.push_back(xvfb);
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDisplayWaitMs);
  // Reads in 100 ms polls until a newline, end of file or Xvfb's exit, at most kDisplayWaitMs;
  // "1\n" gives display ":1".
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 100) > 0) {
      char buf[32];
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, static_cast<size_t>(n));
      if (number.find('\n') != std::string::npos) break;
    }
    if (Exited(xvfb)) break;
  }
  close(fds[0]);
  while (!number.empty() && (number.back() == '\n' || number.back() == '\r')) number.pop_back();
  if (number.empty()) {
    // Xvfb is dropped from pids_ and killed and reaped here, so Stop does not wait on it again.
    pids_.clear();
    kill(xvfb, SIGKILL);
    waitpid(xvfb, nullptr, 0);
    *why = "Xvfb did not start (is the xvfb package installed? see " + folder_ + "/xvfb.log)";
    return false;
  }
  display_ = ":" + number;

  const pid_t wm = Spawn({"openbox", "--sm-disable"}, folder_ + "/openbox.log");
  const pid_t tray = Spawn({"trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request", "--height",
                            "24", "--SetDockType", "true", "--SetPartialStrut", "true", "--transparent", "false"},
                           folder_ + "/trayer.log");
  for (const pid_t pid : {wm, tray})
    if (pid > 0) pids_.push_back(pid);
  // Give a missing program the time to fail, then say which.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // After 200 ms a program that could not be run has exited with 127 from Spawn, which Exited
  // sees.
  if (wm < 0 || Exited(wm)) {
    *why = "openbox did not start (is the openbox package installed?)";
    return false;
  }
  if (tray < 0 || Exited(tray)) {
    *why = "trayer did not start (is the trayer package installed?)";
    return false;
  }
  return true;
}

void DesktopSession::Stop() {
  // Reverse order ends trayer and openbox before the display they use; each gets SIGTERM, then
  // SIGKILL after kStopWaitMs.
  for (auto it = pids_.rbegin(); it != pids_.rend(); ++it) {
    const pid_t pid = *it;
    kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopWaitMs);
    bool gone = false;
    while (!(gone = Exited(pid)) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!gone) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  pids_.clear();
  if (!folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    folder_.clear();
  }
}

}  // namespace mobrelle::test
