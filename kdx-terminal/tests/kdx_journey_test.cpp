// An operator's day with the terminal program, offscreen, against the unit
// simulator on a pseudo-terminal: the program starts as its main() starts it,
// finds the unit, gets a new method, runs a cycle to its end, runs the self
// check, saves its log and reads it back, and exports a method and imports it
// again; every step is a menu or tool-bar command and every answer a click in
// the window the program opens.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <fstream>
#include <set>
#include <sstream>

#include "instruments/tests/kdx_test_support.h"
#include "kdx-terminal/kdx_app.h"
#include "kdx-terminal/kdx_dialogs.h"
#include "kdx-terminal/main_frame.h"
#include "kdx-terminal/tests/kdx_operator.h"
#include "platform/language.h"
#include "platform/pty.h"
#include "platform/qt/language_library.h"
#include "platform/qt/qt_ui_services.h"
#include "platform/qt/testing/qt_test_support.h"
#include "platform/testing/test_support.h"
#include "tools/kdx-sim/unit_runner.h"

namespace kdx {
namespace {

using kdxtest::FindCommand;
using kdxtest::Logged;
using kdxtest::ShownLog;
using kdxtest::Operator;
using kdxtest::PumpUntil;

QString Text(UINT id) { return QString::fromStdString(LoadString(id)); }

// The title of a dialog that is formatted with a name: the part before "%s".
QString TitleStart(UINT id) { return Text(id).section(QStringLiteral("%s"), 0, 0); }

template <class T>
T* Item(QWidget* dialog, int id) {
  return qobject_cast<T*>(platform::DialogItem(dialog, id));
}

void Click(QWidget* dialog, int id) {
  auto* b = Item<QAbstractButton>(dialog, id);
  ASSERT_NE(b, nullptr) << "button " << id;
  b->click();
}

void Type(QWidget* dialog, int id, int value) {
  auto* e = Item<QLineEdit>(dialog, id);
  ASSERT_NE(e, nullptr) << "edit " << id;
  e->setFocus();
  e->setText(QString::number(value));
  e->textEdited(e->text());
  e->editingFinished();
}

// The method's values as the registry holds them, by value name.
std::map<std::string, std::string> StoredMethod(const std::string& name) {
  std::map<std::string, std::string> values;
  CKdxSettings settings;
  if (!settings.Open(HKEY_CURRENT_USER, std::string("SOFTWARE\\Quorvel\\KDX Vedozodi\\settings\\") + name + "\\"))
    return values;
  for (const char* v : {"Abkuehlzeit", "Desorptionstemperatur", "Desorbtionszeit", "Injektionstemperatur",
                        "Injektionszeit", "Nachsammelzeit", "Reinigungstemperatur", "Reinigungszeit", "Sammelfluss",
                        "Sammeltemperatur", "Sammelzeit", "TemperaturTRL_D", "TemperaturTRL_S", "Zykluslauf",
                        "Zykluszeit", "ShortInjection", "AutoStart", "VentilConfig"}) {
    std::string text;
    if (settings.ReadString(v, &text)) values[v] = text;
  }
  settings.Close();
  return values;
}

class KdxJourneyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp = std::make_unique<kdxtest::ScopedTmpDir>(velmora::testing::TestDir());
    kdxsim::UnitConfig cfg = kdxtest::TerminalUnit(10);
    cfg.temperature = 31;
    unit = std::make_unique<kdxsim::UnitRunner>(cfg);
    ASSERT_EQ(unit->Start(), ERROR_SUCCESS);
    ASSERT_TRUE(kdxtest::MapComPort(1, unit->SlavePath()));
    ASSERT_EQ(silent.Open(), ERROR_SUCCESS);
    ASSERT_TRUE(kdxtest::MapComPort(2, silent.SlavePath()));
    platform::InstallUiServices(&ui);  // as main() does
    app.SetLanguage(LANG_ENGLISH);
  }
  void TearDown() override {
    app.ExitInstance();
    tmp.reset();
    platform::InstallUiServices(nullptr);
  }

  // Chooses a command as the operator does; false when it is greyed or missing.
  bool Choose(UINT id) {
    QAction* a = FindCommand(*app.MainFrame(), id);
    if (!a || !a->isEnabled()) return false;
    a->trigger();
    return true;
  }
  // Waits until the operator has answered every window the script expects.
  void Finish(int limitMs = 20000) {
    EXPECT_TRUE(PumpUntil([&] { return op.Done(); }, limitMs)) << "still expected after: " << op.Seen().size();
    EXPECT_TRUE(op.Unexpected().empty()) << op.Unexpected().front();
  }

