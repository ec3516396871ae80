// The main window checking a real mailbox: the list fills, the labels follow, the list comes back.
#include <gtest/gtest.h>

#include <algorithm>

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "app/busy_lock.h"
#include "app/core/texts.h"
#include "tests/support/servers/dovecot_server.h"
#include "tests/support/temp_dir.h"
#include "ui/main_window/tform1.h"
#include "ui/reject_alert/reject_alert_dialog.h"
#include "ui/tray/sound_player.h"

namespace mobrelle::test {
namespace {

// Every sound the window asks for, none ever still playing.
class SoundsAskedFor : public SoundOutput {
 public:
  bool Busy() const override { return false; }
  void Play(const QUrl& source) override { Played.push_back(source.toString().toStdString()); }
  std::vector<std::string> Played;
};

// A window on a fresh program folder whose one mailbox, "Maison", is jean's on `server`.
std::unique_ptr<TForm1> WindowOn(const DovecotServer& server, TempDir& dir,
                                 std::function<bool(const QString&, const QString&)> ask = {},
                                 SoundOutput* sounds = nullptr) {
  WriteFileBytes(dir.File("Mobrelle.ini"), "[Mobrelle]\r\nVersion=Mobrelle V 3.8.0.00\r\n");
  auto form = std::make_unique<TForm1>(
      TForm1::Options{dir.File("Mobrelle.ini"), dir.Path(), std::nullopt, sounds});
  form->AskYesNo = std::move(ask);
  if (!form->FormCreate()) return nullptr;
  MailboxFields f;
  f.Label = "Maison";
  f.UserName = "jean";
  f.Host = "127.0.0.1";
  f.Password = "pw";
  f.IntervalText = "0";
  if (!form->Core().Mailboxes.Create(f)) return nullptr;
  form->Core().Mailboxes.Record(0).Client->Port = server.Port();
  return form;
}

TEST(TForm1Check, ADoubleClickOnAMailboxListsItsMessages) {
  BusyLock::ResetForTests();
  DovecotServer server;
  server.AddUser("jean", "pw");
  server.AddMessage("jean", "From: marie@amis.test\r\nTo: jean@maison.test\r\nSubject: dimanche\r\n\r\nx\r\n");
  server.AddMessage("jean", "From: paul@amis.test\r\nTo: jean@maison.test\r\nSubject: photos\r\n\r\nx\r\n");
  ASSERT_TRUE(server.Start());

  TempDir dir;
  auto window = WindowOn(server, dir);
  ASSERT_TRUE(window);
  TForm1& form = *window;

  auto* list = form.findChild<QTableView*>("ListView1");
  auto* label1 = form.findChild<QLabel*>("Label1");
  ASSERT_TRUE(list && label1);
  EXPECT_EQ(list->model(), form.Messages());
  form.Cycle()->Timer1Timer(CheckSender::MailboxList, 0);
  ASSERT_EQ(form.Messages()->Count(), 2);
  EXPECT_EQ(list->model()->index(1, MessageListModel::kSubject + 1).data().toString(), "photos");
  EXPECT_TRUE(list->isEnabled());
  EXPECT_FALSE(label1->isHidden());
  EXPECT_TRUE(label1->text().startsWith(" 2 messages")) << label1->text().toStdString();
  EXPECT_EQ(form.Core().Mailboxes.SubItemText(0, MailboxListModel::kCount), "2");
  // The end of the check is logged with the time alone, no time zone.
  const auto& events = form.Log().Events();
  const auto end = std::find_if(events.begin(), events.end(),
                                [](const std::string& e) { return e.rfind(" Fin interrogation de Maison: ", 0) == 0; });
  ASSERT_NE(end, events.end());
  EXPECT_TRUE(QRegularExpression("^ Fin interrogation de Maison: [0-9]{1,2}:[0-9]{2}:[0-9]{2}( ?[AaPp][Mm])?$")
                  .match(QString::fromStdString(*end))
                  .hasMatch())
      << *end;
  for (auto* b : form.findChildren<QPushButton*>()) {
    if (b->text() == "Interrompre") {
      EXPECT_TRUE(b->isHidden());
    }
  }

  // The check-all button checks it again: the two rows stay, nothing is added twice.
  form.findChild<QToolButton*>("Button1")->click();
  EXPECT_EQ(form.Messages()->Count(), 2);
  form.CloseDown();
}

// The window's own tray and sounds announce what the filters did during a real check: a rejection
// at once plays the rejection sound and raises the balloon, a white-listed sender plays its sound.
TEST(TForm1Check, RejectionsAndAcceptedSendersAreAnnouncedThroughTheWindow) {
  BusyLock::ResetForTests();
  DovecotServer server;
  server.AddUser("jean", "pw");
  server.AddMessage("jean", "From: promo@pub.test\r\nTo: jean@maison.test\r\nSubject: Soldes\r\n\r\nx\r\n");
  server.AddMessage("jean", "From: marie@amis.test\r\nTo: jean@maison.test\r\nSubject: dimanche\r\n\r\nx\r\n");
  ASSERT_TRUE(server.Start());

  TempDir dir;
  SoundsAskedFor sounds;
  auto window = WindowOn(server, dir, {}, &sounds);
  ASSERT_TRUE(window);
  TForm1& form = *window;
  const std::string friendSound = dir.File("ami.wav");
  WriteFileBytes(friendSound, "RIFF");
  form.Core().Settings.SonAmi = friendSound;
  form.Core().Filters.Lists.ListeAdr.Entries = {{"\xB6promo", "", "R", "N ", "", false},
                                                {"\xB6marie@", "", " ", " ", "", true}};

  form.Cycle()->Timer1Timer(CheckSender::QueryMenu, 0);
  EXPECT_EQ(server.MessageCount("jean"), 1u);
  ASSERT_EQ(form.Messages()->Count(), 1);
  EXPECT_EQ(sounds.Played, (std::vector<std::string>{"qrc:/sounds/SystemExclamation.wav", "file://" + friendSound,
                                                     "qrc:/sounds/MailBeep.wav"}));
  EXPECT_TRUE(form.Tray()->LastBalloonTitle().startsWith(QString::fromUtf8("Un rejet a été effectué à ")))
      << form.Tray()->LastBalloonTitle().toStdString();
  EXPECT_EQ(form.Tray()->LastBalloonText().toStdString(),
            "Exp: promo@pub.test\nObjet: soldes\n\nCliquer ici pour + de d\u00e9tails");
  form.CloseDown();
}

// Runs `act` on the reject alert once it is on screen (it is modal: the check waits inside it).
void OnAlert(TForm1& form, std::function<void(RejectAlertDialog&)> act) {
  auto* poll = new QTimer(&form);
  poll->setInterval(20);
  QObject::connect(poll, &QTimer::timeout, &form, [&form, poll, act] {
    auto* alert = form.findChild<RejectAlertDialog*>();
    if (!alert || !alert->isVisible()) return;
    poll->deleteLater();
    poll->stop();
    act(*alert);
  });
  poll->start();
}

// The alert's stop switch turns the scheduler off as the main window's own switch does, shown in
// all four places; scheduled checks then only say so, and switching the scheduler on again from
// the tray lets them look at the messages again.
TEST(TForm1Check, TheAlertsStopSwitchTurnsTheSchedulerOff) {
  BusyLock::ResetForTests();
  DovecotServer server;
  server.AddUser("jean", "pw");
  server.AddMessage("jean", "From: promo@pub.test\r\nTo: jean@maison.test\r\nSubject: soldes\r\n\r\nx\r\n");
  server.AddMessage("jean", "From: marie@amis.test\r\nTo: jean@maison.test\r\nSubject: dimanche\r\n\r\nx\r\n");
  ASSERT_TRUE(server.Start());

  TempDir dir;
  auto window = WindowOn(server, dir);
  ASSERT_TRUE(window);
  TForm1& form = *window;
  form.Core().Filters.Lists.ListeAdr.Entries = {{"\xB6promo", "", "d", "N ", "", false}};  // ask, then delete
  auto* on = form.findChild<QToolButton*>("SpeedButtonOn");
  ASSERT_TRUE(on);
  auto schedulerItem = [&]() -> QAction* {
    for (QAction* a : form.findChildren<QAction*>())
      if (a->text() == QString::fromUtf8("&Activer") || a->text() == QString::fromUtf8("&Désactiver")) return a;
    return nullptr;
  };
  ASSERT_TRUE(schedulerItem());

  QString captionInAlert, itemInAlert, iconInAlert;
  bool onDownInAlert = true;
  OnAlert(form, [&](RejectAlertDialog& alert) {
    alert.findChild<QToolButton*>("SpeedButtonOff")->click();
    captionInAlert = form.windowTitle();
    itemInAlert = schedulerItem()->text();
    iconInAlert = form.Tray()->ShownIconName();
    onDownInAlert = on->isChecked();
    alert.findChild<QPushButton*>("Button2")->click();  // "&Garder"
  });
  form.Cycle()->Timer1Timer(CheckSender::QueryMenu, 0);
  EXPECT_EQ(captionInAlert, QString::fromUtf8("Mobrelle - Désactivé"));
  EXPECT_EQ(itemInAlert, QString::fromUtf8("&Activer"));
  EXPECT_EQ(iconInAlert, "tray-inactive");
  EXPECT_FALSE(onDownInAlert);
  EXPECT_FALSE(form.Core().SchedulerActive);
  // The switch stopped the check before the second message.
  ASSERT_EQ(form.Messages()->Count(), 1);
  EXPECT_EQ(server.MessageCount("jean"), 2u);

  // A scheduled check only logs that the scheduler is off; it does not even connect.
  TSyncPop3Cli* client = form.Core().Mailboxes.Record(0).Client.get();
  int linesSent = 0;
  client->OnDisplay = [&](TSyncPop3Cli*, const std::string&) { ++linesSent; };
  form.Cycle()->Timer1Timer(CheckSender::Timer, -1, client);
  EXPECT_EQ(linesSent, 0);
  EXPECT_EQ(form.Log().Events().front(), " D\xE9sactiv\xE9");
  client->OnDisplay = nullptr;

  // Back on from the tray: the next scheduled check lists the message the switch left.
  schedulerItem()->trigger();
  EXPECT_EQ(form.windowTitle(), "Mobrelle");
  EXPECT_TRUE(on->isChecked());
  form.Cycle()->Timer1Timer(CheckSender::Timer, -1, client);
  EXPECT_EQ(form.Messages()->Count(), 2);
  form.CloseDown();
}

TEST(TForm1Check, TheDeleteKeyDeletesTheSelectedMessageOnItsServerAfterTheQuestion) {
  BusyLock::ResetForTests();
  DovecotServer server;
  server.AddUser("jean", "pw");
  server.AddMessage("jean", "From: spam@promo.test\r\nTo: jean@maison.test\r\nSubject: gagnez\r\n\r\nx\r\n");
  server.AddMessage("jean", "From: paul@amis.test\r\nTo: jean@maison.test\r\nSubject: photos\r\n\r\nx\r\n");
  ASSERT_TRUE(server.Start());

  TempDir dir;
  QStringList questions;
  bool yes = false;
  auto window = WindowOn(server, dir, [&](const QString& title, const QString& text) {
    questions << title + " | " + text;
    return yes;
  });
  ASSERT_TRUE(window);
  TForm1& form = *window;
  form.Cycle()->Timer1Timer(CheckSender::MailboxList, 0);
  ASSERT_EQ(form.Messages()->Count(), 2);

  auto* list = form.findChild<QTableView*>("ListView1");
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  list->setFocus();
  list->selectRow(0);
  // "Non" leaves the server alone.
  QTest::keyClick(list, Qt::Key_Delete);
  ASSERT_EQ(questions.size(), 1);
  EXPECT_TRUE(questions[0].contains("1 message")) << questions[0].toStdString();
  EXPECT_EQ(server.MessageCount("jean"), 2);

  yes = true;
  list->selectRow(0);
  QTest::keyClick(list, Qt::Key_Delete);
  EXPECT_EQ(server.MessageCount("jean"), 1);
  ASSERT_EQ(form.Messages()->Count(), 1);  // the mailbox was checked again
  EXPECT_EQ(form.Messages()->Row(0).SubItems[MessageListModel::kSubject], "photos");
  ASSERT_FALSE(form.Core().Filters.Lists.ListeHist.Entries.empty());
  form.CloseDown();
}

}  // namespace
}  // namespace mobrelle::test
