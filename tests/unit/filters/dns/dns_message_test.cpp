/*
 * Tests the DNS message code. EncodeMxQuery and EncodeQuery build query datagrams.
 * DecodeDnsResponse parses a response into a DnsResponse with answer, MX, A, AAAA and PTR tables
 * and a complete flag. FormatIpv4 and FormatIpv6 print addresses. The helpers below assemble
 * responses by hand and reuse the question of an encoded query, so record owner names can point
 * back to offset 12.
 */
#include "filters/dns/dns_message.h"

#include <gtest/gtest.h>

#include <array>

namespace mobrelle {
namespace {

using Bytes = std::string;

// Hands the string's bytes to DecodeDnsResponse as the raw buffer it reads.
bool Decode(const Bytes& m, DnsResponse& r) {
  return DecodeDnsResponse(reinterpret_cast<const uint8_t*>(m.data()), m.size(), r);
}

// Appends each word in network byte order, high byte first: 0xC00C becomes C0 0C.
Bytes Words(std::initializer_list<uint16_t> words) {
  Bytes b;
  for (uint16_t w : words) b += {char(w >> 8), char(w & 0xFF)};
  return b;
}

// The fixed 12-byte DNS header: id, flags, then the question, answer and authority counts, with
// the additional count always 0.
Bytes Header(uint16_t id, uint16_t flags, uint16_t qd, uint16_t an, uint16_t ns = 0) {
  return Words({id, flags, qd, an, ns, 0});
}

// A record owned by the question's name (a pointer to offset 12), class IN, TTL 256.
Bytes Record(uint16_t type, const Bytes& rdata) {
  // The six words are the name pointer, the type, class 1, the TTL split into a high word 0 and a
  // low word 256, and the data length.
  return Words({0xC00C, type, 1, 0, 256, static_cast<uint16_t>(rdata.size())}) + rdata;
}

// A response for example.test (question at offset 12) with the answers and authority records given.
Bytes Response(uint16_t flags, const std::vector<Bytes>& answers, const std::vector<Bytes>& authority = {}) {
  Bytes m = Header(7, flags, 1, static_cast<uint16_t>(answers.size()), static_cast<uint16_t>(authority.size()));
  // substr(12) drops the query's own header and keeps its question, which then starts at offset 12
  // of the response, where the record pointers expect it.
  m += EncodeMxQuery(0, "example.test").substr(12);
  for (const Bytes& a : answers) m += a;
  for (const Bytes& a : authority) m += a;
  return m;
}

// An answer to the MX query for example.test (the question at offset 12) with the MX records given.
Bytes MxAnswer(const std::vector<std::pair<int, Bytes>>& records) {
  // Flags 0x8180 set the response bit, recursion desired and recursion available, with rcode 0.
  Bytes m = Header(7, 0x8180, 1, static_cast<uint16_t>(records.size()));
  m += EncodeMxQuery(0, "example.test").substr(12);
  for (const auto& [pref, exchange] : records) {
    m += Bytes{char(0xC0), 12, 0, 15, 0, 1, 0, 0, 1, 0};  // owner: pointer to the question, TTL 256
    // The data length counts the 2-byte preference plus the exchange name; the preference follows
    // it, high byte first.
    m += Bytes{0, char(2 + exchange.size()), char(pref >> 8), char(pref)};
    m += exchange;
  }
  return m;
}

TEST(DnsQuery, LayoutOfTwoLabels) {
  const Bytes q = EncodeMxQuery(1, "abcdefg.com");
  // 29 bytes: the 12-byte header, 13 bytes of name (two length-prefixed labels and a closing
  // zero), and 4 bytes for type 15 (MX) and class 1.
  ASSERT_EQ(q.size(), 29u);
  // Flags 0x0100 set recursion desired, and the question count is 1.
  EXPECT_EQ(q.substr(0, 12), (Bytes{0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(q.substr(12), (Bytes{7, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 3, 'c', 'o', 'm', 0, 0, 15, 0, 1}));
  EXPECT_EQ(EncodeMxQuery(1, "abcdefg.com."), q);  // a trailing dot adds nothing
  // An empty label between two dots is written as a zero length byte, not dropped.
  EXPECT_EQ(EncodeMxQuery(0xABCD, "a..b").substr(0, 2), (Bytes{char(0xAB), char(0xCD)}));
  EXPECT_EQ(EncodeMxQuery(1, "a..b").substr(12, 5), (Bytes{1, 'a', 0, 1, 'b'}));
  // Only the type differs: 28 (AAAA) replaces 15.
  EXPECT_EQ(EncodeQuery(1, "abcdefg.com", kDnsTypeAaaa).substr(12), q.substr(12, 13) + Bytes({0, 28, 0, 1}));
}

TEST(DnsResponseDecode, MxRecordsWithCompressedNames) {
  // Second exchange: "mx2" then a pointer to the question name.
  DnsResponse r;
  ASSERT_TRUE(Decode(MxAnswer({{10, Bytes{3, 'm', 'x', '1', 0}}, {20, Bytes{3, 'm', 'x', '2', char(0xC0), 12}}}), r));
  EXPECT_EQ(r.id, 7);
  EXPECT_EQ(r.ancount, 2);
  EXPECT_TRUE(r.ra);
  ASSERT_EQ(r.answers.size(), 2u);
  EXPECT_EQ(r.answers[0].name, "example.test");
  EXPECT_EQ(r.answers[0].ttl, 256u);
  // tag is the record's index in its type's table, so the two MX answers are tagged 0 and 1.
  EXPECT_EQ(r.answers[0].tag, 0);
  EXPECT_EQ(r.answers[1].tag, 1);
  EXPECT_EQ(r.mx[0].preference, 10);
  EXPECT_EQ(r.mx[0].exchange, "mx1");
  EXPECT_EQ(r.mx[1].preference, 20);
  EXPECT_EQ(r.mx[1].exchange, "mx2.example.test");
  EXPECT_TRUE(r.complete);
}

TEST(DnsResponseDecode, IgnoredAndNoAnswer) {
  DnsResponse r;
  // Eleven bytes is shorter than the 12-byte header, so decoding fails.
  EXPECT_FALSE(Decode(Bytes(11, '\x80'), r));
  EXPECT_FALSE(Decode(Header(1, 0x0100, 0, 0), r));  // a query, not a response
  // rcode is taken from the low four bits of the flags, here 3.
  ASSERT_TRUE(Decode(Header(1, 0x8183, 0, 0), r));   // NXDOMAIN is no error, just no answer
  EXPECT_EQ(r.rcode, 3);
  EXPECT_EQ(r.answers.size(), 0u);
}

// Each malformed datagram decodes without reading past its buffer, gives at most one answer and is
// marked incomplete.
TEST(DnsResponseDecode, HostileDatagramsStayInBounds) {
  const Bytes good = MxAnswer({{10, Bytes{3, 'm', 'x', '1', 0}}});
  struct Case {
    const char* what;
    Bytes msg;
  } cases[] = {
      {"pointer to itself", Header(1, 0x8180, 1, 0) + Bytes{char(0xC0), 12}},
      {"two pointers in a loop", Header(1, 0x8180, 1, 1) + Bytes{char(0xC0), 14, char(0xC0), 12}},
      {"pointer past the end", Header(1, 0x8180, 1, 1) + Bytes{char(0xFF), char(0xFF)}},
      {"label past the end", Header(1, 0x8180, 1, 1) + Bytes{60, 'a'}},
      {"counts larger than the data", Header(1, 0x8180, 0xFFFF, 0xFFFF)},
      {"cut in the middle", good.substr(0, good.size() - 3)},
      {"cut in the fixed fields", good.substr(0, 33)},
  };
  for (const auto& c : cases) {
    DnsResponse r;
    EXPECT_TRUE(Decode(c.msg, r)) << c.what;
    EXPECT_LE(r.answers.size(), 1u) << c.what;
    EXPECT_FALSE(r.complete) << c.what;
  }
  // The pointer at 14 leads back to 12, so the label a is read twice before the loop is cut,
  // giving a.a. pos ends just after the pointer, at 16, not where the pointer led.
  size_t pos = 12;
  const Bytes loop = Header(1, 0x8180, 1, 0) + Bytes{1, 'a', char(0xC0), 12};
  EXPECT_EQ(DecodeDnsName(reinterpret_cast<const uint8_t*>(loop.data()), loop.size(), pos), "a.a");
  EXPECT_EQ(pos, 16u);
}

TEST(DnsResponseDecode, TablesAreBounded) {
  // Sixty MX answers, more than either table keeps.
  std::vector<std::pair<int, Bytes>> many(60, {5, Bytes{1, 'm', 0}});
  DnsResponse r;
  ASSERT_TRUE(Decode(MxAnswer(many), r));
  EXPECT_EQ(r.answers.size(), kDnsMaxAnswers);
  EXPECT_EQ(r.mx.size(), kDnsMaxMx);
  // The last stored answer is tagged 49, so fifty MX records were kept.
  EXPECT_EQ(r.answers.back().tag, 49);
  EXPECT_FALSE(r.complete);  // ten exchangers were not read
  // A and PTR records go to their own tables; other types get -1.
  Bytes m = Header(2, 0x8180, 0, 3);
  m += Bytes{0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 4, 127, 0, 0, 1};
  m += Bytes{0, 0, 12, 0, 1, 0, 0, 0, 0, 0, 3, 1, 'h', 0};
  m += Bytes{0, 0, 16, 0, 1, 0, 0, 0, 0, 0, 1, 'x'};
  ASSERT_TRUE(Decode(m, r));
  ASSERT_EQ(r.answers.size(), 3u);
  EXPECT_EQ(r.a.at(0), 0x7F000001u);
  EXPECT_EQ(r.ptr.at(0), "h");
  EXPECT_EQ(r.answers[2].tag, -1);
  EXPECT_TRUE(r.complete);
}

// An answer is whole only when every record it announces was read, within the datagram and well
// formed: anything less may have lost the records that matter.
TEST(DnsResponseDecode, CompleteOnlyWhenEveryRecordWasRead) {
  // An MX record with preference 10 and exchange mx, and an NS record naming ns.
  const Bytes mx = Record(15, Bytes{0, 10, 2, 'm', 'x', 0});
  const Bytes ns = Record(2, Bytes{2, 'n', 's', 0});
  // In the replace case, byte 7 is the low byte of the answer count, raised to 2 while only one
  // answer is present. The authority case cuts the datagram four bytes into the announced NS
  // record. An A record must be exactly 4 bytes and an AAAA record 16. A label byte 0x41 has top
  // bits 01, so it is neither a length nor a pointer.
  const struct {
    const char* what;
    Bytes msg;
    bool complete;
  } cases[] = {
      {"an MX", Response(0x8180, {mx}), true},
      {"no answer, SOA in authority", Response(0x8180, {}, {Record(6, Bytes(22, 0))}), true},
      {"a null MX", Response(0x8180, {Record(15, Bytes{0, 0, 0})}), true},
      {"one answer fewer than announced", Response(0x8180, {mx}).replace(7, 1, 1, 2), false},
      {"authority record missing", Response(0x8180, {mx}, {ns}).substr(0, Response(0x8180, {mx}).size() + 4), false},
      {"MX data too short", Response(0x8180, {Record(15, Bytes{0, 10})}), false},
      {"exchange runs past its record", Response(0x8180, {Record(15, Bytes{0, 10, 2, 'm', 'x'}), mx}), false},
      {"A record of 5 bytes", Response(0x8180, {Record(1, Bytes{127, 0, 0, 1, 0})}), false},
      {"AAAA record of 4 bytes", Response(0x8180, {Record(28, Bytes{0, 0, 0, 1})}), false},
      {"label of an unknown type", Response(0x8180, {Record(15, Bytes{0, 10, 0x41, 'x', 0})}), false},
      {"two questions",
       Header(7, 0x8180, 2, 0) + EncodeMxQuery(0, "a.test").substr(12) + EncodeMxQuery(0, "b.test").substr(12), false},
      {"question cut", Header(7, 0x8180, 1, 0) + EncodeMxQuery(0, "example.test").substr(12, 10), false},
  };
  for (const auto& c : cases) {
    DnsResponse r;
    ASSERT_TRUE(Decode(c.msg, r)) << c.what;
    EXPECT_EQ(r.complete, c.complete) << c.what;
  }
}

TEST(DnsResponseDecode, AuthorityAndAddresses) {
  // A referral: no answer, two name servers and an SOA in the authority section.
  DnsResponse r;
  // Flags 0x8100 mark a response with recursion desired but not available, so ra is false.
  ASSERT_TRUE(
      Decode(Response(0x8100, {},
                      {Record(2, Bytes{2, 'n', 's', 0}), Record(2, Bytes{char(0xC0), 12}), Record(6, Bytes(22, 0))}),
             r));
  EXPECT_TRUE(r.complete);
  // One NS record with a literal name and one pointing to the question name are both counted, and
  // so is the SOA.
  EXPECT_EQ(r.authorityNs, 2u);
  EXPECT_EQ(r.authoritySoa, 1u);
  EXPECT_FALSE(r.ra);

  Bytes v6(16, 0);
  v6[10] = v6[11] = char(0xFF);
  v6[12] = 127;
  v6[15] = 1;
  // Flags 0x8580 add the authoritative-answer bit.
  ASSERT_TRUE(Decode(Response(0x8580, {Record(28, v6), Record(1, Bytes{10, 0, char(200), 1})}), r));
  EXPECT_TRUE(r.aa);
  ASSERT_EQ(r.aaaa.size(), 1u);
  // The AAAA record is first in its own table, so its tag is 0.
  EXPECT_EQ(r.answers[0].tag, 0);
  // FormatIpv6 writes eight lower-case hexadecimal groups without leading zeros and without
  // shortening runs of zero groups.
  EXPECT_EQ(FormatIpv6(r.aaaa[0]), "0:0:0:0:0:ffff:7f00:1");
  ASSERT_EQ(r.a.size(), 1u);
  EXPECT_EQ(FormatIpv4(r.a[0]), "10.0.200.1");
  // The initialiser sets only the first four bytes; the rest stay zero until byte 15 is set.
  std::array<uint8_t, 16> doc{0x20, 0x01, 0x0D, 0xB8};
  doc[15] = 0x10;
  EXPECT_EQ(FormatIpv6(doc), "2001:db8:0:0:0:0:0:10");
}

}  // namespace
}  // namespace mobrelle
