/*
 * Runs one blocking HTTP GET over Qt's socket signals. Get() resets the request and
 * OpenConnection() starts a plain or TLS socket; Get() then sleeps in a BlockingWait while the
 * event loop delivers connected, encrypted, readyRead, disconnected and error signals to the
 * handlers below. Header bytes go to an HttpHeaderReader, which decides between a document, no
 * document, a redirection (which reopens the connection to the new target) and a failure. Document
 * bytes go through Body() to the caller's callbacks and stream. Every path ends in Finish(), which
 * marks the client ready and releases the wait, while Progress() rearms that wait.
 */
#include "online/http/http_cli.h"

#include <QHostAddress>
#include <QSslCertificate>
#include <QSslSocket>
#include <algorithm>
#include <climits>

#include "app/net/blocking_wait.h"
#include "app/net/socket_errors.h"

namespace mobrelle {

THttpCli::THttpCli(QObject* owner) : QObject(owner) {}
// Dropping the socket first stops its signals; aborting the wait lets a Get() still blocked in it
// return, and that Get() then sees its guard pointer cleared and touches no member.
THttpCli::~THttpCli() {
  DropSocket();
  if (wait_) wait_->Abort();
}

// Signals are disconnected from this client before abort(), so the abort raises no OnClosed or
// OnError here; deleteLater() is used because this may run inside one of the socket's own signal
// handlers.
void THttpCli::DropSocket() {
  if (!socket_) return;
  socket_->disconnect(this);
  socket_->abort();
  socket_->deleteLater();
  socket_ = nullptr;
}

void THttpCli::Get() {
  // Any state but httpReady means a request is in flight, so a second one is refused with code 1;
  // everything left from the previous request is reset below.
  if (state_ != THttpState::httpReady) throw EHttpException("HTTP component is busy", 1);
  state_ = THttpState::httpNotConnected;
  header_ = HttpHeaderReader{};
  status_ = 0;
  reason_.clear();
  pieces_ = 0;
  docBytes_ = 0;
  sinceProgress_ = 0;
  redirects_ = 0;
  refused_.reset();
  location_ = URL;
  target_ = SplitHttpUrl(URL);
  docName_ = HttpDocumentName(target_.path);

  // The guard tells whether this client was destroyed while Get() waited, in which case none of
  // its members may be touched.
  QPointer<THttpCli> self(this);
  BlockingWait wait;
  wait_ = &wait;
  OpenConnection();
  // Seconds to milliseconds, clamped to int: a Timeout of 60 gives 60000, and a Timeout of 0 or
  // less passes 0.
  const int limitMs = Timeout > 0 ? static_cast<int>(std::min<long long>(Timeout * 1000LL, INT_MAX)) : 0;
  // OpenConnection() may already have finished the request (a failed bind), leaving nothing to
  // wait for.
  const auto r = state_ == THttpState::httpReady ? BlockingWait::Result::Done : wait.Wait(limitMs);
  if (!self) return;
  wait_ = nullptr;
  if (r == BlockingWait::Result::TimedOut) {
    DropSocket();
    EndDocument();
    status_ = 404;
    reason_ = "timeout: no progress within " + std::to_string(Timeout) + " seconds";
  }
  state_ = THttpState::httpReady;
  if (status_ >= 400) throw EHttpException(reason_, status_);
}

// The one place where the connection is made, and where TLS starts for an https:// address.
void THttpCli::OpenConnection() {
  // Redirections come through here too, so the previous connection is dropped before a new socket
  // replaces it.
  DropSocket();
  state_ = THttpState::httpDnsLookup;
  if (target_.tls) {
    auto* ssl = new QSslSocket(this);
    PrepareTlsSocket(*ssl, QString::fromStdString(target_.host));
    // Errors that JudgeSslErrors does not accept are kept in refused_, so a failed handshake later
    // reports the certificate rather than a bare socket error.
    connect(ssl, &QSslSocket::sslErrors, this, [this, ssl](const QList<QSslError>& errors) {
      RefusedCertificate r;
      if (!JudgeSslErrors(*ssl, errors, {}, r)) refused_ = r;
    });
    connect(ssl, &QSslSocket::encrypted, this, &THttpCli::OnEncrypted);
    socket_ = ssl;
  } else {
    socket_ = new QTcpSocket(this);
  }
  // What Qt reads ahead of us stays small, however fast the server sends.
  socket_->setReadBufferSize(static_cast<qint64>(8 * kHttpProgressBytes));
  connect(socket_, &QTcpSocket::connected, this, &THttpCli::OnConnected);
  connect(socket_, &QTcpSocket::readyRead, this, &THttpCli::OnReadyRead);
  connect(socket_, &QTcpSocket::disconnected, this, &THttpCli::OnClosed);
  connect(socket_, &QTcpSocket::errorOccurred, this, &THttpCli::OnError);
  connect(socket_, &QTcpSocket::stateChanged, this, [this](QAbstractSocket::SocketState s) {
    if (s == QAbstractSocket::ConnectingState) state_ = THttpState::httpDnsLookupDone;
  });
  // Binding is skipped for an empty or any-address LocalAddr; a failed bind ends the request
  // before any connection attempt.
  if (!LocalAddr.empty() && LocalAddr != "0.0.0.0" &&
      !socket_->bind(QHostAddress(QString::fromStdString(LocalAddr)))) {
    const int code = WinsockErrorCode(socket_->error());
    Finish(404, "can't connect: " + WinsockErrorText(code) + " (Error #" + std::to_string(code) + ")");
    return;
  }
  bool ok = false;
  const quint16 port = QString::fromStdString(target_.port).toUShort(&ok);
  if (auto* ssl = qobject_cast<QSslSocket*>(socket_.data()))
    ssl->connectToHostEncrypted(QString::fromStdString(target_.host), ok ? port : 443);
  else
    socket_->connectToHost(QString::fromStdString(target_.host), ok ? port : 80);
}

// Over TLS the request goes once the handshake has succeeded, not at the connection.
void THttpCli::OnEncrypted() {
  auto* ssl = qobject_cast<QSslSocket*>(socket_.data());
  if (!ssl) return;
  const QSslCertificate peer = ssl->peerCertificate();
  // A certificate Qt accepted can still be refused by ExtraHostCheck; a non-empty reason fails the
  // request before any request bytes are sent.
  if (const std::string why = ExtraHostCheck(peer, QString::fromStdString(target_.host)); !why.empty()) {
    refused_ = DescribeRefusal(peer, {}, why);
    Fail(RefusalText(*refused_));
    return;
  }
  Progress();
  state_ = THttpState::httpWaitingHeader;
  const std::string req = HttpRequest(target_, Accept, Agent);
  socket_->write(req.data(), static_cast<qint64>(req.size()));
}

void THttpCli::Progress() {
  sinceProgress_ = 0;
  if (wait_) wait_->Rearm();
}

void THttpCli::OnConnected() {
  Progress();
  state_ = THttpState::httpConnected;
  // Over TLS the state stays httpConnected until OnEncrypted; OnClosed and OnError read that state
  // as a handshake that did not complete.
  if (target_.tls) return;  // the handshake comes first
  state_ = THttpState::httpWaitingHeader;
  const std::string req = HttpRequest(target_, Accept, Agent);
  socket_->write(req.data(), static_cast<qint64>(req.size()));
}

void THttpCli::OnReadyRead() {
  if (!socket_) return;
  // Body() calls the caller's handlers and Finish() releases Get(), either of which may end this
  // client or its socket, so each turn checks both again.
  QPointer<THttpCli> self(this);
  while (self && socket_ && socket_->bytesAvailable() > 0) {
    const QByteArray bytes = socket_->read(kHttpLineBuffer);
    if (state_ == THttpState::httpWaitingBody) {
      Body(bytes.constData(), static_cast<size_t>(bytes.size()));
      continue;
    }
    if (state_ != THttpState::httpWaitingHeader) return;
    const auto r = header_.Feed(bytes.constData(), static_cast<size_t>(bytes.size()));
    status_ = header_.status;
    reason_ = header_.reason;
    switch (r) {
      case HttpHeaderReader::Result::NeedMore: break;
      case HttpHeaderReader::Result::Error: DropSocket(); Finish(status_, reason_); return;
      case HttpHeaderReader::Result::NoDocument: DropSocket(); Finish(status_, reason_); return;
      case HttpHeaderReader::Result::Redirect: Redirect(); return;
      // The loop goes on after this: the state is now httpWaitingBody, so later chunks go straight
      // to Body().
      case HttpHeaderReader::Result::Body: HeaderEnded(); break;
    }
  }
}

void THttpCli::Redirect() {
  // The count includes this redirection: with MaxRedirects at 10, the eleventh fails.
  if (++redirects_ > MaxRedirects) {
    DropSocket();
    Finish(404, "too many redirections");
    return;
  }
  Progress();
  // HttpRedirect rewrites target_ in place and returns the new absolute address, or an empty one
  // when it refuses to go from https to http.
  location_ = HttpRedirect(target_, header_.location);
  if (location_.empty()) {
    DropSocket();
    Finish(404, "redirection from https to http refused");
    return;
  }
  docName_ = HttpDocumentName(target_.path);
  header_ = HttpHeaderReader{};
  status_ = 0;
  OpenConnection();
}

// The header is complete and a document follows: its first bytes came with the header.
void THttpCli::HeaderEnded() {
  Progress();
  docName_ = HttpHtmlDocumentName(docName_, header_.contentType);
  // Only a successful answer is refused by its announced Content-Length.
  if (status_ < 400 && MaxDocBytes > 0 && header_.contentLength > MaxDocBytes) {
    DropSocket();
    Finish(404, "document larger than " + std::to_string(MaxDocBytes) + " bytes");
    return;
  }
  state_ = THttpState::httpWaitingBody;
  QPointer<THttpCli> self(this);
  const std::string rest = header_.Rest();
  if (!rest.empty()) Body(rest.data(), rest.size());
  // An answer of 400 or more keeps only the document bytes that came with its header; the
  // connection then closes and the request fails with the server's status and reason.
  if (self && state_ == THttpState::httpWaitingBody && status_ >= 400) {
    DropSocket();
    EndDocument();
    Finish(status_, reason_);
  }
}

void THttpCli::Body(const char* data, size_t size) {
  // The limit is checked before counting: with MaxDocBytes 262144 and 260000 bytes received, a
  // piece of 4096 would reach 264096, so it fails the request unwritten.
  if (MaxDocBytes > 0 && docBytes_ + static_cast<long long>(size) > MaxDocBytes) {
    Fail("document larger than " + std::to_string(MaxDocBytes) + " bytes");
    return;
  }
  docBytes_ += static_cast<long long>(size);
  sinceProgress_ += size;
  // Dribbled bytes add up, and the silence limit restarts only once 8192 of them have arrived
  // since the last restart.
  if (sinceProgress_ >= kHttpProgressBytes) Progress();
  try {
    if (++pieces_ == 1 && OnDocBegin) OnDocBegin(*this);
    if (RcvdStream) RcvdStream->write(data, static_cast<qint64>(size));
  } catch (const std::exception& e) {
    // An error of the caller's document handling ends the request, never leaves it hanging.
    Fail(std::string("document error: ") + e.what());
  }
}

void THttpCli::EndDocument() {
  if (pieces_ > 0 && OnDocEnd) {
    // Cleared before the call, so OnDocEnd runs at most once, even when it throws or a later path
    // ends the document again.
    pieces_ = 0;
    try {
      OnDocEnd(*this);
    } catch (const std::exception& e) {
      // EndOfBody keeps this failure, since it finishes with status_ and reason_; paths that
      // finish with their own reason replace it.
      status_ = 404;
      reason_ = std::string("document error: ") + e.what();
    }
  }
  pieces_ = 0;
}

void THttpCli::OnClosed() {
  if (state_ == THttpState::httpReady || !socket_) return;
  if (target_.tls && state_ == THttpState::httpConnected)
    return Fail(refused_ ? RefusalText(*refused_) : "TLS handshake failed: the server closed the connection");
  // Bytes still buffered are read first; they may complete the header or the document, or finish
  // the request.
  if (socket_->bytesAvailable() > 0) OnReadyRead();
  if (!socket_ || state_ == THttpState::httpReady) return;
  if (state_ == THttpState::httpWaitingHeader) {
    // The header never got its blank line; Closed() decides whether what came is a redirection, a
    // headerless HTML document, nothing, or a failure.
    const auto r = header_.Closed();
    status_ = header_.status;
    reason_ = header_.reason;
    if (r == HttpHeaderReader::Result::Redirect) return Redirect();
    if (r == HttpHeaderReader::Result::Body) {
      state_ = THttpState::httpWaitingBody;
      docName_ = HttpHtmlDocumentName(docName_, header_.contentType);
      const std::string rest = header_.Rest();
      Body(rest.data(), rest.size());
      if (state_ == THttpState::httpReady) return;
    }
  }
  // Also reached with the state still httpWaitingHeader, and then the request finishes with the
  // status and reason the reader left.
  EndOfBody();
}

void THttpCli::OnError(QAbstractSocket::SocketError error) {
  if (state_ == THttpState::httpReady) return;
  // A handshake that failed, on the certificate or otherwise, or a connection closed during it.
  if (target_.tls && state_ == THttpState::httpConnected) {
    const std::string why = refused_ ? RefusalText(*refused_)
                                     : "TLS handshake failed: " + (socket_ ? socket_->errorString().toStdString() : "");
    return Fail(why);
  }
  if (error == QAbstractSocket::RemoteHostClosedError) return;  // disconnected() finishes
  // Any other error while the document is read ends it as a close would, so a short document is
  // still caught against Content-Length.
  if (state_ == THttpState::httpWaitingBody) return EndOfBody();
  const int code = WinsockErrorCode(error);
  const bool lookup = error == QAbstractSocket::HostNotFoundError;
  DropSocket();
  EndDocument();
  if (lookup) return Finish(404, "can't resolve hostname to IP address");
  Finish(404, WinsockErrorText(code) + " (Error #" + std::to_string(code) + ")");
}

// The connection is over while the document is read. Without a Content-Length its end is the end
// of the document; with one, a document that stopped short of it was cut off.
void THttpCli::EndOfBody() {
  DropSocket();
  EndDocument();
  // A Content-Length of 1000 with 600 bytes received gives "connection closed after 600 of 1000
  // bytes of the document".
  if (state_ == THttpState::httpWaitingBody && status_ < 400 && header_.contentLength > docBytes_)
    return Finish(404, "connection closed after " + std::to_string(docBytes_) + " of " +
                           std::to_string(header_.contentLength) + " bytes of the document");
  Finish(status_, reason_);
}

// The request fails now: the connection goes, an open document is ended.
void THttpCli::Fail(const std::string& reason) {
  DropSocket();
  EndDocument();
  Finish(404, reason);
}

// Every request ends here: the client is ready again, and Get() reads status_ and reason_ once the
// wait is done.
void THttpCli::Finish(int status, const std::string& reason) {
  status_ = status;
  reason_ = reason;
  state_ = THttpState::httpReady;
  if (wait_) wait_->Done();
}

}  // namespace mobrelle
