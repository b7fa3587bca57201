// The device dialogs' rules without a device: the presenters' tables, checks
// and counting, and the calibration browser on calibration files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>

#include <QComboBox>
#include <QListWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "controls/app_profile.h"
#include "data/globals.h"
#include "data/method_params.h"
#include "instruments/instrument.h"
#include "instruments/kdx_protocol.h"
#include "instruments/ui/calibration_browser.h"
#include "instruments/ui/connection_dialog.h"
#include "instruments/ui/countdown_window.h"
#include "instruments/ui/device_info_ctrl.h"
#include "instruments/ui/device_log_dialog.h"
#include "instruments/ui/identity_line.h"
#include "instruments/ui/kdx_parameter_dialog.h"
#include "instruments/ui/select_device_dialog.h"
#include "instruments/ui/set_clock_dialog.h"
#include "platform/language.h"
#include "platform/qt/language_library.h"
#include "platform/testing/recording_ui_services.h"
#include "platform/testing/test_support.h"

namespace {

// ---- connection ----

TEST(ConnectionModel, KindTableBaudListAndPortText) {
  // Several types share one list entry, so the way back is not the inverse: 45 opens entry 3, and
  // entry 3 is saved as 32.
  struct Case { int type, index, saved; } cases[] = {
      {0, 0, 0}, {11, 0, 0}, {21, 1, 21}, {31, 2, 31}, {32, 3, 32}, {34, 3, 32}, {45, 3, 32}, {33, 4, 33}};
  for (const Case& c : cases) {
    EXPECT_EQ(ConnectionModel::IndexOfType(c.type), c.index) << c.type;
    EXPECT_EQ(ConnectionModel::TypeOfIndex(c.index), c.saved) << c.type;
  }
  EXPECT_EQ(ConnectionModel::BaudsOf(0), (std::vector<std::string>{"9600", "19200", "56000", "57600"}));
  // The argument is a mask of rates the port lacks: no bits leave all four, and these two bits
  // take away both fast ones.
  const auto slow = ConnectionModel::BaudsOf(0x800 | 0x2000);
  EXPECT_EQ(slow, (std::vector<std::string>{"9600", "19200"}));
  // An empty answer means that the list has no fitting rate for this kind; the caller then has to
  // fall back on another.
  EXPECT_EQ(ConnectionModel::BaudForKind(3, slow), "");
  EXPECT_EQ(ConnectionModel::BaudForKind(0, ConnectionModel::BaudsOf(0)), "57600");
  EXPECT_EQ(ConnectionModel::BaudForKind(4, ConnectionModel::BaudsOf(0)), "56000");
  // The kind's first choice, 57600, is not to be had on this port, so the next best is taken.
  EXPECT_EQ(ConnectionModel::BaudForKind(0, ConnectionModel::BaudsOf(0x8000)), "56000");
  EXPECT_EQ(ConnectionModel::PortOfText("COM12"), 12);
  EXPECT_EQ(ConnectionModel::CheckValues(3, 70000, 99), "");  // not edited for this kind
  // Kind 4 does edit the two values, so a bad pair gives a text; its start is compared with string
  // 1022, whose tail may hold places to fill in.
  const std::string error = ConnectionModel::CheckValues(4, 1, 70);
  EXPECT_NE(error.find(LoadString(1022).substr(0, 10)), std::string::npos) << error;
}

TEST(ConnectionDialog, OpensOnTheRecordAndWritesItOnOk) {
  CONNECTION_SETTINGS s;
  s.port = 12;
  s.baud = "19200";
  s.deviceType = 45;
  // The second list runs parallel to the first, so the restricted rates belong to port 12, the one
  // in the record.
  CDlgConnection dlg(&s, {3, 12}, {0, 0x800 | 0x2000});
  auto* bauds = qobject_cast<QComboBox*>(platform::DialogItem(&dlg, 1024));
  EXPECT_EQ(dlg.KindIndex(), 3);
  EXPECT_EQ(bauds->count(), 2);
  EXPECT_EQ(bauds->currentText(), "19200");  // neither fast rate: the record's rate
  // The value field is open only for the keg kind, entry 4, and this record opens on entry 3.
  EXPECT_FALSE(platform::DialogItem(&dlg, 1356)->isEnabled());
  EXPECT_TRUE(platform::DialogItem(&dlg, 1023)->isEnabled());
  dlg.accept();
  // The record came in with 45; OK stores the type that entry 3 stands for.
  EXPECT_EQ(s.deviceType, 32);
  EXPECT_EQ(s.port, 12);
  EXPECT_EQ(s.baud, "19200");
}

TEST(ConnectionDialog, WithoutPortsTheConfiguredPortStays) {
  CONNECTION_SETTINGS s;
  s.port = 7;
  s.baud = "57600";
  // With no port to choose from, OK must not put a zero or an empty choice in place of port 7.
  CDlgConnection dlg(&s, {}, {});
  dlg.accept();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(s.port, 7);
}

// A field that holds no number is refused with the framework's message and
// the dialog stays open: the keg kind's line values, the unit's parameters.
TEST(ConnectionDialog, KegValuesMustBeNumbers) {
  // Catches the messages that accept raises, so the test can read their ids.
  velmora::testing::RecordingUiServices ui;
  CONNECTION_SETTINGS s;
  s.deviceType = DEVICE_LMX3_KEG;
  s.value1 = 7;
  CDlgConnection dlg(&s, {3}, {0});
  ASSERT_EQ(dlg.KindIndex(), 4);
  auto* value = qobject_cast<QLineEdit*>(platform::DialogItem(&dlg, 1356));
  // No number at all, an empty field, and a number with something after it; the whole text has to
  // parse.
  for (const char* text : {"abc", "", "1.5x"}) {
    value->setText(text);
    dlg.accept();
    EXPECT_NE(dlg.result(), QDialog::Accepted) << text;
    EXPECT_EQ(ui.last().stringId, 0xF113u) << text;
    // The record is untouched while the dialog refuses, so a later Cancel still finds the old
    // value.
    EXPECT_FLOAT_EQ(s.value1, 7) << text;
  }
  // Blanks around the number are accepted.
  value->setText(" 12.5 ");
  dlg.accept();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_FLOAT_EQ(s.value1, 12.5f);
}

// ---- countdown ----

TEST(Countdown, CountsDownOnTheCounterAndNeverBelowZero) {
  // The counter does not start at zero, so only the time passed since Start may count.
  double now = 100.0;
  CountdownModel m([&now] { return now; });
  int interval = 0;
  // Zero and negative lengths start nothing while the model is idle.
  EXPECT_FALSE(m.Start(0, &interval));   // idle: nothing
  EXPECT_FALSE(m.Start(-3, &interval));
  ASSERT_TRUE(m.Start(10, &interval));
  EXPECT_EQ(interval, 250);
  bool done = false;
  now += 0.001;  // the first step comes at once, a moment later
  // 9.999 seconds are left, and a second that has begun is shown whole, so this is 10; a second
  // later 8.999 are left and it is 9.
  EXPECT_EQ(m.Step(&done), 10);
  now += 1.0;
  EXPECT_EQ(m.Step(&done), 9);
  EXPECT_FALSE(done);
  now += 30.0;  // a tick long overdue
  // 31 seconds have passed on a count of 10; the remainder is held at zero instead of going
  // negative.
  EXPECT_EQ(m.Step(&done), 0);
  EXPECT_TRUE(done);
  EXPECT_FALSE(m.IsRunning());
}

TEST(Countdown, WithoutACounterStepsBySeconds) {
  // Without a counter the model cannot measure time, so it asks for a tick a second and takes off
  // one per step. The first step shows the starting value, so a count of 2 needs three steps to
  // finish.
  CountdownModel m(nullptr);
  int interval = 0;
  ASSERT_TRUE(m.Start(2, &interval));
  EXPECT_EQ(interval, 1000);
  bool done = false;
  EXPECT_EQ(m.Step(&done), 2);
  EXPECT_EQ(m.Step(&done), 1);
  EXPECT_FALSE(done);
  EXPECT_EQ(m.Step(&done), 0);
  EXPECT_TRUE(done);
}

TEST(Countdown, WindowShowsTheDigitsAndHidesAtTheEnd) {
  double now = 0;
  // Every reading of the counter finds it a millisecond further.
  CCountdownDlg dlg("Heating", 0, nullptr, [&now] { return now += 0.001; });
  dlg.StartCountdown(10, true);
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(dlg.DigitsText(), "10");
  // Zero is ignored here too and does not end the count under way.
  dlg.StartCountdown(0, true);  // while running: the count goes on
  EXPECT_EQ(dlg.DigitsText(), "10");
  // Sets the clock directly; about 8.5 seconds are left, which shows as 9.
  now = 1.5;
  dlg.OnTimerStep();
  EXPECT_EQ(dlg.DigitsText(), "9");
  // Past the end of the count: the step shows 0 and hides the window in one go.
  now = 12;
  dlg.OnTimerStep();
  EXPECT_EQ(dlg.DigitsText(), "0");
  EXPECT_FALSE(dlg.isVisible());
}

// ---- KDX parameters ----

struct NoLink : CKdxProtocol {
  // Drops whatever is sent; the model needs a link, but these tests look only at its checks.
  void Send(const char*, int) override {}
};

TEST(KdxParameterModel, PlausibilityFirmwareLimitAndNamedRange) {
  CMethodParams record;
  NoLink link;
  KdxParameterModel m(&record, &link);
  m.SetDefaults();
  // The pairs sit on either side of a limit: 105 passes and 104 fails, 309 passes and 308 fails.
  // The sampling temperature of 200 equals the desorption temperature, which shows that it must
  // lie strictly below.
  struct Case { int field, value; KdxParameterModel::Check check; } cases[] = {
      {1, 105, KdxParameterModel::Check::Ok},          // desorption time at 200 °C
      {1, 104, KdxParameterModel::Check::Implausible},
      {4, 309, KdxParameterModel::Check::Ok},          // cooling time at 220 °C cleaning
      {4, 308, KdxParameterModel::Check::Implausible},
      {5, 200, KdxParameterModel::Check::Implausible},  // sampling not below desorption
  };
  for (const Case& c : cases) {
    // The defaults are set again for each case, so that only one field at a time departs from
    // them.
    m.SetDefaults();
    m.values[c.field] = c.value;
    EXPECT_EQ(m.Validate(), c.check) << c.field << " " << c.value;
  }
  m.SetDefaults();
  m.values[0] = 1000;
  EXPECT_EQ(m.Validate(), KdxParameterModel::Check::FirmwareLimit);  // firmware 0 (never read) counts as old
  m.SetDefaults();
  // The range for this field is 60 to 280, so 300 is the first and only value outside it.
  m.values[8] = 300;
  EXPECT_EQ(m.FirstOutOfRange(), 8);
  // The message must name the field and give both ends of the range, as the operator sees no
  // index.
  const std::string message = KdxParameterModel::RangeMessage(8);
  EXPECT_NE(message.find("Cleaning temperature"), std::string::npos) << message;
  EXPECT_NE(message.find("60"), std::string::npos);
  EXPECT_NE(message.find("280"), std::string::npos);
}

TEST(KdxParameterDialog, AnOutOfRangeFieldKeepsTheDialogOpenAndNamesIt) {
  velmora::testing::RecordingUiServices ui;
  CMethodParams record;
  NoLink link;
  CDlgKdxParameters dlg(&record, &link);
  dlg.OnDefaults();
  qobject_cast<QLineEdit*>(platform::DialogItem(&dlg, 1157))->setText("10");
  dlg.accept();
  EXPECT_NE(dlg.result(), QDialog::Accepted);
  // Exactly one message: the first bad field is reported and the checking stops there.
  ASSERT_EQ(ui.count(), 1u);
  EXPECT_NE(ui.last().text.find("Sampling temperature"), std::string::npos) << ui.last().text;
}

TEST(KdxParameterDialog, AnEmptiedFieldIsRefusedAndNothingIsSent) {
  velmora::testing::RecordingUiServices ui;
  CMethodParams record;
  NoLink link;
  CDlgKdxParameters dlg(&record, &link);
  dlg.OnDefaults();
  auto* field = qobject_cast<QLineEdit*>(platform::DialogItem(&dlg, 1157));
  // An empty field and a lone minus sign are what an operator can leave behind while typing;
  // neither is a number.
  for (const char* text : {"", "-"}) {
    // Cleared for each text, so that the count below covers this one refusal only.
    ui.Clear();
    field->setText(text);
    dlg.accept();
    EXPECT_NE(dlg.result(), QDialog::Accepted) << text;
    ASSERT_EQ(ui.count(), 1u) << text;
    EXPECT_EQ(ui.last().stringId, 0xF110u) << text;
  }
}

// ---- select device ----

TEST(SelectDeviceModel, ChoosesInstrumentAndUnitByType) {
  DeviceMap map;
  // Only the serial number and the version are filled in, at the offsets the constructor is given;
  // the type follows from the serial number.
  auto identity = [](int serial) {
    CDeviceIdentity id(14, 40, 62);
    std::string line(84, ' ');
    const std::string s = std::to_string(serial);
    line.replace(14, s.size(), s);
    line.replace(40, 4, "2.10");
    id.ParseLine(line);
    return id;
  };
  map.emplace(3, identity(34001));  // a KDX3 unit
  map.emplace(5, identity(33017));  // a VXN3 instrument
  map.emplace(7, identity(31001));  // another kind of device
  // Makes sure the serial numbers give the expected types first, so a failure further down
  // concerns the choice rules.
  ASSERT_EQ(map.at(3).GetType(), DEVICE_KDX3);
  ASSERT_EQ(map.at(5).GetType(), DEVICE_VXN3);
  SelectDeviceModel m(&map);
  // A device that is neither instrument nor unit leaves both ports at zero.
  m.Click(7);
  EXPECT_EQ(m.instrumentPort, 0u);
  m.Click(3);
  m.Click(5);
  EXPECT_TRUE(m.IsSelected(3));
  EXPECT_TRUE(m.IsSelected(5));
  EXPECT_FALSE(m.IsSelected(7));
  // The second click on the chosen unit takes it back; zero means that no port is chosen.
  m.Click(3);
  EXPECT_EQ(m.unitPort, 0u);

  velmora::testing::RecordingUiServices ui;
  // The dialog has a model of its own, so the clicks made on m above do not count here.
  CDlgSelectDevice dlg(&map);
  dlg.ClickPort(3);
  // An instrument is required and a unit is not, so this OK is refused and the dialog stays open
  // with port 3 still chosen.
  dlg.accept();
  EXPECT_EQ(ui.last().stringId, 368u);  // only a unit chosen
  dlg.ClickPort(5);
  dlg.accept();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.GetInstrumentPort(), 5u);
  // The unit picked before the refused OK is still there.
  EXPECT_EQ(dlg.GetUnitPort(), 3u);
}

