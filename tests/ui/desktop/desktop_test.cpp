// The main window on a real desktop: a window manager that frames and places it, a notification
// area for its icon and balloons, and a real POP3 server behind it.
#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "app/busy_lock.h"
#include "app/core/ini_file.h"
#include "app/key_state.h"
#include "tests/support/servers/dovecot_server.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/desktop/desktop_test_support.h"
#include "ui/mailbox_editor/tform2.h"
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

std::string Mail(const std::string& from, const std::string& subject) {
  return "From: " + from + "\r\nTo: jean@maison.test\r\nSubject: " + subject + "\r\n\r\nx\r\n";
}

class DesktopWindowTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    BusyLock::ResetForTests();
    KeyState::SetSourceForTests([] { return Qt::NoModifier; });
  }
  void TearDown() override {
    KeyState::SetSourceForTests({});
    BusyLock::ResetForTests();
  }

  // A shown window on `dir` whose INI holds `ini`; with `server`, its mailbox "Maison" is jean's there.
  std::unique_ptr<TForm1> Window(const std::string& ini, const DovecotServer* server = nullptr) {
    if (!ini.empty()) WriteFileBytes(dir.File("Mobrelle.ini"), ini);
    auto form = std::make_unique<TForm1>(TForm1::Options{dir.File("Mobrelle.ini"), dir.Path(), std::nullopt, &sounds});
    form->AskYesNo = [](const QString&, const QString&) { return true; };
    if (!form->FormCreate()) return nullptr;
    if (server) {
      MailboxFields f;
      f.Label = "Maison";
      f.UserName = "jean";
      f.Host = "127.0.0.1";
      f.Password = "pw";
      f.IntervalText = "0";
      if (!form->Core().Mailboxes.Create(f)) return nullptr;
      form->Core().Mailboxes.Record(0).Client->Port = server->Port();
    }
    form->show();
    // Framed and placed by the window manager.
    WaitUntil([&] { return form->isVisible() && form->frameGeometry() != form->geometry(); });
    Settle();
    return form;
  }
  static QAction* SchedulerItem(TForm1& form) {
    for (QAction* a : form.findChildren<QAction*>())
      if (a->text() == QString::fromUtf8("&Activer") || a->text() == QString::fromUtf8("&Désactiver")) return a;
    return nullptr;
  }

  TempDir dir;
  SoundsAskedFor sounds;
};

constexpr char kFirstStart[] = "[Mobrelle]\r\nVersion=Mobrelle V 3.8.0.00\r\n";

// Pressed on an alert, the stop switch turns the scheduler off in all four places at once, and the
// scheduled checks that follow only say so in the log.
TEST_F(DesktopWindowTest, TheAlertsStopSwitchTurnsTheSchedulerOffEverywhere) {
  DovecotServer server;
  server.AddUser("jean", "pw");
  server.AddMessage("jean", Mail("promo@pub.test", "soldes"));
  server.AddMessage("jean", Mail("marie@amis.test", "dimanche"));
  ASSERT_TRUE(server.Start());
  auto window = Window(kFirstStart, &server);
  ASSERT_TRUE(window);
  TForm1& form = *window;
  form.Core().Filters.Lists.ListeAdr.Entries = {{"\xB6promo", "", "d", "N ", "", false}};  // ask, then delete
  auto* on = form.findChild<QToolButton*>("SpeedButtonOn");
  ASSERT_TRUE(on && SchedulerItem(form));
  ASSERT_TRUE(form.Tray()->Available());

  QString caption, item, icon;
  bool onDown = true, alertSwitchDown = false;
  OnceShown<RejectAlertDialog>(
      &form, [&form] { return form.findChild<RejectAlertDialog*>(); },
      [&](RejectAlertDialog& alert) {
        auto* stop = alert.findChild<QToolButton*>("SpeedButtonOff");
        QTest::mouseClick(stop, Qt::LeftButton);
        Settle();
        Screenshot("stop-switch-pressed");
        caption = form.windowTitle();
        item = SchedulerItem(form)->text();
        icon = form.Tray()->ShownIconName();
        onDown = on->isChecked();
        alertSwitchDown = stop->isChecked();
        QTest::mouseClick(alert.findChild<QPushButton*>("Button2"), Qt::LeftButton);  // "&Garder"
      });
  QTest::mouseClick(form.findChild<QToolButton*>("Button1"), Qt::LeftButton);  // check every mailbox
  EXPECT_TRUE(alertSwitchDown);
  EXPECT_EQ(caption, QString::fromUtf8("Mobrelle - Désactivé"));
  EXPECT_EQ(item, QString::fromUtf8("&Activer"));
  EXPECT_EQ(icon, "tray-inactive");
  EXPECT_FALSE(onDown);
  ASSERT_EQ(form.Messages()->Count(), 1);  // the switch stopped the check before the second message

  // The mailbox's own timer fires: the log says the scheduler is off, and nothing else happens.
  const auto entries = form.Log().Events().size();
  form.Core().Mailboxes.Record(0).IntervalSeconds = 1;
  form.Core().Mailboxes.StartTimer(0);
  Settle(2500);
  form.Core().Mailboxes.StopTimer(0);
  EXPECT_EQ(form.Log().Events().front(), " D\xE9sactiv\xE9");
  EXPECT_LE(form.Log().Events().size(), entries + 1);  // one entry for any number of ticks
  EXPECT_EQ(form.Messages()->Count(), 1);
  EXPECT_EQ(server.MessageCount("jean"), 2u);
  Screenshot("scheduler-off");
  form.CloseDown();
}

