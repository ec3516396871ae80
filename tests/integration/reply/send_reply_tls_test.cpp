// The reply and the settings' test message over TLS, with the security and port kept beside
// SMTPServeur, against a real Postfix.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include "app/core/ini_file.h"
#include "app/core/status_log.h"
#include "filters/reply/send_reply.h"
#include "tests/support/servers/postfix_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tls_files.h"

namespace mobrelle {
namespace {

using Kind = test::TlsFiles::Kind;

// Polls the delivered list in 50 ms event-loop slices until count is reached or 10 s pass. It
// returns the last count, so the caller's comparison shows a shortfall.
size_t AwaitDelivered(const test::PostfixServer& server, const std::string& address, size_t count) {
  QElapsedTimer t;
  t.start();
  size_t got = server.Delivered(address).size();
  while (got < count && t.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    got = server.Delivered(address).size();
  }
  return got;
}

// An empty ini means security 0, whose port is 25.
TEST(ReplySettingsSecurity, PortFollowsTheSecurityAndKeysStayAbsentAtTheirDefault) {
  test::TempDir dir;
  IniFile ini(dir.File("Mobrelle.ini"));
  ReplySettings s;
  s.Load(ini);
  EXPECT_EQ(s.SMTPSecurite, 0);
  EXPECT_EQ(s.EffectiveSmtpPort(), 25);
  struct Row {
    int security, port;
    int savedPort;
    bool portKey;
  };
  // Port 0 saves the default of the chosen security (1 → 587, 2 → 465), and no SMTPPort key is
  // written. Only a non-default port such as 2465 writes the key, and the security key appears
  // only when nonzero.
  for (const Row r : {Row{1, 0, 587, false}, Row{2, 0, 465, false}, Row{2, 2465, 2465, true}, Row{0, 25, 25, false}}) {
    SCOPED_TRACE(std::to_string(r.security) + " " + std::to_string(r.port));
    s.SMTPSecurite = r.security;
    s.SMTPPort = r.port;
    s.SMTPSecuriteModified = s.SMTPPortModified = true;
    s.Save(ini);
    EXPECT_EQ(SavedSmtpSecurity(ini), r.security);
    EXPECT_EQ(SavedSmtpPort(ini), r.savedPort);
    EXPECT_EQ(ini.ReadString("Mobrelle", "SMTPPort", "none") != "none", r.portKey);
    EXPECT_EQ(ini.ReadString("Mobrelle", "SMTPSecurite", "none") != "none", r.security != 0);
    // A fresh load proves the saved values alone give the same effective port.
    ReplySettings again;
    again.Load(ini);
    EXPECT_EQ(again.EffectiveSmtpPort(), r.savedPort);
  }
}

TEST(SendReplyTls, ReplyAndTestMessageGoOverTls) {
  test::TlsFiles files;
  ASSERT_TRUE(files.Make());
  test::PostfixServer server;
  server.AddMailbox("spammer@example.test");
  server.AddMailbox("me@example.test");
  server.UseTls(files.CertFile(Kind::kTrusted), files.KeyFile(Kind::kTrusted));
  ASSERT_TRUE(server.Start());
  // The test authority is trusted for the rest of the test, so the trusted certificate verifies.
  test::ScopedExtraCa ca(files.CaFile());

  // The reply: STARTTLS on the saved port.
  test::TempDir dir;
  IniFile ini(dir.File("Mobrelle.ini"));
  ini.WriteString("Mobrelle", "SMTPServeur", "localhost");
  ini.WriteInteger("Mobrelle", "SMTPSecurite", 1);
  ini.WriteInteger("Mobrelle", "SMTPPort", server.Port());
  ReplySettings current;
  current.Load(ini);
  StatusLog log;
  std::vector<std::string> boxes;
  const ReplyMessage spam{"spammer@example.test", "promo", "me@example.test", ""};
  // The callback collects any message box text; a successful send shows none, and panel 1 starts
  // with the server's 250 reply.
  SendReply("oa", spam, current, ini, log, [&](const std::string& t) { boxes.push_back(t); });
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(log.Panel(1).substr(0, 5), " 250 ") << log.Panel(1);
  EXPECT_EQ(AwaitDelivered(server, "spammer@example.test", 1), 1u);

  // The test message, with the settings as typed: TLS from the first byte on the port typed.
  ReplySettings typed = current;
  typed.SMTPServeur = "127.0.0.1";
  typed.SMTPSecurite = 2;
  typed.SMTPPort = server.SmtpsPort();
  SmtpTestUi ui;
  // Answers the address prompt without any user interface.
  ui.AskAddress = [](const std::string&, const std::string&) { return std::string("me@example.test"); };
  const std::string label = TestSmtpSettings(typed, ui);
  // The label holds the server's replies separated by CRLF; a line starting "250 " shows the
  // message was accepted.
  EXPECT_NE(label.find("\r\n250 "), std::string::npos) << label;
  EXPECT_EQ(AwaitDelivered(server, "me@example.test", 1), 1u);

  // Without the authority the certificate is refused, and the label says why.
  {
    // An empty authority file leaves the test authority untrusted inside this block.
    test::ScopedExtraCa none("");
    const std::string refused = TestSmtpSettings(typed, ui);
    EXPECT_NE(refused.find("certificate"), std::string::npos) << refused;
  }
}

}  // namespace
}  // namespace mobrelle
