/*
 * Drives the comment file dialog and the measurement list dialog mainly by calling their handlers
 * directly. The tests set controls by their ids, run a command and then check the controls, the
 * global name and comment lists or the last message that the UI services recorded. Lists, methods
 * and measurement files are written to the test folder and read back through the dialogs. Answers
 * to message boxes must be queued before the command that raises the box.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QThread>
#include <QTimer>
#include <fstream>

#include "controls/owner_button.h"
#include "controls/tests/bundle_fixture.h"
#include "data/datei.h"
#include "data/globals.h"
#include "data/ui/file_dlg_comment.h"
#include "data/ui/measurement_list_dialog.h"
#include "platform/qt/testing/qt_test_support.h"
#include "platform/testing/recording_ui_services.h"

namespace {

using velmora::controls::CButtonVE_Image;
using velmora::dataui::CDlgMeasurementList;
using velmora::dataui::CFileDlgComment;

std::string Dir() { return velmora::testing::TestDir(); }
std::string Path(const std::string& name) { return Dir() + "/" + name; }
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Each global list starts with the single entry "old", so a test can tell a dialog that left the
// lists alone from one that emptied or replaced them. TearDown clears them because they outlive
// the fixture.
class FileDialogs : public BundleTest {
 protected:
  void SetUp() override {
    BundleTest::SetUp();
    g_MeasListNames = {"old"};
    g_MeasListComments = {"old"};
    g_szLastMeasPath = Dir();
  }
  void TearDown() override {
    g_MeasListNames.clear();
    g_MeasListComments.clear();
    BundleTest::TearDown();
  }
  velmora::testing::RecordingUiServices ui;
};

TEST_F(FileDialogs, OpenDialogShowsTheCommentOfTheSelectedFile) {
  std::ofstream(Path("coffee.nos")) << "[FileInfo]\r\nVersion=1\r\n[comment]\r\nArabica, roast 3\r\nsecond day\r\n"
                                       "[Measurement-Method]\r\nSampleInterval=1\r\n";
  // This file has a comment section too, but its extension is not among the dialog's patterns.
  // Selecting it must leave the box empty, which also shows that the previous file's text is
  // removed.
  std::ofstream(Path("notes.txt")) << "[Comment]\r\nnot shown\r\n";
  CFileDlgComment dlg(true, nullptr, "nos", QString(), "Messdateien (*.nos und *.msg)", "*.nos;*.msg", nullptr);
  dlg.setDirectory(Q(Dir()));
  dlg.setWindowTitle(Q(LoadString(254)));
  dlg.OnInitDone();
  auto* box = qobject_cast<QPlainTextEdit*>(dlg.Item(1051));
  ASSERT_TRUE(box);
  EXPECT_TRUE(box->isReadOnly());
  EXPECT_FALSE(dlg.Item(1368)->isVisibleTo(&dlg));
  EXPECT_TRUE(qobject_cast<QLabel*>(dlg.Item(1370))->text().endsWith(" (*.nos)"));
  // The bracketed part of the description gives way to the patterns, joined by a blank instead of
  // "und".
  EXPECT_EQ(dlg.nameFilters(), QStringList{"Messdateien (*.nos *.msg)"});

  dlg.OnFileNameChange(Q(Path("coffee.nos")));
  EXPECT_EQ(box->toPlainText(), "Arabica, roast 3\nsecond day");
  dlg.OnFileNameChange(Q(Path("notes.txt")));
  EXPECT_EQ(box->toPlainText(), "");

  // The box is empty at this point, so text found after the loop comes from browsing. The loop
  // gives up after 200 rounds, at least two seconds of sleeping.
  dlg.resize(760, 520);
  dlg.show();
  // The folder is listed in the background; the selection follows then.
  for (int i = 0; i < 200 && box->toPlainText().isEmpty(); ++i) {
    dlg.selectFile(Q(Path("coffee.nos")));
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(10);
  }
  EXPECT_EQ(box->toPlainText(), "Arabica, roast 3\nsecond day") << "browsing reads the comment";
  EXPECT_FALSE(velmora::testing::SaveWidgetPng(&dlg, "file_dialog_comment_open").empty());
  dlg.reject();
}

// A description that already ends in its pattern stays as it is; otherwise the patterns are
// appended in brackets, with semicolons turned into blanks.
TEST(FileDialogFilter, NamesEachPatternOnce) {
  EXPECT_EQ(CFileDlgComment::FilterOf("Netzdateien (*.svq)", "*.svq"), "Netzdateien (*.svq)");
  EXPECT_EQ(CFileDlgComment::FilterOf("NormDateien (*.nrm)", "*.nrm"), "NormDateien (*.nrm)");
  EXPECT_EQ(CFileDlgComment::FilterOf("Method", "*.mtd"), "Method (*.mtd)");
  EXPECT_EQ(CFileDlgComment::FilterOf("Text", "*.txt;*.csv"), "Text (*.txt *.csv)");
}

// The dialog works on the caller's string through a pointer: the box starts with its text, and
// OnFileNameOK puts the edited text back and records the state of the check box.
TEST_F(FileDialogs, SaveDialogEditsTheCommentAndTellsTheOption) {
  std::string comment = "three patterns";
  CFileDlgComment dlg(false, &comment, "mus", "set.mus", "Musterdateien (*.mus)", "*.mus", nullptr);
  // Has to be set before OnInitDone for this check; the open dialog above leaves it unset and
  // expects the check box to be hidden.
  dlg.m_bShowOption = true;
  dlg.setDirectory(Q(Dir()));
  dlg.setWindowTitle(Q(LoadString(256)));
  dlg.OnInitDone();
  auto* box = qobject_cast<QPlainTextEdit*>(dlg.Item(1051));
  ASSERT_TRUE(box);
  EXPECT_FALSE(box->isReadOnly());
  EXPECT_EQ(box->toPlainText(), "three patterns");
  EXPECT_TRUE(dlg.Item(1368)->isVisibleTo(&dlg));
  box->setPlainText("four patterns\nand a blank");
  qobject_cast<QCheckBox*>(dlg.Item(1368))->setChecked(true);
  dlg.resize(760, 540);
  dlg.show();
  QApplication::processEvents();
  EXPECT_FALSE(velmora::testing::SaveWidgetPng(&dlg, "file_dialog_comment_save").empty());
  dlg.OnFileNameOK();
  EXPECT_EQ(comment, "four patterns\nand a blank");
  EXPECT_TRUE(dlg.m_bOptionChecked);
  dlg.reject();
}

// A list dialog as the frame opens it, created without its modal loop.
struct ListDialog {
  explicit ListDialog(int mode) : dlg(&g_MeasListNames, &g_MeasListComments, mode, nullptr) {
    // Without the modal loop, OnInitDialog is called by hand, after Create.
    EXPECT_TRUE(dlg.Create());
    dlg.OnInitDialog();
  }
  QLineEdit* Name() { return dlg.ItemAs<QLineEdit>(1119); }
  QListWidget* List() { return dlg.ItemAs<QListWidget>(1218); }
  // Enters a base name, a count and a comment as a user would. A count above 1 gives numbered
  // names, such as Run0001.nos for "Run" with 2, while a count of 1 gives the plain Tee.nos.
  void Add(const char* name, int count, const char* comment = "") {
    Name()->setText(name);
    dlg.ItemAs<QSpinBox>(1053)->setValue(count);
    dlg.ItemAs<QPlainTextEdit>(1051)->setPlainText(comment);
    dlg.OnAddFiles();
  }
  CDlgMeasurementList dlg;
};

TEST_F(FileDialogs, MeasurementListDialogBuildsTheListAndTakesItOnlyOnStart) {
  for (const char* language : {"vlresd", "vlrese"}) {
    Use(language);
    ListDialog d(1);
    // The window title is the first line of the string; without a line break, find returns npos
    // and substr keeps the whole text.
    EXPECT_EQ(d.dlg.Dialog()->windowTitle().toStdString(), LoadString(32837).substr(0, LoadString(32837).find('\n')));
    d.Add("Kaffee", 3, "Arabica");
    d.Add("Tee", 1, "Assam");
    ASSERT_EQ(d.List()->count(), 4);
    EXPECT_EQ(d.List()->item(3)->text(), "Tee.nos");
    d.dlg.Dialog()->show();  // the name edit takes the focus: nothing is selected
    QApplication::processEvents();
    EXPECT_FALSE(d.dlg.Item(1403)->isEnabled());
    d.List()->setFocus();
    // Rows 1 and 2 both come from "Kaffee", so they share the comment that the box is expected to
    // show.
    d.List()->item(1)->setSelected(true);
    d.List()->item(2)->setSelected(true);
    QApplication::processEvents();
    EXPECT_EQ(d.dlg.ItemAs<QPlainTextEdit>(1051)->toPlainText(), "Arabica");
    EXPECT_TRUE(d.dlg.Item(1403)->isEnabled());
    for (int id : {1403, 1104}) {
      auto* arrow = d.dlg.ItemAs<CButtonVE_Image>(id);
      ASSERT_TRUE(arrow) << id;
      EXPECT_EQ(arrow->ImagePosition(), velmora::controls::IMAGE_TOP) << id;
      EXPECT_FALSE(arrow->Image().isNull()) << id;
    }
    EXPECT_FALSE(velmora::testing::SaveWidgetPng(d.dlg.Dialog(), std::string("measurement_list_dialog_") + language).empty());
    // Taken before the click, which reorders the rows: the selected rows 1 and 2 move up by one,
    // so this text must end up in row 0.
    const QString second = d.List()->item(1)->text();
    d.dlg.ItemAs<CButtonVE_Image>(1403)->click();
    EXPECT_EQ(d.List()->item(0)->text(), second) << "the up button moves the selection";
    d.dlg.OnCancel();
    EXPECT_EQ(d.dlg.Result(), IDCANCEL);
    EXPECT_EQ(g_MeasListNames, std::vector<std::string>{"old"}) << "cancel installs nothing";
  }

  ListDialog d(0);
  CMethodParams series;
  series.m_nSections = 0x77;  // what the series commands hand over
  d.dlg.SetMethod(series);
  d.Add("Run", 2, "k");
  // Enter in the name edit adds files and never closes the dialog.
  d.Name()->setText("More");
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(d.Name(), &enter);
  // The count box still holds 2 from Add, so Enter raises the list from 2 entries to 4.
  EXPECT_EQ(d.List()->count(), 4);
  EXPECT_FALSE(d.dlg.IsEnded());

  // The first entry's file now exists, so OnStart asks before going on. Cancel must keep the
  // dialog open and the global lists untouched; OK lets the same list through.
  std::ofstream(Path("Run0001.nos")) << "x";
  d.dlg.ItemAs<QLineEdit>(1258)->setText(Q(Dir()));
  ui.QueueAnswer(IDCANCEL);
  d.dlg.OnStart();
  EXPECT_FALSE(d.dlg.IsEnded());
  EXPECT_EQ(ui.last().stringId, 4125u);
  EXPECT_EQ(g_MeasListNames, std::vector<std::string>{"old"});
  ui.QueueAnswer(IDOK);
  d.dlg.OnStart();
  ASSERT_EQ(d.dlg.Result(), IDOK);
  ASSERT_EQ(g_MeasListNames.size(), 4u);
  EXPECT_EQ(g_MeasListNames[0], Path("Run0001.nos"));
  CMethodParams method;
  d.dlg.GetMethod(method);
  // The series method takes its number of runs from the list: 2 entries from Add and 2 from Enter.
  EXPECT_EQ(method.m_messDurchlaeufe, 4);
}

TEST_F(FileDialogs, ListFilesAndTheMethodOfTheSeries) {
  ListDialog d(2);
  d.Add("Probe", 2);
  // Only row 0 may be selected, since the comment goes to the selected entries and row 1 is later
  // expected to have none.
  d.List()->clearSelection();
  d.List()->item(0)->setSelected(true);
  auto* comment = d.dlg.ItemAs<QPlainTextEdit>(1051);
  comment->setPlainText("line one\nline two");
  // setPlainText resets the document's modified flag, so it is set by hand to make the text look
  // typed before the focus handler runs.
  comment->document()->setModified(true);
  d.dlg.OnCommentKillFocus();
  ASSERT_TRUE(d.dlg.SaveListTo(Path("series.lst")));

  // A second dialog does the loading, so the entries can only come from the file and not from the
  // first dialog's memory.
  ListDialog back(2);
  ASSERT_TRUE(back.dlg.LoadListFrom(Path("series.lst")));
  ASSERT_EQ(back.dlg.List().items.size(), 2u);
  EXPECT_EQ(back.dlg.List().items[0].comment, "line one\nline two");
  EXPECT_EQ(back.dlg.List().items[1].comment, "");
  // A list naming files outside its folder: those names are refused.
  std::ofstream(Path("evil.lst")) << "[NEXTFILE]\n../outside.nos\n[NEXTFILE]\ninside.nos\n";
  // A refused name does not fail the load: message 239 is raised, inside.nos is kept, and the two
  // earlier entries are replaced.
  ASSERT_TRUE(back.dlg.LoadListFrom(Path("evil.lst")));
  EXPECT_EQ(back.List()->count(), 1);
  EXPECT_EQ(ui.last().stringId, 239u);
  EXPECT_FALSE(back.dlg.LoadListFrom(Path("missing.lst")));
  EXPECT_EQ(ui.last().stringId, 134u);

  // A new method file gets the dialog's method; an existing one is read.
  const std::string mtd = Path("series.mtd");
  CMethodParams method;
  method.m_nSections = 0x77;  // what the series commands hand over
  // This dialog gets its copy before the interval is changed and the other one after, so the 2.5
  // checked below has to travel through the method file.
  back.dlg.SetMethod(method);
  method.m_fSampleInterval = 2.5f;
  d.dlg.SetMethod(method);
  d.dlg.UseMethodFile(mtd);
  ASSERT_TRUE(CDatei::FileExists(mtd.c_str()));
  back.dlg.UseMethodFile(mtd);
  EXPECT_FLOAT_EQ(back.dlg.Method().m_fSampleInterval, 2.5f);
  EXPECT_EQ(back.dlg.Method().m_bAutosample, 1);
  EXPECT_EQ(back.dlg.ItemAs<QLabel>(1240)->text().toStdString(), mtd);
  // The file exists but holds no method sections, which is answered with message 4186.
  std::ofstream(Path("empty.mtd")) << "nothing\n";
  back.dlg.UseMethodFile(Path("empty.mtd"));
  EXPECT_EQ(ui.last().stringId, 4186u);
}

// The method chooser of the list dialog takes only a file that exists.
TEST_F(FileDialogs, MethodChooserAsksForAnExistingFile) {
  ListDialog d(0);
  // Starts with a mode that the test does not accept, so the check fails if the chooser's own mode
  // is never read.
  QFileDialog::FileMode mode = QFileDialog::Directory;
  // The chooser blocks in its modal loop, so this timer, queued beforehand, fires inside that
  // loop, reads the mode and closes it.
  QTimer::singleShot(0, [&] {
    auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!chooser) return;
    mode = chooser->fileMode();
    chooser->reject();
  });
  EXPECT_TRUE(d.dlg.m_chooseMethodFile(Q(Dir())).isEmpty());
  EXPECT_EQ(mode, QFileDialog::ExistingFile);
}

}  // namespace
