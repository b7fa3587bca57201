/*
 * Row copies, arithmetic and larger numerical routines for the index-range matrices, plus texts
 * kept in the rows of a character matrix. The operators map their operands' ranges onto 1..n,
 * build the result in a local matrix and swap it into a static one returned by reference. The
 * eigenvalue and inversion routines index 1..n through unchecked data access, so they first test
 * that the ranges cover it. Jacobi fills an eigenvector matrix, on which EigenSort is then called
 * with the same eigenvalue vector.
 */
#include "data/arrays.h"

#include <cmath>
#include <cstring>

// ---------------------------------------------------------------------------
// CFloatMatrix

void CFloatMatrix::SetRow(const float* src, int row) {
  if (!src || IsEmpty() || row < GetRowLo() || row > GetRowHi()) return;
  std::memcpy(RowStart(row), src, sizeof(float) * static_cast<std::size_t>(GetCols()));
}

void CFloatMatrix::SetRowN(const float* src, int row, int count) {
  if (!src || IsEmpty() || row < GetRowLo() || row > GetRowHi() || count <= 0) return;
  // A count below the row length leaves the remaining columns as they were.
  if (count > GetCols()) count = GetCols();
  std::memcpy(RowStart(row), src, sizeof(float) * static_cast<std::size_t>(count));
}

CFloatMatrix& CFloatMatrix::operator*(float s) const {
  static CFloatMatrix result;
  int rows = GetRows(), cols = GetCols();
  CFloatMatrix fresh(1, rows, 1, cols);  // built apart: an operand may be the result itself
  for (int i = 1; i <= rows; ++i) {
    // Points at the first element whatever the lower bounds are: with rows 0..4, i = 1 reads
    // data[0].
    const float* a = data[GetRowLo() + i - 1] + GetColLo();
    float* r = fresh.data[i] + 1;
    for (int j = 0; j < cols; ++j) r[j] = s * a[j];
  }
  // A reference kept from an earlier call names this same matrix and now shows the new values.
  result.Swap(fresh);
  return result;
}

CFloatMatrix& CFloatMatrix::operator*(const CFloatMatrix& b) const {
  static CFloatMatrix result;
  int rows = GetRows(), inner = GetCols(), cols = b.GetCols();
  if (inner != b.GetRows() || IsEmpty() || b.IsEmpty()) {
    result.Resize(1, 0, 1, 0);
    return result;
  }
  CFloatMatrix fresh(1, rows, 1, cols);
  for (int i = 1; i <= rows; ++i) {
    const float* a = data[GetRowLo() + i - 1] + GetColLo();
    for (int j = 1; j <= cols; ++j) {
      float& r = fresh.data[i][j];
      r = 0.0f;
      for (int k = 0; k < inner; ++k) r += a[k] * b.data[b.GetRowLo() + k][b.GetColLo() + j - 1];
    }
  }
  result.Swap(fresh);
  return result;
}

CFloatMatrix& CFloatMatrix::operator+(const CFloatMatrix& b) const {
  static CFloatMatrix result;
  int rows = GetRows(), cols = GetCols();
  if (rows != b.GetRows() || cols != b.GetCols()) {
    result.Resize(1, 0, 1, 0);
    return result;
  }
  CFloatMatrix fresh(1, rows, 1, cols);
  for (int i = 1; i <= rows; ++i) {
    const float* a = data[GetRowLo() + i - 1] + GetColLo();
    const float* c = b.data[b.GetRowLo() + i - 1] + b.GetColLo();
    float* r = fresh.data[i] + 1;
    for (int j = 0; j < cols; ++j) r[j] = a[j] + c[j];
  }
  result.Swap(fresh);
  return result;
}

