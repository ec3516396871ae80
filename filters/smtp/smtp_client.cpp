#include "filters/smtp/smtp_client.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QHostInfo>
#include <QSslCertificate>
#include <QSslSocket>
#include <algorithm>
#include <climits>
#include <ctime>

#include "app/net/blocking_wait.h"
#include "app/net/socket_errors.h"

namespace mobrelle {
namespace {

// What one read takes from the socket, and what Qt may hold for us beyond it.
constexpr qint64 kReadChunk = 16 * 1024;

}  // namespace

SmtpClient::SmtpClient(QObject* parent) : QObject(parent) {}
SmtpClient::~SmtpClient() { Abort(); }

void SmtpClient::Abort() {
  encrypted_ = false;
  if (socket_) {
    socket_->disconnect(this);
    socket_->abort();
    socket_->deleteLater();
  }
  if (wait_) wait_->Abort();
}

bool SmtpClient::Fail(int code, const std::string& text) {
  errorCode_ = code;
  errorMessage_ = text;
  return false;
}

bool SmtpClient::TimedOut() {
  Abort();
  return Fail(426, "426 Timeout");
}

void SmtpClient::StartStep() { step_.setRemainingTime(std::max(Timeout, 1) * qint64{1000}, Qt::PreciseTimer); }

qint64 SmtpClient::MsLeft() const {
  qint64 left = step_.remainingTime();
  const qint64 whole = Deadline.remainingTime();  // -1: no deadline
  if (whole >= 0 && whole < left) left = whole;
  return left;
}

std::string SmtpClient::HeloName() const {
  return SmtpOneLine(SignOn.empty() ? QHostInfo::localHostName().toStdString() : SignOn);
}

// The one place where the connection is made, and where TLS starts.
bool SmtpClient::OpenConnection() {
  Abort();
  if (Security == TlsMode::Plain) {
    socket_ = new QTcpSocket(this);
  } else {
    auto* ssl = new QSslSocket(this);
    PrepareTlsSocket(*ssl, QString::fromStdString(Host));
    connect(ssl, &QSslSocket::encrypted, this, &SmtpClient::OnEncrypted);
    connect(ssl, &QSslSocket::sslErrors, this, [this, ssl](const QList<QSslError>& errors) {
      // No certificate is trusted by its fingerprint here: a failed verification refuses.
      RefusedCertificate r;
      if (!JudgeSslErrors(*ssl, errors, {}, r)) refused_ = r;
    });
    socket_ = ssl;
  }
  connect(socket_, &QTcpSocket::readyRead, this, &SmtpClient::OnReadyRead);
  connect(socket_, &QTcpSocket::errorOccurred, this, &SmtpClient::OnError);
  connect(socket_, &QTcpSocket::bytesWritten, this, [this] {
    if (sendingBody_) StartStep();
  });
  // Qt stops taking bytes from the system past this, so a flood waits in the system's buffers
  // until we have read what came before it.
  socket_->setReadBufferSize(kReadChunk);
  if (!LocalAddr.empty() && LocalAddr != "0.0.0.0") socket_->bind(QHostAddress(QString::fromStdString(LocalAddr)));
  bool ok = false;
  quint16 port = static_cast<quint16>(QString::fromStdString(Port).toUShort(&ok));
  if (!ok) port = 25;  // "smtp" or any service name
  if (Security == TlsMode::Implicit)
    static_cast<QSslSocket*>(socket_.data())->connectToHostEncrypted(QString::fromStdString(Host), port);
  else
    socket_->connectToHost(QString::fromStdString(Host), port);
  return true;
}

void SmtpClient::OnEncrypted() {
  auto* ssl = qobject_cast<QSslSocket*>(socket_.data());
  if (!ssl) return;
  const QSslCertificate peer = ssl->peerCertificate();
  if (const std::string why = ExtraHostCheck(peer, QString::fromStdString(Host)); !why.empty()) {
    refused_ = DescribeRefusal(peer, {}, why);
    tlsError_ = RefusalText(*refused_);
    lost_ = true;
    socket_->disconnect(this);
    socket_->abort();
  } else {
    encrypted_ = true;
  }
  if (wait_) wait_->Done();
}

void SmtpClient::OnReadyRead() {
  if (!socket_) return;
  char chunk[kReadChunk];
  // Once the reader has stopped taking bytes the connection is of no more use: the waiting step
  // sees that and ends it, and nothing more is read meanwhile.
  while (!reader_.Overflowed()) {
    const qint64 n = socket_->read(chunk, sizeof chunk);
    if (n <= 0) break;
    reader_.Feed(chunk, static_cast<size_t>(n));
  }
  if (wait_) wait_->Done();
}

void SmtpClient::OnError(QAbstractSocket::SocketError error) {
  lost_ = true;
  auto* ssl = qobject_cast<QSslSocket*>(socket_.data());
  // A failure of the handshake, or a connection dropped during it, is told as such.
  const bool handshake = error == QAbstractSocket::SslHandshakeFailedError ||
                         error == QAbstractSocket::SslInternalError || error == QAbstractSocket::RemoteHostClosedError;
  if (ssl && !encrypted_ && tlsError_.empty() && ssl->mode() != QSslSocket::UnencryptedMode && (refused_ || handshake))
    tlsError_ = refused_ ? RefusalText(*refused_) : "TLS handshake failed: " + ssl->errorString().toStdString();
  socketError_ = WinsockErrorCode(error);
  if (wait_) wait_->Done();
}

// Sleeps in the event loop until the socket has news or what is left of the step runs out. False
// when nothing more may come: the time is spent (the session then ends as a time-out) or the
// client was deleted meanwhile (nothing of it may be touched then).
bool SmtpClient::WaitForNews() {
  QPointer<SmtpClient> self(this);
  const qint64 left = MsLeft();
  if (QCoreApplication::closingDown() || left <= 0) return TimedOut();
  BlockingWait wait;
  wait_ = &wait;
  const auto r = wait.Wait(static_cast<int>(std::min<qint64>(left, INT_MAX)));
  if (!self) return false;
  wait_ = nullptr;
  // A wait that ran out is looked at again by the caller: the body going out may have moved the
  // step's end.
  return r == BlockingWait::Result::Aborted ? TimedOut() : true;
}

// Waits for the next whole reply and judges its code, within what is left of the step.
bool SmtpClient::Await(std::initializer_list<int> accepted) {
  for (;;) {
    const auto status = reader_.Next();
    if (status == SmtpReplyReader::Status::TooLong) {
      Abort();
      return Fail(500, "500 Reply line too long");
    }
    if (status == SmtpReplyReader::Status::Reply) {
      lastResponse_ = reader_.LastLine();
      for (int c : accepted)
        if (c == reader_.Code()) return true;
      return Fail(reader_.Code(), lastResponse_);
    }
    if (lost_ && !tlsError_.empty()) {
      lastResponse_ = "500 " + tlsError_;
      Abort();
      return Fail(500, lastResponse_);
    }
    if (lost_) {
      const int code = socketError_ ? socketError_ : 10054;
      lastResponse_ = "500 " + WinsockErrorText(code) + " (Winsock error #" + std::to_string(code) + ")";
      Abort();
      return Fail(500, lastResponse_);
    }
    if (!WaitForNews()) return false;
  }
}

bool SmtpClient::Command(const std::string& line, std::initializer_list<int> accepted) {
  if (!Connected()) {
    lastResponse_ = "500 Not connected";
    return Fail(500, lastResponse_);
  }
  StartStep();
  if (MsLeft() <= 0) return TimedOut();  // the session's time is spent: not worth a line
  const std::string wire = SmtpOneLine(line) + "\r\n";
  socket_->write(wire.data(), static_cast<qint64>(wire.size()));
  return Await(accepted);
}

bool SmtpClient::Connect() {
  errorCode_ = 0;
  errorMessage_.clear();
  lastResponse_.clear();
  reader_.Clear();
  lost_ = false;
  socketError_ = 0;
  tlsError_.clear();
  refused_.reset();
  StartStep();
  if (MsLeft() <= 0) return TimedOut();
  OpenConnection();
  if (Await({220})) return true;
  Abort();
  return false;
}

bool SmtpClient::Helo() { return Command("HELO " + HeloName(), {250}); }
bool SmtpClient::Ehlo() { return Command("EHLO " + HeloName(), {250}); }
bool SmtpClient::MailFrom() { return Command(SmtpAddressCommand("MAIL FROM", FromAddr), {250}); }
bool SmtpClient::Rset() { return Command("RSET", {250}); }

bool SmtpClient::RcptTo() {
  if (RcptName.empty()) return Fail(500, "500 No recipient");
  for (const std::string& r : RcptName)
    if (!Command(SmtpAddressCommand("RCPT TO", r), {250, 251})) return false;
  return true;
}

bool SmtpClient::Quit() {
  if (!Connected()) return true;
  const bool ok = Command("QUIT", {221});
  Abort();
  return ok;
}

bool SmtpClient::Open() {
  if (!Connect()) return false;
  return Security == TlsMode::StartTls ? StartTls() : Helo();
}

bool SmtpClient::StartTls() {
  // A server that does not offer STARTTLS, or refuses it, gets nothing more: no AUTH, no MAIL.
  if (!Ehlo()) {
    Abort();
    return false;
  }
  if (!reader_.OffersStartTls()) {
    Abort();
    lastResponse_ = "500 The server does not offer STARTTLS";
    return Fail(500, lastResponse_);
  }
  if (!Command("STARTTLS", {220})) {
    Abort();
    return false;
  }
  // What came after the 220 came before the encryption: it would be taken for the server's word
  // inside it (the injection RFC 3207 warns of).
  if (reader_.HeldBytes() > 0 || (socket_ && socket_->bytesAvailable() > 0)) {
    Abort();
    lastResponse_ = "500 Unexpected data after the STARTTLS reply";
    return Fail(500, lastResponse_);
  }
  auto* ssl = qobject_cast<QSslSocket*>(socket_.data());
  if (!ssl) {
    Abort();
    return Fail(500, "500 TLS is not available");
  }
  StartStep();
  ssl->startClientEncryption();
  if (!AwaitEncrypted()) return false;
  // The capabilities before TLS count for nothing after it (RFC 3207, 4.2).
  return Ehlo();
}

bool SmtpClient::AwaitEncrypted() {
  while (!encrypted_) {
    if (lost_) {
      lastResponse_ = "500 " + (tlsError_.empty() ? std::string("TLS handshake failed") : tlsError_);
      Abort();
      return Fail(500, lastResponse_);
    }
    if (!WaitForNews()) return false;
  }
  return true;
}

bool SmtpClient::Mail() {
  if (!MailFrom() || !RcptTo() || !Command("DATA", {354})) return false;
  std::string data;
  for (const std::string& line : SmtpDataLines(Message, std::time(nullptr))) data += line + "\r\n";
  StartStep();
  sendingBody_ = true;
  socket_->write(data.data(), static_cast<qint64>(data.size()));
  QPointer<SmtpClient> self(this);
  const bool ok = Await({250});
  if (self) sendingBody_ = false;
  return ok;
}

}  // namespace mobrelle
