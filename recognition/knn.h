#pragma once
// k-nearest-neighbour classifiers on the prepared training set
// (g_pTrainingData, g_pMusterKlasse) and the prepared sample
// (g_pPreparedSample), over columns 1..g_nUsedSensors, k = g_Method.m_nKnn.
// A class is given only when all k neighbours agree; 0 = no class.
#include "platform/win_types.h"

// By Euclidean distance.
BYTE ClassifyEuklid(int sample);
// By the correlation coefficient (largest wins).
BYTE ClassifyKorrelation(int sample);
