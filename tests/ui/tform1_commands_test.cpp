// The main window's own commands, offscreen: the message menu's enabling and shortcuts, the
// keyboard table, the scheduler switch and clearing the list.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "app/busy_lock.h"
#include "app/key_state.h"
#include "tests/support/temp_dir.h"
#include "ui/mailbox_editor/tform2.h"
#include "ui/main_window/tform1.h"
#include "ui/tray/tray_state.h"

namespace mobrelle {
namespace {

using test::TempDir;
using test::WriteFileBytes;

// Each test gets a fresh folder whose ini holds two mailboxes, "Maison" at row 0 and "Bureau" at
// row 1. The form is built and shown over it, every yes/no question is answered "no", and the key
// state reports no modifier.
class TForm1CommandsTest : public ::testing::Test {
 protected:
  // The busy lock and the key source are reset before the form is built, so each test starts with
  // no lock and no key held.
  void SetUp() override {
    BusyLock::ResetForTests();
    KeyState::SetSourceForTests([] { return Qt::NoModifier; });
    WriteFileBytes(dir.File("Mobrelle.ini"),
                   "[Mobrelle]\r\nVersion=Mobrelle V 3.8.0.00\r\n[Maison]\r\nPop3ID=alice\r\n"
                   "Pop3Mail=127.0.0.1\r\nIntervalle=0\r\n[Bureau]\r\nPop3ID=bob\r\nIntervalle=0\r\n");
    // The options are the ini path, the folder the form works in and no first argument.
    form = std::make_unique<TForm1>(TForm1::Options{dir.File("Mobrelle.ini"), dir.Path(), std::nullopt});
    // The question is replaced so no modal box can block the test, and every answer is "no" unless
    // a test swaps the function.
    form->AskYesNo = [](const QString&, const QString&) { return false; };
    // FormCreate returns false when start-up is refused; the ASSERT ends SetUp there and the test
    // does not run on a half-built form.
    ASSERT_TRUE(form->FormCreate());
    form->show();
    form->activateWindow();
    // Shortcut keys and focus checks need the window to be active; the wait fails the setup if it
    // never becomes active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // ListView1 is the message list that every key click below is sent to.
    list = form->findChild<QTableView*>("ListView1");
    ASSERT_NE(list, nullptr);
    list->setFocus();
  }
  // The form is destroyed before the key source and the lock are reset, so anything it does while
  // closing still sees the test's sources.
  void TearDown() override {
    form.reset();
    KeyState::SetSourceForTests({});
    BusyLock::ResetForTests();
  }
  // The number is the current count plus one, which gives unique Uidl values "u1", "u2" and so on.
  // Every row belongs to "Maison", mailbox row 0, so that mailbox has messages listed.
  void AddRow(const std::string& sender, const std::string& subject, const std::string& note = "") {
    NewMessageRow r;
    r.Number = form->Messages()->Count() + 1;
    r.Sender = sender;
    r.Subject = subject;
    r.SenderNote = note;
    r.Mailbox = "Maison";
    r.Uidl = "u" + std::to_string(r.Number);
    form->Messages()->AddRow(r);
  }
  // Clearing first makes the given rows the whole selection; an empty list leaves nothing
  // selected. Each row is selected whole through its column-0 index.
  void Select(std::initializer_list<int> rows) {
    list->clearSelection();
    for (int r : rows) list->selectionModel()->select(form->Messages()->index(r, 0),
                                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  // Children are searched first so items inside submenus are found, then the menu's own actions.
  // The first item whose text starts with the prefix is returned, or nullptr if none does.
  QAction* Item(const QString& startsWith) {
    for (QAction* a : form->MessageMenu()->findChildren<QAction*>())
      if (a->text().startsWith(startsWith)) return a;
    for (QAction* a : form->MessageMenu()->actions())
      if (a->text().startsWith(startsWith)) return a;
    return nullptr;
  }

  // Declared before form, so the folder is removed only after the form is gone.
  TempDir dir;
  std::unique_ptr<TForm1> form;
  QTableView* list = nullptr;
};

// The four cases are no row, row 0 (a sender with an empty subject), row 1 (a sender and a
// subject) and both rows. The sender and reply items need exactly one row, and the subject item
// also needs that row's subject to be non-empty. Clearing the list is always enabled.
TEST_F(TForm1CommandsTest, MessageMenuEnablingFollowsTheSelection) {
  AddRow("a@x.test", "");
  AddRow("b@y.test", "Bonjour");
  struct Case {
    std::initializer_list<int> rows;
    bool sender, subject, reply;
  } cases[] = {{{}, false, false, false}, {{0}, true, false, true}, {{1}, true, true, true}, {{0, 1}, false, false, false}};
  for (const Case& c : cases) {
    Select(c.rows);
    // The popup handler is called directly instead of showing the menu: the enabling is computed
    // there, and the checks read the items right after.
    form->PopupMenuListViewPopup();
    // The streamed row count names the case that failed.
    EXPECT_EQ(Item(QString::fromUtf8("L'expéditeur"))->isEnabled(), c.sender) << c.rows.size();
    EXPECT_EQ(Item("Le sujet")->isEnabled(), c.subject) << c.rows.size();
    EXPECT_EQ(Item(QString::fromUtf8("&Répond"))->isEnabled(), c.reply) << c.rows.size();
    EXPECT_TRUE(Item("&Vide la liste")->isEnabled());
  }
}

// The subject starts as "Zebre" at row 0. The first click sorts ascending, which puts "Abeille"
// first, and the second click reverses back to "Zebre".
TEST_F(TForm1CommandsTest, AHeaderClickSortsTheListAndASecondClickReverses) {
  AddRow("b@y.test", "Zebre");
  AddRow("a@x.test", "Abeille");
  auto* header = list->horizontalHeader();
  // The view's columns sit one to the right of the SubItems indexes, hence the +1.
  const int subject = MessageListModel::kSubject + 1;
  // The click lands 5 pixels inside the section's left edge, halfway down the header.
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(subject) + 5, header->height() / 2));
  EXPECT_EQ(form->Messages()->Row(0).SubItems[MessageListModel::kSubject], "Abeille");
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(subject) + 5, header->height() / 2));
  EXPECT_EQ(form->Messages()->Row(0).SubItems[MessageListModel::kSubject], "Zebre");
}

