/*
 * Tests the rules that turn DNS answers and SMTP probe replies into a verdict on a sender address,
 * plus finding a DNS server and the texts shown to the user. ChooseMailExchanger and
 * ChooseImplicitExchanger pick a host or an address from a decoded DnsResponse only when the
 * answer can be trusted; otherwise they give NotVerified. ProbeVerdict weighs the sender's reply
 * against the postmaster's, and SenderCheckRejects decides from that result and a configured
 * condition whether to reject. Answer builds responses tagged the way the decoder tags them.
 * FirstIpv4Nameserver reads resolver configuration text, and the texts are compared after
 * conversion from Windows-1252 bytes.
 */
#include "filters/sender_check/sender_check_rules.h"

#include <gtest/gtest.h>

#include "app/core/cp1252.h"
#include "filters/sender_check/dns_server_discovery.h"
#include "tests/support/temp_dir.h"

namespace mobrelle {
namespace {

// Condition 0 rejects only unknown senders, condition 1 only domains without an exchanger, and
// condition 2 both. An out-of-range condition, like an existing or unverified sender, never
// rejects.
TEST(SenderCheckRejects, ResultsUnderEachCondition) {
  struct Case {
    int result;
    bool byCondition[4];  // conditions 0, 1, 2, and a value out of range
  };
  const Case cases[] = {
      {kSenderExists, {false, false, false, false}},
      {kSenderNotVerified, {false, false, false, false}},
      {kSenderUnknown, {true, false, true, false}},
      {kSenderNoExchanger, {false, true, true, false}},
  };
  for (const auto& c : cases)
    for (int cond = 0; cond < 4; ++cond)
      EXPECT_EQ(SenderCheckRejects(c.result, cond), c.byCondition[cond]) << c.result << " " << cond;
}

// A decoded answer with the records given in answer order, tagged as the decoder tags them: whole,
// from a resolving server (RA), unless changed.
struct Rec {
  uint16_t type;
  // The MX preference. For A and AAAA records it is reused as the last address byte, so {kA, 7,
  // ""} becomes 127.0.0.7.
  uint16_t preference;
  const char* exchange;  // "" for a null MX
};
struct Flags {
  // The defaults describe a full answer from a recursive resolver; each case changes only the
  // flags it tests.
  bool ra = true, aa = false, tc = false, complete = true;
  unsigned ns = 0;  // name servers in the authority section
};
// Each record's tag is its position in its own per-type table (mx, a or aaaa), not its position
// among all answers.
DnsResponse Answer(int rcode, std::initializer_list<Rec> records, Flags f = {}) {
  DnsResponse r;
  r.rcode = rcode;
  r.ra = f.ra;
  r.aa = f.aa;
  r.tc = f.tc;
  r.complete = f.complete;
  r.authorityNs = f.ns;
  for (const Rec& rec : records) {
    DnsAnswer ans;
    ans.type = rec.type;
    if (rec.type == kDnsTypeMx) {
      ans.tag = static_cast<int>(r.mx.size());
      r.mx.push_back({rec.preference, rec.exchange});
    } else if (rec.type == kDnsTypeA) {
      ans.tag = static_cast<int>(r.a.size());
      // 0x7F000000 plus n is the IPv4 address 127.0.0.n.
      r.a.push_back(0x7F000000u + rec.preference);
    } else if (rec.type == kDnsTypeAaaa) {
      ans.tag = static_cast<int>(r.aaaa.size());
      r.aaaa.push_back({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(rec.preference)});
    }
    r.answers.push_back(ans);
  }
  return r;
}

constexpr uint16_t kMx = kDnsTypeMx, kA = kDnsTypeA, kAaaa = kDnsTypeAaaa;
// Standard DNS response codes: name error, server failure and refused.
constexpr int kNxDomain = 3, kServFail = 2, kRefused = 5;

// A verdict needs rcode 0 or NXDOMAIN, all answers read, no truncation, no referral, and either
// recursion available or an authoritative answer. Otherwise the result is NotVerified. Among MX
// records the lowest preference wins and the first wins a tie. A null MX alone, or NXDOMAIN, means
// NoExchanger, and no MX at all means AskAddress.
TEST(ChooseMailExchanger, OnlyATrustedAnswerCondemnsTheDomain) {
  using K = MxChoice::Kind;
  const Flags noRecursion{.ra = false};
  const Flags authoritative{.ra = false, .aa = true};
  const Flags referral{.ra = false, .ns = 2};
  const struct {
    const char* what;
    DnsResponse response;
    K kind;
    const char* host;
  } cases[] = {
      {"lower preference wins, even second", Answer(0, {{kMx, 20, "mx20.test"}, {kMx, 10, "mx10.test"}}), K::Probe,
       "mx10.test"},
      {"first among equals", Answer(0, {{kMx, 10, "first.test"}, {kMx, 10, "second.test"}}), K::Probe, "first.test"},
      {"the only exchanger has preference 100", Answer(0, {{kMx, 100, "backup.test"}}), K::Probe, "backup.test"},
      {"preference 65535", Answer(0, {{kMx, 65535, "last.test"}}), K::Probe, "last.test"},
      {"null MX", Answer(0, {{kMx, 0, ""}}), K::NoExchanger, ""},
      {"null MX beside a real one", Answer(0, {{kMx, 0, ""}, {kMx, 10, "mx.test"}}), K::Probe, "mx.test"},
      {"no such domain", Answer(kNxDomain, {}), K::NoExchanger, ""},
      {"no such domain, from the zone itself", Answer(kNxDomain, {}, authoritative), K::NoExchanger, ""},
      // Address records index their own table: they must not stand for exchangers.
      {"A records before the MX", Answer(0, {{kA, 1, ""}, {kA, 2, ""}, {kMx, 10, "mx.test"}}), K::Probe, "mx.test"},
      {"no MX: the addresses decide", Answer(0, {}), K::AskAddress, ""},
      {"no MX, from the zone itself", Answer(0, {}, authoritative), K::AskAddress, ""},
      {"referral to other servers", Answer(0, {}, referral), K::NotVerified, ""},
      {"referral from a resolver", Answer(0, {}, Flags{.ns = 1}), K::NotVerified, ""},
      {"no recursion, no authority, with an MX", Answer(0, {{kMx, 10, "mx.test"}}, noRecursion), K::NotVerified, ""},
      {"no recursion, no authority, no such domain", Answer(kNxDomain, {}, noRecursion), K::NotVerified, ""},
      {"truncated with an MX", Answer(0, {{kMx, 10, "mx.test"}}, Flags{.tc = true}), K::NotVerified, ""},
      {"truncated, no such domain", Answer(kNxDomain, {}, Flags{.tc = true}), K::NotVerified, ""},
      {"answers not all read", Answer(0, {{kMx, 10, "mx.test"}}, Flags{.complete = false}), K::NotVerified, ""},
      {"answers not all read, no MX", Answer(0, {}, Flags{.complete = false}), K::NotVerified, ""},
      {"server failure", Answer(kServFail, {}), K::NotVerified, ""},
      {"refused", Answer(kRefused, {}), K::NotVerified, ""},
      {"format error", Answer(1, {}), K::NotVerified, ""},
      {"not implemented, even with an MX", Answer(4, {{kMx, 10, "mx.test"}}), K::NotVerified, ""},
  };
  for (const auto& c : cases) {
    const MxChoice choice = ChooseMailExchanger(c.response);
    EXPECT_EQ(choice.kind, c.kind) << c.what;
    EXPECT_EQ(choice.host, c.host) << c.what;
    // Choosing from MX records names only a host; the address stays empty for a later lookup.
    EXPECT_EQ(choice.address, "") << c.what;
  }
}

// Tag 7 points past the one-entry mx table, so the stray answer is skipped and the real MX is
// still chosen.
TEST(ChooseMailExchanger, TagsOutsideTheTableAreIgnored) {
  DnsResponse r = Answer(0, {{kMx, 10, "mx.test"}});
  DnsAnswer stray;
  stray.type = kMx;
  stray.tag = 7;
  r.answers.insert(r.answers.begin(), stray);
  const MxChoice choice = ChooseMailExchanger(r);
  EXPECT_EQ(choice.kind, MxChoice::Kind::Probe);
  EXPECT_EQ(choice.host, "mx.test");
}

// A domain without MX is its own exchanger when it has an address.
TEST(ChooseImplicitExchanger, TheDomainAtItsFirstAddress) {
  using K = MxChoice::Kind;
  // The same trust rules apply. With an address, the host is the queried domain at its first
  // address; an AAAA address is written as eight uncompressed groups.
  const struct {
    const char* what;
    DnsResponse response;
    K kind;
    const char* address;
  } cases[] = {
      {"A records", Answer(0, {{kA, 7, ""}, {kA, 8, ""}}), K::Probe, "127.0.0.7"},
      {"an AAAA record", Answer(0, {{kAaaa, 1, ""}}), K::Probe, "0:0:0:0:0:0:0:1"},
      {"none of the type asked", Answer(0, {}), K::NoExchanger, ""},
      {"no such domain", Answer(kNxDomain, {}), K::NoExchanger, ""},
      {"referral", Answer(0, {}, Flags{.ra = false, .ns = 1}), K::NotVerified, ""},
      {"referral from a resolver", Answer(0, {}, Flags{.ns = 1}), K::NotVerified, ""},
      {"no recursion, no authority", Answer(0, {{kA, 7, ""}}, Flags{.ra = false}), K::NotVerified, ""},
      {"truncated", Answer(0, {}, Flags{.tc = true}), K::NotVerified, ""},
      {"not all read", Answer(0, {}, Flags{.complete = false}), K::NotVerified, ""},
      {"server failure", Answer(kServFail, {}), K::NotVerified, ""},
  };
  for (const auto& c : cases) {
    const MxChoice choice = ChooseImplicitExchanger(c.response, "example.test");
    EXPECT_EQ(choice.kind, c.kind) << c.what;
    EXPECT_EQ(choice.host, c.kind == K::Probe ? "example.test" : "") << c.what;
    EXPECT_EQ(choice.address, c.address) << c.what;
  }
}

// Only a 550 refusal that calls for a postmaster check, followed by the postmaster being accepted,
// makes the sender unknown. Policy refusals (5.7.x), 553, temporary codes and time-outs stay not
// verified. The last two reply flags tell whether the postmaster was asked and whether it was
// accepted.
TEST(ProbeVerdict, OnlyARefusalBesideAnAcceptedPostmasterCondemns) {
  const struct {
    const char* what;
    ProbeReplies replies;
    bool asksPostmaster;  // for the refusal of the sender
    int result;
  } cases[] = {
      {"accepted", {true, 0, "", false, false}, false, kSenderExists},
      {"550, postmaster accepted", {false, 550, "550 5.1.1 no such user", true, true}, true, kSenderUnknown},
      {"550 without enhanced code, postmaster accepted", {false, 550, "550 unknown", true, true}, true, kSenderUnknown},
      {"550, postmaster refused too", {false, 550, "550 5.1.1 no such user", true, false}, true, kSenderNotVerified},
      {"550, postmaster not asked", {false, 550, "550 5.1.1 no such user", false, false}, true, kSenderNotVerified},
      {"550 for policy", {false, 550, "550 5.7.1 client host blocked", true, true}, false, kSenderNotVerified},
      {"554 for policy", {false, 554, "554 5.7.1 relay access denied", false, false}, false, kSenderNotVerified},
      {"553, postmaster accepted", {false, 553, "553 5.1.3 bad address syntax", true, true}, true, kSenderNotVerified},
      {"450", {false, 450, "450 4.2.1 try later", false, false}, false, kSenderNotVerified},
      {"421 closing", {false, 421, "421 4.3.2 shutting down", false, false}, false, kSenderNotVerified},
      {"time-out", {false, 426, "", false, false}, false, kSenderNotVerified},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProbeVerdict(c.replies), c.result) << c.what;
    // ProbeAsksPostmaster applies only to a refused sender: a 550 with no enhanced code, a 5.1.x
    // code, or a 553 asks; a 5.7.x code or a 4xx code does not.
    if (!c.replies.senderAccepted) {
      EXPECT_EQ(ProbeAsksPostmaster(c.replies.senderCode, c.replies.senderLine), c.asksPostmaster) << c.what;
    }
  }
}

// The keyword must be exactly lowercase "nameserver", optionally indented, followed by a space or
// tab. The value must be four dot-separated parts of one to three digits, each at most 255, ending
// at whitespace, '#' or the end of the line. IPv6 values are skipped, leading zeros are kept as
// written, and the result is empty when no line fits.
TEST(FirstIpv4Nameserver, ReadsTheFirstUsableLine) {
  const struct {
    const char* text;
    const char* server;
  } cases[] = {
      {"nameserver 10.0.0.53\nnameserver 10.0.0.54\n", "10.0.0.53"},
      {"# nameserver 1.1.1.1\n; nameserver 2.2.2.2\nsearch lan\nnameserver\t192.168.1.1  # box\n", "192.168.1.1"},
      {"  nameserver 127.0.0.53\r\noptions edns0\r\n", "127.0.0.53"},
      {"nameserver ::1\nnameserver fe80::1%eth0\nnameserver 9.9.9.9", "9.9.9.9"},
      {"nameserver 1.2.3.4#comment\n", "1.2.3.4"},
      {"nameservers 1.2.3.4\nnameserver\nNAMESERVER 5.6.7.8\n", ""},
      {"nameserver 256.1.1.1\nnameserver 1.2.3\nnameserver 1.2.3.4.5\nnameserver 1..2.3\nnameserver 1234.1.1.1\n", ""},
      {"nameserver 1.2.3.4x\nnameserver 01.002.3.4\n", "01.002.3.4"},
      {"", ""},
      {"domain x\n\n\n", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FirstIpv4Nameserver(c.text), c.server) << c.text;
}

// A missing file gives an empty server, just like a file without a usable line.
TEST(DiscoverDnsServer, ReadsTheFile) {
  test::TempDir dir;
  test::WriteFileBytes(dir.File("resolv.conf"), "search example\nnameserver 127.0.0.1\n");
  EXPECT_EQ(DiscoverDnsServer(dir.File("resolv.conf")), "127.0.0.1");
  EXPECT_EQ(DiscoverDnsServer(dir.File("missing.conf")), "");
}

// The three texts cover no connection, a server found, and none found; they are held as
// Windows-1252 bytes, so they are converted before comparison.
TEST(DnsTestText, ThreeOutcomes) {
  EXPECT_EQ(Cp1252ToUtf8(DnsTestText(false, "1.2.3.4")), "Test impossible :\r\nPas de connexion Internet active");
  EXPECT_EQ(Cp1252ToUtf8(DnsTestText(true, "1.2.3.4")),
            "Un DNS a été trouvé automatiquement : 1.2.3.4\r\nLa zone doit donc rester vide");
  EXPECT_EQ(Cp1252ToUtf8(DnsTestText(true, "")), "Aucun DNS trouvé. Il faut remplir la zone requise");
}

// NoExchanger and NotVerified show the same status text.
TEST(SenderCheckTexts, WindowsBytesOfTheShownTexts) {
  EXPECT_EQ(Cp1252ToUtf8(SenderCheckStatusText(kSenderExists)), "Adresse OK");
  EXPECT_EQ(Cp1252ToUtf8(SenderCheckStatusText(kSenderUnknown)), "Adresse FAUSSE");
  EXPECT_EQ(Cp1252ToUtf8(SenderCheckStatusText(kSenderNoExchanger)), "Adresse non vérifiée");
  EXPECT_EQ(Cp1252ToUtf8(SenderCheckStatusText(kSenderNotVerified)), "Adresse non vérifiée");
  EXPECT_EQ(Cp1252ToUtf8(kTextNonexistentSenderFrame), "Interception d'un message dont l'expéditeur est inexistant");
}

}  // namespace
}  // namespace mobrelle
