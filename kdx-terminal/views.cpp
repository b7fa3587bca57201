/*
 * Turns the document's status, rows and temperature into the widgets of the window's upper row.
 * The list side is pushed from outside: OnUpdate compares the status text and changes it only when
 * it differs, while RefreshRows throws the rows away and builds them again with fresh bars. From
 * then on the first unfinished row counts by itself, its timer calling StepIt, SetPos and a
 * repaint. The scheme side keeps no drawing: each paint asks Render for a new image at the current
 * size. The splitter stores fractions, not pixels, and applies them again at each resize.
 */
#include "kdx-terminal/views.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QPainter>
#include <QResizeEvent>
#include <cmath>

#include "kdx-terminal/kdx_document.h"
#include "kdx-terminal/log_view.h"
#include "platform/language.h"

namespace kdx {
namespace {

QString Str(UINT id) { return QString::fromStdString(LoadString(id)); }

// Pixel sizes tie the letters to the height of the widget. Qt does not accept a size of 0 or less,
// so a widget with almost no height still gets a 1-pixel font.
QFont Arial(int pixelHeight, QFont::Weight weight) {
  QFont f(QStringLiteral("Arial"));
  f.setPixelSize(std::max(1, pixelHeight));
  f.setWeight(weight);
  return f;
}

}  // namespace

// ---- CRatioSplitterWnd ----

CRatioSplitterWnd::CRatioSplitterWnd(Qt::Orientation o, QWidget* parent) : QSplitter(o, parent) {
  // A pane dragged shut would be captured with a share of 0 and would stay shut at later resizes.
  setChildrenCollapsible(false);
  // A dragged bar's new proportion holds at the next change of size.
  connect(this, &QSplitter::splitterMoved, this, [this] { CaptureRatios(); });
}

std::vector<int> CRatioSplitterWnd::Sizes(const std::vector<double>& ratios, int length) {
  std::vector<int> sizes;
  // Each share is rounded by itself, so the sum can miss the length: 0.5 and 0.5 of 101 give 51
  // and 51. QSplitter::setSizes spreads the difference over the panes.
  for (double r : ratios) sizes.push_back(static_cast<int>(length * r + 0.5));
  return sizes;
}

void CRatioSplitterWnd::CaptureRatios() {
  const QList<int> s = sizes();
  int total = 0;
  for (int v : s) total += v;
  // Panes that have no size yet would give a division by zero; the earlier fractions stay as they
  // are.
  if (total <= 0) return;
  m_ratios.clear();
  for (int v : s) m_ratios.push_back(static_cast<double>(v) / total);
}

void CRatioSplitterWnd::RecalcLayout() {
  // Adding or removing a pane makes the stored fractions useless, so they are taken from the
  // present sizes.
  if (m_ratios.size() != static_cast<std::size_t>(count())) CaptureRatios();
  const int length = orientation() == Qt::Horizontal ? width() : height();
  if (length <= 0 || m_ratios.empty()) return;
  const std::vector<int> s = Sizes(m_ratios, length);
  // Both bounds count: CaptureRatios can return early and leave a vector whose length differs from
  // the number of panes.
  for (int i = 0; i < count() && i < static_cast<int>(m_ratios.size()); ++i) {
    // A pane with a share of 0.25 in a length of 800 gets 200 pixels and a minimum of 40.
    const int minimum = static_cast<int>(m_ratios[static_cast<std::size_t>(i)] * length * 0.2 + 0.5);
    if (orientation() == Qt::Horizontal)
      widget(i)->setMinimumWidth(minimum);
    else
      widget(i)->setMinimumHeight(minimum);
  }
  // While signals are blocked, splitterMoved cannot reach CaptureRatios, so the rounded pixel
  // sizes never replace the exact fractions and repeated resizes do not drift.
  blockSignals(true);
  setSizes(QList<int>(s.begin(), s.end()));
  blockSignals(false);
}

void CRatioSplitterWnd::resizeEvent(QResizeEvent* e) {
  QSplitter::resizeEvent(e);
  // Without fractions the plain QSplitter layout stands, until a drag or a call of RecalcLayout
  // captures some.
  if (!m_ratios.empty()) RecalcLayout();
}

// ---- CCellProgressCtrl ----

CCellProgressCtrl::CCellProgressCtrl(QWidget* parent) : QWidget(parent), m_timer(new QTimer(this)) {
  const QPalette pal = QApplication::palette();
  m_bar = pal.color(QPalette::Highlight);
  m_empty = pal.color(QPalette::Button);
  m_textOnBar = pal.color(QPalette::Base);
  m_textOnEmpty = pal.color(QPalette::Highlight);
  m_timer->setInterval(1000);
  connect(m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
  // Qt no longer clears the background, so paintEvent has to cover every pixel; its two fills
  // together do.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void CCellProgressCtrl::SetRange(int lower, int upper) {
  m_nLower = lower;
  m_nUpper = upper;
  m_text = QString::asprintf("%i/%i sec.", lower, upper);
  // No real width is -1, so the next SetPos sees a change and stores the fill for the new range.
  m_nFill = -1;
  update();
}

int CCellProgressCtrl::FillWidth(int w) const {
  // An empty range has nothing to wait for: the bar is full.
  if (m_nUpper == m_nLower) return w;
  // Position 15 in 0 to 60 over 200 pixels gives 50. The clamp holds positions outside the range
  // at the ends: 70 gives 200, not 233.
  const double f = static_cast<double>(m_nPos - m_nLower) / (m_nUpper - m_nLower);
  return std::clamp(static_cast<int>(f * w), 0, w);
}

int CCellProgressCtrl::SetPos(int pos) {
  // The old position goes back to the caller; OnTimer needs it to recognise the last step.
  const int previous = m_nPos;
  m_nPos = pos;
  const int fill = FillWidth(width());
  if (fill != m_nFill) {
    m_nFill = fill;
    update();  // only when the filled part changes
  }
  return previous;
}

void CCellProgressCtrl::SetBarColour(const QColor& c) {
  m_bar = c;
  update();
}

void CCellProgressCtrl::ShowText(bool show) {
  m_bShowText = show;
  update();
}

void CCellProgressCtrl::SetText(const QString& text) {
  m_text = text;
  update();
}

void CCellProgressCtrl::StartTimer() {
  // An empty range has nothing to count, and a second start must not restart the running second.
  if (m_nUpper == m_nLower || m_timer->isActive()) return;
  SetText(QString::asprintf("%i/%i sec.", m_nPos, m_nUpper));
  ShowText(true);
  m_timer->start();
}

void CCellProgressCtrl::OnTimer() {
  // StepIt returns the position before the step. With an upper end of 30, a previous 29 means that
  // the bar has just reached 30, so the timer stops. This relies on a step of 1, which FillRows
  // sets.
  const int previous = StepIt();
  if (previous == m_nUpper - 1) m_timer->stop();
  SetText(QString::asprintf("%i/%i sec.", m_nPos, m_nUpper));
}

void CCellProgressCtrl::StopTimer() {
  // The position is kept, so a later StartTimer goes on counting from here.
  m_timer->stop();
  ShowText(false);
}

// Keeps the stored fill in line with the new width; otherwise the next SetPos would compare with a
// fill measured for the old one.
void CCellProgressCtrl::resizeEvent(QResizeEvent*) { m_nFill = FillWidth(width()); }

void CCellProgressCtrl::paintEvent(QPaintEvent*) {
  ++m_repaints;
  QImage buffer(size(), QImage::Format_RGB32);
  QPainter p(&buffer);
  const int fill = FillWidth(width());
  const QRect filled(0, 0, fill, height());
  const QRect rest(fill, 0, width() - fill, height());
  p.fillRect(filled, m_bar);
  p.fillRect(rest, m_empty);
  if (m_bShowText && !m_text.isEmpty()) {
    // The text is drawn twice at the same place, each time clipped to one part of the bar. A
    // letter that lies across the edge of the fill therefore changes colour exactly there and
    // stays readable on both sides.
    p.setClipRect(filled);
    p.setPen(m_textOnBar);
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_text);
    p.setClipRect(rest);
    p.setPen(m_textOnEmpty);
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_text);
  }
  p.end();
  QPainter(this).drawImage(0, 0, buffer);
}