void CFloatMatrix::NormalizeRows() {
  for (int r = GetRowLo(); r <= GetRowHi(); ++r) {
    float* row = data[r];
    double sum = 0.0;
    // The sum must be complete before the first element is overwritten: a row 1, 3 becomes 0.25,
    // 0.75.
    for (int c = GetColLo(); c <= GetColHi(); ++c) sum += row[c];
    for (int c = GetColLo(); c <= GetColHi(); ++c) row[c] = static_cast<float>(row[c] / sum);
  }
}

namespace {

// Equals g' = c*g - s*h and h' = s*g + c*h with tau = s / (1 + c), written as small corrections to
// limit rounding. With g = 1, h = 0, s = 0.6, c = 0.8, tau is 1/3 and the pair becomes 0.8, 0.6.
inline void Rotate(float& g, float& h, float s, float tau) {
  float gv = g, hv = h;
  g = gv - s * (hv + gv * tau);
  h = hv + s * (gv - hv * tau);
}

bool Covers(const CFloatMatrix& m, int n) {
  return n >= 1 && m.GetRowLo() <= 1 && m.GetRowHi() >= n && m.GetColLo() <= 1 && m.GetColHi() >= n;
}

}  // namespace

int CFloatMatrix::Jacobi(int n, CFloatVector& d, CFloatMatrix& v, int* rotations) {
  if (rotations) *rotations = 0;
  if (!Covers(*this, n)) return 1;
  if (d.GetLo() > 1 || d.GetHi() < n) d.Resize(1, n);
  if (!Covers(v, n)) v.Resize(1, n, 1, n);

  // Copies the access handle, not the elements, so the rotations change this matrix. v must be
  // another matrix, as it is set to identity before the diagonal is read.
  auto a = data;
  for (int p = 1; p <= n; ++p) {
    for (int q = 1; q <= n; ++q) v.data[p][q] = 0.0f;
    v.data[p][p] = 1.0f;
  }
  CFloatVector b(1, n), z(1, n);
  for (int p = 1; p <= n; ++p) {
    b[p] = d.data[p] = a[p][p];
    z[p] = 0.0f;
  }
  int nrot = 0;
  for (int i = 1; i <= 50; ++i) {
    float sm = 0.0f;
    for (int p = 1; p < n; ++p)
      for (int q = p + 1; q <= n; ++q) sm += std::fabs(a[p][q]);
    if (sm == 0.0f) {
      if (rotations) *rotations = nrot;
      return 0;
    }
    // The first three sweeps rotate just the larger elements: n = 3 and sm = 0.9 give 0.02, so an
    // element of 0.01 waits for a later sweep.
    float tresh = i < 4 ? 0.2f * sm / static_cast<float>(n * n) : 0.0f;
    for (int p = 1; p < n; ++p) {
      for (int q = p + 1; q <= n; ++q) {
        float g = 100.0f * std::fabs(a[p][q]);
        float dp = std::fabs(d.data[p]), dq = std::fabs(d.data[q]);
        // Once 100 times the element vanishes in float beside both diagonal values, it is zeroed
        // without a rotation.
        if (i > 4 && static_cast<float>(dp + g) == dp && static_cast<float>(dq + g) == dq) {
          a[p][q] = 0.0f;
        } else if (std::fabs(a[p][q]) > tresh) {
          float h = d.data[q] - d.data[p];
          float t;
          // For a huge h the angle reduces to a / h, which avoids squaring a theta that could
          // overflow.
          if (static_cast<float>(std::fabs(h) + g) == std::fabs(h)) {
            t = a[p][q] / h;
          } else {
            // Takes the smaller rotation angle. Diagonal 1 and 3 with element 1 give theta = 1 and
            // t = 0.4142, so the diagonal becomes 0.586 and 3.414.
            float theta = 0.5f * h / a[p][q];
            t = 1.0f / (std::fabs(theta) + std::sqrt(1.0f + theta * theta));
            if (theta < 0.0f) t = -t;
          }
          float c = 1.0f / std::sqrt(1.0f + t * t);
          float s = t * c;
          float tau = s / (1.0f + c);
          h = t * a[p][q];
          z[p] -= h;
          z[q] += h;
          d.data[p] -= h;
          d.data[q] += h;
          a[p][q] = 0.0f;
          // Three ranges of j, before p, between p and q, and after q, keep each access above the
          // diagonal.
          for (int j = 1; j < p; ++j) Rotate(a[j][p], a[j][q], s, tau);
          for (int j = p + 1; j < q; ++j) Rotate(a[p][j], a[j][q], s, tau);
          for (int j = q + 1; j <= n; ++j) Rotate(a[p][j], a[q][j], s, tau);
          for (int j = 1; j <= n; ++j) Rotate(v.data[j][p], v.data[j][q], s, tau);
          ++nrot;
        }
      }
    }
    for (int p = 1; p <= n; ++p) {
      // Rebuilds the diagonal from its value at the start of the sweep plus the summed changes, so
      // that rounding from the single updates does not pile up.
      b[p] += z[p];
      d.data[p] = b[p];
      z[p] = 0.0f;
    }
  }
  if (rotations) *rotations = nrot;
  return 1;
}

