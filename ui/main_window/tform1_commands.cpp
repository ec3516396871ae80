// The main window's commands: the tray and its sounds, the mailbox and message menus, the keyboard,
// the scheduler and filter switches, the mail program.

#include <QApplication>
#include <QCursor>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMessageBox>
#include <QSplitter>
#include <QTableView>
#include <QStyle>
#include <QToolButton>

#include "app/core/texts.h"
#include "app/qt_text.h"
#include "ui/first_use/tpremier_lancement.h"
#include "ui/mailbox_editor/tform2.h"
#include "ui/main_window/list_delegates.h"
#include "ui/main_window/status_bar_view.h"
#include "ui/main_window/tform1.h"
#include "ui/reject_alert/reject_alert_dialog.h"
#include "ui_TForm1.h"

namespace mobrelle {
namespace {

// What deleting messages shows in the main window.
class OperationsWindow : public MessageOperationsWindow {
 public:
  using Ask = std::function<bool(const std::string& title, const std::string& question)>;
  // Keeps non-owning pointers to the window and the message list and a reference to the log, so
  // all three must outlive this object; CreateMenus routes `ask` to Question with the warning icon
  // and "No" as the default button.
  OperationsWindow(QWidget* window, QAbstractItemView* list, StatusLog& log, Ask ask)
      : window_(window), list_(list), log_(log), ask_(std::move(ask)) {}
  // Ends a busy cursor left on, so an override cursor set through this object is never left on the
  // application's stack.
  ~OperationsWindow() override { SetBusyCursor(false); }
  bool AskYesNo(const std::string& title, const std::string& question) override { return ask_(title, question); }
  void ShowWarning(const std::string& text, const std::string& caption) override {
    QMessageBox::warning(window_, ToQt(caption), ToQt(text));
  }
  // QApplication keeps override cursors as a stack, so each set needs exactly one restore; the
  // busy_ guard makes repeated calls with the same value do nothing. For example, true, true,
  // false pushes one cursor and pops it once.
  void SetBusyCursor(bool busy) override {
    if (busy == busy_) return;
    busy_ = busy;
    if (busy) QApplication::setOverrideCursor(Qt::WaitCursor);
    else QApplication::restoreOverrideCursor();
  }
  void SetListEnabled(bool enabled) override { list_->setEnabled(enabled); }
  void FocusList() override { list_->setFocus(); }
  void ShowStatus(const std::string& text) override { log_.ShowStatus(0, text); }

 private:
  QWidget* window_;
  QAbstractItemView* list_;
  StatusLog& log_;
  Ask ask_;
  bool busy_ = false;
};

// The splitter between the mailboxes and the messages: the upper part keeps its own height, the
// message area takes whatever the window gives or takes.
class PanelSplitter : public QSplitter {
 public:
  // Stores a reference, not a copy: TForm1 passes its hauteurBoites_, and every resize reads its
  // current value, so the referenced int must outlive the splitter.
  PanelSplitter(const int& upperHeight, QWidget* parent) : QSplitter(Qt::Vertical, parent), upper_(upperHeight) {}
  // Gives the upper pane its kept height, less only when the lower pane would fall under its
  // minimum. With height 500, handle 4, kept 200 and a lower minimum of 100: total 496, sizes
  // {200, 296}. At height 300: total 296, upper min(200, 196) = 196, sizes {196, 100}.
  void KeepUpperHeight() {
    // Until both panes have been added there is nothing to share out.
    if (count() != 2) return;
    const int total = height() - handleWidth();
    const int upper = std::max(0, std::min(upper_, total - widget(1)->minimumHeight()));
    // setSizes is called only when the sizes differ, so a call with the layout already right
    // changes nothing.
    if (sizes() != QList<int>{upper, total - upper}) setSizes({upper, total - upper});
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    // The base class lays the panes out first; the correction after it undoes its proportional
    // share-out so that only the message area changes with the window.
    QSplitter::resizeEvent(event);
    KeepUpperHeight();
  }

