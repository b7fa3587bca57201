/*
 * Runs the frame's file, comment, training and series commands by id, and drops files on it, while
 * a scripted object answers the dialogs in place of a user. A test first queues dialog paths and
 * message box answers, then runs the command, and then checks the global measurement, pattern and
 * method data, the files written, the boxes shown and the window title. The order matters, because
 * a file dialog that finds no queued answer counts as cancelled. The globals are shared by the
 * commands, the helpers and the checks, so tests set the saved marks by hand where a question
 * would get in the way. The last test needs no frame and checks the string tables of two
 * languages.
 */
#include <sys/stat.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QLineEdit>
#include <QMimeData>
#include <QSpinBox>
#include <QUrl>
#include <QDropEvent>
#include <deque>
#include <filesystem>
#include <fstream>

#include "app/file_commands.h"
#include "app/training_commands.h"
#include "recognition/analyse.h"
#include "recognition/training.h"
#include "recognition/ui/training_bar.h"
#include "recognition/ui/value_table_dialog.h"
#include "controls/small_controls.h"
#include "platform/qt/testing/qt_test_support.h"
#include <QApplication>
#include <QComboBox>
#include <QToolBar>
#include <QTreeWidget>
#include "data/datei.h"
#include "data/globals.h"
#include "data/recent_files.h"
#include "data/ui/measurement_list_dialog.h"
#include "frame_fixture.h"
#include "platform/c_locale.h"
#include "platform/registry.h"

namespace {

using frametest::FrameTest;
using frametest::Str;
using velmora::app::FileDialogRequest;

// Answers the frame's dialogs from a script: each file dialog takes the next
// path (empty = Cancel) and may type a comment or tick the option.
struct ScriptedFileUi : velmora::app::FileUi {
  // One reply to one file dialog. The marker "<keep>" leaves the caller's comment untouched, so
  // that an empty string stays usable as a comment that was really typed.
  struct Answer {
    std::string path;
    std::string comment = "<keep>";
    bool option = false;
  };
  std::deque<Answer> answers;
  // Copies taken before the reply is written, so they hold the title, extension and flags the
  // command asked for. The list only grows, and its size tells how many dialogs a test has seen.
  std::vector<FileDialogRequest> shown;
  std::string typedText = "<keep>";
  bool textChanged = false;
  std::vector<std::string> textTitles;
  std::function<bool(int, CMethodParams&)> list;

  bool RunFileDialog(FileDialogRequest& r) override {
    shown.push_back(r);
    // A used-up script cancels instead of failing the test. The request is recorded even then, so
    // an unexpected dialog still shows up in the size of the list.
    if (answers.empty()) return false;
    Answer a = answers.front();
    answers.pop_front();
    // A scripted Cancel uses up its answer but leaves the request as it came, the way a closed
    // dialog would.
    if (a.path.empty()) return false;
    r.path = a.path;
    // The comment pointer may be null, for dialogs that offer no comment.
    if (r.comment && a.comment != "<keep>") *r.comment = a.comment;
    r.optionChecked = a.option;
    return true;
  }
  // The text and the changed flag are set independently, so a test decides by itself whether an
  // edit counts as a change. Callers may pass null for the flag.
  bool EditText(std::string& text, const std::string& title, bool* changed, bool) override {
    textTitles.push_back(title);
    if (typedText != "<keep>") text = typedText;
    if (changed) *changed = textChanged;
    return true;
  }
  // With no function set the list dialog counts as cancelled; the series test sets one that drives
  // the real dialog.
  bool RunMeasurementList(int mode, CMethodParams& record) override { return list && list(mode, record); }
  int trainingDialogs = 0;
  // Plays a user who renames the descriptors: it writes the new names straight into the global
  // list and reports a change, which is the caller's cue to pass them on to the training bar.
  bool RunTrainingDialog(bool* changed) override {
    ++trainingDialogs;
    *g_pDescriptorNames = {"Body", "Aroma"};
    *changed = true;
    return true;
  }
  std::vector<int> dataDialogs;
  void ShowDataDialog(int which) override { dataDialogs.push_back(which); }
};

// Adds the scripted dialogs and a work folder to the frame of FrameTest, with helpers that fill
// the global measurement and pattern data.
class FileCommands : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    // The fixture keeps its own reference next to the installed one, so tests can queue answers
    // and read the records while the commands use the same object.
    fileUi = std::make_shared<ScriptedFileUi>();
    velmora::app::InstallFileUi(fileUi);
    dir = velmora::testing::TestDir();
    // Globals can carry over from a test that ran earlier in the same process, so the last folders
    // and both comments are set afresh.
    g_szLastMeasPath = g_szLastMusterPath = dir;
    g_strMusterComment.clear();
    g_Method.m_strComment.clear();
  }
  void TearDown() override {
    // Undoes SetUp in reverse: the scripted dialogs and the patterns go first, the frame last.
    velmora::app::InstallFileUi(nullptr);
    CDatei::ClearPatterns();
    FrameTest::TearDown();
  }
  std::string Path(const std::string& name) const { return dir + "/" + name; }
  // A failed ASSERT leaves only this helper; the test goes on with its next line.
  void Run(UINT id) { ASSERT_TRUE(frame->ExecuteCommand(id)) << id; }
  // Appends to the queue, so several calls feed successive dialogs in the same order. It has to
  // come before the Run that opens the dialog.
  void Answer(const std::string& path, const std::string& comment = "<keep>", bool option = false) {
    fileUi->answers.push_back({path, comment, option});
  }
  // Counts over all boxes recorded so far, so the number adds up within a test: 1 after the first
  // failure, 2 after the second, and an unchanged count means no new error.
  int ErrorBoxes() const {
    int n = 0;
    for (const auto& b : ui.boxes()) n += b.error ? 1 : 0;
    return n;
  }

  // A measurement of three samples whose channel 2 holds BASE + sample.
  static void MakeMeasurement(float base) {
    // Samples and channels count from 1. With a base of 10, channel 2 holds 11, 12 and 13 and the
    // other channels hold 1, so a later read shows which of several saves it came from.
    g_nSamples = 3;
    g_nMeasChannels = g_nChannels;
    for (int s = 1; s <= 3; ++s)
      for (int c = 1; c <= g_nChannels; ++c) g_pMessDaten->SetAt(c == 2 ? base + s : 1.0f, s, c);
    g_bMessSaved = 0;
  }
  // Adds to the present set and never replaces it. On an empty set, Coffee, Tea, Coffee gives
  // three patterns of the classes 1, 2 and 1, and a following call with Water makes it four
  // patterns. The set ends up marked unsaved.
  static void MakePatterns(std::initializer_list<const char*> substances) {
    for (const char* name : substances) {
      int klasse = g_SubstanceNames.Find(name);
      if (klasse < 0) {
        g_SubstanceNames.push_back(name);
        // The class number also serves as the index into the name list. The two agree only while
        // the list holds one entry more than the count of substances, that is, while index 0 is
        // taken and names start at 1.
        klasse = ++g_nSubstances;
      }
      const int p = ++g_nPatterns;
      g_pMusterKlasse->SetAt(klasse, p);
      // Values differ by pattern and by channel: pattern 2 has 4.0 in channel 3, pattern 3 has 4.5
      // there.
      for (int c = 1; c <= g_nChannels; ++c) g_pMusterDaten->SetAt(0.5f * p + c, p, c);
    }
    g_nPatternChannels = g_nChannels;
    g_bMusterSaved = 0;
  }
  static std::string UserValue(const char* name) {
    HKEY key = nullptr;
    std::string value = "<none>";
    if (RegOpenKeyEx(HKEY_CURRENT_USER, LoadString(4210).c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
      CDatei::GetRegValue(key, name, value, 0);
      RegCloseKey(key);
    }
    return value;
  }

  std::shared_ptr<ScriptedFileUi> fileUi;
  std::string dir;
};

