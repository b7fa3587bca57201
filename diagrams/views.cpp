/*
 * Paints, prints and copies the diagram, bar and text views. paintEvent either just copies the
 * surface's buffer to the screen or first runs the derived view's DrawView, which picks a
 * CDiagramm painter from the global settings; PrintView makes a similar choice for paper. Drawing
 * threads reach the widget through the surface's handlers, which queue work for its thread.
 * Painting and printing take MeasurementLock before the surface lock, and derived destructors must
 * call Detach while their virtual functions still exist.
 */
#include "diagrams/views.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScrollBar>
#include <cmath>

#include "data/globals.h"
#include "diagrams/diagram_hooks.h"
#include "instruments/acquisition_state.h"
#include "platform/qt/qt_ui_services.h"
#include "platform/ui_services.h"

namespace {

// Method masks of the analysis diagrams.
constexpr DWORD kProjectionMask = 0x40F00;
// Shares bit 0x40000 with the projection mask, so code that tells the two apart tests projection
// first.
constexpr DWORD kPlsMask = 0x41000;
// The union of the two masks above: 0x40F00 | 0x41000 = 0x41F00.
constexpr DWORD kTextAnalysisMask = 0x41F00;

// The two base values differ only in bit 0x0004; the grid bits are added on top. Callers test
// DS_LOG in the result to pick the linear or logarithmic painter.
WORD CurveStyle() {
  WORD style = g_nLinLog == 3 ? 0x031F : 0x031B;
  if (g_nGridX == 1) style |= DS_GRID_X;
  if (g_nGridY == 1) style |= DS_GRID_Y;
  return style;
}

// The paper forms give their fonts, lines and offsets in printer units sized
// for an office printer of 300 dots per inch (their 3 x 14-unit text is then
// about 9 pt); at a finer resolution they would shrink to unreadable print.
void UsePaperResolution(QPrinter& printer) { printer.setResolution(CExtView::kPaperResolution); }

}  // namespace

int SampleAtClick(int x) {
  int span = g_nViewLastSample - g_nViewFirstSample;
  if (g_nPlotWidth <= 0 || span <= 0) return -1;
  // Clicks beside the plot count as its nearest edge. With left 50, width 400 and samples 0 to
  // 100, a sample is 4 pixels wide: x = 131 gives floor(20.25 + 0.5) = 20, x = 132 gives 21.
  x = std::clamp(x, g_nPlotLeft, g_nPlotLeft + g_nPlotWidth);
  double perSample = static_cast<double>(g_nPlotWidth) / span;
  return static_cast<int>(std::floor((x - g_nPlotLeft) / perSample + g_nViewFirstSample + 0.5));
}

void PrintProjectionPage(CDC* dc, CPrintInfo* info) {
  CDiagramm d;
  // The split is a share of the bottom coordinate, not of the height: top 100 and bottom 3000 put
  // it at 1950. Both parts reuse the caller's rectangle; top is put back for the plot, while
  // bottom is left at the split.
  int top = info->m_rectDraw.top;
  int split = static_cast<int>(std::trunc(0.65 * info->m_rectDraw.bottom));
  info->m_rectDraw.top = split;
  d.PrintProjectionStatistics(dc, info);
  info->m_rectDraw.top = top;
  info->m_rectDraw.bottom = split;
  d.PrintScoreFrame(dc, info);
  d.PrintScorePlot(dc, info);
}

// ---------------------------------------------------------------------------

