/*
 * Tests the status bar in two layers: first the functions that split log lines, panel texts and
 * hints into styled pieces, and the panel-width rule; then a StatusBarView placed on a
 * QMainWindow's status bar and fed by a StatusLog. The view tests drive the log, the mouse and
 * status-tip events, and check widget geometry, combo box contents and the colours drawn. Colours
 * are judged by counting pixels in grabbed or painted images with CountColour, CountLike and
 * CountDark, so rendering details beyond colour stay untested.
 */
#include "ui/main_window/status_bar_view.h"

#include <gtest/gtest.h>

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QApplication>
#include <QStyle>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QPushButton>
#include <QStatusTipEvent>
#include <QStyleOptionViewItem>
#include <QTest>
#include <cstdlib>
#include <string>

#include "app/core/status_log.h"
#include "app/qt_text.h"
#include "tests/ui/status_bar/pixel_counts.h"

namespace mobrelle {
namespace {

const QColor kRed(255, 0, 0);
const QColor kGreen(0, 128, 0);
// A default QColor is invalid; a piece carrying it has no colour of its own and draws in the text
// colour passed to the drawing code.
const QColor kNone;

// Feeds test strings through the same cp1252 conversion the application uses, so expected and
// produced text compare alike.
QString Q(const std::string& cp1252) { return ToQt(cp1252); }

using test::CountColour;
using test::CountLike;

// Pixels that are much darker than the background: drawn text in the window-text colour.
int CountDark(const QImage& image) {
  int n = 0;
  // qGray maps each pixel to 0..255; under 80 keeps only near-black pixels, so coloured text such
  // as kRed or kGreen is not counted as dark.
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 80) ++n;
  return n;
}

TEST(StatusPieces, LogItems) {
  const struct {
    std::string item;
    StatusPieces want;
  } cases[] = {
      {" Fin interrogation de Maison: 05:12:00",
       {{" Fin interrogation de", false, kNone}, {" Maison", true, kNone}, {": 05:12:00", false, kNone}}},
      // A name holding ':' is bold up to it only.
      {" Fin interrogation de Pro:Paris: 05:12:00",
       {{" Fin interrogation de", false, kNone}, {" Pro", true, kNone}, {":Paris: 05:12:00", false, kNone}}},
      {" D\xE9sactiv\xE9", {{Q(" D\xE9sactiv\xE9"), false, kRed}}},
      {" D\xE9sactiv\xE9 depuis 05:00", {{Q(" D\xE9sactiv\xE9 depuis 05:00"), false, kNone}}},
      {" Connexion \xE0 Maison...", {{Q(" Connexion \xE0 Maison..."), false, kNone}}},
      {"", {}},
  };
  // Streaming the raw item names the failing case in the failure message.
  for (const auto& c : cases) EXPECT_EQ(LogItemPieces(Q(c.item)), c.want) << c.item;

  // What follows the fixed words is cut at 255 characters.
  const QString longName(300, 'x');
  // The 22-character prefix is followed by 300 'x' and no colon, so only two pieces come back: the
  // plain words and the bold name capped at 255.
  const StatusPieces cut = LogItemPieces(" Fin interrogation de " + longName);
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(cut[1].Text.size(), 255);
  EXPECT_TRUE(cut[1].Bold);
}

TEST(StatusPieces, PanelsAndHints) {
  EXPECT_EQ(Panel1Pieces(" Maison=>Connexion refus\u00e9e"),
            (StatusPieces{{" Maison=>Connexion refus\u00e9e", false, kRed}}));
  EXPECT_EQ(Panel1Pieces(" Mobrelle V 3.8.0.00"), (StatusPieces{{" Mobrelle V 3.8.0.00", false, kNone}}));
  EXPECT_TRUE(Panel1Pieces("").empty());

  // With the counts switched off the panel is empty, whatever the numbers.
  EXPECT_TRUE(Panel2Pieces(false, 12, 3).empty());
  EXPECT_EQ(Panel2Pieces(true, 12, 3), (StatusPieces{{" Ex=12", false, kGreen}, {"  Inex=3", false, kRed}}));

  EXPECT_EQ(HintLongPart("Aide|Ouvre l'aide"), QString("Ouvre l'aide"));
  EXPECT_EQ(HintLongPart("<F1> = Aide"), QString("<F1> = Aide"));
  // A '|' with nothing after it yields an empty hint rather than the short part.
  EXPECT_EQ(HintLongPart("court|"), QString());

  // All three cases match the client width minus 450, floored at zero: 700 gives 250, 632 gives
  // 182, and 300 gives 0 rather than a negative width.
  EXPECT_EQ(StatusPanel1Width(700), 250);
  EXPECT_EQ(StatusPanel1Width(632), 182);
  EXPECT_EQ(StatusPanel1Width(300), 0);
}

TEST(StatusPieces, BoldPiecesDrawWider) {
  QImage image(600, 20, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  QFont font = p.font();
  const QString item = " Fin interrogation de Maisonnette: 05:12:00";
  // DrawStatusPieces returns a width; drawing the whole item unstyled gives the baseline that the
  // bold name must exceed.
  const int regular = DrawStatusPieces(p, image.rect(), {{item, false, {}}}, font, Qt::black);
  const int drawn = DrawStatusPieces(p, image.rect(), LogItemPieces(item), font, Qt::black);
  EXPECT_GT(drawn, regular);
}

class StatusBarViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(700, 200);
    // The view is built and given its client width before the window is shown, and the exposure
    // wait lets grabs paint real pixels.
    view = new StatusBarView(window.statusBar(), log);
    view->SetClientWidth(700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  // Converting to RGB32 gives every grab the same pixel format that the counting helpers read.
  QImage Grab(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); }

  QMainWindow window;
  StatusLog log;
  StatusBarView* view = nullptr;
};

TEST_F(StatusBarViewTest, PanelsSitWhereTheWindowWidthPutsThem) {
  EXPECT_EQ(view->Panel1Width(), 250);
  // Panel 1 starts at 340 and is 250 wide, so panel 2 begins at 340 + 250 = 590.
  EXPECT_EQ(view->Panel1()->geometry(), QRect(340, 0, 250, view->Panel1()->height()));
  EXPECT_EQ(view->Panel2()->x(), 590);
  EXPECT_GE(view->Panel2()->width(), 50);
  // The log box ends where the language button begins, 2 before the end of panel 0.
  EXPECT_EQ(view->BtnDrapeau()->geometry().left(), 316);
  EXPECT_EQ(view->BtnDrapeau()->width(), 22);
  EXPECT_EQ(view->ComboBoxStatus()->geometry().left(), 0);
  EXPECT_EQ(view->ComboBoxStatus()->width(), 316);
  EXPECT_EQ(view->ComboBoxStatus()->y(), 3);

  QPushButton stop("Interrompre");
  stop.hide();
  view->PlaceStopButton(&stop);
  stop.show();
  // QRect::right() is left + width - 1, hence 340 - 2 - 1 = 337 for a button ending two pixels
  // before panel 1.
  EXPECT_EQ(stop.geometry().right(), 340 - 2 - 1);
  EXPECT_EQ(stop.y(), 3);
  stop.setParent(nullptr);

  view->SetClientWidth(900);
  // Resizing recomputes the panel: 900 - 450 = 450.
  EXPECT_EQ(view->Panel1()->width(), 450);
}

TEST_F(StatusBarViewTest, LogBoxFollowsTheBoundedLog) {
  log.SetMaxEvents(3);
  for (int i = 1; i <= 6; ++i) log.ShowStatus(0, "entry " + std::to_string(i));
  QComboBox* box = view->ComboBoxStatus();
  // With a limit of 3, the log still holds four entries after six are shown; the box mirrors
  // Events() newest first, each entry with a leading space.
  ASSERT_EQ(box->count(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(box->itemText(i), Q(log.Events()[static_cast<size_t>(i)]));
  EXPECT_EQ(box->currentIndex(), 0);
  EXPECT_EQ(box->currentText(), QString(" entry 6"));

  log.ShowStatus(0, "D\xE9sactiv\xE9");
  // Two identical consecutive "Désactivé" entries collapse into one, unlike the repeated "entry 7"
  // below.
  log.ShowStatus(0, "D\xE9sactiv\xE9");
  ASSERT_EQ(box->count(), 4);
  EXPECT_EQ(box->itemText(0), Q(" D\xE9sactiv\xE9"));
  EXPECT_EQ(box->itemText(1), QString(" entry 6"));
  // The same entry twice in a row is two entries.
  log.ShowStatus(0, "entry 7");
  log.ShowStatus(0, "entry 7");
  EXPECT_EQ(box->itemText(0), QString(" entry 7"));
  EXPECT_EQ(box->itemText(1), QString(" entry 7"));
  // The box now reads entry 7, entry 7, Désactivé, entry 6, so entry 6 sits at index 3.
  EXPECT_EQ(box->itemText(3), QString(" entry 6"));
  EXPECT_EQ(box->maxVisibleItems(), 15);
  EXPECT_FALSE(box->isEditable());
}

// Dropped down, the log shows 15 entries, whatever the style (some styles ignore the number of
// visible items and show the popup as tall as the screen allows).
TEST_F(StatusBarViewTest, TheDroppedDownLogShowsFifteenEntriesWhateverTheStyle) {
  for (int i = 1; i <= 60; ++i) log.ShowStatus(0, "entry " + std::to_string(i));
  QComboBox* box = view->ComboBoxStatus();
  const QString styleBefore = QApplication::style()->name();
  for (const char* styleName : {"Fusion", "Windows"}) {
    SCOPED_TRACE(styleName);
    QApplication::setStyle(styleName);
    box->showPopup();
    QAbstractItemView* list = box->view();
    ASSERT_TRUE(list->isVisible());
    int shown = 0;
    // A row counts only when its whole visual rect lies inside the viewport; partly clipped rows
    // are not counted.
    for (int row = 0; row < box->count(); ++row)
      if (list->viewport()->rect().contains(list->visualRect(box->model()->index(row, 0)))) ++shown;
    EXPECT_EQ(shown, 15);
    box->hidePopup();
  }
  // The style is global to the application, so it is put back for the tests that follow.
  QApplication::setStyle(styleBefore);
}

TEST_F(StatusBarViewTest, LogItemsDrawOnTheButtonFaceWithoutHighlight) {
  QComboBox* box = view->ComboBoxStatus();
  log.ShowStatus(0, "D\xE9sactiv\xE9");
  log.ShowStatus(0, "Connexion...");
  QAbstractItemDelegate* delegate = box->itemDelegate();
  QStyleOptionViewItem option;
  option.initFrom(static_cast<QWidget*>(box->view()));
  option.rect = QRect(0, 0, 300, 15);
  // Rows are 15 pixels high whatever the option's rect.
  EXPECT_EQ(delegate->sizeHint(option, box->model()->index(0, 0)).height(), 15);

  auto paint = [&](int row, bool selected) {
    QImage image(300, 15, QImage::Format_RGB32);
    // Black fill shows any pixel the delegate leaves unpainted; the right-hand pixel matching the
    // Button colour proves the face fills the full width.
    image.fill(Qt::black);
    QPainter p(&image);
    QStyleOptionViewItem o = option;
    if (selected) o.state |= QStyle::State_Selected;
    delegate->paint(&p, o, box->model()->index(row, 0));
    return image;
  };
  const QColor face = option.palette.color(QPalette::Button);
  // Row 1 is "Désactivé", because "Connexion..." was shown later and sits at row 0; it is painted
  // selected, yet no Highlight pixel may appear.
  const QImage deactivated = paint(1, true);
  EXPECT_GT(CountLike(deactivated, kRed), 10);
  EXPECT_EQ(deactivated.pixelColor(299, 0).rgb(), face.rgb());
  EXPECT_EQ(CountColour(deactivated, option.palette.color(QPalette::Highlight)), 0);
  const QImage plain = paint(0, false);
  EXPECT_EQ(CountLike(plain, kRed), 0);
  EXPECT_GT(CountDark(plain), 10);
}

TEST_F(StatusBarViewTest, Panel1IsRedForAConnectionError) {
  log.ShowStatus(1, "Maison=>Connexion refus\xE9" "e");
  QImage image = Grab(view->Panel1());
  EXPECT_GT(CountLike(image, kRed), 10);

  log.ShowStatus(1, "Mobrelle V 3.8.0.00");
  image = Grab(view->Panel1());
  EXPECT_EQ(CountLike(image, kRed), 0);
  EXPECT_GT(CountDark(image), 10);

  log.ShowStatus(1, "");
  log.ShowStatus(1, "");  // " " only
  // The crop skips the panel's frame, so only text would make dark pixels there.
  EXPECT_EQ(CountDark(Grab(view->Panel1()).copy(2, 2, 200, 14)), 0);
}

TEST_F(StatusBarViewTest, DoubleClickTogglesTheCounts) {
  bool shown = false;
  // The view writes its counts-on state into `shown`; the counts come from the supplier, here 12
  // and 3.
  view->BindCountersDisplay(&shown);
  view->SetSenderCounts([] { return std::pair<size_t, size_t>(12, 3); });
  QWidget* panel2 = view->Panel2();
  EXPECT_EQ(CountLike(Grab(panel2), kGreen), 0);  // off: blank even with entries
  EXPECT_EQ(CountLike(Grab(panel2), kRed), 0);

  QTest::mouseDClick(panel2, Qt::LeftButton, {}, QPoint(10, 5));
  EXPECT_TRUE(shown);
  EXPECT_TRUE(view->CountersShown());
  const QImage on = Grab(panel2);
  EXPECT_GT(CountLike(on, kGreen), 5);
  EXPECT_GT(CountLike(on, kRed), 5);
  // Green first, red after it.
  int lastGreen = 0, firstRed = on.width();
  for (int y = 0; y < on.height(); ++y)
    for (int x = 0; x < on.width(); ++x) {
      // Each pixel is copied into a 1x1 image so that CountLike can classify it; the greatest
      // green x must lie left of the smallest red x.
      const QImage pixel = on.copy(x, y, 1, 1);
      if (CountLike(pixel, kGreen)) lastGreen = std::max(lastGreen, x);
      if (CountLike(pixel, kRed)) firstRed = std::min(firstRed, x);
    }
  EXPECT_LT(lastGreen, firstRed);

  // A double-click on panel 1 toggles the counts too, here back off.
  QTest::mouseDClick(view->Panel1(), Qt::LeftButton, {}, QPoint(10, 5));
  EXPECT_FALSE(shown);
}

TEST_F(StatusBarViewTest, AHintStandsInForTheLogBoxUntilATickAfterItIsGone) {
  QPushButton button("F5", &window);
  button.setStatusTip("Interroge|Interroge toutes les bo\u00eetes imm\u00e9diatement <F5>");
  EXPECT_FALSE(view->HintTimerActive());

  QStatusTipEvent enter(button.statusTip());
  QCoreApplication::sendEvent(&button, &enter);
  EXPECT_EQ(view->HintText(), QString("Interroge toutes les bo\u00eetes imm\u00e9diatement <F5>"));
  EXPECT_TRUE(view->ComboBoxStatus()->isHidden());
  EXPECT_TRUE(view->BtnDrapeau()->isHidden());
  EXPECT_TRUE(view->HintTimerActive());
  // The hint is drawn by the view itself; QStatusBar::showMessage would hide the permanent panels.
  EXPECT_TRUE(window.statusBar()->currentMessage().isEmpty());  // the panels stay in place
  EXPECT_GT(CountDark(Grab(window.statusBar()).copy(0, 0, 330, 20)), 20);

  // A tick while the mouse is still on the control changes nothing.
  view->HintTimerTick();
  EXPECT_TRUE(view->ComboBoxStatus()->isHidden());

  QStatusTipEvent leave{QString()};
  QCoreApplication::sendEvent(&button, &leave);
  // Leaving clears the hint at once, but the log box waits for the next tick, which also stops the
  // timer.
  EXPECT_TRUE(view->HintText().isEmpty());
  EXPECT_TRUE(view->ComboBoxStatus()->isHidden());
  EXPECT_TRUE(view->HintTimerActive());
  view->HintTimerTick();
  EXPECT_FALSE(view->ComboBoxStatus()->isHidden());
  EXPECT_FALSE(view->BtnDrapeau()->isHidden());
  EXPECT_FALSE(view->HintTimerActive());

  // The real timer brings them back on its own.
  QCoreApplication::sendEvent(&button, &enter);
  QCoreApplication::sendEvent(&button, &leave);
  // Waits up to 3000 ms for the running timer to restore the box without a manual tick.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !view->ComboBoxStatus()->isHidden(); }, 3000));

  // A new log entry shows the log box at once.
  QCoreApplication::sendEvent(&button, &enter);
  // A log entry arriving while a hint shows brings the box back without waiting for a tick.
  log.ShowStatus(0, "Connexion...");
  EXPECT_FALSE(view->ComboBoxStatus()->isHidden());

  // During a check the hint of the stop button leaves the button and panel 1 where they are.
  QPushButton stop("Interrompre");
  stop.setStatusTip("Stoppe l'interrogation de la bo\u00eete");
  view->PlaceStopButton(&stop);
  stop.show();
  QStatusTipEvent onStop(stop.statusTip());
  QCoreApplication::sendEvent(&stop, &onStop);
  EXPECT_EQ(view->HintText(), stop.statusTip());
  EXPECT_TRUE(view->ComboBoxStatus()->isHidden());
  EXPECT_FALSE(stop.isHidden());
  // The stop button's hint hides the log box but leaves the stop button and panel 1 visible.
  EXPECT_FALSE(view->Panel1()->isHidden());
  stop.setParent(nullptr);
}

}  // namespace
}  // namespace mobrelle
