#pragma once
// DNS messages of the MX lookup: the queries we send and the decoding of the answer datagram.
// Plain C++ so that hostile datagrams can be fuzzed without a socket.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mobrelle {

inline constexpr size_t kDnsMaxAnswers = 50;
inline constexpr size_t kDnsMaxMx = 50;
inline constexpr size_t kDnsMaxA = 50;
inline constexpr size_t kDnsMaxAaaa = 50;
inline constexpr size_t kDnsMaxPtr = 10;

inline constexpr uint16_t kDnsTypeA = 1;
inline constexpr uint16_t kDnsTypeNs = 2;
inline constexpr uint16_t kDnsTypeSoa = 6;
inline constexpr uint16_t kDnsTypePtr = 12;
inline constexpr uint16_t kDnsTypeMx = 15;
inline constexpr uint16_t kDnsTypeAaaa = 28;

inline constexpr int kDnsNoError = 0;
inline constexpr int kDnsNameError = 3;  // NXDOMAIN

struct DnsAnswer {
  std::string name;
  uint16_t type = 0;
  uint16_t cls = 0;
  uint32_t ttl = 0;
  int tag = -1;  // index in the MX, A, AAAA or PTR table; -1 for other types or a full table
};

struct DnsMx {
  uint16_t preference = 0;
  std::string exchange;  // empty for "." (RFC 7505: the domain takes no mail)
};

struct DnsResponse {
  size_t length = 0;
  uint16_t id = 0;
  int opcode = 0, rcode = 0;
  bool aa = false, tc = false, ra = false;
  uint16_t qdcount = 0, ancount = 0, nscount = 0, arcount = 0;
  std::vector<DnsAnswer> answers;
  std::vector<DnsMx> mx;
  std::vector<uint32_t> a;  // IPv4 addresses, first byte in the high bits
  std::vector<std::array<uint8_t, 16>> aaaa;
  std::vector<std::string> ptr;
  // Records of the authority section: name servers (with no answer and no authority, a referral to
  // other servers) and SOA (a negative answer's source).
  unsigned authorityNs = 0, authoritySoa = 0;
  // Whether the question, every answer record and every authority record were read whole within
  // the datagram, well formed, and every answer kept. Anything less may have lost records.
  bool complete = false;
};

// The query of type `qtype` for `domain` with id `id`: RD set, one question, class IN. Labels are
// not checked.
std::string EncodeQuery(uint16_t id, const std::string& domain, uint16_t qtype);
inline std::string EncodeMxQuery(uint16_t id, const std::string& domain) { return EncodeQuery(id, domain, kDnsTypeMx); }

// Decodes the name at `pos` of the message; `pos` moves past it (past the first pointer when the
// name is compressed). Never reads outside the message; a pointer out of range or to a place
// already visited, a label running past the end or a label type we do not know ends the name, and
// `ok` (when given) becomes false.
std::string DecodeDnsName(const uint8_t* msg, size_t size, size_t& pos, bool* ok = nullptr);

// Decodes a response datagram. False when it is to be ignored (shorter than a header, or not a
// response); a truncated or malformed body still gives true with what could be read, and
// `complete` false.
bool DecodeDnsResponse(const uint8_t* msg, size_t size, DnsResponse& out);

// "1.2.3.4" and "2001:db8:0:0:0:0:0:1" (every group written, without leading zeros).
std::string FormatIpv4(uint32_t address);
std::string FormatIpv6(const std::array<uint8_t, 16>& address);

}  // namespace mobrelle
