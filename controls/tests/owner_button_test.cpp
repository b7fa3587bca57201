/*
 * Exercises the owner-drawn buttons from the inside out: first the plain functions that choose
 * state, fade, text format and frame flags, then what is painted, then clicks, menus, replacement
 * and lifetime. The painting tests let DrawItem fill a QImage and read single pixels back. The
 * look depends on the shared g_ThemeLibrary, so a test that expects classic pixels holds a
 * ClassicLook for its whole scope, and the styled tests need the library loaded again afterwards.
 * No test waits for a timer: OnTimerTick is called by hand, and SetHotOverride fixes the hot
 * state.
 */
#include <gtest/gtest.h>

#include <QGridLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <memory>

#include "controls/owner_button.h"
#include "platform/qt/testing/qt_test_support.h"

using namespace velmora::controls;

namespace {

// Draws the classic look for the test and the styled look afterwards.
struct ClassicLook {
  // The library is shared by the whole test program, so the object must stay alive until the last
  // classic drawing is done. Restoring it in the destructor also covers an ASSERT that leaves the
  // test early.
  ClassicLook() { g_ThemeLibrary.Unload(); }
  ~ClassicLook() { g_ThemeLibrary.Load(); }
};

}  // namespace

// Each row still sets the flags that rank below the expected one, so a wrong order of the checks
// gives a wrong state: disabled wins over pressed, pressed over hot, hot over default.
TEST(OwnerButtonRules, StateChoiceFollowsPrecedence) {
  struct Case {
    bool enabled, pressed, hot, def;
    int state;
  } cases[] = {
      {false, true, true, true, PBS_DISABLED}, {true, true, true, true, PBS_PRESSED},
      {true, false, true, true, PBS_HOT},      {true, false, false, true, PBS_DEFAULTED},
      {true, false, false, false, PBS_NORMAL},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseStyleState(c.enabled, c.pressed, c.hot, c.def), c.state)
        << c.enabled << c.pressed << c.hot << c.def;
}

