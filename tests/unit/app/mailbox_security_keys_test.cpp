// Pop3Securite, Pop3Port and Pop3Empreinte of a mailbox section: read into the client, written only
// when they differ from what their absence means, kept through every rewrite, and a port that was
// the default of one security following a change to another.
#include <gtest/gtest.h>

#include "app/core/ini_file.h"
#include "app/mailbox_list_model.h"
#include "tests/support/temp_dir.h"

namespace mobrelle {
namespace {

using test::TempDir;
using test::WriteFileBytes;

const std::string kPin = "5e7f2e6fd461d87a3ed89dc749c0e7e12d9655805b9ed4041d0d1184b1589056";

MailboxFields Fields(const std::string& label) {
  MailboxFields f;
  f.Label = label;
  f.UserName = "alice";
  f.Host = "pop.example.test";
  f.Password = "pw";
  f.IntervalText = "60";
  return f;
}

class MailboxSecurityKeys : public ::testing::Test {
 protected:
  bool Has(const std::string& section, const std::string& key) {
    for (const std::string& k : ini.ReadSection(section))
      if (k == key) return true;
    return false;
  }
  TempDir dir;
  std::string path = dir.File("Mobrelle.ini");
  IniFile ini{path};
};

TEST_F(MailboxSecurityKeys, ReadWithTheirDefaults) {
  struct Row {
    const char* keys;
    TlsMode security;
    int port;
    std::string pin;
  };
  const Row rows[] = {
      {"", TlsMode::Plain, 110, ""},
      {"Pop3Securite=1\r\n", TlsMode::StartTls, 110, ""},
      {"Pop3Securite=2\r\n", TlsMode::Implicit, 995, ""},
      {"Pop3Securite=2\r\nPop3Port=1995\r\n", TlsMode::Implicit, 1995, ""},
      {"Pop3Securite=7\r\n", TlsMode::Implicit, 995, ""},  // unknown: the strictest, never clear text
      // Any case and colons are accepted; what is not a fingerprint trusts nothing.
      {"Pop3Empreinte=5E:7F:2E:6F:D4:61:D8:7A:3E:D8:9D:C7:49:C0:E7:E1:2D:96:55:80:5B:9E:D4:04:1D:0D:11:84:B1:58:90:56\r\n",
       TlsMode::Plain, 110, kPin},
      {"Pop3Empreinte=5e7f\r\n", TlsMode::Plain, 110, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.keys);
    WriteFileBytes(path, std::string("[B]\r\nPop3ID=a\r\n") + r.keys);
    MailboxListModel m(ini);
    m.LoadAll({"B"});
    const TSyncPop3Cli& c = *m.Record(0).Client;
    EXPECT_EQ(c.Security, r.security);
    EXPECT_EQ(c.Port, r.port);
    EXPECT_EQ(c.TrustedFingerprint, r.pin);
  }
}

TEST_F(MailboxSecurityKeys, SurviveEveryRewrite) {
  WriteFileBytes(path,
                 "[A]\r\nPop3ID=a\r\nPop3Securite=1\r\nPop3Port=2110\r\nPop3Empreinte=" + kPin +
                     "\r\n[B]\r\nPop3ID=b\r\nPop3Securite=2\r\nPop3Empreinte=not one\r\n[C]\r\nPop3ID=c\r\n");
  MailboxListModel m(ini);
  m.LoadAll({"A", "B", "C"});
  m.MoveDown(0);
  m.SaveOrder();
  ASSERT_TRUE(m.Modify(0, Fields("B")));  // what the editor leaves unset stays as it was
  EXPECT_EQ(ini.ReadInteger("A", "Pop3Securite", -1), 1);
  EXPECT_EQ(ini.ReadInteger("A", "Pop3Port", -1), 2110);
  EXPECT_EQ(ini.ReadString("A", "Pop3Empreinte", ""), kPin);
  EXPECT_EQ(ini.ReadInteger("B", "Pop3Securite", -1), 2);
  EXPECT_FALSE(Has("B", "Pop3Port"));  // the default of its security
  EXPECT_EQ(ini.ReadString("B", "Pop3Empreinte", ""), "not one");
  // A plain mailbox on the usual port gets none of them.
  for (const char* key : {"Pop3Securite", "Pop3Port", "Pop3Empreinte"}) EXPECT_FALSE(Has("C", key)) << key;
}

TEST_F(MailboxSecurityKeys, PortFollowsTheSecurityUnlessTyped) {
  struct Step {
    std::optional<int> security, port;
    int wantPort;
    bool portWritten;
  };
  // One mailbox through a series of edits.
  const Step steps[] = {
      {2, std::nullopt, 995, false},  // a new mailbox on SSL/TLS
      {1, std::nullopt, 110, false},  // the default port follows
      {1, 1110, 1110, true},          // typed by the user
      {2, std::nullopt, 1110, true},  // a typed port stays
      {0, 0, 110, false},             // 0: back to the default
      {2, 110, 995, false},           // the editor hands back the old default: it follows too
  };
  MailboxListModel m(ini);
  bool created = false;
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.security.value_or(-1)) + " " + std::to_string(s.port.value_or(-1)));
    MailboxFields f = Fields("A");
    f.Pop3Securite = s.security;
    f.Pop3Port = s.port;
    ASSERT_TRUE(created ? m.Modify(0, f) : m.Create(f));
    created = true;
    EXPECT_EQ(m.Record(0).Client->Port, s.wantPort);
    EXPECT_EQ(Has("A", "Pop3Port"), s.portWritten);
    EXPECT_EQ(Has("A", "Pop3Securite"), *s.security != 0);
  }
}

TEST_F(MailboxSecurityKeys, TrustingACertificateWritesItAtOnce) {
  MailboxListModel m(ini);
  ASSERT_TRUE(m.Create(Fields("A")));
  EXPECT_FALSE(m.TrustCertificate(0, "zz"));
  EXPECT_FALSE(Has("A", "Pop3Empreinte"));
  ASSERT_TRUE(m.TrustCertificate(0, "5E:7F:2E:6F:D4:61:D8:7A:3E:D8:9D:C7:49:C0:E7:E1:2D:96:55:80:5B:9E:D4:04:1D:0D:11:84:B1:58:90:56"));
  EXPECT_EQ(ini.ReadString("A", "Pop3Empreinte", ""), kPin);
  EXPECT_EQ(m.Record(0).Client->TrustedFingerprint, kPin);
  ASSERT_TRUE(m.TrustCertificate(0, ""));  // forgotten
  EXPECT_FALSE(Has("A", "Pop3Empreinte"));
  EXPECT_TRUE(m.Record(0).Client->TrustedFingerprint.empty());
}

}  // namespace
}  // namespace mobrelle
