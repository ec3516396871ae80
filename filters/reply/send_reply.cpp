/*
 * Sends over SMTP both the reply to a rejected sender and the test message of the reply settings,
 * each filled in by Prepare. The reply reads server, account, security and port from the saved
 * settings, while the test uses the values as typed. Either one takes `port` instead when it is
 * not empty.
 */
#include "filters/reply/send_reply.h"

#include "app/core/status_log.h"
#include "filters/smtp/smtp_client.h"

namespace mobrelle {

namespace {

constexpr int kStepSeconds = 15;

void Prepare(SmtpClient& client, const ReplyMail& mail, const std::string& server, const std::string& id,
             int security, const std::string& port) {
  client.Host = server;
  client.Port = port;
  client.Security = TlsModeFromSetting(security);
  client.Username = id;
  client.Timeout = kStepSeconds;
  client.FromAddr = mail.from;
  client.Message.from = mail.from;
  client.Message.subject = mail.subject;
  client.Message.lines = mail.lines;
  client.RcptName = {mail.recipient};
}

}  // namespace

void SendReply(const std::string& code, const ReplyMessage& message, const ReplySettings& current, const IniFile& ini,
               StatusLog& log, const ShowMessageFn& showMessage, const std::string& port) {
  // Only codes that ask for a reply; the caller filters them too.
  if (code.empty() || code[0] == 'N') return;
  try {
    const ReplyMail mail = ComposeReply(code, message, current.SpamTexte, current.SMTPExped);
    SmtpClient client;
    Prepare(client, mail, SavedSmtpServer(ini), SavedSmtpId(ini), SavedSmtpSecurity(ini),
            port.empty() ? std::to_string(SavedSmtpPort(ini)) : port);
    log.ShowStatus(0, kTextSendingReply + message.sender);
    // A refused step simply leaves the reply undelivered; the server's last word tells why.
    if (client.Open()) client.Mail();
    if (!client.LastResponse().empty()) log.ShowStatus(1, client.LastResponse());
    client.Quit();
  } catch (...) {
    // Any exception from composing the mail or from the session ends up here; with no showMessage
    // it is dropped.
    if (showMessage) showMessage(kTextSmtpError);
  }
}

std::string TestSmtpSettings(const ReplySettings& typed, const SmtpTestUi& ui, const std::string& port) {
  static bool running = false;  // the button's handler can run again inside the wait
  // A re-entered call returns an empty string and leaves the label of the running test alone.
  if (running) return {};
  std::string label;
  auto setLabel = [&](const std::string& text) {
    label = text;
    if (ui.SetResponseLabel) ui.SetResponseLabel(label);
  };
  setLabel("");
  const std::string recipient = ui.AskAddress ? ui.AskAddress(kTextTestCaption, kTextTestPrompt) : std::string();
  // Cancelled: the label was just cleared, so this returns empty without touching the server.
  if (recipient.empty()) return label;
  // Set only once an address was given; the destructor clears the flag on every way out of the
  // function.
  struct Running {
    Running() { running = true; }
    ~Running() { running = false; }
  } guard;
  if (ui.SetBusyCursor) ui.SetBusyCursor(true);
  try {
    SmtpClient client;
    Prepare(client, ComposeTestMail(recipient, typed.SMTPExped), typed.SMTPServeur, typed.SMTPId, typed.SMTPSecurite,
            port.empty() ? std::to_string(typed.EffectiveSmtpPort()) : port);
    client.Open();
    setLabel(client.LastResponse());
    client.Mail();
    // The label ends with Open's reply line, then Mail's on the next line.
    setLabel(label + "\r\n" + client.LastResponse());
    client.Quit();
    if (ui.ShowMessage) ui.ShowMessage(kTextTestSent);
  } catch (...) {
    if (ui.ShowMessage) ui.ShowMessage(kTextSmtpError);
  }
  if (ui.SetBusyCursor) ui.SetBusyCursor(false);
  return label;
}

}  // namespace mobrelle
