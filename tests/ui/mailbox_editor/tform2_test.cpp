/*
 * Tests the mailbox editor dialog in its create, modify and delete modes against an AppCore loaded
 * from a temporary INI that holds two accounts. The fixture writes the INI, loads it and builds
 * the form, then swaps the form's error, beep and count-changed hooks for recorders. Each test
 * sets the mode with a Prepare call, shows the form and drives its widgets by object name through
 * QTest clicks and keystrokes. It then checks the recorded messages, the INI keys or raw bytes,
 * and the mailbox records. Refusals are parameterised: a valid create, one field spoilt, then
 * exactly one message, the focus on the faulty field and nothing written.
 */
#include "ui/mailbox_editor/tform2.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <utility>

#include "app/app_core.h"
#include "app/core/texts.h"
#include "tests/support/temp_dir.h"

namespace mobrelle {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Builds a QString from a UTF-8 literal; used for every expected text that carries accented
// letters.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// Two accounts: "Maison" without exclusive recipients and options 0, "Bureau" with a rule and an
// action that is not one of "Rdg".
constexpr char kIni[] =
    "[Mobrelle]\r\nVersion=Mobrelle V 3.8.0.00\r\n"
    "[Maison]\r\nPop3ID=alice\r\nPop3Mail=pop.maison.test\r\nIntervalle=300\r\nTypeRejet=0\r\nNatureRejet=0\r\n"
    "Pop3APOP=1\r\n"
    "[Bureau]\r\nPop3ID=bob\r\nPop3Mail=pop.bureau.test\r\nIntervalle=600\r\nDestUnique=bureau.test,jean,paul\r\n"
    "TypeRejet=7\r\nNatureRejet=13\r\nPop3Demar=0\r\n";

// Fixture shared by every test here, including the parameterised refusals.
class TForm2Test : public ::testing::Test {
 public:
  // The INI must be written before AppCore reads it. LoadAll with this order makes Maison row 0
  // and Bureau row 1, which PrepareModify(0/1) and PrepareDelete(1) rely on. A newly created
  // account therefore lands at row 2.
  void SetUp() override {
    WriteFileBytes(dir.File("Mobrelle.ini"), kIni);
    core = std::make_unique<AppCore>(dir.File("Mobrelle.ini"));
    core->Mailboxes.LoadAll({"Maison", "Bureau"});
    form = std::make_unique<TForm2>(*core);
    // Stored as "title | text", the same shape as Refusal::message and the kError prefixes.
    form->ShowError = [this](const QString& title, const QString& text) { errors.push_back(title + " | " + text); };
    form->Beep = [this] { ++beeps; };
    form->OnMailboxCountChanged = [this] { ++countChanges; };
  }

