#pragma once
// A value range (low, high) shared by the axis mappings of the diagrams and
// the dialogs that edit the ranges of the diagram items; header-only, so that
// any layer can use it without linking another.
#include <limits>

// The program-wide not-a-number that conversions over an empty range return.
inline const double g_dNaN = std::numeric_limits<double>::quiet_NaN();

class CValueRange {
 public:
  CValueRange() = default;
  CValueRange(double low, double high) : m_low(low), m_high(high) {}
  CValueRange(const CValueRange&) = default;
  CValueRange& operator=(const CValueRange&) = default;
  virtual ~CValueRange() = default;

  double m_low = 0.0;
  double m_high = 1.0;
};
