/*
 * Draws push buttons in full, with a themed and a classic look. paintEvent has DrawItem render
 * into an off-screen image: the rule functions choose a state, CThemeLibrary draws it through the
 * QStyle, and DrawContent adds the caption, joined by an image or a menu arrow in the derived
 * classes. A 50 ms timer, started by the first paint, polls the mouse and advances the fade and
 * the pulse. Paint and timer share m_nStyleState, m_snapshot, m_nStepsLeft and m_nPulse, and
 * DrawItem must change the first three in a fixed order.
 */
#include "controls/owner_button.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QTimerEvent>

namespace velmora::controls {

CThemeLibrary g_ThemeLibrary;

// ---- Rules ----

int ChooseStyleState(bool enabled, bool pressed, bool hot, bool isDefault) {
  // The order is the priority: a disabled button looks disabled whatever else is true, and a
  // default button under the mouse is hot, which pauses its pulse.
  if (!enabled) return PBS_DISABLED;
  if (pressed) return PBS_PRESSED;
  if (hot) return PBS_HOT;
  if (isDefault) return PBS_DEFAULTED;
  return PBS_NORMAL;
}

// One step lasts one 50 ms timer tick, so 20 steps take a second. When the mouse leaves, hot fades
// slowly to normal or default; going from normal to hot takes 2 steps, or 0.1 s.
int TransitionSteps(int newState, int oldState) {
  switch (newState) {
    case PBS_NORMAL: return oldState == PBS_HOT ? 20 : 4;
    case PBS_HOT: return oldState == PBS_PRESSED ? 4 : 2;
    case PBS_PRESSED: return 2;
    case PBS_DISABLED: return 4;
    case PBS_DEFAULTED: return oldState == PBS_HOT ? 20 : 2;
    default: return 2;
  }
}

// Used as the opacity per remaining step. Integer division gives 125 for 2 steps, 62 for 4 and 12
// for 20; a count of 0 must not divide.
int TransitionStepTime(int steps) { return steps > 0 ? 250 / steps : 250; }

// The old look fades out as the steps run down: 12 * 20 = 240 at the start, 12 * 10 = 120 halfway,
// 0 at the end. The limits keep it a valid alpha value.
int TransitionOpacity(int stepTime, int stepsLeft) {
  const int v = stepTime * stepsLeft;
  return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// A triangle over the counter's 0 to 40: 10 gives 125, 20 gives the peak of 250, 30 gives 125
// again and 40 gives 0, so the wrap back to 0 does not jump.
int PulseOpacity(int counter) {
  const double v = counter * 12.5;
  const double o = counter >= 20 ? 500.0 - v : v;
  return o < 0 ? 0 : (o > 255 ? 255 : static_cast<int>(o));
}

// BS_CENTER and BS_VCENTER are masks as well as values, each made of its two side bits. With
// neither bit set the text is centred, as push buttons do by default.
UINT TextFormatFromStyle(DWORD style) {
  UINT format = 0;
  const DWORD h = style & BS_CENTER;
  format |= h == BS_LEFT ? DT_LEFT : (h == BS_RIGHT ? DT_RIGHT : DT_CENTER);
  const DWORD v = style & BS_VCENTER;
  format |= v == BS_TOP ? DT_TOP : (v == BS_BOTTOM ? DT_BOTTOM : DT_VCENTER);
  if (!(style & BS_MULTILINE)) format |= DT_SINGLELINE;
  return format;
}

UINT ClassicFrameFlags(bool enabled, bool pressed, bool pushLike, bool checked, bool pushed) {
  UINT flags = DFCS_BUTTONPUSH;
  if (!enabled) flags |= DFCS_INACTIVE;
  else if (pressed) flags |= DFCS_PUSHED;
  // The checked look needs a push-like button that is not being held; while held, the pushed look
  // stands alone.
  if (pushLike && checked && !pushed) flags |= DFCS_CHECKED;
  return flags;
}

// A doubled & stands for one, a single & only marks the next letter: "&Save && exit" gives "Save &
// exit". A lone & at the end is dropped.
QString StripAccelerators(const QString& caption) {
  QString out;
  out.reserve(caption.size());
  for (int i = 0; i < caption.size(); ++i) {
    if (caption[i] == QLatin1Char('&')) {
      if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char('&')) {
        out += QLatin1Char('&');
        ++i;
      }
      continue;
    }
    out += caption[i];
  }
  return out;
}

UINT DialogCode(bool enabled, bool isDefault) {
  if (!enabled) return DLGC_BUTTON;
  return DLGC_BUTTON | (isDefault ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
}

namespace {

int QtAlignment(UINT format) {
  int a = 0;
  a |= (format & DT_RIGHT) ? Qt::AlignRight : ((format & DT_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft);
  a |= (format & DT_BOTTOM) ? Qt::AlignBottom : ((format & DT_VCENTER) ? Qt::AlignVCenter : Qt::AlignTop);
  return a;
}

QStyleOptionButton StyleOption(QWidget* window, int state, const QRect& rect) {
  QStyleOptionButton opt;
  if (window) opt.initFrom(window);
  opt.rect = rect;
  // initFrom copies the widget's live state. These bits are cleared so that the requested state
  // alone decides the look, as DrawItem also draws the previous state and DrawTransition the hot
  // one.
  opt.state &= ~(QStyle::State_MouseOver | QStyle::State_Sunken | QStyle::State_On | QStyle::State_HasFocus);
  opt.state |= QStyle::State_Raised;
  if (state == PBS_DISABLED) opt.state &= ~QStyle::State_Enabled;
  else opt.state |= QStyle::State_Enabled;
  if (state == PBS_HOT) opt.state |= QStyle::State_MouseOver;
  if (state == PBS_PRESSED) opt.state |= QStyle::State_Sunken;
  if (state == PBS_DEFAULTED) opt.features |= QStyleOptionButton::DefaultButton;
  return opt;
}

}  // namespace

// ---- CThemeLibrary ----

CThemeLibrary::CThemeLibrary() : m_loaded(true) {}
CThemeLibrary::~CThemeLibrary() { m_loaded = false; }

// The handle is the style itself, borrowed and not owned, which is why CloseThemeData frees
// nothing. A null result sends DrawItem to the classic look.
CThemeLibrary::HTHEME CThemeLibrary::OpenThemeData(QWidget* window, const QString& classList) const {
  if (!m_loaded || classList.compare(QLatin1String("Button"), Qt::CaseInsensitive) != 0) return nullptr;
  return window ? window->style() : QApplication::style();
}

LONG CThemeLibrary::CloseThemeData(HTHEME theme) const { return m_loaded && theme ? 0 : E_FAIL_RESULT; }

LONG CThemeLibrary::DrawThemeBackground(HTHEME theme, QPainter& dc, QWidget* window, int part, int state,
                                        const QRect& rect) const {
  if (!m_loaded || !theme || part != 1) return E_FAIL_RESULT;
  const QStyleOptionButton opt = StyleOption(window, state, rect);
  theme->drawControl(QStyle::CE_PushButtonBevel, &opt, &dc, window);
  return 0;
}

LONG CThemeLibrary::DrawThemeText(HTHEME theme, QPainter& dc, QWidget* window, int part, int state,
                                  const QString& text, UINT flags, const QRect& rect) const {
  if (!m_loaded || !theme || part != 1) return E_FAIL_RESULT;
  const QStyleOptionButton opt = StyleOption(window, state, rect);
  const int mnemonic = (flags & DT_HIDEPREFIX) ? Qt::TextHideMnemonic : Qt::TextShowMnemonic;
  theme->drawItemText(&dc, rect, QtAlignment(flags) | mnemonic, opt.palette, state != PBS_DISABLED, text,
                      QPalette::ButtonText);
  return 0;
}

LONG CThemeLibrary::GetThemeBackgroundContentRect(HTHEME theme, QWidget* window, int part, int state,
                                                  const QRect& bounds, QRect* content) const {
  if (!m_loaded || !theme || part != 1 || !content) return E_FAIL_RESULT;
  const QStyleOptionButton opt = StyleOption(window, state, bounds);
  *content = theme->subElementRect(QStyle::SE_PushButtonContents, &opt, window);
  // An invalid contents rectangle from the style falls back to a 3-pixel inset, so an 80 x 24
  // button keeps 74 x 18 for its caption.
  if (!content->isValid()) *content = bounds.adjusted(3, 3, -3, -3);
  return 0;
}

bool CThemeLibrary::IsThemeBackgroundPartiallyTransparent(HTHEME theme, int part, int /*state*/) const {
  // The style's push buttons have rounded corners.
  return m_loaded && theme && part == 1;
}

bool CThemeLibrary::IsThemeActive() const { return m_loaded && QApplication::style() != nullptr; }
bool CThemeLibrary::IsAppThemed() const { return m_loaded && qobject_cast<QApplication*>(QCoreApplication::instance()); }

// Fills with the parent's window brush, so that the area outside the rounded corners matches the
// dialog. The parent's own painting is not called.
LONG CThemeLibrary::DrawThemeParentBackground(QWidget* window, QPainter& dc, const QRect& rect) const {
  if (!m_loaded || !window) return E_FAIL_RESULT;
  const QWidget* parent = window->parentWidget();
  dc.fillRect(rect, (parent ? parent : window)->palette().window());
  return 0;
}

// ---- CButtonVE ----

CButtonVE::CButtonVE(QWidget* parent) : QPushButton(parent) { Init(); }
CButtonVE::CButtonVE(const QString& caption, QWidget* parent) : QPushButton(caption, parent) { Init(); }

CButtonVE::~CButtonVE() {
  m_timer.stop();
  m_snapshot = QImage();
}

void CButtonVE::Init() {
  // Qt no longer clears the background, so each paint must cover the whole button. DrawItem's
  // image starts with undefined pixels, and both looks therefore fill the full rectangle first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_Hover);
  TakeSystemColours();
}

void CButtonVE::TakeSystemColours() { m_background = palette().color(QPalette::Button); }

void CButtonVE::SetButtonStyle(DWORD style, bool redraw) {
  const bool wasDefault = IsDefaultButton();
  // The type bits are replaced by BS_OWNERDRAW, so the stored style no longer tells a default
  // button; m_bDefault keeps that.
  m_style = (style & ~BS_TYPEMASK) | BS_OWNERDRAW;
  m_bDefault = (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
  setDefault(m_bDefault);
  if (redraw && wasDefault != m_bDefault) update();
}

void CButtonVE::SetCheck(int check) {
  m_bChecked = check != 0;
  update();
}

UINT CButtonVE::GetDlgCode() const { return DialogCode(isEnabled(), IsDefaultButton()); }

bool CButtonVE::IsHot() const {
  // A negative override means ask the mouse; 0 or 1 forces the answer.
  if (m_hotOverride >= 0) return m_hotOverride != 0;
  // While another widget holds the mouse, this button must not light up under it.
  QWidget* grabber = QWidget::mouseGrabber();
  if (grabber && grabber != this) return false;
  const QPoint global = QCursor::pos();
  if (!rect().contains(mapFromGlobal(global))) return false;
  QWidget* under = QApplication::widgetAt(global);
  if (!under || !under->isEnabled()) return false;
  if (under == this) return true;
  return under->childAt(under->mapFromGlobal(global)) == this;
}

void CButtonVE::DrawItem(QImage& image) {
  if (!m_timer.isActive()) m_timer.start(50, this);
  if (m_nOsNewer < 0) m_nOsNewer = 1;  // the style in use is of the newer generation

  const QRect client = rect();
  // An empty widget still gets a 1 x 1 image, as a painter cannot open a null one.
  image = QImage(client.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  QPainter dc(&image);
  dc.setFont(font());

  const bool enabled = isEnabled();
  const bool pushed = enabled && IsPushed();
  const bool pushLike = (m_style & BS_PUSHLIKE) != 0;
  const bool pressed = enabled && (pushed || (pushLike && m_bChecked));
  const bool hot = enabled && m_bHot;
  const bool isDefault = enabled && IsDefaultButton();
  const bool focused = hasFocus();
  const int uiState = m_uiState < 0 ? 0 : m_uiState;

  QRect content;
  CThemeLibrary::HTHEME theme = nullptr;
  if (g_ThemeLibrary.IsAppThemed() && g_ThemeLibrary.IsThemeActive())
    theme = g_ThemeLibrary.OpenThemeData(this, QStringLiteral("Button"));
  if (theme) {
    const int state = ChooseStyleState(enabled, pressed, hot, isDefault);
    const int oldState = m_nStyleState < 0 ? state : m_nStyleState;
    if (m_nOsNewer == 1 && state != oldState) {
      // The snapshot must be taken before m_nStyleState and the fade fields change, because
      // DrawTransition and DrawCaption still read the old values. If a fade was running, its
      // remainder goes into the snapshot, so the new fade starts from what was on screen and does
      // not jump.
      QImage snapshot(image.size(), QImage::Format_ARGB32_Premultiplied);
      if (!snapshot.isNull()) {
        QPainter sp(&snapshot);
        sp.setFont(font());
        QRect oldContent;
        DrawStyledBackground(sp, theme, oldState, client, &oldContent);
        DrawTransition(sp, theme, client);
        DrawContent(sp, theme, uiState, oldContent, TextFormatFromStyle(m_style), enabled);
        sp.end();
        m_snapshot = snapshot;
        m_nStepsLeft = TransitionSteps(state, oldState);
        m_nStepTime = TransitionStepTime(m_nStepsLeft);
      }
    }
    m_nStyleState = state;
    DrawStyledBackground(dc, theme, state, client, &content);
    DrawContent(dc, theme, uiState, content, TextFormatFromStyle(m_style), enabled);
    // Comes last, so that the old look covers the new background and caption and uncovers them as
    // it fades.
    DrawTransition(dc, theme, client);
  } else {
    const UINT flags = ClassicFrameFlags(enabled, pressed, pushLike, m_bChecked, pushed);
    DrawClassicBackground(dc, focused, flags, client, &content);
    DrawContent(dc, nullptr, uiState, content, TextFormatFromStyle(m_style), enabled);
  }

  if (!(uiState & UISF_HIDEFOCUS) && focused) {
    const QRect r = theme ? content : client.adjusted(4, 4, -4, -4);
    dc.setBackground(m_background);
    QStyleOptionFocusRect fo;
    fo.initFrom(this);
    fo.rect = r;
    fo.backgroundColor = m_background;
    QPen pen(palette().color(QPalette::ButtonText), 1, Qt::DotLine);
    dc.setPen(pen);
    dc.setBrush(Qt::NoBrush);
    dc.drawRect(r.adjusted(0, 0, -1, -1));
  }
  if (theme) g_ThemeLibrary.CloseThemeData(theme);
}

void CButtonVE::paintEvent(QPaintEvent*) {
  QImage buffer;
  DrawItem(buffer);
  QPainter p(this);
  p.drawImage(0, 0, buffer);
}

// Measures without the accelerator marks, which take no room on screen. With several lines the
// widest one counts, not the width offered by the rectangle.
QSize CButtonVE::MeasureCaption(const QString& text, const QRect& rect, UINT format) const {
  const QString plain = StripAccelerators(text);
  const QFontMetrics fm(font());
  if (plain.contains(QLatin1Char('\n')) && !(format & DT_SINGLELINE)) {
    int width = 0;
    for (const QString& line : plain.split(QLatin1Char('\n'))) width = std::max(width, fm.horizontalAdvance(line));
    const QRect calc = fm.boundingRect(rect, Qt::TextWordWrap, plain);
    return {width, calc.height()};
  }
  return {fm.horizontalAdvance(plain), fm.height()};
}

void CButtonVE::DrawCaption(QPainter& dc, CThemeLibrary::HTHEME theme, int uiState, const QRect& rect, UINT format,
                            bool enabled, const QString& caption) {
  QString text = caption;
  if (format & DT_SINGLELINE) text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  const QFontMetrics fm(dc.font());
  const int textHeight = (format & DT_SINGLELINE) ? fm.height()
                                                  : fm.boundingRect(rect, Qt::TextShowMnemonic, text).height();
  QRect r = rect;
  // Vertical alignment is done here by moving the rectangle, so that several lines centre as a
  // block; 16 pixels of text in a height of 30 start 7 lower. The two bits are removed afterwards,
  // as the rectangle already fits the text.
  if (format & DT_VCENTER) r.setTop(rect.top() + (rect.height() - textHeight) / 2);
  else if (format & DT_BOTTOM) r.setTop(rect.bottom() + 1 - textHeight);
  r.setHeight(textHeight);
  UINT f = format & ~(DT_VCENTER | DT_BOTTOM);
  if (uiState & UISF_HIDEACCEL) f |= DT_HIDEPREFIX;
  if (theme) {
    g_ThemeLibrary.DrawThemeText(theme, dc, this, 1, m_nStyleState < 0 ? PBS_NORMAL : m_nStyleState, text, f, r);
    return;
  }
  const int flags = QtAlignment(f) | ((f & DT_HIDEPREFIX) ? Qt::TextHideMnemonic : Qt::TextShowMnemonic);
  dc.setBackgroundMode(Qt::TransparentMode);
  if (enabled) {
    dc.setPen(palette().color(QPalette::ButtonText));
    dc.drawText(r, flags, text);
  } else {
    // Disabled text looks engraved: a light copy one pixel down and right, with the dark one over
    // it. The dark text must come second.
    dc.setPen(palette().color(QPalette::Light));
    dc.drawText(r.translated(1, 1), flags, text);
    dc.setPen(palette().color(QPalette::Dark));
    dc.drawText(r, flags, text);
  }
}

void CButtonVE::DrawContent(QPainter& dc, CThemeLibrary::HTHEME theme, int uiState, const QRect& content,
                            UINT format, bool enabled) {
  DrawCaption(dc, theme, uiState, content, format, enabled, text());
}

void CButtonVE::DrawStyledBackground(QPainter& dc, CThemeLibrary::HTHEME theme, int state, const QRect& rect,
                                     QRect* content) {
  if (g_ThemeLibrary.IsThemeBackgroundPartiallyTransparent(theme, 1, state))
    g_ThemeLibrary.DrawThemeParentBackground(this, dc, rect);
  g_ThemeLibrary.DrawThemeBackground(theme, dc, this, 1, state, rect);
  if (content && g_ThemeLibrary.GetThemeBackgroundContentRect(theme, this, 1, state, rect, content) != 0)
    *content = rect;
}

void CButtonVE::DrawTransition(QPainter& dc, CThemeLibrary::HTHEME theme, const QRect& rect) {
  if (m_nOsNewer != 1) return;
  if (m_nStepsLeft > 0 && !m_snapshot.isNull()) {
    dc.save();
    dc.setOpacity(TransitionOpacity(m_nStepTime, m_nStepsLeft) / 255.0);
    dc.drawImage(rect.topLeft(), m_snapshot);
    dc.restore();
  } else if (m_nStepsLeft <= 0 && m_nStyleState == PBS_DEFAULTED) {
    // Reached only with no fade left, for a default button. The hot look is drawn complete and
    // laid over the current one, so the button glows and dims with the counter.
    const int opacity = PulseOpacity(m_nPulse);
    if (opacity <= 0) return;
    QImage hotImage(rect.size(), QImage::Format_ARGB32_Premultiplied);
    hotImage.fill(Qt::transparent);
    QPainter hp(&hotImage);
    hp.setFont(font());
    QRect hotContent;
    DrawStyledBackground(hp, theme, PBS_HOT, QRect(QPoint(0, 0), rect.size()), &hotContent);
    // The whole content (an image button's image and caption where they stand).
    DrawContent(hp, theme, m_uiState < 0 ? 0 : m_uiState, hotContent, TextFormatFromStyle(m_style), true);
    hp.end();
    dc.save();
    dc.setOpacity(opacity / 255.0);
    dc.drawImage(rect.topLeft(), hotImage);
    dc.restore();
  }
}

void CButtonVE::DrawClassicBackground(QPainter& dc, bool focused, UINT flags, const QRect& rect, QRect* content) {
  dc.fillRect(rect, m_background);
  QRect frame = rect;
  const bool pushed = (flags & DFCS_PUSHED) != 0;
  if (focused && !pushed) {
    dc.setPen(palette().color(QPalette::ButtonText));
    dc.setBrush(Qt::NoBrush);
    dc.drawRect(rect.adjusted(0, 0, -1, -1));
    frame = rect.adjusted(1, 1, -1, -1);
  }
  const QColor light = palette().color(QPalette::Light);
  const QColor mid = palette().color(QPalette::Mid);
  const QColor dark = palette().color(QPalette::Dark);
  const QColor shadow = palette().color(QPalette::Shadow);
  const int l = frame.left(), t = frame.top(), r = frame.right(), b = frame.bottom();
  if (pushed) {
    // A held button: a flat frame in the shadow colour.
    dc.setPen(dark);
    dc.drawRect(frame.adjusted(0, 0, -1, -1));
  } else {
    const QColor topLeft = (flags & DFCS_CHECKED) ? shadow : light;
    const QColor bottomRight = (flags & DFCS_CHECKED) ? light : shadow;
    dc.setPen(topLeft);
    dc.drawLine(l, t, r - 1, t);
    dc.drawLine(l, t, l, b - 1);
    dc.setPen(bottomRight);
    dc.drawLine(l, b, r, b);
    dc.drawLine(r, t, r, b);
    dc.setPen((flags & DFCS_CHECKED) ? dark : mid.lighter(110));
    dc.drawLine(l + 1, t + 1, r - 2, t + 1);
    dc.drawLine(l + 1, t + 1, l + 1, b - 2);
    dc.setPen((flags & DFCS_CHECKED) ? mid : dark);
    dc.drawLine(l + 1, b - 1, r - 1, b - 1);
    dc.drawLine(r - 1, t + 1, r - 1, b - 1);
  }
  if (content) {
    QRect c = frame.adjusted(4, 4, -4, -4);
    // Asks IsPushed and not DFCS_PUSHED, as a checked push-like button has that flag too and its
    // caption must not shift. An 80 x 24 button without focus gets 72 x 17 from (4, 3), or from
    // (5, 4) while held.
    if (IsPushed()) c.translate(1, 1);
    c.setTop(c.top() - 1);
    *content = c;
  }
}

void CButtonVE::OnTimerTick() {
  const bool hot = isEnabled() && IsHot();
  if (hot != m_bHot) {
    m_bHot = hot;
    update();
  }
  // The pulse waits for the fade, since DrawTransition shows one or the other.
  if (m_nOsNewer == 1 && m_nStepsLeft > 0) {
    --m_nStepsLeft;
    update();
  } else if (m_nStyleState == PBS_DEFAULTED) {
    // Counts 0 to 40, about two seconds a round, and repaints on even counts only, which is ten
    // times a second.
    if (++m_nPulse > 40) m_nPulse = 0;
    if (m_nPulse % 2 == 0) update();
  }
}

void CButtonVE::timerEvent(QTimerEvent* event) {
  if (event->timerId() == m_timer.timerId()) OnTimerTick();
  else QPushButton::timerEvent(event);
}

void CButtonVE::mousePressEvent(QMouseEvent* event) { QPushButton::mousePressEvent(event); }

void CButtonVE::mouseDoubleClickEvent(QMouseEvent* event) {
  // A second click, as a press.
  QMouseEvent press(QEvent::MouseButtonPress, event->position(), event->scenePosition(), event->globalPosition(),
                    event->button(), event->buttons(), event->modifiers());
  mousePressEvent(&press);
}

void CButtonVE::mouseReleaseEvent(QMouseEvent* event) {
  // Read before the base call, which clears the down state; a button the mouse was dragged off is
  // no longer down and does not toggle. Handlers of clicked() run inside that call and still see
  // the old check state.
  const bool wasDown = isDown();
  QPushButton::mouseReleaseEvent(event);
  if (wasDown && event->button() == Qt::LeftButton) {
    if (m_style & BS_PUSHLIKE) m_bChecked = !m_bChecked;
    else m_bChecked = false;
    update();
  }
}

void CButtonVE::focusOutEvent(QFocusEvent* event) {
  QPushButton::focusOutEvent(event);
  update();
}

void CButtonVE::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
    // The snapshot shows the old colours and must not fade into the new ones. Without it
    // DrawTransition draws nothing until the steps have run out.
    m_snapshot = QImage();
    TakeSystemColours();
    repaint();
  }
  QPushButton::changeEvent(event);
}

// ---- CButtonVE_Image ----

namespace {
constexpr int kImageGap = 8;
bool Stacked(int position) { return position == IMAGE_TOP || position == IMAGE_BOTTOM; }
}  // namespace

// Puts an image button in the place of an existing one and deletes that one, so pointers to it and
// its signal connections end here. The parent, if there is one, owns the result; null in gives
// null out.
CButtonVE_Image* CButtonVE_Image::Subclass(QPushButton* control) {
  if (!control) return nullptr;
  QWidget* parent = control->parentWidget();
  auto* button = new CButtonVE_Image(control->text(), parent);
  button->setObjectName(control->objectName());
  button->setToolTip(control->toolTip());
  button->setEnabled(control->isEnabled());
  button->setAutoDefault(control->autoDefault());
  button->setDefault(control->isDefault());
  button->setSizePolicy(control->sizePolicy());
  button->setMinimumSize(control->minimumSize());
  button->setMaximumSize(control->maximumSize());
  if (parent && parent->layout())
    delete parent->layout()->replaceWidget(control, button);
  else
    button->setGeometry(control->geometry());
  // Placed after the old control in the tab order while that still exists; its deletion then
  // leaves the new button in its place.
  QWidget::setTabOrder(control, button);
  delete control;
  return button;
}

void CButtonVE_Image::SetImage(const QImage& image, bool icon) {
  m_image = image.convertToFormat(QImage::Format_ARGB32);
  SetButtonStyle((GetButtonStyle() & ~(BS_ICON | BS_BITMAP)) | (icon ? BS_ICON : BS_BITMAP) |
                     (IsDefaultButton() ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON),
                 false);
  updateGeometry();
  update();
}

void CButtonVE_Image::SetImagePosition(int position) {
  m_position = position;
  updateGeometry();
  update();
}

// A 16 x 16 image beside a caption adds 16 + 8 pixels of width and asks for a height of at least
// 26; stacked, the two directions swap. Without a caption there is no gap.
QSize CButtonVE_Image::sizeHint() const {
  QSize s = CButtonVE::sizeHint();
  if (m_image.isNull()) return s;
  const int gap = text().isEmpty() ? 0 : kImageGap;
  if (Stacked(m_position) && gap) {
    s.setWidth(std::max(s.width(), m_image.width() + 10));
    s.rheight() += m_image.height() + gap;
  } else {
    s.rwidth() += m_image.width() + gap;
    s.setHeight(std::max(s.height(), m_image.height() + 10));
  }
  return s;
}

// Aligns image, gap and caption as one block. Centred in 100 x 30, a 16 x 16 image left of a 40 x
// 14 caption makes 64 pixels, so the image starts at x = 18 and y = 7 and the caption at x = 42.
// Without a caption width the image is aligned alone.
void CButtonVE_Image::LayoutImage(const QRect& content, const QSize& image, const QSize& caption, UINT format,
                                  QRect* imageRect, QRect* captionRect, int position) {
  auto alignX = [&](int width) {
    if (format & DT_RIGHT) return content.right() + 1 - width;
    if (format & DT_CENTER) return content.left() + (content.width() - width) / 2;
    return content.left();
  };
  auto alignY = [&](int height) {
    if (format & DT_BOTTOM) return content.bottom() + 1 - height;
    if (format & DT_VCENTER) return content.top() + (content.height() - height) / 2;
    return content.top();
  };
  QRect img, cap;
  if (caption.width() <= 0) {
    img = QRect(QPoint(alignX(image.width()), alignY(image.height())), image);
  } else if (Stacked(position)) {
    const int top = alignY(image.height() + kImageGap + caption.height());
    const bool above = position == IMAGE_TOP;
    img = QRect(QPoint(alignX(image.width()), above ? top : top + caption.height() + kImageGap), image);
    cap = QRect(content.left(), above ? top + image.height() + kImageGap : top, content.width(), caption.height());
  } else {
    const int left = alignX(image.width() + kImageGap + caption.width());
    const bool right = position == IMAGE_RIGHT;
    img = QRect(QPoint(right ? left + caption.width() + kImageGap : left, alignY(image.height())), image);
    cap = QRect(right ? left : left + image.width() + kImageGap, content.top(), caption.width() + 1, content.height());
  }
  if (imageRect) *imageRect = img;
  if (captionRect) *captionRect = cap;
}

void CButtonVE_Image::DrawContent(QPainter& dc, CThemeLibrary::HTHEME theme, int uiState, const QRect& content,
                                  UINT format, bool enabled) {
  if (m_image.isNull()) {
    CButtonVE::DrawContent(dc, theme, uiState, content, format, enabled);
    return;
  }
  const QString caption = text();
  // An empty caption gives QSize(), whose width of -1 makes LayoutImage place the image alone,
  // without a gap.
  const QSize captionSize = caption.isEmpty() ? QSize() : MeasureCaption(caption, content, format);
  QRect imageRect, captionRect;
  LayoutImage(content, m_image.size(), captionSize, format, &imageRect, &captionRect, m_position);
  dc.save();
  dc.setClipRect(content);
  // The transparent colour is the image's top-left pixel.
  const QRgb transparent = m_image.pixel(0, 0);
  QImage mask(m_image.size(), QImage::Format_ARGB32);
  for (int y = 0; y < m_image.height(); ++y)
    for (int x = 0; x < m_image.width(); ++x) {
      const QRgb p = m_image.pixel(x, y);
      // Key-coloured pixels become fully transparent, and pixels already transparent lose their
      // colour, so that tinted can go by alpha alone.
      mask.setPixel(x, y, (p == transparent || qAlpha(p) == 0) ? 0 : p);
    }
  if (enabled) {
    dc.drawImage(imageRect.topLeft(), mask);
  } else {
    auto tinted = [&](const QColor& colour) {
      QImage t = mask;
      for (int y = 0; y < t.height(); ++y)
        for (int x = 0; x < t.width(); ++x)
          if (qAlpha(t.pixel(x, y))) t.setPixel(x, y, colour.rgba());
      return t;
    };
    dc.drawImage(imageRect.topLeft() + QPoint(1, 1), tinted(palette().color(QPalette::Light)));
    dc.drawImage(imageRect.topLeft(), tinted(palette().color(QPalette::Dark)));
  }
  dc.restore();
  if (!caption.isEmpty()) {
    // Above or below the image the caption keeps the horizontal alignment and
    // fills its own row; beside it, it starts at the gap.
    const UINT f =
        Stacked(m_position) ? format & ~(DT_VCENTER | DT_BOTTOM) : (format & ~(DT_CENTER | DT_RIGHT)) | DT_LEFT;
    DrawCaption(dc, theme, uiState, captionRect, f, enabled, caption);
  }
}

// ---- CButtonVE_Menu ----

namespace {
CButtonVE_Menu::MenuRunner& Runner() {
  static CButtonVE_Menu::MenuRunner runner;
  return runner;
}
}  // namespace

void CButtonVE_Menu::SetMenuRunner(MenuRunner runner) { Runner() = std::move(runner); }

// Texts and commands are parallel lists joined by index; EntryCount takes the shorter so that no
// index runs past either.
void CButtonVE_Menu::AddEntry(const QString& text, UINT command) {
  m_texts.append(text);
  m_commands.push_back(command);
}

int CButtonVE_Menu::EntryCount() const {
  return static_cast<int>(std::min<std::size_t>(m_texts.size(), m_commands.size()));
}

std::vector<CButtonVE_Menu::Entry> CButtonVE_Menu::BuildEntries() const {
  std::vector<Entry> entries;
  for (int i = 0; i < EntryCount(); ++i) {
    const UINT command = m_commands[static_cast<std::size_t>(i)];
    bool enabled = false;
    // If no update function is set, or it returns false for the command, only commands from 0xF000
    // up are enabled.
    if (!m_update || !m_update(command, &enabled)) enabled = command >= 0xF000;
    entries.push_back({m_texts[i], command, enabled});
  }
  return entries;
}

QSize CButtonVE_Menu::sizeHint() const {
  QSize s = CButtonVE::sizeHint();
  // Room for ArrowRect: 8 pixels of arrow and 8 to its right.
  s.rwidth() += 16;
  return s;
}

QRect CButtonVE_Menu::ArrowRect(const QRect& content) {
  const int right = content.right() + 1 - 8;
  return {right - 8, content.top() + (content.height() - 4) / 2, 8, 4};
}

void CButtonVE_Menu::DrawContent(QPainter& dc, CThemeLibrary::HTHEME theme, int uiState, const QRect& content,
                                 UINT format, bool enabled) {
  const QRect arrow = ArrowRect(content);
  QRect captionRect = content;
  captionRect.setRight(arrow.left() - 1 - ((format & DT_RIGHT) ? 8 : 0));
  CButtonVE::DrawContent(dc, theme, uiState, captionRect, format, enabled);
  auto triangle = [&](const QPoint& at, const QColor& colour) {
    dc.setPen(colour);
    // The rows are 8, 6, 4 and 2 pixels wide, which points the triangle down.
    for (int row = 0; row < 4; ++row) dc.drawLine(at.x() + row, at.y() + row, at.x() + 7 - row, at.y() + row);
  };
  if (enabled) {
    triangle(arrow.topLeft(), palette().color(QPalette::ButtonText));
  } else {
    triangle(arrow.topLeft() + QPoint(1, 1), palette().color(QPalette::Light));
    triangle(arrow.topLeft(), palette().color(QPalette::Dark));
  }
}

void CButtonVE_Menu::OpenMenu() {
  // The click that closed the menu over this button may arrive here as a new press; the flag
  // swallows it, so that it does not open the menu again.
  if (m_bClosedByClick) {
    m_bClosedByClick = false;
    return;
  }
  setFocus(Qt::MouseFocusReason);
  setDown(true);
  repaint();
  QMenu menu(this);
  for (const Entry& e : BuildEntries()) {
    QAction* a = menu.addAction(e.text);
    a->setData(e.command);
    a->setEnabled(e.enabled);
  }
  const QRect frame = geometry();
  const QPoint below = parentWidget() ? parentWidget()->mapToGlobal(QPoint(frame.center().x(), frame.bottom() + 1))
                                      : mapToGlobal(QPoint(width() / 2, height()));
  UINT chosen = 0;
  if (Runner()) {
    chosen = Runner()(menu, below);
  } else {
    menu.adjustSize();
    // below is the middle of the button's lower edge, so the menu moves left by half its width:
    // 120 wide at x = 200, it starts at 140.
    const QAction* a = menu.exec(below - QPoint(menu.sizeHint().width() / 2, 0));
    chosen = a ? a->data().toUInt() : 0;
  }
  // The left button still down over this one means the closing press was aimed here.
  if ((QApplication::mouseButtons() & Qt::LeftButton) && rect().contains(mapFromGlobal(QCursor::pos())))
    m_bClosedByClick = true;
  setDown(false);
  update();
  // Sent last, when the button is up again, so a handler that opens a dialog does not leave it
  // looking pressed. 0 means nothing was chosen, so a command of 0 is not sent.
  if (chosen) emit Command(chosen);
}

void CButtonVE_Menu::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  OpenMenu();
}

void CButtonVE_Menu::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) OpenMenu();
}

// Ends the swallowing if no press used it up, so the next click opens the menu.
void CButtonVE_Menu::mouseReleaseEvent(QMouseEvent*) { m_bClosedByClick = false; }

void CButtonVE_Menu::keyPressEvent(QKeyEvent* event) {
  const int k = event->key();
  // Swallowed here because the menu opens on release; the base would turn these keys into a click.
  if (k == Qt::Key_Space || k == Qt::Key_Return || k == Qt::Key_Enter) return;
  CButtonVE::keyPressEvent(event);
}

void CButtonVE_Menu::keyReleaseEvent(QKeyEvent* event) {
  const int k = event->key();
  // Auto-repeat sends releases as well while the key is held, and those must not open the menu.
  if (!event->isAutoRepeat() && (k == Qt::Key_Space || k == Qt::Key_Return || k == Qt::Key_Enter)) {
    OpenMenu();
    return;
  }
  CButtonVE::keyReleaseEvent(event);
}

}  // namespace velmora::controls
