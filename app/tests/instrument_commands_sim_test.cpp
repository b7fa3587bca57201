// The frame's instrument commands against the simulated instrument (and the
// simulated KDX unit) on pseudo-terminals: the frames sent, the answer codes
// and their messages, the transfer files, the clock check and the search.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QPointer>
#include <QListWidget>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "app/file_commands.h"
#include "app/instrument_commands.h"
#include "app/tests/frame_fixture.h"
#include "data/datei.h"
#include "data/recent_files.h"
#include "instruments/instrument.h"
#include "instruments/tests/kdx_test_support.h"
#include "instruments/ui/calibration_browser.h"
#include "instruments/ui/device_info_ctrl.h"
#include "instruments/ui/device_log_dialog.h"
#include "instruments/ui/select_device_dialog.h"
#include "platform/pty.h"
#include "platform/qt/testing/qt_test_support.h"
#include "platform/temp_file.h"
#include "tools/instrument-sim/pty_runner.h"
#include "tools/kdx-sim/unit_runner.h"

using namespace velmora::app;
using frametest::FrameTest;
using frametest::Str;

namespace {

// SetUp maps this COM number to the simulator's pseudo-terminal. Tests with more devices map 22
// and 23 themselves.
constexpr int kInstrumentCom = 21;

// The real services; the search sees only the ports the test names.
struct SimServices : FrameServices {
  std::vector<int> ports;
  std::vector<int> ListComPorts() override { return ports; }
  // The connection dialog's answer: OK with this port and type (none: Cancel).
  std::optional<std::pair<WORD, int>> connection;
  // On Cancel the record stays untouched. Otherwise the baud rate is given as text and is the same
  // 57600 that UsePort sets.
  bool RunConnectionDialog(ConnectionRecord& record) override {
    if (!connection) return false;
    record.port = connection->first;
    record.deviceType = connection->second;
    record.baud = "57600";
    return true;
  }
};

// Compares only the beginning of each frame, so the payload may be anything: "?M\r\nn" finds an
// upload that goes on with "[FileInfo]", while "?M\r\nd" does not match it.
bool Contains(const std::deque<std::string>& frames, const std::string& start) {
  for (const std::string& f : frames)
    if (f.compare(0, start.size(), start) == 0) return true;
  return false;
}

// A copy, so that a test can compare the list before and after a transfer; a null list gives an
// empty vector.
std::vector<std::string> RecentPatterns() {
  std::vector<std::string> out;
  for (int i = 0; g_pRecentPatternFiles && i < g_pRecentPatternFiles->GetSize(); ++i)
    out.push_back((*g_pRecentPatternFiles)[i]);
  return out;
}

// A folder that cannot be opened sets ec and counts as 0, so a check for 0 files also holds when
// the folder does not exist. Subfolders count as one entry and are not entered.
size_t FilesIn(const std::string& dir) {
  std::error_code ec;
  size_t n = 0;
  for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator(); ++it)
    ++n;
  return n;
}

// Runs fn on the first top-level dialog of type T once it is shown.
template <class T>
QPointer<QTimer> WhenShown(std::function<void(T*)> fn) {
  // A modal dialog keeps its command from returning, so this has to be called before the command
  // runs. The timer then fires inside the dialog's own event loop, looks for a visible T every 20
  // ms and hands it to fn, which is expected to close it.
  auto* timer = velmora::testing::NewDialogPoll();
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [timer, fn] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* dlg = qobject_cast<T*>(w); dlg && dlg->isVisible()) {
        // Stopped before fn runs, so an event loop started in fn cannot trigger it a second time.
        // Deletion is deferred because the timer is still emitting its signal.
        timer->stop();
        timer->deleteLater();
        fn(dlg);
        return;
      }
    }
  });
  timer->start();
  // The pointer becomes null by itself when the timer is deleted. A test whose dialog never
  // appears can use it to delete the timer that is still polling.
  return timer;
}

