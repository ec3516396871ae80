#pragma once
// Decoding of RFC 2047 encoded words ("=?charset?B|Q?text?=") in a header text.

#include <string>
#include <string_view>

namespace mobrelle {

// Decodes the encoded words of `text` into Windows-1252 text. Words in UTF-8 or ISO-8859-15 are
// converted (characters the code page lacks become '?'); other charsets are taken byte for byte.
// A word is decoded where a word may start: at the start, after white space, after a special such
// as '(' or '"', or right after another word; "=?" inside a word is plain text. B and Q are read
// in either case and Base64 without its padding. The white space between two decoded words goes;
// a broken word (an unknown letter, Base64 with one character left over) stays as it is written.
// Leading spaces go and runs of spaces outside the words shrink to one.
std::string DecodeEncodedWords(std::string_view text);

}  // namespace mobrelle
