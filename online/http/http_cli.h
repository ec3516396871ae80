#pragma once
// THttpCli: one document by HTTP/1.0 GET, redirections followed, body handed piece by piece to the
// caller's stream. Get() blocks while the event loop keeps running.
//
// Every request ends, whatever the server does: a silence limit that only real progress restarts
// (see Timeout), a bounded header (kHttpLineBuffer, kHttpHeaderLimit) and a bounded document
// (MaxDocBytes). A document that stops short of its announced Content-Length is a failure.

#include <QIODevice>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <functional>
#include <stdexcept>
#include <string>

#include "app/net/tls_config.h"
#include "online/http/http_header.h"

namespace mobrelle {

class BlockingWait;

// Document size limits by kind of request. Pages the program reads (the version page, the counter
// script) are a few hundred bytes; downloads (the help archive, an installer) a few megabytes.
inline constexpr long long kHttpPageLimit = 256 * 1024;
inline constexpr long long kHttpDownloadLimit = 64LL * 1024 * 1024;
// The document progresses when this many bytes have arrived since the silence limit last restarted:
// a link that cannot bring 8 KiB within Timeout is no link to wait for.
inline constexpr size_t kHttpProgressBytes = 8192;

class EHttpException : public std::runtime_error {
 public:
  EHttpException(const std::string& message, int code) : std::runtime_error(message), code_(code) {}
  int ErrorCode() const { return code_; }

 private:
  int code_;
};

enum class THttpState {
  httpReady, httpNotConnected, httpConnected, httpDnsLookup, httpDnsLookupDone, httpWaitingHeader,
  httpWaitingBody, httpAborting
};

class THttpCli : public QObject {
  Q_OBJECT

 public:
  explicit THttpCli(QObject* owner = nullptr);
  ~THttpCli() override;

  std::string URL;
  std::string Agent = "Mozilla/3.0 (compatible)";
  std::string Accept = "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*";
  std::string LocalAddr = "0.0.0.0";
  std::string Proxy;
  // Seconds a request may go without progress before it fails. Progress is: the connection made
  // (to the first server or to a redirection's), the whole header received, each further
  // kHttpProgressBytes of document. Bytes that arrive without making progress (a server dripping
  // its answer) do not restart it. 0 or less: no limit.
  int Timeout = 60;
  int MaxRedirects = 10;
  // Largest document accepted; a longer one (announced by its Content-Length, or as it arrives)
  // fails the request. kHttpPageLimit suits a page that is read, the default a download.
  // 0 or less: no limit.
  long long MaxDocBytes = kHttpDownloadLimit;
  std::function<void(THttpCli&)> OnDocBegin, OnDocEnd;
  QIODevice* RcvdStream = nullptr;  // never owned

  void Get();

  THttpState State() const { return state_; }
  int StatusCode() const { return status_; }
  const std::string& ReasonPhrase() const { return reason_; }
  const std::string& DocName() const { return docName_; }
  long long ContentLength() const { return header_.contentLength; }
  const std::string& ContentType() const { return header_.contentType; }
  const std::vector<std::string>& RcvdHeader() const { return header_.lines; }
  const std::string& Location() const { return location_; }
  // The certificate that made the last request fail, when it did.
  const std::optional<RefusedCertificate>& CertificateRefused() const { return refused_; }

 private:
  void OpenConnection();
  void OnConnected();
  void OnReadyRead();
  void OnClosed();
  void OnError(QAbstractSocket::SocketError error);
  void OnEncrypted();
  void HeaderEnded();
  void Redirect();
  void Body(const char* data, size_t size);
  void Progress();
  void EndOfBody();
  void Fail(const std::string& reason);
  void Finish(int status, const std::string& reason);
  void EndDocument();
  void DropSocket();

  THttpState state_ = THttpState::httpReady;
  HttpTarget target_;
  std::string location_, docName_, reason_;
  int status_ = 0;
  int redirects_ = 0;
  int pieces_ = 0;
  long long docBytes_ = 0;    // document bytes received
  size_t sinceProgress_ = 0;  // of them, since the silence limit last restarted
  HttpHeaderReader header_;
  QPointer<QTcpSocket> socket_;
  QPointer<BlockingWait> wait_;
  std::optional<RefusedCertificate> refused_;
};

}  // namespace mobrelle
