/*
 * Runs deletion and display through MessageOperations against a real Dovecot server that holds
 * three messages for one mailbox and two for another, both set up in an ini file in a temp dir.
 * The fixture's own Check fills the message list, and ops.CheckMailbox calls that same Check. Each
 * call records the row, the BusyLock state and the protocol trace sent so far. RecordingWindow and
 * RecordingViewer stand in for the screen and keep every question, warning, status and viewer
 * field. A last test uses a fake server that refuses QUIT.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <unordered_set>

#include "app/busy_lock.h"
#include "app/core/ini_file.h"
#include "app/core/texts.h"
#include "app/mail_text/format_size.h"
#include "app/mailbox_list_model.h"
#include "filters/lists/filter_lists.h"
#include "inspect/mime/mime_decode.h"
#include "polling/headers/header_buffer.h"
#include "polling/headers/message_texts.h"
#include "polling/message_list/message_list_model.h"
#include "polling/message_list/message_operations.h"
#include "polling/pop3/sync_pop3_cli.h"
#include "tests/support/servers/dovecot_server.h"
#include "tests/support/servers/fake_server.h"
#include "tests/support/temp_dir.h"

namespace mobrelle::test {
namespace {

// Row 0's first message carries encoded From and To headers, a Return-Path besides From, a comma
// in its Subject and a quoted-printable body with an empty line and a soft line break; the history
// and display tests check each of these after decoding.
const std::string kAlice1 =
    "Return-Path: <ann@example.test>\r\n"
    "From: =?ISO-8859-1?Q?Ann_Caf=E9?= <ann@example.test>\r\n"
    "To: =?ISO-8859-1?Q?Alice_B=E9?= <alice@example.test>\r\n"
    "Cc: carol@example.test\r\n"
    "Subject: first, hello\r\n"
    "Date: Tue, 15 Nov 1994 08:12:31 -0800\r\n"
    "Content-Type: text/plain; charset=iso-8859-1\r\n"
    "Content-Transfer-Encoding: quoted-printable\r\n"
    "\r\n"
    "Line one caf=E9\r\n"
    "\r\n"
    "soft=\r\n"
    " break\r\n"
    "last\r\n";
// The multipart message, whose row starts with icon 6 and whose only text part is "part text".
const std::string kAlice2 =
    "From: bob@example.test\r\nTo: alice@example.test\r\nSubject: second\r\nDate: 16 Nov 1994 09:00:00\r\n"
    "Content-Type: multipart/mixed; boundary=\"XX\"\r\n\r\n--XX\r\nContent-Type: text/plain\r\n\r\npart text\r\n--XX--\r\n";
// Message 3 of row 0; kBob1 and kBob2 below are row 1's messages 1 and 2.
const std::string kAlice3 = "From: carl@example.test\r\nTo: alice@example.test\r\nSubject: third\r\n\r\nbody3\r\n";
const std::string kBob1 = "From: dan@example.test\r\nTo: bob@example.test\r\nSubject: b-first\r\n\r\nx\r\n";
const std::string kBob2 = "From: eve@example.test\r\nTo: bob@example.test\r\nSubject: b-second\r\n\r\ny\r\n";

// Keeps every call for the assertions; AskYesNo returns answer, so a test sets answer to false to
// refuse the deletion.
class RecordingWindow : public MessageOperationsWindow {
 public:
  bool AskYesNo(const std::string& title, const std::string& question) override {
    questions.emplace_back(title, question);
    return answer;
  }
  void ShowWarning(const std::string& text, const std::string& caption) override { warnings.emplace_back(text, caption); }
  void SetBusyCursor(bool on) override { busy = on; }
  void SetListEnabled(bool enabled) override { listEnabled.push_back(enabled); }
  void FocusList() override { ++listFocused; }
  void ShowStatus(const std::string& text) override { statuses.push_back(text); }

  bool answer = true;
  std::vector<std::pair<std::string, std::string>> questions, warnings;
  std::vector<std::string> statuses;
  std::vector<bool> listEnabled;
  bool busy = false;
  int listFocused = 0;
};

// LineCount returns lineCount, which the text-mode test sees as the TOP line count ("TOP 1 12" for
// 12).
class RecordingViewer : public MessageViewer {
 public:
  void SetUidl(const std::string& u) override { uidl = u; }
  int LineCount() const override { return lineCount; }
  void ClearText() override { text.clear(); }
  void AppendLine(const std::string& line) override { text.push_back(line); }
  void SetSender(const std::string& t) override { sender = t; }
  void SetSubject(const std::string& t) override { subject = t; }
  void SetDate(const std::string& t) override { date = t; }
  void SetRecipient(const std::string& t) override { recipient = t; }
  void SetSize(const std::string& t) override { size = t; }
  void ShowModal() override { ++shown; }
  void FocusLineCount() override { ++focused; }

  int lineCount = 10;
  std::string uidl, sender, subject, date, recipient, size;
  std::vector<std::string> text;
  int shown = 0, focused = 0;
};

// Splits at each CRLF and stops after the empty line that ends the header, so the message must
// contain one; "A: 1\r\n\r\nbody" gives {"A: 1", ""}, with pos going 0, then 6, where end == pos.
std::vector<std::string> HeaderLinesOf(const std::string& message) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (true) {
    const size_t end = message.find("\r\n", pos);
    out.push_back(message.substr(pos, end - pos));
    if (end == pos) break;  // the empty line that ends the header
    pos = end + 2;
  }
  return out;
}

class MessageOperationsDovecotTest : public ::testing::Test {
 protected:
  // The lock is reset before the server and mailboxes are set up, and the two Check calls run
  // after CheckMailbox is wired, so the list holds all 5 rows before any test starts.
  void SetUp() override {
    BusyLock::ResetForTests();
    server.AddUser("alice", "secret");
    server.AddUser("bob", "hunter2");
    for (const std::string* m : {&kAlice1, &kAlice2, &kAlice3}) server.AddMessage("alice", *m);
    for (const std::string* m : {&kBob1, &kBob2}) server.AddMessage("bob", *m);
    ASSERT_TRUE(server.Start());
    AddMailbox("Alice", "alice", "secret", false);
    AddMailbox("Bob", "bob", "hunter2", true);
    // traceAtCheck copies the row's trace before Check adds to it, so it holds exactly the
    // commands the operation sent before it asked for the check.
    ops.CheckMailbox = [this](int row) {
      checks.push_back(row);
      busyDuringCheck.push_back(BusyLock::IsSet());
      traceAtCheck.push_back(traces[static_cast<size_t>(row)]);
      Check(row);
    };
    Check(0);
    Check(1);
    ASSERT_EQ(list.Count(), 5);
    // Only the commands sent by the test itself remain in the traces.
    for (auto& t : traces) t.clear();
  }
  void TearDown() override { BusyLock::ResetForTests(); }

  // Create stores the fields, then the record's client gets the server's port directly; traces
  // gets one entry per mailbox so traces[row] exists before the first line is logged.
  void AddMailbox(const std::string& label, const std::string& user, const std::string& password, bool apop) {
    MailboxFields f;
    f.Label = label;
    f.UserName = user;
    f.Host = server.Host();
    f.Password = password;
    f.IntervalText = "0";
    f.Pop3APOP = apop;
    ASSERT_TRUE(boxes.Create(f));
    const int row = boxes.Count() - 1;
    structBoite& b = boxes.Record(row);
    b.Pop3APOP = apop;
    b.Client->Port = server.Port();
    traces.emplace_back();
    // row is captured by value, so each client's protocol lines go to its own mailbox's trace.
    b.Client->OnDisplay = [this, row](TSyncPop3Cli*, const std::string& line) { traces[static_cast<size_t>(row)].push_back(line); };
  }

  // A plain stand-in for the program's check of one mailbox: new messages listed, known ones
  // renumbered, vanished ones dropped. `inside` runs in the middle of the session.
  void Check(int row, const std::function<void()>& inside = {}) {
    structBoite& b = boxes.Record(row);
    TSyncPop3Cli& c = *b.Client;
    // A client already connected is in a session, and the check leaves it alone.
    if (c.Connected()) return;
    // APOP mailboxes connect and then authenticate with APOP; the others go through OpenSync,
    // which the first test's trace shows sending USER.
    if (b.Pop3APOP) {
      if (c.ConnectSync()) c.APopSync();
    } else {
      c.OpenSync();
    }
    if (!c.Connected()) return;
    c.StatSync();
    if (inside) inside();
    const int n = c.MsgCount();
    // Taken before any row is added and passed to FindKnown along with the client.
    const int rowsAtStart = list.Count();
    std::unordered_set<std::string> seen;
    for (int i = 1; i <= n; ++i) {
      c.MsgNum = i;
      c.UidlSync();
      const std::string uidl = c.MsgUidl();
      seen.insert(uidl);
      // A known UIDL only gets its new number: once message 1 is removed elsewhere, the row of old
      // message 2 becomes number 1.
      const int known = list.FindKnown(uidl, &c, rowsAtStart);
      if (known >= 0) {
        list.SetNumber(known, i);
        continue;
      }
      HeaderBuffer buffer;
      // TOP with MsgLines 0 fetches the header only; each line goes into buffer, and the handler
      // is cleared afterwards so later commands append nothing.
      c.OnMessageLine = [&](TSyncPop3Cli* cli) { buffer.AppendLine(cli->LastResponse()); };
      c.MsgLines = 0;
      c.TopSync();
      c.OnMessageLine = nullptr;
      TMimeDecode d;
      d.DecodeBytes(buffer.Bytes());
      const MessageTexts t = DeriveMessageTexts(d);
      // LIST supplies MsgSize for the new row.
      c.ListSync();
      NewMessageRow m;
      m.Number = i;
      m.Sender = t.sender;
      m.Subject = t.subject;
      m.Date = t.date;
      m.Size = static_cast<uint64_t>(c.MsgSize());
      m.Mailbox = boxes.Caption(row);
      m.ContentType = t.contentType;
      m.Uidl = uidl;
      m.To = t.to;
      m.Cc = t.cc;
      m.Client = &c;
      list.AddRow(m);
    }
    c.QuitSync();
    // After QUIT, this client's rows whose UIDL was not seen in this session leave the list.
    list.RemoveVanished(&c, seen);
  }

  // Prefix match on the subject: "first" finds "first, hello" but not "b-first"; returns 0 after a
  // test failure when nothing matches.
  uint64_t IdOf(const std::string& subjectStart) const {
    for (int i = 0; i < list.Count(); ++i)
      if (list.Row(i).SubItems[MessageListModel::kSubject].rfind(subjectStart, 0) == 0) return list.Row(i).Id;
    ADD_FAILURE() << "no row " << subjectStart;
    return 0;
  }
  std::vector<std::string> Subjects() const {
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i) out.push_back(list.Row(i).SubItems[MessageListModel::kSubject]);
    return out;
  }
  // Another program removes a message of alice's.
  void RemoveElsewhere(int number) {
    // A separate session logs in to row 0's mailbox, deletes the message and quits, so the server
    // loses it while the list still shows its row.
    TSyncPop3Cli other;
    other.Host = server.Host();
    other.Port = server.Port();
    other.UserName = "alice";
    other.PassWord = "secret";
    ASSERT_TRUE(other.OpenSync());
    other.MsgNum = number;
    ASSERT_TRUE(other.DeleSync());
    ASSERT_TRUE(other.QuitSync());
  }

  // Lines the client sent appear in a trace with a "> " prefix, as in "> DELE 1".
  static int CountPrefix(const std::vector<std::string>& trace, const std::string& prefix) {
    return static_cast<int>(std::count_if(trace.begin(), trace.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
  }
  static std::vector<std::string> Lines(const std::vector<std::string>& trace, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& l : trace)
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }

  // Members are built in order: server before AddMailbox reads its host, ini before boxes, and
  // list, boxes and window before ops, which takes all three.
  DovecotServer server;
  TempDir dir;
  IniFile ini{dir.File("Mobrelle.ini")};
  MailboxListModel boxes{ini};
  MessageListModel list;
  RecordingWindow window;
  RecordingViewer viewer;
  HistoryList history;
  MessageOperations ops{list, boxes, window};
  std::vector<std::vector<std::string>> traces;  // per mailbox row
  std::vector<int> checks;
  std::vector<bool> busyDuringCheck;
  std::vector<std::vector<std::string>> traceAtCheck;
};

// Selection order is b-first, third, first, with history on (last argument true).
TEST_F(MessageOperationsDovecotTest, ThreeRowsOfTwoMailboxesOneQuestionOneSessionEachThenOneCheckEach) {
  const auto result =
      ops.DeleteSelectedMessages({IdOf("b-first"), IdOf("third"), IdOf("first")}, history, true);
  EXPECT_EQ(result, MessageOperations::DeleteResult::Done);

  ASSERT_EQ(window.questions.size(), 1u);
  EXPECT_EQ(window.questions[0].first, Txt(1048));
  // The question uses the plural form with the count 3.
  EXPECT_EQ(window.questions[0].second, "Supprimer DEFINITIVEMENT 3 messages des serveurs ?");
  EXPECT_TRUE(window.warnings.empty());

  // Each mailbox: one login, its deletions, one QUIT, and only then its check.
  ASSERT_EQ(checks, (std::vector<int>{0, 1}));
  const auto& alice = traceAtCheck[0];
  EXPECT_EQ(CountPrefix(alice, "> USER"), 1);
  // Row 0 deletes 1 then 3, though "third" was selected before "first".
  EXPECT_EQ(Lines(alice, "> DELE"), (std::vector<std::string>{"> DELE 1", "> DELE 3"}));
  EXPECT_EQ(CountPrefix(alice, "> QUIT"), 1);
  const auto& bob = traceAtCheck[1];
  EXPECT_EQ(CountPrefix(bob, "> APOP"), 1);
  EXPECT_EQ(CountPrefix(bob, "> USER"), 0);
  EXPECT_EQ(Lines(bob, "> DELE"), (std::vector<std::string>{"> DELE 1"}));
  EXPECT_EQ(CountPrefix(bob, "> QUIT"), 1);
  EXPECT_EQ(busyDuringCheck, (std::vector<bool>{false, false}));  // the check takes the lock itself
  EXPECT_FALSE(BusyLock::IsSet());

  // The checks found the UIDLs gone.
  EXPECT_EQ(Subjects(), (std::vector<std::string>{"second", "b-second"}));
  // The check renumbered "second" to 1; Number is held as text.
  EXPECT_EQ(list.Row(0).Number, "1");
  EXPECT_EQ(server.MessageCount("alice"), 1u);
  EXPECT_EQ(server.MessageCount("bob"), 1u);

  // History: newest on top, the texts as shown, a comma taken out so the file line keeps its fields.
  ASSERT_EQ(history.Entries.size(), 3u);
  EXPECT_TRUE(history.Modified);
  // Newest entry first, so row 1's deletion comes before row 0's two.
  EXPECT_EQ(history.Entries[0].Subject, "b-first");
  EXPECT_EQ(history.Entries[0].Mailbox, "Bob");
  // The comma of "first, hello" is gone, Sender is the bare address and Recipients is decoded.
  const HistoryEntry& first = history.Entries[2];
  EXPECT_EQ(first.Subject, "first hello");
  EXPECT_EQ(first.Sender, "ann@example.test");
  EXPECT_EQ(first.Recipients, "Alice B\xE9 <alice@example.test>");
  EXPECT_EQ(first.CopyRecipients, "carol@example.test");
  EXPECT_EQ(first.Mailbox, "Alice");
  EXPECT_FALSE(first.DateTime.empty());

  EXPECT_EQ(window.statuses.front(), Txt(1049));
  EXPECT_NE(std::find(window.statuses.begin(), window.statuses.end(), "Message de ann@example.test supprim\xE9"),
            window.statuses.end());
  EXPECT_EQ(window.listEnabled, (std::vector<bool>{false}));  // enabled again by the checks
  EXPECT_FALSE(window.busy);
}

// A refusal sends no command and asks for no check; an empty selection returns NothingSelected
// without asking again.
TEST_F(MessageOperationsDovecotTest, NoTouchesNothingAndOneRowIsAskedInTheSingular) {
  window.answer = false;
  EXPECT_EQ(ops.DeleteSelectedMessages({IdOf("second")}, history, true), MessageOperations::DeleteResult::Refused);
  EXPECT_EQ(window.questions.at(0).second, "Supprimer DEFINITIVEMENT 1 message du serveur ?");
  for (const auto& t : traces) EXPECT_TRUE(t.empty());
  EXPECT_TRUE(checks.empty());
  EXPECT_EQ(list.Count(), 5);
  EXPECT_FALSE(BusyLock::IsSet());
  EXPECT_EQ(ops.DeleteSelectedMessages({}, history, true), MessageOperations::DeleteResult::NothingSelected);
  EXPECT_EQ(window.questions.size(), 1u);
}

TEST_F(MessageOperationsDovecotTest, MessageRemovedElsewhereGivesTheMismatchAndNoDele) {
  RemoveElsewhere(1);
  // The UIDL now at number 1 belongs to another message, so no DELE is sent and a warning is
  // shown.
  EXPECT_EQ(ops.DeleteSelectedMessages({IdOf("first")}, history, true), MessageOperations::DeleteResult::Done);
  ASSERT_EQ(window.warnings.size(), 1u);
  EXPECT_EQ(window.warnings[0], std::make_pair(Txt(1075), Txt(1076)));
  EXPECT_EQ(CountPrefix(traceAtCheck.at(0), "> DELE"), 0);
  EXPECT_EQ(checks, (std::vector<int>{0}));  // checked again at the end anyway
  EXPECT_TRUE(history.Entries.empty());
  // The check removed the row of "first"; nothing went into the history.
  EXPECT_EQ(Subjects(), (std::vector<std::string>{"second", "third", "b-first", "b-second"}));
  EXPECT_EQ(list.Row(0).Number, "1");
  EXPECT_EQ(server.MessageCount("alice"), 2u);
}

TEST_F(MessageOperationsDovecotTest, FailedUidlOfOneRowDoesNotCondemnTheNextRowOfItsMailbox) {
  // List order third, second, first; message 3 leaves the server, so UIDL 3 fails first.
  ASSERT_TRUE(list.Sort(MessageListModel::kSubject + 1));
  ASSERT_TRUE(list.Sort(MessageListModel::kSubject + 1));
  ASSERT_EQ(Subjects().front(), "third");
  RemoveElsewhere(3);
  EXPECT_EQ(ops.DeleteSelectedMessages({IdOf("first"), IdOf("third")}, history, false),
            MessageOperations::DeleteResult::Done);
  EXPECT_EQ(window.warnings.size(), 1u);
  // "first" is still deleted even though "third"'s UIDL failed before it.
  EXPECT_EQ(Lines(traceAtCheck.at(0), "> DELE"), (std::vector<std::string>{"> DELE 1"}));
  EXPECT_EQ(server.MessageCount("alice"), 1u);
  EXPECT_TRUE(history.Entries.empty());  // "HistoriseSuppression" off
  EXPECT_FALSE(history.Modified);
}

TEST_F(MessageOperationsDovecotTest, LoginFailureSkipsTheRowAndChecksNothing) {
  boxes.Record(0).Client->Port = 1;  // nothing listens there
  // Done is returned though nothing was deleted.
  EXPECT_EQ(ops.DeleteSelectedMessages({IdOf("first")}, history, true), MessageOperations::DeleteResult::Done);
  EXPECT_TRUE(window.warnings.empty());
  EXPECT_TRUE(checks.empty());
  EXPECT_EQ(list.Count(), 5);
  EXPECT_EQ(window.listEnabled, (std::vector<bool>{false, true}));  // no check will enable it
}

TEST_F(MessageOperationsDovecotTest, HeaderModeShowsTheRawHeaderAndLeavesTheIcon) {
  const uint64_t id = IdOf("first");
  // "third" is selected before id, yet the viewer gets id's row.
  EXPECT_EQ(ops.DisplayMessage({IdOf("third"), id}, MessageOperations::DisplayMode::Header, false, viewer),
            MessageOperations::DisplayResult::Shown);
  EXPECT_EQ(viewer.uidl, list.Find(id)->Uidl());
  EXPECT_EQ(viewer.text, HeaderLinesOf(kAlice1));
  EXPECT_EQ(viewer.sender, "Ann Caf\xE9 <ann@example.test>");  // From, not Return-Path
  EXPECT_EQ(viewer.subject, "first, hello");
  // Shown as dd/mm/yyyy hh:mm:ss with the header's own time; the -0800 offset is not applied.
  EXPECT_EQ(viewer.date, "15/11/1994 08:12:31");
  EXPECT_EQ(viewer.recipient, "=?ISO-8859-1?Q?Alice_B=E9?= <alice@example.test>");  // as received
  // The size uses '.' as the separator, followed by " octets.".
  EXPECT_EQ(viewer.size, FormatSize(kAlice1.size(), '.') + " octets.");
  EXPECT_EQ(viewer.shown, 1);
  EXPECT_EQ(window.listFocused, 1);
  // Header mode leaves the icon at 0.
  EXPECT_EQ(list.Find(id)->Icon, 0);
  // "TOP 1 0" fetches the header only, and QUIT ends the session.
  EXPECT_EQ(Lines(traces[0], "> TOP"), (std::vector<std::string>{"> TOP 1 0"}));
  EXPECT_EQ(CountPrefix(traces[0], "> QUIT"), 1);
  EXPECT_FALSE(boxes.Record(0).Client->Connected());
  EXPECT_FALSE(window.busy);
}

TEST_F(MessageOperationsDovecotTest, TextModeShowsTheDecodedBodyAndMarksTheRow) {
  const uint64_t first = IdOf("first");
  // The viewer's LineCount becomes the TOP line count.
  viewer.lineCount = 12;
  EXPECT_EQ(ops.DisplayMessage({first}, MessageOperations::DisplayMode::Text, false, viewer),
            MessageOperations::DisplayResult::Shown);
  EXPECT_EQ(Lines(traces[0], "> TOP"), (std::vector<std::string>{"> TOP 1 12"}));
  // Empty body lines dropped, quoted-printable decoded, a soft break ends the piece.
  EXPECT_EQ(viewer.text, (std::vector<std::string>{"Line one caf\xE9", "soft", " break", "last"}));
  // Text mode marks the row: icon 0 becomes 1.
  EXPECT_EQ(list.Find(first)->Icon, 1);

  // The multipart one: 6 becomes 7; from the viewer's own button it is not shown again.
  const uint64_t second = IdOf("second");
  ASSERT_EQ(list.Find(second)->Icon, 6);
  // The third argument true means the call comes from the viewer's own button: shown stays 1 and
  // focused goes to 1.
  EXPECT_EQ(ops.DisplayMessage({second}, MessageOperations::DisplayMode::Text, true, viewer),
            MessageOperations::DisplayResult::Shown);
  EXPECT_EQ(viewer.text, (std::vector<std::string>{"part text"}));
  EXPECT_EQ(list.Find(second)->Icon, 7);
  EXPECT_EQ(viewer.shown, 1);
  EXPECT_EQ(viewer.focused, 1);
}

// A UIDL mismatch asks for a check of row 0, sends no TOP and leaves the viewer untouched.
TEST_F(MessageOperationsDovecotTest, DisplayOfAMessageRemovedElsewhereChecksTheMailboxAgain) {
  RemoveElsewhere(1);
  EXPECT_EQ(ops.DisplayMessage({IdOf("first")}, MessageOperations::DisplayMode::Text, false, viewer),
            MessageOperations::DisplayResult::Mismatch);
  EXPECT_EQ(window.warnings.size(), 1u);
  EXPECT_EQ(checks, (std::vector<int>{0}));
  EXPECT_EQ(CountPrefix(traceAtCheck.at(0), "> TOP"), 0);
  EXPECT_EQ(viewer.shown, 0);
  EXPECT_TRUE(viewer.uidl.empty());
  EXPECT_EQ(Subjects(), (std::vector<std::string>{"second", "third", "b-first", "b-second"}));
}

// Commands are issued inside Check after STAT, while row 0's client is connected; they must wait
// until that session quits and then run from the event loop.
TEST_F(MessageOperationsDovecotTest, CommandsDuringACheckOfTheirMailboxRunAfterIt) {
  std::vector<MessageOperations::DeleteResult> deletions;
  ops.OnDeferredDeletion = [&](MessageOperations::DeleteResult r) { deletions.push_back(r); };
  std::vector<MessageOperations::DisplayResult> displays;
  ops.OnDeferredDisplay = [&](MessageOperations::DisplayResult r) { displays.push_back(r); };

  RemoveElsewhere(1);  // the check renumbers "second" to 1 before the display asks for it
  size_t quitOfCheck = 0;
  Check(0, [&] {
    // Deferred keeps BusyLock set, so no other check starts before the deferred deletion has run.
    EXPECT_EQ(ops.DeleteSelectedMessages({IdOf("third")}, history, true), MessageOperations::DeleteResult::Deferred);
    EXPECT_TRUE(BusyLock::IsSet());  // no other check starts meanwhile
    EXPECT_EQ(ops.DisplayMessage({IdOf("second")}, MessageOperations::DisplayMode::Header, false, viewer),
              MessageOperations::DisplayResult::Deferred);
    // One deletion at a time, whatever its mailbox.
    EXPECT_EQ(ops.DeleteSelectedMessages({IdOf("b-first")}, history, true), MessageOperations::DeleteResult::Busy);
  });
  // Everything after this index in row 0's trace comes from the deferred commands.
  quitOfCheck = traces[0].size();
  EXPECT_TRUE(deletions.empty());  // nothing ran inside the check
  EXPECT_TRUE(displays.empty());

  // qWaitFor runs the event loop for up to 10 s, which lets the deferred commands run.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !deletions.empty() && !displays.empty(); }, 10000));
  EXPECT_EQ(deletions, (std::vector<MessageOperations::DeleteResult>{MessageOperations::DeleteResult::Done}));
  EXPECT_EQ(displays, (std::vector<MessageOperations::DisplayResult>{MessageOperations::DisplayResult::Shown}));
  EXPECT_FALSE(ops.HasDeferredCommand());
  EXPECT_FALSE(BusyLock::IsSet());
  EXPECT_TRUE(window.warnings.empty());
  const std::vector<std::string> after(traces[0].begin() + static_cast<long>(quitOfCheck), traces[0].end());
  EXPECT_EQ(Lines(after, "> DELE"), (std::vector<std::string>{"> DELE 2"}));  // "third", renumbered by the check
  EXPECT_EQ(Lines(after, "> TOP"), (std::vector<std::string>{"> TOP 1 0"}));
  EXPECT_EQ(viewer.subject, "second");
  EXPECT_EQ(server.MessageCount("alice"), 1u);
  // Row 1 still has both messages: the Busy deletion did nothing.
  EXPECT_EQ(server.MessageCount("bob"), 2u);
}

TEST_F(MessageOperationsDovecotTest, DeferredDeletionIsDroppedWhenTheCheckNeverEnds) {
  // A check that never ends makes the deferred deletion give up after 100 ms.
  ops.CheckWaitLimitMs = 100;
  ops.CheckRunning = [] { return true; };
  std::vector<MessageOperations::DeleteResult> deletions;
  ops.OnDeferredDeletion = [&](MessageOperations::DeleteResult r) { deletions.push_back(r); };
  EXPECT_EQ(ops.DeleteSelectedMessages({IdOf("first")}, history, true), MessageOperations::DeleteResult::Deferred);
  // The busy cursor stays on while the deletion waits.
  EXPECT_TRUE(window.busy);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !deletions.empty(); }, 5000));
  // Giving up reports Busy, releases the lock and clears the cursor, and no command is sent.
  EXPECT_EQ(deletions.front(), MessageOperations::DeleteResult::Busy);
  EXPECT_FALSE(BusyLock::IsSet());
  EXPECT_FALSE(window.busy);
  for (const auto& t : traces) EXPECT_TRUE(t.empty());
  EXPECT_EQ(list.Count(), 5);
}

// A manual deletion is written to the history and the log only once the server's QUIT made it
// real; a refused QUIT leaves neither.
TEST(MessageOperationsQuit, RefusedQuitWritesNoHistory) {
  BusyLock::ResetForTests();
  // This server accepts DELE but answers QUIT with an error.
  FakeServer server(FakeServer::Mode::kQuitRefused);
  ASSERT_TRUE(server.Start());
  TempDir dir;
  IniFile ini(dir.File("Mobrelle.ini"));
  MailboxListModel boxes(ini);
  MailboxFields f;
  f.Label = "Refus";
  f.UserName = "u";
  f.Host = server.Host();
  f.Password = "p";
  f.IntervalText = "0";
  ASSERT_TRUE(boxes.Create(f));
  TSyncPop3Cli* client = boxes.Record(0).Client.get();
  client->Port = server.Port();
  MessageListModel list;
  NewMessageRow m;
  m.Number = 1;
  m.Sender = "sender@example.test";
  m.Subject = "fake message";
  m.Mailbox = "Refus";
  m.Uidl = "fake-uid-0001";
  // The row uses the mailbox's own client, so the deletion opens a session with the fake server.
  m.Client = client;
  const uint64_t id = list.AddRow(m);
  RecordingWindow window;
  MessageOperations ops(list, boxes, window);
  HistoryList history;

  EXPECT_EQ(ops.DeleteSelectedMessages({id}, history, true), MessageOperations::DeleteResult::Done);
  const std::vector<std::string> lines = server.ReceivedLines();
  // DELE reached the server, yet no history entry was written, because QUIT was refused.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "DELE 1"), lines.end());
  EXPECT_TRUE(history.Entries.empty());
  // No status line contains Txt(1101).
  for (const std::string& s : window.statuses) EXPECT_EQ(s.find(Txt(1101)), std::string::npos) << s;
  // Reset again so the next test starts with the lock unset.
  BusyLock::ResetForTests();
}

}  // namespace
}  // namespace mobrelle::test