TEST(SelectDevice, ColumnWidthsAndSizeComeBackFromTheProfile) {
  DeviceMap map;
  map.emplace(4, CDeviceIdentity(14, 40, 62));
  {
    // The dialog is closed by neither OK nor Cancel; it is destroyed at the end of the block, and
    // its layout must be in the profile by then.
    CDlgSelectDevice dlg(&map);
    dlg.List()->setColumnWidth(0, 77);
    dlg.List()->setColumnWidth(4, 140);
    dlg.resize(600, 300);
  }
  // The widths are stored as one comma-separated text, with column 0 first.
  EXPECT_EQ(velmora::controls::GetProfileString("Dialogs\\SelectDevice", "ColumnWidth").substr(0, 3), "77,");
  CDlgSelectDevice again(&map);
  EXPECT_EQ(again.List()->columnWidth(0), 77);
  EXPECT_EQ(again.List()->columnWidth(4), 140);
  EXPECT_EQ(again.size(), QSize(600, 300));
}

TEST(SelectDevice, OnlyAChosenPortReplacesTheConfiguredOne) {
  struct Case { bool ok; unsigned inst, unit; short wantInst, wantUnit; } cases[] = {
      {true, 5, 3, 5, 3},
      {true, 5, 0, 5, 9},   // no unit chosen: the configured unit port stays
      {false, 5, 3, 4, 9},  // Cancel: both as configured
  };
  for (const Case& c : cases) {
    // The configured ports differ from all the chosen ones, so a port that was kept can be told
    // from one that was replaced.
    short inst = 4, unit = 9;
    TakeChosenPorts(c.ok, c.inst, c.unit, &inst, &unit);
    EXPECT_EQ(inst, c.wantInst);
    EXPECT_EQ(unit, c.wantUnit);
  }
}