void CFloatMatrix::EigenSort(CFloatVector& d, int n) {
  if (n < 1 || d.GetLo() > 1 || d.GetHi() < n || !Covers(*this, n)) return;
  for (int i = 1; i < n; ++i) {
    // Selection sort: k follows the largest value left, so each position costs at most one column
    // swap. Values 1, 3, 2 become 3, 1, 2 and then 3, 2, 1.
    int k = i;
    float p = d[i];
    for (int j = i + 1; j <= n; ++j)
      if (d[j] >= p) p = d[k = j];
    if (k != i) {
      d[k] = d[i];
      d[i] = p;
      for (int j = 1; j <= n; ++j) std::swap(data[j][i], data[j][k]);
    }
  }
}

bool CFloatMatrix::AveragePeakWindow(float* ref, int from, int to, int offset, int count) const {
  if (count < 1 || !ref) return false;
  if (from < GetRowLo()) from = GetRowLo();
  if (to > GetRowHi()) to = GetRowHi();
  for (int col = GetColLo(); col <= GetColHi(); ++col) {
    float reference = ref[col - GetColLo()];
    // k ends on the extreme of the last run of rows on one side of the reference: the highest if
    // that run lies above it, else the lowest. With reference 5, the values 6, 8, 3, 4 select the
    // 3.
    int k = from;
    for (int r = from + 1; r <= to; ++r) {
      float x = data[r][col];
      if (x > reference) {
        if (x > data[k][col]) k = r;
      } else if (x < data[k][col]) {
        k = r;
      }
    }
    long long s = static_cast<long long>(k) + offset;
    // The window may leave from..to but not the matrix: k = 10, offset = -2, count = 5 averages
    // rows 8..12. On failure the earlier columns of ref already hold their averages.
    if (s < GetRowLo() || s + count - 1 > GetRowHi()) return false;
    float sum = 0.0f;
    for (long long r = s; r < s + count; ++r) sum += data[static_cast<int>(r)][col];
    ref[col - GetColLo()] = sum / static_cast<float>(count);
  }
  return true;
}

// ---------------------------------------------------------------------------
// CDoubleMatrix

