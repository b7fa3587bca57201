// Ziradezi: column statistics, normalisation and PLS regression (NIPALS)
// over Newmat matrices, built as the shared library libziradezi.so.
//
// Result codes of every function:
//     0     success
//  -101     the NIPALS iteration of at least one factor reached its limit of
//           50 iterations; the outputs are filled all the same
//  -102     an input is empty, too small or of mismatched dimensions (or, for
//           the PLS functions, Y has several columns and is all zero); no
//           output has been touched
//
// The library keeps no state. Arguments taken by value are private copies;
// non-const references are outputs that the function resizes itself.
// Faults only the matrix library detects pass to the caller as its
// exceptions.
//
// Degenerate data never produce NaN or infinity:
//  - NormAutoscale leaves a column without spread at 0 (its centred value)
//    instead of dividing by a zero standard deviation; a standard deviation
//    of at most kZeroTolerance times the column's root mean square as passed
//    in counts as none (a constant column whose centring left only rounding
//    noise).
//  - PLS ends the extraction at the first factor whose X weight, score or Y
//    loading would have zero length (X or Y exhausted by the factors before
//    it, e.g. more factors than the rank of X). That factor and all later
//    ones are zero (weights, loadings, inner coefficient), so predictions with
//    more factors equal those with fewer. "Zero length" means at most
//    kZeroTolerance times the scale the vector would have for the original
//    data: |X'u| <= tol * |X0| * |u| for the weight (in every round), and
//    |Y't| <= tol * |Y0| * |t| for the Y loading (on the final score), with
//    |.| the Frobenius norm and X0, Y0 the matrices passed in. A zero score
//    cannot follow a weight that passed its test (|t| >= |X'u| / |u|).
#ifndef ZIRADEZI_LIB_ZIRADEZI_H
#define ZIRADEZI_LIB_ZIRADEZI_H

#include <newmat/newmat.h>

// The library is built (ZIRADEZI_BUILD) with hidden visibility, so only what
// carries this macro is exported; clients import the same declarations. On
// ELF both sides need default visibility.
#define ZIRADEZI_API __attribute__((visibility("default")))

// A PLS model of A factors for X with k columns and Y with m columns.
struct PLS_MODEL {
  NEWMAT::Matrix Weights;        // A x k: X weights, times the norm of the X loading
  NEWMAT::Matrix XLoadings;      // A x k: X loadings, unit length
  NEWMAT::Matrix YLoadings;      // A x m: Y loadings, unit length (1.0 when m = 1)
  NEWMAT::RowVector InnerCoeff;  // 1 x A: inner-relation coefficients
  NEWMAT::RowVector YMean;       // the caller's Y column means; no function touches it
};

namespace ZIRADEZI {

// Relative tolerance below which a PLS weight or Y loading counts as zero.
inline constexpr double kZeroTolerance = 1e-10;

// Column means of X into out (1 x columns).
ZIRADEZI_API int MeanValues(const NEWMAT::Matrix& X, NEWMAT::RowVector& out);
// Row means of X into out (rows x 1).
ZIRADEZI_API int MeanValues(const NEWMAT::Matrix& X, NEWMAT::ColumnVector& out);
// Per column: sum of squared deviations (from 0 when meansAreZero, else from
// the column mean) divided by rows - ddof.
ZIRADEZI_API int Variance(const NEWMAT::Matrix& X, NEWMAT::RowVector& out, int ddof,
                          bool meansAreZero);
// Subtracts each column's mean in place.
ZIRADEZI_API int NormMean(NEWMAT::Matrix& X);
// Centres X (unless alreadyCentred) and divides each column by its standard
// deviation (divisor rows - 1).
ZIRADEZI_API int NormAutoscale(NEWMAT::Matrix& X, bool alreadyCentred);
// One PLS factor of X and Y into one (1-row Weights, XLoadings, YLoadings,
// 1-element InnerCoeff); one.YMean is not touched.
ZIRADEZI_API int Nipals(const NEWMAT::Matrix& X, const NEWMAT::Matrix& Y, PLS_MODEL& one);
// A PLS model of `factors` factors (clamped to 1..columns(X)). When explained
// is not null it becomes 2 x factors: percent of the X (row 1) and Y (row 2)
// sum of squares that each factor removes. model.YMean is not touched.
ZIRADEZI_API int Pls(NEWMAT::Matrix X, NEWMAT::Matrix Y, int factors, PLS_MODEL& model,
                     NEWMAT::Matrix* explained);
// Scores T (rows(X) x A) and predictions Yhat (rows(X) x m) of X under model.
ZIRADEZI_API int PlsPredict(NEWMAT::Matrix X, const PLS_MODEL& model, NEWMAT::Matrix& T,
                            NEWMAT::Matrix& Yhat);
// Leave-one-out cross-validation for 1..columns(X) factors: press(j, c) sums
// the squared prediction errors of Y column c with j factors, predSS(j, c)
// the squared predictions. X and Y are used as passed in (no re-centring).
ZIRADEZI_API int PlsLooPress(const NEWMAT::Matrix& X, NEWMAT::Matrix Y, NEWMAT::Matrix& press,
                             NEWMAT::Matrix& predSS);

}  // namespace ZIRADEZI

#endif  // ZIRADEZI_LIB_ZIRADEZI_H
