#pragma once
// Linear discriminant analysis helpers (CAnalyse::Lda and
// CAnalyse::LdaSignificance are members of CAnalyse). Both helpers return a
// matrix of their own that their next call overwrites. Rows and columns of X
// are taken by position, whatever its index ranges; labels count from 1.
#include <string>

#include "data/arrays.h"

// Class means k x d of the first n rows (n <= 0 or beyond the rows: all), the
// classes in order of first appearance; countsOut gets the class sizes,
// classesOut (when given) the labels. Without labels all rows form one class.
CFloatMatrix& ClassMeanMatrix(CFloatMatrix* X, int n, CIntVector* countsOut, CIntVector* labels,
                              CIntVector* classesOut);
// Covariance of the rows with that label (all rows when labels is null);
// empty when there are no rows or columns, the labels are shorter than n, the
// label does not occur or its class has one row.
CFloatMatrix& ClassScatter(CFloatMatrix* X, int n, CIntVector* labels, int label);

// Name of the .lda file beside the pattern file.
std::string LdaFileName(const std::string& patternFile);