 private:
  const int& upper_;
};

}  // namespace

// Needs checkView_ and messages_, which CreateChecks makes, so it has to run after CreateChecks,
// as FormCreate orders it.
void TForm1::CreateTray() {
  // The window owns a sound output only when the options name none; otherwise the one given is
  // used and must outlive the player.
  if (!options_.Sounds) soundOutput_ = std::make_unique<QtSoundOutput>();
  sounds_ = std::make_unique<SoundPlayer>(options_.Sounds ? *options_.Sounds : *soundOutput_);
  tray_ = new mobrelle::TrayIcon(this);
  // The state machine pulls its inputs through these callbacks at the moment it evaluates: the
  // scheduler switch, the number of listed messages (0 while messages_ does not exist yet), any
  // mailbox in error, and the window title.
  trayState_ = std::make_unique<TrayStateMachine>(TrayInputs{
      [this] { return core_->SchedulerActive; }, [this] { return messages_ ? messages_->Count() : 0; },
      [this] { return AnyMailboxInError(core_->Mailboxes); }, [this] { return FromQt(windowTitle()); }});
  trayState_->OnChange([this](const TrayState& s) { tray_->Apply(s); });
  // The current state is applied once here, so the icon is right before any change is reported.
  tray_->Apply(trayState_->State());
  announcer_ = std::make_unique<TrayAnnouncer>(
      core_->Settings, *sounds_, [this](const std::string& title, const std::string& text) {
        tray_->ShowBalloon(title, text);
      });
  checkView_->SetAnnouncer(announcer_.get());
  // `before` is the message count before the check; the new-mail sound plays only when
  // TrayAfterCheck reports true for it.
  checkView_->OnTrayAfterCheck = [this](int before) {
    if (trayState_->TrayAfterCheck(before)) announcer_->NewMailSound();
  };
  checkView_->OnErrorIconShown = [this] { trayState_->ErrorIconShown(); };
  // Clearing is refused while a check runs: the check works on the rows it found.
  checkView_->OnEnableClearList = [this](bool enabled) { ui_->BitBtn12->setEnabled(enabled); };

  // Starts with the pause caption and icon; Dsactiver1Click swaps these with the play ones each
  // time the scheduler is switched.
  dsactiver1_ = new QAction(QTxt(1055), this);
  dsactiver1_->setIcon(style()->standardIcon(QStyle::SP_MediaPause));
  dsactiver1_->setToolTip(QString::fromUtf8("Active/désactive le recensement programmé des boîtes"));
  connect(dsactiver1_, &QAction::triggered, this, &TForm1::Dsactiver1Click);
  auto* interroger2 = new QAction(QString::fromUtf8("Interroger tout"), this);
  interroger2->setToolTip(QString::fromUtf8("Interroge toutes les boîtes"));
  connect(interroger2, &QAction::triggered, this, [this] { cycle_->Button1Click(); });
  popupMenuTray_ = new QMenu(this);
  popupMenuTray_->addAction(interroger2);
  popupMenuTray_->addAction(ui_->Restaurer1);
  // The default action is the one a plain activation of the tray menu's owner would use, here
  // bringing the window back.
  popupMenuTray_->setDefaultAction(ui_->Restaurer1);
  popupMenuTray_->addAction(dsactiver1_);
  popupMenuTray_->addSeparator();
  popupMenuTray_->addAction(ui_->Quitter1);
  tray_->SetMenu(popupMenuTray_);
  // The tray's restore request goes through the same path as the menu item, so the message list
  // gets the focus and the first row.
  connect(tray_, &mobrelle::TrayIcon::restoreRequested, this, &TForm1::Restaurer1Click);
  tray_->Show();
}

// Also builds the splitter, the button glyphs and the list menus, and sets up the deletion
// machinery. It uses cycle_, alert_, messages_ and statusBar_, so it must run after CreateChecks
// and after the status bar exists.
void TForm1::CreateMenus() {
  // The upper part and the message area share the height through a splitter; the message area keeps
  // at least 100 pixels.
  auto* splitter = new PanelSplitter(hauteurBoites_, ui_->centralwidget);
  splitter->setObjectName("Splitter1");
  splitter->setChildrenCollapsible(false);
  splitter->setHandleWidth(4);
  // The two panels leave the designed layout and move into the splitter; the splitter then
  // replaces them in that layout.
  ui_->verticalLayout->removeWidget(ui_->Panel1);
  ui_->verticalLayout->removeWidget(ui_->Panel2);
  splitter->addWidget(ui_->Panel1);
  splitter->addWidget(ui_->Panel2);
  ui_->Panel1->setMinimumHeight(kUpperPanelMin);
  ui_->Panel2->setMinimumHeight(kMessageAreaMin);
  // Stretch factors 0 and 1 send every gained or lost pixel to the message area; PanelSplitter
  // then corrects whatever the splitter itself does.
  splitter->setStretchFactor(0, 0);
  splitter->setStretchFactor(1, 1);
  ui_->verticalLayout->addWidget(splitter);
  // The window can shrink only as far as the message area keeps its 100 pixels under the upper
  // part as it stands; a drag sets the height the upper part keeps.
  auto setMinimum = [splitter, this] {
    // With the defaults this is 138 + 4 + 100 = 242 pixels, so the window cannot shrink the
    // message area under its minimum while the upper part keeps its height.
    splitter->setMinimumHeight(hauteurBoites_ + splitter->handleWidth() + kMessageAreaMin);
  };
  setMinimum();
  // After a drag, the upper panel's new height becomes the kept one (saved as HauteurBoites at
  // exit). The window's minimum follows it, and the sizes are clamped again.
  connect(splitter, &QSplitter::splitterMoved, this, [this, splitter, setMinimum] {
    hauteurBoites_ = ui_->Panel1->height();
    setMinimum();
    splitter->KeepUpperHeight();
  });

  // Native glyphs of the desktop's style; the mail program's own icon replaces the launch glyph.
  const struct {
    QToolButton* button;
    QStyle::StandardPixmap pixmap;
  } glyphs[] = {{ui_->BitBtn8, QStyle::SP_DirHomeIcon},          {ui_->Button1, QStyle::SP_BrowserReload},
                {ui_->SpeedButtonFiltres, QStyle::SP_DialogApplyButton}, {ui_->SpeedButtonOn, QStyle::SP_MediaPlay},
                {ui_->BitBtn12, QStyle::SP_DialogResetButton},   {ui_->BitBtn1, QStyle::SP_FileDialogNewFolder},
                {ui_->BitBtn2, QStyle::SP_TrashIcon},            {ui_->BitBtn3, QStyle::SP_FileDialogDetailedView},
                {ui_->BitBtn4, QStyle::SP_DialogSaveButton},      {ui_->BitBtn5, QStyle::SP_ArrowUp},
                {ui_->BitBtn6, QStyle::SP_ArrowDown}};
  // Each button gets the current style's standard pixmap; the table pairs buttons and pixmaps by
  // position.
  for (const auto& g : glyphs) g.button->setIcon(style()->standardIcon(g.pixmap));
  // The themed "mail-send" icon is used when the desktop theme has one; otherwise the glyph set
  // just above stays.
  ui_->BitBtn8->setIcon(QIcon::fromTheme("mail-send", ui_->BitBtn8->icon()));
  ui_->Image1->setPixmap(QIcon(":/icons/mobrelle.svg").pixmap(48, 48));
  ui_->SpeedButtonOn->setChecked(true);
  // The filter switch starts from the saved setting; the call to SpeedButtonFiltresClick below
  // brings the tooltip and status line in line with it.
  ui_->SpeedButtonFiltres->setChecked(core_->Settings.FiltresActifs);
  connect(ui_->SpeedButtonOn, &QToolButton::clicked, this, &TForm1::SpeedButtonOnClick);
  connect(ui_->SpeedButtonFiltres, &QToolButton::clicked, this, &TForm1::SpeedButtonFiltresClick);
  connect(ui_->BitBtn8, &QToolButton::clicked, this, &TForm1::Lancelapplicationdemessagerie1Click);
  connect(ui_->BitBtn12, &QToolButton::clicked, this, &TForm1::Videlaliste1Click);
  connect(ui_->BitBtn1, &QToolButton::clicked, this, &TForm1::Crerunebote1Click);
  connect(ui_->BitBtn2, &QToolButton::clicked, this, &TForm1::Supprimerlabote1Click);
  connect(ui_->BitBtn3, &QToolButton::clicked, this, &TForm1::Modifierlabote1Click);
  connect(ui_->BitBtn5, &QToolButton::clicked, this, [this] { MoveMailbox(-1); });
  connect(ui_->BitBtn6, &QToolButton::clicked, this, [this] { MoveMailbox(+1); });
  connect(ui_->BitBtn4, &QToolButton::clicked, this, [this] { BitBtn4Click(true); });
  connect(alert_, &RejectAlertDialog::SpeedButtonOffClicked, this, &TForm1::AlertSpeedButtonOffClick);
  // Called directly because setChecked does not emit clicked.
  SpeedButtonFiltresClick();

  // The mailbox list's menu.
  popupMenu1_ = new QMenu(this);
  QAction* interroger1 = popupMenu1_->addAction(QString::fromUtf8("Interroger cette boîte"));
  interroger1->setToolTip(QString::fromUtf8("Interroge immédiatement la boîte sélectionnée"));
  // The default action is the one shown in bold, the query of the selected mailbox.
  popupMenu1_->setDefaultAction(interroger1);
  popupMenu1_->addSeparator();
  QAction* creer = popupMenu1_->addAction(QString::fromUtf8("Créer une boîte"), this, &TForm1::Crerunebote1Click);
  QAction* supprimer =
      popupMenu1_->addAction(QString::fromUtf8("Supprimer cette boîte"), this, &TForm1::Supprimerlabote1Click);
  QAction* modifier =
      popupMenu1_->addAction(QString::fromUtf8("Modifier cette boîte"), this, &TForm1::Modifierlabote1Click);
  creer->setToolTip(QString::fromUtf8("Pour ajouter une nouvelle boîte à la liste"));
  popupMenu1_->addSeparator();
  popupMenu1_->addAction(QString::fromUtf8("A propos d'Mobrelle"), this, [this] {
    QMessageBox::about(this, "Mobrelle", ToQt(kVersionString));
  });
  connect(interroger1, &QAction::triggered, this, [this] {
    // Does nothing without a selection; otherwise it checks just that row, tagged as coming from
    // this menu.
    if (const int row = SelectedMailboxRow(); row >= 0) cycle_->Timer1Timer(CheckSender::QueryMenu, row);
  });
  // The three action pointers are captured by value; their enabling is worked out afresh each time
  // the menu opens, from whether a mailbox is selected.
  connect(ui_->ListView2, &QWidget::customContextMenuRequested, this, [=, this](const QPoint& pos) {
    const bool selected = SelectedMailboxRow() >= 0;
    for (QAction* a : {interroger1, supprimer, modifier}) a->setEnabled(selected);
    popupMenu1_->popup(ui_->ListView2->viewport()->mapToGlobal(pos));
  });
  connect(ui_->ListView2->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TForm1::ListView2SelectItem);
  // Connected to the application-wide focus signal; the destructor disconnects it before the base
  // class is torn down.
  connect(qApp, &QApplication::focusChanged, this, &TForm1::ListView2Exit);
  // Sets the mailbox buttons for the start, when no row is selected yet.
  ListView2SelectItem();

  // The message list's menu.
  popupMenuListView_ = new QMenu(this);
  supprimer_ = popupMenuListView_->addAction(QString::fromUtf8("Supprime ce message du serveur"), this,
                                             [this] { Supprimercemessage1Click(); });
  // While the message list has the focus, eventFilter handles this key itself and recomputes the
  // enabling first.
  supprimer_->setShortcut(QKeySequence(Qt::Key_Delete));
  supprimer_->setToolTip(QString::fromUtf8("Supprime définitivement des serveurs les messages sélectionnés"));
  popupMenuListView_->addSeparator();
  auto* copyMenu = popupMenuListView_->addMenu(QString::fromUtf8("Copie dans le Presse-Papier"));
  const struct {
    const char* caption;
    const char* keys;
    int field;
  } copies[4] = {{"L'expéditeur", "Ctrl+C", MessageListModel::kSender},
                 {"Le sujet", "Ctrl+S", MessageListModel::kSubject},
                 {"Le destinataire principal", "Ctrl+P", MessageListModel::kTo},
                 {"Le destinataire en copie", "Ctrl+I", MessageListModel::kCc}};
  // Each copy item keeps its column number as data; the lambda captures that number by value, so
  // each item copies its own field.
  for (int i = 0; i < 4; ++i) {
    copyItems_[i] = copyMenu->addAction(QString::fromUtf8(copies[i].caption));
    copyItems_[i]->setShortcut(QKeySequence(copies[i].keys));
    copyItems_[i]->setData(copies[i].field);
    connect(copyItems_[i], &QAction::triggered, this, [this, f = copies[i].field] { Copierlexpditeur1Click(f); });
  }
  reply_ = popupMenuListView_->addAction(QString::fromUtf8("&Répond à l'expéditeur du message"), this,
                                         &TForm1::Rpondaumessage1Click);
  reply_->setShortcut(QKeySequence("Ctrl+R"));
  reply_->setToolTip(QString::fromUtf8("Lance le programme standard d'envoi de message"));
  popupMenuListView_->addSeparator();
  launch_ = popupMenuListView_->addAction(QString::fromUtf8("&Lance le client de messagerie"), this,
                                          &TForm1::Lancelapplicationdemessagerie1Click);
  launch_->setShortcut(QKeySequence("Ctrl+L"));
  popupMenuListView_->addSeparator();
  clearList_ = popupMenuListView_->addAction(QString::fromUtf8("&Vide la liste"), this, &TForm1::Videlaliste1Click);
  clearList_->setShortcut(QKeySequence("Ctrl+V"));
  clearList_->setToolTip(QString::fromUtf8("Vide la liste des messages sans affecter les serveurs POP"));
  ui_->ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ui_->ListView1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    // The items are enabled for the current selection before the menu shows.
    PopupMenuListViewPopup();
    popupMenuListView_->popup(ui_->ListView1->viewport()->mapToGlobal(pos));
  });
  connect(ui_->ListView1->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& now) {
            // Only the row a restore highlighted is kept; moving to any other row forgets it, so
            // FormActivate no longer puts the current index back.
            if (now != restoredRow_) restoredRow_ = QPersistentModelIndex();
          });

  // A click on a column header sorts by it (the same column again reverses); not while a check
  // works on the rows.
  ui_->ListView1->horizontalHeader()->setSectionsClickable(true);
  connect(ui_->ListView1->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
    // Sorting is refused while a check runs, since the check works on the rows as it found them.
    if (!cycle_->Running()) messages_->Sort(column);
  });

  // ListView2SelectItem passes this delegate the selected mailbox's caption whenever the mailbox
  // selection changes.
  messageDelegate_ = new MessageRowDelegate(ui_->ListView1);
  ui_->ListView1->setItemDelegate(messageDelegate_);
  // This delegate reads SchedulerActive at paint time; Dsactiver1Click repaints the list after
  // switching it.
  ui_->ListView2->setItemDelegate(
      new MailboxRowDelegate(core_->Mailboxes, [this] { return core_->SchedulerActive; }, ui_->ListView2));

  statusBar_->SetSenderCounts([this] { return cycle_->SenderCounts(); });
  statusBar_->BindCountersDisplay(&core_->ShowSenderCounts);
  statusBar_->SetClientWidth(width());

  // Deletion questions come through Question with warningDefaultNo set, so the box shows a warning
  // and "No" is the default button.
  opsWindow_ = std::make_unique<OperationsWindow>(
      this, ui_->ListView1, core_->Log, [this](const std::string& title, const std::string& question) {
        return Question(ToQt(title), ToQt(question), true);
      });
  operations_ = std::make_unique<MessageOperations>(*messages_, core_->Mailboxes, *opsWindow_);
  // After a deletion the affected mailbox is checked again, tagged as a delete refresh; a running
  // check is reported through CheckRunning.
  operations_->CheckMailbox = [this](int row) { cycle_->Timer1Timer(CheckSender::DeleteRefresh, row); };
  operations_->CheckRunning = [this] { return cycle_->Running(); };

  // Key preview: the window sees every key of its controls first.
  qApp->installEventFilter(this);
}

