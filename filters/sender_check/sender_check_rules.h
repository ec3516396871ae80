#pragma once
// What the nonexistent-sender check decides from the DNS answers, from the exchanger's replies and
// from a result, and the texts it shows.
// Texts are Windows-1252.

#include <string>

#include "filters/dns/dns_message.h"

namespace mobrelle {

// Values of the check's result.
inline constexpr int kSenderExists = 1;
inline constexpr int kSenderNotVerified = 0;
inline constexpr int kSenderUnknown = -1;       // the mail exchanger refused the address
inline constexpr int kSenderNoExchanger = -2;   // the domain has no usable mail exchanger

// Whether `result` rejects under `conditions` (0 unknown address, 1 no exchanger, 2 both).
bool SenderCheckRejects(int result, int conditions);

// What a DNS answer about the sender's domain leads to. A domain is condemned only on an answer we
// can believe: whole (not cut, every record read), from a server that resolved the name for us (RA)
// or holds its zone (AA), that says the domain does not exist (NXDOMAIN), takes no mail (a null MX,
// RFC 7505), or has neither an exchanger nor an address. A referral to other servers, an error, a
// refusal or silence proves nothing about the domain.
struct MxChoice {
  enum class Kind {
    Probe,        // ask `host` (at `address` when one is given)
    NoExchanger,  // the domain takes no mail
    NotVerified,  // the answer proves nothing
    AskAddress,   // no MX: whether the domain has an address decides (A, then AAAA)
  };
  Kind kind = Kind::NotVerified;
  std::string host;     // for Probe: the exchanger of lowest preference (the first among equals)
  std::string address;  // for Probe of the domain itself: the address its A or AAAA answer gave
};
// From the answer to the MX query. Every exchanger counts whatever its preference.
MxChoice ChooseMailExchanger(const DnsResponse& response);
// From the answer to an address query about `domain`, asked because it has no MX: with an address
// the domain is its own exchanger (RFC 5321 5.1); NoExchanger means no address of the type asked.
MxChoice ChooseImplicitExchanger(const DnsResponse& response, const std::string& domain);

// The exchanger's replies to the probe's RCPT commands.
struct ProbeReplies {
  bool senderAccepted = false;
  int senderCode = 0;      // code of the refusal of the sender's address
  std::string senderLine;  // its last line
  bool postmasterAsked = false;
  bool postmasterAccepted = false;  // RCPT TO:<postmaster@domain> in the same session
};
// Whether a refusal of the sender's address calls for the postmaster question: a permanent one
// (5xx) that does not name our standing with the server (enhanced code 5.7.x, policy).
bool ProbeAsksPostmaster(int code, const std::string& line);
// The result of a probe that got as far as RCPT: 1 when the address is accepted; -1 only when it
// is refused with 550, not for policy, while the domain's postmaster is accepted (RFC 5321 4.5.1:
// every domain takes mail for its postmaster, so a server that refuses both refuses us, not the
// address); 0 otherwise.
int ProbeVerdict(const ProbeReplies& replies);

// The status bar texts and the alert's frame text.
inline constexpr char kTextTesting[] = "Teste l'existence de ";
inline constexpr char kTextAddressOk[] = "Adresse OK";
inline constexpr char kTextAddressWrong[] = "Adresse FAUSSE";
inline constexpr char kTextAddressNotVerified[] = "Adresse non v\xE9rifi\xE9" "e";
inline constexpr char kTextNonexistentSenderFrame[] =
    "Interception d'un message dont l'exp\xE9" "diteur est inexistant";

// Status text for a result.
const char* SenderCheckStatusText(int result);

// What the "Tester" button of the DNS server group shows, given whether the internet connection
// test passed and the server discovered (only looked at when it did).
std::string DnsTestText(bool internetOk, const std::string& discovered);

}  // namespace mobrelle
