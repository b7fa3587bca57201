// The rules and the dialogs of methods, self check and heater.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QTabWidget>
#include <fstream>
#include <iterator>

#include "kdx-terminal/kdx_app.h"
#include "kdx-terminal/kdx_dialogs.h"
#include "kdx-terminal/tests/kdx_texts.h"
#include "kdx-terminal/unit_protocol.h"
#include "platform/language.h"
#include "platform/qt/language_library.h"
#include "platform/qt/testing/qt_test_support.h"
#include "platform/testing/recording_ui_services.h"
#include "platform/testing/test_support.h"

namespace kdx {
namespace {

using velmora::testing::RecordingUiServices;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, so a search in the result then fails the test.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The phase times of the method "default" (600 s in all).
CKdxMethodParams DefaultTimes() {
  CKdxMethodParams m;
  m.samplingTime = 30;
  m.postSamplingTime = 30;
  m.desorptionTime = 110;
  m.injectionTime = 60;
  m.cleaningTime = 60;
  m.coolingTime = 310;
  return m;
}

TEST(KdxMethodRules, TablesOfTheDialogs) {
  struct Temps {
    int s, d, i, c;
    bool ok;
  };
  // Equal desorption and injection temperatures pass, but sampling must stay strictly below
  // desorption, so 200, 200, 200, 220 fails on its first pair. The second row fails at injection
  // against cleaning, the fourth at desorption against injection.
  for (const Temps t : {Temps{25, 200, 200, 220, true}, Temps{25, 200, 210, 200, false},
                        Temps{200, 200, 200, 220, false}, Temps{25, 210, 200, 220, false}})
    EXPECT_EQ(TemperaturesInOrder(t.s, t.d, t.i, t.c), t.ok) << t.s << " " << t.d << " " << t.i << " " << t.c;

  CKdxMethodParams m = DefaultTimes();
  EXPECT_EQ(MinimumCycleMinutes(m), 10);
  // One second over ten full minutes already costs an eleventh: (601 + 59) / 60 = 11.
  m.coolingTime = 311;
  EXPECT_EQ(MinimumCycleMinutes(m), 11);
  EXPECT_EQ(SuggestedDesorptionSeconds(200), 105);
  EXPECT_EQ(SuggestedCoolingSeconds(220), 309);

  // The units digit is autostart, the tens digit the wait for ready. The four values cover both
  // boxes in every combination, there and back.
  const std::tuple<int, bool, bool> autostart[] = {{0, false, false}, {1, true, false}, {10, false, true}, {11, true, true}};
  for (const auto& [value, a, w] : autostart) {
    bool ga = false, gw = false;
    AutostartBoxes(value, &ga, &gw);
    EXPECT_EQ(ga, a) << value;
    EXPECT_EQ(gw, w) << value;
    EXPECT_EQ(AutostartValue(a, w), value);
  }

  EXPECT_EQ(GroupBoxState(0xFC), 2);
  EXPECT_EQ(GroupBoxState(0xFF), 2);
  EXPECT_EQ(GroupBoxState(0x03), 0);
  EXPECT_EQ(GroupBoxState(0x18), 1);
  // States 2 and 0 ignore the mix 0x18; state 1 hands it back, which lets the select-all box
  // return to it.
  EXPECT_EQ(ApplyGroupBox(2, 0x18), 0xFC);
  EXPECT_EQ(ApplyGroupBox(0, 0x18), 0x00);
  EXPECT_EQ(ApplyGroupBox(1, 0x18), 0x18);
}

class KdxDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { Use(LANG_ENGLISH); }
  void TearDown() override {
    platform::SetResourceLibrary(nullptr);
    UseEnglishTexts();
    // The method dialog test installs a runner that holds a reference to its local list of names,
    // so the runner must not outlive that test.
    SetDialogRunner(nullptr);
  }
  // ASSERT_TRUE returns from this function alone: a test body that calls it goes on after a failed
  // load, with the failure recorded and the previous library still set.
  void Use(WORD language) {
    auto loaded = platform::LanguageLibrary::Load(KdxBundleName(language),
                                                  QString::fromStdString(velmora::testing::BinDir()));
    ASSERT_TRUE(loaded.library) << loaded.message;
    platform::SetResourceLibrary(std::move(loaded.library));
  }
  static void Shot(velmora::controls::CTemplateDialog& d, const std::string& name) {
    d.Dialog()->adjustSize();
    d.Dialog()->show();
    velmora::testing::SaveWidgetPng(d.Dialog(), name);
    d.Dialog()->hide();
  }
  RecordingUiServices ui;
};

TEST_F(KdxDialogTest, PhasePageShowsItsTextsAndChecksBoundsAndTemperatures) {
  CPropDurations page;
  CKdxMethodParams m = DefaultTimes();
  m.samplingTemperature = 25;
  m.desorptionTemperature = 200;
  m.injectionTemperature = 200;
  m.cleaningTemperature = 220;
  page.Load(m);
  auto text = [&](int id) { return qobject_cast<QLabel*>(platform::DialogItem(page.Widget(), id))->text(); };
  // Load also fills the derived labels: 600 s of phases make 10 min, desorption at 200 suggests
  // 200 / 2 + 5 = 105 s, and cleaning at 220 suggests 94 + 215 = 309 s.
  EXPECT_EQ(text(1054), "min. Cycle time:        10 min");
  EXPECT_EQ(text(1066), "[105 s]");
  EXPECT_EQ(text(1067), "[309 s]");
  EXPECT_TRUE(page.Leave());
  EXPECT_EQ(ui.count(), 0u);

  page.SetValue(1003, 30);  // desorption time below 31
  EXPECT_FALSE(page.Leave());
  EXPECT_EQ(ui.last().stringId, 61300u);
  // rfind from position 0 can match only at the very start, so this checks that the message begins
  // with the field's name.
  EXPECT_EQ(ui.last().text.rfind("Desorption time [s]:\n", 0), 0u) << ui.last().text;  // names its field
  page.SetValue(1003, 110);
  // Text that is no number holds the page just as a value out of range does. The field is set back
  // afterwards so that the next check meets the temperatures alone.
  page.Edit(1001)->setText("x");
  EXPECT_FALSE(page.Leave());
  page.SetValue(1001, 30);

  // Both values lie within their bounds (250 and 280), but 210 before 200 breaks the temperature
  // order. That is a question, not a refusal: No stays on the page, Yes leaves with the values as
  // typed.
  page.SetValue(1009, 210);
  page.SetValue(1010, 200);
  ui.QueueAnswer(IDNO);
  EXPECT_FALSE(page.Leave());
  EXPECT_EQ(ui.last().stringId, 61274u);
  ui.QueueAnswer(IDYES);
  EXPECT_TRUE(page.Leave());
  CKdxMethodParams back;
  page.Store(back);
  EXPECT_EQ(back.cleaningTemperature, 200);
}

TEST_F(KdxDialogTest, ModesPageMapsAutostartAndChecksTheCycleTimeWithoutWriting) {
  CKdxSettings settings;
  CPropModi page;
  CKdxMethodParams m;
  // Both digits are set, so 1025 (autostart) and 1078 (wait for ready) start checked; clearing
  // 1025 takes away the units digit and leaves 10.
  m.autoStart = 11;
  m.cyclicOperation = 1;
  m.cycleTime = 5;
  page.Load(m);
  EXPECT_TRUE(page.Box(1025)->isChecked());
  EXPECT_TRUE(page.Box(1078)->isChecked());
  EXPECT_TRUE(page.Edit(1015)->isEnabled());
  page.Box(1025)->setChecked(false);
  CKdxMethodParams stored;
  page.Store(stored);
  EXPECT_EQ(stored.autoStart, 10);

  const CKdxMethodParams phases = DefaultTimes();
  CKdxMethodParams before;
  settings.ReadMethod(before);
  // The page holds a cycle of 5 min while the phases passed in need 600 s, so Leave refuses and
  // the message names the minimum, 10.
  EXPECT_FALSE(page.Leave(phases));
  EXPECT_EQ(ui.last().stringId, 61270u);
  EXPECT_EQ(ui.last().text, FormatString(61270, 10));
  CKdxMethodParams after;
  settings.ReadMethod(after);
  EXPECT_EQ(after.samplingTime, before.samplingTime) << "nothing written before the operator's answer";
  page.SetValue(1015, 10);
  EXPECT_TRUE(page.Leave(phases));
  // This box governs the cycle time field: 1015 was enabled with cyclicOperation at 1 and must be
  // disabled once the box is cleared.
  page.Box(1014)->setChecked(false);
  EXPECT_FALSE(page.Edit(1015)->isEnabled());
}

TEST_F(KdxDialogTest, MethodDialogAddsRenamesDeletesExportsAndImports) {
  CKdxSettings settings;
  CKdxMethodParams record;
  // Each name prompt takes the next entry: two adds, then two renames. A further prompt would call
  // front() on an empty vector, so a new add or rename needs its own entry here.
  std::vector<std::string> names = {"Fresh", "fresh", "Fresh", "Renamed"};
  // Stands in for the modal loop: it fills in the name and presses OK at once. The cast holds only
  // while name dialogs are the sole ones run this way in the test.
  SetDialogRunner([&](velmora::controls::CTemplateDialog& d) {
    auto& nameDlg = static_cast<CDlgKdxName&>(d);
    d.Create();
    d.OnInitDialog();
    nameDlg.SetName(names.front());
    names.erase(names.begin());
    d.OnOK();
    return d.Result();
  });
  CDlgKdxMethods dlg(settings, record, 3.1f);
  ASSERT_TRUE(dlg.Create());
  ASSERT_TRUE(dlg.OnInitDialog());
  EXPECT_EQ(dlg.Title(), "Device and processing parameters: default (connected)");
  EXPECT_TRUE(dlg.Durations()->Edit(1001)->isReadOnly()) << "default is read-only";
  auto greyed = [](QLineEdit* e) { return e->palette().color(QPalette::Base) == e->palette().color(QPalette::Window); };
  EXPECT_TRUE(greyed(dlg.Durations()->Edit(1001))) << "and looks it";
  EXPECT_TRUE(greyed(dlg.Modes()->Edit(1011)));
  Shot(dlg, "kdx_dialog_methods_en");

  dlg.OnAdd();  // "Fresh"
  std::string active;
  settings.GetActiveConfig(&active);
  EXPECT_EQ(active, "Fresh");
  EXPECT_FALSE(dlg.Durations()->Edit(1001)->isReadOnly());
  EXPECT_FALSE(greyed(dlg.Durations()->Edit(1001)));
  EXPECT_EQ(dlg.Title(), "Device and processing parameters: Fresh");
  dlg.OnAdd();  // "fresh": the same name in other letters
  EXPECT_EQ(ui.last().stringId, IDS_METHOD_EXISTS);
  // Emptying the record lets the count below prove that the rename itself raised a message, not
  // the refused add before it.
  ui.Clear();
  dlg.OnRename();  // to its own name
  ASSERT_GT(ui.count(), 0u);
  EXPECT_EQ(ui.last().stringId, 61276u);
  dlg.OnRename();  // to "Renamed"
  settings.GetActiveConfig(&active);
  EXPECT_EQ(active, "Renamed");
  EXPECT_FALSE(settings.MethodExists("Fresh"));

  // A changed page is offered for saving when another method is chosen.
  dlg.Durations()->Edit(1001)->setText("77");
  // setText does not emit textEdited, which Qt keeps for typing, so the signal is sent by hand to
  // make the page count as changed.
  emit dlg.Durations()->Edit(1001)->textEdited("77");
  // Queued first, because the question comes up while setCurrentRow is still running.
  ui.QueueAnswer(IDYES);
  auto* list = qobject_cast<QListWidget*>(dlg.Item(1030));
  ASSERT_EQ(list->count(), 2);
  list->setCurrentRow(0);  // default
  EXPECT_EQ(ui.last().stringId, 61248u);
  settings.GetActiveConfig(&active);
  EXPECT_EQ(active, "default");
  // Choosing row 0 made "default" active; the other method has to be active again before its saved
  // record is read.
  settings.SetActiveConfig("Renamed");
  CKdxMethodParams saved;
  settings.ReadMethod(saved);
  EXPECT_EQ(saved.samplingTime, 77);

  const std::string file = velmora::testing::TestDir() + "/m.red";
  dlg.SetFileAsker([&](bool) { return file; });
  // The folder does not exist, so the file cannot be created and the export has to report it.
  dlg.SetFileAsker([&](bool) { return velmora::testing::TestDir() + "/no/such/dir/m.red"; });
  dlg.OnExport();
  EXPECT_EQ(ui.last().stringId, 61302u);
  // Export offers unsaved changes for saving first: the file holds them.
  dlg.Durations()->Edit(1001)->setText("66");
  emit dlg.Durations()->Edit(1001)->textEdited("66");
  dlg.SetFileAsker([&](bool) { return file; });
  ui.QueueAnswer(IDYES);
  dlg.OnExport();
  EXPECT_EQ(ui.last().stringId, 61248u);
  EXPECT_NE(ReadText(file).find("Sammelzeit=66"), std::string::npos) << ReadText(file);
  ui.QueueAnswer(IDYES);
  list->setCurrentRow(1);  // Renamed
  ui.QueueAnswer(IDYES);
  // The import brings back what this deletes, so the export above has to come first: its file is
  // then the source of the method.
  dlg.OnDelete();
  EXPECT_FALSE(settings.MethodExists("Renamed"));
  dlg.OnImport();
  EXPECT_TRUE(settings.MethodExists("Renamed"));
  dlg.OnOK();
  EXPECT_EQ(dlg.Result(), IDOK);

  Use(LANG_GERMAN);
  CDlgKdxMethods de(settings, record, 2.4f);
  ASSERT_TRUE(de.Create());
  de.OnInitDialog();
  EXPECT_TRUE(de.Title().startsWith("Gerät - Betriebsparameter: "));
  Shot(de, "kdx_dialog_methods_de");
  qobject_cast<QTabWidget*>(de.Item(1038))->setCurrentIndex(1);
  Shot(de, "kdx_dialog_methods_modes_de");
}

TEST_F(KdxDialogTest, NameDialogNeedsACharacter) {
  CDlgKdxName dlg(61246, 61247, "");
  ASSERT_TRUE(dlg.Create());
  dlg.OnInitDialog();
  EXPECT_EQ(dlg.Dialog()->windowTitle(), "Name of method");
  // An empty name gives a message and leaves the dialog open, so the same dialog can take a name
  // and be confirmed below.
  dlg.OnOK();
  EXPECT_FALSE(dlg.IsEnded());
  EXPECT_EQ(ui.last().stringId, 61243u);
  dlg.SetName("Neu");
  dlg.OnOK();
  EXPECT_EQ(dlg.Name(), "Neu");
  Shot(dlg, "kdx_dialog_name_en");
}

TEST_F(KdxDialogTest, SelfCheckBoxesLampsAndTheSelectAllCycle) {
  for (WORD language : {LANG_ENGLISH, LANG_GERMAN}) {
    Use(language);
    // Selected: power supply (passed), detector line (failed); power on: all.
    CPropKdxSfc dlg(0x80 | 0x10, 0x80 | 0x10, 0xFC);
    ASSERT_TRUE(dlg.Create());
    dlg.OnInitDialog();
    auto lamp = [&](int k) { return dlg.Item(1041 + k)->property("lamp").toUInt(); };
    // 156 is the lamp of the passed test and 157 that of the failed one: the detector line needs
    // 0x18 in the result, but 0x90 holds just 0x10 of it. 155 belongs to a test that is not
    // selected.
    EXPECT_EQ(lamp(0), 156u);
    EXPECT_EQ(lamp(1), 157u);
    EXPECT_EQ(lamp(3), 155u);
    auto* all = qobject_cast<QCheckBox*>(dlg.Item(1032));
    EXPECT_EQ(all->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(qobject_cast<QCheckBox*>(dlg.Item(1033))->checkState(), Qt::Checked);
    Shot(dlg, language == LANG_GERMAN ? "kdx_dialog_self_check_de" : "kdx_dialog_self_check_en");
    // Qt steps a three-state box from partial to checked, cleared and partial again. These are
    // states 2, 0 and 1 of ApplyGroupBox, so the third click must restore 0x90.
    all->click();  // partial -> checked: all six
    EXPECT_EQ(dlg.ShownSelection(0), 0xFC);
    all->click();  // -> cleared
    EXPECT_EQ(dlg.ShownSelection(0), 0x00);
    all->click();  // -> the mix again
    EXPECT_EQ(dlg.ShownSelection(0), 0x90);
    // The heater is bit 0x04, so the mix 0x90 becomes 0x94.
    qobject_cast<QCheckBox*>(dlg.Item(1024))->click();  // heater
    EXPECT_EQ(dlg.ShownSelection(0), 0x94);
    EXPECT_TRUE(dlg.IsChanged());
    // ShownSelection follows the boxes while the dialog is open; Selection is checked after OK has
    // taken them over. The power-on group was not touched and keeps 0xFC.
    dlg.OnOK();
    EXPECT_EQ(dlg.Selection(), 0x94);
    EXPECT_EQ(dlg.PowerOn(), 0xFC);
  }
}

TEST_F(KdxDialogTest, HeaterDialogFollowsTheFirmwareAndItsBounds) {
  for (WORD language : {LANG_ENGLISH, LANG_GERMAN}) {
    Use(language);
    // 2.3 and 2.4 lie on either side of the change: the older firmware has 1055 enabled and 1061
    // disabled, the newer one the reverse.
    CDlgKdxHeater old(2.3f);
    old.values[0] = 100.0;
    ASSERT_TRUE(old.Create());
    old.OnInitDialog();
    EXPECT_FALSE(old.Item(1061)->isEnabled());
    EXPECT_TRUE(old.Item(1055)->isEnabled());
    CDlgKdxHeater dlg(2.4f);
    dlg.values[CKdxProtocol::kCurveA] = -1.5;
    ASSERT_TRUE(dlg.Create());
    dlg.OnInitDialog();
    EXPECT_TRUE(dlg.Item(1061)->isEnabled());
    EXPECT_FALSE(dlg.Item(1055)->isEnabled());
    Shot(dlg, language == LANG_GERMAN ? "kdx_dialog_heater_de" : "kdx_dialog_heater_en");
    // A value out of range keeps the dialog open, so the field can be corrected and OK pressed
    // again. Curve value -1.5 must come through both attempts unchanged.
    qobject_cast<QLineEdit*>(dlg.Item(1058))->setText("10000");
    dlg.OnOK();
    EXPECT_FALSE(dlg.IsEnded());
    qobject_cast<QLineEdit*>(dlg.Item(1058))->setText("12.5");
    dlg.OnOK();
    EXPECT_TRUE(dlg.IsEnded());
    EXPECT_DOUBLE_EQ(dlg.values[CKdxProtocol::kP], 12.5);
    EXPECT_DOUBLE_EQ(dlg.values[CKdxProtocol::kCurveA], -1.5);
  }
}

}  // namespace
}  // namespace kdx