  platform::PseudoTerminal silent;
  std::unique_ptr<kdxtest::ScopedTmpDir> tmp;
  std::unique_ptr<kdxsim::UnitRunner> unit;
  platform::qt::QtUiServices ui;
  Operator op;
  CKDXApp app;
};

TEST_F(KdxJourneyTest, AnOperatorsDayWithTheUnit) {
  const std::string dir = velmora::testing::TestDir();

  // Start-up: the first showing searches, and the unit answers on COM1.
  op.ExpectBox(IDS_DEVICE_FOUND, QMessageBox::Ok,
               [](QWidget* w) { velmora::testing::SaveWidgetPng(w, "journey5_device_found"); });
  ASSERT_TRUE(app.InitInstance());
  CMainFrame& frame = *app.MainFrame();
  Finish();
  ASSERT_TRUE(PumpUntil([&] { return frame.Document().IsStandby(); }));
  EXPECT_EQ(frame.windowTitle(), Text(IDS_APP_TITLE) + " - default");
  EXPECT_EQ(frame.ListView()->StatusText()->Text(), Text(IDS_STATUS_STANDBY));
  EXPECT_TRUE(PumpUntil([&] { return frame.Document().Temperature() == 31; }));

  // Parameters: a new method "Journey" with short phases, kept and sent to the unit.
  const int times[6] = {5, 5, 31, 5, 26, 5};  // sampling .. cooling, s
  op.ExpectDialog(1030, [&](QWidget* dlg) {
    EXPECT_TRUE(dlg->windowTitle().startsWith(TitleStart(61239)));
    velmora::testing::SaveWidgetPng(dlg, "journey5_methods");
    op.ExpectDialog(1039, [](QWidget* name) {
      EXPECT_EQ(name->windowTitle(), Text(61246));
      velmora::testing::SaveWidgetPng(name, "journey5_method_name");
      Item<QLineEdit>(name, 1039)->setText("Journey");
      Click(name, IDOK);
    });
    Click(dlg, 1031);  // Add
    EXPECT_TRUE(dlg->windowTitle().endsWith("Journey")) << dlg->windowTitle().toStdString();
    for (int k = 0; k < 6; ++k) Type(dlg, 1001 + k, times[k]);
    if (auto* sheet = dlg->findChild<QTabWidget*>()) {
      sheet->setCurrentIndex(1);
      velmora::testing::SaveWidgetPng(dlg, "journey5_methods_modes");
      sheet->setCurrentIndex(0);
    }
    op.ExpectBox(61248, QMessageBox::Yes);  // save the changes
    Click(dlg, IDOK);
  });
  op.ExpectBox(IDS_SEND_METHOD, QMessageBox::Yes);
  ASSERT_TRUE(Choose(ID_PARAMETERS));
  Finish();
  EXPECT_EQ(frame.windowTitle(), Text(IDS_APP_TITLE) + " - Journey");
  EXPECT_EQ(unit->WithEngine([](kdxsim::UnitEngine& e) { return e.parameters().desorptionTime; }), 31u);
  EXPECT_TRUE(PumpUntil([&] { return Logged(frame, 61290); }));  // parameters received

  // A cycle to its end: status, cycle pane, phase rows and scheme follow the unit.
  ASSERT_TRUE(Choose(ID_START));
  bool pictured = false, rowsMoved = false;
  std::set<int> temperatures;
  ASSERT_TRUE(PumpUntil([&] {
    temperatures.insert(frame.Document().Temperature());
    if (!pictured && Logged(frame, 61226)) {  // desorption
      CPhaseListCtrl* list = frame.ListView()->List();
      EXPECT_EQ(frame.ListView()->StatusText()->Text(), Text(IDS_STATUS_CYCLE));
      EXPECT_EQ(frame.CyclePane()->text().trimmed().toStdString(), "Cycle run: 1");
      EXPECT_EQ(list->topLevelItemCount(), 5);
      EXPECT_EQ(list->Bar(0)->Text(), "OK");
      EXPECT_EQ(list->Bar(1)->Text(), "OK");
      EXPECT_TRUE(list->Bar(2)->IsTimerRunning());
      velmora::testing::SaveWidgetPng(&frame, "journey5_cycle");
      pictured = true;
    }
    if (pictured && frame.ListView()->List()->topLevelItemCount() == 5 && frame.ListView()->List()->Bar(3) &&
        frame.ListView()->List()->Bar(3)->IsTimerRunning())
      rowsMoved = true;
    return Logged(frame, 61228);  // cleaning and cooling
  }, 30000));
  EXPECT_TRUE(pictured);
  EXPECT_TRUE(rowsMoved) << "the injection row never became the current one";
  EXPECT_GT(temperatures.size(), 2u) << "the scheme's temperature did not move";
  ASSERT_TRUE(PumpUntil([&] { return frame.Document().Status() == IDS_STATUS_STANDBY; }, 30000));
  for (UINT id : {61223u, 61224u, 61226u, 61227u, 61228u}) EXPECT_TRUE(Logged(frame, id)) << id;
  EXPECT_TRUE(frame.CyclePane()->text().isEmpty());
  velmora::testing::SaveWidgetPng(&frame, "journey5_after_cycle");

  // The method goes to a file, is deleted, and comes back from the file as it was.
  const std::map<std::string, std::string> before = StoredMethod("Journey");
  ASSERT_EQ(before.size(), 18u);
  const std::string red = dir + "/journey.red";
  op.ExpectDialog(1030, [&](QWidget* dlg) {
    op.ExpectFile(red, [](QWidget* w) { velmora::testing::SaveWidgetPng(w, "journey5_export"); });
    Click(dlg, 1068);  // Export
    op.ExpectBox(61249, QMessageBox::Yes);  // confirm the deletion
    Click(dlg, 1032);  // Del
    auto* list = Item<QListWidget>(dlg, 1030);
    EXPECT_TRUE(list->findItems("Journey", Qt::MatchExactly).isEmpty());
    op.ExpectFile(red);
    Click(dlg, 1069);  // Import
    ASSERT_NE(list->currentItem(), nullptr);
    EXPECT_EQ(list->currentItem()->text(), "Journey");
    EXPECT_EQ(Item<QLineEdit>(dlg, 1003)->text(), "31");
    Click(dlg, IDOK);
  });
  op.ExpectBox(IDS_SEND_METHOD, QMessageBox::No);
  ASSERT_TRUE(Choose(ID_PARAMETERS));
  Finish();
  EXPECT_EQ(StoredMethod("Journey"), before);
  {
    std::ifstream in(red, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().rfind("[Journey]\r\n", 0), 0u) << text.str();
    EXPECT_NE(text.str().find("Desorbtionszeit=31\r\n"), std::string::npos) << text.str();
  }

  // The self check: one test less than all, run at once, and its verdict.
  op.ExpectDialog(1019, [&](QWidget* dlg) {
    for (int id : {1019, 1020, 1021, 1022, 1023, 1024}) {
      auto* box = Item<QCheckBox>(dlg, id);
      ASSERT_NE(box, nullptr);
      if (box->isChecked() != (id != 1021)) box->click();  // every test but the tightness
    }
    velmora::testing::SaveWidgetPng(dlg, "journey5_self_check_options");
    Click(dlg, IDOK);
  });
  op.ExpectBox(IDS_SELF_CHECK_CHANGED, QMessageBox::Yes);
  ASSERT_TRUE(Choose(ID_SELF_CHECK_OPTIONS));
  Finish();
  // The rows follow the tests as the unit reports them done; the verdict
  // itself is the log line (the unit's next status replaces the rows).
  int rows = 0, passed = 0;
  ASSERT_TRUE(PumpUntil([&] {
    if (!Logged(frame, 61235)) return false;  // finished successfully
    CPhaseListCtrl* list = frame.ListView()->List();
    rows = list->topLevelItemCount();
    for (int row = 0; row < rows; ++row) passed += list->Bar(row)->Text() == "OK";
    velmora::testing::SaveWidgetPng(&frame, "journey5_self_check");
    return true;
  }));
  EXPECT_TRUE(Logged(frame, 61211));
  EXPECT_EQ(rows, 5);
  EXPECT_GE(passed, 4);
  // The unit equilibrates and is in stand-by again: Start and the self check are there.
  ASSERT_TRUE(PumpUntil([&] { return frame.Document().Status() == IDS_STATUS_STANDBY; }, 30000));
  EXPECT_TRUE(Logged(frame, 61232));

  // The log: saved to a file that the log reader reads as the lines shown,
  // cleared, and opened again for viewing.
  const std::vector<std::string> shown = ShownLog(frame);
  const std::string kdxFile = dir + "/journey.kdx";
  op.ExpectFile(kdxFile);
  ASSERT_TRUE(Choose(ID_LOG_SAVE));
  Finish();
  {
    LogRingFile reader;
    ASSERT_TRUE(reader.Open(kdxFile));
    std::vector<LogRecord> records;
    ASSERT_TRUE(reader.ReadAll(&records));
    std::vector<std::string> texts;
    for (const LogRecord& r : records)
      if (r.level) texts.push_back(r.text);
    EXPECT_EQ(texts, shown);
  }
  ASSERT_TRUE(Choose(ID_LOG_CLEAR));
  EXPECT_TRUE(ShownLog(frame).empty());
  op.ExpectFile(kdxFile);
  ASSERT_TRUE(Choose(ID_LOG_OPEN));
  Finish();
  EXPECT_EQ(ShownLog(frame), shown);

  // About, and the end of the day.
  op.ExpectDialog(1061, [](QWidget* dlg) {
    velmora::testing::SaveWidgetPng(dlg, "journey5_about");
    Click(dlg, IDOK);
  });
  ASSERT_TRUE(Choose(ID_APP_ABOUT));
  Finish();
  velmora::testing::SaveWidgetPng(&frame, "journey5_main_window");
  ASSERT_TRUE(Choose(ID_APP_EXIT));
  EXPECT_TRUE(PumpUntil([&] { return !frame.isVisible(); }, 5000));
}

