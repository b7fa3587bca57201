// Discriminant analysis: a redundant column is taken out, the data are
// whitened with the pooled within-class covariance and rotated onto the
// principal axes of the whitened total covariance. Test rows go through the
// same transform; their class probabilities come from an F test on the
// distance to each class centre in the discriminant space.
#include "recognition/lda.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "data/globals.h"
#include "platform/text_file.h"
#include "recognition/analyse.h"
#include "recognition/fdist.h"
#include "recognition/mahalanobis.h"

float g_fExplainedX = 0.0f, g_fExplainedY = 0.0f, g_fExplainedSum = 0.0f;

namespace {

float& At(CFloatMatrix& m, int i, int j) { return m.data[m.GetRowLo() + i - 1][m.GetColLo() + j - 1]; }
int Rows(const CFloatMatrix& m) { return m.IsEmpty() ? 0 : m.GetRows(); }
int Cols(const CFloatMatrix& m) { return m.IsEmpty() ? 0 : m.GetCols(); }

void ToFloat(const CDoubleMatrix& d, CFloatMatrix& f) {
  if (d.IsEmpty()) {
    f.Resize(1, 0, 1, 0);
    return;
  }
  f.Resize(1, d.GetRows(), 1, d.GetCols());
  for (int i = 1; i <= d.GetRows(); ++i)
    for (int j = 1; j <= d.GetCols(); ++j) f.data[i][j] = static_cast<float>(d.data[i][j]);
}

// The column the dilution option takes out (1..cols), or 0 when rows are
// closed to unit sum instead.
int DilutionColumn(int cols) {
  int v = g_Method.m_nDilutionChannel;
  if (g_Method.m_bDilution && !g_Method.m_bDilutionAuto && v >= 1 && v <= cols) return v;
  return 0;
}

// Takes the redundant column out of every row: column v (the rest move one
// place left), or, with v = 0, each row is divided by its sum and the last
// column goes.
void DropRedundantColumn(CFloatMatrix& M, int v) {
  int rows = Rows(M), cols = Cols(M);
  if (v >= 1) {
    for (int i = 1; i <= rows; ++i)
      for (int j = v; j < cols; ++j) At(M, i, j) = At(M, i, j + 1);
  } else {
    M.NormalizeRows();
  }
  M.Resize(M.GetRowLo(), M.GetRowHi(), M.GetColLo(), M.GetColHi() - 1);
}

// In place M = M * B by position; M keeps its row range and first column.
void MultiplyInto(CFloatMatrix& M, const CFloatMatrix& B) {
  int rows = Rows(M), inner = Cols(M), cols = B.IsEmpty() ? 0 : B.GetCols();
  CFloatMatrix result(M.GetRowLo(), M.GetRowHi(), M.GetColLo(), M.GetColLo() + cols - 1);
  std::vector<double> acc(static_cast<std::size_t>(cols));
  for (int i = 1; i <= rows; ++i) {
    std::fill(acc.begin(), acc.end(), 0.0);
    const float* a = M.data[M.GetRowLo() + i - 1] + M.GetColLo();
    for (int k = 0; k < inner; ++k) {
      const float* b = B.data[B.GetRowLo() + k] + B.GetColLo();
      double av = a[k];
      for (int j = 0; j < cols; ++j) acc[static_cast<std::size_t>(j)] += av * b[j];
    }
    float* r = result.data[result.GetRowLo() + i - 1] + result.GetColLo();
    for (int j = 0; j < cols; ++j) r[j] = static_cast<float>(acc[static_cast<std::size_t>(j)]);
  }
  M = result;
}

void WriteLdaFile(CFloatMatrix& X) {
  platform::TextFileWriter out;
  if (!out.Open(LdaFileName(g_szMusterFile))) return;
  out.Write("%LDA-Results: The table below shows complete result of Velmora-LDA\n");
  out.Write("% Rows have the same order like the corresponding pattern file vectors\n");
  out.Write("% Columns are ordered by decreasing variance\n");
  out.Write("%Sensors used: ");
  for (int c = 1; c <= std::min(g_nChannels, 17); ++c) {
    if (g_Method.m_bChannels[c - 1] != 0)
      out.Printf("%d ", c);
    else
      out.Write("0 ");
  }
  out.Write("\n\n");
  for (int r = 1; r <= Rows(X); ++r) {
    int cls = g_pMusterKlasse ? g_pMusterKlasse->GetAt(r) : 0;
    const std::string name =
        cls >= 0 && cls < static_cast<int>(g_SubstanceNames.size()) ? g_SubstanceNames[static_cast<std::size_t>(cls)] : "";
    out.Printf("[%d] ", r);
    out.Write(name);
    for (int j = 1; j <= Cols(X); ++j) out.Printf("\t%g", static_cast<double>(At(X, r, j)));
    out.Write("\n");
  }
  out.Commit();
}

}  // namespace

