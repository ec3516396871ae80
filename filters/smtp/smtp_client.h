#pragma once
// The SMTP client: one connection, blocking steps that keep the event loop running. Each step
// returns true on success; failures leave their details in LastResponse and ErrorMessage.
//
// Every step (connection and greeting, each command, the message) has Timeout seconds from its
// start; what the server sends meanwhile does not extend it, so a server that trickles bytes or
// sends continuation lines without end cannot hold a step longer. Only the message body going out
// after DATA starts the limit of its step again. Deadline bounds the whole session on top.

#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <string>
#include <vector>

#include "app/net/tls_config.h"
#include "filters/smtp/smtp_reply.h"

namespace mobrelle {

class BlockingWait;

class SmtpClient : public QObject {
  Q_OBJECT

 public:
  explicit SmtpClient(QObject* parent = nullptr);
  ~SmtpClient() override;

  std::string Host, Port = "25", LocalAddr = "0.0.0.0", SignOn, Username;
  // Plain, STARTTLS after the greeting (RFC 3207: nothing but EHLO before it succeeds), or TLS from
  // the first byte (RFC 8314). The certificate is verified: authorities, host name, dates.
  TlsMode Security = TlsMode::Plain;
  std::string FromAddr;               // envelope sender
  std::vector<std::string> RcptName;  // recipients
  SmtpMessage Message;                // header From, Subject, charset, content type, body lines
  int Timeout = 15;                   // seconds per step, from its start (at least 1)
  // No step waits past this point; a step that meets it fails as a time-out.
  QDeadlineTimer Deadline{QDeadlineTimer::Forever};

  const std::string& LastResponse() const { return lastResponse_; }
  int ErrorCode() const { return errorCode_; }
  const std::string& ErrorMessage() const { return errorMessage_; }
  bool Connected() const { return socket_ && socket_->state() == QAbstractSocket::ConnectedState; }
  // Whether the session runs over TLS now.
  bool Encrypted() const { return encrypted_; }
  // The certificate that made the connection fail, when it did.
  const std::optional<RefusedCertificate>& CertificateRefused() const { return refused_; }

  bool Connect();
  bool Helo();
  bool Ehlo();
  bool MailFrom();
  bool RcptTo();
  bool Rset();
  bool Quit();
  // Connect, then HELO; with STARTTLS: EHLO, STARTTLS, the handshake and EHLO again.
  bool Open();
  bool StartTls();
  bool Mail();
  void Abort();

 private:
  bool OpenConnection();
  bool Command(const std::string& line, std::initializer_list<int> accepted);
  bool Await(std::initializer_list<int> accepted);
  bool Fail(int code, const std::string& text);
  bool TimedOut();
  void StartStep();
  qint64 MsLeft() const;
  std::string HeloName() const;
  void OnReadyRead();
  void OnError(QAbstractSocket::SocketError error);
  void OnEncrypted();
  // Waits for the handshake, within what is left of the step.
  bool AwaitEncrypted();
  bool WaitForNews();

  QPointer<QTcpSocket> socket_;
  QPointer<BlockingWait> wait_;
  SmtpReplyReader reader_;
  QDeadlineTimer step_;
  bool sendingBody_ = false;  // the message is going out: what is written starts the step again
  bool lost_ = false;
  int socketError_ = 0;
  bool encrypted_ = false;
  std::string tlsError_;  // why the handshake failed, when it did
  std::optional<RefusedCertificate> refused_;
  std::string lastResponse_, errorMessage_;
  int errorCode_ = 0;
};

}  // namespace mobrelle