// The unit as its README line plays it comes back to stand-by after every
// cycle, stop and self check, so that the next one can follow.
TEST_F(KdxJourneyTest, CyclesAStopAndASelfCheckFollowEachOther) {
  unit->WithEngine([](kdxsim::UnitEngine& e) {
    auto& p = e.parameters();
    p.samplingTime = p.postSamplingTime = p.desorptionTime = p.injectionTime = 10;
    p.cleaningTime = p.coolingTime = 10;  // 6 s a cycle at speed 10
    return 0;
  });
  op.ExpectBox(IDS_DEVICE_FOUND, QMessageBox::Ok);
  ASSERT_TRUE(app.InitInstance());
  CMainFrame& frame = *app.MainFrame();
  Finish();
  auto standby = [&] { return frame.Document().Status() == IDS_STATUS_STANDBY; };
  ASSERT_TRUE(PumpUntil(standby));

  for (int cycle = 1; cycle <= 2; ++cycle) {
    ASSERT_TRUE(Choose(ID_START)) << "Start is greyed before cycle " << cycle;
    ASSERT_TRUE(PumpUntil([&] { return frame.Document().Status() == IDS_STATUS_CYCLE; })) << cycle;
    ASSERT_TRUE(PumpUntil(standby, 30000)) << "cycle " << cycle << " did not end in stand-by";
  }
  const std::vector<std::string> log = ShownLog(frame);
  EXPECT_EQ(std::count(log.begin(), log.end(), LoadString(61209)), 3)
      << "stand-by only at the start and after each cycle";

  // A stop during a cycle.
  ASSERT_TRUE(Choose(ID_START));
  ASSERT_TRUE(PumpUntil([&] { return frame.Document().Status() == IDS_STATUS_CYCLE; }));
  op.ExpectBox(IDS_CONFIRM_STOP, QMessageBox::Yes);
  ASSERT_TRUE(Choose(ID_STOP));
  Finish();
  ASSERT_TRUE(PumpUntil(standby, 10000)) << "the stop left the unit out of stand-by";

  // Two self checks in a row, then a cycle again.
  for (int check = 1; check <= 2; ++check) {
    ASSERT_TRUE(Choose(ID_SELF_CHECK_START)) << "self check " << check << " greyed";
    ASSERT_TRUE(PumpUntil([&] { return frame.Document().Status() != IDS_STATUS_STANDBY; })) << check;
    EXPECT_GT(frame.ListView()->List()->topLevelItemCount(), 0) << "self check rows";
    ASSERT_TRUE(PumpUntil(standby, 30000)) << "self check " << check << " did not end in stand-by";
  }
  EXPECT_TRUE(Logged(frame, 61235));
  EXPECT_TRUE(Choose(ID_START));
  velmora::testing::SaveWidgetPng(&frame, "journey5_cycles_and_checks");
}

}  // namespace
}  // namespace kdx
