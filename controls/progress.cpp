/*
 * Reports the progress of long work in a dialog, in a painted bar with text, in a bar that a timer
 * advances, and in a control laid over a status-bar pane. The dialog blocks its owner window but
 * is not modal: the working loop stays in charge, and its position and cancel calls run pending
 * events so the window stays alive meanwhile. The painted bar needs no such pumping, since its
 * SetPos repaints at once, and the timer variant moves through that same SetPos.
 */
#include "controls/progress.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QProgressBar>
#include <QTimer>

#include "controls/status_bar.h"
#include "platform/language.h"

namespace velmora::controls {
// Past a full range the percentage starts over, but exactly 100 is kept: in 0..50, position 50
// gives 100%, 55 gives 110 and so 10%, and 100 gives 0%.
QString ProgressPercentText(int pos, int lower, int upper) {
  // An empty range has no percentage (no division by zero).
  if (upper == lower) return {};
  // Widened before the arithmetic, because in int the product would overflow once the distance
  // passes about 21 million.
  long long percent = (static_cast<long long>(pos) - lower) * 100 / (static_cast<long long>(upper) - lower);
  if (percent != 100) percent %= 100;
  return QStringLiteral("%1%").arg(percent);
}

// ---- CProgressDlg ----

CProgressDlg::CProgressDlg(UINT captionId, UINT templateId)
    : CTemplateDialog(templateId, nullptr), m_nCaptionId(captionId ? captionId : IDS_PROGRESS_CAPTION) {}

CProgressDlg::~CProgressDlg() { DestroyWindow(); }

bool CProgressDlg::Create(QWidget* parent) {
  // The owner is the parent's top-level window.
  m_owner = parent ? parent->window() : nullptr;
  // Only an owner found enabled is disabled and remembered, so a window that was already disabled
  // stays that way when this dialog closes.
  if (m_owner && m_owner->isEnabled()) {
    m_owner->setEnabled(false);
    m_bParentDisabled = true;
  }
  if (!CTemplateDialog::Create()) {
    // The owner must not stay blocked by a dialog that was never made.
    if (m_bParentDisabled && m_owner) m_owner->setEnabled(true);
    m_bParentDisabled = false;
    return false;
  }
  QDialog* dlg = Dialog();
  // The flags keep the dialog a window of its own; setParent without them would embed it in the
  // owner. setParent also hides the widget, so show() has to follow.
  if (parent) dlg->setParent(parent->window(), dlg->windowFlags() | Qt::Dialog);
  dlg->setModal(false);
  OnInitDialog();
  dlg->show();
  // A disabled owner would also disable a child dialog: keep this one usable.
  dlg->setEnabled(true);
  return true;
}

// Enables the owner only if Create disabled it, and clears the flag so that a repeated call, such
// as the destructor's, leaves the owner alone. The dialog is hidden here, not deleted.
void CProgressDlg::DestroyWindow() {
  if (m_bParentDisabled && m_owner) m_owner->setEnabled(true);
  m_bParentDisabled = false;
  if (QDialog* dlg = Dialog()) dlg->hide();
}

// Takes the range from the fields, so limits set earlier apply, and puts the position back to the
// lower bound.
bool CProgressDlg::OnInitDialog() {
  if (auto* bar = ItemAs<QProgressBar>(m_idBar)) {
    bar->setRange(m_nLower, m_nUpper);
    bar->setValue(m_nLower);
  }
  m_nPos = m_nLower;
  Dialog()->setWindowTitle(QString::fromStdString(LoadString(m_nCaptionId)));
  return true;
}

void CProgressDlg::SetStatus(const QString& text) {
  if (auto* label = ItemAs<QLabel>(m_idStatus)) label->setText(text);
}

void CProgressDlg::SetRange(int lower, int upper) {
  m_nLower = lower;
  m_nUpper = upper;
  if (auto* bar = ItemAs<QProgressBar>(m_idBar)) bar->setRange(lower, upper);
}

void CProgressDlg::SetStep(int step) { m_nStep = step; }

// Handlers may run inside this call through the pumping, so the previous position is read only
// afterwards.
int CProgressDlg::SetPos(int pos) {
  PumpMessages();
  const int previous = m_nPos;
  m_nPos = pos;
  if (auto* bar = ItemAs<QProgressBar>(m_idBar)) bar->setValue(pos);
  UpdatePercent(pos);
  return previous;
}

int CProgressDlg::StepIt() {
  PumpMessages();
  const int previous = m_nPos;
  // The bar wraps to its lower bound past the upper one, as a progress control does.
  m_nPos += m_nStep;
  // In 0..100, 95 plus a step of 10 is 105 and becomes 5; landing exactly on 100 does not wrap.
  if (m_nPos > m_nUpper) m_nPos = m_nLower + (m_nPos - m_nUpper);
  if (auto* bar = ItemAs<QProgressBar>(m_idBar)) bar->setValue(m_nPos);
  // Gets the sum before wrapping, as the percentage wraps by itself: 105 of 0..100 shows 5%, in
  // line with the bar.
  UpdatePercent(previous + m_nStep);
  return previous;
}

// Reading clears the flag, so one cancel is reported once; pumping first lets a cancel still in
// the queue count.
bool CProgressDlg::CheckCancelButton() {
  PumpMessages();
  const bool cancel = m_bCancel;
  m_bCancel = false;
  return cancel;
}

void CProgressDlg::PumpMessages() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void CProgressDlg::UpdatePercent(int pos) {
  const QString text = ProgressPercentText(pos, m_nLower, m_nUpper);
  auto* label = ItemAs<QLabel>(m_idPercent);
  if (label && label->text() != text) label->setText(text);
}

QString CProgressDlg::PercentText() const {
  auto* label = ItemAs<QLabel>(m_idPercent);
  return label ? label->text() : QString();
}

// ---- CTextProgressCtrl ----

CTextProgressCtrl::CTextProgressCtrl(QWidget* parent) : QWidget(parent) {
  const QPalette pal = palette();
  m_colBar = pal.color(QPalette::Highlight);
  m_colBg = pal.color(QPalette::Base);
  // The text colours are the bar's two colours swapped, so text contrasts with whichever part lies
  // behind it.
  m_colText = pal.color(QPalette::Highlight);
  m_colTextBk = pal.color(QPalette::Base);
  setAttribute(Qt::WA_OpaquePaintEvent);  // no background erasing
}

CTextProgressCtrl::~CTextProgressCtrl() = default;

double CTextProgressCtrl::Fraction() const {
  if (m_nMax == m_nMin) return 0.0;  // an empty range: no bar
  return (static_cast<double>(m_nPos) - m_nMin) / (static_cast<double>(m_nMax) - m_nMin);
}

// Fraction() is not limited to 0..1, so the width is clamped here; the cast drops part pixels, 101
// pixels at one half giving 50.
int CTextProgressCtrl::BarWidth() const {
  if (m_nMin >= m_nMax) return 0;
  double w = width() * Fraction();
  if (w < 0) w = 0;
  if (w > width()) w = width();
  return static_cast<int>(w);
}

int CTextProgressCtrl::SetPos(int pos) {
  const int previous = m_nPos;
  m_nPos = pos;
  const int barWidth = BarWidth();
  // The width is compared too, because a new range or size can move the bar's edge while the
  // position stays the same.
  if (barWidth != m_nBarWidth || previous != pos) {
    m_nBarWidth = barWidth;
    repaint();
  }
  return previous;
}

void CTextProgressCtrl::SetRange(int lower, int upper) {
  m_nMin = lower;
  m_nMax = upper;
  update();
}

void CTextProgressCtrl::SetFont(const QFont& font) {
  m_pFont = std::make_unique<QFont>(font);
  update();
}

void CTextProgressCtrl::SetWindowText(const QString& prefix) {
  if (prefix == m_strPrefix) return;
  m_strPrefix = prefix;
  update();
}

QString CTextProgressCtrl::Text() const {
  switch (m_nTextMode) {
    case 1:
      return QStringLiteral("%1%2%3").arg(m_strPrefix).arg(m_nPos).arg(m_strSuffix);
    case 2:
      return QStringLiteral("%1%2/%3%4").arg(m_strPrefix).arg(m_nPos).arg(m_nMax).arg(m_strSuffix);
    case 3:
      // Truncated, not rounded, and not clamped: 2 of 0..3 gives 66, 250 of 0..200 gives 125. No
      // percent sign is added here.
      return QStringLiteral("%1%2%3").arg(m_strPrefix).arg(static_cast<int>(Fraction() * 100)).arg(m_strSuffix);
    default:
      return m_strPrefix + m_strSuffix;
  }
}

void CTextProgressCtrl::paintEvent(QPaintEvent*) {
  if (m_nMin >= m_nMax) return;  // nothing to show for an empty or reversed range
  QPainter p(this);
  const QRect client = rect();
  const int barWidth = BarWidth();
  const QRect barPart(client.left(), client.top(), barWidth, client.height());
  const QRect rest(client.left() + barWidth, client.top(), client.width() - barWidth, client.height());
  p.fillRect(barPart, m_colBar);
  p.fillRect(rest, m_colBg);
  if (!m_bShowText) return;
  if (m_pFont) p.setFont(*m_pFont);
  const QString text = Text();
  // The text is drawn twice in the same rectangle, each time clipped to one part, so a letter
  // crossing the bar's edge changes colour exactly there. The font is set before save() and so
  // serves both passes.
  p.save();
  p.setClipRect(barPart);
  p.setPen(m_colTextBk);
  p.drawText(client, Qt::AlignCenter | Qt::TextSingleLine, text);
  p.restore();
  p.setClipRect(rest);
  p.setPen(m_colText);
  p.drawText(client, Qt::AlignCenter | Qt::TextSingleLine, text);
}

void CTextProgressCtrl::resizeEvent(QResizeEvent* event) {
  // No real width is -1, so the next SetPos repaints even for an unchanged position.
  m_nBarWidth = -1;
  QWidget::resizeEvent(event);
}

// ---- CTimerProgressCtrl ----

CTimerProgressCtrl::CTimerProgressCtrl(QWidget* parent) : CTextProgressCtrl(parent), m_timer(new QTimer(this)) {
  connect(m_timer, &QTimer::timeout, this, &CTimerProgressCtrl::OnTimer);
}

CTimerProgressCtrl::~CTimerProgressCtrl() { Stop(); }

// The position is not reset: with a positive step, a bar already at its maximum stops again after
// one tick.
void CTimerProgressCtrl::Start(int intervalMs) {
  Stop();
  m_timer->start(intervalMs);
  m_bTimerRunning = m_timer->isActive() ? 1 : 0;
}

void CTimerProgressCtrl::Stop() {
  if (m_bTimerRunning) m_timer->stop();
  m_bTimerRunning = 0;
}

// The last step may overshoot: in 0..100 with step 30 the timer stops at 120, where the drawn bar
// is clamped to full width.
void CTimerProgressCtrl::OnTimer() {
  SetPos(m_nPos + m_nStep);
  if (m_nPos >= m_nMax) Stop();
}

// ---- CStatusBarProgress ----

bool CStatusBarProgress::Create(CPaneStatusBar* bar, int paneId) {
  if (!bar) return false;
  m_bar = bar;
  m_nPaneId = paneId;
  setParent(bar);
  setObjectName(QStringLiteral("id_%1").arg(paneId));
  setGeometry(PaneRect());
  show();
  connect(bar, &CPaneStatusBar::Resized, this, &CStatusBarProgress::Reposition);
  return true;
}

void CStatusBarProgress::Reposition() {
  if (m_bar) setGeometry(PaneRect());
}

// Needs m_bar set, which both callers ensure. It also empties the pane's text, so each reposition
// wipes whatever was written there.
QRect CStatusBarProgress::PaneRect() const {
  const int index = m_bar->CommandToIndex(m_nPaneId);
  m_bar->SetPaneText(index, QString());
  QRect r = m_bar->GetItemRect(index);
  // A pane without area: one pixel just right of the bar, out of sight.
  if (r.isEmpty()) r = QRect(m_bar->width(), 0, 1, m_bar->height());
  return r;
}

}  // namespace velmora::controls
