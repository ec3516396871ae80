// POP3 over TLS against a real Dovecot presenting certificates made at test time, and against a
// scripted server that fails the handshake. A refused certificate or a missing STLS must end the
// connection before any login is sent.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>
#include <optional>
#include <vector>

#include "polling/pop3/sync_pop3_cli.h"
#include "tests/support/servers/dovecot_server.h"
#include "tests/support/tls_files.h"

namespace mobrelle::test {
namespace {

using Kind = TlsFiles::Kind;

// The mailbox holds this one message, and each accepted case checks that the last line RETR
// delivers is its body line "Hello.".
const std::string kMessage = "From: Ann <ann@example.test>\r\nSubject: over TLS\r\n\r\nHello.\r\n";

// Whether the trace shows a login command: none may leave before TLS is up.
bool SentLogin(const std::vector<std::string>& trace) {
  // rfind with position 0 is a prefix test. Only lines that begin with "> USER", "> PASS" or ">
  // APOP" count, so a server line that merely contains those words does not.
  for (const std::string& l : trace)
    if (l.rfind("> USER", 0) == 0 || l.rfind("> PASS", 0) == 0 || l.rfind("> APOP", 0) == 0) return true;
  // An empty trace counts as no login.
  return false;
}

// Scans the Dovecot log for a successful login line. Both callers read it only after Stop().
bool LogShowsLogin(const DovecotServer& server) {
  for (const std::string& l : ReadLines(server.LogPath()))
    if (l.find("Login: user=") != std::string::npos) return true;
  return false;
}

// Which fingerprint the client is told to trust: none, the fingerprint of the certificate the
// server presents, or that of the self-signed certificate (kOther), which never matches the
// presented one in the row that uses it.
enum class Pin { kNone, kOwn, kOther };
// How the test's authority is made trusted: not at all, through the program's own variable, or
// through the one every OpenSSL program reads.
enum class Ca { kNone, kExtra, kSslCertFile };

// One parameterized run. Its name becomes the test name through the generator passed to
// INSTANTIATE_TEST_SUITE_P, so every name must be unique and a valid identifier.
struct Case {
  const char* name;
  Kind presented;
  TlsMode mode;
  const char* host;
  Ca ca;
  Pin pin;
  bool apop;
  const char* refusal;  // nullptr: the session opens; else a piece of the verification error
};

// A pin of the presented certificate turns a self-signed or wrong-host refusal into an open
// session. A pin of some other certificate leaves the host-name refusal in place
// (WrongHostAnotherFingerprint).
const Case kCases[] = {
    {"TrustedPop3s", Kind::kTrusted, TlsMode::Implicit, "localhost", Ca::kExtra, Pin::kNone, false, nullptr},
    {"TrustedStlsByAddressWithApop", Kind::kTrusted, TlsMode::StartTls, "127.0.0.1", Ca::kExtra, Pin::kNone, true,
     nullptr},
    {"TrustedThroughSslCertFile", Kind::kTrusted, TlsMode::StartTls, "localhost", Ca::kSslCertFile, Pin::kNone, false,
     nullptr},
    {"AuthorityNotTrusted", Kind::kTrusted, TlsMode::Implicit, "localhost", Ca::kNone, Pin::kNone, false, "issuer"},
    {"SelfSigned", Kind::kSelfSigned, TlsMode::Implicit, "localhost", Ca::kExtra, Pin::kNone, false, "self-signed"},
    {"SelfSignedStls", Kind::kSelfSigned, TlsMode::StartTls, "localhost", Ca::kExtra, Pin::kNone, false,
     "self-signed"},
    {"SelfSignedTrustedByFingerprint", Kind::kSelfSigned, TlsMode::StartTls, "localhost", Ca::kExtra, Pin::kOwn, true,
     nullptr},
    {"WrongHost", Kind::kWrongHost, TlsMode::Implicit, "localhost", Ca::kExtra, Pin::kNone, false, "host name"},
    {"WrongHostByAddress", Kind::kWrongHost, TlsMode::StartTls, "127.0.0.1", Ca::kExtra, Pin::kNone, false,
     "host name"},
    {"WrongHostAnotherFingerprint", Kind::kWrongHost, TlsMode::Implicit, "localhost", Ca::kExtra, Pin::kOther, false,
     "host name"},
    {"WrongHostTrustedByFingerprint", Kind::kWrongHost, TlsMode::Implicit, "localhost", Ca::kExtra, Pin::kOwn, false,
     nullptr},
    {"Expired", Kind::kExpired, TlsMode::Implicit, "localhost", Ca::kExtra, Pin::kNone, false, "expired"},
    {"AddressOnlyAsCommonName", Kind::kAddressAsCommonName, TlsMode::Implicit, "127.0.0.1", Ca::kExtra, Pin::kNone,
     false, "no IP address"},
};

// SSL_CERT_FILE for as long as it lives.
struct ScopedSslCertFile {
  // The variable is set for the whole process. The destructor unsets it rather than restoring an
  // earlier value.
  explicit ScopedSslCertFile(const std::string& file) { qputenv("SSL_CERT_FILE", QByteArray::fromStdString(file)); }
  ~ScopedSslCertFile() { qunsetenv("SSL_CERT_FILE"); }
};

// gtest finds this overload by argument lookup, so a failing case prints as its name instead of
// raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Pop3TlsTest : public ::testing::TestWithParam<Case> {};

TEST_P(Pop3TlsTest, VerifiesTheCertificateBeforeAnyLogin) {
  const Case& c = GetParam();
  TlsFiles files;
  // Creates the authority and every certificate kind; nothing below can run without them.
  ASSERT_TRUE(files.Make());
  DovecotServer server;
  server.AddUser("alice", "secret");
  server.AddMessage("alice", kMessage);
  // The server presents the certificate and key of the kind under test, on both its ports.
  server.UseCertificate(files.CertFile(c.presented), files.KeyFile(c.presented));
  ASSERT_TRUE(server.Start());
  // The scoped trust settings are optional so that at most one is active, chosen by c.ca. Both are
  // built before the client connects, and they live until the test body returns.
  std::optional<ScopedExtraCa> ca;
  std::optional<ScopedSslCertFile> sslCertFile;
  if (c.ca == Ca::kExtra) ca.emplace(files.CaFile());
  if (c.ca == Ca::kSslCertFile) sslCertFile.emplace(files.CaFile());

  TSyncPop3Cli cli;
  cli.Host = c.host;
  // Implicit TLS starts the handshake at once on the POP3S port. StartTls uses the plain port and
  // upgrades after STLS.
  cli.Port = c.mode == TlsMode::Implicit ? server.Pop3sPort() : server.Port();
  cli.Security = c.mode;
  cli.UserName = "alice";
  cli.PassWord = "secret";
  cli.Timeout = 10;
  if (c.pin == Pin::kOwn) cli.TrustedFingerprint = files.Fingerprint(c.presented);
  if (c.pin == Pin::kOther) cli.TrustedFingerprint = files.Fingerprint(Kind::kSelfSigned);
  std::vector<std::string> trace;
  // Every line the client displays is kept, so SentLogin and the implicit-mode check below can
  // inspect what was sent.
  cli.OnDisplay = [&](TSyncPop3Cli*, const std::string& l) { trace.push_back(l); };

  // For APOP the && stops after a failed ConnectSync, so APopSync runs only on an open connection.
  // The other cases let OpenSync do the whole opening.
  const bool open = c.apop ? cli.ConnectSync() && cli.APopSync() : cli.OpenSync();
  // A null refusal means the session must open encrypted, list one message and retrieve it.
  if (!c.refusal) {
    ASSERT_TRUE(open) << cli.ErrorMessage();
    EXPECT_TRUE(cli.Encrypted());
    EXPECT_FALSE(cli.CertificateRefused());
    ASSERT_TRUE(cli.StatSync());
    EXPECT_EQ(cli.MsgCount(), 1);
    cli.MsgNum = 1;
    std::vector<std::string> lines;
    // Called once per message line; LastResponse holds that line at the time of the call.
    cli.OnMessageLine = [&](TSyncPop3Cli* p) { lines.push_back(p->LastResponse()); };
    ASSERT_TRUE(cli.RetrSync());
    EXPECT_EQ(lines.back(), "Hello.");
    EXPECT_TRUE(cli.QuitSync());
    return;
  }
  // From here on the certificate must have been refused and the connection closed.
  EXPECT_FALSE(open);
  EXPECT_FALSE(cli.Connected());
  EXPECT_FALSE(cli.Encrypted());
  const std::string& error = cli.ErrorMessage();
  EXPECT_NE(error.find("certificate"), std::string::npos) << error;
  EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
  // The error text must carry the fingerprint of the presented certificate, which can then be
  // pinned as in the kOwn rows.
  EXPECT_NE(error.find(files.Fingerprint(c.presented)), std::string::npos) << error;
  // ASSERT rather than EXPECT, because the next line dereferences the result.
  ASSERT_TRUE(cli.CertificateRefused());
  const RefusedCertificate& r = *cli.CertificateRefused();
  EXPECT_EQ(r.Fingerprint, files.Fingerprint(c.presented));
  EXPECT_NE(r.Error.find(c.refusal), std::string::npos) << r.Error;
  EXPECT_FALSE(r.Subject.empty());
  EXPECT_FALSE(r.Issuer.empty());
  EXPECT_FALSE(r.NotBefore.empty());
  EXPECT_FALSE(r.NotAfter.empty());
  // The expired certificate's end date must be reported in this fixed UTC format.
  if (c.presented == Kind::kExpired) {
    EXPECT_EQ(r.NotAfter, "2020-02-01 00:00:00 UTC");
  }
  EXPECT_FALSE(SentLogin(trace));
  // Nothing at all after the handshake: not even QUIT.
  if (c.mode == TlsMode::Implicit) {
    // With implicit TLS the handshake comes first, so no line the client sent ("> " prefix) may
    // appear at all. With STLS, CAPA and STLS legitimately precede the handshake, so the check is
    // skipped.
    for (const std::string& l : trace) EXPECT_NE(l.rfind("> ", 0), 0u) << l;
  }
  // Stopped before reading its log, so the login search sees the whole session.
  server.Stop();
  EXPECT_FALSE(LogShowsLogin(server));
}

INSTANTIATE_TEST_SUITE_P(Certificates, Pop3TlsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(Pop3Tls, ServerWithoutStlsGetsNoLogin) {
  DovecotServer server;
  server.AddUser("alice", "secret");
  // Without TLS the server does not offer STLS, so a StartTls client has nothing to upgrade with.
  server.SetTls(false);
  ASSERT_TRUE(server.Start());
  TSyncPop3Cli cli;
  cli.Host = server.Host();
  cli.Port = server.Port();
  cli.Security = TlsMode::StartTls;
  cli.UserName = "alice";
  cli.PassWord = "secret";
  std::vector<std::string> trace;
  cli.OnDisplay = [&](TSyncPop3Cli*, const std::string& l) { trace.push_back(l); };
  EXPECT_FALSE(cli.OpenSync());
  EXPECT_FALSE(cli.Connected());
  // The error must name STLS. No certificate was ever seen, so none is reported as refused.
  EXPECT_NE(cli.ErrorMessage().find("STLS"), std::string::npos) << cli.ErrorMessage();
  EXPECT_FALSE(cli.CertificateRefused());
  EXPECT_FALSE(SentLogin(trace));
  // An APOP session is refused the same way.
  trace.clear();
  // APopSync is still called after the failed connect, to show that it sends nothing either.
  EXPECT_FALSE(cli.ConnectSync());
  EXPECT_FALSE(cli.APopSync());
  EXPECT_FALSE(SentLogin(trace));
  server.Stop();
  EXPECT_FALSE(LogShowsLogin(server));

  // The same server in plain mode still logs in as before.
  DovecotServer plain;
  plain.AddUser("alice", "secret");
  plain.SetTls(false);
  ASSERT_TRUE(plain.Start());
  // The same client object is reused. Host stays as set for the first server; only the port and
  // security change.
  cli.Port = plain.Port();
  cli.Security = TlsMode::Plain;
  EXPECT_TRUE(cli.OpenSync()) << cli.ErrorMessage();
  EXPECT_FALSE(cli.Encrypted());
  EXPECT_TRUE(cli.QuitSync());
}

// A server that speaks POP3 up to the handshake (for STLS: greeting, CAPA with STLS, "+OK" to STLS),
// then drops the connection at the first handshake bytes or stays silent. Every line it received
// before the handshake is kept.
class HandshakeFaultServer : public QObject {
 public:
  // listen() without a port lets the system pick a free loopback port, which Port() reports.
  HandshakeFaultServer(bool stls, bool drop) : stls_(stls), drop_(drop) {
    server_.listen(QHostAddress::LocalHost);
    // One signal may stand for several pending connections, so all of them are drained.
    QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) Serve(s);
    });
  }
  quint16 Port() const { return server_.serverPort(); }
  // Only lines read before the handshake are recorded; the test compares them after OpenSync
  // returns.
  std::vector<std::string> lines;

