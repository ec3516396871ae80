/*
 * Tests reading SMTP replies and building commands and message lines. SmtpReplyReader takes bytes
 * in any split through Feed; Next then gives one whole reply, whose code and last line Code and
 * LastLine expose, or NeedMore, or TooLong once a limit is passed. TooLong persists until Clear.
 * SmtpEnhancedStatus reads the class.subject.detail code after the reply code. SmtpAddressCommand
 * and SmtpDataLines turn CR and LF inside values into spaces, and SmtpDataLines also doubles
 * leading dots so no value can end the message or add a command.
 */
#include "filters/smtp/smtp_reply.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <tuple>

namespace mobrelle {
namespace {

// A reply with "250-" continuation lines ends at the "250 " line. Leading spaces and a bare LF are
// accepted, and a line without a code still ends a reply, with code 0.
TEST(SmtpReplyReader, MultiLineRepliesInPieces) {
  SmtpReplyReader r;
  const std::string bytes = "250-first\r\n250-SIZE 1000\r\n250 last\r\n  354 go\n";
  // Twenty bytes fed one at a time end inside the second line, so no reply is complete yet.
  for (char c : bytes.substr(0, 20)) r.Feed(&c, 1);
  EXPECT_EQ(r.Next(), SmtpReplyReader::Status::NeedMore);
  r.Feed(bytes.data() + 20, bytes.size() - 20);
  ASSERT_EQ(r.Next(), SmtpReplyReader::Status::Reply);
  EXPECT_EQ(r.Code(), 250);
  EXPECT_EQ(r.LastLine(), "250 last");
  ASSERT_EQ(r.Next(), SmtpReplyReader::Status::Reply);
  EXPECT_EQ(r.Code(), 354);
  EXPECT_EQ(r.Next(), SmtpReplyReader::Status::NeedMore);
  r.Feed("garbage\r\n", 9);
  ASSERT_EQ(r.Next(), SmtpReplyReader::Status::Reply);
  EXPECT_EQ(r.Code(), 0);  // no code: no step accepts it
}

// Whatever a server sends, the reader keeps little: the replies before the excess are still given,
// then the failure, and later bytes are dropped.
TEST(SmtpReplyReader, WhatAReplyMayHoldIsBounded) {
  // Continuation lines running past kSmtpMaxReply bytes with no final line.
  const std::string endlessContinuation = [] {
    std::string s;
    while (s.size() <= kSmtpMaxReply + 100) s += "220-still greeting you\r\n";
    return s;
  }();
  std::string tooManyReplies;
  for (size_t i = 0; i < kSmtpMaxPendingReplies + 1; ++i) tooManyReplies += "250 ok\r\n";
  const struct {
    const char* what;
    std::string bytes;
    size_t repliesFirst;
  } cases[] = {
      {"a line of 10 MB", "220 hello\r\n220 " + std::string(10 << 20, 'x') + "\r\n", 1},
      {"a line one byte too long", std::string(kSmtpMaxReplyLine + 1, '2'), 0},
      {"continuation lines without end", endlessContinuation, 0},
      {"more replies than any command asked for", tooManyReplies, kSmtpMaxPendingReplies},
  };
  for (const auto& c : cases) {
    SmtpReplyReader r;
    size_t held = 0;
    for (size_t at = 0; at < c.bytes.size(); at += 64 * 1024) {
      r.Feed(c.bytes.data() + at, std::min<size_t>(64 * 1024, c.bytes.size() - at));
      // Feeding in 64 KB chunks and recording the peak shows the reader never holds more than the
      // pending replies plus one line.
      held = std::max(held, r.HeldBytes());
    }
    // Bytes fed after the failure are dropped, so TooLong comes back twice; only Clear lets the
    // next reply through.
    r.Feed("250 late\r\n", 10);
    EXPECT_LE(held, kSmtpMaxPendingReplies * 16 + kSmtpMaxReplyLine) << c.what;
    for (size_t i = 0; i < c.repliesFirst; ++i) EXPECT_EQ(r.Next(), SmtpReplyReader::Status::Reply) << c.what;
    EXPECT_EQ(r.Next(), SmtpReplyReader::Status::TooLong) << c.what;
    EXPECT_EQ(r.Next(), SmtpReplyReader::Status::TooLong) << c.what;
    r.Clear();
    r.Feed("220 again\r\n", 11);
    EXPECT_EQ(r.Next(), SmtpReplyReader::Status::Reply) << c.what;
  }
}

// The code must follow the reply code and its space or hyphen. Its class must be a single 2, 4 or
// 5, subject and detail may have one to three digits each, and it must end at a space or the end
// of the line.
TEST(SmtpEnhancedStatus, AfterTheReplyCode) {
  using Code = std::optional<std::tuple<int, int, int>>;
  const struct {
    const char* line;
    Code code;
  } cases[] = {
      {"550 5.7.1 Service unavailable; client host blocked", std::make_tuple(5, 7, 1)},
      {"550-5.1.1 The email account does not exist", std::make_tuple(5, 1, 1)},
      {"  450 4.2.1 try later", std::make_tuple(4, 2, 1)},
      {"250 2.1.5 Ok", std::make_tuple(2, 1, 5)},
      {"554 5.7.26 unauthenticated", std::make_tuple(5, 7, 26)},
      {"550 5.123.456", std::make_tuple(5, 123, 456)},
      {"550 No such user 5.1.1", Code{}},
      {"550 5.1 incomplete", Code{}},
      {"550 5.1.1234 detail too long", Code{}},
      {"550 3.1.1 no such class", Code{}},
      {"550 55.1.1 class of two digits", Code{}},
      {"550 5.1.1x", Code{}},
      {"5505.1.1", Code{}},
      {"550", Code{}},
      {"", Code{}},
  };
  for (const auto& c : cases) {
    const auto got = SmtpEnhancedStatus(c.line);
    ASSERT_EQ(got.has_value(), c.code.has_value()) << c.line;
    if (got) {
      EXPECT_EQ(std::make_tuple(got->cls, got->subject, got->detail), *c.code) << c.line;
    }
  }
}

// A bare address is trimmed and wrapped in angle brackets, and text already holding one is kept as
// is. CR and LF become spaces, so "RSET" cannot become a second command.
TEST(SmtpCommands, AddressesAndInjection) {
  EXPECT_EQ(SmtpAddressCommand("MAIL FROM", "  a@b.test "), "MAIL FROM:<a@b.test>");
  EXPECT_EQ(SmtpAddressCommand("MAIL FROM", " <a@b.test>"), "MAIL FROM:<a@b.test>");
  EXPECT_EQ(SmtpAddressCommand("RCPT TO", "Bob <b@c.test>"), "RCPT TO:Bob <b@c.test>");
  EXPECT_EQ(SmtpAddressCommand("RCPT TO", "a@b\r\nRSET"), "RCPT TO:<a@b  RSET>");
}

// The headers come in a fixed order with a blank line after them, and Sender repeats From. In the
// body, dots at the start of a line are doubled, the 2000-character line is cut to 1023, and
// embedded CRLF splits one line into several. The last line is a single ".".
TEST(SmtpMessage, HeadersDateAndBody) {
  SmtpMessage m;
  m.from = "me@here.test";
  m.subject = "Hi\r\n.\r\nQUIT";
  m.lines = {"one", ".", ".two", std::string(2000, 'x'), "a\r\n.\r\nb"};
  const std::time_t fri9dec2022 = 1670594709;  // Fri, 9 Dec 2022 14:05:09 GMT
  const auto out = SmtpDataLines(m, fri9dec2022);
  const std::vector<std::string> head = {"From: me@here.test",
                                         "Subject: Hi  .  QUIT",
                                         "Sender: me@here.test",
                                         "Mime-Version: 1.0",
                                         "Content-Type: text/plain; charset=\"iso-8859-1\"",
                                         "Date: Fri, 9 Dec 2022 14:05:09 GMT",
                                         std::string("X-Mailer: ") + kSmtpMailer,
                                         ""};
  // Eight header lines, seven body lines (the "a\r\n.\r\nb" line yields three) and the closing
  // dot.
  ASSERT_EQ(out.size(), head.size() + 8);
  EXPECT_EQ(std::vector<std::string>(out.begin(), out.begin() + 8), head);
  EXPECT_EQ(out[8], "one");
  EXPECT_EQ(out[9], "..");
  EXPECT_EQ(out[10], "..two");
  EXPECT_EQ(out[11].size(), 1023u);
  EXPECT_EQ(out[12], "a");
  EXPECT_EQ(out[13], "..");
  EXPECT_EQ(out[14], "b");
  EXPECT_EQ(out.back(), ".");

  SmtpMessage bare;  // no From: no From and no Sender line, Subject always
  const auto b = SmtpDataLines(bare, 0);
  EXPECT_EQ(b[0], "Subject: ");
  // Without From and Sender lines, Date moves up to the fourth line, and time 0 formats as the
  // epoch.
  EXPECT_EQ(b[3], "Date: Thu, 1 Jan 1970 00:00:00 GMT");
}

}  // namespace
}  // namespace mobrelle
