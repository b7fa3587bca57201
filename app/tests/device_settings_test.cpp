/*
 * Checks the conversions between a method record and the three settings pages, first through plain
 * functions and then through the real sheet. The record keeps times as sample counts and the pages
 * show seconds, so many expected numbers differ by the sample interval, mostly 2 s. The sheet
 * tests load a record before creating the window, edit child widgets found by their object names,
 * and read the outcome from StorePages, the recorded messages or globals. The last page, the
 * method folder, the language library and the browser runner are shared by all sheets, so the
 * fixture sets them up or clears them around each test.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTreeWidget>
#include <filesystem>

#include "controls/app_profile.h"
#include "controls/owner_button.h"
#include "app/device_settings_pages.h"
#include "app/device_settings_sheet.h"
#include "app/method_browser.h"
#include "data/globals.h"
#include "platform/qt/language_library.h"
#include "platform/qt/testing/qt_test_support.h"
#include "platform/testing/recording_ui_services.h"
#include "platform/testing/test_support.h"

using namespace velmora::app;
namespace fs = std::filesystem;

// Showing multiplies a count by the interval and reading divides by it: 40 samples at 2.0 s appear
// as 80.0. ReadConfigPage returns whether the page is valid, which is separate from what it
// stores.
TEST(DeviceSettingsPages, SecondsShownSamplesKept) {
  CMethodParams r;
  r.m_fSampleInterval = 2.0f;
  r.m_fMeasurementTime = 40;
  r.m_maxDurchlaufAuto = 20;
  r.m_fChamberFlow = 300;
  r.m_fInjectionFlow = 100;
  r.m_fDilutionMax = 2.5f;
  r.m_nDilutionChannel = 3;
  ConfigPageValues v = ShowConfigPage(r, false);
  EXPECT_EQ(v.interval, "2.0");
  EXPECT_EQ(v.measurement, "80.0");
  EXPECT_EQ(v.zeroPoint, "40.0");
  EXPECT_EQ(v.chamberFlow, "300");
  EXPECT_EQ(v.dilutionMax, "2.500");
  EXPECT_EQ(v.dilutionChannel, "3");
  EXPECT_FALSE(v.autosample);
  EXPECT_TRUE(ShowConfigPage(r, true).autosample);  // checked whenever the unit is there

  // 81 s at 2 s are 40.5 samples; the measurement time is a float and keeps the half.
  v.measurement = "81";
  EXPECT_TRUE(ReadConfigPage(v, r));
  EXPECT_FLOAT_EQ(r.m_fMeasurementTime, 40.5f);

  r.m_fSampleInterval = 1.5f;
  r.m_maxDurchlaufAuto = 20;
  v = ShowConfigPage(r, false);
  EXPECT_EQ(v.zeroPoint, "30.0");
  // The zero point count is whole, so it is rounded to the nearest: 31 s / 1.5 s is 20.67 and
  // gives 21, where cutting off would give 20.
  v.zeroPoint = "31";
  ReadConfigPage(v, r);
  EXPECT_EQ(r.m_maxDurchlaufAuto, 21);

  // Chamber flow below injection flow: taken, but the page is invalid.
  v.chamberFlow = "50";
  EXPECT_FALSE(ReadConfigPage(v, r));
  EXPECT_FLOAT_EQ(r.m_fChamberFlow, 50.0f);
  // An interval of 0 cannot convert seconds: the counts stay.
  const float kept = r.m_fMeasurementTime;
  v.interval = "0";
  v.measurement = "99";
  // The chamber flow in v is still 50, so the page is invalid in any case; only the untouched
  // count matters here.
  ReadConfigPage(v, r);
  EXPECT_FLOAT_EQ(r.m_fMeasurementTime, kept);
}

// Sampling, post-sampling and desorption take 60 + 30 + 110 = 200 s, which is 100 samples at 2 s.
// The 20 zero point samples leave 80 for flushing, and the 60 s of injection give 30 samples of
// measurement.
TEST(DeviceSettingsPages, FitToTheUnitsCycle) {
  CMethodParams r;
  r.m_fSampleInterval = 2.0f;
  r.m_nUnitSamplingTime = 60;
  r.m_nUnitPostSamplingTime = 30;
  r.m_nUnitDesorptionTime = 110;
  r.m_nUnitInjectionTime = 60;
  r.m_maxDurchlaufAuto = 20;
  r.m_fPreSamplingTime = 5;
  // A result of 0 means the record was fitted; otherwise it is the id of the message to show.
  // Fitting also sets the pre-sampling time to 0 and turns the autosampler on.
  EXPECT_EQ(FitToUnitCycle(r), 0u);
  EXPECT_FLOAT_EQ(r.m_fFlushTime, 80);
  EXPECT_EQ(r.m_maxDurchlaufAuto, 20);
  EXPECT_FLOAT_EQ(r.m_fMeasurementTime, 30);
  EXPECT_FLOAT_EQ(r.m_fPreSamplingTime, 0);
  EXPECT_EQ(r.m_bAutosample, 1);

  // One sample more than the 100 available. The record must then stay as it was, so the flush time
  // of 7 set here has to survive.
  r.m_maxDurchlaufAuto = 101;
  r.m_fFlushTime = 7;
  EXPECT_EQ(FitToUnitCycle(r), IDS_FIT_TOO_LONG);
  EXPECT_FLOAT_EQ(r.m_fFlushTime, 7);
  EXPECT_EQ(r.m_maxDurchlaufAuto, 101);
}

// The mappings are not exact inverses. Types 8 and 9 both show as item 4, which is stored as 8,
// and types without an item, such as 3 and 4, show as item 0, which is stored as -1.
TEST(DeviceSettingsPages, TypeAndStepMappings) {
  const int types[][2] = {{-1, 0}, {0, 1}, {1, 2}, {2, 3}, {8, 4}, {9, 4}, {3, 0}, {4, 0}};
  for (const auto& t : types) EXPECT_EQ(TypeItemFromType(t[0]), t[1]) << t[0];
  const int items[][2] = {{0, -1}, {1, 0}, {2, 1}, {3, 2}, {4, 8}};
  for (const auto& i : items) EXPECT_EQ(TypeFromItem(i[0]), i[1]) << i[0];
  // Items 1 to 5 each stand for one bit and item 0 for 0x80. A byte that matches no item, such as
  // 0x03 or 0x20 below, also shows as item 0, so writing the shown item back would change it to
  // 0x80.
  const DWORD steps[][2] = {{0, 0x80}, {1, 0x01}, {2, 0x02}, {3, 0x04}, {4, 0x08}, {5, 0x10}};
  for (const auto& s : steps) {
    EXPECT_EQ(StepByteFromItem(static_cast<int>(s[0])), s[1]);
    EXPECT_EQ(StepItemFromByte(s[1]), s[0] == 0 ? 0 : static_cast<int>(s[0]));
  }
  EXPECT_EQ(StepItemFromByte(0x03), 0);
  EXPECT_EQ(StepItemFromByte(0x20), 0);

  CMethodParams r;
  r.m_nKnn = 5;
  r.m_fMaxEuklidDist = 2.5f;
  // Type items 1 to 3 use NormCode[0] to NormCode[2]. The highest byte holds step 1 and the next
  // one step 2: 0x0108 gives items 1 and 4, and 0x1004 gives items 5 and 3.
  r.NormCode[0] = 0x01080000;
  r.NormCode[1] = 0x02000000;
  r.NormCode[2] = 0x10040000;
  TypeControls c = TypeControlsFor(1, r);
  EXPECT_TRUE(c.labelShown && c.editShown && c.stepsShown);
  EXPECT_EQ(c.labelId, IDS_KNN_LABEL);
  EXPECT_EQ(c.editText, "5");
  EXPECT_EQ(c.step1, 1);
  EXPECT_EQ(c.step2, 4);
  c = TypeControlsFor(2, r);
  EXPECT_FALSE(c.labelShown || c.editShown);
  EXPECT_TRUE(c.stepsShown);
  EXPECT_EQ(c.step1, 2);
  c = TypeControlsFor(3, r);
  EXPECT_EQ(c.labelId, IDS_DISTANCE_LABEL);
  // The distance is edited in hundredths, so 2.5 shows as 250.
  EXPECT_EQ(c.editText, "250");
  EXPECT_EQ(c.step1, 5);
  EXPECT_EQ(c.step2, 3);
  // This is the value the edit stores for 0 or a negative entry, so it has to show as 0 again.
  r.m_fMaxEuklidDist = 21474836.0f;
  EXPECT_EQ(TypeControlsFor(3, r).editText, "0");
  c = TypeControlsFor(4, r);
  EXPECT_FALSE(c.labelShown || c.editShown || c.stepsShown);
  EXPECT_EQ(c.step1, 0);
  EXPECT_EQ(c.step2, 0);
}

// The type item decides which field the text goes to: item 1 writes the count, item 3 the distance
// divided by 100, and item 2 neither. Text that is not wholly a number changes nothing. For the
// count, nine digits are taken and ten are refused, even though 1234567890 would fit an int.
TEST(DeviceSettingsPages, ParameterEdit) {
  struct Case {
    int item;
    const char* text;
    int knn;
    float dist;
  } cases[] = {
      {1, "12", 12, 1.0f},        {1, "", 1, 1.0f},           {1, "12x", 1, 1.0f},
      {1, "1234567890", 1, 1.0f}, {1, "123456789", 123456789, 1.0f},
      {3, "250", 1, 2.5f},        {3, "0", 1, 21474836.0f},   {3, "-5", 1, 21474836.0f},
      {3, "abc", 1, 1.0f},        {2, "7", 1, 1.0f},
  };
  for (const Case& c : cases) {
    CMethodParams r;
    // Both fields start at 1, so a 1 in the expected columns means the text was not taken.
    r.m_nKnn = 1;
    r.m_fMaxEuklidDist = 1.0f;
    ApplyParameterText(c.item, c.text, r);
    EXPECT_EQ(r.m_nKnn, c.knn) << c.item << " " << c.text;
    EXPECT_FLOAT_EQ(r.m_fMaxEuklidDist, c.dist) << c.item << " " << c.text;
  }
}

// Follows the analysis values along their whole way: from the shown values into the page's record,
// from there into a method, and from a method back into a page.
TEST(DeviceSettingsPages, AnalysisPageReadAndStore) {
  CMethodParams page;
  for (int i = 0; i < METHOD_CHANNELS; ++i) page.m_bChannels[i] = page.m_G_G0Channels[i] = 1;
  // The lower half is filled so that the check below can tell whether writing the steps leaves it
  // alone. Steps 1 and 4 become the bytes 0x01 and 0x08, which gives 0x0108ABCD.
  page.NormCode[0] = 0x0000ABCD;
  AnalysisPageValues v = ShowAnalysisPage(page);
  v.first = "5";
  v.last = "14";
  v.typeItem = 1;
  v.step1 = 1;  // T
  v.step2 = 4;  // A
  v.channels[2] = false;
  ReadAnalysisPage(v, page);
  EXPECT_EQ(page.m_bChannels[2], 0);
  for (int i = 10; i < METHOD_CHANNELS; ++i) {
    EXPECT_EQ(page.m_bChannels[i], 0) << i;
    EXPECT_EQ(page.m_G_G0Channels[i], 0) << i;
  }
  // First 5 and last 14 are both included, so the range is 14 - 5 + 1 = 10.
  EXPECT_EQ(page.m_nRange, 10);
  EXPECT_EQ(page.m_nZiradeziType, 0);
  EXPECT_EQ(page.NormCode[0], 0x0108ABCDu);  // the two lower bytes kept

  // PLS: type 8, no code touched.
  DWORD before[METHOD_NORM_CODES];
  std::copy(std::begin(page.NormCode), std::end(page.NormCode), before);
  // Steps 1 and 4 are still set in v, so an unwanted write to a code would have values to write.
  v.typeItem = 4;
  ReadAnalysisPage(v, page);
  EXPECT_EQ(page.m_nZiradeziType, 8);
  EXPECT_TRUE(std::equal(std::begin(before), std::end(before), std::begin(page.NormCode)));

  CMethodParams out;
  // These values are set to differ from what storing must leave: procedure and offset go to 0 and
  // the G/G0 flag to 1, whatever the method held before.
  out.m_nProcedure = 3;
  out.m_nOffset = 9;
  out.m_bG_G0 = 0;
  for (int i = 0; i < METHOD_CHANNELS; ++i) out.m_bChannels[i] = 1;
  AnalysisStoreToMethod(page, out);
  EXPECT_EQ(out.m_nProcedure, 0);
  EXPECT_EQ(out.m_nOffset, 0);
  EXPECT_EQ(out.m_nRange, 10);
  EXPECT_EQ(out.m_bG_G0, 1);
  EXPECT_EQ(out.m_nZiradeziType, 8);
  EXPECT_EQ(out.m_bChannels[12], 0);
  EXPECT_EQ(out.NormCode[0], 0x0108ABCDu);

  // Loading takes neither procedure, offset, range nor the G/G0 flag.
  CMethodParams fresh;
  // Each of these four differs from its counterpart in out, so a field copied by mistake would
  // show.
  fresh.m_nProcedure = 2;
  fresh.m_nOffset = 4;
  fresh.m_nRange = 77;
  fresh.m_bG_G0 = 0;
  out.m_nKnn = 6;
  AnalysisLoadFromMethod(out, fresh);
  EXPECT_EQ(fresh.m_nProcedure, 2);
  EXPECT_EQ(fresh.m_nOffset, 4);
  EXPECT_EQ(fresh.m_nRange, 77);
  EXPECT_EQ(fresh.m_bG_G0, 0);
  EXPECT_EQ(fresh.m_nKnn, 6);
  EXPECT_EQ(fresh.m_nFirst, 5);

  EXPECT_TRUE(FirstAfterLast("5", "2"));
  EXPECT_FALSE(FirstAfterLast("1", "2147483647"));
  EXPECT_FALSE(FirstAfterLast("3", "3"));
  EXPECT_TRUE(FirstAfterLast("-1", "5"));  // compared unsigned

  bool sel[11] = {true, false, true};
  sel[10] = true;
  EXPECT_EQ(MaskFromSelection(sel, 11), 0x405);
  EXPECT_TRUE(LineSelected(0x405, 10));
  EXPECT_FALSE(LineSelected(0x405, 1));
}

namespace {

// Gives each sheet test the English resources, a method folder of its own and a recorder for
// messages, so that OnOK can report an error without waiting for a user.
class Sheet : public ::testing::Test {
 protected:
  void SetUp() override {
    auto loaded = platform::LanguageLibrary::Load("vlrese", QString::fromStdString(velmora::testing::BinDir()));
    if (loaded.library) platform::SetResourceLibrary(std::move(loaded.library));
    // The sheet opens on the page stored here and a successful OK changes it, so without the reset
    // the first page would depend on the test run before.
    g_nLastDeviceSettingsPage = 0;
    g_bMusterChanged = 0;
    g_szLastMethodDir = (fs::path(velmora::testing::TestDir()) / "methods").string();
    fs::create_directories(g_szLastMethodDir);
  }
  void TearDown() override {
    // The runner is static and would outlive the test. One of the runners captures a local
    // variable by reference, which must not be used after its test has ended.
    CDlgVxn3Settings::SetBrowserRunner(nullptr);
    platform::SetResourceLibrary(nullptr);
  }
  static void Fill(CMethodParams& r) {
    r.m_nSections = 0x27;
    r.m_fSampleInterval = 2.0f;
    r.m_fMeasurementTime = 40;
    r.m_fChamberFlow = 300;
    r.m_fInjectionFlow = 100;
    r.m_nFirst = 5;
    r.m_nLast = 14;
    r.m_nZiradeziType = 0;
    r.m_nKnn = 3;
    r.m_bChannels[0] = r.m_bChannels[1] = 1;
    r.m_nAutoRecSubstance = 0x6;
  }
  velmora::testing::RecordingUiServices ui;
};

// Page widgets are named after their control ids. The result is null when the page has no such
// edit, and the callers use it at once, so a changed id ends the test program instead of failing
// one check.
QLineEdit* EditOf(QWidget* page, int id) { return page->findChild<QLineEdit*>(QString("id_%1").arg(id)); }

}  // namespace

TEST_F(Sheet, PagesShowTheRecordAndOkChecksThem) {
  CDlgVxn3Settings sheet(nullptr, 0, false);
  CMethodParams record;
  Fill(record);
  sheet.LoadPages(record);
  sheet.Create();
  QWidget* config = &sheet.ConfigPage();
  EXPECT_EQ(EditOf(config, 1389)->text(), "80.0");
  EXPECT_EQ(sheet.ConfigPage().MenuButton()->EntryCount(), 3);  // no take-current, no fit
  EXPECT_TRUE(config->findChild<QCheckBox*>("id_1565")->isEnabled());
  sheet.Dialog()->resize(520, 520);
  velmora::testing::SaveWidgetPng(sheet.Dialog(), "device_settings_measurement");
  sheet.SetActivePage(1);
  velmora::testing::SaveWidgetPng(sheet.Dialog(), "device_settings_analysis");
  sheet.SetActivePage(2);
  velmora::testing::SaveWidgetPng(sheet.Dialog(), "device_settings_pattern");
  QListWidget* list = sheet.PatternPage().findChild<QListWidget*>("id_1380");
  ASSERT_EQ(list->count(), 11);
  EXPECT_EQ(list->item(0)->text().toStdString(), LoadString(4008));  // not "Substance No substance"
  EXPECT_EQ(list->item(3)->text().toStdString(), FormatString(367, "3"));
  EXPECT_FALSE(list->item(0)->isSelected());
  EXPECT_TRUE(list->item(1)->isSelected());
  EXPECT_TRUE(list->item(2)->isSelected());

  // First after last: message 238, the sheet stays open.
  QWidget* analysis = &sheet.AnalysisPage();
  EditOf(analysis, 1331)->setText("20");
  // The pattern page was showing, so index 1 below proves that a refused OK turns to the page with
  // the wrong entry.
  EXPECT_FALSE(sheet.OnOK());
  EXPECT_EQ(ui.last().stringId, IDS_FIRST_AFTER_LAST);
  EXPECT_EQ(sheet.ActiveIndex(), 1);
  EditOf(analysis, 1331)->setText("5");
  // Chamber flow below injection flow: message 118.
  EditOf(config, 1049)->setText("50");
  EXPECT_FALSE(sheet.OnOK());
  EXPECT_EQ(ui.last().stringId, IDS_FLOW_BELOW_INJECTION);
  // Both entries refused before are valid again, so the next OK can go through with the changed
  // measurement time.
  EditOf(config, 1049)->setText("300");
  EditOf(config, 1389)->setText("81");
  // Adds bit 0 to the mask, so 0x6 becomes 0x7 in the stored record.
  list->item(0)->setSelected(true);
  sheet.SetActivePage(2);
  EXPECT_TRUE(sheet.OnOK());
  EXPECT_EQ(sheet.Result(), IDOK);
  EXPECT_EQ(g_nLastDeviceSettingsPage, 2);

  CMethodParams stored;
  // The target starts with the original values, so 40.5 and 0x7 below can only have come from the
  // pages.
  Fill(stored);
  stored.m_nProcedure = 3;
  sheet.StorePages(stored);
  EXPECT_FLOAT_EQ(stored.m_fMeasurementTime, 40.5f);
  EXPECT_EQ(stored.m_nAutoRecSubstance, 0x7);
  EXPECT_EQ(stored.m_nProcedure, 0);
  EXPECT_EQ(stored.m_bG_G0, 1);
}

// Switching the recognition type away and back stores the record as shown:
// no preprocessing code changes unless its steps were changed.
TEST_F(Sheet, SwitchingTheTypeKeepsEveryCode) {
  CDlgVxn3Settings sheet(nullptr, 0, false);
  CMethodParams record;
  Fill(record);
  record.NormCode[0] = 0x01000000;  // a step byte no item shows
  record.NormCode[1] = 0x00000000;
  record.NormCode[2] = 0x10040000;
  sheet.LoadPages(record);
  sheet.Create();
  sheet.SetActivePage(1);
  auto* type = sheet.AnalysisPage().findChild<QComboBox*>("id_1010");
  ASSERT_NE(type, nullptr);
  // The signal is sent by hand because Qt emits activated only when a user picks an entry. The
  // round ends at item 1, the type it started from. If a switch wrote back the steps it shows, the
  // zero bytes would come out as 0x80.
  for (int item : {4, 2, 3, 1}) emit type->activated(item);
  ASSERT_TRUE(sheet.OnOK());
  CMethodParams stored;
  Fill(stored);
  sheet.StorePages(stored);
  EXPECT_EQ(stored.m_nZiradeziType, 0);
  EXPECT_EQ(stored.NormCode[0], 0x01000000u);
  EXPECT_EQ(stored.NormCode[1], 0x00000000u);
  EXPECT_EQ(stored.NormCode[2], 0x10040000u);
}

TEST_F(Sheet, UnitAvailableAndRecordWithoutMeasurement) {
  // Set before the sheet is built, so that it opens on the analysis page.
  g_nLastDeviceSettingsPage = 1;
  CDlgVxn3Settings sheet(nullptr, 0, true);
  CMethodParams record;
  Fill(record);
  // The same unit times as in the fit test above, so the menu command must arrive at 80 flush
  // samples and 30 measurement samples, shown as 160.0 and 60.0.
  record.m_nUnitSamplingTime = 60;
  record.m_nUnitPostSamplingTime = 30;
  record.m_nUnitDesorptionTime = 110;
  record.m_nUnitInjectionTime = 60;
  record.m_maxDurchlaufAuto = 20;
  sheet.LoadPages(record);
  sheet.Create();
  EXPECT_EQ(sheet.ActiveIndex(), 1);  // the page shown last
  QWidget* config = &sheet.ConfigPage();
  auto* autosample = config->findChild<QCheckBox*>("id_1565");
  EXPECT_TRUE(autosample->isChecked());
  EXPECT_FALSE(autosample->isEnabled());
  EXPECT_EQ(sheet.ConfigPage().MenuButton()->EntryCount(), 4);  // with the fit
  sheet.ConfigPage().OnMenuCommand(ID_METHOD_FIT_UNIT);
  EXPECT_EQ(EditOf(config, 1388)->text(), "160.0");  // 80 samples of 2 s
  EXPECT_EQ(EditOf(config, 1389)->text(), "60.0");

  // A record without the measurement section leaves the configuration page.
  CMethodParams other;
  Fill(other);
  // Without the measurement section, the interval of 9.0 must not replace the 2.0 already shown,
  // although the rest of the record is loaded.
  other.m_nSections = 0x06;
  other.m_fSampleInterval = 9.0f;
  sheet.LoadPages(other);
  EXPECT_EQ(EditOf(config, 1337)->text(), "2.0");
}

TEST_F(Sheet, MenuLoadsSavesAndTakesTheCurrentMethod) {
  CDlgVxn3Settings sheet(nullptr, 0, false);
  CMethodParams record;
  Fill(record);
  sheet.LoadPages(record);
  sheet.Create();

  // Save to a method file through the browser.
  CDlgVxn3Settings::SetBrowserRunner([](CDlgMethodBrowser& b) {
    b.Create();
    b.Dialog()->findChild<QLineEdit*>("id_1001")->setText("Stored");
    b.OnOK();
    return b.Result();
  });
  sheet.AnalysisPage().OnMenuCommand(ID_METHOD_SAVE);
  const std::string file = g_szLastMethodDir + "/Stored.mtd";
  ASSERT_TRUE(fs::exists(file));

  // A save that cannot be written says so and keeps the folder used last.
  const std::string kept = g_szLastMethodDir;
  fs::create_directories(g_szLastMethodDir + "/Locked.mtd");  // a folder in the way
  CDlgVxn3Settings::SetBrowserRunner([](CDlgMethodBrowser& b) {
    b.Create();
    b.Dialog()->findChild<QLineEdit*>("id_1001")->setText("Locked");
    b.OnOK();
    return b.Result();
  });
  // Drops earlier messages, so that the one checked below belongs to this save.
  ui.Clear();
  sheet.AnalysisPage().OnMenuCommand(ID_METHOD_SAVE);
  ASSERT_GE(ui.count(), 1u);
  EXPECT_EQ(ui.last().stringId, IDS_METHOD_SAVE_FAILED);
  EXPECT_EQ(g_szLastMethodDir, kept);

  // Take the current method: not the configuration page.
  g_Method.m_nSections = 127;
  g_Method.m_fSampleInterval = 5.0f;
  g_Method.m_nFirst = 2;
  g_Method.m_nLast = 3;
  g_Method.m_nAutoRecSubstance = 0x1;
  sheet.PatternPage().OnMenuCommand(ID_METHOD_TAKE_CURRENT);
  EXPECT_EQ(g_Method.m_nSections, 127);
  EXPECT_EQ(EditOf(&sheet.AnalysisPage(), 1331)->text(), "2");
  EXPECT_EQ(EditOf(&sheet.ConfigPage(), 1337)->text(), "2.0");

  // Load the file saved before: every page shows it again.
  CDlgVxn3Settings::SetBrowserRunner([](CDlgMethodBrowser& b) {
    b.Create();
    // The analysis page now shows 2 from the current method, so the 5 expected below has to come
    // from the file.
    b.OnSelectLine(b.Model().Find("Stored"));
    b.OnOK();
    return b.Result();
  });
  sheet.ConfigPage().OnMenuCommand(ID_METHOD_LOAD);
  EXPECT_EQ(EditOf(&sheet.AnalysisPage(), 1331)->text(), "5");
  EXPECT_EQ(EditOf(&sheet.ConfigPage(), 1389)->text(), "80.0");

  // The configuration log: a new folder chosen in the browser is kept.
  g_strConfigLogPath = g_szLastMethodDir;
  const std::string logs = g_szLastMethodDir + "/logs";
  fs::create_directories(logs);
  CDlgVxn3Settings::SetBrowserRunner([&](CDlgMethodBrowser& b) {
    b.Create();
    EXPECT_TRUE(b.Title().startsWith(QString::fromStdString(LoadString(IDS_CONFIG_LOG))));
    b.SetFolder(logs, true);
    // The browser is cancelled on purpose: the log folder is taken from where the browser stands,
    // not from its result. It must reach both the global and the stored profile.
    b.OnCancel();
    return b.Result();
  });
  sheet.ConfigPage().OnMenuCommand(ID_METHOD_CONFIG_LOG);
  EXPECT_EQ(g_strConfigLogPath, logs);
  EXPECT_EQ(velmora::controls::GetProfileString("ini", "ConfigurationLogPath"), logs);
}

TEST_F(Sheet, GermanScreens) {
  auto loaded = platform::LanguageLibrary::Load("vlresd", QString::fromStdString(velmora::testing::BinDir()));
  ASSERT_TRUE(loaded.library);
  // The fixture puts back the resource library but not the string table, so the test keeps the old
  // table and restores it at the end.
  const auto previous = platform::ActiveStringTable();
  // The table is taken from the library before the next line moves the library away.
  platform::SetActiveStringTable(loaded.library->Strings());
  platform::SetResourceLibrary(std::move(loaded.library));
  {
    // The inner block destroys the sheet and the browser while the German texts are still active.
    CDlgVxn3Settings sheet(nullptr, 0, true);
    CMethodParams record;
    Fill(record);
    sheet.LoadPages(record);
    sheet.Create();
    sheet.Dialog()->resize(560, 520);
    const char* names[] = {"measurement", "analysis", "pattern"};
    for (int i = 0; i < 3; ++i) {
      sheet.SetActivePage(i);
      velmora::testing::SaveWidgetPng(sheet.Dialog(), std::string("device_settings_") + names[i] + "_d");
    }
    EXPECT_EQ(sheet.Dialog()->windowTitle().toStdString(), LoadString(IDS_DEVICE_SETTINGS));
    CDlgMethodBrowser browser(BROWSE_SAVE, STORE_FILES, nullptr);
    browser.SetFolder(g_szLastMethodDir, true);
    browser.Create();
    browser.Tree()->expandAll();
    velmora::testing::SaveWidgetPng(browser.Dialog(), "method_browser_save_d");
  }
  platform::SetActiveStringTable(previous);
}
