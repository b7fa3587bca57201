#pragma once
// Classifying many samples on every core. The per-sample steps (preparation,
// the classifiers) write only into two scratch vectors; a worker thread gets
// its own copies of them, so samples run side by side with exactly the
// arithmetic of a single thread.
#include <functional>

#include "data/arrays.h"

// The scratch vectors of the calling thread: a worker's own while it runs a
// block of samples, else the shared g_pPreparedSample and g_pNetSample.
CFloatVector* PreparedSample();
CFloatVector* NetSample();

// Runs body(s) for s = first..last on the pool's threads and the caller's
// (each thread with its own scratch vectors), and returns once every call has
// ended. Calls of one body run in any order and at the same time.
void ForEachSampleInParallel(int first, int last, const std::function<void(int)>& body);

// Threads of the pool, the caller's included (the machine's cores).
int SamplePoolThreads();

// For comparisons: every block on the calling thread alone.
void RunSamplesOnOneThread(bool one);
