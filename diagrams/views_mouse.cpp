// The diagram view's mouse: a click sets the time cursor, hovering over a
// pattern square of a score plot names the pattern, and on the PLS plot each
// descriptor's value axis is dragged (stretching its range so that the
// grabbed value follows the mouse), reset to the data by a double click and
// edited in the item values dialog by a right click.
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>
#include <mutex>

#include "diagrams/diagram_hooks.h"
#include "diagrams/pls_drag.h"
#include "diagrams/views.h"
#include "instruments/acquisition_state.h"
#include "platform/language.h"
#include "platform/qt/language_library.h"
#include "recognition/projection_globals.h"

namespace {

constexpr UINT IDC_AXIS = 389;
constexpr UINT IDC_AXIS_SHIFT = 391;
constexpr UINT IDS_PATTERN_HOVER = 310;
constexpr DWORD kPlsShownMask = 0x41000;
constexpr DWORD kProjectionShownMask = 0x40F00;
constexpr DWORD kScoresMask = 0x40D00;

bool PlsShown() { return g_nAnalyseView == 1 && (g_MethodFlags & kPlsShownMask) != 0; }
bool ProjectionShown() { return g_nAnalyseView == 1 && (g_MethodFlags & kProjectionShownMask) != 0; }
int DescriptorCount() { return g_pPlsReference ? g_pPlsReference->Ncols() : 0; }

// The mapping of descriptor J; the caller holds g_AxisMappingsMutex.
PlsAxisMapping* AxisMapping(int j) {
  if (!g_pAxisMappings || j < 1 || j > static_cast<int>(g_pAxisMappings->size())) return nullptr;
  return &(*g_pAxisMappings)[static_cast<std::size_t>(j - 1)];
}

}  // namespace

CRect PlsAxisBand(int j, const CRect& client) { return CRect(40 * j - 20, client.top + 26, 40 * j, client.bottom - 41); }

int PlsAxisAt(CPoint p, const CRect& client, int descriptors) {
  for (int j = 1; j <= descriptors; ++j)
    if (PlsAxisBand(j, client).PtInRect(p)) return j;
  return 0;
}

void DragPlsAxis(PlsAxisMapping& m, double grabValue, double y, bool shift) {
  const double vL = m.valueFrom, vH = m.valueTo, dL = m.pixelFrom, dH = m.pixelTo;
  if (!shift) {
    if (y == dL) return;
    const double v = vL + (grabValue - vL) * (dH - dL) / (y - dL);
    if (std::isfinite(v)) m.valueTo = v;
  } else {
    if (y == dH) return;
    const double v = vH - (vH - grabValue) * (dH - dL) / (dH - y);
    if (std::isfinite(v)) m.valueFrom = v;
  }
}

double PlsAxisValueAt(const PlsAxisMapping& m, double y) {
  const double span = m.pixelTo - m.pixelFrom;
  return span == 0 ? m.valueFrom : m.valueFrom + (y - m.pixelFrom) * (m.valueTo - m.valueFrom) / span;
}

void CVelmoraView::LoadCursors() {
  platform::LanguageLibrary* lib = platform::ResourceLibrary();
  if (!lib) return;
  auto load = [lib](UINT id, QCursor* cursor) {
    QImage image = lib->LoadBitmap(id);
    if (!image.isNull()) *cursor = QCursor(QPixmap::fromImage(image), image.width() / 2, image.height() / 2);
  };
  load(IDC_AXIS, &m_cursorAxis);
  load(IDC_AXIS_SHIFT, &m_cursorAxisShift);
}

void CVelmoraView::SetAxisCursor() { viewport()->setCursor(m_bShift ? m_cursorAxisShift : m_cursorAxis); }

void CVelmoraView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    // The predictions are the analysis's, which a run redoes with every
    // sample: they are read under MeasurementLock, the dialog runs without it.
    std::unique_lock<platform::CriticalSection> results(MeasurementLock());
    const int n = g_pPlsPrediction ? g_pPlsPrediction->Ncols() : 0;
    if (!PlsShown() || m_nAxis <= 0 || n <= 0 || !GetDiagramHooks().editValueRanges) {
      results.unlock();
      return CExtView::mousePressEvent(event);
    }
    std::vector<CValueRange> ranges(static_cast<std::size_t>(n));
    {
      std::lock_guard lock(g_AxisMappingsMutex);
      if (!g_pAxisMappings) return;
      for (int k = 1; k <= n; ++k)
        if (const PlsAxisMapping* m = AxisMapping(k)) ranges[static_cast<std::size_t>(k - 1)] = {m->valueFrom, m->valueTo};
    }
    std::vector<std::string> names = g_pDescriptorNames ? *g_pDescriptorNames : std::vector<std::string>();
    results.unlock();
    names.resize(static_cast<std::size_t>(n));
    if (GetDiagramHooks().editValueRanges(names, ranges, m_nAxis)) {
      std::lock_guard lock(g_AxisMappingsMutex);
      for (int k = 1; k <= n; ++k)
        if (PlsAxisMapping* m = AxisMapping(k)) {
          m->valueFrom = ranges[static_cast<std::size_t>(k - 1)].m_low;
          m->valueTo = ranges[static_cast<std::size_t>(k - 1)].m_high;
        }
      RequestFullPaint();
    }
    return;
  }
  if (event->button() != Qt::LeftButton) return CExtView::mousePressEvent(event);
  // Over a projection plot a click does nothing, even with PLS in the mask.
  if (ProjectionShown()) return;
  m_bShift = (event->modifiers() & Qt::ShiftModifier) != 0;
  const QPoint p = event->position().toPoint();
  if (PlsShown() && m_nAxis > 0) {
    std::lock_guard lock(g_AxisMappingsMutex);
    if (const PlsAxisMapping* m = AxisMapping(m_nAxis)) {
      m_dGrabValue = PlsAxisValueAt(*m, Surface()->GetClientRect().bottom - p.y());
      m_bAxisGrabbed = true;
      viewport()->grabMouse();  // the drag stays with the view while the button is down
      SetAxisCursor();
    }
    return;
  }
  // A click before any time axis was drawn (or over an empty window) has no
  // sample under it. The sample under the click is taken in the shown window
  // of the moment the cursor moves: a run's analysis scrolls it.
  bool onSample = false;
  CDiagramm().MoveCurrentTimeCursor(g_hMessFrame ? Surface() : nullptr, [&](int current, int) {
    const int sample = SampleAtClick(p.x());
    onSample = sample >= 0;
    return onSample ? sample - current : 0;
  });
  if (onSample && GetDiagramHooks().cursorSampleChanged) GetDiagramHooks().cursorSampleChanged();
}

