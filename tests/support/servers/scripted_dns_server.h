#pragma once
// A DNS server on loopback whose answers a test writes, for what a real server will not send on
// demand: a referral, an answer without recursion or authority, a cut answer, an answer whose
// records run past its end, SERVFAIL, REFUSED, silence, an answer that comes late. It runs in the
// test's own event loop, which the clients under test keep running while they wait, on 127.0.0.1
// and a free UDP port.

#include <QHostAddress>
#include <QUdpSocket>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mobrelle::test {

// One resource record of a reply. The owner is the question's name unless given.
struct DnsRecord {
  uint16_t type = 0;
  std::string rdata;  // as sent
  std::string owner;
};
DnsRecord MxRecord(uint16_t preference, const std::string& exchange);  // exchange "" is "."
DnsRecord ARecord(uint8_t a, uint8_t b, uint8_t c, uint8_t d);
DnsRecord NsRecord(const std::string& host);
DnsRecord SoaRecord();

// What the server sends back for one query.
struct DnsReply {
  int rcode = 0;
  bool ra = true, aa = false, tc = false;
  std::vector<DnsRecord> answers = {}, authority = {};
  int missingAnswers = 0;  // ANCOUNT claims that many answers more than the reply holds
  bool silent = false;     // no reply at all
  int delayMs = 0;
};

// The names and types of DNS queries.
inline constexpr uint16_t kQueryA = 1, kQueryMx = 15, kQueryAaaa = 28;

class ScriptedDnsServer {
 public:
  // Answers each query as `script` says for its type and name.
  using Script = std::function<DnsReply(uint16_t qtype, const std::string& qname)>;
  explicit ScriptedDnsServer(Script script);

  // Reports a failure to GoogleTest itself: use as ASSERT_TRUE(s.Start()).
  [[nodiscard]] bool Start();
  std::string Host() const { return "127.0.0.1"; }
  uint16_t Port() const { return socket_.localPort(); }

  struct Query {
    uint16_t type = 0;
    std::string name;
    std::string bytes;
  };
  const std::vector<Query>& Queries() const { return queries_; }

  // The reply built for query `index`, sent to where the latest query came from: an answer that
  // comes late, to a client that has asked something else since.
  void SendToLatest(size_t index, const DnsReply& reply);

 private:
  void Receive();

  Script script_;
  QUdpSocket socket_;
  std::vector<Query> queries_;
  QHostAddress peer_;
  uint16_t peerPort_ = 0;
};

// The bytes of the reply to `query` (a query datagram as received).
std::string BuildDnsReply(const std::string& query, const DnsReply& reply);

}  // namespace mobrelle::test
