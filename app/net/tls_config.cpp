#include "app/net/tls_config.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslSocket>
#include <QTimeZone>
#include <cctype>

namespace mobrelle {
namespace {

// Certificate texts come as Unicode; the engine's texts are Windows-1252, and whatever that code
// page lacks becomes '?'. Only Latin-1 is kept here, which is all a certificate name needs.
std::string Narrow(const QString& s) {
  std::string out;
  out.reserve(static_cast<size_t>(s.size()));
  for (const QChar c : s) out += c.unicode() < 0x100 ? static_cast<char>(c.unicode()) : '?';
  return out;
}

std::string Date(const QDateTime& d) {
  if (!d.isValid()) return "?";
  return Narrow(d.toTimeZone(QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + " UTC");
}

// The library's display names are one attribute; the whole distinguished name helps more.
std::string Name(const QSslCertificate& c, bool issuer) {
  QStringList parts;
  const auto take = [&](QSslCertificate::SubjectInfo what, const char* tag) {
    const QStringList v = issuer ? c.issuerInfo(what) : c.subjectInfo(what);
    for (const QString& s : v) parts << QString::fromLatin1(tag) + '=' + s;
  };
  take(QSslCertificate::CommonName, "CN");
  take(QSslCertificate::Organization, "O");
  take(QSslCertificate::OrganizationalUnitName, "OU");
  take(QSslCertificate::LocalityName, "L");
  take(QSslCertificate::StateOrProvinceName, "ST");
  take(QSslCertificate::CountryName, "C");
  return Narrow(parts.join(QStringLiteral(", ")));
}

}  // namespace

TlsMode TlsModeFromSetting(int value) {
  // A value we do not know is taken for the strictest: a damaged setting must never send a
  // password in clear to a user who asked for TLS.
  switch (value) {
    case 0: return TlsMode::Plain;
    case 1: return TlsMode::StartTls;
    default: return TlsMode::Implicit;
  }
}

QSslConfiguration ClientTlsConfiguration() {
  QSslConfiguration c = QSslConfiguration::defaultConfiguration();
  c.setProtocol(QSsl::TlsV1_2OrLater);
  c.setPeerVerifyMode(QSslSocket::VerifyPeer);
  // The files are read again only when the variables change.
  static QByteArray readFor;
  static QList<QSslCertificate> added;
  const QByteArray names = qgetenv("MOBRELLE_EXTRA_CA_FILE") + '\n' + qgetenv("SSL_CERT_FILE");
  if (names != readFor) {
    readFor = names;
    added.clear();
    for (const QByteArray& name : names.split('\n'))
      if (!name.isEmpty()) added += QSslCertificate::fromPath(QFile::decodeName(name), QSsl::Pem);
    // Setting the list ends the loading of the system's store on demand, so the store is listed
    // here in full and the files' authorities come on top of it.
    if (!added.isEmpty()) added = QSslConfiguration::systemCaCertificates() + added;
  }
  if (!added.isEmpty()) c.setCaCertificates(added);
  return c;
}

std::string CertificateFingerprint(const QSslCertificate& certificate) {
  return certificate.digest(QCryptographicHash::Sha256).toHex().toStdString();
}

std::string NormalizeFingerprint(const std::string& text) {
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == ':' || c == ' ' || c == '\t') continue;
    if (!std::isxdigit(c)) return {};
    out += static_cast<char>(std::tolower(c));
  }
  return out.size() == 64 ? out : std::string();
}

RefusedCertificate DescribeRefusal(const QSslCertificate& certificate, const QList<QSslError>& errors,
                                   const std::string& reason) {
  RefusedCertificate r;
  QStringList texts;
  for (const QSslError& e : errors)
    if (!texts.contains(e.errorString())) texts << e.errorString();
  r.Error = texts.isEmpty() ? reason : Narrow(texts.join(QStringLiteral("; ")));
  if (!certificate.isNull()) {
    r.Subject = Name(certificate, false);
    r.Issuer = Name(certificate, true);
    r.NotBefore = Date(certificate.effectiveDate());
    r.NotAfter = Date(certificate.expiryDate());
    r.Fingerprint = CertificateFingerprint(certificate);
  }
  return r;
}

std::string ExtraHostCheck(const QSslCertificate& certificate, const QString& host) {
  const QHostAddress address(host);
  if (address.isNull()) return {};
  const auto names = certificate.subjectAlternativeNames();
  const auto ips = names.equal_range(QSsl::AlternativeNameEntryType::IpAddressEntry);
  for (auto it = ips.first; it != ips.second; ++it)
    if (QHostAddress(*it).isEqual(address, QHostAddress::StrictConversion)) return {};
  return "The certificate names no IP address " + Narrow(host);
}

std::string RefusalText(const RefusedCertificate& r) {
  std::string text = "TLS certificate refused: " + r.Error;
  if (!r.Fingerprint.empty()) text += " (SHA-256 fingerprint " + r.Fingerprint + ")";
  return text;
}

void PrepareTlsSocket(QSslSocket& socket, const QString& host) {
  socket.setSslConfiguration(ClientTlsConfiguration());
  socket.setPeerVerifyName(host);
}

bool JudgeSslErrors(QSslSocket& socket, const QList<QSslError>& errors, const std::string& trustedFingerprint,
                    RefusedCertificate& refusal) {
  const QSslCertificate peer = socket.peerCertificate();
  if (!trustedFingerprint.empty() && !peer.isNull() && CertificateFingerprint(peer) == trustedFingerprint) {
    socket.ignoreSslErrors(errors);
    return true;
  }
  refusal = DescribeRefusal(peer, errors);
  return false;
}

}  // namespace mobrelle
