/*
 * Keeps a Qt table model of watched POP3 mailboxes in step with the configuration file. Each Row
 * holds a caption, seven display sub-items and a structBoite it owns, which holds the client and
 * the polling timer. LoadAll builds rows from file sections. Create and Modify push the editor's
 * fields through ApplyFieldsToRow and then write the section in one Batch, and Delete erases the
 * section. MoveUp and MoveDown change only memory until SaveOrder rewrites every section in row
 * order. names_ tracks which labels have a section, and each timer's timeout emits timerFired with
 * its row's client, which RowOfClient maps back to a row.
 */
#include "app/mailbox_list_model.h"

#include <climits>

#include "app/core/cp1252.h"
#include "app/core/ini_file.h"
#include "app/core/main_settings.h"
#include "app/core/stored_password.h"
#include "app/core/texts.h"
#include "app/qt_text.h"

namespace mobrelle {
namespace {

// ActionLetter and ActionIndex map indexes 0 to 3 to these four characters and back; index 3 is
// the space.
constexpr char kActions[] = "Rdg ";

// Text numbers of the refusals.
constexpr int kTxtMessagesListed = 1069;
constexpr int kTxtBeingChecked = 1111;
constexpr int kTxtReservedLabel = 1112;

}  // namespace

// An empty domain gives empty text even when local parts are given; domain "ex.org" with parts
// {"a","b"} gives "ex.org,a,b".
std::string ExclusiveRecipientsText(const std::string& domain, const std::vector<std::string>& localParts) {
  if (domain.empty()) return {};
  std::string text = domain;
  for (const auto& part : localParts) text += "," + part;
  return text;
}

// Packs the four flags into 0 to 15; Rule1 with Rule2AnyDomain gives 1+8=9. The value is stored as
// NatureRejet and shown as the options sub-item.
int OptionBits(const MailboxFields& f) {
  return (f.Rule1 ? 1 : 0) + (f.Rule1AnyDomain ? 2 : 0) + (f.Rule2 ? 4 : 0) + (f.Rule2AnyDomain ? 8 : 0);
}

// Only whole-text integers pass: "300" gives 300, "300s" fails the used==size test, and "" or
// "abc" make stoll throw; each failure and any value outside int32 gives 0.
int32_t IntervalSeconds(const std::string& text) {
  try {
    size_t used = 0;
    long long v = std::stoll(text, &used);
    if (used != text.size() || v < INT32_MIN || v > INT32_MAX) return 0;
    return static_cast<int32_t>(v);
  } catch (...) {
    return 0;
  }
}

MailboxListModel::MailboxListModel(IniFile& ini, QObject* parent) : QAbstractTableModel(parent), ini_(ini) {}

MailboxListModel::~MailboxListModel() {
  // Each session is aborted before its client goes.
  for (auto& row : rows_) {
    // Destroying the timer first stops and disconnects it, so no timeout can emit timerFired for a
    // client that is being torn down.
    row.Data->Timer.reset();
    row.Data->Client->Abort();
  }
}

// An out-of-range index gives 'g', the letter of index 2, which matches ActionIndex's fallback.
char MailboxListModel::ActionLetter(int index) { return index >= 0 && index <= 3 ? kActions[index] : 'g'; }

int MailboxListModel::ActionIndex(char letter) {
  for (int i = 0; i < 4; ++i)
    if (kActions[i] == letter) return i;
  return 2;
}

// A mailbox labelled like either of these sections would share that section in the file with the
// settings.
bool MailboxListModel::IsReservedLabel(const std::string& label) {
  return SameText(label, kSettingsSection) || SameText(label, kJokersSection);
}

std::string MailboxListModel::StoredPassword(const std::string& clear) const {
  return StoredPasswordValue(clear, lockPassword_);
}

void MailboxListModel::ArmTimer(structBoite& record) {
  // The timer is stopped first, so re-arming restarts the countdown even when the interval is
  // unchanged.
  record.Timer->stop();
  // 0 means never; so does a negative interval.
  if (record.IntervalSeconds <= 0) return;
  // The multiplication is done in long long so that it cannot overflow; 3,000,000 s gives 3e9 ms,
  // which is clamped to INT_MAX (about 24.8 days).
  const long long ms = static_cast<long long>(record.IntervalSeconds) * 1000;
  record.Timer->setInterval(static_cast<int>(std::min<long long>(ms, INT_MAX)));
  record.Timer->start();
}

void MailboxListModel::LoadAll(const std::vector<std::string>& names) {
  beginResetModel();
  for (const auto& name : names) {
    Row row;
    row.Caption = name;
    row.Data = std::make_unique<structBoite>();
    structBoite& b = *row.Data;
    b.Client = std::make_unique<TSyncPop3Cli>();
    TSyncPop3Cli& c = *b.Client;
    c.UserName = ini_.ReadString(name, "Pop3ID", kDefaultUser);
    c.Host = ini_.ReadString(name, "Pop3Mail", kDefaultHost);
    b.Pop3Mdp = PasswordFromStoredValue(ini_.ReadString(name, "Pop3Mdp", kDefaultStoredPassword), lockPassword_);
    c.PassWord = b.Pop3Mdp;
    // The section's key list is read because ReadInteger's default cannot tell a missing TimeOut
    // from one equal to the default; only a key really present is kept for WriteSection.
    const auto keys = ini_.ReadSection(name);
    auto has = [&](const char* key) {
      for (const auto& k : keys)
        if (SameText(k, key)) return true;
      return false;
    };
    c.Timeout = ini_.ReadInteger(name, "TimeOut", TSyncPop3Cli::kDefaultTimeout);
    if (has("TimeOut")) b.TimeOutKey = c.Timeout;
    c.Security = TlsModeFromSetting(ini_.ReadInteger(name, "Pop3Securite", 0));
    // The port default depends on the security mode, so the security mode must be read first.
    c.Port = ini_.ReadInteger(name, "Pop3Port", TSyncPop3Cli::DefaultPort(c.Security));
    const std::string pin = ini_.ReadString(name, "Pop3Empreinte", "");
    c.TrustedFingerprint = NormalizeFingerprint(pin);
    // Not a fingerprint: trusts nothing, and stays in the file as the user wrote it.
    if (c.TrustedFingerprint.empty()) b.Pop3EmpreinteKey = pin;
    b.IntervalSeconds = ini_.ReadInteger(name, "Intervalle", 300);
    // The order follows the SubItem enum; the count slot stays empty until a check fills it, and a
    // missing TypeRejet (2) shows as 'g'.
    row.SubItems = {std::to_string(b.IntervalSeconds),
                    "",
                    c.UserName,
                    c.Host,
                    ini_.ReadString(name, "DestUnique", ""),
                    std::string(1, ActionLetter(ini_.ReadInteger(name, "TypeRejet", 2))),
                    std::to_string(ini_.ReadInteger(name, "NatureRejet", 1))};
    b.Pop3Demar = ini_.ReadBool(name, "Pop3Demar", true);
    b.Pop3APOP = ini_.ReadBool(name, "Pop3APOP", false);
    b.Timer = std::make_unique<QTimer>();
    b.Timer->setProperty("tag", QVariant::fromValue<void*>(b.Client.get()));
    TSyncPop3Cli* client = b.Client.get();
    // rows_ holds each structBoite through a unique_ptr, so moving Rows into the vector or
    // swapping them leaves the captured client pointer valid.
    connect(b.Timer.get(), &QTimer::timeout, this, [this, client] { emit timerFired(client); });
    ArmTimer(b);
    rows_.push_back(std::move(row));
  }
  // The names given are taken as the labels that have sections; later edits and SaveOrder keep
  // names_ in step with the file.
  names_ = names;
  endResetModel();
}

void MailboxListModel::ApplyFieldsToRow(Row& row, const MailboxFields& f) const {
  row.SubItems = {f.IntervalText,
                  "",
                  f.UserName,
                  f.Host,
                  ExclusiveRecipientsText(f.Domain, f.LocalParts),
                  std::string(1, ActionLetter(f.TypeRejet)),
                  std::to_string(OptionBits(f))};
  structBoite& b = *row.Data;
  b.Client->UserName = f.UserName;
  b.Client->Host = f.Host;
  b.Client->PassWord = f.Password;
  b.Pop3Mdp = f.Password;
  b.IntervalSeconds = IntervalSeconds(f.IntervalText);
  b.Pop3Demar = f.Pop3Demar;
  b.Pop3APOP = f.Pop3APOP;
  TSyncPop3Cli& c = *b.Client;
  // The old mode is captured because a port equal to its default follows the new mode. A positive
  // given port passes through that rule, a port of 0 or less resets to the new default, and no
  // port applies the rule to the current port.
  const TlsMode before = c.Security;
  if (f.Pop3Securite) c.Security = TlsModeFromSetting(*f.Pop3Securite);
  if (f.Pop3Port && *f.Pop3Port > 0)
    c.Port = PortAfterSecurityChange(*f.Pop3Port, before, c.Security);
  else if (f.Pop3Port)
    c.Port = TSyncPop3Cli::DefaultPort(c.Security);
  else
    c.Port = PortAfterSecurityChange(c.Port, before, c.Security);
  // Text that is not a fingerprint normalizes to empty, so nothing is trusted; the raw text kept
  // from loading is dropped as well, so WriteSecurityKeys erases the key.
  if (f.Pop3Empreinte) {
    c.TrustedFingerprint = NormalizeFingerprint(*f.Pop3Empreinte);
    b.Pop3EmpreinteKey.clear();
  }
}

int MailboxListModel::PortAfterSecurityChange(int port, TlsMode before, TlsMode after) {
  return port == TSyncPop3Cli::DefaultPort(before) ? TSyncPop3Cli::DefaultPort(after) : port;
}

// A key equal to its default is deleted rather than written: Plain security and the mode's default
// port leave no key in the section.
void MailboxListModel::WriteSecurityKeys(const std::string& s, const structBoite& b) {
  const TSyncPop3Cli& c = *b.Client;
  if (c.Security != TlsMode::Plain)
    ini_.WriteInteger(s, "Pop3Securite", static_cast<int>(c.Security));
  else
    ini_.DeleteKey(s, "Pop3Securite");
  if (c.Port != TSyncPop3Cli::DefaultPort(c.Security))
    ini_.WriteInteger(s, "Pop3Port", c.Port);
  else
    ini_.DeleteKey(s, "Pop3Port");
  // Unrecognised text from the file is written back only while no valid fingerprint is set.
  const std::string& pin = c.TrustedFingerprint.empty() ? b.Pop3EmpreinteKey : c.TrustedFingerprint;
  if (!pin.empty())
    ini_.WriteString(s, "Pop3Empreinte", pin);
  else
    ini_.DeleteKey(s, "Pop3Empreinte");
}

bool MailboxListModel::TrustCertificate(int row, const std::string& fingerprint) {
  structBoite& b = *rows_.at(row).Data;
  const std::string pin = NormalizeFingerprint(fingerprint);
  // Non-empty text that does not normalize is refused with nothing changed; empty text clears the
  // trust. The key is written at once, outside any Batch.
  if (pin.empty() && !fingerprint.empty()) return false;
  b.Client->TrustedFingerprint = pin;
  b.Pop3EmpreinteKey.clear();
  const std::string& s = rows_.at(row).Caption;
  if (pin.empty())
    ini_.DeleteKey(s, "Pop3Empreinte");
  else
    ini_.WriteString(s, "Pop3Empreinte", pin);
  return true;
}

bool MailboxListModel::Create(const MailboxFields& f, std::string* error) {
  if (IsReservedLabel(f.Label)) {
    if (error) *error = Txt(kTxtReservedLabel);
    return false;
  }
  Row row;
  row.Caption = f.Label;
  row.Data = std::make_unique<structBoite>();
  row.Data->Client = std::make_unique<TSyncPop3Cli>();
  row.Data->Timer = std::make_unique<QTimer>();
  // The fields go into the row first, so the file receives the derived values, such as the parsed
  // interval and the joined recipients text.
  ApplyFieldsToRow(row, f);
  structBoite& b = *row.Data;
  const std::string& s = f.Label;
  ini_.Batch([&] {
    ini_.WriteString(s, "Pop3ID", f.UserName);
    ini_.WriteString(s, "Pop3Mail", f.Host);
    ini_.WriteString(s, "Pop3Mdp", StoredPassword(f.Password));
    ini_.WriteInteger(s, "Intervalle", b.IntervalSeconds);
    ini_.WriteString(s, "DestUnique", EncodeMultiLine(row.SubItems[kExclusive]));
    ini_.WriteInteger(s, "TypeRejet", f.TypeRejet);
    ini_.WriteInteger(s, "NatureRejet", OptionBits(f));
    ini_.WriteBool(s, "Pop3Demar", f.Pop3Demar);
    ini_.WriteBool(s, "Pop3APOP", f.Pop3APOP);
    WriteSecurityKeys(s, b);
  });
  names_.push_back(f.Label);
  TSyncPop3Cli* client = b.Client.get();
  b.Timer->setProperty("tag", QVariant::fromValue<void*>(client));
  connect(b.Timer.get(), &QTimer::timeout, this, [this, client] { emit timerFired(client); });
  ArmTimer(b);
  // Count() before the push is the new row's index, which is the last one.
  const int at = Count();
  beginInsertRows({}, at, at);
  rows_.push_back(std::move(row));
  endInsertRows();
  return true;
}

bool MailboxListModel::CanEdit(int row, bool hasListedMessages, std::string* error) const {
  // The listed-messages test comes first, so its message wins when both apply; a connected client
  // means that a check is in progress.
  if (hasListedMessages) {
    if (error) *error = Txt(kTxtMessagesListed);
    return false;
  }
  if (rows_.at(row).Data->Client->Connected()) {
    if (error) *error = Txt(kTxtBeingChecked);
    return false;
  }
  return true;
}

bool MailboxListModel::Modify(int row, const MailboxFields& f, std::string* error) {
  Row& r = rows_.at(row);
  // false is passed for listed messages, so here only a check in progress refuses the edit.
  if (!CanEdit(row, false, error)) return false;
  if (f.Label != r.Caption && IsReservedLabel(f.Label)) {
    if (error) *error = Txt(kTxtReservedLabel);
    return false;
  }
  ApplyFieldsToRow(r, f);
  structBoite& b = *r.Data;
  // A rename goes through SaveOrder, which erases every section named in names_, the old label
  // included, and rewrites all rows, so the old section disappears.
  if (f.Label != r.Caption) {
    r.Caption = f.Label;
    SaveOrder();
  } else {
    const std::string& s = r.Caption;
    ini_.Batch([&] {
      ini_.WriteString(s, "Pop3Mdp", StoredPassword(f.Password));
      ini_.WriteInteger(s, "Intervalle", b.IntervalSeconds);
      ini_.WriteString(s, "Pop3ID", f.UserName);
      ini_.WriteString(s, "Pop3Mail", f.Host);
      ini_.WriteBool(s, "Pop3Demar", f.Pop3Demar);
      ini_.WriteBool(s, "Pop3APOP", f.Pop3APOP);
      ini_.WriteString(s, "DestUnique", EncodeMultiLine(r.SubItems[kExclusive]));
      ini_.WriteInteger(s, "TypeRejet", f.TypeRejet);
      ini_.WriteInteger(s, "NatureRejet", OptionBits(f));
      WriteSecurityKeys(s, b);
    });
  }
  // The timer is re-armed with the new interval; this also undoes the editor's StopTimer.
  ArmTimer(b);
  emit dataChanged(index(row, 0), index(row, kColumns - 1));
  return true;
}

bool MailboxListModel::Delete(int row, std::string* error) {
  if (!CanEdit(row, false, error)) return false;
  const std::string label = rows_.at(row).Caption;
  // The file and names_ are updated before the model changes.
  ini_.EraseSection(label);
  for (auto it = names_.begin(); it != names_.end(); ++it)
    if (SameText(*it, label)) {
      names_.erase(it);
      break;
    }
  beginRemoveRows({}, row, row);
  // The row is moved out, so its record outlives the erase; the timer and client are torn down
  // only after the view has stopped seeing the row.
  Row gone = std::move(rows_[row]);
  rows_.erase(rows_.begin() + row);
  endRemoveRows();
  gone.Data->Timer.reset();
  gone.Data->Client->Abort();
  return true;
}

int MailboxListModel::MoveUp(int row) {
  // The flag is set even when the row is already at the edge and nothing moves.
  orderChanged_ = true;
  if (row <= 0 || row >= Count()) return row;
  beginMoveRows({}, row, row, {}, row - 1);
  std::swap(rows_[row], rows_[row - 1]);
  endMoveRows();
  return row - 1;
}

int MailboxListModel::MoveDown(int row) {
  orderChanged_ = true;
  if (row < 0 || row >= Count() - 1) return row;
  // Qt's destination counts positions before the move, so moving row 3 below row 4 needs
  // destination 5.
  beginMoveRows({}, row, row, {}, row + 2);
  std::swap(rows_[row], rows_[row + 1]);
  endMoveRows();
  return row + 1;
}

// The section is rebuilt from the in-memory record and sub-items. An empty action letter counts as
// 'g', giving 2, and the options text is parsed as an integer, giving 0 if it is not numeric.
void MailboxListModel::WriteSection(const Row& row) {
  const std::string& s = row.Caption;
  const structBoite& b = *row.Data;
  ini_.WriteString(s, "Pop3ID", b.Client->UserName);
  ini_.WriteString(s, "Pop3Mail", b.Client->Host);
  ini_.WriteString(s, "Pop3Mdp", StoredPassword(b.Client->PassWord));
  ini_.WriteInteger(s, "Intervalle", b.IntervalSeconds);
  ini_.WriteBool(s, "Pop3Demar", b.Pop3Demar);
  ini_.WriteBool(s, "Pop3APOP", b.Pop3APOP);
  ini_.WriteString(s, "DestUnique", row.SubItems[kExclusive]);
  ini_.WriteInteger(s, "TypeRejet", ActionIndex(row.SubItems[kActionLetter].empty() ? 'g' : row.SubItems[kActionLetter][0]));
  ini_.WriteInteger(s, "NatureRejet", IntervalSeconds(row.SubItems[kOptions]));
  // What the user set by hand survives the rewrite.
  if (b.TimeOutKey) ini_.WriteInteger(s, "TimeOut", *b.TimeOutKey);
  WriteSecurityKeys(s, b);
}

void MailboxListModel::SaveOrder() {
  // One write of the file: a crash half-way cannot lose accounts.
  ini_.Batch([&] {
    // Every label in names_ is erased before the rows are written, then names_ is rebuilt from the
    // rows, so it again matches the sections.
    for (const auto& name : names_) ini_.EraseSection(name);
    names_.clear();
    for (const auto& row : rows_) {
      WriteSection(row);
      names_.push_back(row.Caption);
    }
  });
  orderChanged_ = false;
}

void MailboxListModel::StopTimer(int row) { rows_.at(row).Data->Timer->stop(); }
void MailboxListModel::StartTimer(int row) { ArmTimer(*rows_.at(row).Data); }

int MailboxListModel::RowOfClient(const TSyncPop3Cli* client) const {
  for (int i = 0; i < Count(); ++i)
    if (rows_[i].Data->Client.get() == client) return i;
  // Count() is one past the last row, so a caller must check it before indexing.
  return Count();
}

void MailboxListModel::SetSubItem(int row, int subItem, const std::string& text) {
  rows_.at(row).SubItems.at(subItem) = text;
  // The column is subItem + 1, because column 0 is the caption.
  emit dataChanged(index(row, subItem + 1), index(row, subItem + 1));
}

void MailboxListModel::SetMessageCount(int row, int count) {
  // A count of 0 shows as an empty cell rather than "0".
  SetSubItem(row, kCount, count == 0 ? std::string() : std::to_string(count));
}

void MailboxListModel::SetMessageCountText(int row, const std::string& text) { SetSubItem(row, kCount, text); }

int MailboxListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Count(); }
int MailboxListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant MailboxListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= Count()) return {};
  const Row& r = rows_[index.row()];
  switch (role) {
    case Qt::DisplayRole:
      return ToQt(index.column() == 0 ? r.Caption : r.SubItems[index.column() - 1]);
    case Qt::TextAlignmentRole:
      // Columns 1 and 2 (interval and count) hold numbers and are right-aligned.
      return index.column() == 1 || index.column() == 2 ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                                         : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    default:
      return {};
  }
}

QVariant MailboxListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  // Header captions are text numbers 20000 to 20007, one for each of the eight columns.
  return QTxt(20000 + section);  // a missing number gives an empty caption
}

}  // namespace mobrelle
