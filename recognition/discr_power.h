#pragma once
// Discrimination power of the pattern set: for each pair of classes, how far
// apart the two classes lie along the line through their means compared with
// their spread along it. Symmetric, 0 on the diagonal, up to 1 for classes
// that are well separated, 0 for classes that are not.
#include <newmat/newmat.h>

constexpr int DISCR_OK = 0;
constexpr int DISCR_NO_MEMORY = 1;
constexpr int DISCR_BAD_CLASS = 3;

// Computes it over g_pTrainingData rows 1..g_nPatterns, columns
// 1..g_nUsedSensors, with the classes g_pMusterKlasse (1..g_nSubstances),
// into out, resized to classes x classes. A class no pattern carries has 0 in
// its row and column. DISCR_BAD_CLASS (out untouched) when a pattern's class
// lies outside 1..g_nSubstances; DISCR_NO_MEMORY when the class data cannot
// be held (out then holds NaN).
int DiscriminationPower(NEWMAT::Matrix* out);
