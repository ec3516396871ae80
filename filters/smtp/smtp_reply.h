#pragma once
// SMTP replies and the text we send, in plain C++: reply lines cut from the received bytes, the
// command lines, and the message after DATA.

#include <cstddef>
#include <ctime>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mobrelle {

// What one reply may hold, so that a server cannot make us keep unbounded text: a line longer than
// kSmtpMaxReplyLine (its CR included), continuation lines adding up to more than kSmtpMaxReply, or
// more than kSmtpMaxPendingReplies whole replies received ahead of the commands they answer end the
// reading in failure.
inline constexpr size_t kSmtpMaxReplyLine = 64 * 1024;
inline constexpr size_t kSmtpMaxReply = 256 * 1024;
inline constexpr size_t kSmtpMaxPendingReplies = 16;

// Cuts received bytes into replies as they come: only the line being received and the final lines
// of whole replies are kept, so what it holds stays within the limits above whatever is fed.
class SmtpReplyReader {
 public:
  enum class Status { NeedMore, Reply, TooLong };
  // Adds received bytes. Once a limit is passed, further bytes are dropped.
  void Feed(const char* data, size_t size);
  // Takes the next whole reply: its final line and code. The replies received before a limit was
  // passed are still given; TooLong comes after them.
  Status Next();
  int Code() const { return code_; }
  const std::string& LastLine() const { return last_; }
  // Whether a line of that reply names the STARTTLS extension (RFC 3207), as an EHLO reply does.
  bool OffersStartTls() const { return startTls_; }
  // Whether a limit was passed: nothing more can be read from this connection.
  bool Overflowed() const { return overflow_; }
  // Bytes kept: the line being received and the replies not yet taken.
  size_t HeldBytes() const;
  void Clear();

 private:
  void EndLine();

  std::string partial_;    // the line being received, without its LF
  size_t replyBytes_ = 0;  // continuation lines of the reply being received
  struct Reply {
    int code;
    std::string last;
    bool startTls;
  };
  std::deque<Reply> ready_;
  bool overflow_ = false;
  bool receivingStartTls_ = false;  // a line of the reply being received named STARTTLS
  int code_ = 0;
  std::string last_;
  bool startTls_ = false;
};

// Code of a reply line (leading spaces skipped; 0 without digits) and whether more lines follow.
int SmtpReplyCode(const std::string& line, bool* continued = nullptr);

// The enhanced status code (RFC 3463) that follows the reply code: "550 5.7.1 blocked" gives
// {5, 7, 1}. None when the line has no such code.
struct SmtpEnhancedCode {
  int cls = 0, subject = 0, detail = 0;
};
std::optional<SmtpEnhancedCode> SmtpEnhancedStatus(const std::string& line);

// CR, LF and NUL become spaces, so no text can end a line of ours early.
std::string SmtpOneLine(std::string text);
// "MAIL FROM:<x>" / "RCPT TO:<x>", without a second pair of brackets when x has them.
std::string SmtpAddressCommand(const std::string& verb, const std::string& address);

// "Fri, 9 Dec 2022 14:05:09 GMT".
std::string SmtpDate(std::time_t t);

struct SmtpMessage {
  std::string from, subject;
  std::string charset = "iso-8859-1";
  std::string contentType = "text/plain";
  std::vector<std::string> lines;
};
inline constexpr const char* kSmtpMailer = "Mobrelle SMTP 1.0";

// The lines sent after DATA, up to and including the final ".": headers, an empty line, the body
// lines cut to 1023 bytes and dot-stuffed.
std::vector<std::string> SmtpDataLines(const SmtpMessage& m, std::time_t now);

}  // namespace mobrelle