// Keeps the started frame of FrameTest but lets it talk through the real services to a simulator.
// The fake in the base class is no longer installed after SetUp, so its call list says nothing
// here; tests look at the frames the simulator received and at the recorded boxes.
class InstrumentCommandsSim : public frametest::FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    sim = std::make_shared<SimServices>();
    // Comes after the base SetUp, so the application itself still started against the fake.
    InstallFrameServices(sim);
    ASSERT_TRUE(instrument.Start());
    ASSERT_TRUE(kdxtest::MapComPort(kInstrumentCom, instrument.SlavePath()));
    // Start-up may have opened a port of the stored configuration.
    Instrument().Get().Close();
    // Only sets parameters. The port stays closed, and the command under test has to open it.
    UsePort(kInstrumentCom);
    g_nDeviceType = 34;
    ui.Clear();
  }
  void TearDown() override {
    // Closed while the simulator is still alive, since that member is destroyed only after
    // TearDown.
    Instrument().Get().Close();
    CDatei::ClearPatterns();
    FrameTest::TearDown();
  }
  // Parameter 4101 takes the COM number and 4097 the baud rate.
  static void UsePort(int com) {
    CDataBlock v(DATA_INT, 0);
    v.SetInt(com);
    Instrument().Get().SetParameter(4101, v);
    v.SetInt(57600);
    Instrument().Get().SetParameter(4097, v);
  }
  // Fills the pattern set with n patterns of one substance; all indices count from 1. The set must
  // be empty beforehand, because the data rows are numbered by p while the markers follow
  // g_nPatterns. Each value is 0.25 * p + c, so pattern 2 has 3.5 in channel 3, and up to three
  // patterns no two cells are equal.
  static void MakePatterns(int n) {
    g_SubstanceNames.push_back("Coffee");
    g_nSubstances = 1;
    for (int p = 1; p <= n; ++p) {
      g_pMusterKlasse->SetAt(1, ++g_nPatterns);
      for (int c = 1; c <= g_nChannels; ++c) g_pMusterDaten->SetAt(0.25f * p + c, p, c);
    }
    g_nPatternChannels = g_nChannels;
  }
  // Returns a copy made inside WithEngine, so a test can search it while the simulator goes on
  // receiving.
  std::deque<std::string> Received() {
    return instrument.WithEngine([](instrument_sim::Engine& e) { return e.Received(); });
  }
  std::string Stored(char letter) {
    return instrument.WithEngine([letter](instrument_sim::Engine& e) { return e.StoredText(letter); });
  }
  // A failed ASSERT here returns from Run only. The test is marked as failed but goes on with its
  // next line.
  void Run(UINT id) { ASSERT_TRUE(frame->ExecuteCommand(id)) << id; }
  // Boxes shown by string id are looked up and boxes with a ready text are taken as they are, so
  // tests can compare either kind with a text.
  std::string LastText() const { return ui.last().stringId ? Str(ui.last().stringId) : ui.last().text; }

  std::shared_ptr<SimServices> sim;
  instrument_sim::PtyRunner instrument;
};

}  // namespace

