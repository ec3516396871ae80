#pragma once
// The HTTP/1.0 side of a document fetch in plain C++: address splitting, document names,
// redirection targets, the request text and the reading of the answer's header.

#include <cstddef>
#include <string>
#include <vector>

namespace mobrelle {

struct HttpTarget {
  std::string host, port = "80", path = "/", user, password;
  bool hasUser = false;
  bool tls = false;  // an https:// address: TLS from the first byte, port 443 by default
};

HttpTarget SplitHttpUrl(const std::string& url);
// File name of a document path: "document.htm" for a folder, else its last piece, queries cut.
std::string HttpDocumentName(const std::string& path);
// ".exe" or no extension, served as text/html: saved as ".htm".
std::string HttpHtmlDocumentName(const std::string& name, const std::string& contentType);
// Follows a Location value from `current`; returns the new absolute address. A redirection of an
// https:// address to an http:// one is not followed: `current` is left as it was and the result
// is empty.
std::string HttpRedirect(HttpTarget& current, const std::string& location);
std::string HttpRequest(const HttpTarget& t, const std::string& accept, const std::string& agent);

// What a server may make us hold while its header arrives: one line of the header (a line of this
// many bytes without its LF cannot be read), and the whole header, blank lines before the status
// line included. Real headers are a few hundred bytes.
inline constexpr size_t kHttpLineBuffer = 8192;
inline constexpr size_t kHttpHeaderLimit = 32768;

class HttpHeaderReader {
 public:
  enum class Result { NeedMore, Redirect, NoDocument, Body, Error };
  // Adds bytes; when the header ends (or fails) the result says how, and Rest() holds the bytes
  // that follow it (the first piece of body). Whatever the server sends, the reader keeps at most
  // kHttpLineBuffer bytes of an unfinished line and kHttpHeaderLimit bytes of header. An answer
  // whose first line is neither a status line ("HTTP/1.x NNN") nor the start of an HTML page is
  // no HTTP answer: an error.
  Result Feed(const char* data, size_t size);
  // The connection closed before the header ended.
  Result Closed();

  int status = 0;
  std::string reason;
  long long contentLength = -1;
  std::string contentType, location;
  bool locationSeen = false;
  std::vector<std::string> lines;
  const std::string& Rest() const { return rest_; }

 private:
  Result Line(const std::string& line);
  Result Fail(const std::string& why);
  std::string buffer_, rest_;
  size_t headerBytes_ = 0;
};

}  // namespace mobrelle