CExtView::CExtView(QWidget* parent) : QAbstractScrollArea(parent), m_surface(std::make_shared<CWnd>()) {
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  QWidget* vp = viewport();
  // Runs on whichever thread asked, with the surface locked. m_bNeedFull is set before the
  // in-paint test, so a full request made during a paint still brings another one. The viewport is
  // the call's context, so a queued update runs on its thread and is dropped if the viewport dies
  // first.
  m_surface->SetRepaintHandler([this, vp](bool full) {
    if (full) m_bNeedFull = true;
    if (m_bInPaint && !full) return;  // the running paint copies it anyway
    if (!full) m_bCopyPending = true;
    QMetaObject::invokeMethod(vp, [vp] { vp->update(); }, Qt::AutoConnection);
  });
  m_surface->SetTitleHandler([this](const std::string& title) {
    QString text = QString::fromStdString(title);
    QMetaObject::invokeMethod(
        this,
        [this, text] {
          QWidget* frame = parentWidget() ? parentWidget() : this;
          frame->setWindowTitle(text);
          if (frame != this) setWindowTitle(text);
        },
        Qt::AutoConnection);
  });
}

CExtView::~CExtView() {
  // Derived views have detached already; this guards against a view class
  // that forgot to.
  if (!m_bDetached) {
    // Slot() and FrameHandle() are pure virtual here and the derived part is already gone, so only
    // the handlers can be cleared.
    m_surface->SetRepaintHandler(nullptr);
    m_surface->SetTitleHandler(nullptr);
  }
}

void CExtView::Detach() {
  if (m_bDetached) return;
  m_bDetached = true;
  // After this no thread reaches the widget through the surface; drawing
  // that is still under way finishes in the orphaned buffer.
  m_surface->SetRepaintHandler(nullptr);
  m_surface->SetTitleHandler(nullptr);
  Slot().ClearIf(m_surface.get());
  FrameHandle() = platform::kNoWindow;
}

void CExtView::RequestFullPaint() {
  m_bNeedFull = true;
  viewport()->update();
}

bool CExtView::event(QEvent* event) {
  // The window was invalidated: the next paint runs the painters.
  if (event->type() == platform::qt::RedrawEventType()) {
    RequestFullPaint();
    return true;
  }
  return QAbstractScrollArea::event(event);
}

void CExtView::paintEvent(QPaintEvent*) {
  // Both flags are taken before any drawing, so a request that arrives later stays set for the
  // next paint. A paint with no copy pending, such as one after scrolling, also runs the painters.
  bool copyPending = m_bCopyPending.exchange(false);
  bool needFull = m_bNeedFull.exchange(false);
  QSize size = viewport()->size();
  CRect r = m_surface->GetClientRect();
  bool sizeChanged = r.Width() != size.width() || r.Height() != size.height();
  if (needFull || !copyPending || sizeChanged) {
    // The view draws the measurement and the analysis's results, which the
    // clock and the reader thread change under MeasurementLock: it sees
    // finished samples and the results of a finished analysis only. The lock
    // comes before the view's own image lock, as on the worker threads.
    std::lock_guard<platform::CriticalSection> lock(MeasurementLock());
    m_surface->SetClientSize(size.width(), size.height());
    // DrawView may itself ask for a repaint, as the text view does; while this is set the handler
    // drops such copy requests, otherwise each paint would schedule the next.
    m_bInPaint = true;
    DrawView();
    m_bInPaint = false;
  }
  QPainter p(viewport());
  p.drawImage(0, 0, m_surface->Snapshot());
}

void CExtView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  m_bNeedFull = true;
  StorePlacement();
}

void CExtView::moveEvent(QMoveEvent* event) {
  QAbstractScrollArea::moveEvent(event);
  StorePlacement();
}

void CExtView::StorePlacement() {
  QWidget* frame = parentWidget() ? parentWidget() : this;
  QRect g = frame->geometry();
  WindowPlacement& wp = Placement();
  wp.length = sizeof(WindowPlacement);
  wp.left = g.left();
  wp.top = g.top();
  // Computed from the width because QRect::right() is left + width - 1: left 100 and width 640
  // store 740, not 739.
  wp.right = g.left() + g.width();
  wp.bottom = g.top() + g.height();
}

