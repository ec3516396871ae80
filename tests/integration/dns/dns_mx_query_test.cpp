/*
 * Tests DnsMxQuery against a local DNS server and a bare UDP socket. One query object is reused
 * for MX, missing-name, no-MX, null-MX, A and AAAA lookups, and its query id goes up by one per
 * lookup, reaching 7 after seven lookups. Lookup returns 0 once an answer is taken within the time
 * limit in milliseconds, and -1 otherwise. The second test checks that silence and a reply
 * carrying the wrong id neither complete the lookup nor fire OnRequestDone.
 */
#include "filters/dns/dns_mx_query.h"

#include <gtest/gtest.h>

#include <QNetworkDatagram>
#include <QUdpSocket>
#include <map>

#include "tests/support/servers/dns_server.h"

namespace mobrelle {
namespace {

// Answers with a negative tag are skipped. The multimap keys each exchange by its preference, so
// the comparison does not depend on the order of the answers and keeps equal preferences.
std::multimap<int, std::string> MxOf(const DnsMxQuery& q) {
  std::multimap<int, std::string> mx;
  for (int i = 0; i < q.AnswerCount(); ++i)
    if (q.AnswerTag(i) >= 0) mx.emplace(q.MxPreference(q.AnswerTag(i)), q.MxExchange(q.AnswerTag(i)));
  return mx;
}

TEST(DnsMxQuery, AnswersOfARealServer) {
  test::DnsServer server;
  server.AddMx("example.test", "mx1.example.test", 10);
  server.AddMx("example.test", "mx2.example.test", 20);
  server.AddMx("example.test", "backup.example.test", 100);
  server.AddA("nomx.test", "127.0.0.9");
  server.AddAaaa("v6.test", "2001:db8::25");
  server.AddMx("null.test", ".", 0);
  ASSERT_TRUE(server.Start());

  DnsMxQuery q;
  q.SetAddr(server.Host());
  q.SetPort(std::to_string(server.Port()));
  ASSERT_EQ(q.Lookup("example.test", 5000), 0);
  EXPECT_EQ(q.QueryId(), 1);
  EXPECT_EQ(MxOf(q), (std::multimap<int, std::string>{
                         {10, "mx1.example.test"}, {20, "mx2.example.test"}, {100, "backup.example.test"}}));

  ASSERT_EQ(q.Lookup("unknown.test", 5000), 0);
  // A DNS rcode of 3 means the name does not exist, and such a reply carries no answers.
  EXPECT_EQ(q.Response().rcode, 3);
  EXPECT_EQ(q.AnswerCount(), 0);
  EXPECT_EQ(q.QueryId(), 2);

  ASSERT_EQ(q.Lookup("nomx.test", 5000), 0);
  EXPECT_EQ(q.Response().rcode, 0);
  // The name has only an A record, so the MX lookup succeeds with an empty answer rather than an
  // error.
  EXPECT_TRUE(MxOf(q).empty());
  EXPECT_TRUE(q.Response().complete);

  ASSERT_EQ(q.Lookup("null.test", 5000), 0);
  // The null MX "." comes back as an empty exchange with preference 0.
  EXPECT_EQ(MxOf(q), (std::multimap<int, std::string>{{0, ""}}));

  // The addresses of a domain without MX, asked by the same object.
  ASSERT_EQ(q.Lookup("nomx.test", 5000, kDnsTypeA), 0);
  ASSERT_EQ(q.Response().a.size(), 1u);
  EXPECT_EQ(FormatIpv4(q.Response().a[0]), "127.0.0.9");
  ASSERT_EQ(q.Lookup("v6.test", 5000, kDnsTypeAaaa), 0);
  ASSERT_EQ(q.Response().aaaa.size(), 1u);
  // The address is written with all eight groups, without "::" shortening.
  EXPECT_EQ(FormatIpv6(q.Response().aaaa[0]), "2001:db8:0:0:0:0:0:25");
  ASSERT_EQ(q.Lookup("v6.test", 5000, kDnsTypeA), 0);
  EXPECT_TRUE(q.Response().a.empty());
  EXPECT_EQ(q.Response().rcode, 0);
  EXPECT_EQ(q.QueryId(), 7);
}

TEST(DnsMxQuery, SilenceAndStrangersNeverComplete) {
  // A server that reads and never answers, and a stranger that sends a forged answer.
  QUdpSocket silent;
  ASSERT_TRUE(silent.bind(QHostAddress("127.0.0.1"), 0));
  DnsMxQuery q;
  q.SetAddr("127.0.0.1");
  q.SetPort(std::to_string(silent.localPort()));
  int done = 0;
  q.OnRequestDone = [&](int) { ++done; };
  QObject::connect(&silent, &QUdpSocket::readyRead, [&] {
    QNetworkDatagram d = silent.receiveDatagram();
    QByteArray forged = d.data();
    // Byte 2 of the DNS header carries the response flag. It is set here so the echoed query reads
    // as an answer.
    forged[2] = char(0x81);
    forged[0] = char(forged[0] ^ 0x55);  // wrong id from the right server: ignored
    silent.writeDatagram(forged, d.senderAddress(), d.senderPort());
  });
  // The forged datagram is dropped, so the 500 ms limit runs out, and the callback never runs.
  EXPECT_EQ(q.Lookup("example.test", 500), -1);
  EXPECT_EQ(done, 0);
}

}  // namespace
}  // namespace mobrelle
