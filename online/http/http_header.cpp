/*
 * Splits a URL into host, port, path and credentials, names the document to save, resolves a
 * redirection against the current target, builds the GET request text, and reads the answer's
 * header. HttpHeaderReader is fed socket chunks as they come. Feed() cuts them into lines and
 * Line() keeps the status and the Location, Content-Length and Content-Type fields. The first
 * result other than NeedMore ends the header, and the bytes past it are kept for Rest(). Closed()
 * gives the verdict when the connection ends before the header does.
 */
#include "online/http/http_header.h"

#include <algorithm>
#include <cstring>

namespace mobrelle {
namespace {

// ASCII letters only; every other byte passes unchanged.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Spaces and tabs only; an all-blank string gives an empty one.
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// The whole string when c is absent.
std::string CutAt(const std::string& s, char c) { return s.substr(0, s.find(c)); }

// Standard Base64 with '=' padding: "user:pw" (7 bytes) makes two full groups and one leftover
// byte, so 12 characters ending in "==".
std::string Base64(const std::string& in) {
  static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8 | (unsigned char)in[i + 2];
    out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], t[v & 63]};
  }
  if (i + 1 == in.size()) {
    unsigned v = (unsigned char)in[i] << 16;
    out += {t[v >> 18], t[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == in.size()) {
    unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8;
    out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], '='};
  }
  return out;
}

}  // namespace

HttpTarget SplitHttpUrl(const std::string& url) {
  HttpTarget t;
  std::string rest = url;
  const size_t scheme = rest.find("://");
  if (scheme != std::string::npos) {
    // Only https turns TLS on and sets port 443; any other scheme, or none, is plain HTTP with the
    // port left empty for the caller's default.
    t.tls = Lower(rest.substr(0, scheme)) == "https";
    if (t.tls) t.port = "443";
    rest = rest.substr(scheme + 3);
  }
  // The path starts at the first '/' or '?', and a query right after the host gets a leading '/':
  // "h?q" gives path "/?q".
  size_t pathStart = rest.find_first_of("/?");
  std::string authority = rest.substr(0, pathStart);
  t.path = pathStart == std::string::npos ? "/" : rest.substr(pathStart);
  if (!t.path.empty() && t.path[0] == '?') t.path.insert(0, 1, '/');
  // A fragment names a place inside the document; it never goes to the server.
  t.path = CutAt(t.path, '#');
  if (t.path.empty()) t.path = "/";
  const size_t at = authority.rfind('@');
  if (at != std::string::npos) {
    std::string cred = authority.substr(0, at);
    authority = authority.substr(at + 1);
    t.hasUser = true;
    const size_t colon = cred.find(':');
    t.user = cred.substr(0, colon);
    if (colon != std::string::npos) t.password = cred.substr(colon + 1);
  }
  const size_t colon = authority.find(':');
  t.host = authority.substr(0, colon);
  // "host:" with nothing after the colon keeps the default port.
  if (colon != std::string::npos && colon + 1 < authority.size()) t.port = authority.substr(colon + 1);
  return t;
}

std::string HttpDocumentName(const std::string& path) {
  // Query and fragment are cut, then the last segment kept: "/a/b.zip?x" gives "b.zip", and a path
  // ending in '/' gives "document.htm".
  std::string name = CutAt(CutAt(path, '#'), '?');
  if (name.empty() || name.back() == '/') return "document.htm";
  name = name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
  if (name.size() > 255) name.resize(255);
  return CutAt(name, '?');
}

std::string HttpHtmlDocumentName(const std::string& name, const std::string& contentType) {
  // Only an exact "text/html" counts, so a type with a charset parameter leaves the name alone;
  // "page" becomes "page.htm" and "setup.EXE" becomes "setup.htm".
  if (contentType != "text/html") return name;
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return name + ".htm";
  if (Lower(name.substr(dot)) == ".exe") return name.substr(0, dot + 1) + "htm";
  return name;
}

std::string HttpRedirect(HttpTarget& current, const std::string& location) {
  const std::string l = Trim(location);
  const bool toHttp = Lower(l.substr(0, 7)) == "http://";
  const bool toHttps = Lower(l.substr(0, 8)) == "https://";
  // Three forms: a path from the root keeps host and port; an absolute http or https address
  // replaces host, port, path and TLS; anything else is relative to the current path's directory.
  if (!l.empty() && l[0] == '/') {
    current.path = CutAt(l, '#');
  } else if (toHttp || toHttps) {
    // What was asked for over TLS is not fetched in clear.
    if (current.tls && toHttp) return {};
    HttpTarget next = SplitHttpUrl(l);
    current.host = next.host;
    current.port = next.port;
    current.path = next.path;
    current.tls = next.tls;
  } else {
    // The query is cut before the directory is found: path "/a/b.html?x" and location "c.html"
    // give "/a/c.html".
    const std::string base = CutAt(current.path, '?');
    const size_t cut = base.find_last_of("/:");
    current.path = CutAt((cut == std::string::npos ? std::string() : base.substr(0, cut + 1)) + l, '#');
  }
  if (current.path.empty()) current.path = "/";
  const char* defaultPort = current.tls ? "443" : "80";
  return (current.tls ? "https://" : "http://") + current.host + (current.port == defaultPort ? "" : ":" + current.port) +
         current.path;
}

std::string HttpRequest(const HttpTarget& t, const std::string& accept, const std::string& agent) {
  // HTTP/1.0 without keep-alive, so the server closes the connection after the document; the blank
  // line after the last field ends the request.
  std::string r = "GET " + t.path + " HTTP/1.0\r\n";
  r += "Accept: " + accept + "\r\n";
  if (!agent.empty()) r += "User-Agent: " + agent + "\r\n";
  r += "Host: " + t.host + "\r\n";
  // Sent whenever the URL held an '@', even with an empty user or password.
  if (t.hasUser) r += "Authorization: Basic " + Base64(t.user + ":" + t.password) + "\r\n";
  return r + "\r\n";
}

