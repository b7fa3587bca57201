// Painters of the diagrams that are built later (the analysis statistics
// text and the projection statistics). Until then they draw nothing, so
// that the views can already call them. Replace a body here when its
// diagram is built.
#include "diagrams/diagramm.h"

void CDiagramm::DrawStatisticsText(const CWndPtr&, CDC*, CRect&) {}
void CDiagramm::PrintStatisticsText(CDC*, CPrintInfo*) {}
void CDiagramm::PrintProjectionStatistics(CDC*, CPrintInfo*) {}