void CVelmoraView::MouseMoved(QPoint point, bool leftButton, bool shift) {
  const CRect client = Surface()->GetClientRect();
  if (PlsShown()) {
    m_bShift = shift;
    m_nAxis = PlsAxisAt(CPoint(point.x(), point.y()), client, DescriptorCount());
    if (m_nAxis > 0)
      SetAxisCursor();
    else
      viewport()->unsetCursor();
    if (m_nAxis > 0 && leftButton && m_bAxisGrabbed) {
      PlsAxisMapping m;
      {
        std::lock_guard lock(g_AxisMappingsMutex);
        PlsAxisMapping* axis = AxisMapping(m_nAxis);
        if (!axis) return;
        DragPlsAxis(*axis, m_dGrabValue, client.bottom - point.y(), m_bShift);
        m = *axis;
      }
      {
        CClientDC dc(Surface());
        if (!dc.IsValid()) return;
        dc.FillSolidRect(CRect(40 * m_nAxis - 39, client.top, 40 * m_nAxis + 1, client.bottom), DiagramBackground());
        dc.SetMapMode(MM_ANISOTROPIC);
        dc.SetWindowExt(client.right != 0 ? client.right : 1, client.bottom != 0 ? client.bottom : 1);
        dc.SetViewportExt(client.right != 0 ? client.right : 1, client.bottom != 0 ? -client.bottom : -1);
        dc.SetViewportOrg(0, client.bottom);
        CAxisMapping axis(m.valueFrom, m.valueTo, m.pixelFrom, m.pixelTo);
        CDiagramm().DrawPlsAxis(&dc, m_nAxis, 40 * m_nAxis, axis);
      }
      Surface()->RequestRepaint();
    }
    return;
  }
  if (g_nAnalyseView == 1 && (g_MethodFlags & kScoresMask) != 0) {
    std::string text;
    {
      std::lock_guard lock(g_PlotMutex);
      if (!g_pHitRects) return;
      // The square drawn last lies on top.
      for (int i = g_nHitRects - 1; i >= 0; --i) {
        if (g_pHitRects[i].PtInRect(CPoint(point.x(), point.y()))) {
          text = FormatString(IDS_PATTERN_HOVER, i + 1, g_nHitRects);
          break;
        }
      }
    }
    if (GetDiagramHooks().setStatusText) GetDiagramHooks().setStatusText(0, text);
  }
}

void CVelmoraView::mouseMoveEvent(QMouseEvent* event) {
  MouseMoved(event->position().toPoint(), (event->buttons() & Qt::LeftButton) != 0,
             (event->modifiers() & Qt::ShiftModifier) != 0);
  CExtView::mouseMoveEvent(event);
}

void CVelmoraView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    viewport()->releaseMouse();
    m_bAxisGrabbed = false;
    MouseMoved(event->position().toPoint(), false, (event->modifiers() & Qt::ShiftModifier) != 0);
    if (PlsShown() && m_nAxis > 0) RequestFullPaint();  // the curves follow the new range
  }
  CExtView::mouseReleaseEvent(event);
}

void CVelmoraView::mouseDoubleClickEvent(QMouseEvent* event) {
  bool onAxis = false, changed = false;
  if (event->button() == Qt::LeftButton) {
    // The predictions of a finished analysis: a run redoes them with every
    // sample under MeasurementLock.
    std::lock_guard<platform::CriticalSection> results(MeasurementLock());
    onAxis = PlsShown() && m_nAxis > 0 && g_pPlsPrediction && g_pPlsPrediction->Nrows() > 0 &&
             g_pPlsPrediction->Ncols() >= m_nAxis;
    if (onAxis) {
      std::lock_guard lock(g_AxisMappingsMutex);
      if (PlsAxisMapping* m = AxisMapping(m_nAxis)) {
        m->valueFrom = g_pPlsPrediction->Column(m_nAxis).Minimum();
        m->valueTo = g_pPlsPrediction->Column(m_nAxis).Maximum();
        changed = true;
      }
    }
  }
  if (!onAxis) return CExtView::mouseDoubleClickEvent(event);
  if (changed) RequestFullPaint();
}

void CVelmoraView::keyReleaseEvent(QKeyEvent* event) {
  // The cursor shape follows the Shift key at once.
  if (event->key() == Qt::Key_Shift) MouseMoved(viewport()->mapFromGlobal(QCursor::pos()), false, false);
  CExtView::keyReleaseEvent(event);
}
