#pragma once
// What the network clients share for TLS: the client configuration (the system's trusted
// authorities, TLS 1.2 at least, the peer verified), the judgement of a certificate that failed
// verification against the fingerprint the user chose to trust, and what is known of a refused
// certificate for the user to judge it.

#include <QList>
#include <QSslConfiguration>
#include <QSslError>
#include <optional>
#include <string>

class QSslCertificate;
class QSslSocket;

namespace mobrelle {

// How a connection is secured; the numbers are those of the configuration file.
enum class TlsMode { Plain = 0, StartTls = 1, Implicit = 2 };

// A stored number as a mode; an unknown one reads as TLS from the first byte, the strictest: a
// damaged setting never sends a password in clear.
TlsMode TlsModeFromSetting(int value);

// A certificate the client refused: what the user needs to decide whether to trust it anyway.
// Texts are Windows-1252 (the certificate's own texts lose what that code page cannot hold).
struct RefusedCertificate {
  std::string Error;        // the verification errors, joined by "; "
  std::string Subject;
  std::string Issuer;
  std::string NotBefore;    // "yyyy-MM-dd HH:mm:ss UTC"
  std::string NotAfter;
  std::string Fingerprint;  // SHA-256 of the DER form, 64 lower-case hex digits
};

// The client configuration. Authorities are the system's store; the files named by the environment
// variables MOBRELLE_EXTRA_CA_FILE and SSL_CERT_FILE (PEM, the latter as OpenSSL programs read it),
// when set, are trusted as well. They can only add authorities: nothing verified against the
// system's store is ever weakened by them.
QSslConfiguration ClientTlsConfiguration();

// SHA-256 fingerprint of a certificate, 64 lower-case hex digits.
std::string CertificateFingerprint(const QSslCertificate& certificate);

// A stored fingerprint in the form CertificateFingerprint gives: colons and blanks dropped, letters
// lower-cased. Empty when what remains is not 64 hex digits.
std::string NormalizeFingerprint(const std::string& text);

// The refusal of `certificate` for `errors` (or for `reason` when there are none).
RefusedCertificate DescribeRefusal(const QSslCertificate& certificate, const QList<QSslError>& errors,
                                   const std::string& reason = {});

// The check that a verified certificate names the server it was asked for, beyond the library's own:
// an IP address must be one of the certificate's IP subjectAltNames (its common name does not
// count). Empty when it does, else the reason.
std::string ExtraHostCheck(const QSslCertificate& certificate, const QString& host);

// One line for a log or a script: the refusal with its reason, error and fingerprint.
std::string RefusalText(const RefusedCertificate& r);

// Prepares `socket` for a TLS session with `host` (verified name and SNI).
void PrepareTlsSocket(QSslSocket& socket, const QString& host);

// Called from the socket's sslErrors signal: true when the certificate is the one the user chose
// to trust (`trustedFingerprint`, already normalized) and the errors were ignored; false when the
// handshake must fail, `refusal` then describes why.
bool JudgeSslErrors(QSslSocket& socket, const QList<QSslError>& errors, const std::string& trustedFingerprint,
                    RefusedCertificate& refusal);

}  // namespace mobrelle