// The first row carries a sender note stored apart from the sender. Ctrl+C must copy the bare
// sender, and with two rows selected it must leave the clipboard as it was.
TEST_F(TForm1CommandsTest, CopyShortcutTakesTheFieldWithoutItsNoteAndDoesNothingWithTwoRows) {
  AddRow("spam@x.test", "Promo", "\xA0(spam@*)\xA0");
  AddRow("b@y.test", "Bonjour");
  // A known text is set first, so an unchanged clipboard shows that no copy happened.
  QApplication::clipboard()->setText("before");
  Select({0, 1});
  QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "before");  // a disabled item swallows its key
  Select({0});
  QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "spam@x.test");
}

// F7 switches the scheduler off and F8 switches it on. Each state shows in four places: the core
// flag, the title suffix, the tray index and the checked state of SpeedButtonOn.
TEST_F(TForm1CommandsTest, SchedulerSwitchShowsItsStateEverywhereAndKeysDriveIt) {
  // Without this, switching on again would run the start-up census as well.
  form->Core().Settings.RecenseDemar = false;  // no census check when switched on again
  QTest::keyClick(list, Qt::Key_F7);
  EXPECT_FALSE(form->Core().SchedulerActive);
  EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Mobrelle - Désactivé"));
  EXPECT_EQ(form->TrayStates()->State().Index, kTrayInactive);
  // front() is the newest log entry, as the start-up test in the other file also relies on.
  EXPECT_EQ(form->Log().Events().front(), " D\xE9sactiv\xE9");
  EXPECT_FALSE(form->findChild<QToolButton*>("SpeedButtonOn")->isChecked());
  QTest::keyClick(list, Qt::Key_F7);  // already off: nothing changes
  EXPECT_FALSE(form->Core().SchedulerActive);
  QTest::keyClick(list, Qt::Key_F8);
  EXPECT_TRUE(form->Core().SchedulerActive);
  // Switching on restores the plain title with no suffix.
  EXPECT_EQ(form->windowTitle(), "Mobrelle");
  EXPECT_EQ(form->TrayStates()->State().Index, kTrayActive);
  EXPECT_TRUE(form->findChild<QToolButton*>("SpeedButtonOn")->isChecked());
}

