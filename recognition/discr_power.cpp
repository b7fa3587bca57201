/*
 * Scores how well each pair of substances separates in the prepared training data. The patterns
 * are counted per class, copied into one matrix per class and averaged; each pair is then
 * projected onto the difference of its means, and the variance inside the classes is set against
 * that of both together. Counting comes first because it sizes the matrices that the copy fills.
 */
#include "recognition/discr_power.h"

#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "data/globals.h"
#include "ziradezi-lib/ziradezi.h"

int DiscriminationPower(NEWMAT::Matrix* out) {
  if (!out) return DISCR_NO_MEMORY;
  const int S = g_nSubstances > 0 ? g_nSubstances : 0;
  const int P = g_nPatterns > 0 && g_pTrainingData && g_pMusterKlasse ? g_nPatterns : 0;
  const int n = g_nUsedSensors > 0 ? g_nUsedSensors : 0;

  std::vector<int> count(static_cast<std::size_t>(S) + 1, 0);
  for (int p = 1; p <= P; ++p) {
    int c = g_pMusterKlasse->GetAt(p);
    // Checked before out is touched; the later loops index by class without testing again.
    if (c < 1 || c > S) return DISCR_BAD_CLASS;
    ++count[static_cast<std::size_t>(c)];
  }

  std::vector<NEWMAT::Matrix> members;
  bool allocated = true;
  try {
    members.resize(static_cast<std::size_t>(S) + 1);
    for (int c = 1; c <= S; ++c)
      if (count[static_cast<std::size_t>(c)] > 0 && n > 0) members[static_cast<std::size_t>(c)].ReSize(count[static_cast<std::size_t>(c)], n);
  } catch (const std::bad_alloc&) {
    allocated = false;
  } catch (const RBD_COMMON::BaseException&) {
    allocated = false;
  }

  out->ReSize(S, S);
  *out = std::numeric_limits<double>::quiet_NaN();
  if (!allocated) return DISCR_NO_MEMORY;

  std::vector<int> row(static_cast<std::size_t>(S) + 1, 0);
  for (int p = 1; p <= P; ++p) {
    int c = g_pMusterKlasse->GetAt(p);
    // Next free row of this pattern's class; the earlier count makes each matrix exactly full at
    // the end.
    int r = ++row[static_cast<std::size_t>(c)];
    for (int k = 1; k <= n; ++k) members[static_cast<std::size_t>(c)](r, k) = g_pTrainingData->GetAt(p, k);
  }

  // A class without patterns has no mean: its pairs count as not separated.
  std::vector<NEWMAT::RowVector> mean(static_cast<std::size_t>(S) + 1);
  for (int c = 1; c <= S; ++c)
    if (count[static_cast<std::size_t>(c)] > 0 && n > 0) ZIRADEZI::MeanValues(members[static_cast<std::size_t>(c)], mean[static_cast<std::size_t>(c)]);

  for (int i = 1; i <= S; ++i) {
    (*out)(i, i) = 0.0;
    for (int j = i + 1; j <= S; ++j) {
      double value = 0.0;
      const auto si = static_cast<std::size_t>(i), sj = static_cast<std::size_t>(j);
      if (count[si] > 0 && count[sj] > 0 && n > 0) {
        NEWMAT::ColumnVector d = (mean[si] - mean[sj]).t();
        // Equal means give no direction to project on, and the pair stays at 0.
        if (!d.IsZero()) {
          NEWMAT::Matrix a = members[si] * d;
          NEWMAT::Matrix b = members[sj] * d;
          // In newmat, & stacks b below a, so vij is the variance of both classes as one group.
          NEWMAT::Matrix ab = a & b;
          NEWMAT::RowVector vi, vj, vij;
          ZIRADEZI::Variance(a, vi, 0, false);
          ZIRADEZI::Variance(b, vj, 0, false);
          ZIRADEZI::Variance(ab, vij, 0, false);
          // Variances of 1 and 1 within the classes against 26 for both together give 1 - 2/52,
          // about 0.96. Overlapping classes can fall below 0 and are raised to it.
          value = 1.0 - (vi(1) + vj(1)) / (2.0 * vij(1));
          if (value < 0.0) value = 0.0;
        }
      }
      (*out)(i, j) = value;
      (*out)(j, i) = value;
    }
  }
  return DISCR_OK;
}
