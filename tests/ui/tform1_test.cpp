/*
 * These tests check the main window from building to closing. Each TForm1Test writes an ini into a
 * temporary folder with Make, calls FormCreate, then drives DeferredStartup, CloseDown or
 * HandleRequest and checks the window, the log, the hooks and the bytes left on disk. Hooks
 * replace the first-run steps so that no guide or editor opens. AskYesNo records every question
 * and answers with answerYes, and the key source reads the keys field, so a test can hold Shift by
 * setting it. The busy lock is reset around each test, and inside tests that build a second form,
 * because CloseDown leaves it set.
 */
#include "ui/main_window/tform1.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QTableView>
#include <QTreeView>

#include "app/busy_lock.h"
#include "app/core/stored_password.h"
#include "app/core/texts.h"
#include "app/key_state.h"
#include "tests/support/temp_dir.h"
#include "ui/main_window/qt_translation.h"

namespace mobrelle {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Two mailboxes, "Maison" at row 0 and "Bureau" at row 1, with the current version. Both have
// Intervalle=0.
constexpr char kTwoMailboxes[] =
    "[Mobrelle]\r\nVersion=Mobrelle V 3.8.0.00\r\nNbEvenements=20\r\n[Maison]\r\nPop3ID=alice\r\n"
    "Pop3Mail=127.0.0.1\r\nIntervalle=0\r\n[Bureau]\r\nPop3ID=bob\r\nIntervalle=0\r\n";

class TForm1Test : public ::testing::Test {
 protected:
  void SetUp() override {
    BusyLock::ResetForTests();
    // The lambda reads keys at each query, so changing keys mid-test takes effect at once.
    KeyState::SetSourceForTests([this] { return keys; });
  }
  void TearDown() override {
    KeyState::SetSourceForTests({});
    BusyLock::ResetForTests();
  }
  // Make rewrites the ini on every call, replacing what an earlier form saved. FormCreate is left
  // to the test, so hooks and answers can be set first.
  std::unique_ptr<TForm1> Make(const std::string& ini, std::optional<std::string> firstArg = std::nullopt) {
    WriteFileBytes(dir.File("Mobrelle.ini"), ini);
    auto form = std::make_unique<TForm1>(TForm1::Options{dir.File("Mobrelle.ini"), dir.Path(), std::move(firstArg)});
    // Each question is recorded as "caption | text" and answered with the current answerYes.
    form->AskYesNo = [this](const QString& caption, const QString& text) {
      questions.push_back(caption + " | " + text);
      return answerYes;
    };
    return form;
  }
  // Events are pumped in 20 ms slices until done() holds or ms have passed. A timeout is not an
  // error here; the caller's checks report it.
  static void WaitFor(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }

  TempDir dir;
  Qt::KeyboardModifiers keys = Qt::NoModifier;
  QStringList questions;
  bool answerYes = false;
};

TEST_F(TForm1Test, ShowsTheLoadedMailboxesAndTheVersion) {
  auto form = Make(kTwoMailboxes);
  ASSERT_TRUE(form->FormCreate());
  auto* list = form->findChild<QTreeView*>("ListView2");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->model()->rowCount(), 2);
  EXPECT_EQ(list->model()->index(1, 0).data().toString(), QString("Bureau"));
  // Column 6 of the mailbox list is hidden.
  EXPECT_TRUE(list->isColumnHidden(6));
  // The group box title carries the mailbox count, 2 here.
  EXPECT_EQ(form->findChild<QGroupBox*>("GroupBox1")->title(),
            QString("2 boîtes aux lettres  (clic droit sur la boîte à manipuler ou pour le menu)"));
  // Log panel 1 shows the version read from the ini, with a leading space.
  EXPECT_EQ(form->Log().Panel(1), " Mobrelle V 3.8.0.00");
  EXPECT_EQ(form->windowTitle(), QString("Mobrelle"));
}

TEST_F(TForm1Test, DeferredStartupWaitsForTheStartTimerThenIsReady) {
  auto form = Make(kTwoMailboxes);
  ASSERT_TRUE(form->FormCreate());
  int census = 0;
  // The census hook only counts, so the test can see it run exactly once.
  form->Hooks().StartupCensus = [&] { ++census; };
  form->DeferredStartup();
  const auto& events = form->Log().Events();
  EXPECT_NE(std::find(events.begin(), events.end(), " D\xE9marrage..."), events.end());
  // DeferredStartup returns with the start timer running; "ready" is logged only once the timer
  // has fired and stopped.
  EXPECT_TRUE(form->StartTimerRunning());
  WaitFor([&] { return !form->StartTimerRunning(); });
  EXPECT_FALSE(form->StartTimerRunning());
  EXPECT_EQ(form->Log().Events().front(), " Pr\xEAt");
  EXPECT_EQ(census, 1);  // "RecenseDemar" is on by default
}

