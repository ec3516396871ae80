// HTTP answer header reading on arbitrary bytes: fed in two pieces, then the same bytes again and again
// as a server sending without end would, then redirection and names. Whatever the bytes, the reader
// keeps no line of the line limit or more and no more header than the header limit.
#include <cstdint>
#include <string>

#include "online/http/http_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using Result = mobrelle::HttpHeaderReader::Result;
  const char* p = reinterpret_cast<const char*>(data);
  mobrelle::HttpHeaderReader h;
  auto r = h.Feed(p, size / 2);
  if (r == Result::NeedMore) r = h.Feed(p + size / 2, size - size / 2);
  for (int again = 0; again < 64 && size > 0 && r == Result::NeedMore; ++again) r = h.Feed(p, size);
  if (r == Result::NeedMore) r = h.Closed();
  size_t kept = 0;
  for (const std::string& line : h.lines) {
    if (line.size() >= mobrelle::kHttpLineBuffer) __builtin_trap();
    kept += line.size();
  }
  if (kept > mobrelle::kHttpHeaderLimit) __builtin_trap();
  if (r == Result::Error && (h.status != 404 || h.reason.empty())) __builtin_trap();
  mobrelle::HttpTarget t = mobrelle::SplitHttpUrl(std::string(p, size));
  mobrelle::HttpRedirect(t, h.location);
  mobrelle::HttpHtmlDocumentName(mobrelle::HttpDocumentName(t.path), h.contentType);
  return 0;
}
