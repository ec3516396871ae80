// "mobrelle --check" against Dovecot over TLS: a refused certificate is told on the "not reached"
// line with its error and fingerprint, the script fails, and the server never sees a login.
#include <gtest/gtest.h>

#include <optional>

#include "app/core/ini_file.h"
#include "app/mailbox_list_model.h"
#include "tests/support/check_program.h"
#include "tests/support/servers/dovecot_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tls_files.h"

namespace mobrelle::test {
namespace {

using Kind = TlsFiles::Kind;

// Same runner as the plain check tests: the built program against one home folder.
CheckRun RunCheck(const std::string& home) { return RunCheckProgram(MOBRELLE_BIN_DIR, home); }

// The fingerprint as a user may paste it: upper case with colons.
std::string Pasted(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i < hex.size(); i += 2) {
    if (i) out += ':';
    for (size_t k = i; k < i + 2 && k < hex.size(); ++k) out += static_cast<char>(std::toupper(hex[k]));
  }
  return out;
}

struct Case {
  const char* name;
  Kind presented;
  int security;  // Pop3Securite
  bool pinned;   // Pop3Empreinte holds the presented certificate's fingerprint
  bool serverTls;
  // A case counts as reached when this text contains "listed". That decides the expected exit code
  // and whether a login may appear in the server log.
  const char* line;  // expected piece of the "== Boite: " line
};

// gtest calls this to print the parameter in failure messages, so a case shows by its name instead
// of raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Pinning the presented fingerprint lets the self-signed and wrong-host certificates through.
// NoStls fails before any certificate is shown.
const Case kCases[] = {
    {"TrustedPop3s", Kind::kTrusted, 2, false, true, "1 listed, 0 rejected"},
    {"TrustedStls", Kind::kTrusted, 1, false, true, "1 listed, 0 rejected"},
    {"SelfSignedPop3s", Kind::kSelfSigned, 2, false, true, "not reached: TLS certificate refused: "},
    {"SelfSignedPinned", Kind::kSelfSigned, 2, true, true, "1 listed, 0 rejected"},
    {"WrongHostStls", Kind::kWrongHost, 1, false, true, "not reached: TLS certificate refused: "},
    {"WrongHostPinned", Kind::kWrongHost, 1, true, true, "1 listed, 0 rejected"},
    {"NoStls", Kind::kTrusted, 1, false, false, "not reached: -ERR The server does not offer STLS"},
};

class HeadlessTlsTest : public ::testing::TestWithParam<Case> {};

TEST_P(HeadlessTlsTest, ReachesOrTellsWhyWithoutLogin) {
  const Case& c = GetParam();
  TlsFiles files;
  ASSERT_TRUE(files.Make());
  DovecotServer server;
  server.AddUser("jean", "pw");
  server.AddMessage("jean", "From: Marie <marie@amis.test>\r\nTo: jean@maison.test\r\nSubject: salut\r\n\r\nx\r\n");
  server.UseCertificate(files.CertFile(c.presented), files.KeyFile(c.presented));
  server.SetTls(c.serverTls);
  ASSERT_TRUE(server.Start());
  // This lives until the test ends, so the CA is still in place when the program runs further
  // down.
  ScopedExtraCa ca(files.CaFile());  // handed down to the program through its environment

  TempDir home;
  {
    IniFile ini(home.File("Mobrelle.ini"));
    MailboxListModel boxes(ini);
    boxes.LoadAll({});
    MailboxFields f;
    f.Label = "Boite";
    f.UserName = "jean";
    // The program checks the certificate against this name, so the wrong-host certificate is
    // refused unless it is pinned.
    f.Host = "localhost";
    f.Password = "pw";
    f.IntervalText = "300";
    f.Pop3Securite = c.security;
    // With security 2 the program connects to the POP3S port. With 1 it uses the plain port and
    // asks for STLS.
    f.Pop3Port = c.security == 2 ? server.Pop3sPort() : server.Port();
    ASSERT_TRUE(boxes.Create(f));
    if (c.pinned) ini.WriteString("Boite", "Pop3Empreinte", Pasted(files.Fingerprint(c.presented)));
  }

  const CheckRun r = RunCheck(home.Path());
  const size_t at = r.out.find("== Boite: ");
  ASSERT_NE(at, std::string::npos) << r.out << r.err;
  // If there is no newline, find returns npos, and substr then takes the rest of the output.
  const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
  EXPECT_NE(line.find(c.line), std::string::npos) << line;
  const bool reached = std::string(c.line).find("listed") != std::string::npos;
  EXPECT_EQ(r.code, reached ? 0 : 1) << r.out << r.err;
  // Only a server that offers TLS shows a certificate whose error and fingerprint the line must
  // report.
  if (!reached && c.serverTls) {
    EXPECT_NE(line.find("certificate"), std::string::npos) << line;
    EXPECT_NE(line.find(files.Fingerprint(c.presented)), std::string::npos) << line;
  }
  // The server is stopped before its log is read, so the log is read once the server has finished.
  server.Stop();
  bool login = false;
  // A refused or missing TLS step must end the session before any credentials are sent.
  for (const std::string& l : ReadLines(server.LogPath())) login = login || l.find("Login: user=") != std::string::npos;
  EXPECT_EQ(login, reached);
}

// Each case's name becomes the test's suffix, so a failure reads like ".../TrustedPop3s".
INSTANTIATE_TEST_SUITE_P(Servers, HeadlessTlsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mobrelle::test