 private:
  void Serve(QTcpSocket* s) {
    // The flag is shared through shared_ptr because the lambda outlives this call. For POP3S it
    // starts true, since the client's first bytes are already the handshake.
    auto handshake = std::make_shared<bool>(!stls_);
    // The greeting is sent only for STLS; an implicit-TLS client expects the server to stay quiet
    // until it speaks.
    if (stls_) s->write("+OK ready <1.2@fault.test>\r\n");
    QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, handshake] {
      if (*handshake) {
        // The handshake bytes are discarded. With drop_ the socket is aborted; otherwise the
        // connection stays open without an answer, and the client must time out.
        s->readAll();
        if (drop_) s->abort();
        return;
      }
      while (s->canReadLine()) {
        const std::string line = s->readLine().trimmed().toStdString();
        lines.push_back(line);
        // The capability list ends with ".", advertises STLS and so lets the client go on to send
        // STLS.
        if (line == "CAPA") s->write("+OK\r\nUSER\r\nSTLS\r\n.\r\n");
        if (line == "STLS") {
          s->write("+OK go ahead\r\n");
          *handshake = true;
          // Stops reading lines after STLS; later bytes are treated as handshake on the next
          // readyRead.
          return;
        }
      }
    });
  }
  QTcpServer server_;
  bool stls_, drop_;
};