// ---- device log ----

std::vector<unsigned char> Directory(const std::vector<LogRecord>& records) {
  // Packs the records as the instrument delivers its directory: 24 bytes each, with the id at 0,
  // the time at 4 and the size at 20. Copying field by field keeps the layout independent of how
  // LogRecord is laid out in memory.
  std::vector<unsigned char> bytes(records.size() * 24);
  for (std::size_t i = 0; i < records.size(); ++i) {
    std::memcpy(&bytes[i * 24], &records[i].id, 4);
    std::memcpy(&bytes[i * 24 + 4], &records[i].time, 16);
    std::memcpy(&bytes[i * 24 + 20], &records[i].size, 4);
  }
  return bytes;
}

LogRecord Record(int id, int year, int size) {
  LogRecord r;
  r.id = id;
  r.time.wYear = static_cast<WORD>(year);
  r.time.wMonth = 5;
  r.time.wDay = 3;
  r.size = size;
  return r;
}

// Covers three rules on one directory of nine entries: which entries are listed, what the tip adds
// up, and how a deletion spreads to later records.
TEST(DeviceLogModel, DirectoryTipAndDeleteWidening) {
  DeviceLogModel m(nullptr);
  std::vector<LogRecord> dir = {Record(1, 2024, 48000), Record(2, 0, 1), Record(3, 2024, 96000)};
  for (int id = 4; id <= 9; ++id) dir.push_back(Record(id, 2024, 512));
  const auto bytes = Directory(dir);
  m.SetDirectory(bytes.data(), bytes.size());
  ASSERT_EQ(m.records.size(), 8u);  // year 0 left out
  // Flags go by list position, not by id. With id 2 left out, positions 0 and 1 are ids 1 and 3,
  // so the tip covers 48000 + 96000 = 144000.
  m.selected[0] = m.selected[1] = true;
  EXPECT_EQ(m.SelectionTip(), FormatString(105, 2, 0, 22));
  m.selected.assign(8, false);
  m.selected[2] = m.selected[4] = true;
  std::vector<bool> asked;
  // The callback is asked while the widened selection is in place, and its false stands for the
  // operator saying no.
  m.Delete([&] {
    asked = m.selected;
    return false;
  });
  // Positions 2 and 4 were selected; deletion takes everything from the first selected one to the
  // end, so 2 to 7 are shown as going.
  EXPECT_EQ(asked, (std::vector<bool>{false, false, true, true, true, true, true, true}));
  // After the refusal the operator's own selection is back, not the widened one.
  EXPECT_EQ(m.selected, (std::vector<bool>{false, false, true, false, true, false, false, false}));
  // The entry with id 999 is shown with a fixed text instead of its date and size.
  EXPECT_EQ(DeviceLogModel::ItemText(Record(999, 2024, 1)), LoadString(466));
}