// ---- CStatusText ----

bool CStatusText::SetTextId(UINT id) {
  const auto table = platform::ActiveStringTable();
  const std::string* text = table ? table->Find(id) : nullptr;
  // An id without a text in the active table leaves the shown text untouched.
  if (!text) return false;
  m_text = QString::fromStdString(*text);
  update();
  return true;
}

void CStatusText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Base));
  // 0.8 of the height, smaller where the text would not fit the width.
  int size = static_cast<int>(height() * 0.8);
  while (size > 6 && QFontMetrics(Arial(size, QFont::Light)).horizontalAdvance(m_text) > width() - 4) --size;
  p.setFont(Arial(size, QFont::Light));
  p.setPen(palette().color(QPalette::Text));
  p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_text);
}

// ---- CPhaseListCtrl ----

CPhaseListCtrl::CPhaseListCtrl(QWidget* parent) : QTreeWidget(parent) {
  setObjectName(QStringLiteral("id_109"));
  setRootIsDecorated(false);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setAllColumnsShowFocus(true);
  QFont f(QStringLiteral("Arial"));
  f.setPixelSize(18);
  setFont(f);
}

void CPhaseListCtrl::InitColumns() {
  setColumnCount(3);
  setHeaderLabels({Str(61236), Str(61237), Str(61238)});
  // These widths hold only until CTheListView is resized and shares out the real width.
  for (int c = 0; c < 3; ++c) setColumnWidth(c, 125);
}