// Every reader failure becomes status 404 with its reason, which the client finishes with.
HttpHeaderReader::Result HttpHeaderReader::Fail(const std::string& why) {
  status = 404;
  reason = why;
  buffer_.clear();
  return Result::Error;
}

HttpHeaderReader::Result HttpHeaderReader::Feed(const char* data, size_t size) {
  // Only the line being read is kept in buffer_; the bytes are taken from data one line at a time,
  // so a server sending megabytes without a line end never makes us hold more than one line.
  size_t pos = 0;
  while (pos < size) {
    const void* found = std::memchr(data + pos, '\n', size - pos);
    const size_t take = found ? static_cast<size_t>(static_cast<const char*>(found) - (data + pos)) : size - pos;
    // A line reaching kHttpLineBuffer bytes, counting what is already buffered, fails; the header
    // total counts each LF too and may equal kHttpHeaderLimit but not exceed it.
    if (buffer_.size() + take >= kHttpLineBuffer) return Fail("HTTP line too long");
    if (headerBytes_ + take + (found ? 1 : 0) > kHttpHeaderLimit) return Fail("HTTP header too long");
    buffer_.append(data + pos, take);
    headerBytes_ += take;
    pos += take;
    if (!found) break;
    ++pos;  // the LF
    ++headerBytes_;
    std::string line;
    line.swap(buffer_);
    // Checked before the CR is stripped and case-insensitively, so "<HTML>" as the very first line
    // also starts a document.
    if (lines.empty() && Lower(line.substr(0, 6)) == "<html>") {
      // No header at all: this line is the first of the document.
      if (contentType.empty()) contentType = "text/html";
      rest_ = line + '\n';
      rest_.append(data + pos, size - pos);
      return Result::Body;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const Result r = Line(line);
    // On a final result, the bytes after this line's LF are the document's first bytes, handed out
    // later by Rest().
    if (r == Result::Redirect || r == Result::NoDocument || r == Result::Body) rest_.assign(data + pos, size - pos);
    if (r != Result::NeedMore) return r;
  }
  return Result::NeedMore;
}

namespace {

bool IsStatusLine(const std::string& line) {
  // A 1.0 or 1.1 version, a space and three digits are required: "HTTP/1.1 200 OK" passes, while
  // "HTTP/1.1 2xx" and "HTTP/2 200" fail.
  if (line.size() < 12 || (line.compare(0, 9, "HTTP/1.0 ") != 0 && line.compare(0, 9, "HTTP/1.1 ") != 0)) return false;
  return std::all_of(line.begin() + 9, line.begin() + 12, [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

HttpHeaderReader::Result HttpHeaderReader::Line(const std::string& line) {
  if (line.empty() && !lines.empty()) {
    // The blank line ends the header: a Location makes it a redirection whatever the status, and a
    // Content-Length of 0 means no document.
    if (locationSeen) return Result::Redirect;
    if (contentLength == 0) return Result::NoDocument;
    return Result::Body;
  }
  if (line.empty()) return Result::NeedMore;  // blank lines before the status line
  // Whatever else a server sends first (binary noise, another protocol's greeting) is no answer
  // of ours; reading on would only take its bytes for header lines.
  if (lines.empty() && !IsStatusLine(line)) return Fail("not an HTTP answer");
  lines.push_back(line);
  // Each line starting with the version, not only the first, resets status and reason: "HTTP/1.1
  // 301 Moved" gives 301 and "Moved".
  if (line.rfind("HTTP/1.0", 0) == 0 || line.rfind("HTTP/1.1", 0) == 0) {
    const std::string code = line.size() > 9 ? line.substr(9, 3) : "";
    status = 0;
    for (char c : code) {
      if (c < '0' || c > '9') break;
      status = status * 10 + (c - '0');
    }
    reason = line.size() > 13 ? line.substr(13) : "";
    return Result::NeedMore;
  }
  const size_t colon = line.find(':');
  if (colon == std::string::npos) return Result::NeedMore;
  const std::string name = Lower(line.substr(0, colon));
  std::string value = line.substr(colon + 1);
  // Leading spaces are removed, but tabs are not; a later field of the same name replaces an
  // earlier one.
  value.erase(0, value.find_first_not_of(' ') == std::string::npos ? value.size() : value.find_first_not_of(' '));
  if (name == "location") {
    locationSeen = true;
    location = value;
  } else if (name == "content-length") {
    const std::string v = Trim(value);
    // At most 18 digits keeps stoll below overflow; a sign, an inner space or a letter fails the
    // whole header, quoting at most 40 characters.
    if (v.empty() || v.size() > 18 || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return Fail("invalid Content-Length: " + v.substr(0, 40));
    }
    contentLength = std::stoll(v);
  } else if (name == "content-type") {
    // The whole value is lower-cased, parameters included.
    contentType = Lower(value);
  }
  return Result::NeedMore;
}

HttpHeaderReader::Result HttpHeaderReader::Closed() {
  // A Location already seen makes a redirection even though the blank line never came.
  if (locationSeen) return Result::Redirect;
  // A headerless HTML document with no line end at all is still whole in buffer_.
  if (lines.empty() && Lower(buffer_.substr(0, 6)) == "<html>") {
    if (contentType.empty()) contentType = "text/html";
    rest_ = buffer_;
    buffer_.clear();
    return Result::Body;
  }
  if (lines.empty() && buffer_.empty()) return Result::NoDocument;  // nothing at all: status 0
  return Fail("connection closed before the end of the header");
}

}  // namespace mobrelle