TEST(DeviceLogModel, RecordIdsAbove999AreRefusedBeforeAFrameIsBuilt) {
  velmora::testing::RecordingUiServices ui;
  CInstrument closed;  // a frame would fail on the closed port, not with the message below
  DeviceLogModel m(&closed);
  const auto bytes = Directory({Record(1000, 2024, 512)});
  m.SetDirectory(bytes.data(), bytes.size());
  m.selected[0] = true;
  const DeviceLogModel::Step step = m.TimerStep();
  EXPECT_EQ(step.message, 20417u);
  EXPECT_NE(step.text.find("1000"), std::string::npos);
  // The refused record is unselected, so the next tick does not run into it again.
  EXPECT_FALSE(m.selected[0]);
}

TEST(DeviceLogModel, TransferNeedsAFolderThatTakesFiles) {
  velmora::testing::RecordingUiServices ui;
  DeviceLogModel m(nullptr);
  const auto bytes = Directory({Record(1, 2024, 512)});
  m.SetDirectory(bytes.data(), bytes.size());
  m.selected[0] = true;
  // The folder is a global that other tests use as well, so it is put back at the end.
  const std::string saved = g_szMeasDir;
  g_szMeasDir = velmora::testing::TestDir() + "/no-such-folder";
  bool asked = false;
  // The lambda notes that it was called and agrees. The folder is checked before the question, so
  // here it must not be reached.
  DeviceLogModel::Step step = m.Transfer([&] { return asked = true; });
  EXPECT_EQ(step.message, 339u);
  EXPECT_FALSE(asked);
  EXPECT_FALSE(step.restart);
  g_szMeasDir = velmora::testing::TestDir();
  step = m.Transfer([&] { return asked = true; });
  // With a usable folder the question is asked, and agreeing starts the timer.
  EXPECT_TRUE(asked);
  EXPECT_TRUE(step.restart);
  g_szMeasDir = saved;
  EXPECT_FALSE(FolderWritable(velmora::testing::TestDir() + "/x/y"));
  EXPECT_TRUE(FolderWritable(velmora::testing::TestDir()));
}

