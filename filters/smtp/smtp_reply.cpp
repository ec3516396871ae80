/*
 * Cuts the bytes a server sends into SMTP replies and builds the text sent back. Feed splits the
 * bytes at LF; EndLine reads each line's code and continuation dash, drops continuation lines and
 * counts only their size, and queues each final line with its code and whether any line of its
 * reply named STARTTLS. Next hands the queued replies out in order, and TooLong once they are
 * drained after a limit was passed. The free functions turn caller text into single command lines,
 * the Date header and the DATA lines with headers, body and closing dot.
 */
#include "filters/smtp/smtp_reply.h"

#include <cstdio>
#include <cstring>

namespace mobrelle {
namespace {

// Only spaces and tabs are trimmed; an all-blank string gives an empty one.
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// "250-STARTTLS" or "250 STARTTLS", in any case, with nothing or blanks after the keyword.
bool NamesStartTls(const std::string& line) {
  static constexpr char kWord[] = "STARTTLS";
  constexpr size_t n = sizeof kWord - 1;
  // The keyword is looked for right after the three-digit code and its separator, so
  // "250-STARTTLS" matches but "250-X STARTTLS" does not.
  if (line.size() < 4 + n) return false;
  for (size_t i = 0; i < n; ++i) {
    const char c = line[4 + i];
    if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != kWord[i]) return false;
  }
  for (size_t i = 4 + n; i < line.size(); ++i)
    if (line[i] != ' ' && line[i] != '\t') return false;
  return true;
}

}  // namespace

int SmtpReplyCode(const std::string& line, bool* continued) {
  size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  int code = 0;
  size_t digits = 0;
  // At most nine digits are read, so the code cannot overflow an int; a tenth digit stays in the
  // line.
  while (i < line.size() && line[i] >= '0' && line[i] <= '9' && digits < 9) {
    code = code * 10 + (line[i] - '0');
    ++i;
    ++digits;
  }
  // Only a dash right after at least one digit marks a continuation: "250-OK" is continued, "-OK"
  // and "250 -OK" are not.
  if (continued) *continued = digits > 0 && i < line.size() && line[i] == '-';
  return code;
}

void SmtpReplyReader::Feed(const char* data, size_t size) {
  size_t at = 0;
  while (at < size && !overflow_) {
    const void* lf = std::memchr(data + at, '\n', size - at);
    const size_t end = lf ? static_cast<size_t>(static_cast<const char*>(lf) - data) : size;
    // The size is checked before appending, so partial_ never grows past kSmtpMaxReplyLine; on
    // overflow it is freed and the rest of this chunk and every later one is dropped.
    if (partial_.size() + (end - at) > kSmtpMaxReplyLine) {
      overflow_ = true;
      partial_.clear();
      partial_.shrink_to_fit();
      return;
    }
    partial_.append(data + at, end - at);
    // Without an LF the tail stays in partial_ and is completed by the next Feed.
    if (!lf) return;
    at = end + 1;
    EndLine();
  }
}

void SmtpReplyReader::EndLine() {
  // Feed cut at the LF, so a CRLF line still ends in CR here.
  if (!partial_.empty() && partial_.back() == '\r') partial_.pop_back();
  bool continued = false;
  const int code = SmtpReplyCode(partial_, &continued);
  if (NamesStartTls(partial_)) receivingStartTls_ = true;
  if (continued) {
    // Only the final line of a reply counts: the others are dropped, and only their size is kept.
    replyBytes_ += partial_.size() + 2;
    partial_.clear();
    // The sizes of all continuation lines of one reply add up, each with 2 for its line end: 2,000
    // lines of 130 bytes give 264,000, past kSmtpMaxReply.
    if (replyBytes_ > kSmtpMaxReply) overflow_ = true;
    return;
  }
  replyBytes_ = 0;
  // Replies the caller has not taken are capped; this final line is dropped and reading stops.
  if (ready_.size() >= kSmtpMaxPendingReplies) {
    overflow_ = true;
    partial_.clear();
    return;
  }
  ready_.push_back({code, std::move(partial_), receivingStartTls_});
  // The STARTTLS flag covers every line of the finished reply and starts clear for the next one.
  receivingStartTls_ = false;
  partial_.clear();
}

SmtpReplyReader::Status SmtpReplyReader::Next() {
  if (!ready_.empty()) {
    code_ = ready_.front().code;
    last_ = std::move(ready_.front().last);
    startTls_ = ready_.front().startTls;
    ready_.pop_front();
    return Status::Reply;
  }
  // Queued replies are still given after an overflow; TooLong comes only once they are all taken.
  return overflow_ ? Status::TooLong : Status::NeedMore;
}

size_t SmtpReplyReader::HeldBytes() const {
  size_t n = partial_.size();
  // Continuation lines were dropped in EndLine, so only final lines count here.
  for (const auto& r : ready_) n += r.last.size();
  return n;
}