TEST_F(InstrumentCommandsSim, PatternSetGoesUpAndComesBackWithoutTouchingTheFileNames) {
  MakePatterns(3);
  g_szMusterFile = "/data/samples.mus";
  ASSERT_TRUE(g_pRecentPatternFiles);
  // With one known entry in the list, a transfer file that got into it would show in the
  // comparisons below.
  g_pRecentPatternFiles->Add("/data/older.mus");
  const std::vector<std::string> recent = RecentPatterns();

  Run(32857);
  EXPECT_EQ(LastText(), Str(463));
  EXPECT_TRUE(Contains(Received(), "?M\r\nn[FileInfo]"));
  const std::string stored = Stored('M');
  EXPECT_NE(stored.find("[Data]\r\nCoffee\t"), std::string::npos);
  EXPECT_NE(stored.find("Used = "), std::string::npos);
  EXPECT_EQ(stored.find("\n\n"), std::string::npos);  // every line ends with CR LF
  EXPECT_EQ(g_szMusterFile, "/data/samples.mus");
  EXPECT_EQ(RecentPatterns(), recent);
  EXPECT_EQ(g_bMusterChanged, 1);
  // The upload goes through a file in the process's temporary folder, which must be gone again
  // afterwards.
  EXPECT_EQ(FilesIn(platform::ProcessTempDir()), 0u);

  // Parameter 87 makes the instrument's stored file; the download reads it.
  Run(32858);
  EXPECT_TRUE(Contains(Received(), "?K\r\nr"));
  CDatei::ClearPatterns();
  // With 0 the download would first ask about the unsaved set; with 1 it runs through without a
  // queued answer.
  g_bMusterSaved = 1;
  ui.Clear();
  Run(32856);
  EXPECT_TRUE(Contains(Received(), "?K\r\ni"));
  EXPECT_EQ(ui.count(), 1u);
  EXPECT_EQ(ui.last().stringId, 468u);
  EXPECT_EQ(g_nPatterns, 3);
  // 0.25 * 2 + 3 = 3.5, the value MakePatterns stored, has survived the way to the instrument and
  // back.
  EXPECT_FLOAT_EQ(g_pMusterDaten->GetAt(2, 3), 3.5f);
  // A downloaded set belongs to no file on disk: the name is emptied and the set counts as changed
  // and unsaved.
  EXPECT_EQ(g_szMusterFile, "");
  EXPECT_EQ(g_bMusterChanged, 1);
  EXPECT_EQ(g_bMusterSaved, 0);
  EXPECT_EQ(RecentPatterns(), recent);
  EXPECT_EQ(FilesIn(platform::ProcessTempDir()), 0u);
  EXPECT_GT(ui.waitCursorBegins(), 0);
  // Depth 0 means that each wait cursor that was begun has also been ended, including on the way
  // through the message boxes.
  EXPECT_EQ(ui.waitCursorDepth(), 0);
}

TEST_F(InstrumentCommandsSim, RefusedUploadsNameTheReasonAndKeepTheFileName) {
  MakePatterns(2);
  g_szMusterFile = "/data/samples.mus";
  // Each refusal status maps to a string of its own. One without a string, here 7, appears as a
  // number in a general text.
  const struct {
    std::uint8_t status;
    std::string text;
  } cases[] = {{240, Str(306)}, {242, Str(300)}, {243, Str(302)}, {244, Str(304)}, {245, Str(136)},
               {7, "Internal LMX3 error: 7"}};
  for (const auto& c : cases) {
    // A refusal holds for the next upload only, so it is armed again for each case.
    instrument.WithEngine([&c](instrument_sim::Engine& e) { e.RefuseNextUpload('M', c.status); return 0; });
    std::string message;
    // Called directly instead of through the command, which gives the message itself rather than a
    // box.
    EXPECT_FALSE(SendPatternToDevice(&message)) << int(c.status);
    EXPECT_EQ(message, c.text);
    EXPECT_EQ(g_szMusterFile, "/data/samples.mus");
  }
  // No answer at all: string 245, and the transfer file is gone as well.
  instrument.WithEngine([](instrument_sim::Engine& e) {
    instrument_sim::Misbehaviour drop;
    drop.letter = 'M';
    e.AddMisbehaviour(drop);
    return 0;
  });
  std::string message;
  EXPECT_FALSE(SendPatternToDevice(&message));
  EXPECT_EQ(message, Str(245));
  EXPECT_EQ(FilesIn(platform::ProcessTempDir()), 0u);
  EXPECT_EQ(g_szMusterFile, "/data/samples.mus");

  // The PLS model goes only after the pattern set went.
  g_bPlsModelValid = 1;
  instrument.WithEngine([](instrument_sim::Engine& e) { e.RefuseNextUpload('M', 243); return 0; });
  ui.Clear();
  Run(32873);
  EXPECT_EQ(LastText(), Str(302));
  EXPECT_FALSE(Contains(Received(), "?Y\r\nn"));
  EXPECT_EQ(FilesIn(platform::ProcessTempDir()), 0u);

  // Without patterns nothing is sent and nothing shown.
  CDatei::ClearPatterns();
  ui.Clear();
  Run(32857);
  EXPECT_EQ(ui.count(), 0u);
}