CCellProgressCtrl* CPhaseListCtrl::Bar(int row) const {
  QTreeWidgetItem* item = topLevelItem(row);
  // Gives null for a row that does not exist as well as for a cell without a bar, so callers must
  // test the result.
  return item ? qobject_cast<CCellProgressCtrl*>(itemWidget(item, 2)) : nullptr;
}

void CPhaseListCtrl::FillRows(const std::vector<PhaseRow>& rows) {
  clear();  // the cell bars go with their items
  // Only one bar counts at a time: with rows done, unfinished, unfinished, the second one runs and
  // the third stays empty without text.
  bool timerStarted = false;
  for (const PhaseRow& r : rows) {
    auto* item = new QTreeWidgetItem(this);
    item->setText(0, QString::number(r.number));
    item->setText(1, QString::fromStdString(r.name));
    auto* bar = new CCellProgressCtrl;
    bar->SetRange(0, r.duration);
    bar->SetStep(1);
    bar->SetPos(0);
    // The tree takes ownership of the bar, which is why it is created without a parent and why
    // clear() is enough to remove it.
    setItemWidget(item, 2, bar);
    if (r.selected) item->setSelected(true);
    if (r.state == kRowDone || r.state == kRowFailed) {
      const bool ok = r.state == kRowDone;
      // A finished row shows a full bar whatever time it really took. Its text has to be set after
      // SetRange, which writes a text of its own.
      bar->SetPos(r.duration);
      bar->SetBarColour(FromColorRef(ok ? r.okColour : r.errorColour));
      bar->SetText(QString::fromStdString(ok ? r.okText : r.errorText));
      bar->ShowText(true);
    } else if (!timerStarted) {
      bar->StartTimer();
      timerStarted = true;
    }
  }
}

// ---- CTheListView ----

CTheListView::CTheListView(CKDXDoc* doc, QWidget* parent)
    : QWidget(parent), m_doc(doc), m_status(new CStatusText(this)), m_list(new CPhaseListCtrl(this)) {
  m_status->setObjectName(QStringLiteral("id_107"));
  m_list->InitColumns();
}

void CTheListView::resizeEvent(QResizeEvent*) {
  const int top = height() / 5;
  m_status->setGeometry(0, 0, width(), top);
  m_list->setGeometry(0, top, width(), height() - top);
  // The viewport leaves out the frame and a vertical scroll bar, so the columns fit what can be
  // seen.
  const int w = m_list->viewport()->width();
  m_list->setColumnWidth(0, static_cast<int>(w * 0.1));
  m_list->setColumnWidth(1, static_cast<int>(w * 0.5));
  // The last column takes the remainder, so that truncation leaves no gap: 333 pixels become 33,
  // 166 and 134.
  m_list->setColumnWidth(2, w - static_cast<int>(w * 0.1) - static_cast<int>(w * 0.5));
}

void CTheListView::OnUpdate() {
  const UINT id = m_doc->Status();
  // A status of 0 stands for no message and shows the blank text. Comparing first avoids a repaint
  // at every update.
  if (m_status->Text() != Str(id ? id : IDS_BLANK_STATUS)) m_status->SetTextId(id ? id : IDS_BLANK_STATUS);
}

void CTheListView::RefreshRows() { m_list->FillRows(m_doc->Rows().Rows()); }

// ---- CKDXView ----

