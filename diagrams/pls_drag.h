#pragma once
// The geometry of the PLS plot's axis dragging: the band of each descriptor
// axis in client coordinates (y down) and the range change of one drag step.
#include "diagrams/dc.h"
#include "recognition/projection_globals.h"

// The band of descriptor J's axis: x from 40 j - 20 to 40 j (outside), y
// from the client top + 26 to the bottom - 41 (outside).
CRect PlsAxisBand(int j, const CRect& client);
// The descriptor whose band holds P (1..descriptors), 0 for none.
int PlsAxisAt(CPoint p, const CRect& client, int descriptors);
// One drag step with the mouse at device height Y (y up): without SHIFT the
// upper end moves, with SHIFT the lower end, so that GRABVALUE comes to lie
// under the mouse; on the fixed end itself nothing changes.
void DragPlsAxis(PlsAxisMapping& mapping, double grabValue, double y, bool shift);
// The value of MAPPING at device height Y.
double PlsAxisValueAt(const PlsAxisMapping& mapping, double y);