TEST_F(InstrumentCommandsSim, FailedDownloadsAreReportedAndLeaveTheSet) {
  MakePatterns(2);
  // Nothing stored.
  Run(32856);
  EXPECT_EQ(ui.last().stringId, 308u);

  // A stored text that is no pattern file: an error box, no success message.
  instrument.WithEngine([](instrument_sim::Engine& e) { e.SetStoredText('K', "[Nothing]\r\nUsed = 1\r\n"); return 0; });
  // Keeps the question about an unsaved set away, so the boxes checked below come from reading the
  // file.
  g_bMusterSaved = 1;
  ui.Clear();
  Run(32856);
  ASSERT_GE(ui.count(), 1u);
  EXPECT_TRUE(ui.last().error);
  for (const auto& b : ui.boxes()) EXPECT_NE(b.stringId, 468u);

  // Declined at the question: the set and the folder stay as they were.
  CDatei::ClearPatterns();
  MakePatterns(2);
  // Puts a readable pattern file in place of the broken text, so that only the answer No can keep
  // the present set.
  Run(32858);
  instrument.WithEngine([](instrument_sim::Engine& e) { e.SetStoredText('K', e.StoredText('K')); return 0; });
  // An unsaved set makes the download ask first, and the queued IDNO answers that question.
  g_bMusterSaved = 0;
  g_szMusterFile = "/data/mine.mus";
  ui.Clear();
  ui.QueueAnswer(IDNO);
  Run(32856);
  EXPECT_EQ(g_nPatterns, 2);
  EXPECT_EQ(g_szMusterFile, "/data/mine.mus");
  EXPECT_EQ(FilesIn(platform::ProcessTempDir()), 0u);
}

TEST_F(InstrumentCommandsSim, ClockCheckReportsSecondsButNotMilliseconds) {
  // Starts from a closed port, so the command has to open it itself and must leave it closed.
  Instrument().Get().Close();
  Run(32848);
  EXPECT_TRUE(Contains(Received(), "?Z\r\n"));
  EXPECT_EQ(ui.count(), 0u);
  EXPECT_FALSE(Instrument().IsOpen());  // closed again: it was not open before

  instrument.WithEngine([](instrument_sim::Engine& e) { e.SetClockSkew(1); return 0; });
  Run(32848);
  EXPECT_EQ(ui.last().stringId, 270u);

  // The fields run year, month, day of week, day, hour, minute, second, millisecond, so a is
  // 09:30:05.001. Moving b to 05.999 is still no difference although they are 998 ms apart; a
  // changed second is one.
  SYSTEMTIME a{2026, 12, 6, 19, 9, 30, 5, 1};
  SYSTEMTIME b = a;
  b.wMilliseconds = 999;
  EXPECT_FALSE(ClockDiffers(a, b));
  b.wSecond = 6;
  EXPECT_TRUE(ClockDiffers(a, b));
}