// Keys go on to the main window, which moves the time cursor: sent to it
// directly, so that no window between them takes the arrows for scrolling.
static void ForwardKey(QWidget* view, QKeyEvent* event) {
  QWidget* top = view->window();
  // When the view is its own window, sending the copy to it would come back here without end, so
  // the event is left ignored.
  if (!top || top == view) return event->ignore();
  QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->nativeScanCode(), event->nativeVirtualKey(),
                 event->nativeModifiers(), event->text(), event->isAutoRepeat(), event->count());
  QCoreApplication::sendEvent(top, &copy);
  event->accept();
}
void CExtView::keyPressEvent(QKeyEvent* event) { ForwardKey(this, event); }
void CExtView::keyReleaseEvent(QKeyEvent* event) { ForwardKey(this, event); }

// Turns millimetres into device dots, truncated toward zero: 20 mm at 300 dpi is 6000 / 25.4 =
// 236.2, so the left edge moves in by 236 and the right edge back by 236.
CRect CExtView::ApplyMargins(const CRect& rect, int dpiX, int dpiY) {
  auto offset = [](int mm, int dpi, double sign) {
    return static_cast<int>(std::trunc(static_cast<double>(mm * dpi) * (sign / 25.4)));
  };
  CRect r = rect;
  r.left += offset(g_rcMargins.left, dpiX, 1);
  r.right += offset(g_rcMargins.right, dpiX, -1);
  r.top += offset(g_rcMargins.top, dpiY, 1);
  r.bottom += offset(g_rcMargins.bottom, dpiY, -1);
  return r;
}

bool CExtView::PrintTo(QPagedPaintDevice* device) {
  if (!HasPaperForm()) {
    platform::MessageBoxId(IDS_NO_PAPER_FORM, MB_OK | MB_ICONINFORMATION);
    return false;
  }
  if (!device) return false;
  CDC dc(device);
  if (!dc.IsValid()) return false;
  CPrintInfo info;
  info.m_rectDraw =
      ApplyMargins(CRect(0, 0, device->width(), device->height()), dc.GetDeviceCaps(LOGPIXELSX), dc.GetDeviceCaps(LOGPIXELSY));
  // The page shows what the screen shows: finished samples and the results
  // of a finished analysis, read under MeasurementLock as the paint does.
  std::lock_guard<platform::CriticalSection> lock(MeasurementLock());
  PrintView(&dc, &info);
  return true;
}

void CExtView::OnFilePrint() {
  if (!HasPaperForm()) {
    platform::MessageBoxId(IDS_NO_PAPER_FORM, MB_OK | MB_ICONINFORMATION);
    return;
  }
  QPrinter printer(QPrinter::HighResolution);
  UsePaperResolution(printer);
  QPrintDialog dialog(&printer, this);
  if (dialog.exec() == QDialog::Accepted) PrintTo(&printer);
}

void CExtView::OnFilePrintPreview() {
  if (!HasPaperForm()) {
    platform::MessageBoxId(IDS_NO_PAPER_FORM, MB_OK | MB_ICONINFORMATION);
    return;
  }
  // As on paper: the paper forms are laid out in printer units.
  QPrinter printer(QPrinter::HighResolution);
  UsePaperResolution(printer);
  QPrintPreviewDialog preview(&printer, this);
  connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* printer) { PrintTo(printer); });
  preview.exec();
  if (GetDiagramHooks().reactivateChild) GetDiagramHooks().reactivateChild();
}