int CDoubleMatrix::GaussJordanInvert(int n) {
  if (n < 1 || GetRowLo() > 1 || GetRowHi() < n || GetColLo() > 1 || GetColHi() < n) return 1;
  auto a = data;
  // ipiv marks the columns already used as pivots; indxr and indxc record each pivot's original
  // row and column for the final column swaps.
  CIntVector indxc(1, n), indxr(1, n), ipiv(1, n);
  int irow = 0, icol = 0;
  for (int i = 1; i <= n; ++i) {
    double big = 0.0;
    for (int j = 1; j <= n; ++j) {
      if (ipiv[j] == 1) continue;
      for (int k = 1; k <= n; ++k) {
        if (ipiv[k] == 0) {
          // With >= even an all-zero remainder selects a position, and the pivot test below then
          // reports it as singular.
          if (std::fabs(a[j][k]) >= big) {
            big = std::fabs(a[j][k]);
            irow = j;
            icol = k;
          }
        } else if (ipiv[k] > 1) {
          return 1;
        }
      }
    }
    if (icol == 0) return 1;
    ++ipiv[icol];
    if (irow != icol)
      for (int l = 1; l <= n; ++l) std::swap(a[irow][l], a[icol][l]);
    indxr[i] = irow;
    indxc[i] = icol;
    double pivot = a[icol][icol];
    if (pivot == 0.0 || std::isnan(pivot)) return 1;
    double pivinv = 1.0 / pivot;
    // The pivot column's slot is reused for the inverse: set to 1, then scaled, a pivot of 4
    // leaves 0.25 here.
    a[icol][icol] = 1.0;
    for (int l = 1; l <= n; ++l) a[icol][l] *= pivinv;
    for (int ll = 1; ll <= n; ++ll) {
      if (ll == icol) continue;
      double dum = a[ll][icol];
      a[ll][icol] = 0.0;
      for (int l = 1; l <= n; ++l) a[ll][l] -= a[icol][l] * dum;
    }
  }
  // The row swaps left the inverse's columns permuted, and they must be undone last to first. For
  // rows (0, 2) and (4, 0), the loop above leaves (0.25, 0) and (0, 0.5); swapping the columns
  // gives (0, 0.25) and (0.5, 0).
  for (int l = n; l >= 1; --l) {
    if (indxr[l] != indxc[l])
      for (int k = 1; k <= n; ++k) std::swap(a[k][indxr[l]], a[k][indxc[l]]);
  }
  return 0;
}

// ---------------------------------------------------------------------------
// CCharMatrix

void CCharMatrix::SetString(const char* text, int row) {
  if (IsEmpty() || row < GetRowLo() || row > GetRowHi()) return;
  char* dst = RowStart(row);
  // One column is reserved for the terminator: with 5 columns "sensor" is stored as "sens". A null
  // text stores an empty one.
  std::size_t max = static_cast<std::size_t>(GetCols() - 1);
  std::size_t n = 0;
  if (text)
    while (n < max && text[n] != '\0') ++n;
  std::memcpy(dst, text ? text : "", n);
  dst[n] = '\0';
}

void CCharMatrix::GetString(char* out, int row) const {
  if (!out) return;
  out[0] = '\0';
  if (IsEmpty() || row < GetRowLo() || row > GetRowHi()) return;
  const char* src = RowStart(row);
  std::size_t max = static_cast<std::size_t>(GetCols() - 1);
  std::size_t n = 0;
  // The bound matters because SetRowN can fill a row without a terminator; the character in the
  // last column is then not returned.
  while (n < max && src[n] != '\0') {
    out[n] = src[n];
    ++n;
  }
  out[n] = '\0';
}

std::string CCharMatrix::GetString(int row) const {
  if (IsEmpty() || row < GetRowLo() || row > GetRowHi()) return {};
  const char* src = RowStart(row);
  std::size_t max = static_cast<std::size_t>(GetCols() - 1);
  std::size_t n = 0;
  while (n < max && src[n] != '\0') ++n;
  return std::string(src, n);
}

char* CCharMatrix::GetRow(int row) const {
  if (IsEmpty() || row < GetRowLo() || row > GetRowHi()) return nullptr;
  // Points into the matrix's own block, so a Resize or an assignment that changes the ranges
  // leaves it dangling.
  return RowStart(row);
}

void CCharMatrix::SetRowN(const char* src, int row, int count) {
  if (!src || IsEmpty() || row < GetRowLo() || row > GetRowHi() || count <= 0) return;
  if (count > GetCols()) count = GetCols();
  // Characters beyond count stay: 3 characters "abc" over "hello" read back as "abclo".
  std::memcpy(RowStart(row), src, static_cast<std::size_t>(count));
}