TEST_F(InstrumentCommandsSim, DeletionsAskFirstAndClearWhatTheInstrumentKeeps) {
  instrument.WithEngine([](instrument_sim::Engine& e) {
    e.SetStoredText('M', "[P]\r\nUsed = 1\r\n");
    e.SetStoredText('Y', "[Y]\r\nUsed = 1\r\n");
    return 0;
  });
  ui.QueueAnswer(IDNO);
  Run(32869);
  EXPECT_FALSE(Contains(Received(), "?M\r\nd"));
  // The second button is the default, so pressing Enter at once does not take the first.
  EXPECT_EQ(ui.last().style & MB_DEFBUTTON2, static_cast<UINT>(MB_DEFBUTTON2));

  // Set beforehand, so that the 0 checked below shows that the deletion cleared it.
  g_bMusterChanged = 1;
  ui.QueueAnswers({IDYES, IDYES});
  Run(32869);
  EXPECT_TRUE(Contains(Received(), "?M\r\nd"));
  EXPECT_TRUE(Contains(Received(), "?Y\r\nd"));
  EXPECT_EQ(Stored('M'), "");
  EXPECT_EQ(Stored('Y'), "");
  EXPECT_EQ(g_bMusterChanged, 0);

  // Command 7 with argument 0 is refused by the instrument layer.
  ui.Clear();
  Run(32847);
  EXPECT_EQ(ui.last().stringId, 245u);
  EXPECT_EQ(ui.last().style & MB_ICONSTOP, static_cast<UINT>(MB_ICONSTOP));
}

TEST(PlsExportName, TakesThePatternFileStemAndAddsTxtOnlyWithoutExtension) {
  EXPECT_EQ(PlsExportName("C:\\data\\samples.mus"), "samples_plsmodel.txt");
  EXPECT_EQ(PlsExportName("/data/samples.mus"), "samples_plsmodel.txt");
  EXPECT_EQ(PlsExportName(""), "_plsmodel.txt");
  // Only the last extension is taken off. The rest, "set.v2_plsmodel", still contains a dot, which
  // counts as an extension, so no ".txt" is added.
  EXPECT_EQ(PlsExportName("/d/set.v2.mus"), "set.v2_plsmodel");
  // The stem is cut to 260 characters before the suffix is added, so the whole name is longer than
  // 260.
  EXPECT_EQ(PlsExportName("/d/" + std::string(400, 'a') + ".mus"), std::string(260, 'a') + "_plsmodel.txt");
}

TEST_F(InstrumentCommandsSim, SearchFindsTheInstrumentAndTheUnitAmongSilentPorts) {
  // Opens like any port but nobody answers on it. The search has to give it up and go on to port
  // 23.
  platform::PseudoTerminal silent;
  ASSERT_EQ(silent.Open(), 0);
  kdxsim::UnitRunner unit;
  ASSERT_EQ(unit.Start(), 0);
  ASSERT_TRUE(kdxtest::MapComPort(22, silent.SlavePath()));
  ASSERT_TRUE(kdxtest::MapComPort(23, unit.SlavePath()));
  sim->ports = {kInstrumentCom, 22, 23};

  int rows = 0;
  WhenShown<CDlgSelectDevice>([&rows](CDlgSelectDevice* dlg) {
    rows = dlg->List()->topLevelItemCount();
    dlg->ClickPort(kInstrumentCom);
    dlg->ClickPort(23);
    velmora::testing::SaveWidgetPng(dlg, "select_device_search");
    dlg->accept();
  });
  ui.QueueAnswer(IDNO);  // do not read the configuration
  Run(32876);
  // Three ports were searched but only two devices answered; the silent port gets no row.
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(frame->m_bInstrumentPresent, 1);
  EXPECT_EQ(frame->m_bKdxPresent, 1);
  EXPECT_EQ(g_nInstrumentPort, kInstrumentCom);
  EXPECT_EQ(g_nKdxPort, 23);
  EXPECT_EQ(ui.last().text, FormatString(324, kInstrumentCom));
  EXPECT_TRUE(Contains(Received(), "?V\r\nr"));
  EXPECT_TRUE(Instrument().IsOpen());
  // TearDown closes the instrument port only, and the simulated unit ends with this test.
  Kdx().ClosePort();
}

