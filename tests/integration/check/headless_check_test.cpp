// "mobrelle --check" run as a user's script would: the program against a real Dovecot.
#include <gtest/gtest.h>


#include "app/core/ini_file.h"
#include "app/mailbox_list_model.h"
#include "app/single_instance.h"
#include "tests/support/check_program.h"
#include "tests/support/servers/dovecot_server.h"
#include "tests/support/temp_dir.h"

namespace mobrelle::test {
namespace {

// Every run starts the built program against the given home folder. The returned CheckRun holds
// the exit code and what the program wrote to stdout and stderr.
CheckRun RunCheck(const std::string& home) { return RunCheckProgram(MOBRELLE_BIN_DIR, home); }

// Each test gets its own empty TempDir. The ini, the filter files (.rej, .rjs) and the history
// (.his) the program reads and writes all live there.
class HeadlessCheckTest : public ::testing::Test {
 protected:
  void AddMailbox(const std::string& label, const std::string& user, uint16_t port) {
    IniFile ini(home.File("Mobrelle.ini"));
    MailboxListModel boxes(ini);
    boxes.LoadAll({});
    MailboxFields f;
    f.Label = label;
    f.UserName = user;
    f.Host = "127.0.0.1";
    f.Password = "pw";
    f.IntervalText = "300";
    ASSERT_TRUE(boxes.Create(f));
    // The port is written into the ini after Create, under the label as section name, so the check
    // reaches the test server rather than the default POP3 port.
    ini.WriteInteger(label, "Pop3Port", port);
  }

  TempDir home;
};

TEST_F(HeadlessCheckTest, ListsKeptMessagesRejectsSpamAndSavesTheLists) {
  DovecotServer server;
  server.AddUser("jean", "pw");
  server.AddMessage("jean", "Return-Path: <promo@spam.test>\r\nFrom: promo@spam.test\r\nTo: jean@maison.test\r\n"
                            "Subject: Gagnez\r\n\r\nx\r\n");
  server.AddMessage("jean", "From: Marie <marie@amis.test>\r\nTo: jean@maison.test\r\nSubject: =?utf-8?Q?Caf=C3=A9?= "
                            "dimanche\r\nDate: Thu, 10 Dec 2026 08:00:00 +0100\r\n\r\nx\r\n");
  server.AddMessage("jean", "From: news@liste.test\r\nTo: jean@maison.test\r\nSubject: offre du jour\r\n\r\nx\r\n");
  ASSERT_TRUE(server.Start());
  AddMailbox("Maison", "jean", server.Port());
  // Reject at once, and ask then delete: the countdown settles it.
  WriteFileBytes(home.File("Mobrelle.rej"), "\xB6promo,R,N ,,R\r\n");
  // This subject rule starts its counter at 4. After the run the file holds 5, as checked below.
  WriteFileBytes(home.File("Mobrelle.rjs"), "\xB6offre,d,N ,4,R\r\n");

  // Of the three messages, promo is rejected by the sender rule and "offre du jour" by the subject
  // rule, which leaves Marie's message, hence "1 listed, 2 rejected".
  const CheckRun r = RunCheck(home.Path());
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.find("\tpromo@"), std::string::npos) << r.out;
  // Listed lines are tab-separated. The sender's name comes out in lower case, the Q-encoded
  // subject is decoded to UTF-8 "Café", and the date is written as day/month/year.
  EXPECT_NE(r.out.find("1\tmarie <marie@amis.test>\tCaf\xC3\xA9 dimanche\t10/12/2026 08:00:00\t"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\tMaison\t"), std::string::npos);
  EXPECT_NE(r.out.find("== Maison: 1 listed, 2 rejected\n"), std::string::npos) << r.out;
  EXPECT_EQ(server.MessageCount("jean"), 1u);
  // Both rejected messages are recorded, one found by its sender and one by its subject.
  const std::string history = ReadFileBytes(home.File("Mobrelle.his"));
  EXPECT_NE(history.find("promo@spam.test"), std::string::npos) << history;
  EXPECT_NE(history.find("offre du jour"), std::string::npos) << history;
  EXPECT_NE(ReadFileBytes(home.File("Mobrelle.rjs")).find(",5,"), std::string::npos);
  // A script run does not count as a first start of the window.
  EXPECT_EQ(IniFile(home.File("Mobrelle.ini")).ReadString("Mobrelle", "Version", ""), "");

  // Again: the kept message is listed again, nothing more is rejected.
  const CheckRun again = RunCheck(home.Path());
  // The rejected messages are gone from the server, so the second run finds only the kept one.
  EXPECT_EQ(again.code, 0) << again.err;
  EXPECT_NE(again.out.find("== Maison: 1 listed, 0 rejected\n"), std::string::npos) << again.out;
}

TEST_F(HeadlessCheckTest, UnreachableMailboxAndRunningWindow) {
  AddMailbox("Partie", "jean", 1);  // nothing listens on port 1 of loopback
  CheckRun r = RunCheck(home.Path());
  // Exit code 1 reports a mailbox that was not reached.
  EXPECT_EQ(r.code, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("== Partie: not reached: "), std::string::npos) << r.out;

  // The lock is keyed on the same home path. While it is held, --check exits with 2, writes
  // nothing to stdout, and explains on stderr.
  SingleInstance window(QString::fromStdString(home.Path()));
  ASSERT_TRUE(window.Acquire());
  r = RunCheck(home.Path());
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("Mobrelle is running"), std::string::npos) << r.err;
  EXPECT_TRUE(r.out.empty());
}

}  // namespace
}  // namespace mobrelle::test