void TForm1::CreateMailboxEditor() {
  // Installs the hooks that replace the constructor's: a first mailbox is made through the normal
  // create command, and the first-use step shows the guide and then offers the default lists.
  editor_ = new TForm2(*core_, this);
  editor_->OnMailboxCountChanged = [this] { UpdateMailboxGroupCaption(); };
  hooks_.CreateFirstMailbox = [this] { Crerunebote1Click(); };
  // The guide opens beside the questions of a first run, not in their way.
  hooks_.FirstUseWindow = [this] {
    auto* guide = new TPremierLancement(this);
    guide->setAttribute(Qt::WA_DeleteOnClose);
    // A guide that failed to load was never shown, so nothing would close it and WA_DeleteOnClose
    // would never act; it is deleted here.
    if (guide->Load(TPremierLancement::ShippedGuidePath())) guide->show();
    else delete guide;
    AskForDefaultLists();
  };
}

int TForm1::SelectedMailboxRow() const {
  const QModelIndexList rows = ui_->ListView2->selectionModel()->selectedRows();
  // Only the first selected row counts; -1 when none is selected.
  return rows.isEmpty() ? -1 : rows.first().row();
}

// Delete and modify need a selected row. The move buttons depend on its place: with 3 mailboxes,
// row 0 enables only down and row 2 only up.
void TForm1::ListView2SelectItem() {
  const int row = SelectedMailboxRow();
  ui_->BitBtn2->setEnabled(row >= 0);
  ui_->BitBtn3->setEnabled(row >= 0);
  const int count = core_->Mailboxes.Count();
  if (row < 0) {
    ui_->BitBtn5->setEnabled(false);
    ui_->BitBtn6->setEnabled(false);
  } else if (count >= 2) {
    ui_->BitBtn5->setEnabled(row > 0);
    ui_->BitBtn6->setEnabled(row < count - 1);
  }
  if (messageDelegate_) {
    // The message delegate receives the selected mailbox's caption, or nothing when no row is
    // selected.
    messageDelegate_->SetSelectedMailbox(row >= 0 ? std::optional<std::string>(core_->Mailboxes.Caption(row))
                                                  : std::nullopt);
  }
}