TEST_F(FileCommands, MeasurementSaveOpenChangeSaveReopen) {
  MakeMeasurement(10);
  g_szMessFile = Path(g_szDefaultMessName);
  // The default name runs save-as; the dialog's comment goes into the method.
  Answer(Path("run.nos"), "first comment");
  Run(32781);
  ASSERT_EQ(fileUi->shown.size(), 1u);
  EXPECT_EQ(fileUi->shown[0].title, Str(257));
  EXPECT_EQ(fileUi->shown[0].defaultExt, "nos");
  EXPECT_EQ(g_szMessFile, Path("run.nos"));
  EXPECT_EQ(g_bMessSaved, 1);
  EXPECT_NE(frame->windowTitle().toStdString().find("run.nos"), std::string::npos);

  // Changed and saved over the same file after the question.
  MakeMeasurement(20);
  ui.QueueAnswer(IDYES);
  Run(32781);
  EXPECT_EQ(ui.last().stringId, 4088u);
  EXPECT_EQ(g_bMessSaved, 1);

  // Changed again, then opened without saving: No gives the change up.
  MakeMeasurement(30);
  g_Method.m_strComment = "other";
  ui.QueueAnswer(IDNO);
  Answer(Path("run.nos"));
  Run(32780);
  EXPECT_EQ(fileUi->shown.back().title, Str(254));
  EXPECT_EQ(g_nSamples, 3);
  // 22 is base 20 plus sample 2, so the data comes from the second save. The first save would give
  // 12 and the change that was given up 32.
  EXPECT_FLOAT_EQ(g_pMessDaten->GetAt(2, 2), 22.0f);
  // The comment was stored with the measurement, so reading the file back replaces "other".
  EXPECT_EQ(g_Method.m_strComment, "first comment");
  EXPECT_EQ(g_bMessSaved, 1);
  EXPECT_EQ(ErrorBoxes(), 0);
}

TEST_F(FileCommands, UnsavedMeasurementIsKeptAfterAFailedOrCancelledSave) {
  MakeMeasurement(1);
  // Without a file name the save has to ask for one, so the dialog that appears is save-as, title
  // 257, and not open, title 254.
  g_szMessFile.clear();
  // Yes, then the save-as dialog is cancelled: the open does not go on.
  ui.QueueAnswer(IDYES);
  Answer("");
  Run(32780);
  // Exactly one dialog proves the stop: had the open gone on, its own dialog would be the second
  // entry.
  ASSERT_EQ(fileUi->shown.size(), 1u);
  EXPECT_EQ(fileUi->shown[0].title, Str(257));
  EXPECT_EQ(g_bMessSaved, 0);

  // Yes, then the save fails: reported, and New does not go on either.
  ui.QueueAnswer(IDYES);
  // The dialog is accepted, but the folder does not exist, so the failure comes from the write and
  // not from the user.
  Answer(Path("no-such-folder/x.nos"));
  Run(32779);
  EXPECT_EQ(ErrorBoxes(), 1);
  EXPECT_EQ(g_bMessSaved, 0);
  EXPECT_EQ(g_nSamples, 3);

  // Cancel to the question keeps everything; No lets New clear it.
  ui.QueueAnswer(IDCANCEL);
  Run(32779);
  EXPECT_EQ(g_nSamples, 3);
  ui.QueueAnswer(IDNO);
  Run(32779);
  EXPECT_EQ(g_nSamples, 0);
  EXPECT_EQ(frame->m_szMessdatenTitle.toStdString(), Str(4075));
}

