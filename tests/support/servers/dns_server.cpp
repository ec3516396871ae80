/*
 * Gathers records as dnsmasq option pairs and starts dnsmasq through its start script on a free
 * loopback port, serving those records.
 */
#include "tests/support/servers/dns_server.h"

namespace mobrelle::test {

DnsServer::DnsServer() : LoopbackServer("dnsmasq DNS server") { log_ = dir_.File("dnsmasq.out"); }

void DnsServer::AddMx(const std::string& domain, const std::string& exchange, int preference) {
  // Each record is kept as an option and its comma-joined value, copied after the fixed arguments
  // only at Start, so records added later are not served.
  records_.insert(records_.end(), {"-x", domain + "," + exchange + "," + std::to_string(preference)});
}

void DnsServer::AddA(const std::string& name, const std::string& ipv4) {
  records_.insert(records_.end(), {"-r", name + "," + ipv4});
}

void DnsServer::AddTxt(const std::string& name, const std::string& text) {
  records_.insert(records_.end(), {"-t", name + "," + text});
}

bool DnsServer::Start() {
  if (!Need("/usr/sbin/dnsmasq", "dnsmasq-base") || !ChoosePort(Transport::kUdp)) return false;
  std::vector<std::string> args = {"-d", Dir(), "-a", host_, "-p", std::to_string(port_)};
  args.insert(args.end(), records_.begin(), records_.end());
  if (!RunStartScript("dnsmasq/run-dnsmasq.sh", args)) return false;
  // The port was chosen free for UDP, but dnsmasq is given the same port for TCP too, so both must
  // be listening before Start succeeds.
  return WaitListening({{port_, Transport::kUdp}, {port_, Transport::kTcp}});
}

}  // namespace mobrelle::test
