// Times a check of N new messages (10,000 by default) over POP3S against a bare Python client using
// poplib.POP3_SSL that sends the same commands to the same Dovecot in the same run
// (tests/bench/check/poplib_ssl_reference.py), the certificate verified on both sides:
//   - our check (the check cycle with its message list and a view that does nothing);
//   - "mobrelle --check", the program started as a script would, against the Python script run as a
//     process too (both pay their start);
//   - the same check over plain POP3, for the cost of TLS itself.
// The contenders take turns; the best and the median run are printed.
// Run by hand inside a loopback-only namespace:
//   bash scripts/sandbox.sh build-e/bin/pop3s_bench [--messages 10000] [--repeat 5]
//
// Figures of December 2026 on a 2-core VM shared with other developers' builds and fuzzing (load
// average 6 to 7), 10,000 new messages, 3 runs each, ratio ours / reference:
//   wall, check cycle / script's own time   best 1.15 and 0.43, median 1.30 and 1.03 (two runs of
//                                           the bench: single runs took 4 to 14 s on both sides)
//   wall, mobrelle --check / python3        best 0.89 to 2.24, median 0.53 to 0.92
//   CPU,  check cycle / python3             best 0.77, median 0.87
//   CPU,  mobrelle --check / python3        best 0.81, median 0.69
//   plain POP3 check cycle / POP3S          0.15 to 0.39: Dovecot's TLS (its login process relays
//                                           every byte) dominates both contenders' wall time.
// The wall times are at the mercy of the neighbours; the CPU each side spends says we do less work
// per message than poplib: our replies come through the event loop (one wake-up per reply, as the
// blocking read of the reference), and the direct read of plain sessions is not needed over TLS.
#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/app_core.h"
#include "app/busy_lock.h"
#include "app/core/ini_file.h"
#include "app/mailbox_list_model.h"
#include "app/startup.h"
#include "polling/check/check_cycle.h"
#include "polling/check/quiet_view.h"
#include "polling/message_list/message_list_model.h"
#include "tests/support/servers/dovecot_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tls_files.h"

using namespace mobrelle;
using namespace mobrelle::test;

namespace {

struct Target {
  std::string host;
  uint16_t port;
  TlsMode security;
  std::string user, password;
  int messages;
};

// Seconds of our check of every message as new, or negative on failure.
double OursCheck(const Target& t) {
  BusyLock::ResetForTests();
  TempDir dir;
  AppCore core(dir.File("Mobrelle.ini"));
  PrepareCore(core, true);
  core.Filters.Files.Folder = dir.Path();
  core.Settings.TestInternet = false;
  MailboxFields f;
  f.Label = "Bench";
  f.UserName = t.user;
  f.Host = t.host;
  f.Password = t.password;
  f.IntervalText = "0";
  f.Pop3Securite = static_cast<int>(t.security);
  f.Pop3Port = t.port;
  if (!core.Mailboxes.Create(f)) return -1;
  QuietView view;
  MessageListModel rows;
  CheckCycle cycle(core, view, rows);
  QElapsedTimer clock;
  clock.start();
  cycle.Timer1Timer(CheckSender::QueryMenu, core.Mailboxes.Count() - 1);
  const double s = clock.nsecsElapsed() / 1e9;
  if (rows.Count() != t.messages) {
    std::fprintf(stderr, "ours: %d rows of %d; log: %s\n", rows.Count(), t.messages, core.Log.Panel(1).c_str());
    return -1;
  }
  return s;
}

QString ProgramPath() {
  const QByteArray dir = qgetenv("MOBRELLE_BIN_DIR");
  return (dir.isEmpty() ? QString(MOBRELLE_BIN_DIR) : QString::fromLocal8Bit(dir)) + "/mobrelle";
}

// Seconds of a whole process run, or negative on failure; `out` gets its standard output.
double RunProcess(const QString& program, const QStringList& args, std::string* out = nullptr) {
  QProcess p;
  QElapsedTimer clock;
  clock.start();
  p.start(program, args);
  if (!p.waitForFinished(600000)) {
    p.kill();
    p.waitForFinished();
    return -1;
  }
  const double s = clock.nsecsElapsed() / 1e9;
  if (out) *out = p.readAllStandardOutput().toStdString();
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    std::fprintf(stderr, "%s failed: %s\n", program.toStdString().c_str(), p.readAllStandardError().toStdString().c_str());
    return -1;
  }
  return s;
}

struct Figures {
  std::vector<double> runs;
  bool Take(double t) {
    if (t < 0) return false;
    runs.push_back(t);
    return true;
  }
  double Best() const { return *std::min_element(runs.begin(), runs.end()); }
  double Median() const {
    std::vector<double> s = runs;
    std::sort(s.begin(), s.end());
    return s.size() % 2 ? s[s.size() / 2] : (s[s.size() / 2 - 1] + s[s.size() / 2]) / 2;
  }
};

void Print(const char* what, const Figures& ours, const Figures& ref) {
  std::printf("%-34s best %7.3f s / %7.3f s  ratio %.3f   median %7.3f s / %7.3f s  ratio %.3f\n", what, ours.Best(),
              ref.Best(), ours.Best() / ref.Best(), ours.Median(), ref.Median(), ours.Median() / ref.Median());
}

