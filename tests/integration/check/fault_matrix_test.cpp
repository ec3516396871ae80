// "mobrelle --check" against POP3 servers that misbehave: each ends within its time-out plus a
// margin, deletes nothing no rule meant, stays small, and says what happened.
#include <gtest/gtest.h>

#include "app/core/ini_file.h"
#include "app/mailbox_list_model.h"
#include "tests/support/check_program.h"
#include "tests/support/servers/fake_server.h"
#include "tests/support/temp_dir.h"

namespace mobrelle::test {
namespace {

constexpr int kTimeoutSeconds = 2;  // the mailbox's silence limit in these runs

void AddMailbox(const TempDir& home, uint16_t port) {
  IniFile ini(home.File("Mobrelle.ini"));
  MailboxListModel boxes(ini);
  boxes.LoadAll({});
  MailboxFields f;
  f.Label = "Boite";
  f.UserName = "jean";
  f.Host = "127.0.0.1";
  f.Password = "pw";
  f.IntervalText = "300";
  ASSERT_TRUE(boxes.Create(f));
  ini.WriteInteger("Boite", "Pop3Port", port);
  ini.WriteInteger("Boite", "TimeOut", kTimeoutSeconds);
}

struct Row {
  const char* name;
  FakeServer::Mode mode;
  int messages;
  bool rejectAll;        // a sender filter that rejects every message of the server at once
  const char* summary;   // the start of the mailbox's line after "== Boite: "
  bool deleSent;         // whether a DELE may reach the server
  int timeouts;          // silence limits the row may wait out
};

const Row kRows[] = {
    {"silent after connect", FakeServer::Mode::kSilent, 1, true, "not reached: 426 Timeout", false, 1},
    {"silent after greeting", FakeServer::Mode::kGreetThenSilent, 1, true, "not reached: 426 Timeout", false, 1},
    {"garbage", FakeServer::Mode::kGarbage, 1, true, "not reached: ", false, 0},
    {"drip of a byte a second", FakeServer::Mode::kDrip, 1, true, "not reached: 426 Timeout", false, 1},
    {"dropped mid-reply", FakeServer::Mode::kDropMidTop, 1, true,
     "0 listed, 0 rejected, incomplete: TOP failed: -ERR", false, 0},
    {"silent mid-reply", FakeServer::Mode::kSilentMidTop, 1, true,
     "0 listed, 0 rejected, incomplete: TOP failed: 426 Timeout", false, 1},
    {"10 MB line", FakeServer::Mode::kLongLine, 1, true,
     "0 listed, 0 rejected, incomplete: 1 message passed by (header too long)", false, 0},
    {"endless header, one more message", FakeServer::Mode::kEndlessTop, 2, false,
     "1 listed, 0 rejected, incomplete: 1 message passed by (header too long)", false, 0},
    {"UIDL for another message", FakeServer::Mode::kUidlOfAnother, 1, true,
     "0 listed, 0 rejected, incomplete: UIDL failed: ", false, 0},
    {"QUIT refused after a rejection", FakeServer::Mode::kQuitRefused, 1, true,
     "0 listed, 0 rejected, incomplete: QUIT failed: -ERR", true, 0},
};

TEST(FaultMatrix, CheckEndsInTimeDeletesNothingUnmeantAndStaysSmall) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    FakeServer server(row.mode);
    server.SetMessages(row.messages);
    if (row.mode == FakeServer::Mode::kLongLine) server.SetLongLineBytes(10 * 1024 * 1024);
    ASSERT_TRUE(server.Start());
    TempDir home;
    AddMailbox(home, server.Port());
    if (row.rejectAll) WriteFileBytes(home.File("Mobrelle.rej"), "\xB6sender@example.test,R,N ,,R\r\n");

    const CheckRun r = RunCheckProgram(MOBRELLE_BIN_DIR, home.Path());
    // Start-up, the server's own pace and the closing steps: a few seconds beside the time-outs.
    EXPECT_LT(r.seconds, row.timeouts * kTimeoutSeconds + 5) << r.out;
    EXPECT_LT(r.maxRssKb, 300 * 1024);
    EXPECT_EQ(r.code, 1) << r.out;
    const size_t at = r.out.find("== Boite: ");
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_EQ(r.out.compare(at + 10, std::string(row.summary).size(), row.summary), 0) << r.out;
    // A server's text reaches the terminal without its control characters.
    for (const char ch : r.out) {
      const auto c = static_cast<unsigned char>(ch);
      ASSERT_TRUE((c >= 0x20 && c != 0x7F) || c == '\t' || c == '\n') << static_cast<int>(c);
    }
    bool dele = false;
    for (const std::string& line : server.ReceivedLines()) dele = dele || line.rfind("DELE", 0) == 0;
    EXPECT_EQ(dele, row.deleSent);
  }
}

}  // namespace
}  // namespace mobrelle::test