void TForm1::ListView2Exit(QWidget* old, QWidget* now) {
  // Reacts only when the focus leaves the mailbox list.
  if (old != ui_->ListView2) return;
  // Focus that left for another window (a dialog opened on the selected mailbox, another program)
  // comes back to the same selection.
  if (!now || now->window() != this) return;
  // The mailbox buttons act on the selected row: reaching them by Tab keeps it.
  for (const QWidget* keep : {ui_->BitBtn2, ui_->BitBtn3, ui_->BitBtn5, ui_->BitBtn6})
    if (now == keep) return;
  // clearSelection does not emit selectionChanged when nothing was selected; the explicit
  // ListView2SelectItem call below sets the buttons in either case.
  if (ui_->ListView2->selectionModel()->hasSelection()) ui_->ListView2->selectionModel()->clearSelection();
  ListView2SelectItem();
}

void TForm1::MoveMailbox(int step) {
  if (const int row = SelectedMailboxRow(); row >= 0) {
    // MoveUp and MoveDown return the row where the mailbox ended up, and the selection follows it
    // there.
    const int moved = step < 0 ? core_->Mailboxes.MoveUp(row) : core_->Mailboxes.MoveDown(row);
    const QModelIndex index = core_->Mailboxes.index(moved, 0);
    ui_->ListView2->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ui_->ListView2->scrollTo(index);
  }
  ListView2SelectItem();  // the selection may have moved with its row without a change signal
  // The order has changed in memory only; the save-order button stays enabled until BitBtn4Click
  // writes it.
  ui_->BitBtn4->setEnabled(true);
  ui_->ListView2->setFocus();
}

