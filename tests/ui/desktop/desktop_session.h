#pragma once
// A desktop of its own for window tests that need what offscreen has not: a virtual X display
// (Xvfb, 1024 x 768), a window manager that frames and places windows (openbox) and a
// notification area (trayer). Started on a free display number, in a temporary folder, and
// stopped by process id.

#include <sys/types.h>

#include <string>
#include <vector>

namespace mobrelle::test {

class DesktopSession {
 public:
  static constexpr int kWidth = 1024;
  static constexpr int kHeight = 768;

  DesktopSession() = default;
  ~DesktopSession();
  DesktopSession(const DesktopSession&) = delete;
  DesktopSession& operator=(const DesktopSession&) = delete;

  // Starts the display, the window manager and the tray host; false with the reason otherwise.
  bool Start(std::string* why);
  // ":N", once started.
  const std::string& Display() const { return display_; }
  // Where the programs write what they say.
  const std::string& Folder() const { return folder_; }
  void Stop();

 private:
  pid_t Spawn(const std::vector<std::string>& argv, const std::string& log, int keepFd = -1);

  std::string folder_;
  std::string display_;
  std::vector<pid_t> pids_;  // in start order; stopped in reverse
};

}  // namespace mobrelle::test
