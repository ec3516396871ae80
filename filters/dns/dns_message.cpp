/*
 * Builds DNS query datagrams and decodes response datagrams into a DnsResponse. DecodeDnsResponse
 * checks the 12-byte header, skips the question with DecodeDnsName, reads each answer through
 * ReadRecord and files its data through KeepAnswer into the MX, A, AAAA or PTR table, then only
 * counts NS and SOA records of the authority section. Every multi-byte field is big-endian, read
 * by U16 and U32. The additional section is never read, and `complete` is set only when every
 * earlier step succeeded.
 */
#include "filters/dns/dns_message.h"

#include <algorithm>

namespace mobrelle {
namespace {

// Big-endian reads; callers have already checked that the bytes lie within the message.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t U32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// Appends `v` in network order, high byte first.
void Put16(std::string& s, uint16_t v) {
  s += static_cast<char>(v >> 8);
  s += static_cast<char>(v & 0xFF);
}

// A name of more than 255 bytes is malformed (RFC 1035 3.1); this also bounds hostile input.
constexpr size_t kMaxName = 255;

}  // namespace

std::string EncodeQuery(uint16_t id, const std::string& domain, uint16_t qtype) {
  std::string q;
  Put16(q, id);
  // Flags 0x0100 set only RD: QR 0 (a query), opcode 0. The counts that follow are one question
  // and no answer, authority or additional record.
  Put16(q, 0x0100);
  Put16(q, 1);
  Put16(q, 0);
  Put16(q, 0);
  Put16(q, 0);
  size_t start = 0;
  // Each dot-separated piece becomes a length byte and its bytes: "a.bc" gives 1 'a' 2 'b' 'c',
  // then the terminating zero. A trailing dot adds no empty label, since `start` then equals the
  // size.
  while (start < domain.size()) {
    size_t dot = domain.find('.', start);
    if (dot == std::string::npos) dot = domain.size();
    // A label longer than 63 bytes cannot be written; its length byte would read as a pointer.
    const std::string label = domain.substr(start, std::min<size_t>(dot - start, 63));
    q += static_cast<char>(label.size());
    q += label;
    start = dot + 1;
  }
  q += '\0';
  Put16(q, qtype);
  // Class IN.
  Put16(q, 1);
  return q;
}

std::string DecodeDnsName(const uint8_t* msg, size_t size, size_t& pos, bool* ok) {
  std::string name;
  size_t at = pos;
  bool jumped = false;
  // Offsets of the pointer targets already followed, to catch a loop.
  std::vector<size_t> visited;
  // On failure before any pointer, `pos` jumps to the end so that the caller's next read fails
  // too; after a pointer, `pos` stays two bytes past it. The partial name is returned.
  auto bad = [&] {
    if (ok) *ok = false;
    if (!jumped) pos = size;
    return name;
  };
  while (at < size) {
    const uint8_t len = msg[at];
    if (len == 0) {
      if (!jumped) pos = at + 1;
      return name;
    }
    // The top two bits set mark a compression pointer with a 14-bit offset: bytes C0 0C point to
    // offset 12, just past the header. Lengths 0x40 to 0xBF are refused below.
    if (len >= 0xC0) {
      if (at + 1 >= size) return bad();
      const size_t target = U16(msg + at) & 0x3FFF;
      if (!jumped) pos = at + 2;
      jumped = true;
      bool loop = false;
      for (size_t v : visited) loop = loop || v == target;
      // The 128 limit bounds the work even when every target is new.
      if (loop || target >= size || visited.size() >= 128) return bad();
      visited.push_back(target);
      at = target;
      continue;
    }
    if (len > 63) return bad();  // the extended label types of RFC 2671, long abandoned
    if (!name.empty()) name += '.';
    // `take` clamps the copy to the bytes left, so nothing past `size` is read; a cut label is
    // then refused.
    const size_t avail = size - at - 1;
    const size_t take = len < avail ? len : avail;
    name.append(reinterpret_cast<const char*>(msg + at + 1), take);
    if (take < len || name.size() > kMaxName) return bad();
    at += 1 + len;
  }
  // The bytes ran out before the terminating zero.
  return bad();
}

namespace {

// The fixed part of a resource record and where its data lies.
struct RecordHead {
  std::string name;
  uint16_t type = 0, cls = 0;
  uint32_t ttl = 0;
  // Offset and length of the record's data within the message.
  size_t rdata = 0, rdlength = 0;
};

// Reads the record at `pos` and moves past it. False when it is cut or its owner name is malformed.
bool ReadRecord(const uint8_t* msg, size_t size, size_t& pos, RecordHead& rec) {
  bool ok = true;
  rec.name = DecodeDnsName(msg, size, pos, &ok);
  // Ten fixed bytes follow the owner name: type, class, a four-byte TTL and RDLENGTH.
  if (!ok || pos + 10 > size) return false;
  rec.type = U16(msg + pos);
  rec.cls = U16(msg + pos + 2);
  rec.ttl = U32(msg + pos + 4);
  rec.rdlength = U16(msg + pos + 8);
  rec.rdata = pos + 10;
  // RDATA never reaches past the datagram, whatever RDLENGTH claims.
  if (rec.rdata + rec.rdlength > size) return false;
  pos = rec.rdata + rec.rdlength;
  return true;
}

// Adds the answer to the table of its type; false when its data is malformed.
bool KeepAnswer(const uint8_t* msg, const RecordHead& rec, DnsAnswer& ans, DnsResponse& out) {
  const size_t rdend = rec.rdata + rec.rdlength;
  switch (rec.type) {
    case kDnsTypeMx: {
      // At least the two preference bytes and one byte of name (the root's zero).
      if (rec.rdlength < 3) return false;
      // A full table is not an error: the answer is still listed, with tag -1.
      if (out.mx.size() >= kDnsMaxMx) return true;
      DnsMx mx;
      mx.preference = U16(msg + rec.rdata);
      size_t p = rec.rdata + 2;
      bool ok = true;
      // A pointer may lead anywhere before; the name itself must end within the record.
      mx.exchange = DecodeDnsName(msg, rdend, p, &ok);
      if (!ok) return false;
      // The tag links the answer to its row, here the MX table index.
      ans.tag = static_cast<int>(out.mx.size());
      out.mx.push_back(std::move(mx));
      return true;
    }
    case kDnsTypeA:
      if (rec.rdlength != 4) return false;
      if (out.a.size() < kDnsMaxA) {
        ans.tag = static_cast<int>(out.a.size());
        out.a.push_back(U32(msg + rec.rdata));
      }
      return true;
    case kDnsTypeAaaa:
      if (rec.rdlength != 16) return false;
      if (out.aaaa.size() < kDnsMaxAaaa) {
        std::array<uint8_t, 16> address{};
        std::copy(msg + rec.rdata, msg + rdend, address.begin());
        ans.tag = static_cast<int>(out.aaaa.size());
        out.aaaa.push_back(address);
      }
      return true;
    case kDnsTypePtr: {
      if (rec.rdlength == 0) return false;
      if (out.ptr.size() >= kDnsMaxPtr) return true;
      size_t p = rec.rdata;
      bool ok = true;
      std::string name = DecodeDnsName(msg, rdend, p, &ok);
      if (!ok) return false;
      ans.tag = static_cast<int>(out.ptr.size());
      out.ptr.push_back(std::move(name));
      return true;
    }
    // Types other than these are listed in `answers` with tag -1 and no data kept.
    default:
      return true;
  }
}

}  // namespace

bool DecodeDnsResponse(const uint8_t* msg, size_t size, DnsResponse& out) {
  if (size < 12) return false;
  const uint16_t flags = U16(msg + 2);
  // QR bit clear: a query, not a response. `out` is left untouched, since it is reset only after
  // this check.
  if (!(flags & 0x8000)) return false;
  out = DnsResponse{};
  out.length = size;
  out.id = U16(msg);
  // RCODE is the low 4 bits, OPCODE bits 11 to 14, and AA, TC and RA bits 10, 9 and 7.
  out.rcode = flags & 0x0F;
  out.opcode = (flags >> 11) & 0x0F;
  out.aa = flags & 0x0400;
  out.tc = flags & 0x0200;
  out.ra = flags & 0x0080;
  out.qdcount = U16(msg + 4);
  out.ancount = U16(msg + 6);
  out.nscount = U16(msg + 8);
  out.arcount = U16(msg + 10);

  // We ask one question; a response with more cannot be placed.
  if (out.qdcount > 1) return true;
  size_t pos = 12;
  // The question's name is skipped, not compared to the one asked.
  if (out.qdcount != 0) {
    bool ok = true;
    DecodeDnsName(msg, size, pos, &ok);
    if (!ok || pos + 4 > size) return true;
    pos += 4;  // type and class
  }
  for (unsigned i = 0; i < out.ancount; ++i) {
    RecordHead rec;
    // A 51st answer, or a cut record, stops here with `complete` false.
    if (out.answers.size() >= kDnsMaxAnswers || !ReadRecord(msg, size, pos, rec)) return true;
    DnsAnswer ans;
    ans.name = std::move(rec.name);
    ans.type = rec.type;
    ans.cls = rec.cls;
    ans.ttl = rec.ttl;
    const bool wellFormed = KeepAnswer(msg, rec, ans, out);
    // A malformed answer is still listed, so that its name and type can be seen, before decoding
    // stops.
    out.answers.push_back(std::move(ans));
    if (!wellFormed) return true;
  }
  // Authority records are only counted by type; their data is skipped.
  for (unsigned i = 0; i < out.nscount; ++i) {
    RecordHead rec;
    if (!ReadRecord(msg, size, pos, rec)) return true;
    if (rec.type == kDnsTypeNs) ++out.authorityNs;
    if (rec.type == kDnsTypeSoa) ++out.authoritySoa;
  }
  out.complete = true;
  return true;
}

std::string FormatIpv4(uint32_t address) {
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
         std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

// Each 16-bit group is written in hex without leading zeros, and `shift == 0` keeps one digit for
// a zero group: 0x0db8 gives "db8" and 0x0000 gives "0".
std::string FormatIpv6(const std::array<uint8_t, 16>& address) {
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (size_t g = 0; g < 8; ++g) {
    if (g) text += ':';
    const unsigned v = (unsigned{address[2 * g]} << 8) | address[2 * g + 1];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (v >> shift) & 0xF;
      if (digit || started || shift == 0) {
        text += kHex[digit];
        started = true;
      }
    }
  }
  return text;
}

}  // namespace mobrelle
