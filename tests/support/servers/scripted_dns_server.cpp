/*
 * Answers DNS queries on a UDP socket in the caller's Qt event loop: Receive parses each
 * datagram's question, records it, asks the test's script for a DnsReply and sends the bytes
 * BuildDnsReply makes from the query and that reply, at once or after a delay. The record helpers
 * build rdata in wire form, and SendToLatest reuses a recorded query to answer later.
 */
#include "tests/support/servers/scripted_dns_server.h"

#include <gtest/gtest.h>

#include <QNetworkDatagram>
#include <QTimer>

namespace mobrelle::test {
namespace {

// Big-endian, as every 16-bit field of a DNS message: 0x1234 appends 0x12, then 0x34.
void Put16(std::string& s, unsigned v) {
  s += static_cast<char>((v >> 8) & 0xFF);
  s += static_cast<char>(v & 0xFF);
}

// Each label gets a length byte before it: "ns.test" becomes 2 'n' 's' 4 't' 'e' 's' 't' 0, and an
// empty name is only the closing zero, the root.
std::string EncodeName(const std::string& name) {
  std::string out;
  size_t start = 0;
  while (start < name.size()) {
    size_t dot = name.find('.', start);
    if (dot == std::string::npos) dot = name.size();
    out += static_cast<char>(dot - start);
    out += name.substr(start, dot - start);
    start = dot + 1;
  }
  return out + '\0';
}

// End of the question of a query, and its name and type; 0 when the query is malformed.
size_t ReadQuestion(const std::string& q, std::string& name, uint16_t& type) {
  // The question starts after the 12-byte header; the 128-label bound ends the loop on a malformed
  // name, and the 5 bytes are the closing zero plus 16-bit type and class.
  size_t at = 12;
  for (int labels = 0; labels < 128 && at < q.size(); ++labels) {
    const size_t len = static_cast<unsigned char>(q[at]);
    if (len == 0) {
      if (at + 5 > q.size()) return 0;
      type =
          static_cast<uint16_t>((static_cast<unsigned char>(q[at + 1]) << 8) | static_cast<unsigned char>(q[at + 2]));
      return at + 5;
    }
    if (len > 63 || at + 1 + len > q.size()) return 0;
    if (!name.empty()) name += '.';
    name += q.substr(at + 1, len);
    at += 1 + len;
  }
  return 0;
}

void PutRecord(std::string& out, const DnsRecord& r) {
  // An empty owner becomes a compression pointer to offset 12, where the question's name starts.
  out += r.owner.empty() ? std::string("\xC0\x0C", 2) : EncodeName(r.owner);
  Put16(out, r.type);
  Put16(out, 1);                        // IN
  out += std::string("\0\0\0\x3C", 4);  // TTL 60
  Put16(out, static_cast<unsigned>(r.rdata.size()));
  out += r.rdata;
}

}  // namespace

DnsRecord MxRecord(uint16_t preference, const std::string& exchange) {
  std::string rdata;
  Put16(rdata, preference);
  return {kQueryMx, rdata + EncodeName(exchange), ""};
}

DnsRecord ARecord(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return {kQueryA, std::string{static_cast<char>(a), static_cast<char>(b), static_cast<char>(c), static_cast<char>(d)},
          ""};
}

DnsRecord NsRecord(const std::string& host) { return {2, EncodeName(host), ""}; }

DnsRecord SoaRecord() {
  std::string rdata = EncodeName("ns.test") + EncodeName("hostmaster.test");
  for (int i = 0; i < 5; ++i) rdata += std::string("\0\0\x0E\x10", 4);
  return {6, rdata, ""};
}

std::string BuildDnsReply(const std::string& query, const DnsReply& reply) {
  std::string name;
  uint16_t type = 0;
  const size_t end = ReadQuestion(query, name, type);
  if (end == 0) return {};
  std::string out = query.substr(0, 2);
  // Only the low four bits of rcode are kept, so 2 stays 2 and 18 also becomes 2.
  unsigned flags = 0x8000 | 0x0100 | static_cast<unsigned>(reply.rcode & 0x0F);  // QR, RD as asked
  if (reply.aa) flags |= 0x0400;
  if (reply.tc) flags |= 0x0200;
  if (reply.ra) flags |= 0x0080;
  Put16(out, flags);
  Put16(out, 1);
  // missingAnswers inflates the count past the records appended: one answer with missingAnswers 2
  // claims three.
  Put16(out, static_cast<unsigned>(reply.answers.size() + reply.missingAnswers));
  Put16(out, static_cast<unsigned>(reply.authority.size()));
  Put16(out, 0);
  // The question is copied back byte for byte, so the name's case and the class match the query.
  out += query.substr(12, end - 12);
  for (const DnsRecord& r : reply.answers) PutRecord(out, r);
  for (const DnsRecord& r : reply.authority) PutRecord(out, r);
  return out;
}

ScriptedDnsServer::ScriptedDnsServer(Script script) : script_(std::move(script)) {
  QObject::connect(&socket_, &QUdpSocket::readyRead, [this] { Receive(); });
}

bool ScriptedDnsServer::Start() {
  if (socket_.bind(QHostAddress(QString::fromStdString(Host())), 0)) return true;
  ADD_FAILURE() << "scripted DNS server: cannot bind a UDP port on " << Host() << ": "
                << socket_.errorString().toStdString();
  return false;
}

void ScriptedDnsServer::Receive() {
  // Bounded: a datagram read per round, and the socket holds only what came meanwhile.
  for (int n = 0; n < 1000 && socket_.hasPendingDatagrams(); ++n) {
    const QNetworkDatagram d = socket_.receiveDatagram();
    Query q;
    q.bytes = d.data().toStdString();
    // Malformed datagrams are dropped without being recorded or answered.
    if (ReadQuestion(q.bytes, q.name, q.type) == 0) continue;
    peer_ = d.senderAddress();
    peerPort_ = static_cast<uint16_t>(d.senderPort());
    queries_.push_back(q);
    const DnsReply reply = script_(q.type, q.name);
    if (reply.silent) continue;
    const QByteArray bytes = QByteArray::fromStdString(BuildDnsReply(q.bytes, reply));
    const QHostAddress peer = peer_;
    const uint16_t port = peerPort_;
    // The socket is the timer's context, so a reply still pending when the server is destroyed is
    // never sent; bytes and address are captured by value so a later query cannot change them.
    QTimer::singleShot(reply.delayMs, &socket_,
                       [this, bytes, peer, port] { socket_.writeDatagram(bytes, peer, port); });
  }
}

void ScriptedDnsServer::SendToLatest(size_t index, const DnsReply& reply) {
  // An index past the recorded queries fails the test and returns before anything is sent.
  ASSERT_LT(index, queries_.size());
  socket_.writeDatagram(QByteArray::fromStdString(BuildDnsReply(queries_[index].bytes, reply)), peer_, peerPort_);
}

}  // namespace mobrelle::test
