// The document's reading of the unit's notifications, and the phase rows.
#include <gtest/gtest.h>

#include "kdx-terminal/kdx_document.h"
#include "kdx-terminal/log_view.h"
#include "kdx-terminal/unit_protocol.h"
#include "platform/language.h"
#include "platform/testing/recording_ui_services.h"
#include "platform/testing/test_support.h"

namespace kdx {
namespace {

// Checks how phase rows are built from a method and how a document reacts to numeric notifications
// from the unit. The row tests call the list builders directly with hand-made values. The document
// tests first store a method in the settings, then feed codes to OnDeviceNotify and read back
// status, log lines, rows and command states. The document keeps its state between notifications,
// so the order of the calls within a test matters.
CKdxMethodParams Method(int sampling, int post, int des, int inj, int clean, int cool) {
  CKdxMethodParams m;
  m.samplingTime = sampling;
  m.postSamplingTime = post;
  m.desorptionTime = des;
  m.injectionTime = inj;
  m.cleaningTime = clean;
  m.coolingTime = cool;
  return m;
}

std::vector<std::uint16_t> States(const CKdxPhaseList& l) {
  std::vector<std::uint16_t> s;
  for (const auto& r : l.Rows()) s.push_back(r.state);
  return s;
}

TEST(KdxPhaseRows, CycleRowsFollowTheMethodAndTheFirmware) {
  CKdxPhaseList list;
  CKdxMethodParams m = Method(30, 0, 110, 60, 60, 310);
  m.firmware = 3.0f;
  list.BuildCycle(m, 13);
  ASSERT_EQ(list.Rows().size(), 5u);  // no post-sampling row
  EXPECT_EQ(list.Rows()[1].name, LoadString(61253));
  EXPECT_EQ(list.Rows()[1].number, 2);
  // Every row from the running one onward carries kRowCurrent, so that state alone does not tell
  // which phase is running. Code 13 is the second row here, and only the row before it is done.
  EXPECT_EQ(States(list), (std::vector<std::uint16_t>{kRowDone, kRowCurrent, kRowCurrent, kRowCurrent, kRowCurrent}));
  EXPECT_EQ(list.Rows()[4].name, LoadString(61255));

  m.firmware = 2.9f;
  list.BuildCycle(m, 99);  // no row of that code: all done
  ASSERT_EQ(list.Rows().size(), 4u);
  EXPECT_EQ(list.Rows()[3].name, LoadString(61268));
  // Below firmware 3.0 cleaning and cooling share one row, whose duration is their sum: 60 + 310 =
  // 370.
  EXPECT_EQ(list.Rows()[3].duration, 370);
  EXPECT_EQ(States(list), (std::vector<std::uint16_t>(4, kRowDone)));

  m.cyclicOperation = 1;
  m.cycleTime = 5;  // shorter than the phases: the wait is 0, never negative
  list.BuildCycle(m, 17);
  EXPECT_EQ(list.Rows().back().name, LoadString(61272));
  EXPECT_EQ(list.Rows().back().duration, 0);
  m.cycleTime = 20;
  list.BuildCycle(m, 17);
  // The cycle time is in minutes and the phases in seconds. The phases add up to 30 + 0 + 110 + 60
  // + 60 + 310 = 570, so 20 minutes leave 1200 - 570 = 630 s to wait, while 5 minutes would give
  // 300 - 570 and are held at 0.
  EXPECT_EQ(list.Rows().back().duration, 20 * 60 - 570);
  EXPECT_EQ(list.Rows().back().state, kRowCurrent);
}

TEST(KdxPhaseRows, SelfCheckRowsShowRunningPassedAndFailedTests) {
  CKdxPhaseList list;
  // Running: power supply done and passed, heater still to come; detector line failed.
  list.BuildSelfCheck(0x80 | 0x10 | 0x04 | 0x01, 0x80 | 0x10, 0x80 | 0x10);
  // The first argument has four bits set but yields three rows, so not every bit is a test.
  ASSERT_EQ(list.Rows().size(), 3u);
  EXPECT_EQ(list.Rows()[0].name, LoadString(61256));
  EXPECT_EQ(States(list), (std::vector<std::uint16_t>{kRowDone, kRowFailed, kRowCurrent}));
  EXPECT_EQ(list.Rows()[1].errorText, LoadString(61207));
  EXPECT_EQ(list.Rows()[1].errorColour, 0x0000FFu);
  list.BuildEquilibration(180);
  // Each build replaces the list, so none of the self check rows remain.
  ASSERT_EQ(list.Rows().size(), 1u);
  EXPECT_TRUE(list.Rows()[0].selected);
}

class KdxDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    doc.AddLogView(&view);
    doc.SetRefreshRows([this] { ++refreshes; });
    std::atomic<std::uint8_t>* b = bytes;
    doc.SetStateBytes(&b[0], &b[1], &b[2]);
  }
  // The document is not handed the method; it gets it through the stored settings. Call this
  // before the notifications that depend on it.
  void UseMethod(const CKdxMethodParams& m) {
    CKdxSettings s;
    s.SetActiveConfig("Doc");
    s.WriteMethod(m);
  }
  // Entries of level 0 are left out. The texts are copies, so a result taken earlier can be
  // compared with a later one.
  std::vector<std::string> Lines() {
    std::vector<std::string> t;
    for (const auto& e : view.Engine().Entries())
      if (e.record.level) t.push_back(e.record.text);
    return t;
  }
  velmora::testing::RecordingUiServices ui;
  CLogView view{nullptr, velmora::testing::TestDir() + "/KDXCD15.tmp"};
  CKDXDoc doc;
  int refreshes = 0;
  std::atomic<std::uint8_t> bytes[3] = {0, 0, 0};  // selection, result, done
};

