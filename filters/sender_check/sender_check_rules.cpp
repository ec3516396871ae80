#include "filters/sender_check/sender_check_rules.h"

#include "filters/smtp/smtp_reply.h"

namespace mobrelle {

namespace {

// An answer we may draw conclusions from: whole, and from a server that resolved the name (RA) or
// holds its zone (AA). A cut answer may have lost records; any other server may only be passing on
// what it happens to hold.
bool Trusted(const DnsResponse& r) { return !r.tc && r.complete && (r.ra || r.aa); }

// No answer, name servers in the authority section, and not from the zone itself: the server sends
// us elsewhere instead of answering.
bool Referral(const DnsResponse& r) { return r.answers.empty() && !r.aa && r.authorityNs > 0; }

// Whether the answer's records are worth reading: trusted and NOERROR. A trusted NXDOMAIN settles
// `choice` (no exchanger); anything else leaves it not verified.
bool AnswersTheQuestion(const DnsResponse& r, MxChoice& choice) {
  if (!Trusted(r)) return false;
  if (r.rcode == kDnsNameError) choice.kind = MxChoice::Kind::NoExchanger;
  return r.rcode == kDnsNoError;
}

}  // namespace

bool SenderCheckRejects(int result, int conditions) {
  if (result == kSenderUnknown) return conditions == 0 || conditions == 2;
  if (result == kSenderNoExchanger) return conditions == 1 || conditions == 2;
  return false;
}

MxChoice ChooseMailExchanger(const DnsResponse& r) {
  MxChoice choice;
  if (!AnswersTheQuestion(r, choice)) return choice;
  bool anyMx = false, found = false;
  uint16_t best = 0;
  for (const DnsAnswer& a : r.answers) {
    // The tag indexes the table of the answer's own type: only MX answers point into the MX table.
    if (a.type != kDnsTypeMx || a.tag < 0 || static_cast<size_t>(a.tag) >= r.mx.size()) continue;
    anyMx = true;
    const DnsMx& mx = r.mx[static_cast<size_t>(a.tag)];
    if (mx.exchange.empty()) continue;  // "." (RFC 7505): no mail through this one
    if (!found || mx.preference < best) {
      best = mx.preference;
      choice.host = mx.exchange;
      found = true;
    }
  }
  if (found)
    choice.kind = MxChoice::Kind::Probe;
  else if (anyMx)
    choice.kind = MxChoice::Kind::NoExchanger;  // null MX only
  else if (!Referral(r))
    choice.kind = MxChoice::Kind::AskAddress;
  return choice;
}

MxChoice ChooseImplicitExchanger(const DnsResponse& r, const std::string& domain) {
  MxChoice choice;
  if (!AnswersTheQuestion(r, choice)) return choice;
  if (!r.a.empty() || !r.aaaa.empty()) {
    choice.kind = MxChoice::Kind::Probe;
    choice.host = domain;
    choice.address = !r.a.empty() ? FormatIpv4(r.a.front()) : FormatIpv6(r.aaaa.front());
  } else if (!Referral(r)) {
    choice.kind = MxChoice::Kind::NoExchanger;
  }
  return choice;
}

bool ProbeAsksPostmaster(int code, const std::string& line) {
  if (code < 500 || code > 599) return false;
  const auto enhanced = SmtpEnhancedStatus(line);
  return !(enhanced && enhanced->subject == 7);
}

int ProbeVerdict(const ProbeReplies& p) {
  if (p.senderAccepted) return kSenderExists;
  if (p.senderCode == 550 && ProbeAsksPostmaster(p.senderCode, p.senderLine) && p.postmasterAsked &&
      p.postmasterAccepted)
    return kSenderUnknown;
  return kSenderNotVerified;
}

const char* SenderCheckStatusText(int result) {
  if (result == kSenderExists) return kTextAddressOk;
  if (result == kSenderUnknown) return kTextAddressWrong;
  return kTextAddressNotVerified;
}

std::string DnsTestText(bool internetOk, const std::string& discovered) {
  if (!internetOk) return "Test impossible :\r\nPas de connexion Internet active";
  if (!discovered.empty())
    return "Un DNS a \xE9t\xE9 trouv\xE9 automatiquement : " + discovered + "\r\nLa zone doit donc rester vide";
  return "Aucun DNS trouv\xE9. Il faut remplir la zone requise";
}

}  // namespace mobrelle
