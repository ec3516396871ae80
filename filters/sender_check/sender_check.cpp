#include "filters/sender_check/sender_check.h"

#include <QDeadlineTimer>
#include <algorithm>
#include <climits>

#include "app/core/status_log.h"
#include "app/mail_text/extract_address.h"
#include "filters/dns/dns_mx_query.h"
#include "filters/sender_check/dns_server_discovery.h"
#include "filters/smtp/smtp_client.h"
#include "filters/verdicts/verdict_ports.h"

namespace mobrelle {

namespace {

// Asks the exchanger whether it would take mail for `address`, without sending any, as a bounce
// would come: from the null reverse-path. A refusal counts against the address only when the same
// session shows the server would take mail for the domain at all (its postmaster).
int ProbeExchanger(const MxChoice& exchanger, const std::string& port, int stepSeconds, int budgetMs,
                   const std::string& address, const std::string& domain) {
  SmtpClient client;
  client.Host = exchanger.address.empty() ? exchanger.host : exchanger.address;
  client.Port = port;
  client.Timeout = stepSeconds;
  client.Deadline = QDeadlineTimer(budgetMs, Qt::PreciseTimer);
  client.FromAddr = "<>";
  if (!client.Connect()) return kSenderNotVerified;
  int result = kSenderNotVerified;
  if (client.Ehlo() && client.MailFrom()) {
    ProbeReplies replies;
    client.RcptName = {address};
    replies.senderAccepted = client.RcptTo();
    if (!replies.senderAccepted) {
      replies.senderCode = client.ErrorCode();
      replies.senderLine = client.LastResponse();
      if (client.Connected() && ProbeAsksPostmaster(replies.senderCode, replies.senderLine)) {
        client.RcptName = {"postmaster@" + domain};
        replies.postmasterAsked = true;
        replies.postmasterAccepted = client.RcptTo();
      }
    }
    result = ProbeVerdict(replies);
  }
  client.Rset();
  client.Quit();
  return result;
}

enum class Asked { Answered, NoAnswer };

// One query within what is left of the DNS wait; only the answer to the query just sent counts.
Asked Ask(DnsMxQuery& query, const std::string& domain, uint16_t qtype, const QDeadlineTimer& deadline) {
  const qint64 left = deadline.remainingTime();
  if (left <= 0) return Asked::NoAnswer;
  const uint16_t expected = static_cast<uint16_t>(query.QueryId() + 1);
  const int error = query.Lookup(domain, static_cast<int>(std::min<qint64>(left, INT_MAX)), qtype);
  if (error != 0 || query.QueryId() != expected || query.Response().id != expected) return Asked::NoAnswer;
  return Asked::Answered;
}

}  // namespace

SenderCheck::SenderCheck(StatusLog& log, RejectAlert* alert)
    : log_(log), alert_(alert), query_(std::make_unique<DnsMxQuery>()) {}

SenderCheck::~SenderCheck() = default;

int SenderCheck::CheckSenderExists(const std::string& sender) {
  const std::weak_ptr<char> alive = alive_;
  result_ = kSenderNotVerified;
  int result = kSenderNotVerified;
  if (bad_.count(sender)) {
    result = kSenderUnknown;
  } else if (good_.count(sender)) {
    result = kSenderExists;
  } else {
    if (dnsServer_.empty()) dnsServer_ = DiscoverDnsServer(resolvConf_);
    if (dnsServer_.empty()) return kSenderNotVerified;
    mxHost_.clear();
    const std::string address = ExtractAddress(sender);
    const size_t at = address.find('@');
    const std::string domain = at == std::string::npos ? std::string() : address.substr(at + 1);
    log_.ShowStatus(1, kTextTesting + sender);
    // Without a domain there is nothing to ask about (an empty name would ask about the root).
    if (!domain.empty()) {
      // Another mailbox's check can run inside this wait. It asks with a query object of its own:
      // sending on ours would abandon the query this check waits for.
      std::unique_ptr<DnsMxQuery> nested;
      DnsMxQuery* query = query_.get();
      if (lookups_ > 0) {
        nested = std::make_unique<DnsMxQuery>();
        query = nested.get();
      }
      query->SetAddr(dnsServer_);
      query->SetPort(dnsPort_);
      ++lookups_;
      // One wait for every query of the lookup: the MX, then the addresses when there is no MX.
      const QDeadlineTimer deadline(dnsWaitMs_, Qt::PreciseTimer);
      MxChoice choice;
      if (Ask(*query, domain, kDnsTypeMx, deadline) == Asked::Answered) choice = ChooseMailExchanger(query->Response());
      for (uint16_t type : {kDnsTypeA, kDnsTypeAaaa}) {
        if (alive.expired() || choice.kind != MxChoice::Kind::AskAddress) break;
        choice = MxChoice{};
        if (Ask(*query, domain, type, deadline) == Asked::Answered) {
          choice = ChooseImplicitExchanger(query->Response(), domain);
          // No address of this type: the next type may have one.
          if (choice.kind == MxChoice::Kind::NoExchanger && type == kDnsTypeA) choice.kind = MxChoice::Kind::AskAddress;
        }
      }
      if (alive.expired()) return kSenderNotVerified;
      --lookups_;
      if (choice.kind == MxChoice::Kind::NoExchanger) {
        result = kSenderNoExchanger;
      } else if (choice.kind == MxChoice::Kind::Probe) {
        mxHost_ = choice.host;
        result = ProbeExchanger(choice, probePort_, probeStepSeconds_, probeBudgetMs_, address, domain);
        if (alive.expired()) return result;
        if (result == kSenderExists) good_.insert(sender);
        if (result == kSenderUnknown) bad_.insert(sender);
      }
    }
  }
  result_ = result;
  log_.ShowStatus(1, SenderCheckStatusText(result));
  if (result < 0 && alert_) alert_->SetFrameText(kTextNonexistentSenderFrame);
  return result;
}

}  // namespace mobrelle