double CpuSeconds(int who) {
  rusage u{};
  getrusage(who, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int Arg(int argc, char** argv, const char* name, int fallback) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return std::atoi(argv[i + 1]);
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int messages = std::clamp(Arg(argc, argv, "--messages", 10000), 1, 50000);
  const int repeat = std::clamp(Arg(argc, argv, "--repeat", 5), 1, 20);
  const QString python = QStringLiteral("python3");
  const QString script = QStringLiteral(MOBRELLE_SOURCE_DIR "/tests/bench/check/poplib_ssl_reference.py");

  TlsFiles files;
  if (!files.Make()) return 1;
  DovecotServer server;
  server.AddUser("large", "large-pass");
  server.UseCertificate(files.CertFile(TlsFiles::Kind::kTrusted), files.KeyFile(TlsFiles::Kind::kTrusted));
  auto message = [](int i) {
    return "From: Sender " + std::to_string(i) + " <s" + std::to_string(i) +
           "@example.test>\r\nTo: bench@example.test\r\nSubject: message " + std::to_string(i) +
           "\r\nDate: Thu, 10 Dec 2026 12:00:00 +0000\r\n\r\nBody.\r\n";
  };
  server.AddMessage("large", message(1));
  if (!server.Start()) {
    std::fprintf(stderr, "Dovecot did not start: %s\n", server.Error().c_str());
    return 1;
  }
  for (int i = 2; i <= messages; ++i) server.AddMessage("large", message(i));
  ScopedExtraCa ca(files.CaFile());  // our side; Python gets the same file as its only authority

  const Target tls{"localhost", server.Pop3sPort(), TlsMode::Implicit, "large", "large-pass", messages};
  const Target plain{"localhost", server.Port(), TlsMode::Plain, "large", "large-pass", messages};
  const QStringList pyArgs = {script, "localhost", QString::number(tls.port), "large", "large-pass",
                              QString::fromStdString(files.CaFile())};

  // The program's folder for "mobrelle --check": the mailbox over POP3S.
  TempDir home;
  {
    IniFile ini(home.File("Mobrelle.ini"));
    MailboxListModel boxes(ini);
    boxes.LoadAll({});
    MailboxFields f;
    f.Label = "Grande";
    f.UserName = tls.user;
    f.Host = tls.host;
    f.Password = tls.password;
    f.IntervalText = "300";
    f.Pop3Securite = 2;
    f.Pop3Port = tls.port;
    if (!boxes.Create(f)) return 1;
  }
  const QStringList programArgs = {"--home", QString::fromStdString(home.Path()), "--check"};
  const std::string summary = "== Grande: " + std::to_string(messages) + " listed, 0 rejected\n";

  // Python's own figure: the time inside the script, from the connection to the end of QUIT.
  auto pythonInside = [&]() -> double {
    std::string out;
    if (RunProcess(python, pyArgs, &out) < 0) return -1;
    double s = -1;
    int count = 0;
    if (std::sscanf(out.c_str(), "%lf %d", &s, &count) != 2 || count != messages) return -1;
    return s;
  };
  // A first pass lets Dovecot index the new mail, so no contender pays for it.
  if (pythonInside() < 0 || OursCheck(tls) < 0) return 1;

  // CPU time too: on a machine shared with other work the wall times drift by tens of percent from
  // one run to the next, the CPU each contender spends much less.
  Figures ours, ref, program, refProcess, oursPlain, oursCpu, refCpu, programCpu;
  for (int r = 0; r < repeat; ++r) {
    for (int turn = 0; turn < 5; ++turn) {
      const double self0 = CpuSeconds(RUSAGE_SELF), child0 = CpuSeconds(RUSAGE_CHILDREN);
      switch ((turn + r) % 5) {
        case 0:
          if (!ours.Take(OursCheck(tls))) return 1;
          oursCpu.Take(CpuSeconds(RUSAGE_SELF) - self0);
          break;
        case 1:
          if (!ref.Take(pythonInside())) return 1;
          refCpu.Take(CpuSeconds(RUSAGE_CHILDREN) - child0);
          break;
        case 2: {
          std::string out;
          if (!program.Take(RunProcess(ProgramPath(), programArgs, &out))) return 1;
          programCpu.Take(CpuSeconds(RUSAGE_CHILDREN) - child0);
          if (out.find(summary) == std::string::npos) {
            std::fprintf(stderr, "mobrelle --check: %s\n", out.substr(out.rfind("==")).c_str());
            return 1;
          }
          break;
        }
        case 3: if (!refProcess.Take(RunProcess(python, pyArgs))) return 1; break;
        case 4: if (!oursPlain.Take(OursCheck(plain))) return 1; break;
      }
    }
  }
  std::printf("%d new messages over POP3S, %d runs each; ours / poplib.POP3_SSL\n", messages, repeat);
  Print("check cycle / script's own time", ours, ref);
  Print("mobrelle --check / python3 process", program, refProcess);
  Print("check cycle plain / over POP3S", oursPlain, ours);
  Print("cpu: check cycle / python3 process", oursCpu, refCpu);
  Print("cpu: mobrelle --check / python3", programCpu, refCpu);
  return 0;
}
