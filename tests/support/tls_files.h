#pragma once
// Certificates made at test time with openssl, in a temporary folder: a private authority and
// server certificates it signed (right names, a wrong host name, long expired, 127.0.0.1 only as
// its common name), and a self-signed one. The right names are localhost and 127.0.0.1.
//
// A client trusts the private authority only through ScopedExtraCa, which names its file in the
// environment variable the program reads to add an authority to the system's.

#include <string>

#include "tests/support/temp_dir.h"

namespace mobrelle::test {

class TlsFiles {
 public:
  enum class Kind { kTrusted, kWrongHost, kExpired, kSelfSigned, kAddressAsCommonName };

  // Makes every file; reports a GoogleTest failure and returns false when openssl is missing or fails.
  [[nodiscard]] bool Make();

  std::string CaFile() const { return dir_.File("ca.pem"); }
  std::string CertFile(Kind kind) const { return dir_.File(Name(kind) + ".pem"); }
  std::string KeyFile(Kind kind) const { return dir_.File(Name(kind) + ".key"); }
  // SHA-256 fingerprint of a certificate, 64 lower-case hex digits.
  std::string Fingerprint(Kind kind) const;
  // Copies a certificate and its key to `certPath` and `keyPath` (a server's own folder).
  void Install(Kind kind, const std::string& certPath, const std::string& keyPath) const;

  static std::string Name(Kind kind);

 private:
  bool Run(const std::string& command) const;
  TempDir dir_;
};

// Trusts the authority of `caFile` in addition to the system's for as long as it lives.
class ScopedExtraCa {
 public:
  explicit ScopedExtraCa(const std::string& caFile);
  ~ScopedExtraCa();
  ScopedExtraCa(const ScopedExtraCa&) = delete;
  ScopedExtraCa& operator=(const ScopedExtraCa&) = delete;
};

}  // namespace mobrelle::test