  // Looks a child up by object name. A missing widget records a failure naming it and returns
  // null; the test is not stopped there.
  template <typename T = QWidget>
  T* W(const char* name) {
    T* w = form->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QLineEdit* E(const char* name) { return W<QLineEdit>(name); }
  QPushButton* B(const char* name) { return W<QPushButton>(name); }
  QCheckBox* C(const char* name) { return W<QCheckBox>(name); }
  QListWidget* List() { return W<QListWidget>("ListBoxAdresseExcl"); }

  // Activates the form and waits until it is exposed so that focus and key events reach it. A
  // failed ASSERT here ends only this helper, not the calling test.
  void Show() {
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }
  // Selecting everything first makes the typed text replace the old contents. Empty text is sent
  // as Delete on that selection, because keyClicks with nothing would leave the old text in place.
  // Keys go through the field, so its input filtering applies, as the bracket and domain tests
  // show.
  void Type(const char* field, const QString& text) {
    QLineEdit* e = E(field);
    e->setFocus();
    e->selectAll();
    if (text.isEmpty())
      QTest::keyClick(e, Qt::Key_Delete);
    else
      QTest::keyClicks(e, text);
  }
  // A create that passes every check, before one field is spoilt.
  void FillValidCreate() {
    // The mode is set before showing. Edit5 (the interval) is left as PrepareCreate fills it,
    // which other tests show passes the checks.
    form->PrepareCreate();
    Show();
    Type("EditLibelleBoite", "Vacances");
    Type("Edit1", "pop.vacances.test");
    Type("Edit2", "carole");
    Type("Edit3", "secret");
    Type("Edit4", "secret");
  }
  // A click on the box itself, where the user clicks.
  void Tick(const char* name) {
    // Clicks 6 pixels from the left edge at mid-height, on the indicator, rather than QTest's
    // default of the widget's centre.
    QAbstractButton* box = W<QAbstractButton>(name);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
  }
  // The visible texts that do not get the width they need.
  QStringList CutTexts() {
    // Gathers labels, buttons and group boxes visible within the form whose width is below their
    // minimum size hint. Widgets with an Ignored horizontal policy are skipped, since their hint
    // does not bind their width. Object names are returned so a failure shows which widget is cut.
    QStringList cut;
    for (QWidget* w : form->findChildren<QWidget*>()) {
      if (!w->isVisibleTo(form.get()) || w->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored) continue;
      if (!qobject_cast<QLabel*>(w) && !qobject_cast<QAbstractButton*>(w) && !qobject_cast<QGroupBox*>(w)) continue;
      if (w->width() < w->minimumSizeHint().width()) cut << w->objectName();
    }
    return cut;
  }
  // BitBtn1 is the add button beside the address field.
  void AddAddress(const QString& text) {
    Type("EditAdresseExcl", text);
    QTest::mouseClick(B("BitBtn1"), Qt::LeftButton);
  }
  // Empty when no widget in the form has focus.
  QString Focused() { return form->focusWidget() ? form->focusWidget()->objectName() : QString(); }
  // Raw bytes, so refusal tests can compare the whole file before and after OK.
  std::string Ini() { return ReadFileBytes(dir.File("Mobrelle.ini")); }
  std::string Key(const std::string& section, const std::string& key) {
    return core->Ini.ReadString(section, key, "<none>");
  }

  TempDir dir;
  std::unique_ptr<AppCore> core;
  std::unique_ptr<TForm2> form;
  QStringList errors;
  int beeps = 0;
  int countChanges = 0;
};

TEST_F(TForm2Test, CreateWritesTheAccountWithItsExclusiveRecipients) {
  FillValidCreate();
  EXPECT_EQ(form->windowTitle(), U("Mobrelle - Créer une boîte"));
  EXPECT_EQ(B("BtnOk")->text(), U("Créer"));
  EXPECT_TRUE(B("BtnOk")->isDefault());
  // Interval in seconds, written back as Intervalle.
  Type("Edit5", "120");
  Tick("CheckBoxAPOP");
  QTest::mouseClick(B("BtnAvance"), Qt::LeftButton);
  Type("EditDomaine", "vacances.test");
  AddAddress("carole@vacances.test");
  // While an address waits, Enter adds it.
  Type("EditAdresseExcl", "marc");
  EXPECT_TRUE(B("BitBtn1")->isDefault());
  QTest::keyClick(E("EditAdresseExcl"), Qt::Key_Return);
  ASSERT_EQ(List()->count(), 2);
  EXPECT_TRUE(B("BtnOk")->isDefault());
  // Index 1 is stored as TypeRejet "1".
  W<QComboBox>("ComboBoxTypeRej")->setCurrentIndex(1);
  Tick("CheckBoxExcl2");
  Tick("RB2AutreDomaine");

  QTest::mouseClick(B("BtnOk"), Qt::LeftButton);
  EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
  EXPECT_EQ(form->result(), QDialog::Accepted);
  EXPECT_EQ(countChanges, 1);
  ASSERT_EQ(core->Mailboxes.Count(), 3);
  EXPECT_EQ(core->Mailboxes.Caption(2), "Vacances");
  EXPECT_EQ(Key("Vacances", "Pop3ID"), "carole");
  EXPECT_EQ(Key("Vacances", "Pop3Mail"), "pop.vacances.test");
  EXPECT_EQ(Key("Vacances", "Intervalle"), "120");
  // The domain comes first, then each recipient in list order, comma-separated, the same layout as
  // Bureau's stored value.
  EXPECT_EQ(Key("Vacances", "DestUnique"), "vacances.test,carole,marc");
  EXPECT_EQ(Key("Vacances", "TypeRejet"), "1");
  EXPECT_EQ(Key("Vacances", "NatureRejet"), "13");  // 1 + 4 + 8
  EXPECT_EQ(Key("Vacances", "Pop3APOP"), "1");
  EXPECT_EQ(core->Mailboxes.Record(2).Pop3Mdp, "secret");
  // A non-zero interval starts the new account's timer; TextsAreTakenAsTyped shows that 0 leaves
  // it stopped.
  EXPECT_TRUE(core->Mailboxes.Record(2).Timer->isActive());
}

// One way to make an otherwise valid create fail: the spoiling step, the single expected message,
// and the object name that must hold focus afterwards.
struct Refusal {
  const char* name;
  std::function<void(TForm2Test&)> spoil;
  QString message;  // "title | text"
  QString focus;
};

// gtest prints a parameter with this overload, so failures show the case name instead of the
// struct's bytes.
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class TForm2RefusalTest : public TForm2Test, public ::testing::WithParamInterface<Refusal> {};

// The INI snapshot is taken after spoiling but before OK, so only OK's effect is compared. The
// count of 2 and the zero count changes show that neither the file nor the core list was touched.
TEST_P(TForm2RefusalTest, RefusesKeepsTheDialogOpenAndWritesNothing) {
  FillValidCreate();
  GetParam().spoil(*this);
  const std::string before = Ini();
  QTest::mouseClick(B("BtnOk"), Qt::LeftButton);
  EXPECT_EQ(errors, QStringList{GetParam().message});
  EXPECT_EQ(Focused(), GetParam().focus);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(Ini(), before);
  EXPECT_EQ(core->Mailboxes.Count(), 2);
  EXPECT_EQ(countChanges, 0);
}

// Title used by the field checks.
const QString kError = "Erreur | ";
// Title used by the recipient-rule checks, write failures and the listed-messages refusal.
const QString kMailboxError = "Mobrelle - Erreur | ";

// Names are case-insensitive on duplicates and on the reserved names. An interval too large to be
// a number gets the same message as letters.
INSTANTIATE_TEST_SUITE_P(
    OkChecks, TForm2RefusalTest,
    ::testing::Values(
        Refusal{"DuplicateLabelAnyCase", [](TForm2Test& t) { t.Type("EditLibelleBoite", "mAISON"); },
                kError + U("Une boîte du nom de 'mAISON' existe déjà"), "EditLibelleBoite"},
        Refusal{"ReservedSettingsLabel", [](TForm2Test& t) { t.Type("EditLibelleBoite", "mobrelle"); },
                kError + U("Ce nom est réservé aux réglages de Mobrelle : choisissez-en un autre"),
                "EditLibelleBoite"},
        Refusal{"ReservedJokersLabel", [](TForm2Test& t) { t.Type("EditLibelleBoite", "JOKERPERSO"); },
                kError + U("Ce nom est réservé aux réglages de Mobrelle : choisissez-en un autre"),
                "EditLibelleBoite"},
        Refusal{"LabelWithEdgeSpaces", [](TForm2Test& t) { t.Type("EditLibelleBoite", " Vacances"); },
                kError + U("Le libellé ne doit ni commencer ni finir par un espace"), "EditLibelleBoite"},
        Refusal{"PasswordsDiffer", [](TForm2Test& t) { t.Type("Edit4", "secrets"); },
                kError + U("Les 2 mots de passe doivent être identiques"), "Edit3"},
        Refusal{"EmptyServer", [](TForm2Test& t) { t.Type("Edit1", ""); },
                kError + U("Tous les champs doivent être remplis"), "Edit1"},
        Refusal{"EmptyPasswords",
                [](TForm2Test& t) {
                  // With both fields empty, focus goes to the first one, Edit3.
                  t.Type("Edit3", "");
                  t.Type("Edit4", "");
                },
                kError + U("Tous les champs doivent être remplis"), "Edit3"},
        Refusal{"EmptyInterval", [](TForm2Test& t) { t.Type("Edit5", ""); },
                kError + U("Tous les champs doivent être remplis"), "Edit5"},
        Refusal{"IntervalWithLetters", [](TForm2Test& t) { t.Type("Edit5", "3OO"); },
                kError + U("Le champ \"Intervalle\" doit être numérique"), "Edit5"},
        Refusal{"IntervalTooLarge", [](TForm2Test& t) { t.Type("Edit5", "99999999999"); },
                kError + U("Le champ \"Intervalle\" doit être numérique"), "Edit5"},
        Refusal{"DomainWithoutRecipient",
                [](TForm2Test& t) {
                  // The advanced part is opened to type the domain, then closed again.
                  QTest::mouseClick(t.B("BtnAvance"), Qt::LeftButton);
                  t.Type("EditDomaine", "vacances.test");
                  // The advanced part hidden again: the refusal shows it to reach the field.
                  QTest::mouseClick(t.B("BtnAvance"), Qt::LeftButton);
                },
                kMailboxError + U("Il faut spécifier au moins une adresse de destinataire"), "EditAdresseExcl"},
        Refusal{"RecipientsWithoutDomain",
                [](TForm2Test& t) {
                  // The address field is enabled only while a domain is set, so the domain is
                  // typed first and emptied only after the address is listed.
                  QTest::mouseClick(t.B("BtnAvance"), Qt::LeftButton);
                  t.Type("EditDomaine", "vacances.test");
                  t.AddAddress("carole");
                  t.Type("EditDomaine", "");
                },
                kMailboxError + U("Le domaine n'est pas spécifié alors qu'il y a des destinataires"),
                "EditDomaine"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// A second AppCore and editor of its own. LoadAll is never called on them, so the expected count
// is 0.
TEST_F(TForm2Test, AFileThatCannotBeWrittenIsReportedAndTheDialogStaysOpen) {
  // The configuration file's folder is gone: the create must not pass for done.
  AppCore lost(dir.File("gone/Mobrelle.ini"));
  // Its hooks are set locally; the fixture's recorders belong to the fixture's form.
  TForm2 editor(lost);
  QStringList shown;
  editor.ShowError = [&](const QString& title, const QString& text) { shown << title + " | " + text; };
  int changes = 0;
  editor.OnMailboxCountChanged = [&] { ++changes; };
  editor.PrepareCreate();
  editor.show();
  // setText instead of Type, because the editor is shown but not waited on. The interval keeps its
  // create default.
  for (auto [name, text] : {std::pair{"EditLibelleBoite", "Vacances"}, {"Edit1", "h"}, {"Edit2", "u"},
                            {"Edit3", "p"}, {"Edit4", "p"}})
    editor.findChild<QLineEdit*>(name)->setText(text);
  // Exactly one message, starting with the write failure, while the dialog stays open and no count
  // change is reported.
  QTest::mouseClick(editor.findChild<QPushButton*>("BtnOk"), Qt::LeftButton);
  ASSERT_EQ(shown.size(), 1);
  EXPECT_TRUE(shown[0].startsWith(kMailboxError + U("Impossible d'écrire"))) << shown[0].toStdString();
  EXPECT_TRUE(editor.isVisible());
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(lost.Mailboxes.Count(), 0);
}

// Bureau is row 1.
TEST_F(TForm2Test, DuplicateRefusalRestoresTheRememberedLabelSelected) {
  ASSERT_TRUE(form->PrepareModify(1, false));
  Show();
  Type("EditLibelleBoite", "bureau");  // only the case changed: its own row matches
  // After the refusal the field is reset to the label remembered at PrepareModify and fully
  // selected, ready to be typed over.
  QTest::mouseClick(B("BtnOk"), Qt::LeftButton);
  EXPECT_EQ(errors, QStringList{kError + U("Une boîte du nom de 'bureau' existe déjà")});
  EXPECT_EQ(E("EditLibelleBoite")->text(), QString("Bureau"));
  EXPECT_EQ(E("EditLibelleBoite")->selectedText(), QString("Bureau"));
}

// The second create reuses the same form after the first was accepted.
TEST_F(TForm2Test, TextsAreTakenAsTyped) {
  // No check of the server's form, any integer as interval (0: never polled).
  FillValidCreate();
  Type("EditLibelleBoite", "ma maison");
  Type("Edit1", "pas un serveur");
  Type("Edit5", "0");
  QTest::mouseClick(B("BtnOk"), Qt::LeftButton);
  EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
  ASSERT_EQ(core->Mailboxes.Count(), 3);
  EXPECT_EQ(core->Mailboxes.Caption(2), "ma maison");
  EXPECT_FALSE(core->Mailboxes.Record(2).Timer->isActive());

  // A negative interval also passes and is written as typed.
  form->PrepareCreate();
  Type("EditLibelleBoite", "Negatif");
  Type("Edit1", "h");
  Type("Edit2", "u");
  Type("Edit3", "p");
  Type("Edit4", "p");
  Type("Edit5", "-30");
  QTest::mouseClick(B("BtnOk"), Qt::LeftButton);
  EXPECT_TRUE(errors.isEmpty());
  EXPECT_EQ(Key("Negatif", "Intervalle"), "-30");
}

// Modify fills every field from Bureau's section.
TEST_F(TForm2Test, ModifyFillsFromTheAccountAndMendsCorruptValues) {
  ASSERT_TRUE(form->PrepareModify(1, false));
  EXPECT_EQ(form->windowTitle(), U("Mobrelle - Modifier une boîte"));
  EXPECT_EQ(B("BtnOk")->text(), QString("Modifier"));
  EXPECT_EQ(form->EditedRow(), 1);
  EXPECT_EQ(E("EditLibelleBoite")->text(), QString("Bureau"));
  EXPECT_EQ(E("Edit1")->text(), QString("pop.bureau.test"));
  EXPECT_EQ(E("Edit2")->text(), QString("bob"));
  EXPECT_EQ(E("Edit5")->text(), QString("600"));
  EXPECT_EQ(E("EditDomaine")->text(), QString("bureau.test"));
  ASSERT_EQ(List()->count(), 2);
  EXPECT_EQ(List()->item(1)->text(), QString("paul"));
  EXPECT_EQ(W<QComboBox>("ComboBoxTypeRej")->currentIndex(), 2);  // letter not in "Rdg"
  EXPECT_TRUE(C("CheckBoxExcl1")->isChecked());                   // 13 = 1 + 4 + 8
  EXPECT_TRUE(W<QRadioButton>("RB1MemeDomaine")->isChecked());
  EXPECT_TRUE(C("CheckBoxExcl2")->isChecked());
  EXPECT_TRUE(W<QRadioButton>("RB2AutreDomaine")->isChecked());
  EXPECT_EQ(W<QRadioButton>("RB1MemeDomaine")->text(), QString("Pour le domaine @bureau.test"));
  // Bureau stores Pop3Demar=0.
  EXPECT_FALSE(C("CheckBox1")->isChecked());
  // A stored rule opens the advanced part, so the form takes at least the advanced height.
  EXPECT_TRUE(form->AdvancedShown());
  EXPECT_GE(form->height(), 547);
  EXPECT_TRUE(W("ComboBoxTypeRej")->isEnabled());
  // The remove button waits for a selection in the list.
  EXPECT_FALSE(B("BitBtn2")->isEnabled());

  // No rule: advanced part hidden, action 2 whatever is stored, options 1 for a stored 0.
  ASSERT_TRUE(form->PrepareModify(0, false));
  EXPECT_EQ(E("EditDomaine")->text(), QString());
  EXPECT_EQ(List()->count(), 0);
  EXPECT_EQ(W<QComboBox>("ComboBoxTypeRej")->currentIndex(), 2);
  EXPECT_TRUE(C("CheckBoxExcl1")->isChecked());
  EXPECT_FALSE(C("CheckBoxExcl2")->isChecked());
  // From Maison's Pop3APOP=1.
  EXPECT_TRUE(C("CheckBoxAPOP")->isChecked());
  EXPECT_FALSE(form->AdvancedShown());
  EXPECT_GE(form->height(), 240);
  EXPECT_LT(form->height(), 547);
  EXPECT_FALSE(W("ComboBoxTypeRej")->isEnabled());
  // Without recipients the rule options stay disabled.
  EXPECT_FALSE(W("Panel2")->isEnabled());
}

// Opening a modify stops the account's timer, and OK restarts it.
TEST_F(TForm2Test, ModifyKeepingTheLabelWritesTheSection) {
  ASSERT_TRUE(form->PrepareModify(0, false));
  Show();
  EXPECT_FALSE(core->Mailboxes.Record(0).Timer->isActive());
  Type("Edit2", "alice2");
  QTest::mouseClick(B("BtnOk"), Qt::LeftButton);
  EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
  EXPECT_EQ(form->result(), QDialog::Accepted);
  EXPECT_EQ(Key("Maison", "Pop3ID"), "alice2");
  EXPECT_TRUE(core->Mailboxes.Record(0).Timer->isActive());

  // A new label renames the section.
  ASSERT_TRUE(form->PrepareModify(0, false));
  Show();
  Type("EditLibelleBoite", "Domicile");
  QTest::mouseClick(B("BtnOk"), Qt::LeftButton);
  EXPECT_TRUE(errors.isEmpty());
  EXPECT_FALSE(core->Ini.SectionExists("Maison"));
  EXPECT_EQ(Key("Domicile", "Pop3ID"), "alice2");
}

// The LanguageChange event is sent straight to the form. Retranslation must keep the modify title
// and button, the "<<" state of the open advanced part, the typed interval, the domain inside the
// radio text and the combo's index.
TEST_F(TForm2Test, ALanguageChangeKeepsTheModeAndTheTypedFields) {
  ASSERT_TRUE(form->PrepareModify(1, false));
  Show();
  Type("Edit5", "45");
  QEvent change(QEvent::LanguageChange);
  QApplication::sendEvent(form.get(), &change);
  EXPECT_EQ(form->windowTitle(), U("Mobrelle - Modifier une boîte"));
  EXPECT_EQ(B("BtnOk")->text(), QString("Modifier"));
  EXPECT_EQ(B("BtnAvance")->text(), U("Avancé <<"));
  EXPECT_EQ(E("Edit5")->text(), QString("45"));
  EXPECT_EQ(W<QRadioButton>("RB2MemeDomaine")->text(), QString("Pour le domaine @bureau.test"));
  EXPECT_EQ(W<QComboBox>("ComboBoxTypeRej")->currentIndex(), 2);
}

// Modify enables the startup box only when RecenseDemar is set; when disabled it is still shown.
// Create enables it either way.
TEST_F(TForm2Test, StartupCheckBoxFollowsTheCensusSettingInModifyOnly) {
  core->Settings.RecenseDemar = false;
  ASSERT_TRUE(form->PrepareModify(0, false));
  EXPECT_FALSE(C("CheckBox1")->isEnabled());
  EXPECT_FALSE(C("CheckBox1")->isHidden());
  // Leaves modify mode before the create.
  form->reject();
  form->PrepareCreate();
  EXPECT_TRUE(C("CheckBox1")->isEnabled());
  core->Settings.RecenseDemar = true;
  ASSERT_TRUE(form->PrepareModify(0, false));
  EXPECT_TRUE(C("CheckBox1")->isEnabled());
}

// In delete mode every field is read-only or disabled, so the click and the typed "x" change
// nothing. Cancel is the default button.
TEST_F(TForm2Test, DeleteIsReadOnlyDefaultsToCancelAndDeletesWithoutQuestion) {
  ASSERT_TRUE(form->PrepareDelete(1, false));
  Show();
  EXPECT_EQ(form->windowTitle(), U("Mobrelle - Supprimer une boîte"));
  EXPECT_EQ(B("BtnOk")->text(), QString("Supprimer"));
  EXPECT_TRUE(B("BtnCancel")->isDefault());
  EXPECT_FALSE(B("BtnOk")->isDefault());
  for (const char* name : {"EditLibelleBoite", "Edit1", "Edit2", "Edit3", "Edit4", "Edit5"})
    EXPECT_TRUE(E(name)->isReadOnly()) << name;
  EXPECT_FALSE(C("CheckBox1")->isEnabled());
  EXPECT_FALSE(C("CheckBoxAPOP")->isEnabled());
  EXPECT_FALSE(W("GroupBox2")->isEnabled());
  EXPECT_FALSE(W("ComboBoxTypeRej")->isEnabled());
  QTest::mouseClick(C("CheckBox1"), Qt::LeftButton);
  EXPECT_FALSE(C("CheckBox1")->isChecked());
  QTest::keyClicks(E("Edit1"), "x");
  EXPECT_EQ(E("Edit1")->text(), QString("pop.bureau.test"));

  // OK deletes at once: no hook is called before Bureau's section and row go, and Maison stays.
  QTest::mouseClick(B("BtnOk"), Qt::LeftButton);
  EXPECT_TRUE(errors.isEmpty());
  EXPECT_EQ(form->result(), QDialog::Accepted);
  EXPECT_EQ(countChanges, 1);
  EXPECT_EQ(core->Mailboxes.Count(), 1);
  EXPECT_FALSE(core->Ini.SectionExists("Bureau"));
  EXPECT_TRUE(core->Ini.SectionExists("Maison"));

  // The next create opens editable again.
  form->PrepareCreate();
  EXPECT_FALSE(E("Edit1")->isReadOnly());
  EXPECT_TRUE(W("GroupBox2")->isEnabled());
  EXPECT_TRUE(B("BtnOk")->isDefault());
}

// Six runs (three ways out, each in modify and delete) on the same form and Bureau's row. Each
// must stop the timer while open, restart it on leaving, return Rejected and leave the file
// byte-identical.
TEST_F(TForm2Test, LeavingWithoutOkRestartsTheTimer) {
  const std::vector<std::pair<const char*, std::function<void(TForm2&)>>> ways = {
      {"Cancel", [this](TForm2&) { QTest::mouseClick(B("BtnCancel"), Qt::LeftButton); }},
      {"Esc", [](TForm2& f) { QTest::keyClick(&f, Qt::Key_Escape); }},
      {"CloseBox", [](TForm2& f) { f.close(); }}};
  for (const auto& [name, leave] : ways)
    for (bool del : {false, true}) {
      SCOPED_TRACE(std::string(name) + (del ? " delete" : " modify"));
      const std::string before = Ini();
      ASSERT_TRUE(del ? form->PrepareDelete(1, false) : form->PrepareModify(1, false));
      Show();
      EXPECT_FALSE(core->Mailboxes.Record(1).Timer->isActive());
      leave(*form);
      EXPECT_FALSE(form->isVisible());
      EXPECT_EQ(form->result(), QDialog::Rejected);
      EXPECT_TRUE(core->Mailboxes.Record(1).Timer->isActive());
      EXPECT_EQ(Ini(), before);
    }
}

TEST_F(TForm2Test, AccountWithListedMessagesCannotBeEdited) {
  // A true second argument means the account has listed messages. Both prepares then refuse with
  // the same message and leave row 0's timer running.
  EXPECT_FALSE(form->PrepareModify(0, true));
  EXPECT_FALSE(form->PrepareDelete(0, true));
  EXPECT_EQ(errors, QStringList(2, kMailboxError + U("Opération impossible car des messages existent pour cette boîte")));
  EXPECT_TRUE(core->Mailboxes.Record(0).Timer->isActive());
}

// Covers the domain and address fields and the enabling that follows from them.
TEST_F(TForm2Test, DomainAndAddressFieldRules) {
  form->PrepareCreate();
  Show();
  QTest::mouseClick(B("BtnAvance"), Qt::LeftButton);
  // Before a domain is set, neither the address field nor the action combo can be used.
  EXPECT_FALSE(E("EditAdresseExcl")->isEnabled());
  EXPECT_FALSE(W("ComboBoxTypeRej")->isEnabled());

  // A whole address in the domain field leaves its domain, in lower case; no comma gets in.
  Type("EditDomaine", "Jean.Dupont@Exemple.FR");
  EXPECT_EQ(E("EditDomaine")->text(), QString("exemple.fr"));
  QTest::keyClicks(E("EditDomaine"), ",x");
  EXPECT_EQ(E("EditDomaine")->text(), QString("exemple.frx"));
  Type("EditDomaine", "exemple.fr");
  EXPECT_EQ(W<QRadioButton>("RB2MemeDomaine")->text(), QString("Pour le domaine @exemple.fr"));
  EXPECT_TRUE(E("EditAdresseExcl")->isEnabled());
  // The add button stays disabled while the address field is empty.
  EXPECT_FALSE(B("BitBtn1")->isEnabled());

  // A whole address in the address field adds its local part; the field keeps the focus.
  AddAddress("Paul@ailleurs.fr");
  ASSERT_EQ(List()->count(), 1);
  EXPECT_EQ(List()->item(0)->text(), QString("paul"));
  EXPECT_EQ(E("EditAdresseExcl")->text(), QString());
  EXPECT_EQ(Focused(), QString("EditAdresseExcl"));
  EXPECT_TRUE(W("ComboBoxTypeRej")->isEnabled());
  EXPECT_TRUE(W("Panel2")->isEnabled());
  EXPECT_TRUE(W("Panel3")->isEnabled());

  // Twice the same: a beep, the list unchanged. Only "@...": nothing.
  AddAddress("paul");
  EXPECT_EQ(beeps, 1);
  AddAddress("@exemple.fr");
  EXPECT_EQ(List()->count(), 1);

  // Removing the last entry puts it back in the field and disables the options again.
  EXPECT_FALSE(B("BitBtn2")->isEnabled());
  List()->item(0)->setSelected(true);
  EXPECT_TRUE(B("BitBtn2")->isEnabled());
  QTest::mouseClick(B("BitBtn2"), Qt::LeftButton);
  EXPECT_EQ(List()->count(), 0);
  EXPECT_EQ(E("EditAdresseExcl")->text(), QString("paul"));
  EXPECT_FALSE(B("BitBtn2")->isEnabled());
  EXPECT_FALSE(W("ComboBoxTypeRej")->isEnabled());
  EXPECT_FALSE(W("Panel2")->isEnabled());

  // Emptying the domain disables the address field and its button.
  Type("EditDomaine", "");
  EXPECT_FALSE(E("EditAdresseExcl")->isEnabled());
  EXPECT_FALSE(B("BitBtn1")->isEnabled());
  EXPECT_TRUE(B("BtnOk")->isDefault());
}

// Brackets are dropped as typed; labels become section names, whose headers are written in
// brackets.
TEST_F(TForm2Test, LabelFieldRefusesBrackets) {
  form->PrepareCreate();
  Show();
  Type("EditLibelleBoite", "[Boite]");
  EXPECT_EQ(E("EditLibelleBoite")->text(), QString("Boite"));
}

// Unticking the only ticked rule box ticks the other, so at least one always stays ticked.
TEST_F(TForm2Test, TheTwoRuleBoxesAreNeverBothUnticked) {
  form->PrepareCreate();
  Show();
  QTest::mouseClick(B("BtnAvance"), Qt::LeftButton);
  Type("EditDomaine", "exemple.fr");
  AddAddress("jean");
  QCheckBox* one = C("CheckBoxExcl1");
  QCheckBox* two = C("CheckBoxExcl2");
  ASSERT_TRUE(one->isChecked());
  ASSERT_FALSE(two->isChecked());
  QTest::mouseClick(one, Qt::LeftButton);
  EXPECT_FALSE(one->isChecked());
  EXPECT_TRUE(two->isChecked());
  QTest::mouseClick(two, Qt::LeftButton);
  EXPECT_FALSE(two->isChecked());
  EXPECT_TRUE(one->isChecked());
  QTest::mouseClick(two, Qt::LeftButton);  // both ticked is fine
  EXPECT_TRUE(one->isChecked() && two->isChecked());
}

// Opening the advanced part grows only the height; closing it returns exactly to the collapsed
// size.
TEST_F(TForm2Test, AdvancedButtonTogglesThePartAndNoTextIsCut) {
  // The designed 395 x 240 and 547, or larger when the fonts need more room.
  ASSERT_TRUE(form->PrepareModify(1, false));
  Show();
  EXPECT_TRUE(W("GroupBox2")->isVisible());
  EXPECT_GE(form->width(), 395);
  EXPECT_GE(form->height(), 547);
  EXPECT_EQ(CutTexts(), QStringList());
  form->reject();

  form->PrepareCreate();
  Show();
  const QSize hidden = form->size();
  EXPECT_GE(hidden.width(), 395);
  EXPECT_GE(hidden.height(), 240);
  EXPECT_EQ(B("BtnAvance")->text(), U("Avancé >>"));
  EXPECT_FALSE(W("GroupBox2")->isVisible());
  EXPECT_EQ(CutTexts(), QStringList());
  QTest::mouseClick(B("BtnAvance"), Qt::LeftButton);
  EXPECT_GE(form->height(), 547);
  EXPECT_EQ(form->width(), hidden.width());
  EXPECT_EQ(B("BtnAvance")->text(), U("Avancé <<"));
  EXPECT_TRUE(W("GroupBox2")->isVisible());
  EXPECT_EQ(CutTexts(), QStringList());
  QTest::mouseClick(B("BtnAvance"), Qt::LeftButton);
  EXPECT_EQ(form->size(), hidden);
  EXPECT_EQ(B("BtnAvance")->text(), U("Avancé >>"));
}

// The button and F1 in any field both call OpenHelp with the same page and anchor. A null OpenHelp
// makes the button do nothing.
TEST_F(TForm2Test, HelpOpensTheSettingsPageFromTheButtonAndF1) {
  QStringList opened;
  form->OpenHelp = [&](const QString& page, const QString& anchor) { opened << page + anchor; };
  form->PrepareCreate();
  Show();
  QTest::mouseClick(B("BtnAide"), Qt::LeftButton);
  QTest::keyClick(E("EditLibelleBoite"), Qt::Key_F1);
  EXPECT_EQ(opened, QStringList(2, "parametrage.html#comment_inscrire"));
  form->OpenHelp = nullptr;
  QTest::mouseClick(B("BtnAide"), Qt::LeftButton);  // nothing to open yet: nothing happens
}

// A new account defaults to security index 2 on port 995. No Pop3Port key is written, because 995
// is that security's default.
TEST_F(TForm2Test, ANewMailboxIsWrittenWithTlsOnTheDefaultPort) {
  FillValidCreate();
  QComboBox* security = W<QComboBox>("ComboBoxSecurite");
  EXPECT_EQ(security->currentIndex(), 2);
  EXPECT_EQ(security->currentText(), U("SSL/TLS"));
  EXPECT_EQ(E("EditPort")->text(), U("995"));
  EXPECT_FALSE(security->isVisible());  // the advanced part holds it
  QTest::mouseClick(B("BtnAvance"), Qt::LeftButton);
  EXPECT_TRUE(security->isVisible());
  // The certificate row stays hidden while no certificate is trusted.
  EXPECT_FALSE(W("EditEmpreinte")->isVisibleTo(form.get()));
  // Beside the password fields: the advanced height is not exceeded and no text is cut.
  EXPECT_LE(form->minimumSizeHint().height(), 547);
  EXPECT_EQ(CutTexts(), QStringList());
  QTest::mouseClick(B("BtnOk"), Qt::LeftButton);
  EXPECT_EQ(errors, QStringList());
  EXPECT_EQ(Key("Vacances", "Pop3Securite"), "2");
  EXPECT_EQ(Key("Vacances", "Pop3Port"), "<none>");  // the default follows the security
}

// Trace of the steps: security 0 and 1 give 110 and 2 gives 995 while the port still holds a
// default. A typed 2995 survives the switch to 2. Emptying the field lets security 1 refill 110.
TEST_F(TForm2Test, SecurityChangeMovesADefaultPortAndKeepsATypedOne) {
  FillValidCreate();
  QTest::mouseClick(B("BtnAvance"), Qt::LeftButton);
  QComboBox* security = W<QComboBox>("ComboBoxSecurite");
  ASSERT_TRUE(security->isVisible());
  struct Step {
    int security;
    const char* typed;  // typed into the port field before the change, or null
    const char* port;   // the port field after it
  };
  for (const Step& step : {Step{0, nullptr, "110"}, Step{1, nullptr, "110"}, Step{2, nullptr, "995"},
                           Step{0, "2995", "2995"}, Step{2, nullptr, "2995"}, Step{1, "", "110"}}) {
    if (step.typed) Type("EditPort", U(step.typed));
    security->setCurrentIndex(step.security);
    EXPECT_EQ(E("EditPort")->text(), U(step.port)) << "security " << step.security;
  }
  Type("EditPort", "1995");
  QTest::mouseClick(B("BtnOk"), Qt::LeftButton);
  EXPECT_EQ(errors, QStringList());
  EXPECT_EQ(Key("Vacances", "Pop3Securite"), "1");
  EXPECT_EQ(Key("Vacances", "Pop3Port"), "1995");

  // Modifying back to the security's default port erases the key.
  ASSERT_TRUE(form->PrepareModify(2, false));
  Show();
  EXPECT_EQ(W<QComboBox>("ComboBoxSecurite")->currentIndex(), 1);
  EXPECT_EQ(E("EditPort")->text(), U("1995"));
  Type("EditPort", "110");
  QTest::mouseClick(B("BtnOk"), Qt::LeftButton);
  EXPECT_EQ(errors, QStringList());
  EXPECT_EQ(Key("Vacances", "Pop3Port"), "<none>");
}

// Each bad port opens the advanced part to focus EditPort and writes nothing. reject ends each
// round so the next FillValidCreate starts clean.
TEST_F(TForm2Test, APortOutsideOneTo65535IsRefusedInTheAdvancedPart) {
  for (const char* bad : {"0", "65536", "99x", "-5"}) {
    errors.clear();
    FillValidCreate();
    Type("EditPort", U(bad));
    QTest::mouseClick(B("BtnOk"), Qt::LeftButton);
    EXPECT_EQ(errors, QStringList{U("Erreur | Le port doit être un nombre de 1 à 65535")}) << bad;
    EXPECT_TRUE(form->isVisible()) << bad;
    EXPECT_TRUE(form->AdvancedShown()) << bad;
    EXPECT_EQ(Focused(), "EditPort") << bad;
    EXPECT_EQ(Key("Vacances", "Pop3Securite"), "<none>") << bad;
    form->reject();
  }
}

// TrustCertificate writes Pop3Empreinte at once.
TEST_F(TForm2Test, TheTrustedCertificateIsShownAndForgottenOnOk) {
  const std::string fingerprint(64, 'a');
  ASSERT_TRUE(core->Mailboxes.TrustCertificate(0, fingerprint));
  ASSERT_EQ(Key("Maison", "Pop3Empreinte"), fingerprint);

  // Cancelled: the certificate stays trusted.
  ASSERT_TRUE(form->PrepareModify(0, false));
  Show();
  QTest::mouseClick(B("BtnAvance"), Qt::LeftButton);
  QLineEdit* shown = E("EditEmpreinte");
  EXPECT_TRUE(shown->isVisible());
  EXPECT_TRUE(shown->isReadOnly());
  EXPECT_EQ(shown->text(), QString::fromStdString(fingerprint));
  // The only row that grows the dialog, and only while there is a certificate to forget.
  EXPECT_LE(form->height(), 547 + 40);
  EXPECT_EQ(CutTexts(), QStringList());
  // Forgetting hides the row and shrinks the dialog, but cancelling keeps the key.
  const int grown = form->height();
  QTest::mouseClick(B("BtnOublierEmpreinte"), Qt::LeftButton);
  EXPECT_FALSE(shown->isVisible());
  EXPECT_LT(form->height(), grown);
  form->reject();
  EXPECT_EQ(Key("Maison", "Pop3Empreinte"), fingerprint);

  ASSERT_TRUE(form->PrepareModify(0, false));
  Show();
  EXPECT_EQ(E("EditEmpreinte")->text(), QString::fromStdString(fingerprint));
  QTest::mouseClick(B("BtnOublierEmpreinte"), Qt::LeftButton);
  // Forgetting takes effect only on OK. It erases the key and clears the client's trusted
  // fingerprint, while security and port keep their absent defaults.
  QTest::mouseClick(B("BtnOk"), Qt::LeftButton);
  EXPECT_EQ(errors, QStringList());
  EXPECT_EQ(Key("Maison", "Pop3Empreinte"), "<none>");
  EXPECT_TRUE(core->Mailboxes.Record(0).Client->TrustedFingerprint.empty());
  EXPECT_EQ(Key("Maison", "Pop3Securite"), "<none>");  // the account stays plain on 110
  EXPECT_EQ(Key("Maison", "Pop3Port"), "<none>");
}

}  // namespace
}  // namespace mobrelle