TEST_F(FileCommands, AFileNoReaderTakesIsReportedAndNeverNamed) {
  const std::string bad = Path("bad.nos");
  std::ofstream(bad) << "no measurement\n";
  // A name from before the failed read, chosen so that the title can be checked for both the old
  // name and the rejected one.
  g_szMessFile = Path("kept.nos");
  Answer(bad);
  Run(32780);
  ASSERT_EQ(ErrorBoxes(), 1);
  EXPECT_NE(ui.last().text.find("OnDateiOpen"), std::string::npos);
  EXPECT_NE(g_szMessFile, bad);
  EXPECT_EQ(frame->windowTitle().toStdString().find("bad.nos"), std::string::npos);
  EXPECT_EQ(frame->windowTitle().toStdString().find("kept.nos"), std::string::npos)
      << "the title shows the measurement the failed read left";

  // A cancelled dialog still refreshes the title.
  frame->setWindowTitle("before");
  Answer("");
  Run(32780);
  EXPECT_NE(frame->windowTitle(), "before");
}

TEST_F(FileCommands, AnOlderMeasurementFileOpensAndDropsThroughItsOwnReader) {
  const std::string fixture = velmora::testing::SourceDir() + "/data/tests/data/old_two_format.msg";
  const std::string old = Path("old.msg"), renamed = Path("older.nos");
  // The same old file under two extensions. The second copy carries the extension of the newer
  // form, so the older reader must be reached by content and not by name.
  std::filesystem::copy_file(fixture, old);
  std::filesystem::copy_file(fixture, renamed);
  Answer(old);
  Run(32780);
  EXPECT_EQ(ErrorBoxes(), 0);
  EXPECT_EQ(g_szMessFile, old);
  EXPECT_EQ(g_nMeasChannels, 12);
  EXPECT_GT(g_nSamples, 0);
  EXPECT_EQ(g_Method.m_strComment, "Kaffee Probe 3");
  EXPECT_NE(frame->windowTitle().toStdString().find("old.msg"), std::string::npos);

  // A dropped file of the older form read as well.
  g_nSamples = g_nMeasChannels = 0;
  g_szMessFile.clear();
  g_bMessSaved = 1;
  velmora::app::OnDropFiles(*frame, {renamed});
  EXPECT_EQ(ErrorBoxes(), 0);
  EXPECT_EQ(g_szMessFile, renamed);
  EXPECT_EQ(g_nMeasChannels, 12);
}

TEST_F(FileCommands, SpecialFilesAreRefusedByOpenAndDropWithoutBlocking) {
  // Both readers of the open command refuse them; before, the older reader
  // blocked on the FIFO, grew without bound on /dev/zero and threw on a folder.
  for (const std::string& p : velmora::testing::SpecialFilePaths("nos")) {
    // Each path goes to both readers directly first, which pins the refusal to a reader and its
    // own error code before the command and the drop try the same path.
    EXPECT_EQ(CDatei::ReadAnyMeasurementFile(p.c_str()), MEAS_ERR_NOT_MEAS_FILE) << p;
    EXPECT_EQ(CDatei::ReadOldMeasurementFile(p.c_str()), OLD_MEAS_ERR_UNREADABLE) << p;
    Answer(p);
    Run(32780);
    velmora::app::OnDropFiles(*frame, {p});
    EXPECT_NE(g_szMessFile, p);
  }
}

