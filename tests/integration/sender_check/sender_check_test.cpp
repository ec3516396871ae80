#include "filters/sender_check/sender_check.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include "app/core/cp1252.h"
#include "app/core/status_log.h"
#include "filters/verdicts/verdict_ports.h"
#include "tests/support/servers/dns_server.h"
#include "tests/support/servers/postfix_server.h"
#include "tests/support/servers/scripted_dns_server.h"
#include "tests/support/servers/scripted_smtp_server.h"

namespace mobrelle {
namespace {

using test::DnsReply;
using test::ScriptedSmtpServer;

// Only the frame text matters to the check.
class FrameRecorder : public RejectAlert {
 public:
  void ClearFields() override {}
  void PaintRed(AlertField) override {}
  void ShowRecipientsEmpty() override {}
  bool RecipientsShowEmpty() const override { return false; }
  void SetFrameText(const std::string& text) override { frame = Cp1252ToUtf8(text); }
  AlertResult Show(char, int, const AlertTexts&) override { return {}; }
  std::string frame;
};

// A check aimed at test servers, with every text panel 1 showed, in UTF-8.
struct Checker {
  Checker(const std::string& dnsHost, uint16_t dnsPort, uint16_t probePort) : check(log, &alert) {
    check.SetDnsServer(dnsHost);
    check.SetDnsPort(std::to_string(dnsPort));
    check.SetProbePort(std::to_string(probePort));
    log.OnChange = [this](int index) {
      if (index == 1) shown.push_back(Cp1252ToUtf8(log.Panel(1)));
    };
  }
  int Check(const std::string& sender) {
    shown.clear();
    alert.frame.clear();
    check.ResetResult();
    return check.CheckSenderExists(sender);
  }
  StatusLog log;
  FrameRecorder alert;
  SenderCheck check;
  std::vector<std::string> shown;
};

size_t CountLinesWith(const std::string& path, const std::string& what) {
  size_t n = 0;
  for (const std::string& line : test::ReadLines(path)) n += line.find(what) != std::string::npos;
  return n;
}

// Postfix writes its log through another process: waits (bounded) until `n` lines hold `what`.
bool AwaitLogLines(const std::string& path, const std::string& what, size_t n) {
  for (int i = 0; i < 500 && CountLinesWith(path, what) < n; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return CountLinesWith(path, what) >= n;
}

size_t CountLines(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

const std::string kNotVerified = " Adresse non vérifiée";
const std::string kFrame = "Interception d'un message dont l'expéditeur est inexistant";

std::string StatusOf(int result) {
  return result == 1 ? " Adresse OK" : result == -1 ? " Adresse FAUSSE" : kNotVerified;
}

// A real DNS server and a real exchanger: an address it does not know is caught, one it knows is
// accepted, and both are then answered from memory. Exchangers are named by their loopback address,
// so no host name needs resolving.
TEST(SenderCheck, RealExchangerKnowsItsAddresses) {
  test::PostfixServer postfix;
  postfix.AddDomain("example.test");
  postfix.AddMailbox("known@example.test");
  ASSERT_TRUE(postfix.Start());
  test::DnsServer dns;
  dns.AddMx("example.test", "127.0.0.1", 10);
  ASSERT_TRUE(dns.Start());

  Checker c(dns.Host(), dns.Port(), postfix.Port());
  const struct {
    const char* sender;
    int result;
  } cases[] = {{"alice <known@example.test>", 1}, {"nobody@example.test", -1}};
  for (const auto& k : cases) {
    EXPECT_EQ(c.Check(k.sender), k.result) << k.sender;
    EXPECT_EQ(c.check.SenderCheckResult(), k.result) << k.sender;
    EXPECT_EQ(c.check.MxHost(), "127.0.0.1") << k.sender;
    EXPECT_EQ(c.shown,
              (std::vector<std::string>{std::string(" Teste l'existence de ") + k.sender, StatusOf(k.result)}));
    EXPECT_EQ(c.alert.frame, k.result < 0 ? kFrame : "") << k.sender;
  }
  EXPECT_EQ(c.check.GoodSenders(), (std::set<std::string>{"alice <known@example.test>"}));
  EXPECT_EQ(c.check.BadSenders(), (std::set<std::string>{"nobody@example.test"}));
  // The probe asks from the null reverse-path, the domain's postmaster was accepted (Postfix logs
  // only refusals), and nothing was ever sent.
  ASSERT_TRUE(AwaitLogLines(postfix.LogPath(), " disconnect from", 2)) << postfix.LogPath();
  EXPECT_EQ(CountLinesWith(postfix.LogPath(), "from=<> to=<nobody@example.test>"), 1u);
  EXPECT_EQ(CountLinesWith(postfix.LogPath(), "to=<postmaster@example.test>"), 0u);
  EXPECT_TRUE(postfix.Delivered("known@example.test").empty());
  EXPECT_TRUE(postfix.Delivered("postmaster@example.test").empty());

  // Known answers come from memory: no query, no connection, even with both servers gone.
  const size_t connections = CountLinesWith(postfix.LogPath(), " connect from");
  EXPECT_EQ(connections, 2u);
  dns.Stop();
  postfix.Stop();
  EXPECT_EQ(c.Check("nobody@example.test"), -1);
  EXPECT_EQ(c.shown, (std::vector<std::string>{" Adresse FAUSSE"}));
  EXPECT_EQ(c.alert.frame, kFrame);
  EXPECT_EQ(c.Check("alice <known@example.test>"), 1);
  EXPECT_EQ(c.shown, (std::vector<std::string>{" Adresse OK"}));
  EXPECT_EQ(CountLinesWith(dns.LogPath(), "query[MX]"), 2u);
  EXPECT_EQ(CountLinesWith(postfix.LogPath(), " connect from"), connections);
}

// What the answers of a real DNS server lead to. The exchanger accepts every address, so a domain
// that is probed gives 1; only a domain that takes no mail at all gives -2.
TEST(SenderCheck, RealDnsAnswers) {
  ScriptedSmtpServer smtp;
  ASSERT_TRUE(smtp.Start());
  test::DnsServer dns;
  dns.AddMx("mx.test", "127.0.0.1", 10);
  dns.AddMx("two.test", "127.0.0.3", 20);  // nobody listens there: the lower preference must win
  dns.AddMx("two.test", "127.0.0.1", 10);
  dns.AddMx("only100.test", "127.0.0.1", 100);
  dns.AddA("aonly.test", "127.0.0.1");
  dns.AddAaaa("aaaaonly.test", "::ffff:127.0.0.1");  // reaches 127.0.0.1 through the IPv4-mapped form
  dns.AddMx("nullmx.test", ".", 0);
  dns.AddTxt("txtonly.test", "v=spf1 -all");
  ASSERT_TRUE(dns.Start());

  Checker c(dns.Host(), dns.Port(), smtp.Port());
  const struct {
    const char* domain;
    int result;
    const char* mxHost;
    std::vector<std::string> asked;  // query types, in order
  } cases[] = {
      {"mx.test", 1, "127.0.0.1", {"MX"}},
      {"two.test", 1, "127.0.0.1", {"MX"}},
      {"only100.test", 1, "127.0.0.1", {"MX"}},
      {"aonly.test", 1, "aonly.test", {"MX", "A"}},
      {"aaaaonly.test", 1, "aaaaonly.test", {"MX", "A", "AAAA"}},
      {"nullmx.test", -2, "", {"MX"}},
      {"txtonly.test", -2, "", {"MX", "A", "AAAA"}},
      {"nowhere.test", -2, "", {"MX"}},
  };
  for (const auto& k : cases) {
    const std::string sender = std::string("someone@") + k.domain;
    EXPECT_EQ(c.Check(sender), k.result) << k.domain;
    EXPECT_EQ(c.check.MxHost(), k.mxHost) << k.domain;
    EXPECT_EQ(c.shown, (std::vector<std::string>{" Teste l'existence de " + sender, StatusOf(k.result)})) << k.domain;
    EXPECT_EQ(c.alert.frame, k.result < 0 ? kFrame : "") << k.domain;
    EXPECT_EQ(CountLines(smtp.ReceivedLines(), "RCPT TO:<" + sender + ">"), k.result == 1 ? 1u : 0u) << k.domain;
    std::vector<std::string> asked;
    for (const std::string& line : test::ReadLines(dns.LogPath())) {
      const size_t q = line.find("query[");
      if (q != std::string::npos && line.find(std::string("] ") + k.domain + " from") != std::string::npos)
        asked.push_back(line.substr(q + 6, line.find(']', q) - q - 6));
    }
    EXPECT_EQ(asked, k.asked) << k.domain;
  }
}

// Answers that cannot be trusted, errors and silence prove nothing about the domain; the exchanger
// such an answer may name is not asked. This exchanger refuses every sender (and accepts the
// postmaster), so a probe would show as -1.
TEST(SenderCheck, UntrustedDnsAnswersProveNothing) {
  using test::ARecord;
  using test::MxRecord;
  using test::NsRecord;
  const std::vector<test::DnsRecord> mx = {MxRecord(10, "127.0.0.1")};
  const DnsReply noData;  // NOERROR without any record, from a resolver
  const DnsReply silent{.silent = true};
  // Where an answer is wrongly taken for a clean one, the address queries that follow find nothing
  // and the domain would be condemned: each row shows it is not.
  const struct {
    const char* domain;
    DnsReply mx, a = {}, aaaa = {};
    int result;
  } cases[] = {
      {"referral.test", {.ra = false, .authority = {NsRecord("ns.else.test")}}, noData, noData, 0},
      {"resolver-referral.test", {.authority = {NsRecord("a.root.test")}}, noData, noData, 0},
      {"no-recursion.test", {.ra = false, .answers = mx}, noData, noData, 0},
      {"no-recursion-nx.test", {.rcode = 3, .ra = false}, noData, noData, 0},
      {"auth-nx.test", {.rcode = 3, .ra = false, .aa = true}, silent, silent, -2},
      {"auth-mx.test", {.ra = false, .aa = true, .answers = mx}, silent, silent, -1},
      {"truncated.test", {.tc = true, .answers = mx}, noData, noData, 0},
      {"truncated-nx.test", {.rcode = 3, .tc = true}, noData, noData, 0},
      {"cut.test", {.answers = mx, .missingAnswers = 1}, noData, noData, 0},
      {"servfail.test", {.rcode = 2}, noData, noData, 0},
      {"refused.test", {.rcode = 5}, noData, noData, 0},
      {"silent.test", silent, noData, noData, 0},
      {"a-refused.test", noData, {.rcode = 5}, noData, 0},
      {"a-referral.test", noData, {.ra = false, .authority = {NsRecord("ns.else.test")}}, noData, 0},
      {"a-untrusted.test", noData, {.ra = false, .answers = {ARecord(127, 0, 0, 1)}}, noData, 0},
      {"aaaa-silent.test", noData, noData, silent, 0},
      {"a-only.test", noData, {.answers = {ARecord(127, 0, 0, 1)}}, silent, -1},
      {"no-address.test", noData, noData, noData, -2},
      {"good.test", {.answers = mx}, silent, silent, -1},
  };
  ScriptedSmtpServer smtp;
  std::map<std::string, const DnsReply*> script;
  for (const auto& k : cases) {
    smtp.SetReply(std::string("RCPT someone@") + k.domain, {"550 5.1.1 no such user"});
    script[std::string("15 ") + k.domain] = &k.mx;
    script[std::string("1 ") + k.domain] = &k.a;
    script[std::string("28 ") + k.domain] = &k.aaaa;
  }
  ASSERT_TRUE(smtp.Start());
  test::ScriptedDnsServer dns([&](uint16_t type, const std::string& name) {
    const auto it = script.find(std::to_string(type) + " " + name);
    return it == script.end() ? silent : *it->second;
  });
  ASSERT_TRUE(dns.Start());
  Checker c(dns.Host(), dns.Port(), smtp.Port());
  c.check.SetDnsWaitMs(1500);
  for (const auto& k : cases) {
    const std::string sender = std::string("someone@") + k.domain;
    EXPECT_EQ(c.Check(sender), k.result) << k.domain;
    EXPECT_EQ(c.shown.back(), StatusOf(k.result)) << k.domain;
    EXPECT_EQ(CountLines(smtp.ReceivedLines(), "RCPT TO:<" + sender + ">"), k.result == -1 ? 1u : 0u) << k.domain;
  }
}

// The address queries that follow an empty MX answer share its wait: a slow MX answer leaves the
// A query only what is left.
TEST(SenderCheck, AddressQueriesShareTheDnsWait) {
  DnsReply slowNoData;
  slowNoData.delayMs = 1500;
  test::ScriptedDnsServer dns([&](uint16_t type, const std::string&) {
    return type == test::kQueryMx ? slowNoData : DnsReply{.silent = true};
  });
  ASSERT_TRUE(dns.Start());
  Checker c(dns.Host(), dns.Port(), 9);
  c.check.SetDnsWaitMs(2000);
  QElapsedTimer t;
  t.start();
  EXPECT_EQ(c.Check("a@slow.test"), 0);
  EXPECT_LT(t.elapsed(), 2000 + 1200);  // with a wait of its own, the A query would end at 3500
  ASSERT_EQ(dns.Queries().size(), 2u);
  EXPECT_EQ(dns.Queries()[1].type, test::kQueryA);
}

// What the exchanger answers, and how long it may take. Each step has its own limit from its start,
// and the whole probe a budget; the defaults (15 s a step, 30 s a probe) are cut short here.
TEST(SenderCheck, ProbeVerdicts) {
  const std::string kDomain = "probe.test";
  const std::string kSender = "someone@" + kDomain;
  const std::string kRcpt = "RCPT TO:<" + kSender + ">";
  const std::string kPostmaster = "RCPT TO:<postmaster@" + kDomain + ">";
  const auto refuse = [&](const std::string& line) {
    return [=](ScriptedSmtpServer& s) { s.SetReply("RCPT " + kSender, {line}); };
  };
  const auto refuseBoth = [&](const std::string& line) {
    return [=](ScriptedSmtpServer& s) { s.SetReply("RCPT", {line}); };
  };
  using Lines = std::vector<std::string>;
  const Lines kAccepted = {"MAIL FROM:<>", kRcpt, "RSET", "QUIT"};
  const Lines kRefused = {"MAIL FROM:<>", kRcpt, kPostmaster, "RSET", "QUIT"};
  const struct {
    const char* what;
    std::function<void(ScriptedSmtpServer&)> script;
    int result;
    bool checkLines;
    Lines lines;  // what the server received after EHLO
    int stepSeconds = 15, budgetMs = 30000;
    int limitMs = 0;  // the limit the probe is to end on, when it is a time-out
  } cases[] = {
      {"accepted", [](ScriptedSmtpServer&) {}, 1, true, kAccepted},
      {"unknown, postmaster accepted", refuse("550 5.1.1 <" + kSender + ">: user unknown"), -1, true, kRefused},
      {"unknown without enhanced code", refuse("550 Requested action not taken: mailbox unavailable"), -1, true,
       kRefused},
      {"refused for policy", refuse("550 5.7.1 Client host rejected: dynamic address"), 0, true, kAccepted},
      {"unknown, postmaster refused too", refuseBoth("550 5.1.1 user unknown"), 0, true, kRefused},
      {"553, postmaster accepted", refuse("553 5.1.3 bad address syntax"), 0, true, kRefused},
      {"450", refuse("450 4.2.1 try again later"), 0, true, kAccepted},
      {"421 at the greeting", [](ScriptedSmtpServer& s) { s.SetGreeting({"421 4.3.2 shutting down"}); }, 0, true, {}},
      {"greeting refused for policy",
       [](ScriptedSmtpServer& s) { s.SetGreeting({"554 5.7.1 you are on a block list"}); },
       0,
       false,
       {}},
      {"EHLO refused: no HELO after it",
       [](ScriptedSmtpServer& s) { s.SetReply("EHLO", {"502 5.5.2 command not recognized"}); },
       0,
       true,
       {"RSET", "QUIT"}},
      {"null reverse-path refused",
       [](ScriptedSmtpServer& s) { s.SetReply("MAIL", {"550 5.7.1 no bounces"}); },
       0,
       true,
       {"MAIL FROM:<>", "RSET", "QUIT"}},
      {"continuation lines without end",
       [](ScriptedSmtpServer& s) { s.SetEndless(ScriptedSmtpServer::kGreeting, "220-hold on", 100); },
       0,
       false,
       {},
       1,
       30000,
       1000},
      {"a greeting of one byte a second",
       [](ScriptedSmtpServer& s) { s.SetDripped(ScriptedSmtpServer::kGreeting, {"220 slow.test ESMTP"}, 1000); },
       0,
       false,
       {},
       1,
       30000,
       1000},
      // Each reply comes whole within its step's limit, but together they outlast the probe's.
      {"every reply trickling in",
       [](ScriptedSmtpServer& s) {
         s.SetDripped(ScriptedSmtpServer::kGreeting, {"220 x"}, 150);
         for (const char* key : {"EHLO", "MAIL", "RCPT", "RSET", "QUIT"}) s.SetDripped(key, {"250 x"}, 150);
       },
       0,
       true,
       {"MAIL FROM:<>"},
       2,
       3000,
       3000},
  };
  test::ScriptedDnsServer dns([](uint16_t, const std::string&) {
    DnsReply r;
    r.answers = {test::MxRecord(10, "127.0.0.1")};
    return r;
  });
  ASSERT_TRUE(dns.Start());
  for (const auto& k : cases) {
    ScriptedSmtpServer smtp;
    k.script(smtp);
    ASSERT_TRUE(smtp.Start()) << k.what;
    Checker c(dns.Host(), dns.Port(), smtp.Port());
    c.check.SetProbeStepSeconds(k.stepSeconds);
    c.check.SetProbeBudgetMs(k.budgetMs);
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(c.Check(kSender), k.result) << k.what;
    const qint64 elapsed = t.elapsed();
    if (k.limitMs) {
      EXPECT_GE(elapsed, k.limitMs - 100) << k.what;
      EXPECT_LT(elapsed, k.limitMs + 1500) << k.what;
    }
    EXPECT_EQ(c.check.GoodSenders().count(kSender), k.result == 1 ? 1u : 0u) << k.what;
    EXPECT_EQ(c.check.BadSenders().count(kSender), k.result == -1 ? 1u : 0u) << k.what;
    if (k.checkLines) {
      Lines lines = smtp.ReceivedLines();
      if (!lines.empty() && lines[0].rfind("EHLO ", 0) == 0) lines.erase(lines.begin());
      EXPECT_EQ(lines, k.lines) << k.what;
    }
    for (const std::string& l : smtp.ReceivedLines()) EXPECT_NE(l, "DATA") << k.what;
  }
}

// A silent server bounds the wait, the window keeps running meanwhile, and an answer that comes
// after the wait changes nothing, neither then nor during the next check.
TEST(SenderCheck, SilentDnsAndLateAnswers) {
  test::ScriptedDnsServer dns([](uint16_t, const std::string&) { return DnsReply{.silent = true}; });
  ASSERT_TRUE(dns.Start());
  Checker c(dns.Host(), dns.Port(), 9);
  c.check.SetDnsWaitMs(1500);
  int ticks = 0;
  QTimer ui;
  QObject::connect(&ui, &QTimer::timeout, [&] { ++ticks; });
  ui.start(100);
  QElapsedTimer t;
  t.start();
  EXPECT_EQ(c.Check("a@late.test"), 0);
  EXPECT_GE(t.elapsed(), 1400);
  EXPECT_GE(ticks, 5);  // the event loop ran during the wait
  EXPECT_EQ(c.shown, (std::vector<std::string>{" Teste l'existence de a@late.test", kNotVerified}));
  EXPECT_EQ(c.alert.frame, "");
  ASSERT_EQ(dns.Queries().size(), 1u);

  // The answer to the first query arrives now: it says the domain does not exist.
  const DnsReply nxdomain{.rcode = 3};
  dns.SendToLatest(0, nxdomain);
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_EQ(c.check.SenderCheckResult(), 0);

  // And again while the second check waits for its own answer, which never comes.
  QTimer::singleShot(200, [&] { dns.SendToLatest(0, nxdomain); });
  EXPECT_EQ(c.Check("b@late.test"), 0);
  EXPECT_EQ(c.check.SenderCheckResult(), 0);
  EXPECT_EQ(dns.Queries().size(), 2u);
}

// Another mailbox's check runs inside the wait of the first: each gets its own answer.
TEST(SenderCheck, CheckInsideAnotherChecksWait) {
  test::ScriptedDnsServer dns([](uint16_t, const std::string&) { return DnsReply{.rcode = 3, .delayMs = 300}; });
  ASSERT_TRUE(dns.Start());
  Checker c(dns.Host(), dns.Port(), 9);
  c.check.SetDnsWaitMs(3000);
  int inner = 99;
  QTimer::singleShot(50, [&] { inner = c.check.CheckSenderExists("b@nx.test"); });
  EXPECT_EQ(c.check.CheckSenderExists("a@nx.test"), -2);  // 0 had its query been abandoned
  EXPECT_EQ(inner, -2);
  EXPECT_EQ(c.check.SenderCheckResult(), -2);
  EXPECT_EQ(dns.Queries().size(), 2u);
}

TEST(SenderCheck, NoDnsServerSkipsTheCheck) {
  test::TempDir dir;
  test::WriteFileBytes(dir.File("resolv.conf"), "search lan\nnameserver ::1\n");
  StatusLog log;
  log.ShowStatus(1, "before");
  FrameRecorder alert;
  SenderCheck check(log, &alert);
  check.SetResolvConfPath(dir.File("resolv.conf"));
  EXPECT_EQ(check.CheckSenderExists("a@b.test"), 0);
  EXPECT_EQ(log.Panel(1), " before");
  EXPECT_EQ(check.DnsServer(), "");

  // A server found in the file is kept for the run; one that is not listening proves nothing.
  const uint16_t port = test::FreePort("127.0.0.1", test::Transport::kUdp);
  test::WriteFileBytes(dir.File("resolv.conf"), "nameserver 127.0.0.1\n");
  check.SetDnsPort(std::to_string(port));
  check.SetDnsWaitMs(1000);
  EXPECT_EQ(check.CheckSenderExists("a@b.test"), 0);
  EXPECT_EQ(check.DnsServer(), "127.0.0.1");
  EXPECT_EQ(Cp1252ToUtf8(log.Panel(1)), kNotVerified);
  EXPECT_EQ(alert.frame, "");
}

}  // namespace
}  // namespace mobrelle