void TForm1::BitBtn4Click(bool ask) {
  if (ask) {
    const QString caption = QString::fromUtf8("Sauvegarder l'ordre des boîtes");
    const QString question = QString::fromUtf8("Utiliser l'ordre actuel pour le prochain redémarrage ?");
    if (!Question(caption, question)) return;
  }
  // The button turns off after the save, so it shows whether the shown order is still unsaved.
  core_->Mailboxes.SaveOrder();
  ui_->BitBtn4->setEnabled(false);
}

bool TForm1::SelectedMailboxHasMessages(int row) const {
  // A linear scan comparing each message's mailbox column with the caption, as an exact string
  // match.
  const std::string& caption = core_->Mailboxes.Caption(row);
  for (int i = 0; i < messages_->Count(); ++i)
    if (messages_->Row(i).SubItems[MessageListModel::kMailbox] == caption) return true;
  return false;
}

void TForm1::SelectMailbox(int row) {
  // An out-of-range row, -1 included, changes no selection and only refreshes the buttons.
  if (row < 0 || row >= core_->Mailboxes.Count()) {
    ListView2SelectItem();
    return;
  }
  const QModelIndex index = core_->Mailboxes.index(row, 0);
  ui_->ListView2->selectionModel()->setCurrentIndex(index,
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  ui_->ListView2->scrollTo(index);
  ui_->ListView2->setFocus();
  ListView2SelectItem();  // the buttons follow the new row even when the selection kept its index
}

void TForm1::Crerunebote1Click() {
  editor_->PrepareCreate();
  const int before = core_->Mailboxes.Count();
  // Counts as created only when the editor was accepted and the mailbox count grew; a cancel, or
  // an accept that added nothing, selects no row.
  const bool created = editor_->exec() == QDialog::Accepted && core_->Mailboxes.Count() > before;
  // The new mailbox is the last row.
  SelectMailbox(created ? core_->Mailboxes.Count() - 1 : -1);
}

void TForm1::Modifierlabote1Click() {
  const int row = SelectedMailboxRow();
  if (row < 0) return;
  // The editor is told whether listed messages come from this mailbox, and it can refuse to open,
  // which ends the command.
  if (!editor_->PrepareModify(row, SelectedMailboxHasMessages(row))) return;
  if (editor_->exec() == QDialog::Accepted) SelectMailbox(row);
  else ListView2SelectItem();
}

void TForm1::Supprimerlabote1Click() {
  const int row = SelectedMailboxRow();
  if (row < 0) return;
  const int before = core_->Mailboxes.Count();
  // Whether a mailbox was really deleted is learnt by comparing the count before and after the
  // editor.
  if (editor_->PrepareDelete(row, SelectedMailboxHasMessages(row))) editor_->exec();
  // The view moves its selection to a neighbour of a removed row; the deleted one leaves none.
  if (core_->Mailboxes.Count() < before) ui_->ListView2->selectionModel()->clear();
  ListView2SelectItem();
}

std::vector<int> TForm1::SelectedMessageRows() const {
  std::vector<int> rows;
  // Without a selection model the result is empty.
  if (!ui_->ListView1->selectionModel()) return rows;
  for (const QModelIndex& i : ui_->ListView1->selectionModel()->selectedRows()) rows.push_back(i.row());
  // The selection model gives rows in selection order; callers get them in ascending order.
  std::sort(rows.begin(), rows.end());
  return rows;
}

const MessageRow* TForm1::SingleSelectedMessage() const {
  const std::vector<int> rows = SelectedMessageRows();
  // Points into the model's row; it is valid only until the list changes.
  return rows.size() == 1 ? &messages_->Row(rows.front()) : nullptr;
}

void TForm1::PopupMenuListViewPopup() {
  const std::vector<int> rows = SelectedMessageRows();
  const MessageRow* row = SingleSelectedMessage();
  const bool one = row != nullptr;
  copyItems_[0]->setEnabled(one);
  // The `one &&` test comes first, so `row` is dereferenced only when exactly one row is selected.
  // Subject, To and Cc are enabled only when not empty, while the sender needs just the single
  // selection.
  copyItems_[1]->setEnabled(one && !row->SubItems[MessageListModel::kSubject].empty());
  copyItems_[2]->setEnabled(one && !row->SubItems[MessageListModel::kTo].empty());
  copyItems_[3]->setEnabled(one && !row->SubItems[MessageListModel::kCc].empty());
  reply_->setEnabled(one);
  supprimer_->setEnabled(!rows.empty());
  // The caption turns plural from two selected messages on.
  supprimer_->setText(QString::fromUtf8(rows.size() > 1 ? "Supprime ces messages des serveurs"
                                                        : "Supprime ce message du serveur"));
  clearList_->setEnabled(messages_->Count() > 0 && !cycle_->Running());
  // Opening the menu counts as noticing new mail, like a click in the list.
  trayState_->PlainTrayRefresh();
}

MessageOperations::DeleteResult TForm1::Supprimercemessage1Click() {
  std::vector<uint64_t> ids;
  // Passes the message Ids of the selected rows, in ascending row order, together with the history
  // list and the HistoriseSuppression setting.
  for (int row : SelectedMessageRows()) ids.push_back(messages_->Row(row).Id);
  return operations_->DeleteSelectedMessages(ids, core_->Filters.Lists.ListeHist,
                                             core_->Settings.HistoriseSuppression);
}

void TForm1::Copierlexpditeur1Click(int field) {
  // Does nothing unless exactly one message is selected; `field` is the column number the copy
  // item carries.
  if (const MessageRow* row = SingleSelectedMessage())
    CopyMessageField(row->SubItems[field], MailProgramActions::System());
}

void TForm1::Rpondaumessage1Click() {
  if (const MessageRow* row = SingleSelectedMessage())
    ReplyToMessage(row->SubItems[MessageListModel::kSender], row->SubItems[MessageListModel::kSubject],
                   MailProgramActions::System());
}

void TForm1::Lancelapplicationdemessagerie1Click() {
  // The message list takes the focus before the launch, whatever its result.
  ui_->ListView1->setFocus();
  const LaunchResult r = LaunchMailProgram(mailProgram_, MailProgramActions::System());
  if (r.What == LaunchResult::Failed) QMessageBox::warning(this, "Mobrelle", ToQt(r.ErrorCp1252));
}

void TForm1::Videlaliste1Click() {
  // The check works on the rows it found; the list stays until it has ended.
  if (cycle_->Running()) return;
  messages_->Clear();
  ShowStatus(0, "");
  ShowStatus(1, kVersionString);
  trayState_->ListCleared();
  ui_->LabelVersion->show();
  ui_->Label1->hide();
  // The per-mailbox message counts are blanked, since no listed messages remain.
  for (int i = 0; i < core_->Mailboxes.Count(); ++i) core_->Mailboxes.SetMessageCountText(i, "");
  ui_->BitBtn12->setEnabled(false);
}

// Toggles the scheduler and keeps the tray action, the On switch, the caption and the tray state
// in line with it.
void TForm1::Dsactiver1Click() {
  if (core_->SchedulerActive) {
    core_->SchedulerActive = false;
    dsactiver1_->setText(QString::fromUtf8("&Activer"));
    dsactiver1_->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    ui_->SpeedButtonOn->setChecked(false);
    ShowStatus(0, Txt(1010));
    // The caption gains a suffix while the scheduler is off. HandleRequest answers a second start
    // only when the caption is plain "Mobrelle", so a second start is ignored while the scheduler
    // is off.
    setWindowTitle("Mobrelle" + QTxt(1110));
    trayState_->SchedulerSwitched(false);
  } else {
    core_->SchedulerActive = true;
    dsactiver1_->setText(QTxt(1055));
    dsactiver1_->setIcon(style()->standardIcon(QStyle::SP_MediaPause));
    ui_->SpeedButtonOn->setChecked(true);
    // An alert's stop switch left down would have every scheduled check stop before its first
    // new message: switching the scheduler on releases it, whichever switch did it.
    alert_->ReleaseStopSwitch();
    setWindowTitle("Mobrelle");
    trayState_->SchedulerSwitched(true);
    // With RecenseDemar set, switching on also runs a check of all mailboxes, with the census mark
    // on just for that call.
    if (core_->Settings.RecenseDemar) {
      cycle_->SetCensusMark(true);
      cycle_->Button1Click();
      cycle_->SetCensusMark(false);
    }
  }
  // The mailbox rows are repainted because their delegate draws from SchedulerActive.
  ui_->ListView2->viewport()->update();
}

// Dsactiver1Click is a toggle, so it is called only when the scheduler is not already in the asked
// state; pressing F8 twice switches it on once.
void TForm1::SpeedButtonOnClick(bool down) {
  if (down) {
    alert_->ReleaseStopSwitch();
    ui_->SpeedButtonOn->setToolTip(QString::fromUtf8("Le programmateur est activé"));
    if (!core_->SchedulerActive) Dsactiver1Click();
  } else {
    ui_->SpeedButtonOn->setToolTip(QString::fromUtf8("Le programmateur est désactivé"));
    if (core_->SchedulerActive) Dsactiver1Click();
    ui_->ListView1->setFocus();
  }
}

// SchedulerActive is set to the switch's state and then toggled by Dsactiver1Click. Down: true
// becomes false, scheduler off. Up: false becomes true, scheduler on, and that branch releases the
// stop switch.
void TForm1::AlertSpeedButtonOffClick(bool down) {
  // The alert's switch forces the scheduler to its own state: down off, up on.
  core_->SchedulerActive = down;
  ui_->SpeedButtonOn->setChecked(!down);
  Dsactiver1Click();
}

// Reads the switch's state, so callers must set the checked state first; the tooltip, status tip
// and status line all show it.
void TForm1::SpeedButtonFiltresClick() {
  const bool on = ui_->SpeedButtonFiltres->isChecked();
  core_->Settings.FiltresActifs = on;
  const QString hint = QString::fromUtf8(on ? "Les filtres sont activés" : "Les filtres sont désactivés");
  ui_->SpeedButtonFiltres->setToolTip(hint);
  ui_->SpeedButtonFiltres->setStatusTip(hint);
  ShowStatus(0, FromQt(hint));
}

// Installed on the application, so it sees every object's events; only key presses in this
// window's widgets are handled below.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  // ListView1Click: any click in the message list, on a row or below the last one, acknowledges
  // new mail.
  if (event->type() == QEvent::MouseButtonRelease && created_ && watched == ui_->ListView1->viewport() &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
    trayState_->PlainTrayRefresh();
  if (event->type() != QEvent::KeyPress || !created_) return QMainWindow::eventFilter(watched, event);
  auto* widget = qobject_cast<QWidget*>(watched);
  // Keys of other windows, such as dialogs, pass through untouched.
  if (!widget || widget->window() != this) return QMainWindow::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  if (tray_->Animating()) trayState_->TrayRefresh();  // a key press acknowledges new mail
  // Combines key and modifiers so the press can be compared with the actions' shortcuts.
  const QKeySequence pressed(key->keyCombination());

  // The message menu's shortcuts while the list has the focus: the enabling is computed afresh, and
  // a disabled item swallows its key.
  if (QApplication::focusWidget() == ui_->ListView1) {
    // The shortcut that matches is consumed even when disabled. For example, Ctrl+S on a message
    // with an empty subject does nothing and the key goes no further.
    const QList<QAction*> items = {copyItems_[0], copyItems_[1], copyItems_[2], copyItems_[3],
                                   reply_,        launch_,       clearList_,    supprimer_};
    for (QAction* a : items) {
      if (a->shortcut() != pressed) continue;
      PopupMenuListViewPopup();
      if (a->isEnabled()) a->trigger();
      return true;
    }
  }
  const bool ctrl = key->modifiers() & Qt::ControlModifier;
  switch (key->key()) {
    case Qt::Key_Escape:
      // Shift+Esc hides with the lock while a lock password is set; otherwise it hides like Esc.
      if ((key->modifiers() & Qt::ShiftModifier) && ui_->ReduireavecMotdePasse1->isEnabled())
        ui_->ReduireavecMotdePasse1->trigger();
      else
        Rduire1Click();
      return true;
    case Qt::Key_F5: cycle_->Button1Click(); return true;
    // setChecked does not emit clicked, so the handler is called directly after it. F7 switches
    // the scheduler off and F8 on.
    case Qt::Key_F7: ui_->SpeedButtonOn->setChecked(false); SpeedButtonOnClick(false); return true;
    case Qt::Key_F8: ui_->SpeedButtonOn->setChecked(true); SpeedButtonOnClick(true); return true;
    case Qt::Key_F12: ui_->ListView1->setFocus(); return true;
    // Ctrl+V and Ctrl+L work anywhere in the window; with the message list focused, the matching
    // menu items above take them first.
    case Qt::Key_V: if (ctrl) { Videlaliste1Click(); return true; } break;
    case Qt::Key_L: if (ctrl) { Lancelapplicationdemessagerie1Click(); return true; } break;
    default: break;
  }
  return QMainWindow::eventFilter(watched, event);
}

void TForm1::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  // Keeps the outer position of the normal window, which SaveSettings writes when the window is
  // maximised or minimised at exit.
  if (isVisible() && !isMaximized() && !isMinimized()) normalFramePos_ = frameGeometry().topLeft();
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // The status bar exists only from FormCreate on, while resizes can come before it.
  if (statusBar_) statusBar_->SetClientWidth(width());
}

}  // namespace mobrelle
