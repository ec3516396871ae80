/*
 * Tests TSyncPop3Cli's blocking calls against FakeServer modes, each of which misbehaves in one
 * way: silence, garbage, a drop in mid-reply, a very long line, a wrong UIDL, a refused or
 * unclosed QUIT, and a greeting without an APOP timestamp. The Sync calls keep the Qt event loop
 * running while they wait, so timers fire inside a wait. Tests use that to count ticks, delete the
 * client, run a nested session or abort. Each failure is read back through ErrorMessage,
 * StatusCode and Connected.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>
#include <vector>

#include "polling/pop3/sync_pop3_cli.h"
#include "tests/support/servers/fake_server.h"
#include "tests/support/servers/loopback_server.h"

namespace mobrelle::test {
namespace {

// The same credentials are used in every test; only the address comes from the server.
void PointAt(TSyncPop3Cli& cli, const LoopbackServer& s) {
  cli.Host = s.Host();
  cli.Port = s.Port();
  cli.UserName = "u";
  cli.PassWord = "p";
}

TEST(Pop3FakeServer, SilenceAfterGreetingTimesOut) {
  FakeServer server(FakeServer::Mode::kGreetThenSilent);
  ASSERT_TRUE(server.Start());
  TSyncPop3Cli cli;
  PointAt(cli, server);
  // With the 900 ms bound below, Timeout is in seconds.
  cli.Timeout = 1;
  // A timer firing inside the wait: the event loop keeps running.
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(100);
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(cli.OpenSync());
  EXPECT_EQ(cli.ErrorMessage(), "426 Timeout");
  EXPECT_EQ(cli.StatusCode(), 426);
  EXPECT_FALSE(cli.Connected());
  EXPECT_GE(clock.elapsed(), 900);
  // A 100 ms timer ticking at least 3 times during about 1 s of waiting shows the wait did not
  // block the event loop.
  EXPECT_GE(ticks, 3);
}

TEST(Pop3FakeServer, GarbageGreetingIsRefused) {
  FakeServer server(FakeServer::Mode::kGarbage);
  ASSERT_TRUE(server.Start());
  TSyncPop3Cli cli;
  PointAt(cli, server);
  cli.Timeout = 5;
  EXPECT_FALSE(cli.OpenSync());
  EXPECT_FALSE(cli.Connected());
  EXPECT_FALSE(cli.ErrorMessage().empty());
  // The error message is not the server's reply passed on as "+OK".
  EXPECT_NE(cli.ErrorMessage()[0], '+');
}

TEST(Pop3FakeServer, DropInMidTopFails) {
  FakeServer server(FakeServer::Mode::kDropMidTop);
  ASSERT_TRUE(server.Start());
  TSyncPop3Cli cli;
  PointAt(cli, server);
  int lines = 0, ends = 0;
  cli.OnMessageLine = [&](TSyncPop3Cli*) { ++lines; };
  cli.OnMessageEnd = [&](TSyncPop3Cli*) { ++ends; };
  ASSERT_TRUE(cli.OpenSync()) << cli.ErrorMessage();
  cli.MsgNum = 1;
  EXPECT_FALSE(cli.TopSync());
  // Two lines arrived before the drop, and no end event was sent.
  EXPECT_EQ(lines, 2);
  EXPECT_EQ(ends, 0);
  EXPECT_EQ(cli.ErrorMessage(), "-ERR Disconneced unexpectedly");
  EXPECT_FALSE(cli.Connected());
  // After the drop, STAT is refused without reaching a server, while QUIT on the closed session
  // still returns true.
  EXPECT_FALSE(cli.StatSync());
  EXPECT_EQ(cli.ErrorMessage(), "-ERR STAT command invalid now");
  EXPECT_TRUE(cli.QuitSync());
}

// A line longer than the buffer comes in pieces; a reply longer than its kind may be fails and
// ends the session (a header: 1 MiB), without holding more than a piece in memory.
TEST(Pop3FakeServer, FiveMegabyteLineComesInPiecesAndAHeaderThatLongFails) {
  FakeServer server(FakeServer::Mode::kLongLine);
  ASSERT_TRUE(server.Start());
  TSyncPop3Cli cli;
  PointAt(cli, server);
  std::vector<size_t> sizes;
  size_t total = 0;
  cli.OnMessageLine = [&](TSyncPop3Cli* c) {
    // Only the first four piece sizes are kept; total adds up every piece.
    if (sizes.size() < 4) sizes.push_back(c->LastResponse().size());
    total += c->LastResponse().size();
  };
  ASSERT_TRUE(cli.OpenSync());
  cli.MsgNum = 1;
  ASSERT_TRUE(cli.RetrSync()) << cli.ErrorMessage();
  EXPECT_FALSE(cli.ReplyOverLimit());
  ASSERT_GE(sizes.size(), 2u);
  EXPECT_EQ(sizes[0], 4093u);
  EXPECT_EQ(sizes[1], 4093u);
  // Every byte of the line arrives, spread over pieces of 4093 bytes.
  EXPECT_GE(total, server.LongLineBytes());

  total = 0;
  cli.MsgNum = 1;
  // MsgLines 0 makes TOP header-only, so kHeaderReplyLimit applies to the reply.
  cli.MsgLines = 0;
  EXPECT_FALSE(cli.TopSync());
  EXPECT_TRUE(cli.ReplyOverLimit());
  EXPECT_FALSE(cli.Connected());
  // Reading stopped at the limit, so no more than that was delivered.
  EXPECT_LE(total, static_cast<size_t>(TSyncPop3Cli::kHeaderReplyLimit));
  EXPECT_EQ(cli.ErrorMessage().rfind("-ERR Reply longer than", 0), 0u) << cli.ErrorMessage();
}

// The id of another message is not this one's, and a refused QUIT is a failure: the session's
// deletions did not take.
TEST(Pop3FakeServer, UidlOfAnotherMessageAndRefusedQuitFail) {
  FakeServer other(FakeServer::Mode::kUidlOfAnother);
  ASSERT_TRUE(other.Start());
  TSyncPop3Cli cli;
  PointAt(cli, other);
  ASSERT_TRUE(cli.OpenSync());
  cli.MsgNum = 1;
  // The server answers with the UIDL of another number; it is rejected, MsgNum is kept and the
  // session stays open.
  EXPECT_FALSE(cli.UidlSync());
  EXPECT_EQ(cli.MsgUidl(), "");
  EXPECT_EQ(cli.MsgNum, 1);
  EXPECT_TRUE(cli.Connected());

  FakeServer refusing(FakeServer::Mode::kQuitRefused);
  ASSERT_TRUE(refusing.Start());
  TSyncPop3Cli quitter;
  PointAt(quitter, refusing);
  ASSERT_TRUE(quitter.OpenSync());
  quitter.MsgNum = 1;
  ASSERT_TRUE(quitter.DeleSync());
  // A -ERR reply to QUIT gives false and closes the connection.
  EXPECT_FALSE(quitter.QuitSync());
  EXPECT_FALSE(quitter.Connected());
  EXPECT_EQ(quitter.ErrorMessage(), "-ERR some deleted messages not removed");
}

TEST(Pop3FakeServer, QuitWithoutCloseTimesOut) {
  FakeServer server(FakeServer::Mode::kQuitKeepsOpen);
  ASSERT_TRUE(server.Start());
  TSyncPop3Cli cli;
  PointAt(cli, server);
  cli.Timeout = 1;
  ASSERT_TRUE(cli.OpenSync());
  // The server keeps the connection open after QUIT, so waiting for the close times out.
  EXPECT_FALSE(cli.QuitSync());
  EXPECT_EQ(cli.ErrorMessage(), "426 Timeout");
  EXPECT_FALSE(cli.Connected());
}

TEST(Pop3FakeServer, ApopWithoutTimestampIsRefused) {
  FakeServer server(FakeServer::Mode::kGreetThenSilent);
  server.SetGreeting("+OK no stamp here");
  ASSERT_TRUE(server.Start());
  TSyncPop3Cli cli;
  PointAt(cli, server);
  // ConnectSync only reads the greeting; APopSync needs the timestamp that this greeting lacks.
  ASSERT_TRUE(cli.ConnectSync());
  EXPECT_FALSE(cli.APopSync());
  EXPECT_EQ(cli.ErrorMessage(), "-ERR Server do not support APOP (no timestamp)");
  cli.Abort();
}

TEST(Pop3FakeServer, ConnectionRefusedAndHostNotFound) {
  TSyncPop3Cli cli;
  cli.Host = "127.0.0.1";
  // FreePort gives a port with no listener, so the connection is refused.
  cli.Port = FreePort("127.0.0.1");
  EXPECT_FALSE(cli.OpenSync());
  EXPECT_EQ(cli.ErrorMessage(), "-ERR Connection refused (Winsock error #10061)");
  EXPECT_FALSE(cli.Connected());

  cli.Host = "no-such-host.invalid";
  EXPECT_FALSE(cli.OpenSync());
  EXPECT_EQ(cli.ErrorMessage(), "-ERR Host not found (Winsock error #11001)");

  // An empty host fails already at connect.
  cli.Host = "";
  EXPECT_FALSE(cli.ConnectSync());
}

TEST(Pop3FakeServer, ClientDeletedByAHandlerInsideItsWait) {
  FakeServer server(FakeServer::Mode::kGreetThenSilent);
  ASSERT_TRUE(server.Start());
  auto* cli = new TSyncPop3Cli;
  PointAt(*cli, server);
  cli->Timeout = 10;
  // The QPointer turns null once the timer's delete has run, which happens inside OpenSync's wait.
  QPointer<TSyncPop3Cli> guard(cli);
  QTimer::singleShot(200, [cli] { delete cli; });
  EXPECT_FALSE(cli->OpenSync());
  EXPECT_TRUE(guard.isNull());
}

}  // namespace
}  // namespace mobrelle::test

namespace mobrelle::test {
namespace {

// While one client waits, a timer runs a whole session of another client, or stops the first.
TEST(Pop3FakeServer, WaitsNestAndCanBeStoppedFromInside) {
  FakeServer mute(FakeServer::Mode::kGreetThenSilent);
  FakeServer other(FakeServer::Mode::kQuitKeepsOpen);  // answers every command like a normal server
  ASSERT_TRUE(mute.Start());
  ASSERT_TRUE(other.Start());
  TSyncPop3Cli waiting, inner;
  PointAt(waiting, mute);
  PointAt(inner, other);
  waiting.Timeout = 3;
  bool innerOk = false;
  int innerCount = -1;
  QTimer::singleShot(100, [&] {
    // The inner session runs entirely inside waiting's wait; its server reports one message.
    innerOk = inner.OpenSync() && inner.StatSync();
    innerCount = inner.MsgCount();
    inner.Abort();
  });
  EXPECT_FALSE(waiting.OpenSync());
  EXPECT_EQ(waiting.ErrorMessage(), "426 Timeout");
  EXPECT_TRUE(innerOk) << inner.ErrorMessage();
  EXPECT_EQ(innerCount, 1);

  // The stop button: an abort from inside the wait ends it at once, as a failure.
  QElapsedTimer clock;
  clock.start();
  // The abort ends the wait in well under the 3 s timeout and leaves the client in pop3Ready.
  QTimer::singleShot(100, [&] { waiting.Abort(); });
  EXPECT_FALSE(waiting.OpenSync());
  EXPECT_LT(clock.elapsed(), 2500);
  EXPECT_FALSE(waiting.Connected());
  EXPECT_EQ(waiting.State(), pop3Ready);
}

}  // namespace
}  // namespace mobrelle::test
