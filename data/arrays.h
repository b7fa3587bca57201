#pragma once
// Index-range arrays: matrices and vectors whose inclusive index ranges are
// chosen by the caller (a measurement runs over samples 0..n and channels
// 1..m, a pattern set over patterns 1..n). Single-element access is range
// tested (a read outside gives 0, a store outside is ignored); `data` gives
// unchecked direct access for inner loops: matrix.data[r][c], vector.data[i].
//
// A matrix keeps all of its elements in one contiguous block, row after row;
// data[r] yields a pointer that is indexed by the column number itself, so a
// row can be handed to row routines as it is.
#include <cstddef>
#include <memory>
#include <string>
#include <utility>

class CFloatVector;

namespace velmora::detail {

template <typename T>
class RangeMatrix {
 public:
  // Direct access: data[r] is the row r, indexable by column colLo..colHi.
  class Rows {
   public:
    T* operator[](int row) const noexcept {
      return m_block + (static_cast<std::ptrdiff_t>(row) * m_stride + m_base);
    }
    T* Block() const noexcept { return m_block; }
    explicit operator bool() const noexcept { return m_block != nullptr; }

   private:
    friend class RangeMatrix;
    T* m_block = nullptr;
    std::ptrdiff_t m_stride = 0;
    std::ptrdiff_t m_base = 0;  // -(rowLo * stride + colLo)
  };

  Rows data;

  RangeMatrix() = default;
  RangeMatrix(int rowLo, int rowHi, int colLo, int colHi) { Allocate(rowLo, rowHi, colLo, colHi); }
  RangeMatrix(const RangeMatrix&) = delete;
  ~RangeMatrix() = default;

  int GetRows() const noexcept { return m_rowHi - m_rowLo + 1; }
  int GetCols() const noexcept { return m_colHi - m_colLo + 1; }
  int GetRowLo() const noexcept { return m_rowLo; }
  int GetRowHi() const noexcept { return m_rowHi; }
  int GetColLo() const noexcept { return m_colLo; }
  int GetColHi() const noexcept { return m_colHi; }
  bool IsEmpty() const noexcept { return !m_storage; }

  bool Contains(int row, int col) const noexcept {
    return row >= m_rowLo && row <= m_rowHi && col >= m_colLo && col <= m_colHi;
  }
  void SetAt(T value, int row, int col) noexcept {
    if (Contains(row, col)) m_storage[Offset(row, col)] = value;
  }
  T GetAt(int row, int col) const noexcept {
    return Contains(row, col) ? m_storage[Offset(row, col)] : T(0);
  }

  // New ranges; each element keeps its position relative to the lower bounds,
  // new positions are 0. An inverted range empties the matrix.
  void Resize(int rowLo, int rowHi, int colLo, int colHi) {
    RangeMatrix fresh(rowLo, rowHi, colLo, colHi);
    if (m_storage && fresh.m_storage) {
      int rows = GetRows() < fresh.GetRows() ? GetRows() : fresh.GetRows();
      int cols = GetCols() < fresh.GetCols() ? GetCols() : fresh.GetCols();
      for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
          fresh.m_storage[static_cast<std::size_t>(i) * fresh.GetCols() + j] =
              m_storage[static_cast<std::size_t>(i) * GetCols() + j];
    }
    Swap(fresh);
  }

  RangeMatrix& operator=(const RangeMatrix& src) {
    if (this == &src) return *this;
    if (src.m_rowLo != m_rowLo || src.m_rowHi != m_rowHi || src.m_colLo != m_colLo ||
        src.m_colHi != m_colHi) {
      RangeMatrix fresh(src.m_rowLo, src.m_rowHi, src.m_colLo, src.m_colHi);
      Swap(fresh);
    }
    if (m_storage)
      for (std::size_t i = 0, n = ElementCount(); i < n; ++i) m_storage[i] = src.m_storage[i];
    return *this;
  }

  std::size_t ElementCount() const noexcept {
    return m_storage ? static_cast<std::size_t>(GetRows()) * static_cast<std::size_t>(GetCols()) : 0;
  }

