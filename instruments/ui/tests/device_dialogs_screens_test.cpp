// Each device dialog drawn offscreen in both languages, for a person to look at.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include <QListWidget>
#include <QTreeWidget>

#include "controls/owner_button.h"
#include "data/method_params.h"
#include "instruments/kdx_protocol.h"
#include "instruments/ui/calibration_browser.h"
#include "instruments/ui/calibration_values_dialog.h"
#include "instruments/ui/connection_dialog.h"
#include "instruments/ui/countdown_window.h"
#include "instruments/ui/device_info_ctrl.h"
#include "instruments/ui/device_log_dialog.h"
#include "instruments/ui/kdx_check_dialog.h"
#include "instruments/ui/kdx_parameter_dialog.h"
#include "instruments/ui/select_device_dialog.h"
#include "instruments/ui/set_clock_dialog.h"
#include "platform/language.h"
#include "platform/qt/language_library.h"
#include "platform/qt/testing/qt_test_support.h"
#include "platform/testing/recording_ui_services.h"
#include "platform/testing/test_support.h"

namespace {

// A link with no device behind it: outgoing bytes are dropped, and the tests set the states
// directly.
struct StateLink : CKdxProtocol {
  void Send(const char*, int) override {}
};

// Builds an 84-character identity line whose fields start at 14, 40 and 62, the same offsets the
// CDeviceIdentity constructor is given. Each replace puts in as many characters as it takes out,
// so the later offsets stay right: serial 34001 fills positions 14 to 18.
CDeviceIdentity Identity(int serial) {
  std::string line(84, ' ');
  line.replace(0, 4, "VXN3");
  const std::string s = std::to_string(serial);
  line.replace(14, s.size(), s);
  line.replace(40, 4, "2.14");
  line.replace(62, 8, "03.02.24");
  CDeviceIdentity id(14, 40, 62);
  id.ParseLine(line);
  return id;
}

// Draws one dialog per block, so each is destroyed before the next is built. The suffix goes into
// each picture's name and keeps the two languages from overwriting one another.
void SaveAll(const std::string& suffix) {
  {
    CONNECTION_SETTINGS s;
    s.port = 3;
    s.baud = "56000";
    s.deviceType = 33;
    s.value1 = 1200;
    s.value2 = 2.5f;
    CDlgConnection dlg(&s, {1, 3, 12}, {0, 0, 0x800});
    velmora::testing::SaveWidgetPng(&dlg, "connection_dialog" + suffix);
  }
  {
    DeviceMap map;
    map.emplace(3, Identity(34001));
    map.emplace(5, Identity(33017));
    CDlgSelectDevice dlg(&map);
    // One click picks the unit's port and the other the instrument's, so the picture has two
    // selected rows.
    dlg.ClickPort(3);
    dlg.ClickPort(5);
    velmora::testing::SaveWidgetPng(&dlg, "select_device_dialog" + suffix);
  }
  {
    CDlgDeviceLog dlg(nullptr);
    // The directory has 24 bytes per record: the id at 0, the SYSTEMTIME at 4 and the size at 20.
    // Record i starts at i * 24, so i = 1 fills bytes 24 to 47 with id 2 and size 96000.
    std::vector<unsigned char> bytes(24 * 6);
    for (int i = 0; i < 6; ++i) {
      const std::int32_t id = i + 1, size = 48000 * (i + 1);
      SYSTEMTIME t{};
      t.wYear = 2024;
      t.wMonth = 4;
      t.wDay = static_cast<WORD>(2 + i);
      t.wHour = static_cast<WORD>(9 + i);
      t.wMinute = 15;
      std::memcpy(&bytes[i * 24], &id, 4);
      std::memcpy(&bytes[i * 24 + 4], &t, 16);
      std::memcpy(&bytes[i * 24 + 20], &size, 4);
    }
    // The directory comes first because the selection flags are indexed by its records; FillList
    // then puts both into the list.
    dlg.Model().SetDirectory(bytes.data(), bytes.size());
    dlg.Model().selected[1] = dlg.Model().selected[2] = true;
    dlg.FillList();
    velmora::testing::SaveWidgetPng(&dlg, "device_log_dialog" + suffix);
  }
  {
    // A fixed start time keeps the picture from depending on the PC's clock. The null instrument
    // is enough because nothing is sent here.
    CDlgSetClock dlg(nullptr, nullptr, QDateTime(QDate(2026, 12, 19), QTime(9, 15, 26)));
    velmora::testing::SaveWidgetPng(&dlg, "set_clock_dialog" + suffix);
    for (int id : {2, 1020}) {
      auto* button = qobject_cast<velmora::controls::CButtonVE_Image*>(platform::DialogItem(&dlg, id));
      // On failure this returns from SaveAll only; the language loop in the test goes on.
      ASSERT_TRUE(button) << id;
      EXPECT_FALSE(button->Image().isNull()) << "the bundle's icon on button " << id << suffix;
    }
  }
  {
    CMethodParams r;
    // 0x3F sets the six lowest section bits, so the report has several sections to draw.
    r.m_nSections = 0x3F;
    r.m_fSampleInterval = 1;
    r.m_fMeasurementTime = 60;
    r.m_nUnitSamplingTime = 60;
    r.m_nUnitDesorptionTemperature = 200;
    r.m_nFirst = 5;
    r.m_nLast = 20;
    r.m_bChannels[0] = r.m_bChannels[1] = 1;
    r.NormCode[0] = 0x08010000;
    r.m_nZiradeziType = 0;
    r.m_strComment = "Calibration gas 10 ppm";
    CReportDlg dlg(&r);
    velmora::testing::SaveWidgetPng(&dlg, "configuration_report" + suffix);
  }
  {
    CMethodParams r;
    StateLink link;
    CDlgKdxParameters dlg(&r, &link);
    dlg.OnDefaults();
    velmora::testing::SaveWidgetPng(&dlg, "kdx_parameter_dialog" + suffix);
  }
  {
    StateLink link;
    // The two states are 0x94 and 0x81. The model must turn them into lamps before ShowLamps can
    // draw them.
    link.SetState(1, 0x80 | 0x10 | 0x04);
    link.SetState(0, 0x80 | 0x01);
    CDlgKdxCheck dlg(&link, nullptr);
    dlg.Model().UpdateLamps();
    dlg.ShowLamps();
    velmora::testing::SaveWidgetPng(&dlg, "kdx_check_dialog" + suffix);
  }
  {
    double now = 0;
    // The message is not in the string table, so the text of string 184 tells which language is
    // loaded. The counter moves on a millisecond at each reading, so no real time is needed.
    CCountdownDlg dlg(LoadString(184) == "Hide" ? "The KDX unit is heating." : "Die KDX-Einheit heizt auf.", 0,
                      nullptr, [&now] { return now += 0.001; });
    dlg.StartCountdown(125, true);
    velmora::testing::SaveWidgetPng(&dlg, "countdown_window" + suffix);
  }
  {
    const std::string path = velmora::testing::TestDir() + "/cal" + suffix + ".mtd";
    // The unnamed stream is destroyed at the end of this statement, which closes the file before
    // LoadFile reads it.
    std::ofstream(path) << "[Calibration1]\nCalibrationName=Ethanol 10 ppm\nDescription=Two-point calibration\n"
                           "CalibrationType=2\nSubstanceName=Ethanol\nSubstanceConcentration=10 ppm\n"
                           "SampleInterval=0.5\nMeasurementTime=40\nZeroPointCount=10\nFirst=4\nLast=12\n"
                           "ReferenceValue1=1.25\nReferenceValue2=2.5\nReferenceValue3=0.75\nReferenceValue4=3\n"
                           "[Calibration2]\nCalibrationName=Values only\nCalibrationType=1\nReferenceValue1=1\n"
                           "MeasurementTime=0\n";
    // The last selection is a global that outlives the dialog; resetting it gives both languages
    // the same start.
    g_nLastCalibrationSel = 0;
    CDlgCalibrationBrowser dlg;
    dlg.Start();
    dlg.LoadFile(path);
    dlg.List()->setCurrentRow(0);
    dlg.OnSelChange();
    velmora::testing::SaveWidgetPng(&dlg, "calibration_browser" + suffix);
  }
  {
    NEWMAT::Matrix factors(10, 1), device(10, 1);
    // Rows 1 to 5 of the instrument's column are zero and the rest r / 4, so row 6 is 1.5; the
    // factors run from 1.125 to 2.25. The picture thus has zero and non-zero rows side by side.
    for (int r = 1; r <= 10; ++r) factors(r, 1) = 1.0 + r / 8.0, device(r, 1) = r <= 5 ? 0.0 : r / 4.0;
    CDlgCalibrationValues dlg(&factors, &device);
    velmora::testing::SaveWidgetPng(&dlg, "calibration_values" + suffix);
  }
}

TEST(DeviceDialogScreens, EnglishAndGerman) {
  velmora::testing::RecordingUiServices ui;
  // The string table is global, so the one in use before is kept and put back after the loop.
  const auto previous = platform::ActiveStringTable();
  for (const char* language : {"vlrese", "vlresd"}) {
    auto loaded = platform::LanguageLibrary::Load(language, QString::fromStdString(velmora::testing::BinDir()));
    ASSERT_TRUE(loaded.library) << loaded.message;
    // The strings must be taken before the next line moves the library away.
    platform::SetActiveStringTable(loaded.library->Strings());
    platform::SetResourceLibrary(std::move(loaded.library));
    // The English pictures carry no suffix, the German ones end in _d.
    SaveAll(std::string(language) == "vlrese" ? "" : "_d");
    platform::SetResourceLibrary(nullptr);
  }
  platform::SetActiveStringTable(previous);
}

}  // namespace
