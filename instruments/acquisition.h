#pragma once
// The acquisition thread of a run clocked by the PC: one per run, begun by
// CMessung::StartThread (a normal run: the Monitoring phase of up to
// g_nMaxDataVectors samples) or CMessung::StartZeroPointRun (only the
// zero-point phase, whose mean raw values become the zero values). It lets
// the measurement clock store samples during each phase, waits on
// g_hAcquisitionEvent with the run's remaining time budget, reports its
// progress to the frame and writes the run's measurement file.
#include "platform/win_types.h"

// The thread's body; mainWindow is unused (statuses go through the frame
// messages). 0 when a run was already active, else 1.
int AcquisitionThreadProc(void* mainWindow);

// The run's remaining time budget in milliseconds, as a phase's wait
// time-out: (runHours x 3600 - whole seconds elapsed) x 1000 in single
// precision, at most 2147483520; 0 or less (also for a budget that is no
// number) ends the run.
long long RemainingRunMs(float runHours, long long elapsedSeconds);

// Waits until no acquisition thread runs; false when the time ran out.
bool WaitForAcquisitionThreads(DWORD timeoutMs);

