#include <gtest/gtest.h>

#include <cmath>

#include "diagrams/axis_mapping.h"

TEST(AxisMapping, MapsBothWaysAndDropsSlopeWhenARangeChanges) {
  CAxisMapping m(0, 10, 40, 440);
  EXPECT_DOUBLE_EQ(m.ToDevice(5), 240);
  EXPECT_DOUBLE_EQ(m.ToValue(40), 0);
  EXPECT_DOUBLE_EQ(m.ToValue(440), 10);

  m.SetValueHigh(20);  // the cached slopes must not survive
  EXPECT_DOUBLE_EQ(m.ToDevice(5), 140);
  EXPECT_DOUBLE_EQ(m.ToValue(440), 20);

  m.SetDeviceRange(0, 100);
  EXPECT_DOUBLE_EQ(m.ToDevice(10), 50);
  m.SetValueRange(CValueRange(-1, 1));
  EXPECT_DOUBLE_EQ(m.ToDevice(0), 50);
  m.SetValueLow(0);
  EXPECT_DOUBLE_EQ(m.ToDevice(0.5), 50);
}

TEST(AxisMapping, EmptyRangeGivesNaNOnlyInTheDirectionThatDividesByIt) {
  CAxisMapping m(3, 3, 40, 440);
  EXPECT_TRUE(std::isnan(m.ToDevice(3)));
  EXPECT_TRUE(std::isnan(m.ToDevice(100)));
  EXPECT_DOUBLE_EQ(m.ToValue(40), 3);
  EXPECT_DOUBLE_EQ(m.ToValue(1000), 3);
  // Nothing was cached over the empty range: a later range is used at once.
  m.SetValueHigh(13);
  EXPECT_DOUBLE_EQ(m.ToDevice(8), 240);

  CAxisMapping d(0, 1, 5, 5);
  EXPECT_TRUE(std::isnan(d.ToValue(5)));
  EXPECT_DOUBLE_EQ(d.ToDevice(0.7), 5);
}

TEST(AxisMapping, BackwardsRangesAndDefaults) {
  CAxisMapping m(0, 100, 400, 0);  // device axis grows upwards
  EXPECT_DOUBLE_EQ(m.ToDevice(25), 300);
  EXPECT_DOUBLE_EQ(m.ToValue(100), 75);

  CAxisMapping def;
  double vl, vh, dl, dh;
  def.GetRanges(&vl, &vh, &dl, &dh);
  EXPECT_EQ(vl, 0);
  EXPECT_EQ(vh, 1);
  EXPECT_EQ(dl, 0);
  EXPECT_EQ(dh, 1);
  def.SetRanges(1, 2, 10, 20);
  EXPECT_DOUBLE_EQ(def.ToDevice(1.5), 15);
  EXPECT_EQ(def.GetValueRange().m_high, 2);
  EXPECT_EQ(def.GetDeviceRange().m_low, 10);

  CValueRange r;
  EXPECT_EQ(r.m_low, 0);
  EXPECT_EQ(r.m_high, 1);
  CValueRange copy(r);
  copy = CValueRange(4, 5);
  EXPECT_EQ(copy.m_low, 4);

  // Arrays of mappings are made with array new, as the PLS plot does.
  CAxisMapping* axes = new CAxisMapping[3];
  axes[2].SetRanges(0, 2, 0, 4);
  EXPECT_DOUBLE_EQ(axes[2].ToDevice(1), 2);
  delete[] axes;
}
