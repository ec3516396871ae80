/*
 * Turns the test's chosen replies into a JSON script file, starts a Python SMTP server on it, and
 * reads back what that server recorded. The setters only fill greeting_, replies_ and dataEnd_
 * with JSON text, so they take effect only when called before Start writes script.json.
 */
#include "tests/support/servers/scripted_smtp_server.h"

#include <cstdio>
#include <filesystem>

namespace mobrelle::test {
std::string JsonString(const std::string& bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string ScriptedSmtpServer::JsonReply(const Reply& reply) {
  std::string out = "[";
  for (size_t i = 0; i < reply.size(); ++i) out += (i ? ", " : "") + JsonString(reply[i]);
  return out + "]";
}

void ScriptedSmtpServer::Set(const std::string& key, std::string json) {
  // kGreeting is the empty string, so an empty key sets the greeting; a later Set for the same key
  // replaces the earlier one.
  if (key == kGreeting)
    greeting_ = std::move(json);
  else
    replies_[key] = std::move(json);
}

void ScriptedSmtpServer::SetDripped(const std::string& key, const Reply& lines, int msPerByte) {
  Set(key, "{\"drip\": " + JsonReply(lines) + ", \"delay_ms\": " + std::to_string(msPerByte) + "}");
}

void ScriptedSmtpServer::SetEndless(const std::string& key, const std::string& line, int msApart) {
  Set(key, "{\"endless\": " + JsonString(line) + ", \"delay_ms\": " + std::to_string(msApart) + "}");
}

void ScriptedSmtpServer::SetLongLine(const std::string& key, const std::string& start, size_t bytes) {
  Set(key, "{\"long\": " + std::to_string(bytes) + ", \"start\": " + JsonString(start) + "}");
}

ScriptedSmtpServer::ScriptedSmtpServer() : LoopbackServer("scripted SMTP server") { log_ = dir_.File("server.out"); }

bool ScriptedSmtpServer::Start() {
  if (!Need("/usr/bin/python3", "python3") || !ChoosePort()) return false;
  std::string script = "{\n  \"greeting\": " + greeting_ + ",\n  \"data_end\": " + JsonReply(dataEnd_) +
                       ",\n  \"replies\": {";
  bool first = true;
  // Each reply is already JSON text (an array, null or an object), so it is pasted as is after its
  // quoted key.
  for (const auto& [key, reply] : replies_) {
    script += (first ? "\n    " : ",\n    ") + JsonString(key) + ": " + reply;
    first = false;
  }
  script += "\n  }\n}\n";
  WriteFileBytes(dir_.File("script.json"), script);
  std::filesystem::create_directories(dir_.File("record"));
  if (!StartDetached("/usr/bin/python3", {ServerScriptsDir() + "/smtp/scripted_smtp.py", "--address", host_, "--port",
                                          std::to_string(port_), "--script", dir_.File("script.json"), "--record",
                                          dir_.File("record")}))
    return false;
  return WaitListening({{port_, Transport::kTcp}});
}

std::vector<std::string> ScriptedSmtpServer::Messages() const {
  std::vector<std::string> messages;
  // Messages are numbered from 1 without gaps, so the first missing number ends the list.
  for (int n = 1; n < 100000; ++n) {
    const std::string path = dir_.File("record/message-" + std::to_string(n) + ".txt");
    if (!std::filesystem::exists(path)) break;
    messages.push_back(ReadFileBytes(path));
  }
  return messages;
}

}  // namespace mobrelle::test
