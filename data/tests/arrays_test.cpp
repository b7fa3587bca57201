/*
 * Checks the vectors and matrices that are created with a lowest and a highest index and addressed
 * by those indexes, whatever number they start at. The tests go from bounds, resizing and copying
 * to arithmetic, eigenvectors, inversion, text rows and peak averages. Each builds its own
 * objects, but the matrix operators return a reference to one shared result. A product that is
 * needed later must therefore be copied before the next operator runs.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "data/arrays.h"

// A highest index below the lowest means no elements, not an error. One inverted range empties the
// whole matrix: columns 1 to 4 are valid here, yet GetCols is 0.
TEST(IndexRangeArrays, InvertedRangesGiveEmptyObjects) {
  CFloatMatrix m(3, 2, 1, 4);
  EXPECT_EQ(m.GetRows(), 0);
  EXPECT_EQ(m.GetCols(), 0);
  EXPECT_EQ(m.GetAt(3, 1), 0.0f);
  m.SetAt(5.0f, 3, 1);
  EXPECT_TRUE(m.IsEmpty());
  CCharMatrix t(1, 4, 5, 0);
  EXPECT_EQ(t.GetRows(), 0);
  EXPECT_EQ(t.GetRow(1), nullptr);
  CIntVector v(4, 3);
  EXPECT_EQ(v.GetSize(), 0);
  EXPECT_EQ(v.GetAt(4), 0);
}

TEST(IndexRangeArrays, AccessOutsideAnyBoundIsIgnored) {
  CFloatMatrix m(0, 3, 1, 2);
  for (int r = 0; r <= 3; ++r)
    for (int c = 1; c <= 2; ++c) m.SetAt(static_cast<float>(10 * r + c), r, c);
  // The first four pairs each break a single bound, the last breaks both. The loop after them
  // rereads every element, since a stray write to (0, 3) could otherwise land unnoticed in a
  // neighbouring row.
  const int outside[][2] = {{-1, 1}, {4, 1}, {0, 0}, {0, 3}, {-5, 9}};
  for (auto& p : outside) {
    m.SetAt(99.0f, p[0], p[1]);
    EXPECT_EQ(m.GetAt(p[0], p[1]), 0.0f) << p[0] << "," << p[1];
  }
  for (int r = 0; r <= 3; ++r)
    for (int c = 1; c <= 2; ++c) EXPECT_EQ(m.GetAt(r, c), 10 * r + c);
  // Direct access addresses the same elements by their own indexes.
  EXPECT_EQ(m.data[3][2], 32.0f);
  EXPECT_EQ(m.data[0][1], 1.0f);

  CDoubleVector d(1, 3);
  d.SetAt(2.5, 3);
  d.SetAt(7.0, 0);
  d.SetAt(7.0, 4);
  EXPECT_EQ(d.GetAt(3), 2.5);
  EXPECT_EQ(d.GetAt(0), 0.0);
  EXPECT_EQ(d.GetAt(4), 0.0);
  EXPECT_EQ(d.data[3], 2.5);
}

TEST(IndexRangeArrays, ResizeKeepsElementsByRelativePosition) {
  CFloatMatrix m(1, 3, 1, 3);
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 3; ++c) m.SetAt(static_cast<float>(10 * r + c), r, c);
  m.Resize(0, 4, 1, 3);
  EXPECT_EQ(m.GetRowLo(), 0);
  EXPECT_EQ(m.GetRows(), 5);
  EXPECT_EQ(m.GetAt(0, 2), 12.0f);  // old row 1
  EXPECT_EQ(m.GetAt(2, 3), 33.0f);  // old row 3
  for (int c = 1; c <= 3; ++c) {
    EXPECT_EQ(m.GetAt(3, c), 0.0f);
    EXPECT_EQ(m.GetAt(4, c), 0.0f);
  }
  m.Resize(2, 1, 1, 3);
  EXPECT_TRUE(m.IsEmpty());

  CIntVector v(1, 4);
  for (int i = 1; i <= 4; ++i) v.SetAt(i, i);
  v.Resize(0, 5);
  EXPECT_EQ(v.GetAt(0), 1);
  EXPECT_EQ(v.GetAt(3), 4);
  EXPECT_EQ(v.GetAt(4), 0);
  v.Resize(3, 2);
  EXPECT_EQ(v.GetSize(), 0);
  // An emptied vector still reports the bounds it was given.
  EXPECT_EQ(v.GetHi(), 2);
}

TEST(IndexRangeArrays, AssignmentIsDeepAndSelfAssignmentHarmless) {
  CFloatMatrix a(0, 1, 5, 6);
  a.SetAt(1.5f, 1, 6);
  a = a;
  EXPECT_EQ(a.GetAt(1, 6), 1.5f);
  CFloatMatrix b(1, 10, 1, 10);
  // The target's own 10 by 10 shape is dropped; it takes over the bounds of the source along with
  // the elements.
  b = a;
  EXPECT_EQ(b.GetRowLo(), 0);
  EXPECT_EQ(b.GetColLo(), 5);
  EXPECT_EQ(b.GetAt(1, 6), 1.5f);
  a.SetAt(2.0f, 1, 6);
  EXPECT_EQ(b.GetAt(1, 6), 1.5f);

  CFloatVector v(2, 4), w;
  v.SetAt(3.0f, 4);
  w = v;
  v.SetAt(0.0f, 4);
  EXPECT_EQ(w.GetLo(), 2);
  EXPECT_EQ(w.GetSize(), 3);
  EXPECT_EQ(w.GetAt(4), 3.0f);
}

// Operands with different index ranges are multiplied by position, and the result is numbered from
// 1. Its first element is 1*1 + 2*3 + 3*5 = 22.
TEST(IndexRangeArrays, ProductAndSumUseRelativePositionsAndSharedResult) {
  CFloatMatrix a(0, 1, 5, 7), b(1, 3, 0, 1);
  // a = [1 2 3; 4 5 6], b = [1 2; 3 4; 5 6]
  float v = 1;
  for (int r = 0; r <= 1; ++r)
    for (int c = 5; c <= 7; ++c) a.SetAt(v++, r, c);
  v = 1;
  for (int r = 1; r <= 3; ++r)
    for (int c = 0; c <= 1; ++c) b.SetAt(v++, r, c);
  CFloatMatrix& p = a * b;
  EXPECT_EQ(p.GetRowLo(), 1);
  EXPECT_EQ(p.GetColLo(), 1);
  EXPECT_EQ(p.GetRows(), 2);
  EXPECT_EQ(p.GetCols(), 2);
  EXPECT_EQ(p.GetAt(1, 1), 22.0f);
  EXPECT_EQ(p.GetAt(1, 2), 28.0f);
  EXPECT_EQ(p.GetAt(2, 1), 49.0f);
  EXPECT_EQ(p.GetAt(2, 2), 64.0f);
  // The copy keeps the 2 by 2 product, because the next operator overwrites what p refers to.
  CFloatMatrix saved;
  saved = p;
  CFloatMatrix& q = b * a;  // the same result object, overwritten
  EXPECT_EQ(&q, &p);
  EXPECT_EQ(q.GetRows(), 3);
  EXPECT_EQ(saved.GetAt(2, 2), 64.0f);
  // An operand may be the shared result itself.
  CFloatMatrix qc;
  // Here q is operand and result at once. Its elements are copied beforehand so that the expected
  // sum can still be formed afterwards.
  qc = q;
  CFloatMatrix& sq = q * q;
  ASSERT_EQ(sq.GetRows(), 3);
  float expect = 0;
  for (int k = 1; k <= 3; ++k) expect += qc.GetAt(1, k) * qc.GetAt(k, 1);
  EXPECT_EQ(sq.GetAt(1, 1), expect);
  EXPECT_EQ((saved * qc).GetRows(), 0);  // 2x2 by 3x3 does not fit

  CFloatMatrix& s = saved + saved;
  EXPECT_EQ(s.GetAt(2, 1), 98.0f);
  CFloatMatrix& k = saved * 0.5f;
  EXPECT_EQ(k.GetAt(1, 2), 14.0f);
}

TEST(IndexRangeArrays, NormalizeRowsDividesBySum) {
  CFloatMatrix m(1, 2, 0, 1);
  m.SetAt(1, 1, 0);
  m.SetAt(3, 1, 1);
  m.SetAt(2, 2, 0);
  m.SetAt(2, 2, 1);
  m.NormalizeRows();
  EXPECT_FLOAT_EQ(m.GetAt(1, 0), 0.25f);
  EXPECT_FLOAT_EQ(m.GetAt(1, 1), 0.75f);
  EXPECT_FLOAT_EQ(m.GetAt(2, 1), 0.5f);
}

// The matrix is diagonal already, so no rotation is needed and the eigenvectors are the unit
// matrix. Starting rot at -1 shows that Jacobi really sets it, and vecs starts without any size.
TEST(IndexRangeArrays, JacobiOnDiagonalConvergesAtOnce) {
  CFloatMatrix a(1, 3, 1, 3), vecs;
  a.SetAt(4, 1, 1);
  a.SetAt(1, 2, 2);
  a.SetAt(9, 3, 3);
  CFloatVector vals(1, 3);
  int rot = -1;
  EXPECT_EQ(a.Jacobi(3, vals, vecs, &rot), 0);
  EXPECT_EQ(rot, 0);
  EXPECT_EQ(vals.GetAt(1), 4.0f);
  EXPECT_EQ(vals.GetAt(3), 9.0f);
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(vecs.GetAt(r, c), r == c ? 1.0f : 0.0f);
}

TEST(IndexRangeArrays, JacobiAndEigenSortDecomposeSymmetricMatrix) {
  const float m[3][3] = {{2, 1, 0}, {1, 3, 1}, {0, 1, 4}};
  CFloatMatrix a(1, 3, 1, 3), vecs(1, 3, 1, 3);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) a.SetAt(m[r][c], r + 1, c + 1);
  CFloatVector vals(1, 3);
  ASSERT_EQ(a.Jacobi(3, vals, vecs, nullptr), 0);
  vecs.EigenSort(vals, 3);
  EXPECT_GE(vals.GetAt(1), vals.GetAt(2));
  EXPECT_GE(vals.GetAt(2), vals.GetAt(3));
  // Multiplies with the constant m, so the check does not depend on what Jacobi leaves in a.
  // Eigenvectors are the columns of vecs. The eigenvalues must also add up to the diagonal sum 2 +
  // 3 + 4 = 9.
  for (int k = 1; k <= 3; ++k) {  // A v = lambda v
    for (int r = 0; r < 3; ++r) {
      float av = 0;
      for (int c = 0; c < 3; ++c) av += m[r][c] * vecs.GetAt(c + 1, k);
      EXPECT_NEAR(av, vals.GetAt(k) * vecs.GetAt(r + 1, k), 1e-4f);
    }
  }
  EXPECT_NEAR(vals.GetAt(1) + vals.GetAt(2) + vals.GetAt(3), 9.0f, 1e-4f);
}

// Each vector element is 10 * column + row, so 31 in the first column proves that it came from
// column 3. Of the two equal values 3 the later one is placed first.
TEST(IndexRangeArrays, EigenSortTakesLaterIndexOnTies) {
  CFloatVector vals(1, 3);
  vals.SetAt(1, 1);
  vals.SetAt(3, 2);
  vals.SetAt(3, 3);
  CFloatMatrix vecs(1, 3, 1, 3);
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 3; ++c) vecs.SetAt(static_cast<float>(10 * c + r), r, c);
  vecs.EigenSort(vals, 3);
  EXPECT_EQ(vals.GetAt(1), 3.0f);
  EXPECT_EQ(vals.GetAt(2), 3.0f);
  EXPECT_EQ(vals.GetAt(3), 1.0f);
  EXPECT_EQ(vecs.GetAt(1, 1), 31.0f);  // the eigenvector of the third value first
  EXPECT_EQ(vecs.GetAt(1, 3), 11.0f);
}

// The zero in the first position cannot serve as a pivot without an exchange. The determinant is
// 0*1 - 2*4 = -8, which gives the first element 1 / -8 = -0.125.
TEST(IndexRangeArrays, GaussJordanInvertsAndDetectsSingular) {
  CDoubleMatrix a(1, 2, 1, 2);
  a.SetAt(0, 1, 1);  // needs a row exchange
  a.SetAt(2, 1, 2);
  a.SetAt(4, 2, 1);
  a.SetAt(1, 2, 2);
  ASSERT_EQ(a.GaussJordanInvert(2), 0);
  EXPECT_NEAR(a.GetAt(1, 1), -0.125, 1e-12);
  EXPECT_NEAR(a.GetAt(1, 2), 0.25, 1e-12);
  EXPECT_NEAR(a.GetAt(2, 1), 0.5, 1e-12);
  EXPECT_NEAR(a.GetAt(2, 2), 0.0, 1e-12);

  CDoubleMatrix s(1, 3, 1, 3);
  s.SetAt(1, 1, 1);
  s.SetAt(2, 2, 2);  // row 3 stays zero
  EXPECT_EQ(s.GaussJordanInvert(3), 1);
  CDoubleMatrix nan(1, 1, 1, 1);
  // Comparisons with NaN are false, so a plain search for the largest pivot finds none; this must
  // be reported as singular.
  nan.SetAt(std::nan(""), 1, 1);
  EXPECT_EQ(nan.GaussJordanInvert(1), 1);
}

// Columns 0 to 15 hold 16 characters. SetString keeps the last one for the terminator, so 15
// letters remain.
TEST(IndexRangeArrays, CharRowsHoldBoundedTexts) {
  CCharMatrix t(1, 2, 0, 15);
  t.SetString("ABCDEFGHIJKLMNOPQRST", 1);
  char out[16];
  t.GetString(out, 1);
  EXPECT_STREQ(out, "ABCDEFGHIJKLMNO");
  EXPECT_EQ(t.GetString(1), "ABCDEFGHIJKLMNO");
  EXPECT_EQ(t.GetAt(1, 15), '\0');
  EXPECT_EQ(t.GetAt(1, 0), 'A');
  t.SetString("xy", 3);  // outside: ignored
  t.GetString(out, 3);
  EXPECT_STREQ(out, "");
  ASSERT_NE(t.GetRow(2), nullptr);
  // SetRowN fills all 16 columns without a terminator, whereas GetString still returns only 15
  // characters.
  t.SetRowN("hello world, longer than a row", 2, 100);
  EXPECT_EQ(t.GetAt(2, 15), 'n');  // full row, no terminator added
  EXPECT_EQ(t.GetString(2), "hello world, lo");
}

TEST(IndexRangeArrays, FloatRowCopies) {
  CFloatMatrix m(1, 2, 3, 5);
  const float src[] = {1, 2, 3, 4, 5};
  m.SetRow(src, 1);
  EXPECT_EQ(m.GetAt(1, 3), 1.0f);
  EXPECT_EQ(m.GetAt(1, 5), 3.0f);
  // Copies just two values, so the third column keeps its zero. The later count of 50 is cut to
  // the row's three columns.
  m.SetRowN(src + 2, 2, 2);
  EXPECT_EQ(m.GetAt(2, 3), 3.0f);
  EXPECT_EQ(m.GetAt(2, 4), 4.0f);
  EXPECT_EQ(m.GetAt(2, 5), 0.0f);
  m.SetRowN(src, 2, 50);  // never more than the row
  EXPECT_EQ(m.GetAt(2, 5), 3.0f);
}

// The start value in ref selects the search: -FLT_MAX looks for the largest element, FLT_MAX for
// the smallest. It is then replaced by the mean of the window at that row. Column 1 averages rows
// 3 and 4 to 6.5, column 2 rows 4 and 5 to 1.5. The row range 0 to 99 reaches beyond the matrix
// and is accepted.
TEST(IndexRangeArrays, AveragePeakWindow) {
  // rows 1..6, column 1 peaks at row 3, column 2 has its minimum at row 4
  const float col1[] = {1, 2, 9, 4, 3, 1};
  const float col2[] = {5, 4, 3, 1, 2, 6};
  CFloatMatrix m(1, 6, 1, 2);
  for (int r = 1; r <= 6; ++r) {
    m.SetAt(col1[r - 1], r, 1);
    m.SetAt(col2[r - 1], r, 2);
  }
  float ref[2] = {-FLT_MAX, FLT_MAX};  // largest in column 1, smallest in column 2
  ASSERT_TRUE(m.AveragePeakWindow(ref, 0, 99, 0, 2));
  EXPECT_FLOAT_EQ(ref[0], (9 + 4) / 2.0f);
  EXPECT_FLOAT_EQ(ref[1], (1 + 2) / 2.0f);

  float late[2] = {-FLT_MAX, FLT_MAX};
  EXPECT_FALSE(m.AveragePeakWindow(late, 1, 6, 2, 3));  // 3 + 2 .. 7 > rowHi
  // The offset -5 from the peak in row 3 would start the window at row -2.
  EXPECT_FALSE(m.AveragePeakWindow(late, 1, 6, -5, 1));
  // Without columns there is nothing that could fail, so the result is true.
  CFloatMatrix none(1, 6, 1, 0);
  EXPECT_TRUE(none.AveragePeakWindow(late, 1, 6, 0, 1));
}
