#pragma once
// What the desktop tests share: the state of their desktop, bounded waits, and screenshots for a
// person to look at (written only when MOBRELLE_SCREENSHOT_DIR names a folder).

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

namespace mobrelle::test {

// Why the desktop could not start; null when it runs.
const std::string* DesktopStartError();

class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string* error = DesktopStartError()) GTEST_FAIL() << "no desktop for the test: " << *error;
  }
};

// Processes events until `done` or `ms` have passed; answers `done()`.
inline bool WaitUntil(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// Lets the window manager and the X server catch up for `ms`.
inline void Settle(int ms = 300) {
  WaitUntil([] { return false; }, ms);
}

inline void Screenshot(const QString& name) {
  const QString dir = qEnvironmentVariable("MOBRELLE_SCREENSHOT_DIR");
  if (dir.isEmpty()) return;
  QDir().mkpath(dir);
  if (QScreen* screen = QGuiApplication::primaryScreen()) screen->grabWindow(0).save(dir + "/" + name + ".png");
}

// Runs `act` on the first visible top-level widget `find` returns, once there is one: for modal
// windows, whose opening call returns only when they close. Gives up after `ms`.
template <typename W>
void OnceShown(QObject* owner, std::function<W*()> find, std::function<void(W&)> act, int ms = 10000) {
  auto* poll = new QTimer(owner);
  poll->setInterval(20);
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  QObject::connect(poll, &QTimer::timeout, owner, [poll, clock, find, act, ms] {
    W* w = find();
    const bool shown = w && w->isVisible();
    if (!shown && clock->elapsed() < ms) return;
    poll->stop();
    poll->deleteLater();
    if (shown) act(*w);
  });
  poll->start();
}

}  // namespace mobrelle::test
