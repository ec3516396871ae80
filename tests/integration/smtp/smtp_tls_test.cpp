// The SMTP client over TLS against a real Postfix presenting certificates made at test time:
// STARTTLS (RFC 3207) and TLS from the first byte. A refused certificate or a missing STARTTLS ends
// the session before any MAIL.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

#include "filters/smtp/smtp_client.h"
#include "tests/support/servers/postfix_server.h"
#include "tests/support/servers/scripted_smtp_server.h"
#include "tests/support/tls_files.h"

namespace mobrelle {
namespace {

using Kind = test::TlsFiles::Kind;

// Postfix's line for the end of a session counts the commands it received ("ehlo=2 starttls=1
// mail=1 ..."); it is written by another process, so it is waited for (bounded).
std::string SessionSummary(const test::PostfixServer& server) {
  QElapsedTimer t;
  t.start();
  for (;;) {
    for (const std::string& l : test::ReadLines(server.LogPath()))
      if (l.find("disconnect from") != std::string::npos) return l;
    if (t.elapsed() > 10000) return {};
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
}

struct Case {
  const char* name;
  Kind presented;  // kTrusted without a certificate: a server that offers no TLS at all
  bool serverTls;
  TlsMode mode;
  const char* host;
  const char* refusal;  // nullptr: the mail goes through
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    {"StartTls", Kind::kTrusted, true, TlsMode::StartTls, "localhost", nullptr},
    {"ImplicitByAddress", Kind::kTrusted, true, TlsMode::Implicit, "127.0.0.1", nullptr},
    {"StartTlsSelfSigned", Kind::kSelfSigned, true, TlsMode::StartTls, "localhost", "self-signed"},
    {"ImplicitWrongHost", Kind::kWrongHost, true, TlsMode::Implicit, "localhost", "host name"},
    {"StartTlsExpired", Kind::kExpired, true, TlsMode::StartTls, "127.0.0.1", "expired"},
    {"NoStartTlsOffered", Kind::kTrusted, false, TlsMode::StartTls, "localhost", "does not offer STARTTLS"},
};

class SmtpTlsTest : public ::testing::TestWithParam<Case> {};

TEST_P(SmtpTlsTest, MailOnlyOverAVerifiedConnection) {
  const Case& c = GetParam();
  test::TlsFiles files;
  ASSERT_TRUE(files.Make());
  test::PostfixServer server;
  server.AddMailbox("known@example.test");
  if (c.serverTls) server.UseTls(files.CertFile(c.presented), files.KeyFile(c.presented));
  ASSERT_TRUE(server.Start());
  test::ScopedExtraCa ca(files.CaFile());

  SmtpClient client;
  client.Host = c.host;
  client.Port = std::to_string(c.mode == TlsMode::Implicit ? server.SmtpsPort() : server.Port());
  client.Security = c.mode;
  client.SignOn = "client.test";
  client.FromAddr = "me@sender.test";
  client.RcptName = {"known@example.test"};
  client.Message.from = "me@sender.test";
  client.Message.subject = "over TLS";
  client.Message.lines = {"Hello."};
  const bool sent = client.Open() && client.Mail();
  if (!c.refusal) {
    EXPECT_TRUE(sent) << client.LastResponse();
    EXPECT_TRUE(client.Encrypted());
    EXPECT_TRUE(client.Quit());
    const std::string summary = SessionSummary(server);
    EXPECT_NE(summary.find(" mail=1"), std::string::npos) << summary;
    if (c.mode == TlsMode::StartTls) {
      EXPECT_NE(summary.find(" starttls=1"), std::string::npos) << summary;
    }
    return;
  }
  EXPECT_FALSE(sent);
  EXPECT_FALSE(client.Connected());
  EXPECT_NE(client.LastResponse().find(c.refusal), std::string::npos) << client.LastResponse();
  if (c.serverTls) {
    ASSERT_TRUE(client.CertificateRefused());
    EXPECT_EQ(client.CertificateRefused()->Fingerprint, files.Fingerprint(c.presented));
    EXPECT_NE(client.LastResponse().find("certificate"), std::string::npos) << client.LastResponse();
  }
  const std::string summary = SessionSummary(server);
  EXPECT_FALSE(summary.empty());
  EXPECT_EQ(summary.find("mail="), std::string::npos) << summary;
  EXPECT_EQ(summary.find("auth="), std::string::npos) << summary;
}

INSTANTIATE_TEST_SUITE_P(Certificates, SmtpTlsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Servers that misbehave around STARTTLS: none of them may get a MAIL.
TEST(SmtpTls, StartTlsRefusedOrFollowedByInjectedRepliesStopsTheSession) {
  struct Row {
    const char* name;
    test::ScriptedSmtpServer::Reply starttls;
    std::vector<const char*> errors;  // one of them
  };
  const Row rows[] = {
      {"refused", {"454 4.7.0 TLS not available"}, {"454"}},
      // A reply sent ahead of the handshake would be read as the server's word inside TLS. Caught
      // when it came with the 220; when it comes later, the handshake fails on it.
      {"injected", {"220 go ahead", "250 injected"}, {"Unexpected data", "TLS handshake failed"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    test::ScriptedSmtpServer server;
    server.SetReply("EHLO", {"250-scripted.test", "250 STARTTLS"});
    server.SetReply("STARTTLS", r.starttls);
    ASSERT_TRUE(server.Start());
    SmtpClient c;
    c.Host = server.Host();
    c.Port = std::to_string(server.Port());
    c.Security = TlsMode::StartTls;
    c.FromAddr = "me@sender.test";
    c.RcptName = {"known@example.test"};
    EXPECT_FALSE(c.Open() && c.Mail());
    EXPECT_FALSE(c.Connected());
    bool told = false;
    for (const char* e : r.errors) told = told || c.LastResponse().find(e) != std::string::npos;
    EXPECT_TRUE(told) << c.LastResponse();
    for (const std::string& l : server.ReceivedLines()) EXPECT_EQ(l.rfind("MAIL", 0), std::string::npos) << l;
  }
}

// A server that answers STARTTLS with 220 and then says nothing more: the handshake is bounded by
// the step's time limit, and the wait sleeps.
TEST(SmtpTls, SilentHandshakeTimesOut) {
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  QObject::connect(&server, &QTcpServer::newConnection, [&server] {
    QTcpSocket* s = server.nextPendingConnection();
    auto quiet = std::make_shared<bool>(false);
    s->write("220 silent.test ESMTP\r\n");
    QObject::connect(s, &QTcpSocket::readyRead, s, [s, quiet] {
      while (!*quiet && s->canReadLine()) {
        const QByteArray line = s->readLine().trimmed().toUpper();
        if (line.startsWith("EHLO")) s->write("250-silent.test\r\n250 STARTTLS\r\n");
        if (line == "STARTTLS") {
          s->write("220 go ahead\r\n");
          *quiet = true;
        }
      }
      if (*quiet) s->readAll();
    });
  });
  SmtpClient c;
  c.Host = "127.0.0.1";
  c.Port = std::to_string(server.serverPort());
  c.Security = TlsMode::StartTls;
  c.Timeout = 1;
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(c.Open());
  EXPECT_EQ(c.ErrorCode(), 426);
  EXPECT_GE(clock.elapsed(), 900);
  EXPECT_LT(clock.elapsed(), 10000);
  EXPECT_FALSE(c.Encrypted());
}

}  // namespace
}  // namespace mobrelle
