#pragma once
// Class statistics and the Mahalanobis classifier (CAnalyse::ClassifyMahalanobis).
// ClassMeans, ClassCovariance and CholeskyDecompose each return a matrix of
// their own that their next call overwrites: copy it before calling again.
#include <vector>

#include "data/arrays.h"
#include "platform/win_types.h"

// Centres of the classes 1..g_nSubstances over the used channels (row c).
extern CDoubleMatrix g_ClassMeans;
// Entry c - 1: the largest distance of a training pattern of class c from its
// own centre.
extern std::vector<double> g_ClassMaxDist;

// One row per distinct class of the first n rows of data (n <= 0 or beyond the
// rows: all), in order of first appearance; row k = the mean of the k-th
// class's rows over all columns. countsOut gets the row count per class,
// classListOut (when given) the class values. Without classes all rows form
// one class. Rows and classes are taken by position (classes from 1).
CDoubleMatrix& ClassMeans(const CFloatMatrix& data, int n, CIntVector* countsOut, const CIntVector* classes,
                          CIntVector* classListOut);
// Covariance (divisor count - 1) of the rows of class classValue among the
// first n rows; 0xFFFFFFFF or no classes means all rows. Empty when there are
// no rows or columns, the classes cover fewer than n rows, the class does not
// occur or has a single row.
CDoubleMatrix& ClassCovariance(const CFloatMatrix& data, int n, const CIntVector* classes, unsigned classValue);
// Upper triangular R with A = R'R (invert = 1: the inverse of R). Empty when A
// is not square or not positive definite.
CFloatMatrix& CholeskyDecompose(const CFloatMatrix& A, BYTE invert);
