#include "app/mail_text/encoded_words.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "app/core/cp1252.h"

namespace mobrelle {

namespace {

constexpr size_t npos = std::string_view::npos;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The next "=?" from `pos`, or npos. Header text rarely holds a '=', so memchr skips most of it.
size_t FindWordStart(std::string_view t, size_t pos) {
  while (pos + 1 < t.size()) {
    const void* eq = std::memchr(t.data() + pos, '=', t.size() - 1 - pos);
    if (!eq) return npos;
    pos = static_cast<size_t>(static_cast<const char*>(eq) - t.data());
    if (t[pos + 1] == '?') return pos;
    ++pos;
  }
  return npos;
}

// An encoded word stands for a whole word (RFC 2047 section 5): it may begin the text, follow white
// space, or follow one of the specials of RFC 5322 that end a token in an address header, such as
// a comment's '(' or a quoted string's '"'. After a letter, a digit or '=' it is part of a word.
bool EndsAToken(char c) {
  switch (c) {
    case '(': case ')': case '<': case '>': case '[': case ']': case ':': case ';': case '@': case '\\':
    case ',': case '.': case '"':
      return true;
    default:
      return IsBlank(c);
  }
}

// The next byte that `Is` accepts, asked from positions that never move back, so that a text full
// of half-words ("=?a(=?a(...") is searched once rather than once per candidate.
template <bool (*Is)(char)>
class NextOf {
 public:
  explicit NextOf(std::string_view text) : text_(text) {}
  size_t From(size_t pos) {
    if (pos < from_ || pos > at_) {
      from_ = pos;
      while (pos < text_.size() && !Is(text_[pos])) ++pos;
      at_ = pos < text_.size() ? pos : npos;
    }
    return at_;
  }

