/*
 * Builds every test certificate in the object's temporary folder by running openssl through the
 * shell, one command at a time, and stops at the first failure with openssl's output in the test
 * report. CertFile and KeyFile name the results by Kind, Fingerprint and Install read them back,
 * and ScopedExtraCa sets and clears the environment variable naming an extra authority file. Make
 * must succeed before the readers find any file.
 */
#include "tests/support/tls_files.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QSslCertificate>
#include <QtGlobal>
#include <cstdlib>
#include <filesystem>

namespace mobrelle::test {
namespace {

// Quoted for the shell: the folder comes from the temporary-folder name.
std::string Quoted(const std::string& s) {
  std::string out = "'";
  // Each single quote closes the quoted run, adds an escaped quote and opens a new run: it's
  // becomes 'it'\''s'.
  for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Every key is a P-256 EC key left unencrypted by -nodes, so a server can load it without a
// passphrase.
constexpr const char* kEcKey = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
constexpr const char* kRightNames = "subjectAltName=DNS:localhost,IP:127.0.0.1";

}  // namespace

std::string TlsFiles::Name(Kind kind) {
  switch (kind) {
    case Kind::kTrusted: return "trusted";
    case Kind::kWrongHost: return "wronghost";
    case Kind::kExpired: return "expired";
    case Kind::kSelfSigned: return "selfsigned";
    case Kind::kAddressAsCommonName: return "addressname";
  }
  // Reached only for a value outside the enum.
  return "?";
}

bool TlsFiles::Run(const std::string& command) const {
  // Every command runs inside the folder, so the bare file names in the commands land there;
  // output is appended to openssl.log, so the failure report shows the whole log, earlier commands
  // included.
  const std::string full = "cd " + Quoted(dir_.Path()) + " && " + command + " >>openssl.log 2>&1";
  if (std::system(full.c_str()) == 0) return true;
  ADD_FAILURE() << "openssl failed: " << command << "\n" << ReadFileBytes(dir_.File("openssl.log"));
  return false;
}

bool TlsFiles::Make() {
  if (std::system("command -v openssl >/dev/null 2>&1") != 0) {
    ADD_FAILURE() << "openssl not found (install openssl)";
    return false;
  }
  // The authority, then a request per server certificate, signed by it: the expired one through
  // "openssl ca", the only signer of this openssl version that takes dates in the past.
  WriteFileBytes(dir_.File("ca.cnf"),
                 "[ca]\ndefault_ca = test\n"
                 "[test]\ndatabase = index.txt\nnew_certs_dir = .\nserial = serial\ndefault_md = sha256\n"
                 "policy = any\ncopy_extensions = copy\nunique_subject = no\n"
                 "[any]\ncommonName = supplied\n");
  // openssl ca needs its database and serial files to exist before it signs; an empty index and a
  // starting serial are enough.
  WriteFileBytes(dir_.File("index.txt"), "");
  WriteFileBytes(dir_.File("serial"), "1000\n");
  const std::string req = std::string("openssl req -new ") + kEcKey;
  // The && chain stops at the first failing command, which its Run has already reported.
  return Run(std::string("openssl req -x509 ") + kEcKey +
             " -days 30 -subj '/O=Mobrelle tests/CN=Mobrelle Test CA' -keyout ca.key -out ca.pem") &&
         Run(req + " -subj /CN=localhost -addext " + kRightNames + " -keyout trusted.key -out trusted.csr") &&
         Run("openssl x509 -req -in trusted.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 30 -copy_extensions copy"
             " -out trusted.pem") &&
         Run(req + " -subj /CN=wrong.example.invalid -addext subjectAltName=DNS:wrong.example.invalid"
                   " -keyout wronghost.key -out wronghost.csr") &&
         Run("openssl x509 -req -in wronghost.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 30"
             " -copy_extensions copy -out wronghost.pem") &&
         Run(req + " -subj /CN=localhost -addext " + kRightNames + " -keyout expired.key -out expired.csr") &&
         Run("openssl ca -batch -config ca.cnf -cert ca.pem -keyfile ca.key -in expired.csr -notext"
             " -startdate 20200101000000Z -enddate 20200201000000Z -out expired.pem") &&
         Run(std::string("openssl req -x509 ") + kEcKey + " -days 30 -subj /CN=localhost -addext " + kRightNames +
             " -keyout selfsigned.key -out selfsigned.pem") &&
         // An address in the common name only: RFC 6125 wants it among the IP subjectAltNames.
         Run(req + " -subj /CN=127.0.0.1 -addext subjectAltName=DNS:localhost -keyout addressname.key"
                   " -out addressname.csr") &&
         Run("openssl x509 -req -in addressname.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 30"
             " -copy_extensions copy -out addressname.pem");
}

std::string TlsFiles::Fingerprint(Kind kind) const {
  // A file that does not exist or holds no certificate gives an empty list and so an empty
  // fingerprint.
  const auto certs = QSslCertificate::fromPath(QString::fromStdString(CertFile(kind)), QSsl::Pem);
  if (certs.isEmpty()) return {};
  return certs.first().digest(QCryptographicHash::Sha256).toHex().toStdString();
}

void TlsFiles::Install(Kind kind, const std::string& certPath, const std::string& keyPath) const {
  namespace fs = std::filesystem;
  // Both folders are made first, as the destinations may sit in a server folder not created yet.
  fs::create_directories(fs::path(certPath).parent_path());
  fs::create_directories(fs::path(keyPath).parent_path());
  WriteFileBytes(certPath, ReadFileBytes(CertFile(kind)));
  WriteFileBytes(keyPath, ReadFileBytes(KeyFile(kind)));
}

ScopedExtraCa::ScopedExtraCa(const std::string& caFile) {
  // The variable is overwritten, not stacked, and the destructor unsets it, so after an inner one
  // of two nested objects ends, none is set.
  qputenv("MOBRELLE_EXTRA_CA_FILE", QByteArray::fromStdString(caFile));
}

ScopedExtraCa::~ScopedExtraCa() { qunsetenv("MOBRELLE_EXTRA_CA_FILE"); }

}  // namespace mobrelle::test