TEST_F(TForm1Test, FirstRunStepsRunUnderTheBusyLockAndSurviveAnError) {
  // An older Version in the ini makes the first-run steps run.
  auto form = Make("[Mobrelle]\r\nVersion=Mobrelle V 3.7\r\n");
  ASSERT_TRUE(form->FormCreate());
  bool lockedDuringFirstUse = false;
  int editorOpened = 0;
  // This step records whether the busy lock is held, then throws. The throw must end the remaining
  // first-run steps and release the lock, while the rest of the start-up goes on.
  form->Hooks().FirstUseWindow = [&] {
    lockedDuringFirstUse = BusyLock::IsSet();
    throw std::runtime_error("no guide");
  };
  form->Hooks().CreateFirstMailbox = [&] { ++editorOpened; };
  form->DeferredStartup();
  EXPECT_TRUE(lockedDuringFirstUse);
  EXPECT_EQ(editorOpened, 0);  // the error skipped the rest of the first-run steps
  EXPECT_FALSE(BusyLock::IsSet());
  EXPECT_TRUE(form->StartTimerRunning());  // the rest of the start-up still ran
}

TEST_F(TForm1Test, NoMailboxOpensTheEditorOnlyOnFirstRun) {
  for (const bool firstRun : {true, false}) {
    // An empty ini is a first run and opens the editor once. An ini with the current version and
    // no mailbox does not open it.
    auto form = Make(firstRun ? "" : "[Mobrelle]\r\nVersion=Mobrelle V 3.8.0.00\r\n");
    ASSERT_TRUE(form->FormCreate());
    int editorOpened = 0;
    form->Hooks().CreateFirstMailbox = [&] { ++editorOpened; };
    form->DeferredStartup();
    EXPECT_EQ(editorOpened, firstRun ? 1 : 0);
  }
}

TEST_F(TForm1Test, FirstRunOffersTheDefaultListsOnlyWithoutListsOfItsOwn) {
  // Both answers are tried in turn. The question is asked once, and the .rej and .rjs lists are
  // written only on "yes".
  for (const bool yes : {false, true}) {
    answerYes = yes;
    questions.clear();
    // The same folder is reused, and the ini is rewritten empty, so each round is a first run
    // again.
    auto form = Make("");
    ASSERT_TRUE(form->FormCreate());
    form->Hooks().CreateFirstMailbox = [] {};
    form->DeferredStartup();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions[0], QString::fromUtf8("Mobrelle - Premier lancement | D\u00e9marrer avec les filtres par d\u00e9faut ?"));
    EXPECT_EQ(!ReadFileBytes(dir.File("Mobrelle.rej")).empty(), yes);
    EXPECT_EQ(!ReadFileBytes(dir.File("Mobrelle.rjs")).empty(), yes);
    // The lists are loaded after the question: the copies are in use at once.
    EXPECT_EQ(form->Core().Filters.Lists.ListeAdr.Entries.empty(), !yes);
  }
  // Lists of its own: no question.
  questions.clear();
  // The folder still holds the .rej and .rjs files written in the "yes" round, so this first run
  // asks nothing.
  auto form = Make("");
  ASSERT_TRUE(form->FormCreate());
  form->Hooks().CreateFirstMailbox = [] {};
  form->DeferredStartup();
  EXPECT_TRUE(questions.isEmpty());
}

TEST_F(TForm1Test, FilterListsAndTheirSettingsAreSavedWithTheSettings) {
  // A one-entry address list file is in place before start-up, so DeferredStartup loads it.
  WriteFileBytes(dir.File("Mobrelle.rej"), "\xB6promo,g,N ,3,R\r\n");
  auto form = Make("[Mobrelle]\r\nVersion=Mobrelle V 3.8.0.00\r\nRejetInex=1\r\nSujetVide=1\r\n");
  ASSERT_TRUE(form->FormCreate());
  form->DeferredStartup();
  FilterState& filters = form->Core().Filters;
  ASSERT_EQ(filters.Lists.ListeAdr.Entries.size(), 1u);
  EXPECT_EQ(filters.Settings.SujetVide, 1);
  // RejetInex=1 in the ini is what turns the sender counts on.
  EXPECT_TRUE(form->Core().ShowSenderCounts);  // the nonexistent-sender check is on
  // The entry's Effectues field is changed and the list marked modified; after CloseDown the
  // rewritten file must hold the new value.
  filters.Lists.ListeAdr.Entries[0].Effectues = "9";
  filters.Lists.ListeAdr.Modified = true;
  filters.Settings.DestAVide = 2;
  form->CloseDown();
  EXPECT_NE(ReadFileBytes(dir.File("Mobrelle.rej")).find(",9,"), std::string::npos);
  IniFile ini(dir.File("Mobrelle.ini"));
  EXPECT_EQ(ini.ReadInteger("Mobrelle", "DestAVide", -1), 2);
  EXPECT_EQ(ini.ReadInteger("Mobrelle", "SujetVide", -1), 1);
  EXPECT_TRUE(ini.ReadBool("Mobrelle", "RejetInex", false));
}