TEST_F(InstrumentCommandsSim, SearchCancelledKeepsTheInstrumentThatWasWorking) {
  // An instrument whose runs the program clocks cannot be chosen in the list.
  instrument.Stop();
  instrument_sim::Config config;
  config.serial = 31017;
  // Takes over the COM number of the fixture's own simulator, which was stopped above.
  instrument_sim::PtyRunner clocked(config);
  ASSERT_TRUE(clocked.Start());
  ASSERT_TRUE(kdxtest::MapComPort(kInstrumentCom, clocked.SlavePath()));
  sim->ports = {kInstrumentCom};
  g_nDeviceType = 35;
  g_nInstrumentPort = kInstrumentCom;
  // The search needs this port, so it has to restore an open connection after the dialog is
  // cancelled.
  ASSERT_EQ(Instrument().Get().Open(), 0);
  frame->m_bInstrumentPresent = 1;

  std::string type;
  WhenShown<CDlgSelectDevice>([&type](CDlgSelectDevice* dlg) {
    // Reading the first row of an empty list would dereference null; type then stays empty and the
    // check below fails instead.
    if (dlg->List()->topLevelItemCount() > 0) type = dlg->List()->topLevelItem(0)->text(1).toStdString();
    dlg->ClickPort(kInstrumentCom);
    dlg->reject();
  });
  Run(32876);
  EXPECT_EQ(type, "HVK");
  EXPECT_EQ(g_nInstrumentPort, kInstrumentCom);
  EXPECT_EQ(frame->m_bInstrumentPresent, 1);
  EXPECT_TRUE(Instrument().IsOpen());
  CDataBlock values(DATA_INT, 0);
  values.SetInt(1);
  // A real query, since an open port alone does not prove that the instrument still answers.
  EXPECT_EQ(Instrument().Get().Query(8, values), 0);
  EXPECT_TRUE(ui.boxes().empty()) << LastText();
}

TEST_F(InstrumentCommandsSim, ConnectionSettingsToAnAnsweringInstrumentMakeItTheWorkingOne) {
  frame->m_bInstrumentPresent = 0;  // as after a search that found nothing to choose
  sim->connection = std::make_pair(static_cast<WORD>(kInstrumentCom), 31);
  frame->OnConnectionSettings();
  EXPECT_EQ(g_nInstrumentPort, kInstrumentCom);
  EXPECT_EQ(frame->m_bInstrumentPresent, 1);
  // A port where nothing answers does not.
  sim->connection = std::make_pair(static_cast<WORD>(kInstrumentCom + 40), 31);
  // Port 61, that is 21 + 40, is mapped to no device here. The flag was 1 after the first call, so
  // the failed attempt has to take it back.
  frame->OnConnectionSettings();
  EXPECT_EQ(frame->m_bInstrumentPresent, 0);
}

TEST_F(InstrumentCommandsSim, StoredRecordsAreListedAlsoAfterTheRunClosedThePort) {
  // A stopped run of an instrument the program clocks leaves its port closed.
  ASSERT_FALSE(Instrument().IsOpen());
  instrument.WithEngine([](instrument_sim::Engine& e) {
    for (int day = 1; day <= 3; ++day) e.AddRecord({2024, 4, 0, day, 10, 0, 0}, 20);
    return 0;
  });
  // Starts at -1 so that a dialog that never appeared differs from one with an empty list.
  int rows = -1;
  WhenShown<CDlgDeviceLog>([&rows](CDlgDeviceLog* dlg) {
    rows = dlg->List()->count();
    dlg->reject();
  });
  Run(32846);
  EXPECT_EQ(rows, 3);
  EXPECT_TRUE(ui.boxes().empty()) << LastText();
}

