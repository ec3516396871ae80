/*
 * Turns one decoded message header into the texts of MessageTexts. DeriveMessageTexts picks the
 * sender, decodes encoded words and makes lower-cased copies for the filters, while CcText reads
 * the first Cc field straight from the raw header lines.
 */
#include "polling/headers/message_texts.h"

#include "app/core/cp1252.h"
#include "app/mail_text/encoded_words.h"
#include "app/mail_text/extract_address.h"
#include "app/mail_text/mail_date.h"

namespace mobrelle {

std::string CcText(const std::vector<std::string>& headerLines) {
  for (const std::string& line : headerLines) {
    if (line.size() < 3 || !SameText(std::string_view(line).substr(0, 3), "cc:")) continue;
    // One space after the colon is skipped: both "Cc: a@b" and "cc:a@b" give "a@b", and substr
    // then keeps at most 255 bytes.
    const size_t from = line.size() > 3 && line[3] == ' ' ? 4 : 3;
    return line.substr(from, 255);
  }
  return {};
}

MessageTexts DeriveMessageTexts(const TMimeDecode& header) {
  MessageTexts t;
  // A spammer may add a harmless From after the real one: the filters see every From, the row
  // the first.
  const std::vector<std::string>& froms = header.HdrFroms();
  // Return-Path is taken only when an address can be extracted from it; an empty or address-less
  // one falls back to the first From.
  const bool returnPath = !ExtractAddress(header.HdrReturnPath()).empty();
  static const std::string none;
  const std::string& senderField = returnPath ? header.HdrReturnPath() : froms.empty() ? none : froms.front();
  t.sender = LowerCase(DecodeEncodedWords(senderField));
  // Starting at 0 when Return-Path is the sender puts every From into otherSenders; otherwise the
  // first From is the sender and is skipped.
  for (size_t k = returnPath ? 0 : 1; k < froms.size(); ++k)
    t.otherSenders.push_back(LowerCase(DecodeEncodedWords(froms[k])));
  t.subject = DecodeEncodedWords(header.HdrSubject());
  t.subjectForFilters = LowerCase(t.subject);
  t.toForFilters = header.HdrTo();
  t.to = DecodeEncodedWords(header.HdrTo());
  t.cc = CcText(header.HeaderLines());
  t.date = FormatMailDate(header.HdrDate());
  t.contentType =
      header.HdrCharset() + header.PartContentType() + "/" + header.HdrContentType() + "/" + header.HdrEncoding();
  return t;
}

}  // namespace mobrelle