TEST_F(TForm1Test, MessageColumnWidthsSurviveARestart) {
  // Widths for the seven shown columns 0 to 6, all different, so a mix-up of columns shows.
  const int widths[] = {40, 222, 305, 120, 61, 99, 140};
  {
    auto form = Make(kTwoMailboxes);
    ASSERT_TRUE(form->FormCreate());
    QHeaderView* header = form->findChild<QTableView*>("ListView1")->horizontalHeader();
    for (int i = 0; i < 7; ++i) header->resizeSection(i, widths[i]);
    form->CloseDown();
  }
  IniFile ini(dir.File("Mobrelle.ini"));
  for (int i = 0; i < 7; ++i) EXPECT_EQ(ini.ReadInteger("Mobrelle", "Col" + std::to_string(i), -1), widths[i]) << i;
  // The hidden eighth column is saved with width 0.
  EXPECT_EQ(ini.ReadInteger("Mobrelle", "Col7", -1), 0);  // the hidden unique-id column

  // The first form's CloseDown left the busy lock set, and the second form must not start under
  // it.
  BusyLock::ResetForTests();
  // The form is built directly and not through Make, so the saved ini is read back instead of
  // being overwritten.
  auto again = std::make_unique<TForm1>(TForm1::Options{dir.File("Mobrelle.ini"), dir.Path(), std::nullopt});
  ASSERT_TRUE(again->FormCreate());
  auto* list = again->findChild<QTableView*>("ListView1");
  for (int i = 0; i < 7; ++i) EXPECT_EQ(list->horizontalHeader()->sectionSize(i), widths[i]) << i;
  EXPECT_TRUE(list->isColumnHidden(7));
}

// The upper panel keeps its height ("HauteurBoites") whatever the window's size, also after the
// user dragged the splitter; the message area takes the rest and keeps at least 100 pixels.
TEST_F(TForm1Test, TheUpperPanelKeepsItsHeightWhenTheWindowResizes) {
  // HauteurBoites=170 sets the upper panel's starting height.
  auto form = Make("[Mobrelle]\r\nVersion=Mobrelle V 3.8.0.00\r\nHauteurBoites=170\r\n");
  ASSERT_TRUE(form->FormCreate());
  form->resize(640, 450);
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  auto* upper = form->findChild<QWidget*>("Panel1");
  auto* messages = form->findChild<QWidget*>("Panel2");
  auto* splitter = form->findChild<QSplitter*>();
  ASSERT_TRUE(upper && messages && splitter);
  EXPECT_EQ(upper->height(), 170);
  // Growing and shrinking the window both leave the upper panel at 170.
  for (const int height : {700, 520, 450}) {
    form->resize(640, height);
    QApplication::processEvents();
    EXPECT_EQ(upper->height(), 170) << height;
  }

  // A drag of 40 pixels down: that height stays through the next resizes, and is saved.
  QSplitterHandle* handle = splitter->handle(1);
  // Handle 1 lies between the upper panel and the message area. Dragging it 40 pixels down turns
  // 170 into 210.
  const QPoint grip = handle->rect().center();
  QTest::mousePress(handle, Qt::LeftButton, {}, grip);
  QTest::mouseMove(handle, grip + QPoint(0, 40));
  QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(0, 40));
  ASSERT_EQ(upper->height(), 210);
  form->resize(640, 720);
  QApplication::processEvents();
  EXPECT_EQ(upper->height(), 210);
  // The message area gets the rest of the splitter: its height minus 210 minus the handle's width.
  EXPECT_EQ(messages->height(), splitter->height() - 210 - splitter->handleWidth());
  // The window cannot shrink the message area below 100 pixels.
  form->resize(640, 100);
  QApplication::processEvents();
  EXPECT_EQ(upper->height(), 210);
  EXPECT_GE(messages->height(), 100);
  form->CloseDown();
  // The dragged height is what CloseDown saves.
  EXPECT_EQ(IniFile(dir.File("Mobrelle.ini")).ReadInteger("Mobrelle", "HauteurBoites", -1), 210);
}