 protected:
  std::size_t Offset(int row, int col) const noexcept {
    return static_cast<std::size_t>(row - m_rowLo) * static_cast<std::size_t>(m_colHi - m_colLo + 1) +
           static_cast<std::size_t>(col - m_colLo);
  }
  T* RowStart(int row) const noexcept { return m_storage.get() + Offset(row, m_colLo); }

  void Swap(RangeMatrix& other) noexcept {
    std::swap(m_storage, other.m_storage);
    std::swap(data, other.data);
    std::swap(m_rowLo, other.m_rowLo);
    std::swap(m_rowHi, other.m_rowHi);
    std::swap(m_colHi, other.m_colHi);
    std::swap(m_colLo, other.m_colLo);
  }

 private:
  void Allocate(int rowLo, int rowHi, int colLo, int colHi) {
    if (rowLo > rowHi || colLo > colHi) return;  // empty
    std::size_t rows = static_cast<std::size_t>(static_cast<long long>(rowHi) - rowLo + 1);
    std::size_t cols = static_cast<std::size_t>(static_cast<long long>(colHi) - colLo + 1);
    m_storage.reset(new T[rows * cols]());
    m_rowLo = rowLo;
    m_rowHi = rowHi;
    m_colLo = colLo;
    m_colHi = colHi;
    data.m_block = m_storage.get();
    data.m_stride = static_cast<std::ptrdiff_t>(cols);
    data.m_base = -(static_cast<std::ptrdiff_t>(rowLo) * data.m_stride + colLo);
  }

  std::unique_ptr<T[]> m_storage;
  int m_rowLo = 0;
  int m_rowHi = -1;
  int m_colHi = -1;
  int m_colLo = 0;
};

template <typename T>
class RangeVector {
 public:
  // Direct access: data[i] for i in lo..hi, unchecked.
  class Elements {
   public:
    T& operator[](int index) const noexcept { return m_block[index - m_lo]; }
    T* Block() const noexcept { return m_block; }
    explicit operator bool() const noexcept { return m_block != nullptr; }

   private:
    friend class RangeVector;
    T* m_block = nullptr;
    int m_lo = 0;
  };

  Elements data;

  RangeVector() = default;
  RangeVector(int lo, int hi) { Allocate(lo, hi); }
  RangeVector(const RangeVector&) = delete;
  ~RangeVector() = default;

  int GetSize() const noexcept { return m_size; }
  int GetLo() const noexcept { return m_lo; }
  int GetHi() const noexcept { return m_hi; }

  bool Contains(int index) const noexcept { return index >= m_lo && index <= m_hi; }
  void SetAt(T value, int index) noexcept {
    if (Contains(index)) m_storage[static_cast<std::size_t>(index - m_lo)] = value;
  }
  T GetAt(int index) const noexcept {
    return Contains(index) ? m_storage[static_cast<std::size_t>(index - m_lo)] : T(0);
  }
  T& operator[](int index) noexcept { return m_storage[static_cast<std::size_t>(index - m_lo)]; }
  const T& operator[](int index) const noexcept { return m_storage[static_cast<std::size_t>(index - m_lo)]; }

  // New range; elements keep their position relative to lo, new ones are 0.
  // hi = lo - 1 (or below) gives no elements.
  void Resize(int lo, int hi) {
    RangeVector fresh(lo, hi);
    if (fresh.m_size == 0) {
      fresh.m_lo = lo;
      fresh.m_hi = lo - 1;
    }
    int keep = m_size < fresh.m_size ? m_size : fresh.m_size;
    for (int i = 0; i < keep; ++i) fresh.m_storage[i] = m_storage[i];
    Swap(fresh);
  }

  RangeVector& operator=(const RangeVector& src) {
    if (this == &src) return *this;
    RangeVector fresh(src.m_lo, src.m_hi);
    fresh.m_lo = src.m_lo;
    fresh.m_hi = src.m_hi;
    for (int i = 0; i < src.m_size; ++i) fresh.m_storage[i] = src.m_storage[i];
    Swap(fresh);
    return *this;
  }