bool CExtView::CopyToClipboard() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) {
    platform::MessageBoxId(IDS_CLIPBOARD_FAILED, MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  clipboard->setImage(m_surface->Snapshot());
  return true;
}

// ---------------------------------------------------------------------------

CVelmoraView::CVelmoraView(QWidget* parent) : CExtView(parent) {
  viewport()->setMouseTracking(true);
  LoadCursors();
}

CVelmoraView::~CVelmoraView() { Detach(); }

bool CVelmoraView::HasPaperForm() const {
  // Matches the choices in PrintView, which prints the curves in zero-point phase 1 even with an
  // analysis on view.
  if (g_nAnalyseView == 0 || g_bZeroPointPhase == 1) return true;
  // The classifier plot has no paper form.
  return (g_MethodFlags & kProjectionMask) != 0 || (g_MethodFlags & kPlsMask) != 0;
}

void CVelmoraView::DrawView() {
  // Every other paint draws: a partial invalidation becomes one whole paint.
  if (g_bMessViewDrawNow == 0) {
    g_bMessViewDrawNow = 1;
    RequestFullPaint();
    return;
  }
  g_bMessViewDrawNow = 0;
  const CWndPtr& wnd = Surface();
  {
    CClientDC dc(wnd);
    dc.FillSolidRect(wnd->GetClientRect(), DiagramBackground());
  }
  if (GetDiagramHooks().setMainTitle) GetDiagramHooks().setMainTitle(g_szMainTitle);
  g_pMessViewWnd = wnd;
  // Without patterns the analysis display is switched off in the global itself, so the text view
  // and the printouts go back to measured data too.
  if (g_nPatterns <= 0) g_nAnalyseView = 0;
  CDiagramm d;
  if (g_nAnalyseView != 0) {
    wnd->SetFrameTitle(g_szAnalyseTitle);
    if (g_MethodFlags & kProjectionMask) {
      d.DrawScoreFrame(wnd);
      d.DrawScorePlot(wnd);
    } else if (g_MethodFlags & kPlsMask) {
      if (g_nGridX == 1) g_DiagramStyle |= DS_GRID_X;
      d.DrawPlsPlot(wnd);
    } else {
      g_DiagramStyle = g_nGridX == 1 ? 0x012B : 0x010B;
      d.DrawClassifierFrame(wnd);
      d.DrawClassifierPlot(wnd);
    }
    return;
  }
  wnd->SetFrameTitle(g_szMessdatenTitle);
  g_DiagramStyle = CurveStyle();
  if (g_DiagramStyle & DS_LOG)
    d.DrawMessdatenLog(wnd);
  else
    d.DrawMessdaten(wnd);
}

void CVelmoraView::PrintView(CDC* dc, CPrintInfo* info) {
  dc->FillSolidRect(info->m_rectDraw, DiagramBackground());
  g_pMessViewWnd = Surface();
  CDiagramm d;
  // A classifier method matches neither mask and would leave just the background; HasPaperForm
  // keeps PrintTo from getting here with one.
  if (g_nAnalyseView != 0 && g_bZeroPointPhase != 1) {
    if (g_MethodFlags & kProjectionMask)
      PrintProjectionPage(dc, info);
    else if (g_MethodFlags & kPlsMask)
      d.PrintPlsPlot(dc, info);
    return;
  }
  g_DiagramStyle = CurveStyle();
  if (g_DiagramStyle & DS_LOG)
    d.PrintMessdatenLog(dc, info);
  else
    d.PrintMessdaten(dc, info);
}

void CVelmoraView::focusInEvent(QFocusEvent* event) {
  CExtView::focusInEvent(event);
  if (g_hMessFrame)
    platform::InvalidateFrame(g_hMessFrame);
  else
    RequestFullPaint();
}

// ---------------------------------------------------------------------------

CWinBalkenView::CWinBalkenView(QWidget* parent) : CExtView(parent) {}

CWinBalkenView::~CWinBalkenView() { Detach(); }

void CWinBalkenView::DrawView() {
  const CWndPtr& wnd = Surface();
  g_pBalkenViewWnd = wnd;
  CDiagramm d;
  if (g_nKreis != 0) {
    wnd->SetFrameTitle(g_szKreisTitle);
    d.DrawKreis(wnd);
    return;
  }
  wnd->SetFrameTitle(g_szBalkenTitle);
  // The two bar styles differ only in bit 0x0004, set for the logarithmic scale. The polar picture
  // above returns earlier and leaves g_DiagramStyle as it was.
  g_DiagramStyle = g_nLinLog == 3 ? 0x0397 : 0x0393;
  if (g_nLinLog == 3)
    d.DrawBalkenLog(wnd);
  else
    d.DrawBalken(wnd);
}

void CWinBalkenView::PrintView(CDC* dc, CPrintInfo* info) {
  g_pBalkenViewWnd = Surface();
  CDiagramm d;
  if (g_nKreis != 0) {
    d.PrintKreis(dc, info);
    return;
  }
  g_DiagramStyle = g_nLinLog == 3 ? 0x0397 : 0x0393;
  if (g_nLinLog == 3)
    d.PrintBalkenLog(dc, info);
  else
    d.PrintBalken(dc, info);
}

// ---------------------------------------------------------------------------

CWinTextView::CWinTextView(QWidget* parent) : CExtView(parent) {
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

CWinTextView::~CWinTextView() { Detach(); }

// Serves both the screen and the clipboard. The caller passes the starting area in r and reads the
// text's extent from it afterwards. Projection and PLS methods share one statistics text, hence
// the combined mask.
void CWinTextView::DrawText(CDC* dc, CRect& r) {
  CDiagramm d;
  const CWndPtr& wnd = Surface();
  if (g_nAnalyseView == 0)
    d.DrawWiderstandwerte(wnd, dc, r);
  else if (g_MethodFlags & kTextAnalysisMask)
    d.DrawStatisticsText(wnd, dc, r);
  else
    d.DrawClassifierText(wnd, dc, r);
}

void CWinTextView::DrawView() {
  const CWndPtr& wnd = Surface();
  g_pTextViewWnd = wnd;
  wnd->SetFrameTitle(g_szTextTitle);
  CRect r = wnd->GetClientRect();
  {
    CClientDC dc(wnd);
    // A surface of zero size has no image to paint on; the scroll ranges and the extent then keep
    // their last values.
    if (!dc.IsValid()) return;
    // Filled before the origin moves: scrolled down by 40, the fill would otherwise miss the
    // lowest 40 rows of the window.
    dc.FillSolidRect(r, DiagramBackground());
    // The visible part of the page: the client's top-left shows the scroll
    // offset.
    dc.SetWindowOrg(horizontalScrollBar()->value(), verticalScrollBar()->value());
    DrawText(&dc, r);
  }
  // Scroll sizes follow the text's extent.
  horizontalScrollBar()->setRange(0, std::max(0, r.right - viewport()->width()));
  verticalScrollBar()->setRange(0, std::max(0, r.bottom - viewport()->height()));
  horizontalScrollBar()->setPageStep(std::max(1, r.right / 10));
  verticalScrollBar()->setPageStep(std::max(1, r.bottom / 10));
  horizontalScrollBar()->setSingleStep(std::max(1, r.right / 50));
  verticalScrollBar()->setSingleStep(std::max(1, r.bottom / 50));
  m_rcExtent = r;
  wnd->RequestRepaint();
}

// On paper a projection gets the combined page with its score plot, where the screen shows the
// text alone.
void CWinTextView::PrintView(CDC* dc, CPrintInfo* info) {
  CDiagramm d;
  if (g_nAnalyseView == 0)
    d.PrintWiderstandwerte(dc, info);
  else if (g_MethodFlags & kProjectionMask)
    PrintProjectionPage(dc, info);
  else if (g_MethodFlags & kPlsMask)
    d.PrintStatisticsText(dc, info);
  else
    d.PrintClassifierText(dc, info);
}

bool CWinTextView::CopyToClipboard() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) {
    platform::MessageBoxId(IDS_CLIPBOARD_FAILED, MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  // The whole page, not just what the window shows.
  CRect r = m_rcExtent;
  // The size comes from the last drawing's extent; an empty one still gives a valid image of 1 by
  // 1.
  QImage page(std::max(1, r.Width()), std::max(1, r.Height()), QImage::Format_RGB32);
  {
    CDC dc(&page);
    dc.FillSolidRect(CRect(0, 0, page.width(), page.height()), DiagramBackground());
    std::lock_guard<platform::CriticalSection> lock(MeasurementLock());
    DrawText(&dc, r);
  }
  // The block above has closed its context, so no painter is active on the image when the
  // clipboard takes it.
  clipboard->setImage(page);
  return true;
}