void SmtpReplyReader::Clear() {
  partial_.clear();
  replyBytes_ = 0;
  ready_.clear();
  overflow_ = false;
  // overflow_ is cleared too, so the reader can read again; code_ and last_ keep the last reply
  // taken.
  receivingStartTls_ = startTls_ = false;
}

std::optional<SmtpEnhancedCode> SmtpEnhancedStatus(const std::string& line) {
  size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  size_t digits = 0;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
    ++i;
    ++digits;
  }
  // Exactly three reply digits followed by a space or dash: "550 5.7.1" passes, "5500 5.7.1" does
  // not.
  if (digits != 3 || i >= line.size() || (line[i] != ' ' && line[i] != '-')) return std::nullopt;
  ++i;
  while (i < line.size() && line[i] == ' ') ++i;
  // class "." subject "." detail: one digit, then one to three digits twice.
  int parts[3] = {0, 0, 0};
  for (int p = 0; p < 3; ++p) {
    size_t n = 0;
    // Stopping at four digits lets the check below reject a run that is too long without
    // overflowing the part.
    while (i < line.size() && line[i] >= '0' && line[i] <= '9' && n < 4) {
      parts[p] = parts[p] * 10 + (line[i] - '0');
      ++i;
      ++n;
    }
    // The first part takes one digit, the others one to three: "5.7.1" gives {5, 7, 1}, while
    // "5.1000.1" fails on its four-digit subject.
    if (n == 0 || n > (p == 0 ? 1u : 3u)) return std::nullopt;
    if (p < 2) {
      if (i >= line.size() || line[i] != '.') return std::nullopt;
      ++i;
    }
  }
  if (i < line.size() && line[i] != ' ' && line[i] != '\t') return std::nullopt;
  // Only classes 2, 4 and 5 are accepted; "3.1.1" gives none.
  if (parts[0] != 2 && parts[0] != 4 && parts[0] != 5) return std::nullopt;
  return SmtpEnhancedCode{parts[0], parts[1], parts[2]};
}

std::string SmtpOneLine(std::string text) {
  for (char& c : text)
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  return text;
}

std::string SmtpAddressCommand(const std::string& verb, const std::string& address) {
  const std::string a = Trim(SmtpOneLine(address));
  // " <a@b> " gives "MAIL FROM:<a@b>", and so does "a@b".
  if (a.find('<') != std::string::npos && a.find('>') != std::string::npos) return verb + ":" + a;
  return verb + ":<" + a + ">";
}

std::string SmtpDate(std::time_t t) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm g{};
  gmtime_r(&t, &g);
  char buf[64];
  // The remainders keep the table indexes in range whatever the fields hold.
  std::snprintf(buf, sizeof buf, "%s, %d %s %4d %02d:%02d:%02d GMT", kDays[g.tm_wday % 7], g.tm_mday,
                kMonths[g.tm_mon % 12], g.tm_year + 1900, g.tm_hour, g.tm_min, g.tm_sec);
  return buf;
}

std::vector<std::string> SmtpDataLines(const SmtpMessage& m, std::time_t now) {
  std::vector<std::string> out;
  const std::string from = SmtpOneLine(m.from);
  // From and Sender are left out when from is empty; Subject is always written, even empty.
  if (!from.empty()) out.push_back("From: " + from);
  out.push_back("Subject: " + SmtpOneLine(m.subject));
  if (!from.empty()) out.push_back("Sender: " + from);
  out.push_back("Mime-Version: 1.0");
  out.push_back("Content-Type: " + SmtpOneLine(m.contentType) + "; charset=\"" + SmtpOneLine(m.charset) + "\"");
  out.push_back("Date: " + SmtpDate(now));
  out.push_back(std::string("X-Mailer: ") + kSmtpMailer);
  // The empty line parts the headers from the body.
  out.emplace_back();
  for (const std::string& entry : m.lines) {
    // A line break inside an entry makes separate lines, each stuffed, so no entry can end DATA.
    size_t start = 0;
    for (;;) {
      size_t lf = entry.find('\n', start);
      size_t end = lf == std::string::npos ? entry.size() : lf;
      size_t cut = end;
      // Only a CR right before the LF is cut off; any other CR becomes a space below.
      if (lf != std::string::npos && cut > start && entry[cut - 1] == '\r') --cut;
      // The cut to 1023 bytes comes before dot-stuffing, so a stuffed line can reach 1024.
      std::string line = entry.substr(start, std::min<size_t>(cut - start, 1023));
      for (char& c : line)
        if (c == '\r' || c == '\0') c = ' ';
      if (!line.empty() && line[0] == '.') line.insert(0, 1, '.');
      out.push_back(std::move(line));
      if (lf == std::string::npos) break;
      start = lf + 1;
    }
  }
  // The caller adds CR LF to each line, this lone dot included, to end DATA.
  out.push_back(".");
  return out;
}

}  // namespace mobrelle