 private:
  void Allocate(int lo, int hi) {
    if (lo > hi) return;
    std::size_t n = static_cast<std::size_t>(static_cast<long long>(hi) - lo + 1);
    m_storage.reset(new T[n]());
    m_size = static_cast<int>(n);
    m_lo = lo;
    m_hi = hi;
    data.m_block = m_storage.get();
    data.m_lo = lo;
  }
  void Swap(RangeVector& other) noexcept {
    std::swap(m_storage, other.m_storage);
    std::swap(data, other.data);
    std::swap(m_size, other.m_size);
    std::swap(m_hi, other.m_hi);
    std::swap(m_lo, other.m_lo);
  }

  std::unique_ptr<T[]> m_storage;
  int m_size = 0;
  int m_hi = -1;
  int m_lo = 0;
};

}  // namespace velmora::detail

class CIntVector : public velmora::detail::RangeVector<int> {
 public:
  using RangeVector::RangeVector;
  using RangeVector::operator=;
};

class CFloatVector : public velmora::detail::RangeVector<float> {
 public:
  using RangeVector::RangeVector;
  using RangeVector::operator=;
};

class CDoubleVector : public velmora::detail::RangeVector<double> {
 public:
  using RangeVector::RangeVector;
  using RangeVector::operator=;
};

class CFloatMatrix : public velmora::detail::RangeMatrix<float> {
 public:
  using RangeMatrix::RangeMatrix;
  CFloatMatrix& operator=(const CFloatMatrix& src) {
    RangeMatrix::operator=(src);
    return *this;
  }

  // src[0..cols-1] into columns colLo..colHi of the row.
  void SetRow(const float* src, int row);
  // At most count values (never more than the row holds) from colLo on.
  void SetRowN(const float* src, int row, int count);

  // Products and sums: the result has ranges 1..rows x 1..cols and lives in
  // one result matrix per operator, overwritten by the operator's next call.
  // Operands are taken by relative position. Sizes that do not fit compute
  // nothing (the result is then empty).
  CFloatMatrix& operator*(float s) const;
  CFloatMatrix& operator*(const CFloatMatrix& b) const;
  CFloatMatrix& operator+(const CFloatMatrix& b) const;

  // Divides every row by the sum of its elements (summed in double).
  void NormalizeRows();
  // Cyclic Jacobi eigen-decomposition of the symmetric matrix in rows and
  // columns 1..n (elements above the diagonal are destroyed). 0 converged,
  // 1 not converged in 50 sweeps (or n out of this matrix's ranges).
  int Jacobi(int n, CFloatVector& eigenvalues, CFloatMatrix& eigenvectors, int* rotations);
  // Called on the eigenvector matrix: sorts eigenvalues 1..n descending and
  // swaps the columns of the eigenvectors along.
  void EigenSort(CFloatVector& eigenvalues, int n);
  // Peak-window averaging of the sensor-peak pattern procedure.
  bool AveragePeakWindow(float* refAndResult, int from, int to, int offset, int count) const;
};

class CDoubleMatrix : public velmora::detail::RangeMatrix<double> {
 public:
  using RangeMatrix::RangeMatrix;
  CDoubleMatrix& operator=(const CDoubleMatrix& src) {
    RangeMatrix::operator=(src);
    return *this;
  }
  // Gauss-Jordan inversion with full pivoting of rows and columns 1..n in
  // place. 0 done, 1 singular (the matrix then holds a partial result).
  int GaussJordanInvert(int n);
};

class CShortMatrix : public velmora::detail::RangeMatrix<short> {
 public:
  using RangeMatrix::RangeMatrix;
};

// Each row holds one zero-terminated text of at most cols - 1 characters.
class CCharMatrix : public velmora::detail::RangeMatrix<char> {
 public:
  using RangeMatrix::RangeMatrix;
  CCharMatrix& operator=(const CCharMatrix& src) {
    RangeMatrix::operator=(src);
    return *this;
  }

  void SetString(const char* text, int row);
  // Copies the row's text into out, which must hold GetCols() characters;
  // a row outside the range gives an empty text.
  void GetString(char* out, int row) const;
  std::string GetString(int row) const;
  // The row's first character (column colLo), or null outside the row range.
  char* GetRow(int row) const;
  // At most count characters (never more than the row holds); no terminator.
  void SetRowN(const char* src, int row, int count);
};