std::string LdaFileName(const std::string& patternFile) {
  std::size_t slash = patternFile.find_last_of("/\\");
  std::size_t dot = patternFile.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return patternFile + ".lda";
  return patternFile.substr(0, dot) + ".lda";
}

CFloatMatrix& ClassMeanMatrix(CFloatMatrix* X, int n, CIntVector* countsOut, CIntVector* labels,
                              CIntVector* classesOut) {
  static CFloatMatrix result;
  CIntVector counts;
  ToFloat(ClassMeans(*X, n, &counts, labels, classesOut), result);
  if (countsOut) *countsOut = counts;
  return result;
}

CFloatMatrix& ClassScatter(CFloatMatrix* X, int n, CIntVector* labels, int label) {
  static CFloatMatrix result;
  ToFloat(ClassCovariance(*X, n, labels, labels ? static_cast<unsigned>(label) : 0xFFFFFFFFu), result);
  return result;
}

CFloatVector* CAnalyse::LdaSignificance(CFloatVector* x, CFloatMatrix* G, CFloatMatrix* means, CIntVector* counts,
                                        int df, int dropColumn) {
  static CFloatVector result;
  if (!x || !G || !means || !counts) return nullptr;
  int k = counts->GetSize(), p = x->GetSize();
  if (p != Rows(*G) + 1 || Rows(*means) != k || Cols(*means) != Cols(*G)) return nullptr;
  // Without degrees of freedom the F test says nothing: no probabilities.
  int df2 = df - p + 1;
  if (df <= 0 || df2 <= 0) return nullptr;
  int m = Cols(*G);
  // The row reduced as the training rows were.
  std::vector<double> reduced;
  reduced.reserve(static_cast<std::size_t>(p));
  double s = 0.0;
  for (int i = 1; i <= p; ++i) s += x->GetAt(x->GetLo() + i - 1);
  for (int i = 1; i <= p; ++i) {
    if (dropColumn >= 1 ? i == dropColumn : i == p) continue;
    double v = x->GetAt(x->GetLo() + i - 1);
    reduced.push_back(dropColumn >= 1 ? v : v / s);
  }
  std::vector<double> y(static_cast<std::size_t>(m), 0.0);
  for (int j = 1; j <= m; ++j) {
    double sum = 0.0;
    for (int i = 1; i < p; ++i) sum += reduced[static_cast<std::size_t>(i - 1)] * At(*G, i, j);
    y[static_cast<std::size_t>(j - 1)] = sum;
  }
  CFloatVector q(1, k);
  for (int c = 1; c <= k; ++c) {
    double d2 = 0.0;
    for (int j = 1; j <= m; ++j) {
      double diff = y[static_cast<std::size_t>(j - 1)] - At(*means, c, j);
      d2 += diff * diff;
    }
    double nc = counts->GetAt(counts->GetLo() + c - 1);
    float F = static_cast<float>(nc / (nc + 1.0) * df2 / df / p * d2);
    q[c] = 1.0f - FDistProbability(F, p, df2);
    if (q[c] > 1.0f) return nullptr;
  }
  result = q;
  return &result;
}