 private:
  std::string_view text_;
  size_t from_ = npos, at_ = 0;
};

bool IsQuestionMark(char c) { return c == '?'; }
using NextQuestionMark = NextOf<IsQuestionMark>;
using NextBlank = NextOf<IsBlank>;

struct Word {
  std::string_view charset;  // with an RFC 2231 language ("utf-8*fr") when there is one
  char letter;
  std::string_view text;
  size_t end;  // one past the "?="
};

// "=?" charset "?" letter "?" text "?=" at `p`: the charset runs to the next '?' and holds no
// blank, the letter is one byte, the text runs to the next '?', which must be followed by '='.
bool ParseWord(std::string_view t, size_t p, NextQuestionMark& question, NextQuestionMark& textEnd, NextBlank& blank,
               Word& w) {
  const size_t csStart = p + 2;
  const size_t q1 = question.From(csStart);
  if (q1 == npos || blank.From(csStart) < q1 || q1 + 2 >= t.size() || t[q1 + 2] != '?') return false;
  const size_t q3 = textEnd.From(q1 + 3);
  if (q3 == npos || q3 + 1 >= t.size() || t[q3 + 1] != '=') return false;
  w.charset = t.substr(csStart, q1 - csStart);
  w.letter = t[q1 + 1];
  w.text = t.substr(q1 + 3, q3 - (q1 + 3));
  w.end = q3 + 2;
  return true;
}

struct Base64Table {
  std::array<int8_t, 256> value{};
  constexpr Base64Table() {
    for (auto& v : value) v = -1;
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) value[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
  }
};
constexpr Base64Table kBase64;

// Base64 read as leniently as mail programs read it: bytes outside the alphabet are skipped, a
// missing padding is supplied, and a '=' that pads a group of two or three ends the text. Appends
// the bytes to `out`; false, with `out` as it was, when one character is left over at the end,
// which no text encodes to.
bool AppendB(std::string_view text, std::string& out) {
  const size_t base = out.size();
  out.resize(base + text.size() / 4 * 3 + 2);
  char* o = out.data() + base;
  unsigned left = 0;
  int quad = 0, pads = 0;
  for (const char c : text) {
    if (c == '=') {
      if (quad >= 2 && quad + ++pads >= 4) break;
      continue;
    }
    const int v = kBase64.value[static_cast<unsigned char>(c)];
    if (v < 0) continue;
    pads = 0;
    const auto sextet = static_cast<unsigned>(v);
    switch (quad) {
      case 0: left = sextet; break;
      case 1: *o++ = static_cast<char>(left << 2 | sextet >> 4); left = sextet & 0x0F; break;
      case 2: *o++ = static_cast<char>(left << 4 | sextet >> 2); left = sextet & 0x03; break;
      default: *o++ = static_cast<char>(left << 6 | sextet); break;
    }
    quad = (quad + 1) & 3;
  }
  out.resize(quad == 1 ? base : static_cast<size_t>(o - out.data()));
  return quad != 1;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// '_' is a space and "=" with two hexadecimal digits a byte; any other '=' stays as it is.
void AppendQ(std::string_view text, std::string& out) {
  const size_t base = out.size(), n = text.size();
  out.resize(base + n);
  char* o = out.data() + base;
  for (size_t i = 0; i < n; ++i) {
    const char c = text[i];
    if (c == '=' && i + 2 < n) {
      const int hi = HexDigit(text[i + 1]), lo = HexDigit(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        *o++ = static_cast<char>(hi << 4 | lo);
        i += 2;
        continue;
      }
    }
    *o++ = c == '_' ? ' ' : c;
  }
  out.resize(static_cast<size_t>(o - out.data()));
}

enum class Charset { AsIs, Utf8, Latin9 };

Charset CharsetOf(std::string_view name) {
  name = name.substr(0, name.find('*'));  // an RFC 2231 language suffix
  for (const char* utf8 : {"UTF-8", "UTF8"})
    if (SameText(name, utf8)) return Charset::Utf8;
  for (const char* latin9 : {"ISO-8859-15", "ISO8859-15", "LATIN-9", "LATIN9"})
    if (SameText(name, latin9)) return Charset::Latin9;
  return Charset::AsIs;  // ISO-8859-1, Windows-1252, US-ASCII, and charsets we cannot convert
}

// The eight places where ISO-8859-15 differs from ISO-8859-1; all exist in Windows-1252.
void AppendLatin9AsCp1252(std::string_view bytes, std::string& out) {
  for (const char b : bytes) {
    char c = b;
    switch (static_cast<unsigned char>(b)) {
      case 0xA4: c = '\x80'; break;  // €
      case 0xA6: c = '\x8A'; break;  // Š
      case 0xA8: c = '\x9A'; break;  // š
      case 0xB4: c = '\x8E'; break;  // Ž
      case 0xB8: c = '\x9E'; break;  // ž
      case 0xBC: c = '\x8C'; break;  // Œ
      case 0xBD: c = '\x9C'; break;  // œ
      case 0xBE: c = '\x9F'; break;  // Ÿ
      default: break;
    }
    out += c;
  }
}

// Gathers the result. Adjacent words of one charset are converted together, so that a character
// split between two words survives.
class Output {
 public:
  explicit Output(size_t capacity) { result_.reserve(capacity); }

  // Text outside the words, where runs of spaces shrink to one.
  void Plain(std::string_view text) {
    if (text.empty()) return;
    Flush();
    const char* p = text.data();
    const char* const end = p + text.size();
    const char* run = p;  // start of the bytes not appended yet
    while (const void* found = std::memchr(p, ' ', static_cast<size_t>(end - p))) {
      p = static_cast<const char*>(found) + 1;
      if (p == end || *p != ' ') continue;
      result_.append(run, static_cast<size_t>(p - run));
      while (p != end && *p == ' ') ++p;
      run = p;
    }
    result_.append(run, static_cast<size_t>(end - run));
  }
  // Where the bytes of a word in `charset` are to be appended.
  std::string& Word(Charset charset) {
    if (charset != charset_) Flush();
    charset_ = charset;
    return word_;
  }
  std::string Take() {
    Flush();
    return std::move(result_);
  }

 private:
  void Flush() {
    if (word_.empty()) return;
    switch (charset_) {
      case Charset::AsIs: result_ += word_; break;
      case Charset::Utf8: result_ += Utf8ToCp1252(word_); break;
      case Charset::Latin9: AppendLatin9AsCp1252(word_, result_); break;
    }
    word_.clear();
  }
  std::string result_, word_;
  Charset charset_ = Charset::AsIs;
};

}  // namespace

std::string DecodeEncodedWords(std::string_view text) {
  const size_t lead = text.find_first_not_of(' ');
  if (lead == npos) return {};
  const std::string_view t = text.substr(lead);

  Output out(t.size());
  NextQuestionMark question(t), textEnd(t);
  NextBlank blank(t);
  size_t plain = 0;           // start of the text not handed over yet
  size_t tokenEnd = 0;        // where the last encoded word ended (the start counts as one)
  bool afterDecoded = false;  // the text since `plain` follows a decoded word
  size_t p = 0;
  while ((p = FindWordStart(t, p)) != npos) {
    Word w;
    if ((p != tokenEnd && !EndsAToken(t[p - 1])) || !ParseWord(t, p, question, textEnd, blank, w)) {
      p += 2;
      continue;
    }
    const size_t start = p;
    tokenEnd = p = w.end;
    const bool isB = w.letter == 'B' || w.letter == 'b';
    if (!isB && w.letter != 'Q' && w.letter != 'q') continue;  // stays in the text as it is written
    // White space between two encoded words belongs to neither (RFC 2047 section 6.2).
    bool onlyBlanks = afterDecoded;
    for (size_t i = plain; onlyBlanks && i < start; ++i) onlyBlanks = IsBlank(t[i]);
    if (!onlyBlanks) {
      out.Plain(t.substr(plain, start - plain));
      plain = start;
      afterDecoded = false;
    }
    std::string& bytes = out.Word(CharsetOf(w.charset));
    if (isB) {
      if (!AppendB(w.text, bytes)) continue;  // broken: stays in the text as it is written
    } else {
      AppendQ(w.text, bytes);
    }
    plain = w.end;
    afterDecoded = true;
  }
  out.Plain(t.substr(plain));
  return out.Take();
}

}  // namespace mobrelle