TEST_F(FileCommands, PatternSetRoundTripWithCommentStandardSetAndRecentFiles) {
  MakePatterns({"Coffee", "Tea", "Coffee"});
  g_strMusterComment = "old comment";
  // The ticked option makes the saved file the standard set: its path goes into the user's value,
  // and the standard command then shows a tick.
  Answer(Path("set.mus"), "three patterns", true);
  Run(32787);  // no file yet: save-as
  ASSERT_EQ(fileUi->shown.size(), 1u);
  EXPECT_TRUE(fileUi->shown[0].showOption);
  EXPECT_EQ(g_szMusterFile, Path("set.mus"));
  EXPECT_EQ(g_bMusterSaved, 1);
  EXPECT_EQ(UserValue("Standardmuster"), Path("set.mus"));
  EXPECT_TRUE(velmora::app::StandardFileReadable(0));
  frame->UpdateCommandStates();
  EXPECT_TRUE(frame->IsChecked(32862));
  ASSERT_TRUE(g_pRecentPatternFiles && g_pRecentPatternFiles->GetSize() >= 1);
  EXPECT_EQ((*g_pRecentPatternFiles)[0], Path("set.mus"));

  // Changed; "No" and then a cancelled dialog keep the set and its mark.
  MakePatterns({"Water"});
  ui.QueueAnswer(IDNO);
  Answer("");
  Run(32785);
  // Three patterns from the start plus Water; the cancelled dialog has not touched them although
  // the question was answered with No.
  EXPECT_EQ(g_nPatterns, 4);
  EXPECT_EQ(g_bMusterSaved, 0);

  // "No" and a file: the set is given up for the file's.
  ui.QueueAnswer(IDNO);
  Answer(Path("set.mus"));
  Run(32785);
  // Back from four to three: Water was never saved and is gone.
  EXPECT_EQ(g_nPatterns, 3);
  EXPECT_EQ(g_strMusterComment, "three patterns");
  EXPECT_EQ(g_bMusterSaved, 1);
  EXPECT_EQ(g_szMusterFile, Path("set.mus"));

  // Appending keeps the file name and the comment and marks the set unsaved.
  g_strMusterComment = "mine";
  Answer(Path("set.mus"));
  Run(32786);
  // The three patterns of the file are added to the three in memory, which are the same ones read
  // a moment ago, so duplicates are kept.
  EXPECT_EQ(g_nPatterns, 6);
  EXPECT_EQ(g_strMusterComment, "mine");
  EXPECT_EQ(g_szMusterFile, Path("set.mus"));
  EXPECT_EQ(g_bMusterSaved, 0);

  // The standard command while ticked clears the value without a dialog.
  const std::size_t dialogs = fileUi->shown.size();
  Run(32862);
  EXPECT_EQ(fileUi->shown.size(), dialogs);
  EXPECT_EQ(UserValue("Standardmuster"), "");
  EXPECT_FALSE(velmora::app::StandardFileReadable(0));
}

TEST_F(FileCommands, PatternReadFailureLeavesAnEmptySetAndSaveFailureIsReported) {
  MakePatterns({"A"});
  // MakePatterns leaves the set unsaved; marking it saved lets the open go straight to its dialog
  // without a question.
  g_bMusterSaved = 1;
  const std::string bad = Path("bad.mus");
  ::mkdir(bad.c_str(), 0755);  // no reader opens it
  Answer(bad);
  Run(32785);
  EXPECT_EQ(ErrorBoxes(), 1);
  EXPECT_NE(ui.last().text.find("OnMusterdateiOpen"), std::string::npos);
  // A failed read does not bring the old set back: both the patterns and the file name are gone,
  // although the set held a pattern before.
  EXPECT_EQ(g_nPatterns, 0);
  EXPECT_TRUE(g_szMusterFile.empty());

  // The failed read has emptied the set, so the save below needs a new pattern to have something
  // to write. It also clears the saved mark, which the failed save must not set.
  MakePatterns({"A"});
  Answer(Path("missing-folder/a.mus"));
  Run(32788);
  EXPECT_EQ(ErrorBoxes(), 2);
  EXPECT_EQ(g_bMusterSaved, 0);
}

TEST_F(FileCommands, StandardMethodIsReadUserBeforeMachine) {
  const std::string method = Path("std.mtd");
  std::ofstream(method) << "[Measurement-Method]\nSampleInterval=1\n";
  // The method file already exists, but no registry value points to it yet, so it does not count
  // as readable.
  EXPECT_FALSE(velmora::app::StandardFileReadable(1));
  // The machine's value counts while the user has none.
  HKEY machine = nullptr;
  // Written under the same key name as the user's value, only below the machine root, so the
  // look-up has to fall back to it.
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, LoadString(4210).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                           &machine, nullptr),
            ERROR_SUCCESS);
  CDatei::SetRegValue(machine, "StandardMethode", method, 0);
  RegCloseKey(machine);
  EXPECT_TRUE(velmora::app::StandardFileReadable(1));
  // Ticked: the command clears the user's value, which then hides the machine's.
  Run(32863);
  EXPECT_EQ(UserValue("StandardMethode"), "");
  EXPECT_FALSE(velmora::app::StandardFileReadable(1));
  Answer(method);
  Run(32863);
  EXPECT_EQ(fileUi->shown.back().title, Str(316));
  // Registry value names ignore case, so the lower-case name finds the value stored as
  // StandardMethode.
  EXPECT_EQ(UserValue("standardmethode"), method);
  frame->UpdateCommandStates();
  EXPECT_TRUE(frame->IsChecked(32863));
}