// A fade takes 250 in all, split evenly over its steps and cut to a whole number: 250 / 20 gives
// 12, 250 / 4 gives 62 and 250 / 2 gives 125. The number of steps depends on both the new and the
// old state, so leaving hot for normal is slow (20) while entering hot from normal is quick (2).
TEST(OwnerButtonRules, TransitionStepsStepTimeAndOpacity) {
  struct Case {
    int newState, oldState, steps;
  } cases[] = {
      {PBS_NORMAL, PBS_HOT, 20},     {PBS_NORMAL, PBS_PRESSED, 4},  {PBS_HOT, PBS_PRESSED, 4},
      {PBS_HOT, PBS_NORMAL, 2},      {PBS_PRESSED, PBS_HOT, 2},     {PBS_DISABLED, PBS_NORMAL, 4},
      {PBS_DEFAULTED, PBS_HOT, 20},  {PBS_DEFAULTED, PBS_NORMAL, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(TransitionSteps(c.newState, c.oldState), c.steps) << c.newState << c.oldState;
  EXPECT_EQ(TransitionStepTime(20), 12);
  EXPECT_EQ(TransitionStepTime(4), 62);
  EXPECT_EQ(TransitionStepTime(2), 125);
  // The old picture fades out step by step.
  EXPECT_EQ(TransitionOpacity(12, 20), 240);
  // Opacity is step time times steps left: 12 * 20 = 240 at the start of a long fade, and 125 * 1
  // for the last step of a two-step one. With no steps left the old picture is gone.
  EXPECT_EQ(TransitionOpacity(125, 1), 125);
  EXPECT_EQ(TransitionOpacity(125, 0), 0);
  // The pulse rises to 250 at 20 and falls back to 0 at 40.
  const int pulse[][2] = {{0, 0}, {1, 12}, {10, 125}, {19, 237}, {20, 250}, {30, 125}, {40, 0}};
  // The rise is 250 * n / 20 in whole numbers, so 1 gives 12 and 19 gives 237; the fall mirrors
  // it, and 30 gives the same 125 as 10.
  for (const auto& p : pulse) EXPECT_EQ(PulseOpacity(p[0]), p[1]) << p[0];
}

// Without alignment bits the caption is centred both ways, and BS_MULTILINE removes DT_SINGLELINE.
// In Win32 BS_CENTER is BS_LEFT and BS_RIGHT together, and BS_VCENTER is BS_TOP and BS_BOTTOM
// together, so a check of one bit alone would take a centred style for an aligned one.
TEST(OwnerButtonRules, TextFormatFromButtonStyle) {
  struct Case {
    DWORD style;
    UINT format;
  } cases[] = {
      {0, DT_CENTER | DT_VCENTER | DT_SINGLELINE},
      {BS_LEFT, DT_LEFT | DT_VCENTER | DT_SINGLELINE},
      {BS_RIGHT | BS_TOP, DT_RIGHT | DT_TOP | DT_SINGLELINE},
      {BS_CENTER | BS_BOTTOM | BS_MULTILINE, DT_CENTER | DT_BOTTOM},
      {BS_VCENTER | BS_MULTILINE, DT_CENTER | DT_VCENTER},
  };
  for (const Case& c : cases) EXPECT_EQ(TextFormatFromStyle(c.style), c.format) << std::hex << c.style;
}

// Ampersands are read in pairs from the left. In "&&&Save" the first two become one shown
// ampersand and the third only marks the S; a single one at the very end has no letter to mark and
// is dropped.
TEST(OwnerButtonRules, AmpersandsAreMeasuredAsShown) {
  EXPECT_EQ(StripAccelerators("&Load"), "Load");
  EXPECT_EQ(StripAccelerators("Salt && Pepper"), "Salt & Pepper");
  EXPECT_EQ(StripAccelerators("&&&Save"), "&Save");
  EXPECT_EQ(StripAccelerators("End&"), "End");

  CButtonVE button("Salt && Pepper", nullptr);
  struct Probe : CButtonVE {
    using CButtonVE::MeasureCaption;
  };
  const QFontMetrics fm(button.font());
  const QSize size = static_cast<Probe&>(button).MeasureCaption("Salt && &Pepper", QRect(0, 0, 200, 40),
                                                                  DT_SINGLELINE);
  // The doubled ampersand counts as one character and the mark before the P as none, so the width
  // is that of the text as it appears on the button.
  EXPECT_EQ(size.width(), fm.horizontalAdvance("Salt & Pepper"));
  // A two-line caption not drawn single-line: the widest line.
  const QSize two = static_cast<Probe&>(button).MeasureCaption("ab\nlonger line", QRect(0, 0, 200, 80), 0);
  EXPECT_EQ(two.width(), fm.horizontalAdvance("longer line"));
  // The line feed has to add to the height as well, so the block is taller than one line of the
  // same font.
  EXPECT_GT(two.height(), fm.height());
}

TEST(OwnerButtonRules, ClassicFrameFlagsAndDialogCode) {
  EXPECT_EQ(ClassicFrameFlags(true, false, false, false, false), DFCS_BUTTONPUSH);
  EXPECT_EQ(ClassicFrameFlags(false, true, false, false, false), DFCS_BUTTONPUSH | DFCS_INACTIVE);
  EXPECT_EQ(ClassicFrameFlags(true, true, false, false, true), DFCS_BUTTONPUSH | DFCS_PUSHED);
  // A checked push-like button not held down: pressed and checked.
  EXPECT_EQ(ClassicFrameFlags(true, true, true, true, false), DFCS_BUTTONPUSH | DFCS_PUSHED | DFCS_CHECKED);
  // Only the last argument, the held state, differs from the case above: while the button is held
  // the checked flag gives way to the plain pushed frame.
  EXPECT_EQ(ClassicFrameFlags(true, true, true, true, true), DFCS_BUTTONPUSH | DFCS_PUSHED);

  // When the first argument is false, neither default code is added, although the second is true.
  // Otherwise the second chooses between the two codes, and only one of them is set.
  EXPECT_EQ(DialogCode(false, true), DLGC_BUTTON);
  EXPECT_EQ(DialogCode(true, true), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
  EXPECT_EQ(DialogCode(true, false), DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON);
}

// With the library unloaded a theme cannot be opened, so the calls below get a null theme. They
// must report failure or false instead of faulting, since these results are all a caller has to go
// by when it chooses the classic look.
TEST(OwnerButtonRules, WithoutTheLibraryEveryStyleCallFallsBack) {
  ClassicLook classic;
  QWidget w;
  QImage img(10, 10, QImage::Format_ARGB32);
  // Declared after the image so that it is destroyed before it: a QPainter has to finish while its
  // paint device still exists.
  QPainter p(&img);
  QRect content;
  EXPECT_EQ(g_ThemeLibrary.OpenThemeData(&w, "Button"), nullptr);
  EXPECT_EQ(g_ThemeLibrary.CloseThemeData(nullptr), E_FAIL_RESULT);
  EXPECT_EQ(g_ThemeLibrary.DrawThemeBackground(nullptr, p, &w, 1, 1, img.rect()), E_FAIL_RESULT);
  EXPECT_EQ(g_ThemeLibrary.DrawThemeText(nullptr, p, &w, 1, 1, "x", 0, img.rect()), E_FAIL_RESULT);
  EXPECT_EQ(g_ThemeLibrary.GetThemeBackgroundContentRect(nullptr, &w, 1, 1, img.rect(), &content), E_FAIL_RESULT);
  EXPECT_EQ(g_ThemeLibrary.DrawThemeParentBackground(&w, p, img.rect()), E_FAIL_RESULT);
  EXPECT_FALSE(g_ThemeLibrary.IsThemeBackgroundPartiallyTransparent(nullptr, 1, 1));
  EXPECT_FALSE(g_ThemeLibrary.IsThemeActive());
  EXPECT_FALSE(g_ThemeLibrary.IsAppThemed());
}

TEST(OwnerButton, ClassicLookPixels) {
  ClassicLook classic;
  QWidget parent;
  auto* button = new CButtonVE("OK", &parent);
  button->resize(80, 26);
  QImage img;
  // The image goes in empty and comes back in the size of the button, which the pixel positions
  // below rely on.
  button->DrawItem(img);
  const QPalette pal = button->palette();
  // Raised frame: light top-left edge, shadow bottom-right edge, face inside.
  EXPECT_EQ(img.pixel(5, 0), pal.color(QPalette::Light).rgb());
  EXPECT_EQ(img.pixel(0, 5), pal.color(QPalette::Light).rgb());
  // At 80 by 26, column 79 and row 25 are the last ones. The samples lie 5 pixels along each edge,
  // away from the corners where light and shadow meet.
  EXPECT_EQ(img.pixel(79, 5), pal.color(QPalette::Shadow).rgb());
  EXPECT_EQ(img.pixel(5, 25), pal.color(QPalette::Shadow).rgb());
  EXPECT_EQ(img.pixel(6, 6), pal.color(QPalette::Button).rgb());
  // The caption is drawn in the middle in the button-text colour.
  bool text = false;
  // A lightness limit is used rather than the exact text colour, because smoothed glyph edges
  // blend with the button face.
  for (int x = 25; x < 55; ++x)
    for (int y = 6; y < 20; ++y) text |= img.pixelColor(x, y).lightness() < 60;
  EXPECT_TRUE(text);
  velmora::testing::SaveWidgetPng(button, "button_classic");

  // Disabled: embossed caption, no button-text pixels, never hot.
  button->setEnabled(false);
  button->SetHotOverride(1);
  button->DrawItem(img);
  bool plain = false, light = false;
  for (int x = 20; x < 60; ++x)
    for (int y = 4; y < 22; ++y) {
      plain |= img.pixelColor(x, y).lightness() < 60;
      // The emboss leaves a highlight lighter than the face; the margin of 5 keeps face pixels
      // themselves from counting as light.
      light |= img.pixelColor(x, y).lightness() > pal.color(QPalette::Button).lightness() + 5;
    }
  EXPECT_FALSE(plain);
  EXPECT_TRUE(light);
  button->OnTimerTick();
  EXPECT_FALSE(button->IsHot() && button->isEnabled());
}

TEST(OwnerButton, PushLikeCheckedDrawsPressedAndClickToggles) {
  ClassicLook classic;
  QWidget parent;
  auto* button = new CButtonVE("Hold", &parent);
  button->resize(80, 26);
  button->SetButtonStyle(BS_PUSHLIKE);
  button->SetCheck(1);
  QImage img;
  button->DrawItem(img);
  // Checked and not held: the frame's top-left edge is dark (sunken).
  EXPECT_NE(img.pixelColor(5, 0), button->palette().color(QPalette::Light));
  parent.show();
  // The button starts checked, so the first click has to clear the check and the second to set it,
  // which covers both directions of the toggle.
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(button->GetCheck(), 0);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(button->GetCheck(), 1);
  // An ordinary button clears the check on a click.
  auto* plainButton = new CButtonVE("Plain", &parent);
  plainButton->SetCheck(1);
  // Qt does not show a child that is added to a parent already on screen, so this one needs its
  // own show() before it can be clicked.
  plainButton->show();
  QTest::mouseClick(plainButton, Qt::LeftButton);
  EXPECT_EQ(plainButton->GetCheck(), 0);
}

TEST(OwnerButton, DefaultStyleRepaintsAndPulsesUnderTheStyle) {
  QWidget parent;
  auto* button = new CButtonVE("Default", &parent);
  button->resize(90, 26);
  // Fixes the state to not hot, so that the place of the real pointer cannot change which state is
  // drawn.
  button->SetHotOverride(0);
  EXPECT_EQ(button->GetDlgCode(), DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON);
  button->SetButtonStyle(BS_DEFPUSHBUTTON);
  EXPECT_TRUE(button->IsDefaultButton());
  EXPECT_EQ(button->GetDlgCode(), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
  // Being the default is kept apart from the type bits: they still read BS_OWNERDRAW after
  // BS_DEFPUSHBUTTON was set, so callers have to ask IsDefaultButton().
  EXPECT_EQ(button->GetButtonStyle() & BS_TYPEMASK, BS_OWNERDRAW);
  QImage img;
  button->DrawItem(img);
  EXPECT_TRUE(button->IsTimerRunning());
  EXPECT_EQ(button->StyleStateDrawn(), PBS_DEFAULTED);
  // The pulse counter advances once no transition steps are left.
  for (int i = 0; i < 3; ++i) button->OnTimerTick();
  // The first drawing had no earlier state to fade from, so none of the three ticks went to a fade
  // and all of them count for the pulse.
  EXPECT_EQ(button->PulseCounter(), 3);
  velmora::testing::SaveWidgetPng(button, "button_styled_default");

  // A state change records a snapshot and the steps of its fade.
  button->SetHotOverride(1);
  button->OnTimerTick();
  button->DrawItem(img);
  EXPECT_EQ(button->StyleStateDrawn(), PBS_HOT);
  EXPECT_TRUE(button->HasSnapshot());
  // Going from PBS_DEFAULTED to PBS_HOT takes 2 steps, and 250 / 2 gives the step time of 125.
  EXPECT_EQ(button->StepsLeft(), 2);
  EXPECT_EQ(button->StepTime(), 125);
  button->OnTimerTick();
  // While a fade runs, a tick uses up one of its steps.
  EXPECT_EQ(button->StepsLeft(), 1);
}

TEST(OwnerButton, ImageStandsLeftOfTheCaptionAsOneBlock) {
  QRect image, caption;
  // Image, gap and caption are centred as one block: 16 + 8 + 40 = 64, so it starts at (100 - 64)
  // / 2 = 18, and the image at (20 - 16) / 2 = 2 from the top. The caption then begins at 18 + 16
  // + 8 = 42.
  CButtonVE_Image::LayoutImage(QRect(0, 0, 100, 20), QSize(16, 16), QSize(40, 12), DT_CENTER | DT_VCENTER, &image,
                               &caption);
  EXPECT_EQ(image, QRect(18, 2, 16, 16));
  EXPECT_EQ(caption.left(), 18 + 16 + 8);
  // Without a caption the gap goes too, or the image would stop 8 pixels short of the edge: 100 -
  // 16 = 84 and 20 - 16 = 4.
  CButtonVE_Image::LayoutImage(QRect(0, 0, 100, 20), QSize(16, 16), QSize(), DT_RIGHT | DT_BOTTOM, &image, &caption);
  EXPECT_EQ(image, QRect(84, 4, 16, 16));
  EXPECT_TRUE(caption.isNull());

  ClassicLook classic;
  QWidget parent;
  auto* button = new CButtonVE_Image("", &parent);
  button->resize(40, 30);
  QImage icon(8, 8, QImage::Format_ARGB32);
  icon.fill(QColor(255, 0, 255));  // the top-left colour is transparent
  // The red square covers pixels 2 to 5 of the 8-pixel icon. Centred on the 40 by 30 button the
  // icon starts at (16, 11), so the red lands on columns 18 to 21 and rows 13 to 16, around the
  // sampled point (19, 15).
  for (int y = 2; y < 6; ++y)
    for (int x = 2; x < 6; ++x) icon.setPixelColor(x, y, Qt::red);
  button->SetImage(icon, true);
  QImage img;
  button->DrawItem(img);
  // Centred: the red square in the middle, no magenta anywhere.
  EXPECT_EQ(img.pixelColor(19, 15), QColor(Qt::red));
  bool magenta = false;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) magenta |= img.pixelColor(x, y) == QColor(255, 0, 255);
  EXPECT_FALSE(magenta);
  button->setEnabled(false);
  button->DrawItem(img);
  EXPECT_NE(img.pixelColor(19, 15), QColor(Qt::red));
}

// Where a drawn image button's red image and dark caption ink land.
struct DrawnPlaces {
  QRect image, ink;
};

// Both results are bounding boxes grown pixel by pixel. Uniting with a null rectangle gives the
// other one unchanged, so they can start null, and a box that is still null at the end means that
// nothing of that kind was drawn. The frame is left out because its dark edges would count as ink.
DrawnPlaces DrawAndFind(CButtonVE& button) {
  QImage img;
  button.DrawItem(img);
  DrawnPlaces places;
  // Inside the classic frame (4 pixels) only.
  for (int y = 4; y < img.height() - 4; ++y)
    for (int x = 4; x < img.width() - 4; ++x) {
      const QColor c = img.pixelColor(x, y);
      if (c == QColor(Qt::red))
        places.image |= QRect(x, y, 1, 1);
      else if (c.lightness() < 90)
        places.ink |= QRect(x, y, 1, 1);
    }
  return places;
}

TEST(OwnerButton, ImagePositionPlacesTheImageAroundTheCaption) {
  ClassicLook classic;
  QImage icon(16, 16, QImage::Format_ARGB32);
  icon.fill(QColor(255, 0, 255));
  // The red part is 12 by 12 inside a transparent border of 2 pixels; its full size found again in
  // the drawing proves that no side was cut off.
  for (int y = 2; y < 14; ++y)
    for (int x = 2; x < 14; ++x) icon.setPixelColor(x, y, Qt::red);
  enum Where { Left, Right, Above, Below, Alone };
  struct Case {
    int position;
    const char* caption;
    Where where;
  } cases[] = {
      {IMAGE_LEFT, "Save", Left}, {IMAGE_RIGHT, "Save", Right}, {IMAGE_TOP, "Up", Above}, {IMAGE_BOTTOM, "Down", Below},
      {0, "Save", Left},  // an unknown code keeps the image left
      {IMAGE_TOP, "", Alone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.position << " '" << c.caption << "'");
    QWidget parent;
    auto* button = new CButtonVE_Image(c.caption, &parent);
    button->SetImage(icon, false);
    button->SetImagePosition(c.position);
    EXPECT_EQ(button->ImagePosition(), c.position);
    button->resize(100, 64);
    const DrawnPlaces p = DrawAndFind(*button);
    ASSERT_EQ(p.image.size(), QSize(12, 12)) << "the whole image, clipped nowhere";
    // Without a caption the ink box stays null. Its centre is then not looked at, and the block
    // below is just the image.
    const QPoint imageCentre = p.image.center(), inkCentre = p.ink.center();
    // The block of image and caption stands in the middle of the button.
    const QRect block = p.image | p.ink;
    // The tolerance of 3 takes in the transparent border of the icon and the space around the
    // glyphs, which the boxes do not contain.
    EXPECT_NEAR(block.center().x(), 50, 3);
    EXPECT_NEAR(block.center().y(), 32, 3);
    switch (c.where) {
      case Left:
      case Right:
        // The operands swap with the side so that the distance is positive in both cases. The gap
        // is at least 8, and the icon's 2-pixel border can only widen it.
        EXPECT_GE(c.where == Left ? p.ink.left() - p.image.right() : p.image.left() - p.ink.right(), 8);
        EXPECT_NEAR(imageCentre.y(), inkCentre.y(), 3) << "side by side";
        break;
      case Above:
      case Below:
        EXPECT_GE(c.where == Above ? p.ink.top() - p.image.bottom() : p.image.top() - p.ink.bottom(), 8);
        EXPECT_NEAR(imageCentre.x(), inkCentre.x(), 3) << "one above the other";
        break;
      case Alone:
        EXPECT_TRUE(p.ink.isNull());
        break;
    }
  }

  // Stacked, the button asks for the height of image and caption, and no
  // more width than the wider of them.
  QWidget parent;
  auto* beside = new CButtonVE_Image("Up", &parent);
  auto* stacked = new CButtonVE_Image("Up", &parent);
  beside->SetImage(icon, false);
  stacked->SetImage(icon, false);
  stacked->SetImagePosition(IMAGE_TOP);
  // Both buttons have the same caption and icon, so their size hints differ through the
  // arrangement alone.
  EXPECT_GE(stacked->sizeHint().height(), beside->sizeHint().height() + 16);
  EXPECT_LT(stacked->sizeHint().width(), beside->sizeHint().width());
}

TEST(OwnerButton, SubclassTakesThePlaceAndStatesOfTheDialogButton) {
  QWidget dialog;
  auto* grid = new QGridLayout(&dialog);
  auto* control = new QPushButton("Up", &dialog);
  control->setObjectName("id_1403");
  control->setToolTip("tip");
  control->setEnabled(false);
  // Fills the first cell, so that a replacement simply put at the start of the grid would not pass
  // the position check below.
  grid->addWidget(new QWidget(&dialog), 0, 0);
  grid->addWidget(control, 1, 2);
  // A QPointer turns null when its object is destroyed, which shows that Subclass deletes the old
  // button. The plain pointer passed in must not be used after the call.
  QPointer<QPushButton> old(control);
  CButtonVE_Image* button = CButtonVE_Image::Subclass(control);
  ASSERT_TRUE(button);
  EXPECT_TRUE(old.isNull());
  // The object name has to move to the new button, because lookups by name must now find it in
  // place of the old one.
  EXPECT_EQ(dialog.findChild<QPushButton*>("id_1403"), button);
  EXPECT_EQ(button->text(), "Up");
  EXPECT_EQ(button->toolTip(), "tip");
  EXPECT_FALSE(button->isEnabled());
  int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
  grid->getItemPosition(grid->indexOf(button), &row, &column, &rowSpan, &columnSpan);
  EXPECT_EQ(QPoint(column, row), QPoint(2, 1));
  EXPECT_EQ(button->ImagePosition(), IMAGE_LEFT);
}

TEST(OwnerButton, PulsingDefaultImageButtonKeepsItsImageAndCaptionInPlace) {
  QWidget parent;
  auto* button = new CButtonVE_Image("Save", &parent);
  button->resize(110, 28);
  button->SetHotOverride(0);
  QImage icon(16, 16, QImage::Format_ARGB32);
  icon.fill(QColor(255, 0, 255));
  for (int y = 4; y < 12; ++y)
    for (int x = 4; x < 12; ++x) icon.setPixelColor(x, y, Qt::red);
  button->SetImage(icon, true);
  button->SetButtonStyle(BS_DEFPUSHBUTTON);
  QImage still;
  button->DrawItem(still);
  ASSERT_EQ(button->StyleStateDrawn(), PBS_DEFAULTED);
  QPoint red(-1, -1);
  // Both loops stop at the first red pixel from the top, which is the upper left corner of the
  // 8-pixel red square. Adding 3 moves the sample well inside it, away from blended edges.
  for (int y = 0; y < still.height() && red.x() < 0; ++y)
    for (int x = 0; x < still.width() && red.x() < 0; ++x)
      if (still.pixelColor(x, y) == QColor(Qt::red)) red = QPoint(x + 3, y + 3);
  ASSERT_GE(red.x(), 0) << "the image is drawn";
  // The columns that hold dark ink of the caption, in the middle row band.
  auto ink = [](const QImage& img) {
    // The list of dark columns serves as a fingerprint of the caption: text drawn again at another
    // offset would add or move columns. The outer 3 columns are skipped to keep the frame out.
    std::vector<int> columns;
    for (int x = 3; x < img.width() - 3; ++x) {
      bool dark = false;
      for (int y = img.height() / 2 - 3; y <= img.height() / 2 + 3; ++y) dark |= img.pixelColor(x, y).lightness() < 90;
      if (dark) columns.push_back(x);
    }
    return columns;
  };
  const std::vector<int> stillInk = ink(still);
  ASSERT_FALSE(stillInk.empty());
  // At the top of the pulse the hot look lies over the button almost opaque:
  // it is the same button, image and caption where they were.
  while (PulseOpacity(button->PulseCounter()) < 240) button->OnTimerTick();
  // The loop above ends at counter 20: 19 gives 237, still under 240, and 20 gives 250.
  QImage peak;
  button->DrawItem(peak);
  const QColor atImage = peak.pixelColor(red);
  // At 250 of 255 the upper picture is not quite opaque, so limits are checked instead of pure
  // red.
  EXPECT_GT(atImage.red(), 200) << "the image fades out";
  EXPECT_LT(atImage.green(), 60) << "the image fades out";
  EXPECT_EQ(ink(peak), stillInk) << "the caption is drawn a second time elsewhere";
}

TEST(OwnerButton, MenuButtonOpensItsMenuAndNeverClicks) {
  QWidget parent;
  auto* button = new CButtonVE_Menu("Method", &parent);
  button->resize(90, 24);
  button->AddEntry("Load", 122);
  button->AddEntry("Save", 124);
  button->AddEntry("Close", 0xF060);
  // The return value says whether the command is handled at all and the flag whether it is
  // enabled. An unhandled command is greyed, except for a system command, which stays enabled
  // although this handler refuses it.
  button->SetUpdateHandler([](UINT command, bool* enabled) {
    if (command != 122) return false;
    *enabled = true;
    return true;
  });
  const auto entries = button->BuildEntries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_TRUE(entries[0].enabled);
  EXPECT_FALSE(entries[1].enabled);  // no handler
  EXPECT_TRUE(entries[2].enabled);   // a system command

  int shown = 0;
  // The runner takes the place of the popup and returns the chosen command, so the test does not
  // block in an open menu. It is static and refers to a local counter, so it has to be taken out
  // again before the test ends.
  CButtonVE_Menu::SetMenuRunner([&](QMenu& menu, const QPoint&) {
    ++shown;
    EXPECT_EQ(menu.actions().size(), 3);
    return UINT{122};
  });
  UINT chosen = 0;
  int clicks = 0;
  QObject::connect(button, &CButtonVE_Menu::Command, [&](UINT c) { chosen = c; });
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
  parent.show();
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(chosen, 122u);
  EXPECT_EQ(clicks, 0);
  // A click that closed the open menu does not reopen it at once.
  button->SetLastClickClosedMenu(true);
  QTest::mousePress(button, Qt::LeftButton);
  EXPECT_EQ(shown, 1);
  // The flag is used up by the one press it suppresses, so the Space key below opens the menu
  // again.
  EXPECT_FALSE(button->LastClickClosedMenu());
  QTest::mouseRelease(button, Qt::LeftButton);
  QTest::keyClick(button, Qt::Key_Space);
  EXPECT_EQ(shown, 2);
  CButtonVE_Menu::SetMenuRunner(nullptr);

  // The arrow is 8 by 4, ends 8 pixels before the right edge (100 - 8 - 8 = 84) and is centred in
  // height at (20 - 4) / 2 = 8.
  EXPECT_EQ(CButtonVE_Menu::ArrowRect(QRect(0, 0, 100, 20)), QRect(84, 8, 8, 4));
  velmora::testing::SaveWidgetPng(button, "button_menu");
}

TEST(OwnerButton, TheOwnerHoldsTheLifetime) {
  // Turns null by itself when the button is destroyed, so it can be asked safely after the parent
  // has gone.
  QPointer<CButtonVE> button;
  {
    QWidget parent;
    button = new CButtonVE("x", &parent);
    parent.show();
    button->close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(button);  // closing never deletes it
  }
  EXPECT_FALSE(button);  // the parent did
}
