// Main of the desktop window tests: starts a desktop of its own (display, window manager, tray
// host), then Qt on it, then GoogleTest. A desktop that cannot start fails every test with the
// reason; listing the tests needs none.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdlib>
#include <cstring>

#include "tests/ui/desktop/desktop_session.h"
#include "tests/ui/desktop/desktop_test_support.h"

namespace mobrelle::test {
namespace {

constexpr int kReadyWaitMs = 15000;

std::string& StartError() {
  static std::string error = "the desktop was not started";
  return error;
}

// Ready once the window manager frames a window and the notification area answers.
bool WaitForDesktop(std::string* why) {
  QWidget probe;
  probe.setWindowTitle("probe");
  probe.resize(120, 80);
  probe.show();
  QElapsedTimer t;
  t.start();
  bool framed = false, tray = false;
  while (t.elapsed() < kReadyWaitMs && !(framed && tray)) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    framed = probe.frameGeometry() != probe.geometry();
    tray = QSystemTrayIcon::isSystemTrayAvailable();
  }
  if (!framed) *why = "the window manager did not frame a window";
  else if (!tray) *why = "the tray host did not offer a notification area";
  return framed && tray;
}

}  // namespace

const std::string* DesktopStartError() { return StartError().empty() ? nullptr : &StartError(); }

}  // namespace mobrelle::test

int main(int argc, char** argv) {
  bool listing = false;
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0) listing = true;
  ::testing::InitGoogleTest(&argc, argv);

  QTemporaryDir runtime(QDir::tempPath() + "/mobrelle-test-runtime-XXXXXX");
  if (runtime.isValid()) {
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
  }

  // Declared before the application: the display goes after Qt has left it.
  mobrelle::test::DesktopSession session;
  std::string why;
  bool started = !listing && session.Start(&why);
  if (started) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("DISPLAY", QByteArray::fromStdString(session.Display()));
    // The tray through the X notification area the session has, not through a bus of the host.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("WAYLAND_DISPLAY");
  } else {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication app(argc, argv);
  if (started) started = mobrelle::test::WaitForDesktop(&why);
  mobrelle::test::StartError() = started ? std::string() : (listing ? "" : why);
  return RUN_ALL_TESTS();
}