TEST_F(FileCommands, DroppedFiles) {
  MakeMeasurement(5);
  g_szMessFile = Path("m.nos");
  // The files dropped below are written by the program's own writers: three samples in m.nos and
  // two patterns in p.mus. Those counts serve as proof of a load in the table.
  ASSERT_EQ(CDatei::WriteMeasurementFile(g_szMessFile.c_str(), false), 0);
  MakePatterns({"A", "B"});
  g_szMusterFile.clear();
  ASSERT_EQ(CDatei::WritePatternFile(Path("p.mus").c_str(), kPatternFileVersion), 0);
  std::ofstream(Path("x.txt")) << "text";
  // The temporary stream closes at once and leaves an empty file. Its upper-case extension still
  // counts as a measurement: that case ends in an error box, while x.txt is passed over in
  // silence.
  std::ofstream(Path("big.NOS"));  // empty: no reader takes it

  // One drop with the state before it, the answers to its questions and the outcome. Samples are 3
  // if the measurement was loaded and 0 if not. Patterns are 2, or 3 while the unsaved extra one
  // is still there. The box ids are compared only where errors is 0.
  struct Case {
    const char* name;
    std::vector<std::string> files;
    bool running, measUnsaved, patternsUnsaved;
    std::vector<int> answers;
    std::vector<UINT> boxes;
    int errors;
    int samples;   // after the drop
    int patterns;
  } cases[] = {
      {"measurement", {Path("m.nos")}, false, false, false, {}, {}, 0, 3, 2},
      {"only the first of two", {Path("x.txt"), Path("m.nos")}, false, true, false, {}, {}, 0, 0, 2},
      {"other extension", {Path("x.txt")}, false, true, false, {}, {}, 0, 0, 2},
      {"missing file", {Path("none.nos")}, false, true, false, {}, {}, 0, 0, 2},
      {"during a run", {Path("m.nos")}, true, true, false, {}, {4144}, 0, 0, 2},
      {"unsaved measurement: Cancel", {Path("m.nos")}, false, true, false, {IDCANCEL}, {4095}, 0, 0, 2},
      {"unsaved measurement: No", {Path("m.nos")}, false, true, false, {IDNO}, {4095}, 0, 3, 2},
      {"unreadable measurement", {Path("big.NOS")}, false, false, false, {}, {0}, 1, 0, 2},
      {"pattern set", {Path("p.mus")}, false, false, false, {}, {}, 0, 0, 2},
      {"unsaved patterns: Cancel", {Path("p.mus")}, false, false, true, {IDCANCEL}, {4096}, 0, 0, 3},
      {"unsaved patterns: No", {Path("p.mus")}, false, false, true, {IDNO}, {4096}, 0, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the same two patterns, since the one before may have loaded or changed
    // the set.
    CDatei::ClearPatterns();
    MakePatterns({"A", "B"});
    g_bMusterSaved = 1;
    // MakePatterns clears the saved mark, so this must come after the line that sets it. The set
    // then has three patterns, and only loading p.mus brings it back to two.
    if (c.patternsUnsaved) MakePatterns({"C"});
    g_nSamples = 0;
    g_bMessSaved = c.measUnsaved ? 0 : 1;
    g_bMessungRunning = c.running ? 1 : 0;
    ui.Clear();
    for (int a : c.answers) ui.QueueAnswer(a);
    velmora::app::OnDropFiles(*frame, c.files);
    // Reset at once, so that the flag of the running case does not reach the next case or the code
    // after the loop.
    g_bMessungRunning = 0;
    std::vector<UINT> ids;
    for (const auto& b : ui.boxes()) ids.push_back(b.stringId == 0 && b.error ? 0 : b.stringId);
    if (c.errors) EXPECT_EQ(ErrorBoxes(), c.errors);
    else EXPECT_EQ(ids, c.boxes);
    EXPECT_EQ(g_nSamples, c.samples);
    EXPECT_EQ(g_nPatterns, c.patterns);
  }
  EXPECT_TRUE(fileUi->shown.empty()) << "a drop shows no file dialog";
}

TEST_F(FileCommands, TheFrameTakesDroppedUrls) {
  MakeMeasurement(5);
  const std::string path = Path("drop.nos");
  ASSERT_EQ(CDatei::WriteMeasurementFile(path.c_str(), false), 0);
  // Emptied after the write, so the three samples at the end can only come from the dropped file.
  g_nSamples = 0;
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
  // Qt delivers a drop only to a widget that has accepted the drag on entry, so both steps are
  // checked. The events are sent directly, which needs no real drag with the mouse.
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(frame, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(frame, &drop);
  EXPECT_EQ(g_nSamples, 3);
  EXPECT_EQ(g_szMessFile, path);
}

TEST_F(FileCommands, CommentsAndTheirSavedMarks) {
  // These settings hold for every text dialog of the test, so all three commands below get the
  // same typed text and the same report of a change.
  fileUi->typedText = "typed";
  fileUi->textChanged = true;
  Run(32819);
  EXPECT_EQ(g_Method.m_strComment, "typed");
  EXPECT_EQ(g_bMessSaved, 0);
  Run(32828);
  EXPECT_EQ(g_strMusterComment, "typed");
  EXPECT_EQ(g_bMusterSaved, 0);
  // Set by hand because the first command cleared it. The script still reports a change, so the
  // mark survives only if command 32840 ignores that report.
  g_bMessSaved = 1;
  Run(32840);
  EXPECT_EQ(g_bMessSaved, 1) << "showing the comment changes no mark";
  EXPECT_EQ(fileUi->textTitles, (std::vector<std::string>{Str(160), Str(159), Str(240)}));
}

TEST_F(FileCommands, DataAndTrainingDialogsOpenFromTheirCommands) {
  Run(32815);
  Run(32816);
  EXPECT_EQ(fileUi->dataDialogs, (std::vector<int>{0, 1}));
  Run(32827);
  EXPECT_EQ(fileUi->trainingDialogs, 1);
  ASSERT_TRUE(velmora::app::TrainingBar());
  EXPECT_EQ(velmora::app::TrainingBar()->Rules().m_Names, (CStringArray{"Body", "Aroma"}))
      << "the bar takes the changed descriptors";
}

TEST_F(FileCommands, NormalisedFileAndNetDialogsReportFailures) {
  // The file dialog comes before the training set is prepared, so this answer is used up even
  // though the command then fails.
  Answer(Path("set.nrm"));
  Run(32789);  // no patterns: the training set cannot be prepared
  ASSERT_EQ(fileUi->shown.size(), 1u);
  EXPECT_TRUE(fileUi->shown[0].plain);
  EXPECT_EQ(fileUi->shown[0].defaultExt, "nrm");
  EXPECT_EQ(ErrorBoxes(), 1);
  EXPECT_NE(ui.last().text.find("OnMusterdateiNormierenSpeichernunter"), std::string::npos);

  MakePatterns({"A", "B", "A"});
  // Switches on the channels at index 0 to 2 only. The method counts channels from 0, while the
  // measurement and pattern arrays count from 1.
  for (int c = 0; c < METHOD_CHANNELS; ++c) g_Method.m_bChannels[c] = c < 3 ? 1 : 0;
  g_Method.NormCode[3] = 0x08000000;
  Answer(Path("set.nrm"));
  Run(32789);
  // Still the one error from the attempt without patterns, so this save went through.
  EXPECT_EQ(ErrorBoxes(), 1);
  EXPECT_TRUE(CDatei::FileExists(Path("set.nrm").c_str()));

  // The file was never created, so the load fails after the dialog is accepted, and command 32810
  // stays disabled.
  Answer(Path("missing.svq"));
  Run(32790);
  EXPECT_EQ(fileUi->shown.back().defaultExt, "svq");
  EXPECT_EQ(ErrorBoxes(), 2);
  EXPECT_NE(ui.last().text.find("OnMusterdateiKohonenNetzLaden"), std::string::npos);
  EXPECT_FALSE(frame->IsEnabled(32810));
  // One line of text is enough for the load command to report success, with no new error box and
  // the message 4182 in the status bar.
  std::ofstream(Path("net.svq")) << "Net of a test\n";
  Answer(Path("net.svq"));
  Run(32790);
  EXPECT_EQ(ErrorBoxes(), 2);
  EXPECT_EQ(frame->StatusBar()->GetPaneText(0).toStdString(), Str(4182));
}

// The series takes its file names from the measurement list dialog.
struct ListServices : frametest::FakeServices {
  bool RunMeasurementList(int mode, CMethodParams& record) override {
    Log("MeasurementList" + std::to_string(mode));
    // The qualified call goes past the fake's own version to the base class, so the request
    // travels on to the scripted file dialogs. The fake then only adds its log entry.
    return FrameServices::RunMeasurementList(mode, record);
  }
};

TEST_F(FileCommands, SeriesStartsWithTheListOfTheDialog) {
  auto list = std::make_shared<ListServices>();
  // Takes the place of the services the fixture installed, so calls made from here on are counted
  // in this object.
  velmora::app::InstallFrameServices(list);
  frame->m_bInstrumentPresent = 1;
  // Drives the real list dialog without showing it modally: create, initialise, fill the controls,
  // press start. Its method is copied back only after IDOK; any other result returns false, which
  // the caller sees as Cancel.
  fileUi->list = [this](int mode, CMethodParams& record) {
    velmora::dataui::CDlgMeasurementList dlg(&g_MeasListNames, &g_MeasListComments, mode, frame);
    dlg.SetMethod(record);
    EXPECT_TRUE(dlg.Create());
    dlg.OnInitDialog();
    dlg.ItemAs<QLineEdit>(1119)->setText("Series");
    dlg.ItemAs<QSpinBox>(1053)->setValue(2);
    // The name Series and the count of 2 make the entries Series0001.nos and Series0002.nos
    // checked at the end.
    dlg.OnAddFiles();
    dlg.ItemAs<QLineEdit>(1258)->setText(QString::fromStdString(dir));
    dlg.OnStart();
    if (dlg.Result() != IDOK) return false;
    dlg.GetMethod(record);
    return true;
  };
  frame->UpdateCommandStates();
  EXPECT_TRUE(frame->HasHandler(32818));
  EXPECT_TRUE(frame->IsEnabled(32818));
  Run(32818);
  EXPECT_EQ(list->Count("MeasurementList0"), 1);
  EXPECT_EQ(g_MeasListNames, (std::vector<std::string>{Path("Series0001.nos"), Path("Series0002.nos")}));
  EXPECT_EQ(g_Method.m_messDurchlaeufe, 2);
  EXPECT_EQ(g_bMessungRunning, 1);
  EXPECT_EQ(list->Count("MakeFileName0"), 1);
}

TEST_F(FileCommands, RecentPatternFilesShowInThePatternMenu) {
  MakePatterns({"A"});
  const std::string path = Path("recent.mus");
  ASSERT_EQ(CDatei::WritePatternFile(path.c_str(), kPatternFileVersion), 0);
  CDatei::ClearPatterns();
  QAction* open = frame->Action(32785);
  ASSERT_TRUE(open);
  QMenu* menu = nullptr;
  // An action can sit in a toolbar as well as in a menu, so the loop picks out the associated
  // object that is a menu.
  for (QObject* o : open->associatedObjects())
    if (auto* m = qobject_cast<QMenu*>(o)) menu = m;
  ASSERT_TRUE(menu);
  // The menu is never opened here, so the signal is sent by hand to bring its recent entries up to
  // date.
  emit menu->aboutToShow();
  QAction* recent = nullptr;
  for (QAction* a : menu->actions())
    if (a->text().contains("recent.mus")) recent = a;
  ASSERT_TRUE(recent);
  // The ampersand makes the digit the entry's shortcut key. The file was only written and not
  // opened through a command, so writing alone puts it on the recent list.
  EXPECT_TRUE(recent->text().startsWith("&1 "));
  recent->trigger();
  EXPECT_EQ(g_nPatterns, 1);
  EXPECT_EQ(g_szMusterFile, path);
}

TEST_F(FileCommands, TrainingBarAddsCursorSamplesThatClassifyAndSurviveSaveAndReopen) {
  // A measurement of ten samples in two halves, saved and opened again.
  g_nSamples = 10;
  g_nMeasChannels = g_nChannels;
  // Samples 1 to 5 lie near 1 and samples 6 to 10 near 5, with a small part that keeps each value
  // distinct: sample 2 has 1.06 in channel 3, sample 8 has 5.24. The two halves can thus be
  // trained as two clearly separate classes.
  for (int s = 1; s <= 10; ++s) {
    g_pSampleTime->SetAt(s, s);
    for (int c = 1; c <= g_nChannels; ++c) g_pMessDaten->SetAt((s <= 5 ? 1.0f : 5.0f) + 0.01f * s * c, s, c);
  }
  ASSERT_EQ(CDatei::WriteMeasurementFile(Path("train.nos").c_str(), false), 0);
  Answer(Path("train.nos"));
  Run(32780);
  ASSERT_EQ(g_nSamples, 10);

  velmora::recui::CTrainingBar* bar = velmora::app::TrainingBar();
  ASSERT_TRUE(bar);
  *g_pDescriptorNames = {"Sweetness"};
  // No rows yet, as there are no patterns, and one column for the single descriptor. Each pattern
  // added below brings a row of its own.
  g_pPlsReference->ReSize(0, 1);
  Run(32813);
  EXPECT_EQ(g_bTrainingMode, 1);
  EXPECT_TRUE(frame->TrainingBar()->isVisible());
  frame->UpdateCommandStates();
  EXPECT_TRUE(frame->IsChecked(32813));
  EXPECT_EQ(bar->ClassCombo()->currentText().toStdString(), LoadString(4000));

  // The prompt is no class.
  Run(32820);
  EXPECT_EQ(ui.last().stringId, 4068u);
  EXPECT_EQ(g_nPatterns, 0);

  // Adds one pattern the way a user does: move the cursor, type a class, fill in the descriptor
  // value, press the command. The cursor is a plain global, so the message is needed to make the
  // bar refill its value list for the new sample.
  auto add = [&](int sample, const char* cls, const char* sweetness) {
    g_nCurSample = sample;
    frame->HandleFrameMessage({platform::WM_FILLVALUECOMBO, 0, 0, {}});
    bar->ClassCombo()->setEditText(cls);
    ASSERT_TRUE(bar->Rules().m_ValueTable.SetValue(0, sweetness));
    Run(32820);
  };
  add(2, "Sugar", "8");
  EXPECT_EQ(bar->ValueCombo()->itemText(0).toStdString(), platform::CFormat(" x: %3d sec", g_pSampleTime->GetAt(2)));
  // One line for the time and one for each channel.
  EXPECT_EQ(bar->ValueCombo()->count(), g_nChannels + 1);
  add(3, "Sugar", "9");
  add(8, "Salt", "0.5");
  ASSERT_EQ(g_nPatterns, 3);
  // Both Sugar samples share a class, so three patterns give two substances.
  EXPECT_EQ(g_nSubstances, 2);
  EXPECT_EQ(g_pMusterDatei->GetString(1), Path("train.nos"));
  ASSERT_EQ(g_pPlsReference->Nrows(), 3);
  // Row and column count from 1: the third pattern, Salt, with its only descriptor.
  EXPECT_DOUBLE_EQ((*g_pPlsReference)(3, 1), 0.5);

  // The value table shows and hides with its command; a screenshot of the bar and the table.
  // (The program remembers the table's last state for the session.)
  if (bar->ValueTable()->IsShown()) Run(32860);
  Run(32860);
  ASSERT_TRUE(bar->ValueTable()->IsShown());
  QApplication::processEvents();
  EXPECT_FALSE(velmora::testing::SaveWidgetPng(bar->ValueTable()->Dialog(), "training_value_table").empty());
  EXPECT_FALSE(velmora::testing::SaveWidgetPng(frame->TrainingBar(), "training_bar").empty());
  Run(32823);
  EXPECT_EQ(g_bTrainingMode, 0);
  EXPECT_FALSE(bar->ValueTable()->IsShown());
  EXPECT_TRUE(bar->m_bShowTable) << "the table comes back with the next training";

  // The new patterns classify the measurement.
  g_MethodFlags = ALGO_EUKLID;
  for (int c = 0; c < METHOD_CHANNELS; ++c) g_Method.m_bChannels[c] = c < g_nChannels ? 1 : 0;
  g_Method.m_nKnn = 1;
  EXPECT_EQ(CAnalyse::Analyse(9), 0);

  // Saved and reopened: the same patterns.
  Answer(Path("trained.mus"));
  Run(32788);
  ASSERT_EQ(g_bMusterSaved, 1);
  std::vector<float> before;
  // Copied out first, since reopening overwrites the array. The vector counts from 0 and the
  // patterns from 1, hence the p - 1 in the comparison.
  for (int p = 1; p <= 3; ++p) before.push_back(g_pMusterDaten->GetAt(p, 2));
  Answer(Path("trained.mus"));
  Run(32785);
  ASSERT_EQ(g_nPatterns, 3);
  for (int p = 1; p <= 3; ++p) EXPECT_FLOAT_EQ(g_pMusterDaten->GetAt(p, 2), before[static_cast<std::size_t>(p - 1)]);
  EXPECT_EQ(g_SubstanceNames[static_cast<std::size_t>(g_pMusterKlasse->GetAt(3))], "Salt");
  EXPECT_EQ(*g_pDescriptorNames, CStringArray{"Sweetness"});
  EXPECT_DOUBLE_EQ((*g_pPlsReference)(1, 1), 8.0);
}

// A new, opened or dropped pattern set hands its descriptor names to the
// training bar, so that training writes values under the set's own names.
TEST_F(FileCommands, TheTrainingBarTakesTheDescriptorsOfEachNewPatternSet) {
  velmora::recui::CTrainingBar* bar = velmora::app::TrainingBar();
  ASSERT_TRUE(bar);
  MakePatterns({"A", "B"});
  *g_pDescriptorNames = {"Body", "Aroma"};
  // One row for each of the two patterns and one column for each of the two names, all filled with
  // 1.
  g_pPlsReference->ReSize(2, 2);
  *g_pPlsReference = 1.0;
  ASSERT_EQ(CDatei::WritePatternFile(Path("described.mus").c_str(), kPatternFileVersion), 0);
  g_bMusterSaved = 1;

  const CStringArray old{"Old"};
  // Three ways to change the set, each with the names that the global list and the bar must both
  // hold afterwards. New leaves no names at all.
  struct Case {
    const char* name;
    std::function<void()> load;
    CStringArray names;
  } cases[] = {
      {"new", [&] { Run(32784); }, {}},
      {"opened",
       [&] {
         Answer(Path("described.mus"));
         Run(32785);
       },
       {"Body", "Aroma"}},
      {"dropped", [&] { velmora::app::OnDropFiles(*frame, {Path("described.mus")}); }, {"Body", "Aroma"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts a stale name into the bar before each case, so a load that did not inform the bar would
    // leave "Old" behind and be noticed.
    bar->SetDescriptors(old);
    // Marked saved again so that no case stops at the question about unsaved patterns.
    g_bMusterSaved = 1;
    c.load();
    EXPECT_EQ(*g_pDescriptorNames, c.names);
    EXPECT_EQ(bar->Rules().m_Names, c.names);
  }
}

// Opening a measurement while no analysis is shown adds no result block.
TEST_F(FileCommands, OpeningAMeasurementWithoutAnAnalysisAddsNoResults) {
  MakeMeasurement(5);
  ASSERT_EQ(CDatei::WriteMeasurementFile(Path("plain.nos").c_str(), false), 0);
  g_bMessSaved = 1;
  g_MethodFlags = ALGO_EUKLID;
  g_nAnalyseView = 0;
  // Forgets the calls made during set-up, so the count at the end covers only the open command.
  services->calls.clear();
  Answer(Path("plain.nos"));
  Run(32780);
  ASSERT_EQ(g_nSamples, 3);
  EXPECT_EQ(services->Count("Result.RemoveFileRows"), 0);
}

// Callers pass these texts to printf-style formatting with fixed arguments, so a translation must
// keep the conversions and their order. Text 4067 needs %d before %.4f; swapped, an integer would
// be read as a floating-point number.
TEST(FileCommandStrings, ExistInBothLanguagesWithTheCallersConversions) {
  const std::vector<std::pair<UINT, std::vector<std::string>>> uses = {
      {4088, {"%s"}}, {4085, {}}, {4086, {}}, {283, {}},  {254, {}}, {257, {}}, {253, {}}, {4180, {}},
      {256, {}},      {314, {}},  {316, {}},  {4181, {}}, {4182, {}}, {160, {}}, {159, {}}, {240, {}},
      {179, {}},      {132, {}},  {134, {"%s"}},  {458, {}},  {182, {}},  {252, {}}, {239, {}}, {4125, {}},
      {4186, {}},     {457, {}},  {173, {}},  {178, {}},  {255, {}},  {4007, {}}, {4015, {}}, {136, {}},
      {161, {"%d"}},  {4000, {}}, {4067, {"%d", "%.4f"}}, {4068, {}}, {272, {}}, {273, {}}, {275, {"%s"}},
      {277, {}},      {278, {}},  {279, {}},  {281, {}},  {109, {}}, {126, {}}, {238, {}}, {133, {}},
      {135, {"%s"}},  {312, {"%d", "%d"}}, {244, {}},
  };
  for (const char* language : {"en", "de"}) {
    // Each language is read straight from the source folder, so both are checked in one run
    // whichever language the program uses.
    auto table = platform::LoadStringTableFromSources(velmora::testing::SourceDir() + "/resources/strings", language);
    for (const auto& [id, conversions] : uses) {
      const std::string* text = table->Find(id);
      // Must stop the test, because the next line dereferences the pointer, which is null for a
      // text that was not found.
      ASSERT_TRUE(text) << language << " " << id;
      EXPECT_EQ(platform::PrintfConversions(*text), conversions) << language << " " << id;
    }
  }
}

}  // namespace
