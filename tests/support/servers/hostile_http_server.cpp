/*
 * Starts the hostile HTTP Python script on a free loopback port and builds URLs on it that name a
 * behaviour at the start of the path.
 */
#include "tests/support/servers/hostile_http_server.h"

namespace mobrelle::test {

HostileHttpServer::HostileHttpServer() : LoopbackServer("hostile HTTP server") { log_ = dir_.File("server.out"); }

bool HostileHttpServer::Start() {
  if (!Need("/usr/bin/python3", "python3") || !ChoosePort()) return false;
  if (!StartDetached("/usr/bin/python3", {ServerScriptsDir() + "/http/hostile_http.py", "--address", host_, "--port",
                                          std::to_string(port_)}))
    return false;
  return WaitListening({{port_, Transport::kTcp}});
}

std::string HostileHttpServer::Url(const std::string& behaviour, const std::string& rest) const {
  return "http://" + host_ + ":" + std::to_string(port_) + "/" + behaviour + rest;
}

}  // namespace mobrelle::test
