#pragma once
// An SMTP server on loopback whose replies a test chooses: a 421 greeting, a 450 to one recipient,
// a long multi-line EHLO, a silent step, a reply that trickles in, never ends or is too long. It
// records every line it receives and every message. Without a chosen reply each command gets the
// usual positive one (220 greeting, 250, 354, 221).

#include <map>
#include <string>
#include <vector>

#include "tests/support/servers/loopback_server.h"

namespace mobrelle::test {

class ScriptedSmtpServer : public LoopbackServer {
 public:
  // The lines of one reply, sent as given (a multi-line reply writes its own hyphens).
  using Reply = std::vector<std::string>;

  ScriptedSmtpServer();

  // Before Start. A greeting or reply whose last line has code 421 or 221 closes the connection.
  void SetGreeting(const Reply& lines) { Set(kGreeting, JsonReply(lines)); }
  // key is a command word ("RCPT") or a word and its address ("RCPT busy@example.test", matched
  // without "TO:"/"FROM:" and angle brackets, ignoring case), which wins over the word alone.
  void SetReply(const std::string& key, const Reply& lines) { Set(key, JsonReply(lines)); }
  // The server then never answers the greeting, or that command; it reads on.
  void SetSilentGreeting() { Set(kGreeting, "null"); }
  void SetSilent(const std::string& key) { Set(key, "null"); }
  // Reply to the "." that ends the message.
  void SetDataEndReply(const Reply& lines) { dataEnd_ = lines; }

  // Replies that misbehave. `key` as for SetReply, or kGreeting for the greeting.
  static constexpr const char* kGreeting = "";
  // The reply one byte at a time, `msPerByte` apart.
  void SetDripped(const std::string& key, const Reply& lines, int msPerByte);
  // `line` again and again, `msApart` between lines (0: as fast as the client takes them), never a
  // final line (the server gives up after minutes).
  void SetEndless(const std::string& key, const std::string& line, int msApart);
  // One line of `bytes` bytes (CR LF excluded) starting with `start`.
  void SetLongLine(const std::string& key, const std::string& start, size_t bytes);

  [[nodiscard]] bool Start();

  // Every line received so far, message lines included, without line ends.
  std::vector<std::string> ReceivedLines() const { return ReadLines(dir_.File("record/commands.log")); }
  // The messages received so far: the bytes between DATA and the final ".", still dot-stuffed.
  std::vector<std::string> Messages() const;

 private:
  static std::string JsonReply(const Reply& lines);
  void Set(const std::string& key, std::string json);

  // The script's entries as JSON text.
  std::string greeting_ = "[\"220 scripted.test ESMTP\"]";
  std::map<std::string, std::string> replies_;
  Reply dataEnd_ = {"250 2.0.0 Ok: queued"};
};

// JSON text of a string of Windows-1252 bytes, each byte as the code point of the same number, as
// the Python side reads it back (latin-1).
std::string JsonString(const std::string& bytes);

}  // namespace mobrelle::test