TEST_F(InstrumentCommandsSim, SearchWithOnlyAnOldUnitNamesItThenFindsNothing) {
  instrument.Stop();
  kdxsim::UnitConfig config;
  // Old enough to be refused: the unit answers, but it is named in a box with its version as
  // "2.20" and does not count as present.
  config.firmware = 2.2f;
  kdxsim::UnitRunner unit(config);
  ASSERT_EQ(unit.Start(), 0);
  ASSERT_TRUE(kdxtest::MapComPort(23, unit.SlavePath()));
  sim->ports = {23};
  Run(32876);
  ASSERT_EQ(ui.count(), 2u);
  EXPECT_EQ(ui.boxes()[0].stringId, 172u);
  EXPECT_NE(ui.boxes()[0].text.find("2.20"), std::string::npos);
  EXPECT_EQ(ui.boxes()[1].stringId, 152u);
  EXPECT_EQ(frame->m_bInstrumentPresent, 0);
  EXPECT_EQ(frame->m_bKdxPresent, 0);
}

TEST_F(InstrumentCommandsSim, TransferFilesLiveInAPrivateFolderOfThisProcess) {
  const std::string dir = platform::ProcessTempDir();
  ASSERT_FALSE(dir.empty());
  // The process id in the name keeps several running programs out of each other's transfer files.
  EXPECT_EQ(dir, platform::PrivateTempDir() + "/p" + std::to_string(getpid()));
  struct stat st {};
  // lstat looks at the entry itself, so a symbolic link pointing to a folder would not pass as
  // one.
  ASSERT_EQ(lstat(dir.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, geteuid());
}

TEST_F(FrameTest, TimerHundredSendsTheUnitToIdleOutsideARun) {
  frame->m_bKdxPresent = 1;
  // With status 5 the unit is ready already, so the timer's effect shows as a status query and not
  // as a write.
  services->unitStatus = 5;
  platform::FrameMessage timer{WM_TIMER, 100, 0, {}};
  frame->HandleFrameMessage(timer);
  EXPECT_EQ(services->Count("Unit.Status1"), 1);
  g_bMessungRunning = 1;
  frame->HandleFrameMessage(timer);
  // The run is still marked as going here, so neither this timer nor the one before may add a
  // query.
  platform::FrameMessage other{WM_TIMER, 7, 0, {}};
  frame->HandleFrameMessage(other);
  EXPECT_EQ(services->Count("Unit.Status1"), 1);
}

TEST_F(InstrumentCommandsSim, SettingsAreReadEditedWrittenAndLogged) {
  const std::string folder = velmora::testing::TestDir() + "/config log/2026";
  // Removes what an earlier run left. The command then has to create both folder levels, and
  // exactly one file is expected in them.
  std::filesystem::remove_all(velmora::testing::TestDir() + "/config log");
  g_strConfigLogPath = folder;
  bool shown = false;
  WhenShown<QDialog>([&shown](QDialog* dlg) {
    shown = true;
    velmora::testing::SaveWidgetPng(dlg, "instrument_settings_from_instrument");
    // Button texts can carry an & for the keyboard shortcut, which is taken out before the
    // comparison.
    for (QPushButton* b : dlg->findChildren<QPushButton*>())
      if (b->text().remove('&') == "OK") b->click();
  });
  const size_t before = Received().size();
  Run(32865);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(ui.boxes().empty()) << LastText();
  EXPECT_GT(Received().size(), before);
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].rfind("33017-", 0), 0u) << names[0];
  // The time stamp differs from run to run, so only the prefix and the length are checked: 6
  // characters of prefix, 15 of date and time and 4 of extension make 25.
  EXPECT_EQ(names[0].size(), std::string("33017-20261219_095500.mtd").size());
  g_strConfigLogPath.clear();
}

