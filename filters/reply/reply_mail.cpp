/*
 * Builds the reply mail to a rejected sender and the test mail of the reply settings: the reply
 * code picks the From address and what the body adds, and the body is split into lines for the
 * SMTP client.
 */
#include "filters/reply/reply_mail.h"

#include "app/mail_text/encoded_words.h"
#include "app/mail_text/extract_address.h"

namespace mobrelle {

// First letter of the code: 's' gives the typed specific address, 'v' the address found in `to`,
// anything else (or an empty code) Postmaster at that address's domain, or just "Postmaster@" when
// it has no '@'.
std::string ReplyAddress(const std::string& code, const std::string& to, const std::string& specific) {
  const char mode = code.empty() ? '\0' : code[0];
  if (mode == 's') return specific;
  const std::string address = ExtractAddress(to);
  if (mode == 'v') return address;
  const size_t at = address.find('@');
  return "Postmaster@" + (at == std::string::npos ? std::string() : address.substr(at + 1));
}

std::vector<std::string> SplitTextLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n') {
      line += c;
      continue;
    }
    // CR LF counts as one break, a lone CR or LF as one each: "a\r\n\r\nb" gives "a", "", "b", and
    // a trailing break adds no empty line.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    lines.push_back(std::move(line));
    line.clear();
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

ReplyMail ComposeReply(const std::string& code, const ReplyMessage& message, const std::string& memoText,
                       const std::string& specificSender) {
  ReplyMail mail;
  mail.from = ReplyAddress(code, message.to, specificSender);
  mail.recipient = ExtractAddress(message.sender);
  mail.subject = "Re:" + DecodeEncodedWords(message.subject);
  std::string body = memoText;
  // Second letter: 'a' adds the To line, 'c' the Cc line, 'x' both; a one-letter code adds
  // neither.
  const char include = code.size() > 1 ? code[1] : ' ';
  if (include == 'a' || include == 'x') body += "\r\nDestinataire(s) de votre message: " + message.to;
  if (include == 'c' || include == 'x') body += "\r\nDestinataire(s) en copie de votre message: " + message.cc;
  mail.lines = SplitTextLines(body);
  return mail;
}

ReplyMail ComposeTestMail(const std::string& recipient, const std::string& specificSender) {
  ReplyMail mail;
  mail.from = specificSender.empty() ? recipient : specificSender;
  mail.recipient = recipient;
  mail.subject = kTextTestSubject;
  mail.lines = {kTextTestBody};
  return mail;
}

}  // namespace mobrelle