TEST_F(KdxDocumentTest, CycleCountsAtItsFirstPhase) {
  struct Case {
    int sampling, post;
    int countedAt;
  };
  for (const Case c : {Case{30, 30, 10}, Case{0, 30, 11}, Case{0, 0, 13}}) {
    UseMethod(Method(c.sampling, c.post, 110, 60, 60, 310));
    // One document serves all three cases, so the count must be back at 0 here; otherwise the
    // second case would reach 2.
    doc.OnDeviceNotify(5, 0);
    // The unit announces only the phases the method has.
    for (int code : {10, 11, 13, 14}) {
      if ((code == 10 && c.sampling == 0) || (code == 11 && c.post == 0)) continue;
      doc.OnDeviceNotify(code, 0);
      EXPECT_EQ(doc.Cycle(), code >= c.countedAt ? 1 : 0) << c.sampling << "/" << c.post << " code " << code;
    }
    EXPECT_EQ(doc.Status(), IDS_STATUS_CYCLE);
    EXPECT_EQ(doc.CyclePaneText(), FormatString(113, 1));
  }
}

TEST_F(KdxDocumentTest, NotificationsSetTheStateTheLogAndTheRows) {
  UseMethod(Method(30, 11, 110, 60, 60, 310));
  doc.OnDeviceNotify(5, 0);
  EXPECT_TRUE(doc.IsReady());
  EXPECT_TRUE(doc.IsStandby());
  EXPECT_TRUE(doc.IsCommandEnabled(ID_START));
  EXPECT_FALSE(doc.IsCommandEnabled(ID_STOP));
  const auto before = Lines();
  EXPECT_EQ(doc.OnDeviceNotify(12, 0), 1);  // post sampling of 11 s: nothing
  EXPECT_EQ(Lines(), before);
  EXPECT_EQ(doc.OnDeviceNotify(134, 0), 1);  // outside a self check: no line
  EXPECT_EQ(Lines(), before);
  // An unknown code returns 0, whereas a known one returns 1 even when it changes nothing visible.
  EXPECT_EQ(doc.OnDeviceNotify(77, 0), 0);

  doc.OnDeviceNotify(16, 0);
  EXPECT_EQ(doc.Rows().Rows().front().duration, 180);
  doc.OnDeviceNotify(2, 0);
  EXPECT_EQ(doc.Status(), IDS_STATUS_SELF_CHECK);
  EXPECT_EQ(bytes[0].load() & 1, 1);
  EXPECT_FALSE(doc.IsCommandEnabled(ID_SELF_CHECK_START));
  EXPECT_TRUE(doc.IsCommandEnabled(ID_STOP));
  // The same code wrote no line before; now a self check is running, so its verdict is logged.
  doc.OnDeviceNotify(134, 0);
  EXPECT_EQ(Lines().back(), LoadString(61235));
  doc.OnDeviceNotify(16, 0);
  // Equilibration after a self check lasts 300 s, against 180 s without one.
  EXPECT_EQ(doc.Rows().Rows().front().duration, 300);

  const int refreshed = refreshes;
  doc.OnDeviceNotify(131, 0);
  EXPECT_EQ(doc.Status(), IDS_STATUS_ERROR);
  EXPECT_FALSE(doc.IsReady());
  EXPECT_EQ(Lines().back(), LoadString(61212));
  EXPECT_EQ(view.Engine().Entries().back().record.columns[1].back, 0x0000FFu);
  EXPECT_EQ(refreshes, refreshed);  // 131 keeps the rows

  doc.OnDeviceNotify(kCodeConnectionLost, 0);
  EXPECT_EQ(ui.last().stringId, IDS_LOST_CONNECTION);
  EXPECT_EQ(Lines().back(), LoadString(61217));
  EXPECT_TRUE(doc.Rows().Rows().empty());

  doc.OnDeviceNotify(kCodeFirmware, 310);
  // The firmware arrives in hundredths: 310 is 3.1.
  EXPECT_FLOAT_EQ(doc.Firmware(), 3.1f);
  // The low 16 bits hold the code and the high 16 bits a signed temperature: 0xFFF6 is 65526, or
  // 65526 - 65536 = -10.
  doc.OnDeviceNotify(static_cast<int>((0xFFF6u << 16) | kCodeTemperature), 0);
  EXPECT_EQ(doc.Temperature(), -10);
}

TEST_F(KdxDocumentTest, FirstEntryAfterViewingALogStartsAFreshLog) {
  doc.OnDeviceNotify(5, 0);
  const std::string file = velmora::testing::TestDir() + "/view.kdx";
  ASSERT_TRUE(doc.SaveLog(file));
  ASSERT_TRUE(doc.OpenLog(file));
  EXPECT_EQ(Lines().size(), 1u);
  doc.OnDeviceNotify(4, 0);
  // One line, not two: the new entry replaced the viewed log instead of being appended to it.
  EXPECT_EQ(Lines(), std::vector<std::string>{LoadString(61219)});
  EXPECT_FALSE(doc.OpenLog(velmora::testing::TestDir() + "/missing.kdx"));
  EXPECT_EQ(ui.last().stringId, IDS_OPEN_LOG_FAILED);
}

}  // namespace
}  // namespace kdx
