// Painters of the diagrams that are built later (the analysis statistics
// text, the projection statistics and the PLS plot). Until
// then each screen form clears its view and each paper form draws nothing,
// so that the views, the acquisition and the analysis can already call them.
// Replace a body here when its diagram is built.
#include "diagrams/diagramm.h"

namespace {
void ClearView(const CWndPtr& window) {
  if (!window) return;
  {
    CClientDC dc(window);
    if (!dc.IsValid()) return;
    dc.FillSolidRect(window->GetClientRect(), DiagramBackground());
  }
  window->RequestRepaint();
}
}  // namespace

void CDiagramm::DrawStatisticsText(const CWndPtr&, CDC*, CRect&) {}
void CDiagramm::PrintStatisticsText(CDC*, CPrintInfo*) {}
void CDiagramm::PrintProjectionStatistics(CDC*, CPrintInfo*) {}
void CDiagramm::DrawPlsPlot(const CWndPtr& window) { ClearView(window); }
void CDiagramm::PrintPlsPlot(CDC*, CPrintInfo*) {}