// Sums user and system CPU time of the whole process. For example, 1 s + 400000 µs user and 0 s +
// 300000 µs system give 1 + 700000 / 1e6 = 1.7.
double CpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

TEST(Pop3Tls, HandshakeDroppedOrSilentFailsWithoutLogin) {
  struct Fault {
    bool stls, drop;
  };
  // All four combinations of POP3S or STLS with a dropped or silent handshake.
  for (const Fault f : {Fault{false, true}, Fault{true, true}, Fault{false, false}, Fault{true, false}}) {
    SCOPED_TRACE(std::string(f.stls ? "STLS, " : "POP3S, ") + (f.drop ? "dropped" : "silent"));
    HandshakeFaultServer server(f.stls, f.drop);
    TSyncPop3Cli cli;
    cli.Host = "127.0.0.1";
    cli.Port = server.Port();
    cli.Security = f.stls ? TlsMode::StartTls : TlsMode::Implicit;
    cli.UserName = "alice";
    cli.PassWord = "secret";
    // One second, which the silent cases measure against (at least 900 ms elapsed).
    cli.Timeout = 1;
    QElapsedTimer clock;
    clock.start();
    const double cpu = CpuSeconds();
    EXPECT_FALSE(cli.OpenSync());
    EXPECT_FALSE(cli.Connected());
    // Every case must end well within ten seconds.
    EXPECT_LT(clock.elapsed(), 10000);
    if (f.drop) {
      EXPECT_NE(cli.ErrorMessage().find("TLS"), std::string::npos) << cli.ErrorMessage();
    } else {
      EXPECT_EQ(cli.ErrorMessage(), "426 Timeout");
      EXPECT_GE(clock.elapsed(), 900);
      // The wait for a silent server sleeps: far less CPU than the second it lasted.
      EXPECT_LT(CpuSeconds() - cpu, 0.5);
    }
    // The STLS server records only CAPA and STLS. The POP3S server sees handshake bytes only, so
    // it records nothing.
    EXPECT_EQ(server.lines, f.stls ? std::vector<std::string>({"CAPA", "STLS"}) : std::vector<std::string>());
  }
}

}  // namespace
}  // namespace mobrelle::test
