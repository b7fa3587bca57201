// The scaled polyline that the analysis draws its PLS prediction curves with.
#include <algorithm>
#include <cmath>
#include <vector>

#include "data/globals.h"
#include "diagrams/curve_geometry.h"
#include "diagrams/diagramm.h"

namespace {

// An index that g_PcaColours holds takes its entry there; a negative or larger one falls back to
// the curve colours by way of CurveStyleIndex.
COLORREF ClassColour(int index) {
  if (index >= 0 && index <= g_PcaColours.GetUpperBound()) return g_PcaColours.GetAt(index);
  return CDiagramm::GetCurveColour(CurveStyleIndex(index));
}

}  // namespace

// The array xy holds count pairs of axis values, x at 2i and y at 2i + 1. A missing context, fewer
// than two points or a failed allocation return false before the pen is changed.
bool CDiagramm::DrawScaledPolyline(CDC* dc, int column, const double* xy, int count, CAxisMapping& xAxis,
                                   CAxisMapping& yAxis) {
  if (!dc || !xy || count < 2) return false;
  std::vector<CPoint> run;
  try {
    run.reserve(static_cast<std::size_t>(count));
  } catch (const std::bad_alloc&) {
    return false;
  }
  CPen old = dc->SelectObject(CPen(PS_SOLID, g_nPenWidth, ClassColour(column)));
  auto flush = [&] {
    // A run of a single point, such as one between two gaps, leaves no mark.
    if (run.size() >= 2) dc->Polyline(run.data(), static_cast<int>(run.size()));
    run.clear();
  };
  for (int i = 0; i < count; ++i) {
    double x = xAxis.ToDevice(xy[2 * i]), y = yAxis.ToDevice(xy[2 * i + 1]);
    if (!std::isfinite(x) || !std::isfinite(y)) {
      flush();  // a point without a place breaks the line
      continue;
    }
    run.emplace_back(curves::SafeInt(std::lround(x)), curves::SafeInt(std::lround(y)));
  }
  flush();
  dc->SelectObject(old);
  return true;
}