// A message rejected at once, while the window waits in the tray: the balloon shows on the desktop
// and the rejection sound is played, through the window's own tray and sounds.
TEST_F(DesktopWindowTest, ARejectionAtOnceShowsTheBalloonAndPlaysTheSound) {
  DovecotServer server;
  server.AddUser("jean", "pw");
  server.AddMessage("jean", Mail("promo@pub.test", "Soldes"));
  ASSERT_TRUE(server.Start());
  auto window = Window(kFirstStart, &server);
  ASSERT_TRUE(window);
  TForm1& form = *window;
  form.Core().Filters.Lists.ListeAdr.Entries = {{"\xB6promo", "", "R", "N ", "", false}};
  form.Rduire1Click();
  ASSERT_TRUE(WaitUntil([&] { return !form.isVisible(); }));

  form.Cycle()->Button1Click();  // what the tray's "Interroger tout" runs
  EXPECT_EQ(server.MessageCount("jean"), 0u);
  EXPECT_EQ(sounds.Played, std::vector<std::string>{"qrc:/sounds/SystemExclamation.wav"});
  QWidget* balloon = nullptr;
  WaitUntil([&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (QString(w->metaObject()->className()) == "QBalloonTip" && w->isVisible()) balloon = w;
    return balloon != nullptr;
  });
  ASSERT_NE(balloon, nullptr) << "no balloon on the desktop";
  EXPECT_TRUE(QGuiApplication::primaryScreen()->geometry().contains(balloon->frameGeometry()));
  EXPECT_TRUE(form.Tray()->LastBalloonText().startsWith("Exp: promo@pub.test\nObjet: soldes"))
      << form.Tray()->LastBalloonText().toStdString();
  Settle();
  Screenshot("rejection-balloon");
  form.CloseDown();
}

// At the first start the whole window, title bar included, is on the screen at Top/Left; the place
// and the message list's column widths the user leaves come back at the next start.
TEST_F(DesktopWindowTest, PlaceAndColumnWidthsSurviveARestart) {
  const int widths[] = {44, 230, 300, 128, 66, 95, 150};
  QPoint place;
  {
    auto window = Window(kFirstStart);
    ASSERT_TRUE(window);
    TForm1& form = *window;
    Screenshot("first-start");
    EXPECT_EQ(form.frameGeometry().topLeft(), QPoint(10, 10));
    QHeaderView* header = form.findChild<QTableView*>("ListView1")->horizontalHeader();
    for (int i = 0; i < 7; ++i) header->resizeSection(i, widths[i]);
    form.move(120, 70);
    WaitUntil([&] { return form.frameGeometry().topLeft() == QPoint(120, 70); });
    place = form.frameGeometry().topLeft();
    form.Quitter1Click();
  }
  EXPECT_EQ(place, QPoint(120, 70));
  IniFile ini(dir.File("Mobrelle.ini"));
  EXPECT_EQ(ini.ReadInteger("Mobrelle", "Left", -1), 120);
  EXPECT_EQ(ini.ReadInteger("Mobrelle", "Top", -1), 70);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(ini.ReadInteger("Mobrelle", "Col" + std::to_string(i), -1), widths[i]) << i;

  BusyLock::ResetForTests();
  auto window = Window("");
  ASSERT_TRUE(window);
  EXPECT_EQ(window->frameGeometry().topLeft(), QPoint(120, 70));
  QHeaderView* header = window->findChild<QTableView*>("ListView1")->horizontalHeader();
  for (int i = 0; i < 7; ++i) EXPECT_EQ(header->sectionSize(i), widths[i]) << i;
  window->CloseDown();
}

// "Avancé >>" in create mode grows the editor to its advanced height without leaving the screen.
TEST_F(DesktopWindowTest, TheEditorsAdvancedPartStaysOnTheScreen) {
  auto window = Window(kFirstStart);
  ASSERT_TRUE(window);
  TForm1& form = *window;
  QRect before, after;
  int clientHeight = 0;
  OnceShown<TForm2>(
      &form, [&form] { return form.MailboxEditor(); },
      [&](TForm2& editor) {
        WaitUntil([&] { return editor.frameGeometry() != editor.geometry(); });
        Settle();
        before = editor.frameGeometry();
        QTest::mouseClick(editor.findChild<QPushButton*>("BtnAvance"), Qt::LeftButton);
        Settle(500);
        after = editor.frameGeometry();
        clientHeight = editor.height();
        Screenshot("editor-advanced");
        editor.reject();
      });
  form.Crerunebote1Click();
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  ASSERT_FALSE(after.isEmpty());
  EXPECT_EQ(clientHeight, 547);
  EXPECT_GT(after.height(), before.height());
  EXPECT_TRUE(screen.contains(after)) << "frame " << after.top() << ".." << after.bottom() << " on a screen of "
                                      << screen.top() << ".." << screen.bottom();
  form.CloseDown();
}

}  // namespace
}  // namespace mobrelle::test