TEST(IdentityLine, TheCopyIsBoundedAndEndsAtAZero) {
  const std::string reply(120, 'A');
  // A reply of 120 characters is cut to the 84 of an identity line.
  EXPECT_EQ(BoundedIdentity(reply.data(), static_cast<unsigned>(reply.size())).size(), 84u);
  const char cut[] = "VXN3\0garbage";
  // sizeof counts the literal's closing zero, so one is taken off: 12 bytes go in, and the copy
  // ends at the embedded zero after four.
  EXPECT_EQ(BoundedIdentity(cut, sizeof cut - 1), "VXN3");
  // Tab and line feed become blanks and a carriage return becomes a semicolon, so the identity
  // fits on one line.
  EXPECT_EQ(CleanIdentity("a\tb\nc\rd"), "a b c;d");
}

// ---- configuration report ----

std::string Headings(const std::vector<ReportRun>& runs) {
  // Each heading run ends in a carriage return and a line feed; the last two characters are cut
  // off and a bar marks the end, which lets one comparison check both the texts and their order.
  std::string out;
  for (const ReportRun& r : runs)
    if (r.heading) out += r.text.substr(0, r.text.size() - 2) + "|";
  return out;
}

std::string Text(const std::vector<ReportRun>& runs) {
  // Joins all runs, headings included, so that a search can also match text that spans two runs.
  std::string out;
  for (const ReportRun& r : runs) out += r.text;
  return out;
}

