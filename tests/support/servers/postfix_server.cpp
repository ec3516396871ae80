/*
 * Starts Postfix through a start script with the domains, mailboxes and optional TLS files
 * gathered before Start, and reads delivered mail back from the maildirs under the server folder.
 * Start refuses unless the process is root of the machine, and with TLS it needs a second free
 * port for SMTPS.
 */
#include "tests/support/servers/postfix_server.h"

#include <algorithm>
#include <filesystem>

namespace mobrelle::test {
namespace fs = std::filesystem;

PostfixServer::PostfixServer() : LoopbackServer("Postfix SMTP server") { log_ = LogPath(); }

bool PostfixServer::Start() {
  if (!Need("/usr/sbin/postfix", "postfix") || !Need("/usr/lib/postfix/sbin/master", "postfix")) return false;
  if (!RunningAsRealRoot()) return Fail("needs root of the machine (Postfix switches to its own users)");
  if (!ChoosePort()) return false;
  std::vector<std::string> args = {"-d", Dir(), "-a", host_, "-p", std::to_string(port_)};
  for (const std::string& d : domains_) args.insert(args.end(), {"-m", d});
  for (const std::string& m : mailboxes_) args.insert(args.end(), {"-u", m});
  if (!cert_.empty()) {
    // Up to 20 draws for a port that is neither unset nor the SMTP port, since a draw equal to
    // port_ would make both listeners clash.
    for (int i = 0; i < 20 && (smtpsPort_ == 0 || smtpsPort_ == port_); ++i) smtpsPort_ = FreePort(host_);
    if (smtpsPort_ == 0 || smtpsPort_ == port_) return Fail("no second free port on " + host_);
    args.insert(args.end(), {"-c", cert_, "-k", key_, "-s", std::to_string(smtpsPort_)});
  }
  if (!RunStartScript("postfix/run-postfix.sh", args)) return false;
  // With TLS, both ports must listen before Start reports success.
  if (!cert_.empty()) return WaitListening({{port_, Transport::kTcp}, {smtpsPort_, Transport::kTcp}});
  return WaitListening({{port_, Transport::kTcp}});
}

std::vector<std::string> PostfixServer::Delivered(const std::string& address) const {
  // Maildir names start with the delivery time in seconds, then a counter: sorting by name is
  // close enough to delivery order for tests, which send one message at a time.
  std::vector<std::string> names;
  // Maildir keeps mail in new until a reader moves it to cur, so both are read; a folder that does
  // not exist sets ec and adds no names.
  for (const char* sub : {"/new", "/cur"}) {
    std::error_code ec;
    for (fs::directory_iterator it(dir_.File("mail/" + address) + sub, ec), end; !ec && it != end;
         it.increment(ec))
      if (it->is_regular_file()) names.push_back(it->path().string());
  }
  std::sort(names.begin(), names.end());
  std::vector<std::string> messages;
  for (const std::string& n : names) messages.push_back(ReadFileBytes(n));
  return messages;
}

}  // namespace mobrelle::test