namespace {

// What a fit leaves behind for the test rows, and the scores it gave X.
struct LdaFit {
  int drop = 0, k = 0, df = 0;
  CFloatMatrix G;       // reduced test rows -> discriminant coordinates
  CFloatMatrix means;   // class centres of the scores
  CIntVector counts;    // class sizes, order of first appearance
  CFloatVector lambda;  // all eigenvalues, descending
  CFloatMatrix scores;  // X after the fit
};

// Steps up to the discriminant scores; X is changed in place.
int Fit(CFloatMatrix* X, CIntVector* labels, LdaFit& fit) {
  if (!X || !labels || Cols(*X) < 3) return LDA_ERR_COLUMNS;
  if (Rows(*X) != labels->GetSize()) return LDA_ERR_LABELS;
  CIntVector counts, classes;
  ClassMeanMatrix(X, 0, &counts, labels, &classes);
  int k = counts.GetSize();
  if (Rows(*X) - k <= 0) return LDA_ERR_ROWS;

  int drop = DilutionColumn(Cols(*X));
  DropRedundantColumn(*X, drop);
  int d = Cols(*X);

  // Pooled within-class covariance, class by class in order of first
  // appearance. A class of one pattern adds nothing (its weight is 0).
  CFloatMatrix W(1, d, 1, d);
  int N = 0;
  for (int c = 1; c <= k; ++c) {
    int nc = counts[c];
    N += nc;
    float f = c == 1 ? 1.0f : static_cast<float>(nc - 1) / static_cast<float>(N - c);
    CFloatMatrix S;
    S = ClassScatter(X, 0, labels, classes[c]);
    for (int a = 1; a <= d; ++a)
      for (int b = 1; b <= d; ++b) W.data[a][b] = W.data[a][b] * (1.0f - f) + (S.IsEmpty() ? 0.0f : S.data[a][b]) * f;
  }
  CFloatMatrix Uinv;
  Uinv = CholeskyDecompose(W, 1);
  if (Uinv.IsEmpty()) return LDA_ERR_NOT_POSITIVE;

  MultiplyInto(*X, Uinv);
  CFloatMatrix T;
  T = ClassScatter(X, 0, nullptr, -1);
  if (T.IsEmpty()) return LDA_ERR_NOT_POSITIVE;
  CFloatVector lambda(1, d);
  CFloatMatrix E(1, d, 1, d);
  if (T.Jacobi(d, lambda, E, nullptr) != 0) return LDA_ERR_JACOBI;
  for (int a = 1; a <= d; ++a)
    for (int b = 1; b <= d; ++b) E.data[a][b] = -E.data[a][b];
  E.EigenSort(lambda, d);
  int keep = std::clamp(g_Method.m_nDfaComponents, 1, d);
  E.Resize(1, d, 1, keep);

  MultiplyInto(*X, E);
  fit.G = Uinv;
  MultiplyInto(fit.G, E);
  fit.drop = drop;
  fit.k = k;
  fit.df = Rows(*X) - k;
  fit.lambda = lambda;
  fit.means = ClassMeanMatrix(X, 0, &fit.counts, labels, nullptr);
  fit.scores = *X;
  return 0;
}

void SetExplained(const CFloatVector& lambda) {
  int d = lambda.GetSize();
  double sum = 0.0;
  for (int i = 1; i <= d; ++i) sum += lambda[i];
  g_fExplainedX = g_nPlotCompX >= 1 && g_nPlotCompX <= d ? static_cast<float>(lambda[g_nPlotCompX] * 100.0 / sum) : 0.0f;
  g_fExplainedY = g_nPlotCompY >= 1 && g_nPlotCompY <= d ? static_cast<float>(lambda[g_nPlotCompY] * 100.0 / sum) : 0.0f;
  g_fExplainedSum = g_fExplainedX + g_fExplainedY;
}

// Class probabilities of the test rows, then the rows projected.
void Apply(LdaFit& fit, CFloatMatrix* test, CFloatMatrix* out) {
  if (out && test && !test->IsEmpty()) {
    out->Resize(test->GetRowLo(), test->GetRowHi(), 1, fit.k);
    CFloatVector x(test->GetColLo(), test->GetColHi());
    for (int r = test->GetRowLo(); r <= test->GetRowHi(); ++r) {
      for (int c = test->GetColLo(); c <= test->GetColHi(); ++c) x[c] = test->data[r][c];
      CFloatVector* p = CAnalyse::LdaSignificance(&x, &fit.G, &fit.means, &fit.counts, fit.df, fit.drop);
      if (!p) continue;
      for (int c = 1; c <= fit.k; ++c) out->data[r][c] = (*p)[c];
    }
  }
  if (test && !test->IsEmpty()) {
    DropRedundantColumn(*test, fit.drop);
    MultiplyInto(*test, fit.G);
  }
}

template <typename M>
bool SameBlock(const M& a, const M& b) {
  if (a.IsEmpty() || b.IsEmpty()) return a.IsEmpty() && b.IsEmpty();
  return std::memcmp(a.data.Block(), b.data.Block(), sizeof(*a.data.Block()) * a.ElementCount()) == 0;
}

// The last successful fit with the inputs it came from. Classifying a
// growing measurement fits the same training rows again and again; an exact
// comparison of the rows, the labels and the settings the fit reads is far
// cheaper than the fit.
struct LdaMemo {
  bool valid = false;
  CFloatMatrix input;
  CIntVector labels;
  BYTE dilution = 0, dilutionAuto = 0;
  int dilutionChannel = 0, components = 0;
  LdaFit fit;

