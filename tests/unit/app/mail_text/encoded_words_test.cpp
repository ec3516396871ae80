#include "app/mail_text/encoded_words.h"

#include <gtest/gtest.h>

namespace mobrelle {
namespace {

struct Case {
  const char* text;
  const char* decoded;
};

void ExpectDecodings(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) EXPECT_EQ(DecodeEncodedWords(c->text), c->decoded) << c->text;
}

// The expected texts are what Python 3.11's email package gives: str() of a "Subject:" header
// parsed with email.policy.default, encoded in Windows-1252 ('?' for what it lacks).
TEST(EncodedWords, DecodeAsPythonsEmailPackageDoes) {
  const Case cases[] = {
      // What spam used to slip through with.
      {"=?utf-8?B?SGk=?= =?utf-8?b?dmlhZ3Jh?=", "Hiviagra"},
      {"=?utf-8?B?dmlhZ3JhIQ?=", "viagra!"},
      {"=?utf-8?B?SGk=?==?utf-8?b?dmlhZ3Jh?=", "Hiviagra"},
      {"=?ISO-8859-1?Q?Caf=E9_cr=E8me?=", "Caf\xE9 cr\xE8me"},
      {"=?iso-8859-1?q?caf=e9?=", "caf\xE9"},
      // White space between two words goes, whatever it is; text beside a word keeps its own.
      {"=?utf-8?b?SGVs?= =?utf-8?b?bG8g?=", "Hello "},
      {"=?UTF-8?B?SGVsbG8=?= =?UTF-8?B?IHdvcmxk?=", "Hello world"},
      {"=?UTF-8?B?SGVsbG8=?= =?UTF-8?b?IHdvcmxk?=", "Hello world"},
      {"=?utf-8?q?a?==?utf-8?q?b?=", "ab"},
      {"=?utf-8?q?a?= \t =?utf-8?q?b?=", "ab"},
      {"=?utf-8?q?a?=\r\n =?utf-8?q?b?=", "ab"},
      {"=?iso-8859-1?q?a?= =?iso-8859-1?q?b?= =?iso-8859-1?q?c?= =?iso-8859-1?q?d?= =?iso-8859-1?q?e?=", "abcde"},
      {"Re: =?utf-8?q?caf=C3=A9?= ok", "Re: caf\xE9 ok"},
      {"x =?utf-8?q?a?=", "x a"},
      {"=?utf-8?q?a?=b", "ab"},
      {"=?utf-8?q?a?= b", "a b"},
      // A word may open a comment or a quoted string.
      {"a (=?utf-8?q?x?=)", "a (x)"},
      {"=?utf-8?B?SGk=?= (=?utf-8?q?x?=)", "Hi (x)"},
      {"\"=?utf-8?q?Ren=C3=A9?=\" <r@x.fr>", "\"Ren\xE9\" <r@x.fr>"},
      // Base64 without its padding, with a stray padding or a byte outside the alphabet.
      {"=?utf-8?B?SGVsbG8?=", "Hello"},
      {"=?utf-8?B?SA?=", "H"},
      {"=?utf-8?B?S=Gk=?=", "Hi"},
      {"=?utf-8?B?SGk==?=", "Hi"},
      {"=?utf-8?B?dmlh*Z3Jh?=", "viagra"},
      // Q: '_' is a space, '=' without two hexadecimal digits stays.
      {"=?utf-8?q?a=5Fb_c?=", "a_b c"},
      {"=?utf-8?q?a=ZZb?=", "a=ZZb"},
      {"=?x?Q?a=4?=", "a=4"},
      {"=?UTF-8?Q?=3F=3D?=", "?="},
      {"=?utf-8?q?" "?=", ""},
      {"=?" "?q?abc?=", "abc"},
      {"=?utf-8?q?via gra?=", "via gra"},  // a blank inside the word
      // Not words, or broken ones: as written, and the white space beside them stays.
      {"=?utf-8?X?abc?=", "=?utf-8?X?abc?="},
      {"=?utf-8?q?abc", "=?utf-8?q?abc"},
      {"Re: =?utf-8?q?a?", "Re: =?utf-8?q?a?"},
      {"=?utf-8?q?a?b?=", "=?utf-8?q?a?b?="},
      {"a =? b", "a =? b"},
      {"see http://x/?a=?b?c?= ok", "see http://x/?a=?b?c?= ok"},
      {"=?utf-8?q?a?= =?utf-8?X?b?= =?utf-8?q?c?=", "a =?utf-8?X?b?= c"},
      {"=?utf-8?q?a?= =?utf-8?q?b", "a =?utf-8?q?b"},
      // Charsets.
      {"=?utf-8*fr?q?=C3=A9t=C3=A9?=", "\xE9t\xE9"},
      {"=?UTF-8?B?5Lit?=x", "?x"},
      {"=?utf-8?q?=E2=82=AC_100?=", "\x80 100"},
      {"=?utf-8?Q?caf=C3?= =?utf-8?Q?=A9?=", "caf\xE9"},  // one character split over two words
      {"=?utf-8?q?=C3?= x", "? x"},                      // a cut character
      {"=?ISO-8859-15?Q?=A4=BD?=", "\x80\x9C"},
      {"=?windows-1252?Q?=80?=", "\x80"},
  };
  ExpectDecodings(std::begin(cases), std::end(cases));
}

// Where the program parts from the Subject parser of Python's email package.
TEST(EncodedWords, WordsInsideWordsBrokenWordsAndUnknownCharsets) {
  const Case cases[] = {
      // "=?" inside a word starts no encoded word (RFC 2047 section 5, and Python's parser of
      // address headers); Python's Subject parser decodes these too.
      {"abc=?utf-8?q?x?=", "abc=?utf-8?q?x?="},
      {"a-=?utf-8?q?x?=", "a-=?utf-8?q?x?="},
      {"=?utf-8?B?SGk=?=x=?utf-8?q?y?=", "Hix=?utf-8?q?y?="},
      {"a,=?utf-8?q?x?=", "a,x"},  // after a special, as in an address header
      {"x@=?utf-8?q?y?=", "x@y"},
      // Base64 with one character left over stays whole (Python gives its bare text, "SGVsbG8gd").
      {"=?utf-8?B?SGVsbG8gd?=", "=?utf-8?B?SGVsbG8gd?="},
      {"=?utf-8?B?SGk=?= =?utf-8?B?SGVsbG8gd?=", "Hi =?utf-8?B?SGVsbG8gd?="},
      {"=?x?B?a?==?utf-8?q?b?=", "=?x?B?a?=b"},
      // Charsets that are not converted are taken byte for byte (Python: U+FFFD or C1 controls).
      {"=?x-unknown?q?caf=E9?=", "caf\xE9"},
      {"=?KOI8-R?Q?=E1?=", "\xE1"},
      {"=?iso-8859-1?q?=80?=", "\x80"},
      {"=?us-ascii?q?a=E9?=", "a\xE9"},
      // Leading spaces go and runs of spaces outside the words shrink (a folded subject).
      {"Re:  two   spaces", "Re: two spaces"},
      {"Hello   World", "Hello World"},
      {"   leading", "leading"},
      {"    ", ""},
      {"", ""},
      {"=?utf-8?q?a?=  x  =?utf-8?q?c?=", "a x c"},
      {"=?utf-8?q?a__b?=", "a  b"},  // inside a word they stay
  };
  ExpectDecodings(std::begin(cases), std::end(cases));
}

}  // namespace
}  // namespace mobrelle