CKDXView::CKDXView(CKDXDoc* doc, QWidget* parent) : QWidget(parent), m_doc(doc) {
  setObjectName(QStringLiteral("schemeView"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  LoadPictures();
}

void CKDXView::LoadPictures() {
  const char* names[2] = {"conf1.qvl", "conf2.qvl"};
  for (int i = 0; i < 2; ++i) {
    QString path = QDir::current().filePath(QString::fromLatin1(names[i]));
    // When neither folder has the file, the image stays null and Render leaves that picture out.
    if (!QFileInfo(path).isFile()) path = QDir(QCoreApplication::applicationDirPath()).filePath(names[i]);
    // Device-independent bitmaps (the BMP form) under their own name.
    m_picture[i] = QImage(path, "BMP");
  }
}

QImage CKDXView::Render(QSize size) const {
  QImage img(size, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const int H = size.height();
  int areaLeft = 0;
  QRect pic2;
  if (!m_picture[1].isNull() && m_picture[1].height() > 0) {
    // The second picture takes the full height at the left edge, and the rest is laid out to its
    // right. At a height of 300, a picture of 200 by 400 becomes 150 wide, so the remaining area
    // starts at 150.
    pic2 = QRect(0, 0, H * m_picture[1].width() / m_picture[1].height(), H);
    areaLeft = pic2.width();
  }
  const int W = size.width() - areaLeft;
  const int T = H / 3;
  if (!m_picture[0].isNull() && m_picture[0].height() > 0 && W > 0) {
    const int x = areaLeft + static_cast<int>(W * 0.1);
    const int y = static_cast<int>(T * 0.05);
    // The first picture fills the upper third less a margin of 5% above and below: a height of 300
    // gives a third of 100, a top of 5 and a picture height of 90.
    int h = T - static_cast<int>(T * 0.1);
    int w = h * m_picture[0].width() / m_picture[0].height();
    // Too wide for the area: smaller, with its proportions kept.
    if (x - areaLeft + w > W - static_cast<int>(W * 0.05)) {
      // Ends the picture 5% before the right edge. With W at 400 it starts 40 into the area and
      // may be at most 340 wide; a very narrow area still leaves 1 pixel.
      w = std::max(1, W - static_cast<int>(W * 0.05) - (x - areaLeft));
      h = w * m_picture[0].height() / m_picture[0].width();
    }
    p.drawImage(QRect(x, y, w, h), m_picture[0]);
  }
  if (!pic2.isNull()) p.drawImage(pic2, m_picture[1]);

  const int bandTop = H / 3;
  const int bandBottom = static_cast<int>(H * 2.0 / 3.0);
  const int band = bandBottom - bandTop;
  p.fillRect(QRect(areaLeft, bandTop, size.width() - areaLeft, band), Qt::white);
  const int value = m_doc ? m_doc->Temperature() : 0;
  // This string only serves to measure the width; what is drawn comes from the three pieces below.
  const QString whole = QString::asprintf("TD=%i\u00B0C", value);
  int height = band / 2;
  // The text starts at 2/9 of the area and may use the remaining 7/9: 350 of 450 pixels.
  const int maxWidth = W - static_cast<int>(W * 2.0 / 9.0);
  while (height > 1 && QFontMetrics(Arial(height, QFont::Light)).horizontalAdvance(whole) > maxWidth) --height;
  const QFont big = Arial(height, QFont::Light);
  const QFont small = Arial(static_cast<int>(height / 3.0 + 0.5), QFont::Light);
  const int baseline = bandBottom - static_cast<int>(0.2 * band);
  int x = areaLeft + static_cast<int>(W * 2.0 / 9.0);
  p.setPen(FromColorRef(0x8C0000));
  // Draws one piece and moves x past it, so the order of the calls is the order on the screen.
  // Subtracting each font's own descent puts the bottoms of both sizes on one line; the small
  // letter thus sits lower, like a subscript.
  auto piece = [&](const QFont& f, const QString& t) {
    p.setFont(f);
    const QFontMetrics fm(f);
    p.drawText(x, baseline - fm.descent(), t);
    x += fm.horizontalAdvance(t);
  };
  piece(big, QStringLiteral("T"));
  piece(small, QStringLiteral("d"));
  piece(big, QString::asprintf("= %i\u00B0C", value));
  return img;
}

void CKDXView::paintEvent(QPaintEvent*) { QPainter(this).drawImage(0, 0, Render(size())); }

}  // namespace kdx