  bool Matches(const CFloatMatrix& X, const CIntVector& l) const {
    return valid && dilution == g_Method.m_bDilution && dilutionAuto == g_Method.m_bDilutionAuto &&
           dilutionChannel == g_Method.m_nDilutionChannel && components == g_Method.m_nDfaComponents &&
           X.GetRowLo() == input.GetRowLo() && X.GetRowHi() == input.GetRowHi() && X.GetColLo() == input.GetColLo() &&
           X.GetColHi() == input.GetColHi() && l.GetLo() == labels.GetLo() && l.GetHi() == labels.GetHi() &&
           SameBlock(X, input) && SameVector(l, labels);
  }
  static bool SameVector(const CIntVector& a, const CIntVector& b) {
    if (a.GetSize() == 0 || b.GetSize() == 0) return a.GetSize() == b.GetSize();
    return std::memcmp(&a.data[a.GetLo()], &b.data[b.GetLo()], sizeof(int) * static_cast<std::size_t>(a.GetSize())) == 0;
  }
};

LdaMemo& Memo() {
  static LdaMemo memo;
  return memo;
}

}  // namespace

int CAnalyse::Lda(CFloatMatrix* X, CIntVector* labels, CFloatMatrix* test, CFloatMatrix* out) {
  if (!X || !labels || Cols(*X) < 3) return LDA_ERR_COLUMNS;
  if (Rows(*X) != labels->GetSize()) return LDA_ERR_LABELS;
  LdaMemo& memo = Memo();
  if (memo.Matches(*X, *labels)) {
    *X = memo.fit.scores;
  } else {
    memo.valid = false;
    memo.input = *X;
    memo.labels = *labels;
    if (int rc = Fit(X, labels, memo.fit)) return rc;
    memo.dilution = g_Method.m_bDilution;
    memo.dilutionAuto = g_Method.m_bDilutionAuto;
    memo.dilutionChannel = g_Method.m_nDilutionChannel;
    memo.components = g_Method.m_nDfaComponents;
    memo.valid = true;
  }
  SetExplained(memo.fit.lambda);
  if (g_bWriteResultFiles) WriteLdaFile(*X);
  Apply(memo.fit, test, out);
  return 0;
}