TEST_F(InstrumentCommandsSim, CalibrationLoopEndsWhenTheBrowserIsCancelled) {
  bool shown = false;
  WhenShown<CDlgCalibrationBrowser>([&shown](CDlgCalibrationBrowser* dlg) {
    shown = true;
    dlg->reject();
  });
  Run(32877);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(ui.boxes().empty());
  EXPECT_EQ(g_bCalibrationRun, 0);
  // Nothing asks for the browser again.
  bool again = false;
  QPointer<QTimer> watch = WhenShown<CDlgCalibrationBrowser>([&again](CDlgCalibrationBrowser* dlg) {
    again = true;
    dlg->reject();
  });
  // Gives queued events ten rounds of up to 20 ms, in which a repeated request for the browser
  // would open it.
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_FALSE(again);
  // The timer is still polling and its callback refers to the local variable again, so it must not
  // outlive the test. Had it fired and been deleted, the pointer would be null and the delete
  // would do nothing.
  delete watch.data();
}

TEST_F(InstrumentCommandsSim, ConfigurationCommandShowsTheReportOfTheCurrentMethod) {
  g_Method.m_nSections = 0x7F;
  g_Method.m_strComment = "Roast 7";
  QString listing;
  WhenShown<CReportDlg>([&listing](CReportDlg* dlg) {
    listing = dlg->Control()->toPlainText();
    velmora::testing::SaveWidgetPng(dlg, "configuration_report_dialog");
    dlg->reject();
  });
  Run(32841);
  EXPECT_TRUE(listing.contains("Roast 7")) << listing.toStdString();
  EXPECT_EQ(g_Method.m_nSections, 0x7F);  // the report worked on a copy
}

namespace {
// The save dialog answers with PATH and keeps the request it was given.
struct AnsweringFileUi : FileUi {
  std::string path;
  FileDialogRequest asked;
  bool RunFileDialog(FileDialogRequest& r) override {
    // Copied before the path is filled in, so asked shows the request as the command made it.
    asked = r;
    r.path = path;
    return true;
  }
};
}  // namespace

TEST_F(InstrumentCommandsSim, PlsModelGoesUpAfterThePatternsAndIsExportedUnderThePatternName) {
  MakePatterns(2);
  g_bPlsModelValid = 1;
  g_szMusterFile = "/data/samples.mus";
  Run(32873);
  // Two uploads, pattern set and model, but a single box at the end.
  EXPECT_EQ(ui.count(), 1u);
  EXPECT_EQ(LastText(), Str(464));
  EXPECT_TRUE(Contains(Received(), "?M\r\nn"));
  EXPECT_TRUE(Contains(Received(), "?Y\r\nn[PLSMODELL]\r\n"));
  EXPECT_EQ(FilesIn(platform::ProcessTempDir()), 0u);

  auto files = std::make_shared<AnsweringFileUi>();
  files->path = velmora::testing::TestDir() + "/model.txt";
  InstallFileUi(files);
  Run(32878);
  // Taken out straight after the command, so later tests do not get this dialog answer.
  InstallFileUi(nullptr);
  EXPECT_EQ(files->asked.fileName, "samples_plsmodel.txt");
  EXPECT_EQ(files->asked.defaultExt, "txt");
  EXPECT_FALSE(files->asked.open);
  EXPECT_TRUE(std::filesystem::exists(files->path));
}

TEST_F(InstrumentCommandsSim, AFailedIdentityReadBeforeARunSaysSo) {
  instrument.WithEngine([](instrument_sim::Engine& e) {
    instrument_sim::Misbehaviour drop;
    drop.letter = 'V';
    drop.count = -1;
    e.AddMisbehaviour(drop);
    return 0;
  });
  Run(32791);
  // Without an identity the command must stop before it marks a run as started.
  EXPECT_EQ(g_bMessungRunning, 0);
  ASSERT_GT(ui.count(), 0u);
  EXPECT_EQ(LastText(), "Get Version failed");
  // A port that does not open: string 214.
  Instrument().Get().Close();
  UsePort(kInstrumentCom + 1);
  ui.Clear();
  // Called on the service itself, without a command in between, to check the box it shows when the
  // port cannot be opened.
  EXPECT_FALSE(sim->ReadDeviceVersion(false));
  ASSERT_GT(ui.count(), 0u);
  EXPECT_EQ(ui.last().stringId, 214u);
}
