/*
 * Converts linearly in both directions, each with its own slope behind its own valid flag. Code
 * that changes a range must call Invalidate, or the next conversion would use the old slope. Since
 * conversions write the cache, threads sharing one object need a lock.
 */
#include "diagrams/axis_mapping.h"

CAxisMapping::CAxisMapping() = default;

CAxisMapping::CAxisMapping(double valueLow, double valueHigh, double deviceLow, double deviceHigh)
    : m_value(valueLow, valueHigh), m_device(deviceLow, deviceHigh) {}

// Values 0..10 on device 400..0 give a slope of -40, so 2.5 lands on 300. Values outside the range
// are extrapolated, not clamped.
double CAxisMapping::ToDevice(double v) {
  if (!m_bToDeviceValid) {
    const double r = m_value.m_high - m_value.m_low;
    if (r == 0.0) return g_dNaN;  // nothing cached: the range may still change
    m_toDeviceSlope = (m_device.m_high - m_device.m_low) / r;
    m_bToDeviceValid = 1;
  }
  return (v - m_value.m_low) * m_toDeviceSlope + m_device.m_low;
}

double CAxisMapping::ToValue(double d) {
  if (!m_bToValueValid) {
    const double r = m_device.m_high - m_device.m_low;
    if (r == 0.0) return g_dNaN;
    m_toValueSlope = (m_value.m_high - m_value.m_low) / r;
    m_bToValueValid = 1;
  }
  return (d - m_device.m_low) * m_toValueSlope + m_value.m_low;
}

// The other end stays put, and low may pass it: a reversed range only flips the sign of the
// slopes.
void CAxisMapping::SetValueLow(double low) {
  m_value.m_low = low;
  Invalidate();
}

void CAxisMapping::SetValueHigh(double high) {
  m_value.m_high = high;
  Invalidate();
}

void CAxisMapping::SetValueRange(double low, double high) {
  m_value = CValueRange(low, high);
  Invalidate();
}

void CAxisMapping::SetValueRange(const CValueRange& range) {
  m_value = range;
  Invalidate();
}

void CAxisMapping::SetDeviceRange(double low, double high) {
  m_device = CValueRange(low, high);
  Invalidate();
}

void CAxisMapping::SetRanges(double valueLow, double valueHigh, double deviceLow, double deviceHigh) {
  m_value = CValueRange(valueLow, valueHigh);
  m_device = CValueRange(deviceLow, deviceHigh);
  Invalidate();
}

// A null pointer skips that bound.
void CAxisMapping::GetRanges(double* valueLow, double* valueHigh, double* deviceLow,
                             double* deviceHigh) const {
  if (valueLow) *valueLow = m_value.m_low;
  if (valueHigh) *valueHigh = m_value.m_high;
  if (deviceLow) *deviceLow = m_device.m_low;
  if (deviceHigh) *deviceHigh = m_device.m_high;
}