// Qt's own buttons follow the program's language.
TEST(QtTranslation, StandardButtonsSpeakTheProgramsLanguage) {
  // The French locale finds Qt's translations and turns the button texts into "&Oui" and "&Non".
  // The English locale finds none, and Qt's own English texts stay.
  const struct {
    QLocale language;
    bool found;
    const char* yes;
    const char* no;
  } cases[] = {
      {QLocale(QLocale::French, QLocale::France), true, "&Oui", "&Non"},
      {QLocale(QLocale::English, QLocale::UnitedStates), false, "&Yes", "&No"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yes);
    EXPECT_EQ(UseQtTranslation(c.language), c.found);
    // A new box is built after each call, so its buttons take the translation installed by that
    // call.
    QMessageBox box(QMessageBox::Question, "Mobrelle", "?", QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text(), c.yes);
    EXPECT_EQ(box.button(QMessageBox::No)->text(), c.no);
  }
}

// With Shift held, CloseDown writes nothing but still marks the program as closing.
TEST_F(TForm1Test, CloseDownSavesUnlessShiftIsHeldAndLocksForGood) {
  {
    auto form = Make(kTwoMailboxes);
    ASSERT_TRUE(form->FormCreate());
    // Set after FormCreate, so only CloseDown sees Shift held.
    keys = Qt::ShiftModifier;
    form->CloseDown();
    EXPECT_TRUE(BusyLock::Closing());
    // The ini is byte for byte what Make wrote.
    EXPECT_EQ(ReadFileBytes(dir.File("Mobrelle.ini")), kTwoMailboxes);
    {
      // A hold taken and dropped after closing leaves the lock set, so no later modal window can
      // clear it.
      BusyLock::Hold hold;  // a modal window closing afterwards cannot clear it
    }
    EXPECT_TRUE(BusyLock::IsSet());
  }
  // Reset by hand because the first form left the lock set for good.
  BusyLock::ResetForTests();
  keys = Qt::NoModifier;
  // This ini has no [Mobrelle] section. CloseDown must add the version and keep the mailbox's own
  // keys.
  auto form = Make("[Maison]\r\nPop3ID=alice\r\n");
  ASSERT_TRUE(form->FormCreate());
  form->CloseDown();
  IniFile ini(dir.File("Mobrelle.ini"));
  EXPECT_EQ(ini.ReadString("Mobrelle", "Version", ""), "Mobrelle V 3.8.0.00");
  EXPECT_EQ(ini.ReadString("Maison", "Pop3ID", ""), "alice");
}

TEST_F(TForm1Test, WrongStartupPasswordLoadsNothingAndWritesNothing) {
  // Protege holds the scrambled "lock", so FormCreate asks for a password before loading anything.
  const std::string file = "[Mobrelle]\r\nProtege=" + ScramblePassword("lock") + "\r\n[Maison]\r\nPop3ID=a\r\n";
  auto form = Make(file);
  // The prompt is modal: answer it with a wrong password as soon as it shows.
  QTimer::singleShot(200, [] {
    // The prompt is found as any visible top-level dialog, and rejected as a wrong answer would
    // be.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible()) dialog->reject();
  });
  // The refusal makes FormCreate return false with no mailbox loaded. CloseDown afterwards must
  // leave the file byte for byte as written.
  EXPECT_FALSE(form->FormCreate());
  EXPECT_EQ(form->Core().Mailboxes.Count(), 0);
  form->CloseDown();
  EXPECT_EQ(ReadFileBytes(dir.File("Mobrelle.ini")), file);
}

TEST_F(TForm1Test, SecondStartRestoresOnlyAPlainCaption) {
  auto form = Make(kTwoMailboxes);
  ASSERT_TRUE(form->FormCreate());
  // The form is hidden with a title that is not the plain "Mobrelle". HandleRequest(0) must leave
  // it hidden then, and show it once the title is plain again.
  form->hide();
  form->setWindowTitle("Mobrelle" + QString::fromStdString(TxtUtf8(1110)));
  form->HandleRequest(0);
  EXPECT_FALSE(form->isVisible());
  form->setWindowTitle("Mobrelle");
  form->HandleRequest(0);
  EXPECT_TRUE(form->isVisible());
  // An unknown request number must do nothing; this call only checks that it returns.
  form->HandleRequest(7);  // unknown requests do nothing
}

}  // namespace
}  // namespace mobrelle