TEST(ConfigurationReport, SectionsInOrderAndTheirValues) {
  CMethodParams r;
  // 0x10 alone selects the comment section: one heading, then the comment as the last run.
  r.m_nSections = 0x10;
  r.m_strComment = "night run";
  auto runs = BuildConfigurationReport(&r, nullptr);
  EXPECT_EQ(Headings(runs), LoadString(240) + "|");
  EXPECT_EQ(runs.back().text, "night run\r\n");
  // No record gives no runs at all rather than empty sections.
  EXPECT_TRUE(BuildConfigurationReport(nullptr, nullptr).empty());

  // Seven bits and a keg block give seven headings, and their order is fixed by the report, with
  // the comment last.
  r.m_nSections = 0x7F;
  r.m_nProcedure = 4;
  r.m_fThresholdValue = 2.5f;
  r.NormCode[0] = 0x08010000;
  r.m_fMaxEuklidDist = 1.234f;
  DWORD keg[8] = {};
  runs = BuildConfigurationReport(&r, keg);
  EXPECT_EQ(Headings(runs), LoadString(186) + "|" + LoadString(451) + "|" + LoadString(179) + "|" + LoadString(180) +
                                "|" + LoadString(4037) + "|KEG|" + LoadString(240) + "|");
  const std::string text = Text(runs);
  EXPECT_NE(text.find(LoadString(455) + " = 2.5"), std::string::npos);
  EXPECT_NE(text.find(LoadString(439) + "\tAT\r\n"), std::string::npos);
  // The distance is shown in hundredths without a fraction: 1.234 becomes 123.
  EXPECT_NE(text.find(FormatString(452, 123)), std::string::npos);
  // Times 100 in float arithmetic this rounds to 2147483648, one more than a 32-bit int can hold;
  // the report shows 0 for it.
  r.m_fMaxEuklidDist = 21474836.0f;
  EXPECT_NE(Text(BuildConfigurationReport(&r, nullptr)).find(FormatString(452, 0)), std::string::npos);
}

