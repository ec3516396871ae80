/*
 * Checks how header lines become the texts of a message row. TextsOf stores the lines in a
 * HeaderBuffer as a POP3 reply would, decodes the bytes with TMimeDecode and derives a
 * MessageTexts from them. Further tests cover CcText, HeaderBuffer rewinding and FormatSize.
 */
#include "polling/headers/message_texts.h"

#include <gtest/gtest.h>

#include "app/mail_text/format_size.h"
#include "polling/headers/header_buffer.h"

namespace mobrelle {
namespace {

// The header lines as the POP3 client hands them over, decoded as the check does.
MessageTexts TextsOf(std::initializer_list<std::string_view> lines) {
  HeaderBuffer buffer;
  buffer.Rewind();
  for (auto line : lines) buffer.AppendLine(line);
  // The empty line ends the header.
  buffer.AppendLine("");
  TMimeDecode decoder;
  decoder.DecodeBytes(buffer.Bytes());
  return DeriveMessageTexts(decoder);
}

TEST(MessageTexts, FromAHeaderOnlyReply) {
  const MessageTexts t = TextsOf({
      "Return-Path: <>",
      "From: =?ISO-8859-1?Q?Ren=E9?= <Rene@Example.FR>",
      "To: =?utf-8?q?Andr=C3=A9?= <a@b.fr>",
      "CC: c@d.fr",
      "Subject: =?UTF-8?B?w4l0w6k=?= News",
      "Date: Tue, 15 Nov 1994 08:12:31 -0800",
      "Content-Type: text/plain; charset=ISO-8859-1",
      "Content-Transfer-Encoding: 8BIT",
  });
  EXPECT_EQ(t.sender, "ren\xE9 <rene@example.fr>");  // an empty Return-Path: the From text
  EXPECT_EQ(t.subject, "\xC9t\xE9 News");
  // The filters see the decoded subject in lower case, but the To line as it came, encoded words
  // included.
  EXPECT_EQ(t.subjectForFilters, "\xE9t\xE9 news");
  EXPECT_EQ(t.toForFilters, "=?utf-8?q?Andr=C3=A9?= <a@b.fr>");
  EXPECT_EQ(t.to, "Andr\xE9 <a@b.fr>");
  EXPECT_EQ(t.cc, "c@d.fr");
  // The date becomes day/month/year plus the time as written, with no shift for the -0800 zone.
  EXPECT_EQ(t.date, "15/11/1994 08:12:31");
  // Charset, type and encoding in lower case, joined by '/'; a header without them gives "//".
  EXPECT_EQ(t.contentType, "iso-8859-1/text/plain/8bit");
}

TEST(MessageTexts, ReturnPathWithAnAddressIsTheSender) {
  const MessageTexts t = TextsOf({"Return-Path: <Bounce+1@X.com>", "From: Someone <s@y.com>", "Subject: Hello",
                                  "\tWorld"});
  // An address in Return-Path is the sender, in lower case, and the folded Subject line is joined
  // with one space.
  EXPECT_EQ(t.sender, "bounce+1@x.com");
  EXPECT_EQ(t.subject, "Hello World");
  EXPECT_EQ(t.contentType, "//");
  EXPECT_EQ(t.date, "");
  EXPECT_EQ(t.cc, "");
}

// Every From reaches the filters; the row shows the first.
TEST(MessageTexts, SeveralFromHeaders) {
  const MessageTexts plain = TextsOf({"From: Promo <Promo@Spam.test>", "From: friend@ok.test", "Subject: x"});
  EXPECT_EQ(plain.sender, "promo <promo@spam.test>");
  EXPECT_EQ(plain.otherSenders, (std::vector<std::string>{"friend@ok.test"}));
  // When Return-Path supplies the sender, every From goes to otherSenders.
  const MessageTexts withPath = TextsOf({"Return-Path: <b@x.test>", "From: a@y.test", "From: c@z.test"});
  EXPECT_EQ(withPath.sender, "b@x.test");
  EXPECT_EQ(withPath.otherSenders, (std::vector<std::string>{"a@y.test", "c@z.test"}));
  EXPECT_TRUE(TextsOf({"From: only@one.test"}).otherSenders.empty());
}

TEST(MessageTexts, CcLine) {
  const std::string long400(400, 'x');
  struct Case {
    std::vector<std::string> lines;
    std::string cc;
  };
  // Only the first Cc line counts, its name in any case. One space after the colon is dropped, the
  // text is cut to 255 characters, and Bcc, Ccx and X-Cc lines do not count as Cc.
  const Case cases[] = {
      {{"To: a", "Cc: b@c, d@e", "cc: second"}, "b@c, d@e"},
      {{"cC:b@c"}, "b@c"},
      {{"Cc:  two spaces"}, " two spaces"},
      {{"Cc: " + long400}, long400.substr(0, 255)},
      {{"Bcc: b@c", "Ccx: y", "X-Cc: z"}, ""},
      {{"Cc:"}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CcText(c.lines), c.cc) << c.lines[0];
}

TEST(HeaderBuffer, RewindingMakesTheNextReplyReplaceTheFormer) {
  HeaderBuffer b;
  b.AppendLine("Subject: a long first reply");
  b.AppendLine("");
  b.Rewind();
  // Rewind keeps the bytes; the next AppendLine starts over from the beginning.
  EXPECT_EQ(b.Bytes(), "Subject: a long first reply\r\n\r\n");  // rewinding alone keeps it
  b.AppendLine("To: x");
  EXPECT_EQ(b.Bytes(), "To: x\r\n");
}

// Groups of three digits from the right with the given separator, up to the largest unsigned
// 64-bit value.
TEST(FormatSize, GroupsOfThreeDigits) {
  EXPECT_EQ(FormatSize(0, '.'), "0");
  EXPECT_EQ(FormatSize(999, '.'), "999");
  EXPECT_EQ(FormatSize(1000, '.'), "1.000");
  EXPECT_EQ(FormatSize(1234, '.'), "1.234");
  EXPECT_EQ(FormatSize(1200000, '.'), "1.200.000");
  EXPECT_EQ(FormatSize(123456789, ' '), "123 456 789");
  EXPECT_EQ(FormatSize(18446744073709551615ull, '.'), "18.446.744.073.709.551.615");
}

}  // namespace
}  // namespace mobrelle
