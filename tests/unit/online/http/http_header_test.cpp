/*
 * Checks the HTTP helpers: SplitHttpUrl cuts a URL into a target, HttpRequest writes a GET for it,
 * HttpRedirect follows a Location and two functions choose the name to save a document under.
 * HttpHeaderReader is fed the answer in pieces. Feed returns NeedMore until it can tell Body,
 * NoDocument, Redirect or Error, after which status, reason, contentType, location and Rest() hold
 * what it read. Closed() settles an answer that was cut off.
 */
#include "online/http/http_header.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace mobrelle {
namespace {

TEST(HttpUrl, SplitRequestAndDocumentNames) {
  HttpTarget t = SplitHttpUrl("http://www.example.test/VERSION.htm");
  EXPECT_EQ(t.host, "www.example.test");
  EXPECT_EQ(t.port, "80");
  EXPECT_EQ(HttpRequest(t, "*/*", "Mozilla/3.0 (compatible)"),
            "GET /VERSION.htm HTTP/1.0\r\nAccept: */*\r\nUser-Agent: Mozilla/3.0 (compatible)\r\n"
            "Host: www.example.test\r\n\r\n");
  // No scheme, and user:password before '@': the pair is sent as a Basic Authorization header
  // ("u:p" is "dTpw" in base64), and a query with no path gets the path "/?x=1".
  t = SplitHttpUrl("u:p@h.test:8080?x=1");
  EXPECT_EQ(t.host, "h.test");
  EXPECT_EQ(t.port, "8080");
  EXPECT_EQ(t.path, "/?x=1");
  EXPECT_NE(HttpRequest(t, "a", "").find("\r\nAuthorization: Basic dTpw\r\n"), std::string::npos);
  // An empty user agent leaves out the User-Agent line.
  EXPECT_EQ(HttpRequest(t, "a", "").find("User-Agent"), std::string::npos);

  // The last path segment without query or fragment; a path ending in '/' gives "document.htm".
  const std::pair<const char*, const char*> names[] = {
      {"/VERSION.htm", "VERSION.htm"}, {"/", "document.htm"}, {"/dir/", "document.htm"},
      {"/CompteurMajMobrelle.php?x=1", "CompteurMajMobrelle.php"}, {"/a/b.zip#top", "b.zip"}};
  for (const auto& [path, name] : names) EXPECT_EQ(HttpDocumentName(path), name) << path;
  // Only the exact type "text/html" renames. An .exe name, in either case, or a name without
  // extension takes .htm here, while page.php keeps its name.
  EXPECT_EQ(HttpHtmlDocumentName("setup.exe", "text/html"), "setup.htm");
  EXPECT_EQ(HttpHtmlDocumentName("setup.EXE", "text/html"), "setup.htm");
  EXPECT_EQ(HttpHtmlDocumentName("setup", "text/html"), "setup.htm");
  EXPECT_EQ(HttpHtmlDocumentName("setup.exe", "text/html; charset=utf-8"), "setup.exe");
  EXPECT_EQ(HttpHtmlDocumentName("page.php", "text/html"), "page.php");
}

TEST(HttpUrl, Redirections) {
  HttpTarget t = SplitHttpUrl("http://h.test:81/old/help.zip?v=2");
  EXPECT_EQ(HttpRedirect(t, "/new/help.zip"), "http://h.test:81/new/help.zip");
  EXPECT_EQ(HttpRedirect(t, "other.zip"), "http://h.test:81/new/other.zip");
  EXPECT_EQ(HttpRedirect(t, "http://x.test/y"), "http://x.test/y");
  // HttpRedirect also moves t to the new target, whose port falls back to 80.
  EXPECT_EQ(t.port, "80");
  EXPECT_EQ(HttpRedirect(t, "http://z.test"), "http://z.test/");
}

TEST(HttpHeaderReader, HeaderEndsThreeWays) {
  HttpHeaderReader h;
  const std::string a = "HTTP/1.1 200 OK\r\nContent-Type: Text/HTML\r\nX: y\r\n\r\nbody";
  EXPECT_EQ(h.Feed(a.data(), 10), HttpHeaderReader::Result::NeedMore);
  EXPECT_EQ(h.Feed(a.data() + 10, a.size() - 10), HttpHeaderReader::Result::Body);
  EXPECT_EQ(h.status, 200);
  EXPECT_EQ(h.reason, "OK");
  EXPECT_EQ(h.contentType, "text/html");
  EXPECT_EQ(h.lines.size(), 3u);
  EXPECT_EQ(h.Rest(), "body");

  HttpHeaderReader z;
  // Bare LF line ends are accepted, and a Content-Length of 0 with spaces around it means there is
  // no document.
  const std::string b = "HTTP/1.0 200 OK\nContent-Length:  0 \n\n";
  EXPECT_EQ(z.Feed(b.data(), b.size()), HttpHeaderReader::Result::NoDocument);

  HttpHeaderReader r;
  const std::string c = "HTTP/1.1 301 Moved\r\nLocation: /new/help.zip\r\n\r\n";
  EXPECT_EQ(r.Feed(c.data(), c.size()), HttpHeaderReader::Result::Redirect);
  EXPECT_EQ(r.location, "/new/help.zip");

  HttpHeaderReader html;
  // The answer starts as HTML with no status line, so status stays 0, the type is taken as
  // text/html and Rest() returns every byte.
  const std::string d = "<html><body>hi\n</body>";
  EXPECT_EQ(html.Feed(d.data(), d.size()), HttpHeaderReader::Result::Body);
  EXPECT_EQ(html.status, 0);
  EXPECT_EQ(html.contentType, "text/html");
  EXPECT_EQ(html.Rest(), d);
}

std::string HeaderLines(size_t count) {
  std::string lines;
  for (size_t i = 0; i < count; ++i) lines += "X-Header-" + std::to_string(i) + ": some value\r\n";
  return lines;
}

// What a server sends decides the outcome, however the bytes are cut into pieces on the way.
TEST(HttpHeaderReader, HostileAndBrokenHeaders) {
  using R = HttpHeaderReader::Result;
  // kHttpLineBuffer bounds a line together with its line end. "X: " plus kHttpLineBuffer - 5 bytes
  // plus CR LF makes exactly kHttpLineBuffer and passes, while kHttpLineBuffer bytes still without
  // LF fail. A bad Content-Length fails as soon as its line is read, before the header ends.
  const std::string ok = "HTTP/1.0 200 OK\r\n";
  const struct {
    const char* what;
    std::string bytes;
    R result;
    std::string reason;
  } cases[] = {
      {"line of the limit without LF", std::string(kHttpLineBuffer, 'x'), R::Error, "HTTP line too long"},
      {"long line with its LF", ok + "X-Long: " + std::string(kHttpLineBuffer, 'x') + "\r\n\r\n", R::Error,
       "HTTP line too long"},
      {"longest line accepted", ok + "X: " + std::string(kHttpLineBuffer - 5, 'x') + "\r\n\r\n", R::Body, "OK"},
      {"too many header lines", ok + HeaderLines(2000) + "\r\n", R::Error, "HTTP header too long"},
      {"blank lines without end", std::string(kHttpHeaderLimit + 2, '\n'), R::Error, "HTTP header too long"},
      {"blank lines before the status", "\r\n\r\n" + ok + "\r\n", R::Body, "OK"},
      {"binary noise", std::string("\0\1", 2) + "\xff\xfe\r\n" + ok + "\r\n", R::Error, "not an HTTP answer"},
      {"another protocol", "+OK POP3 server ready\r\n\r\n", R::Error, "not an HTTP answer"},
      {"status without a code", "HTTP/1.1 abc\r\n\r\n", R::Error, "not an HTTP answer"},
      {"garbage length", ok + "Content-Length: 12a\r\n", R::Error, "invalid Content-Length: 12a"},
  };
  for (const auto& c : cases) {
    // Each case is fed whole, in 7-byte pieces and byte by byte, stopping at the first result
    // other than NeedMore; all three ways must agree.
    for (size_t piece : {c.bytes.size(), size_t{7}, size_t{1}}) {
      HttpHeaderReader h;
      R r = R::NeedMore;
      for (size_t at = 0; at < c.bytes.size() && r == R::NeedMore; at += piece)
        r = h.Feed(c.bytes.data() + at, std::min(piece, c.bytes.size() - at));
      EXPECT_EQ(r, c.result) << c.what << ", pieces of " << piece;
      EXPECT_EQ(h.reason, c.reason) << c.what << ", pieces of " << piece;
      if (r == R::Error) {
        // A failed header reads as status 404.
        EXPECT_EQ(h.status, 404) << c.what;
      }
    }
  }
}

// A close in the middle of the header is an error with status 404; a close before any byte is
// NoDocument with status 0.
TEST(HttpHeaderReader, ConnectionClosedInTheHeader) {
  HttpHeaderReader cut;
  const std::string c = "HTTP/1.1 200 OK\r\nServer: x";
  EXPECT_EQ(cut.Feed(c.data(), c.size()), HttpHeaderReader::Result::NeedMore);
  EXPECT_EQ(cut.Closed(), HttpHeaderReader::Result::Error);
  EXPECT_EQ(cut.status, 404);

  HttpHeaderReader nothing;
  EXPECT_EQ(nothing.Closed(), HttpHeaderReader::Result::NoDocument);
  EXPECT_EQ(nothing.status, 0);
}

}  // namespace
}  // namespace mobrelle