TEST(ConfigurationReport, HeadingsAreBoldRedInTheControl) {
  CMethodParams r;
  // Two sections, 0x02 and 0x10; the heading of the first, string 180, must open the text.
  r.m_nSections = 0x12;
  r.m_strComment = "x";
  CReportDlg dlg(&r);
  const QString plain = dlg.Control()->toPlainText();
  EXPECT_TRUE(plain.startsWith(QString::fromStdString(LoadString(180))));
  QTextCursor c(dlg.Control()->document());
  // Moving one character with the anchor kept selects the first character, and charFormat then
  // gives that character's format, which is the heading's.
  c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
  EXPECT_EQ(c.charFormat().foreground().color(), QColor(255, 0, 0));
  EXPECT_EQ(c.charFormat().fontWeight(), QFont::Bold);
  EXPECT_TRUE(dlg.Control()->isReadOnly());
}

// ---- set clock ----

TEST(SetClockModel, RunsOnPastMidnightAndStopsOnSmallChanges) {
  SetClockModel m(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 58)));
  // The model's own values are handed back as the dialog does with its controls. Two ticks lead
  // from 23:59:58 over 23:59:59 to midnight, where the shown date has to move on as well.
  m.Tick(m.date.date(), m.time.time());
  m.Tick(m.date.date(), m.time.time());
  EXPECT_EQ(m.date.date(), QDate(2027, 1, 1));
  EXPECT_EQ(m.time.time(), QTime(0, 0, 0));
  EXPECT_TRUE(m.StopsOnChange(QTime(0, 0, 30)));   // the seconds changed
  EXPECT_FALSE(m.StopsOnChange(QTime(1, 0, 0)));   // the hour changed
  const SYSTEMTIME t = m.Stamp();
  EXPECT_EQ(t.wDayOfWeek, 5);  // a Friday
  CInstrument closed;
  // The instrument was never opened, so the send fails with the port-closed message; null is
  // allowed when the code is not wanted.
  EXPECT_EQ(m.Send(closed, nullptr), 214u);
}

// ---- calibration browser ----

std::string WriteFile(const std::string& name, const std::string& text) {
  const std::string path = velmora::testing::TestDir() + "/" + name;
  // The unnamed stream closes the file at the end of this statement, so the caller can read it
  // straight away.
  std::ofstream(path) << text;
  return path;
}

std::string Section(int n, const char* name, int type, int refs) {
  // Writes one complete section; the reference values are 1.5, 2.5 and so on, up to refs of them.
  std::string s = "[Calibration" + std::to_string(n) + "]\nCalibrationName=" + name +
                  "\nCalibrationType=" + std::to_string(type) + "\nSampleInterval=0.5\nMeasurementTime=20\nZeroPointCount=2\nFirst=2\nLast=4\n";
  for (int i = 1; i <= refs; ++i) s += "ReferenceValue" + std::to_string(i) + "=" + std::to_string(i) + ".5\n";
  return s;
}