// The count cell of mailbox 0 is given 2 so clearing can be seen to empty it. F12 pressed in the
// mailbox list moves focus to the message list, and Ctrl+V then empties the list, the count,
// BitBtn12 and the tray animation.
TEST_F(TForm1CommandsTest, ClearingTheListEmptiesItAndTheCountsAndF12FocusesTheList) {
  AddRow("a@x.test", "Un");
  AddRow("b@y.test", "Deux");
  form->Core().Mailboxes.SetMessageCount(0, 2);
  QWidget* other = form->findChild<QWidget*>("ListView2");
  other->setFocus();
  // The key goes to ListView2 itself, so the focus move comes from the shortcut and not from the
  // widget the key was sent to.
  QTest::keyClick(other, Qt::Key_F12);
  EXPECT_EQ(QApplication::focusWidget(), list);
  QTest::keyClick(list, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(form->Messages()->Count(), 0);
  EXPECT_EQ(form->Core().Mailboxes.SubItemText(0, MailboxListModel::kCount), "");
  EXPECT_FALSE(form->findChild<QToolButton*>("BitBtn12")->isEnabled());
  EXPECT_FALSE(form->TrayStates()->State().Animating);
}

// With no mailbox selected, BitBtn2 and BitBtn5 are disabled. Selecting the last row and moving it
// up puts "Bureau" at row 0 with the selection following it, and enables BitBtn4. The ini changes
// only when the question at BitBtn4 is answered yes.
TEST_F(TForm1CommandsTest, MailboxButtonsFollowTheSelectionAndTheOrderIsSavedOnlyWhenAsked) {
  auto* boxes = form->findChild<QAbstractItemView*>("ListView2");
  auto button = [this](const char* name) { return form->findChild<QToolButton*>(name); };
  EXPECT_FALSE(button("BitBtn2")->isEnabled());
  EXPECT_FALSE(button("BitBtn5")->isEnabled());
  // setCurrentIndex with ClearAndSelect selects the whole row and makes it current, like a click
  // would.
  boxes->selectionModel()->setCurrentIndex(form->Core().Mailboxes.index(1, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  EXPECT_TRUE(button("BitBtn2")->isEnabled());
  EXPECT_TRUE(button("BitBtn5")->isEnabled());   // last row: up only
  EXPECT_FALSE(button("BitBtn6")->isEnabled());
  button("BitBtn5")->click();
  EXPECT_EQ(form->Core().Mailboxes.Caption(0), "Bureau");
  EXPECT_FALSE(button("BitBtn5")->isEnabled());  // now the first row
  EXPECT_TRUE(button("BitBtn6")->isEnabled());
  EXPECT_TRUE(button("BitBtn4")->isEnabled());
  // The raw bytes are kept so the "no" answer can be checked to leave the file byte for byte
  // unchanged.
  const std::string before = test::ReadFileBytes(dir.File("Mobrelle.ini"));
  form->AskYesNo = [](const QString&, const QString&) { return false; };
  button("BitBtn4")->click();  // "Non": nothing written
  EXPECT_EQ(test::ReadFileBytes(dir.File("Mobrelle.ini")), before);
  form->AskYesNo = [](const QString&, const QString&) { return true; };
  button("BitBtn4")->click();
  const std::string after = test::ReadFileBytes(dir.File("Mobrelle.ini"));
  // The order of the section headers in the saved file shows the new mailbox order.
  EXPECT_LT(after.find("[Bureau]"), after.find("[Maison]"));
  // Once the order is saved, there is nothing left to save.
  EXPECT_FALSE(button("BitBtn4")->isEnabled());
}

// Runs `act` on the mailbox editor once it is on screen (it is modal).
void OnEditor(TForm1& form, std::function<void(QDialog&)> act) {
  // The timer is parented to the form, so it is destroyed with the form even if the editor never
  // shows. It must be started before the click that opens the editor, because that click returns
  // only when the modal editor closes; the timer fires inside the editor's own event loop.
  auto* poll = new QTimer(&form);
  poll->setInterval(20);
  // act is captured by value because OnEditor returns long before the timer fires.
  QObject::connect(poll, &QTimer::timeout, &form, [&form, poll, act] {
    QDialog* editor = form.MailboxEditor();
    // Until the editor is visible the tick does nothing, and the timer tries again every 20 ms.
    if (!editor->isVisible()) return;
    poll->stop();
    // deleteLater is used because the timer is the sender of the signal being handled and cannot
    // be deleted inside its own timeout.
    poll->deleteLater();
    // The timer is stopped before act runs, so act runs once even if it spins the event loop.
    act(*editor);
  });
  poll->start();
}

// A created mailbox becomes the selected, focused row; a deleted one leaves no selection; either
// way the mailbox buttons follow the new state, not the old selection.
TEST_F(TForm1CommandsTest, CreatingOrDeletingAMailboxSetsTheSelectionAndItsButtons) {
  // The test starts from row 0 selected, where only the down button is enabled. A mailbox is then
  // created through the editor and deleted again, and the buttons are checked after each step.
  auto* boxes = form->findChild<QAbstractItemView*>("ListView2");
  auto button = [this](const char* name) { return form->findChild<QToolButton*>(name); };
  boxes->setFocus();
  boxes->selectionModel()->setCurrentIndex(form->Core().Mailboxes.index(0, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  ASSERT_FALSE(button("BitBtn5")->isEnabled());  // first row: down only
  ASSERT_TRUE(button("BitBtn6")->isEnabled());

  // Registered before the click, which blocks until the editor closes.
  OnEditor(*form, [](QDialog& editor) {
    const std::pair<const char*, const char*> fields[] = {
        {"EditLibelleBoite", "Vacances"}, {"Edit1", "pop.vacances.test"}, {"Edit2", "jean"}, {"Edit3", "pw"},
        {"Edit4", "pw"}};
    // The same text goes into both password fields, so the editor accepts the pair.
    for (const auto& [name, text] : fields) editor.findChild<QLineEdit*>(name)->setText(text);
    editor.findChild<QPushButton*>("BtnOk")->click();
  });
  // The click returns after OK has closed the editor and the third mailbox exists.
  button("BitBtn1")->click();
  ASSERT_EQ(form->Core().Mailboxes.Count(), 3);
  EXPECT_EQ(boxes->selectionModel()->selectedRows(), QModelIndexList{form->Core().Mailboxes.index(2, 0)});
  EXPECT_EQ(boxes->currentIndex().row(), 2);
  EXPECT_EQ(form->focusWidget(), boxes);
  EXPECT_TRUE(button("BitBtn5")->isEnabled());  // last row: up only
  EXPECT_FALSE(button("BitBtn6")->isEnabled());
  EXPECT_TRUE(button("BitBtn2")->isEnabled());

  // The new mailbox at row 2 is the one selected. No message row belongs to it, so the editor
  // opens rather than refusing.
  OnEditor(*form, [](QDialog& editor) { editor.findChild<QPushButton*>("BtnOk")->click(); });
  button("BitBtn2")->click();  // delete mode: OK deletes
  ASSERT_EQ(form->Core().Mailboxes.Count(), 2);
  EXPECT_FALSE(boxes->selectionModel()->hasSelection());
  for (const char* name : {"BitBtn2", "BitBtn3", "BitBtn5", "BitBtn6"}) EXPECT_FALSE(button(name)->isEnabled()) << name;
}

// The editor refuses to open on a mailbox whose messages are listed; the refusal shows over the
// main window, not at a corner of the screen where the unopened editor stands.
TEST_F(TForm1CommandsTest, TheEditorsRefusalShowsOverTheMainWindow) {
  // AddRow gives the row to "Maison", mailbox row 0, the one selected below, so opening the editor
  // is refused.
  AddRow("a@x.test", "Un");  // of "Maison", row 0
  // The window is moved away from the screen's corner, so a box placed at the corner falls outside
  // the window's frame.
  form->move(260, 140);
  QApplication::processEvents();
  auto* boxes = form->findChild<QAbstractItemView*>("ListView2");
  boxes->setFocus();
  boxes->selectionModel()->setCurrentIndex(form->Core().Mailboxes.index(0, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  QString text;
  QRect where;
  // The refusal is a modal box, so a 20 ms poll finds it as the active modal widget, records its
  // text and frame, and accepts it so the click can return.
  auto* poll = new QTimer(form.get());
  poll->setInterval(20);
  // text and where are captured by reference. The poll is stopped after the click, before they go
  // out of scope.
  QObject::connect(poll, &QTimer::timeout, form.get(), [&, poll] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    poll->stop();
    text = box->text();
    where = box->frameGeometry();
    box->accept();
  });
  poll->start();
  form->findChild<QToolButton*>("BitBtn3")->click();
  // The timer is parented to the form and outlives this test body. Stopping it keeps the lambda
  // from touching the locals later.
  poll->stop();
  EXPECT_EQ(text, QString::fromUtf8("Opération impossible car des messages existent pour cette boîte"));
  // The centre of the box must lie inside the main window's frame; on failure the centre is
  // printed.
  EXPECT_TRUE(form->frameGeometry().contains(where.center()))
      << where.center().x() << "," << where.center().y();
  EXPECT_FALSE(form->MailboxEditor()->isVisible());
}

// Focus moving to a mailbox button keeps the mailbox selection; focus moving anywhere else in the
// window clears it and disables the buttons.
TEST_F(TForm1CommandsTest, TheMailboxSelectionEndsWhenTheFocusLeavesTheListExceptForItsButtons) {
  auto* boxes = form->findChild<QAbstractItemView*>("ListView2");
  auto* remove = form->findChild<QToolButton*>("BitBtn2");
  // select gives the list focus and selects row 0, checking that the remove button became enabled.
  auto select = [&] {
    boxes->setFocus();
    boxes->selectionModel()->setCurrentIndex(form->Core().Mailboxes.index(0, 0),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ASSERT_EQ(QApplication::focusWidget(), boxes);
    ASSERT_TRUE(remove->isEnabled());
  };
  select();
  // Tab focus is the way a keyboard user reaches the button.
  remove->setFocus(Qt::TabFocusReason);  // a mailbox button keeps the row it acts on
  EXPECT_TRUE(boxes->selectionModel()->hasSelection());
  EXPECT_TRUE(remove->isEnabled());
  select();
  // Mouse focus on the message list stands for a click elsewhere in the window.
  list->setFocus(Qt::MouseFocusReason);  // anywhere else in the window ends it
  EXPECT_FALSE(boxes->selectionModel()->hasSelection());
  EXPECT_FALSE(remove->isEnabled());
  EXPECT_FALSE(form->findChild<QToolButton*>("BitBtn6")->isEnabled());
}

// The close box's menu is the QMenu holding the action named "Quitter2"; the loops search every
// menu child of the form.
TEST_F(TForm1CommandsTest, TheCloseBoxAsksThroughItsMenu) {
  QMenu* closeMenu = nullptr;
  for (QMenu* m : form->findChildren<QMenu*>())
    for (QAction* a : m->actions())
      if (a->objectName() == "Quitter2") closeMenu = m;
  ASSERT_NE(closeMenu, nullptr);

  // The key source reports no Alt. The close event is refused, so close() returns false, and the
  // menu is shown in its place.
  EXPECT_FALSE(form->close());  // no Alt held: nothing closes, the menu asks
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(closeMenu->isVisible());
  // The menu is hidden so it is not left open when the form is torn down.
  closeMenu->hide();
}

// Esc and Shift+Esc hide the window (offscreen there is no tray: it is minimised instead); Shift+Esc
// takes the locked way only while a lock password makes it available. An Esc that closes the event
// log's drop-down closes only that.
TEST_F(TForm1CommandsTest, EscHidesTheWindowUnlessItClosesTheEventLog) {
  // The action's enabled state stands for "a lock password is set"; its triggers are counted.
  auto* lock = form->findChild<QAction*>("ReduireavecMotdePasse1");
  ASSERT_NE(lock, nullptr);
  int locked = 0;
  QObject::connect(lock, &QAction::triggered, form.get(), [&] { ++locked; });
  // Offscreen has no tray, so hiding shows up as a minimised window; either state counts as
  // hidden.
  auto hidden = [&] { return !form->isVisible() || form->isMinimized(); };
  // Each case starts from a visible, active window with focus on the message list.
  auto bringBack = [&] {
    form->showNormal();
    form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
    list->setFocus();
  };
  // lockedAfter is cumulative across the cases: the final 1 still counts the trigger from the
  // third case, so plain Esc with a lock does not trigger the action.
  const struct {
    const char* name;
    Qt::KeyboardModifiers modifiers;
    bool lockSet;
    bool hides;
    int lockedAfter;
  } cases[] = {
      {"Esc", Qt::NoModifier, false, true, 0},
      {"Shift+Esc without a lock", Qt::ShiftModifier, false, true, 0},
      {"Shift+Esc with a lock", Qt::ShiftModifier, true, false, 1},  // the locked command decides
      {"Esc with a lock", Qt::NoModifier, true, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The key is sent to the message list, so the window's own handling decides, with no popup
    // open.
    lock->setEnabled(c.lockSet);
    QTest::keyClick(list, Qt::Key_Escape, c.modifiers);
    EXPECT_EQ(hidden(), c.hides);
    EXPECT_EQ(locked, c.lockedAfter);
    bringBack();
  }
  // Disabled again so the drop-down check below does not depend on the lock.
  lock->setEnabled(false);

  auto* log = form->findChild<QComboBox*>("ComboBoxStatus");
  ASSERT_NE(log, nullptr);
  // The drop-down lives in a separate popup window, found through its view.
  log->showPopup();
  QWidget* popup = log->view()->window();
  ASSERT_TRUE(popup->isVisible());
  // The Esc goes to whatever widget has focus while the popup is open, falling back to the view
  // itself.
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : log->view(), Qt::Key_Escape);
  EXPECT_FALSE(popup->isVisible());
  // Only the popup closed; the main window stayed visible and not minimised.
  EXPECT_FALSE(hidden());
}

// Restoring gives the message list the focus with its first row highlighted; activating the
// window brings the focus back to it, but leaves a mailbox the user is working on alone.
TEST_F(TForm1CommandsTest, RestoringAndActivatingFocusTheMessageList) {
  // Row 1 is selected and focus is on SpeedButtonOn before minimising, so the restore must move
  // both the row and the focus.
  AddRow("a@x.test", "Un");
  AddRow("b@y.test", "Deux");
  // The activation event is sent straight to the form, so the check does not depend on a window
  // manager. sendEvent is synchronous, so the next lines see its effect.
  auto activate = [&] {
    QEvent activation(QEvent::ActivationChange);
    QApplication::sendEvent(form.get(), &activation);
  };
  auto* boxes = form->findChild<QAbstractItemView*>("ListView2");
  auto* on = form->findChild<QToolButton*>("SpeedButtonOn");
  Select({1});
  on->setFocus();
  form->showMinimized();
  // Restaurer1Click brings the window back and moves focus and the current row to the list's first
  // row.
  form->Restaurer1Click();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  EXPECT_EQ(form->focusWidget(), list);
  EXPECT_EQ(list->currentIndex().row(), 0);
  // The selection is reset too, to row 0 alone, not just the current row.
  EXPECT_EQ(list->selectionModel()->selectedRows(), QModelIndexList{form->Messages()->index(0, 0)});

  on->setFocus();
  activate();
  EXPECT_EQ(form->focusWidget(), list);
  EXPECT_EQ(list->currentIndex().row(), 0);

  // A mailbox that is focused and selected counts as being worked on, and the next activation must
  // leave it.
  boxes->setFocus();
  boxes->selectionModel()->setCurrentIndex(form->Core().Mailboxes.index(1, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  activate();
  EXPECT_EQ(form->focusWidget(), boxes);
  EXPECT_TRUE(boxes->selectionModel()->hasSelection());
}

// A click anywhere in the message list, below its last row too, stops the new-mail animation.
TEST_F(TForm1CommandsTest, AClickInTheMessageListStopsTheNewMailAnimation) {
  // The first click is at the centre of the only row's second column. The second is 5 pixels above
  // the viewport's bottom, below the last row. The animation is started again before each click.
  AddRow("a@x.test", "Bonjour");
  const QRect firstRow = list->visualRect(form->Messages()->index(0, 1));
  for (const QPoint at : {firstRow.center(), QPoint(firstRow.center().x(), list->viewport()->height() - 5)}) {
    // TrayAfterCheck(0) returns true and starts the animation while a message is listed, as these
    // asserts require.
    ASSERT_TRUE(form->TrayStates()->TrayAfterCheck(0));
    ASSERT_TRUE(form->TrayStates()->State().Animating);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    // The streamed y coordinate names the click that failed.
    EXPECT_FALSE(form->TrayStates()->State().Animating) << at.y();
  }
}

// The row makes the tray check report new mail; the activation event is sent directly, as in the
// focus test above.
TEST_F(TForm1CommandsTest, ActivatingTheWindowStopsTheNewMailAnimation) {
  AddRow("a@x.test", "Bonjour");
  ASSERT_TRUE(form->TrayStates()->TrayAfterCheck(0));  // new mail: the icon animates
  ASSERT_TRUE(form->TrayStates()->State().Animating);
  QEvent activation(QEvent::ActivationChange);
  QApplication::sendEvent(form.get(), &activation);
  EXPECT_FALSE(form->TrayStates()->State().Animating);
}

}  // namespace
}  // namespace mobrelle
