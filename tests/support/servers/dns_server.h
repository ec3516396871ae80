#pragma once
// A DNS server (dnsmasq) on loopback that answers from the records given and nothing else: names
// without any record get NXDOMAIN, a name without a record of the type asked an empty answer (a
// name with only an A record gets an empty MX answer). Nothing is forwarded. UDP and TCP on Port().
// Its answers say it resolved the name (RA); those from its own records also that it holds them (AA).

#include <string>

#include "tests/support/servers/loopback_server.h"

namespace mobrelle::test {

class DnsServer : public LoopbackServer {
 public:
  DnsServer();

  // Before Start.
  // An exchange of "." makes a null MX (RFC 7505).
  void AddMx(const std::string& domain, const std::string& exchange, int preference);
  void AddA(const std::string& name, const std::string& ipv4);
  void AddAaaa(const std::string& name, const std::string& ipv6) { AddA(name, ipv6); }
  // A record of another type, so that the name exists without MX or address.
  void AddTxt(const std::string& name, const std::string& text);

  [[nodiscard]] bool Start();

  // One line per query received ("query[MX] example.test from 127.0.0.1" among others).
  std::string LogPath() const { return dir_.File("dnsmasq.log"); }

 private:
  std::vector<std::string> records_;  // options of the start script
};

}  // namespace mobrelle::test
