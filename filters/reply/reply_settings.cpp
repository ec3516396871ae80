#include "filters/reply/reply_settings.h"

#include "app/core/ini_file.h"
#include "app/core/main_settings.h"

namespace mobrelle {

namespace {

// Every line break as CR LF, so that a lone LF (what a text widget hands back) is stored as "¶¶"
// too instead of reaching the file as a blank.
std::string CrLfLineBreaks(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      out += "\r\n";
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::string SavedSmtpServer(const IniFile& ini) {
  return ini.ReadString(kSettingsSection, "SMTPServeur", kDefaultSmtpServer);
}

std::string SavedSmtpId(const IniFile& ini) { return ini.ReadString(kSettingsSection, "SMTPId", kDefaultSmtpId); }

int DefaultSmtpPort(int security) { return security == 1 ? 587 : security == 2 ? 465 : 25; }

int SavedSmtpSecurity(const IniFile& ini) {
  // A value we do not know is taken for TLS from the first byte: never the clear text by mistake.
  const int s = ini.ReadInteger(kSettingsSection, "SMTPSecurite", 0);
  return s == 0 || s == 1 ? s : 2;
}

int SavedSmtpPort(const IniFile& ini) {
  const int port = ini.ReadInteger(kSettingsSection, "SMTPPort", 0);
  return port > 0 && port < 65536 ? port : DefaultSmtpPort(SavedSmtpSecurity(ini));
}

void ReplySettings::Load(const IniFile& ini) {
  SMTPServeur = SavedSmtpServer(ini);
  SMTPId = SavedSmtpId(ini);
  SMTPExped = ini.ReadString(kSettingsSection, "SMTPExped", "");
  SMTPSecurite = SavedSmtpSecurity(ini);
  // Kept as 0 when it is the default, so that a change of security carries the port along.
  SMTPPort = SavedSmtpPort(ini);
  if (SMTPPort == DefaultSmtpPort(SMTPSecurite)) SMTPPort = 0;
  // The stored text keeps its line breaks as "¶¶"; the default is already in memo form.
  const std::string stored = ini.ReadString(kSettingsSection, "SpamTexte", EncodeMultiLine(kDefaultSpamText));
  SpamTexte = DecodeMultiLine(stored);
  SMTPServeurModified = SMTPIdModified = SMTPExpedModified = SpamTexteModified = false;
  SMTPSecuriteModified = SMTPPortModified = false;
}

void ReplySettings::Save(IniFile& ini) {
  ini.Batch([&] {
    if (SMTPServeurModified) ini.WriteString(kSettingsSection, "SMTPServeur", SMTPServeur);
    if (SMTPIdModified) ini.WriteString(kSettingsSection, "SMTPId", SMTPId);
    if (SMTPExpedModified) ini.WriteString(kSettingsSection, "SMTPExped", SMTPExped);
    if (SpamTexteModified) ini.WriteString(kSettingsSection, "SpamTexte", EncodeMultiLine(CrLfLineBreaks(SpamTexte)));
    // Beside SMTPServeur, each only when it is not what its absence means.
    if (SMTPSecuriteModified || SMTPPortModified) {
      if (SMTPSecurite == 1 || SMTPSecurite == 2)
        ini.WriteInteger(kSettingsSection, "SMTPSecurite", SMTPSecurite);
      else
        ini.DeleteKey(kSettingsSection, "SMTPSecurite");
      if (SMTPPort > 0 && SMTPPort != DefaultSmtpPort(SMTPSecurite))
        ini.WriteInteger(kSettingsSection, "SMTPPort", SMTPPort);
      else
        ini.DeleteKey(kSettingsSection, "SMTPPort");
    }
  });
  SMTPServeurModified = SMTPIdModified = SMTPExpedModified = SpamTexteModified = false;
  SMTPSecuriteModified = SMTPPortModified = false;
}

}  // namespace mobrelle