TEST(CalibrationBrowserModel, ListsTheValidSectionsUpToTheFirstGap) {
  CalibrationBrowserModel m;
  const std::string a = WriteFile("a.mtd", Section(1, "One", 1, 3) + Section(2, "Broken", 7, 1) + Section(3, "Three", 2, 4));
  // The result counts the sections found, the broken one of type 7 included; only the two valid
  // ones are listed.
  EXPECT_EQ(m.LoadFile(a), 3);
  EXPECT_EQ(m.names, (std::vector<std::string>{"One", "Three"}));
  // The item data are positions among the valid records, so "Three" is 1 although its section
  // number is 3.
  EXPECT_EQ(m.itemData, (std::vector<int>{0, 1}));
  EXPECT_EQ(m.Caption("Cal"), "Cal [" + a + "]");
  CalibrationBrowserModel gap;
  // Section 3 is absent, so reading stops there and section 4 is never reached.
  gap.LoadFile(WriteFile("b.mtd", Section(1, "A", 1, 1) + Section(2, "B", 1, 1) + Section(4, "D", 1, 1)));
  EXPECT_EQ(gap.names.size(), 2u);
  CalibrationBrowserModel none;
  // A file that cannot be found gives zero sections and leaves the caption without a path.
  EXPECT_EQ(none.LoadFile(velmora::testing::TestDir() + "/missing.mtd"), 0);
  EXPECT_EQ(none.Caption("Cal"), "Cal");
  // With nothing selected the check answers with the message that asks for a selection.
  EXPECT_EQ(none.Check(nullptr), 354u);
  // The text fits this dialog (a calibration is selected) as well as the method browser's name.
  EXPECT_EQ(LoadString(354).find("method"), std::string::npos) << LoadString(354);
  EXPECT_NE(LoadString(354).find("select"), std::string::npos) << LoadString(354);

  const auto view = CalibrationBrowserModel::ViewOf(m.records[1]);
  EXPECT_EQ(view.kind, 3082u);
  EXPECT_EQ(view.references, 4);
  // Positions count from 0, so with four references the fourth is shown and the fifth is not.
  EXPECT_TRUE(view.shown[3]);
  EXPECT_FALSE(view.shown[4]);
}

TEST(CalibrationBrowser, ReopeningSelectsTheLastEntryAnotherFileTheFirst) {
  velmora::testing::RecordingUiServices ui;
  const std::string a = WriteFile("a.mtd", Section(1, "One", 1, 3) + Section(2, "Two", 2, 4));
  const std::string b = WriteFile("b.mtd", Section(1, "Other", 1, 2));
  // The remembered selection is a global, so it is reset in case an earlier test left one.
  g_nLastCalibrationSel = 0;
  {
    CDlgCalibrationBrowser dlg;
    dlg.Start();
    dlg.LoadFile(a);
    dlg.List()->setCurrentRow(1);
    dlg.OnSelChange();
    dlg.reject();  // remembers the file
  }
  CDlgCalibrationBrowser again;
  again.Start();
  // Neither the file nor the row was given to this dialog; both come from what the first one left
  // behind.
  EXPECT_EQ(again.List()->currentRow(), 1);
  // It keeps its place as well as its size.
  const QRect placed(140, 110, 520, 430);
  {
    CDlgCalibrationBrowser moved;
    moved.setGeometry(placed);
  }
  // A new dialog, built after the moved one was destroyed, must open at the stored place.
  EXPECT_EQ(CDlgCalibrationBrowser().geometry(), placed);
  CCalibration chosen;
  ASSERT_TRUE(again.GetSelected(chosen));
  EXPECT_EQ(chosen.m_strCalibrationName, "Two");
  // The chooser is static and would otherwise ask the operator; it is taken out again right after
  // use so that no later dialog finds it.
  CDlgCalibrationBrowser::SetFileChooser([b] { return b; });
  again.OnOpenFile();
  CDlgCalibrationBrowser::SetFileChooser(nullptr);
  // The new file has a single entry, so the old row 1 must not be carried over; the list and the
  // global both go back to 0.
  EXPECT_EQ(again.List()->currentRow(), 0);
  EXPECT_EQ(g_nLastCalibrationSel, 0);
  ASSERT_TRUE(again.GetSelected(chosen));
  EXPECT_EQ(chosen.m_strCalibrationName, "Other");
  again.accept();
  EXPECT_EQ(again.result(), QDialog::Accepted);
}

}  // namespace
