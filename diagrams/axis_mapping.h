#pragma once
// Linear mapping between a value range and a device (pixel) range, used by
// the PLS prediction plot, the analysis's live drawing and the axis dragging
// of the diagram view. The two slopes are computed on first use and kept
// until a range is set again.
#include "platform/value_range.h"

class CAxisMapping {
 public:
  // Both ranges 0..1.
  CAxisMapping();
  CAxisMapping(double valueLow, double valueHigh, double deviceLow, double deviceHigh);
  virtual ~CAxisMapping() = default;

  // Device coordinate of a value; not-a-number when the value range is empty.
  double ToDevice(double v);
  // Value of a device coordinate; not-a-number when the device range is empty.
  double ToValue(double d);

  // Every setter drops both cached slopes.
  void SetValueLow(double low);
  void SetValueHigh(double high);
  void SetValueRange(double low, double high);
  void SetValueRange(const CValueRange& range);
  void SetDeviceRange(double low, double high);
  void SetRanges(double valueLow, double valueHigh, double deviceLow, double deviceHigh);

  double GetValueLow() const { return m_value.m_low; }
  double GetValueHigh() const { return m_value.m_high; }
  double GetDeviceLow() const { return m_device.m_low; }
  double GetDeviceHigh() const { return m_device.m_high; }
  CValueRange GetValueRange() const { return m_value; }
  CValueRange GetDeviceRange() const { return m_device; }
  void GetRanges(double* valueLow, double* valueHigh, double* deviceLow, double* deviceHigh) const;

 private:
  void Invalidate() { m_bToDeviceValid = m_bToValueValid = 0; }

  CValueRange m_value{0.0, 1.0};
  CValueRange m_device{0.0, 1.0};
  double m_toDeviceSlope = 0.0;
  double m_toValueSlope = 0.0;
  unsigned char m_bToDeviceValid = 0;
  unsigned char m_bToValueValid = 0;
};
