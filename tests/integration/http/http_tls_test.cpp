// https:// addresses against nginx with certificates made at test time: the document comes over a
// verified connection, a refused certificate fails the request before it is sent, and what was
// asked for over TLS is never fetched in clear.
#include <gtest/gtest.h>

#include <QBuffer>

#include "online/http/http_cli.h"
#include "tests/support/servers/http_server.h"
#include "tests/support/tls_files.h"

namespace mobrelle {
namespace {

using Kind = test::TlsFiles::Kind;

struct Case {
  const char* name;
  Kind presented;
  bool trustCa;
  const char* host;
  const char* refusal;  // nullptr: the document comes
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    {"Trusted", Kind::kTrusted, true, "localhost", nullptr},
    {"TrustedByAddress", Kind::kTrusted, true, "127.0.0.1", nullptr},
    {"AuthorityNotTrusted", Kind::kTrusted, false, "localhost", "issuer"},
    {"SelfSigned", Kind::kSelfSigned, true, "localhost", "self-signed"},
    {"WrongHost", Kind::kWrongHost, true, "127.0.0.1", "host name"},
    {"Expired", Kind::kExpired, true, "localhost", "expired"},
};

class HttpTlsTest : public ::testing::TestWithParam<Case> {};

TEST_P(HttpTlsTest, DocumentOnlyOverAVerifiedConnection) {
  const Case& c = GetParam();
  test::TlsFiles files;
  ASSERT_TRUE(files.Make());
  test::HttpServer server;
  server.AddFile("/VERSION.htm", "<html>2.0</html>");
  server.UseTls(files.CertFile(c.presented), files.KeyFile(c.presented));
  ASSERT_TRUE(server.Start());
  std::optional<test::ScopedExtraCa> ca;
  if (c.trustCa) ca.emplace(files.CaFile());

  THttpCli cli;
  QByteArray body;
  QBuffer buffer(&body);
  buffer.open(QIODevice::WriteOnly);
  cli.RcvdStream = &buffer;
  cli.Timeout = 10;
  cli.URL = std::string("https://") + c.host + ":" + std::to_string(server.Port()) + "/VERSION.htm";
  int code = 0;
  std::string reason;
  try {
    cli.Get();
  } catch (const EHttpException& e) {
    code = e.ErrorCode();
    reason = e.what();
  }
  if (!c.refusal) {
    EXPECT_EQ(code, 0) << reason;
    EXPECT_EQ(cli.StatusCode(), 200);
    EXPECT_EQ(body.toStdString(), "<html>2.0</html>");
    return;
  }
  EXPECT_NE(code, 0);
  EXPECT_NE(reason.find("certificate"), std::string::npos) << reason;
  EXPECT_NE(reason.find(c.refusal), std::string::npos) << reason;
  ASSERT_TRUE(cli.CertificateRefused());
  EXPECT_EQ(cli.CertificateRefused()->Fingerprint, files.Fingerprint(c.presented));
  EXPECT_TRUE(body.isEmpty());
  // No request reached the server.
  EXPECT_TRUE(test::ReadLines(server.AccessLogPath()).empty());
}

INSTANTIATE_TEST_SUITE_P(Certificates, HttpTlsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(HttpTls, RedirectionsStayOnTls) {
  test::TlsFiles files;
  ASSERT_TRUE(files.Make());
  test::HttpServer plain;
  plain.AddFile("/new.htm", "clear");
  ASSERT_TRUE(plain.Start());
  test::HttpServer server;
  server.AddFile("/new.htm", "secure");
  server.AddRedirect("/old.htm", "/new.htm");
  server.AddRedirect("/down.htm", plain.Url("/new.htm"));
  server.UseTls(files.CertFile(Kind::kTrusted), files.KeyFile(Kind::kTrusted));
  ASSERT_TRUE(server.Start());
  test::ScopedExtraCa ca(files.CaFile());

  struct Row {
    const char* path;
    int code;
    const char* body;
  };
  for (const Row r : {Row{"/old.htm", 0, "secure"}, Row{"/down.htm", 404, ""}}) {
    SCOPED_TRACE(r.path);
    THttpCli cli;
    QByteArray body;
    QBuffer buffer(&body);
    buffer.open(QIODevice::WriteOnly);
    cli.RcvdStream = &buffer;
    cli.URL = server.Url(r.path);
    int code = 0;
    try {
      cli.Get();
    } catch (const EHttpException& e) {
      code = e.ErrorCode();
    }
    EXPECT_EQ(code, r.code) << cli.ReasonPhrase();
    EXPECT_EQ(body.toStdString(), r.body);
  }
  // The server in clear was never asked.
  EXPECT_TRUE(test::ReadLines(plain.AccessLogPath()).empty());
}

}  // namespace
}  // namespace mobrelle
