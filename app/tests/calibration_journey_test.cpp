// A calibration as an operator makes it, from the menu to the instrument:
// the calibration command opens the browser, the operator opens a
// calibration file and picks a calibration; the values dialog shows the
// factors next to the instrument's, OK stores them in the instrument, and
// the browser, back again, shows them as the instrument's values on the next
// pass. A calibration with a run measures on the instrument, the values
// dialog shows the factors computed from the run, OK stores them and puts the
// instrument's method back. Cancel in either dialog, or at the question
// whether to save the last run before the next one, leaves the instrument's
// factors and method as they were.
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <cmath>
#include <fstream>
#include <map>

#include "controls/app_profile.h"
#include "app/tests/operator_fixture.h"
#include "instruments/calibration.h"
#include "instruments/ui/calibration_browser.h"
#include "instruments/ui/calibration_values_dialog.h"
#include "platform/c_locale.h"
#include "platform/qt/language_library.h"
#include "tools/instrument-sim/wire.h"

using namespace operatortest;

namespace {

constexpr UINT kCalibrate = 32877;
constexpr int kOpen = 1510;
constexpr int kTake = 1590;
constexpr int kFactorIds[10] = {1591, 1592, 1593, 1594, 1595, 1596, 1597, 1598, 1599, 1600};
constexpr int kDeviceIds[10] = {1572, 1582, 1583, 1584, 1585, 1586, 1587, 1588, 1589, 1551};

// The instrument corrects sensors 1 to 5 as ratio signals and 6 to 10 with
// divisors: each correction type holds 0 for the sensors of the other.
const std::vector<float> kFormerRatio = {1.1f, 0.9f, 1.0f, 1.2f, 0.95f, 0, 0, 0, 0, 0};
const std::vector<float> kFormerDivisor = {0, 0, 0, 0, 0, 1.75f, 2.5f, 0.75f, 1.0f, 3.0f};

// Ratio references for the values taken as they stand (sensor 3 is not
// calibrated), and for the run the divisor sensors' signals are brought to
// these shares of their zero values.
const double kReferences[10] = {1.25, 0.8, 0, 2.0, 1.5, 0, 0, 0, 0, 0};
const double kRunShares[10] = {0, 0, 0, 0, 0, 1.2, 0.9, 1.1, 1.3, 0.8};

// The method parameters the calibration run changes and must give back.
const int kMethodCodes[] = {1, 2, 3, 4, 5, 7, 16, 17, 21, 33, 34, 35, 64, 65, 66, 67, 68, 69, 72, 73, 79, 80, 81};

std::string CalibrationFile(const std::vector<double>& runReferences) {
  std::string text;
  auto references = [&text](const double* r) {
    for (int i = 0; i < 10; ++i) text += platform::CFormat("ReferenceValue%i = %g\n", i + 1, r[i]);
  };
  text += "[Calibration1]\nCalibrationName = Reference set A\n"
          "Description = Factors taken from the reference values\nCalibrationType = 1\n";
  references(kReferences);
  text += "[Calibration2]\nCalibrationName = Ethanol 10 ppm\nDescription = A run of ethanol at 10 ppm\n"
          "CalibrationType = 2\nSubstanceName = Ethanol\nSubstanceConcentration = 10 ppm\n"
          "SampleInterval = 0.2\nMeasurementTime = 12\nZeroPointCount = 1\nPreSamplingTime = 2\n"
          "FlushTime = 0\nChamberFlow = 300\nInjectionFlow = 250\nFirst = 4\nLast = 10\n";
  references(runReferences.data());
  return text;
}

QString FactorText(double v) { return v == 0 ? QStringLiteral("0") : QString::fromStdString(platform::CFormat("%.4f", v)); }

// Answers the modal dialogs in the order the operator meets them: each step
// waits for a dialog of its kind to be the active modal one. A dialog that
// no step expects is closed after a while and recorded.
class DialogScript {
 public:
  struct Step {
    std::function<bool(QWidget*)> is;
    std::function<void(QWidget*)> act;
  };
  DialogScript() {
    timer_.setInterval(30);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }
  template <class T>
  void Then(std::function<void(T*)> act) {
    steps_.push_back({[](QWidget* w) { return qobject_cast<T*>(w) != nullptr; },
                      [act](QWidget* w) { act(qobject_cast<T*>(w)); }});
  }
  bool done() const { return steps_.empty(); }
  std::vector<std::string> unexpected;

 private:
  void Poll() {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || !w->isVisible()) return;
    // A dialog handed to a step is never handed to the next one: the timer
    // fires again before the step acts on a busy machine, and while it acts
    // (an action that processes events before its click).
    if (w != taken_ && !steps_.empty() && steps_.front().is(w)) {
      Step step = steps_.front();
      steps_.pop_front();
      waited_ = 0;
      taken_ = w;
      // Outside this timer's slot: an action that opens a dialog of its own
      // runs a nested loop in which the timer must go on firing.
      QPointer<QWidget> target(w);
      QTimer::singleShot(0, [step, target] {
        if (target) step.act(target);
      });
      return;
    }
    if (++waited_ < 150) return;  // about 5 s
    waited_ = 0;
    unexpected.push_back(w->metaObject()->className() + std::string(" ") + w->windowTitle().toStdString());
    if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
  }
  QTimer timer_;
  std::deque<Step> steps_;
  int waited_ = 0;
  QPointer<QWidget> taken_;
};

void Click(QWidget* dialog, int id) {
  auto* b = qobject_cast<QAbstractButton*>(platform::DialogItem(dialog, id));
  ASSERT_NE(b, nullptr) << id;
  ASSERT_TRUE(b->isVisible() && b->isEnabled()) << id;
  b->click();
}

QString Field(QWidget* dialog, int id) {
  auto* e = qobject_cast<QLineEdit*>(platform::DialogItem(dialog, id));
  return e ? e->text() : QStringLiteral("<none>");
}

// The operator's answers to "save the measurement first?", in turn; every
// other box goes on to the services below.
class SavingAnswers : public platform::qt::QtUiServices {
 public:
  explicit SavingAnswers(std::deque<int> answers)
      : answers_(std::move(answers)), previous_(platform::InstallUiServices(this)) {}
  ~SavingAnswers() override { platform::InstallUiServices(previous_); }
  int MessageBox(const platform::MessageBoxRequest& r) override {
    if (r.stringId != kSaveMeasurement || answers_.empty()) return previous_->MessageBox(r);
    const int answer = answers_.front();
    answers_.pop_front();
    return answer;
  }
  int ShowErrorBox(const platform::MessageBoxRequest& r) override { return previous_->ShowErrorBox(r); }
  bool done() const { return answers_.empty(); }

 private:
  static constexpr UINT kSaveMeasurement = 4095;
  std::deque<int> answers_;
  platform::UiServices* previous_;
};

class CalibrationJourney : public OperatorTest {
 protected:
  void SetUp() override { Prepare(0); }
  // The instrument's simulator with SERIAL (0: one that drives its own run),
  // its factors those above, and the program started on it.
  void Prepare(int serial, const std::function<void(const std::vector<double>&)>& profile = {}) {
    g_nLastCalibrationSel = 0;
    StartInstrument(serial, 20);
    const std::vector<double> zeros = sim->WithEngine([](instrument_sim::Engine& e) { return e.ZeroValues(); });
    if (profile) profile(zeros);
    for (int c = 0; c < 10; ++c) runReferences.push_back(std::round(zeros[c] * kRunShares[c]));
    calFile = velmora::testing::TestDir() + "/calibrations.mtd";
    std::ofstream(calFile) << CalibrationFile(runReferences);
    sim->WithEngine([](instrument_sim::Engine& e) {
      e.Feed(instrument_sim::wire::FactorWriteCommand(1, kFormerRatio));
      e.Feed(instrument_sim::wire::FactorWriteCommand(2, kFormerDivisor));
      e.TakeOutput();
      return 0;
    });
    StartProgram();
    ASSERT_TRUE(frame->m_bInstrumentPresent);
  }
  std::vector<float> Factors(int type) {
    return sim->WithEngine([type](instrument_sim::Engine& e) { return e.Factors(type); });
  }
  std::map<int, std::uint32_t> Method() {
    return sim->WithEngine([](instrument_sim::Engine& e) {
      std::map<int, std::uint32_t> m;
      for (int code : kMethodCodes) m[code] = e.Parameter(code);
      return m;
    });
  }
  // Runs the calibration command until the script is played out and the
  // browser has been cancelled; within the test's time limit, so that a
  // failure is reported with its boxes.
  void Calibrate(DialogScript& script) {
    ASSERT_TRUE(Command(kCalibrate));
    ASSERT_TRUE(PumpUntil([&] { return script.done() && !QApplication::activeModalWidget(); }, 90))
        << "dialogs left unanswered; boxes " << ui.all();
    PumpUntil([] { return false; }, 1);  // nothing asks for the browser again
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(script.unexpected.empty()) << script.unexpected.front();
    EXPECT_TRUE(ui.boxes().empty()) << ui.all();
  }

  std::string calFile;
  std::vector<double> runReferences;
};

// The browser, opened on the operator's file: picks entry ROW and presses OK.
void PickCalibration(CDlgCalibrationBrowser* dlg, int row, const std::string& png) {
  ASSERT_GT(dlg->List()->count(), row);
  dlg->List()->setCurrentRow(row);
  QCoreApplication::processEvents();
  if (!png.empty()) velmora::testing::SaveWidgetPng(dlg, png);
  Click(dlg, IDOK);
}

}  // namespace

TEST_F(CalibrationJourney, ValuesFromTheReferencesAreStoredInTheInstrumentAndShownOnTheNextPass) {
  DialogScript script;
  // The first browser knows no file: the operator opens the calibration file.
  script.Then<CDlgCalibrationBrowser>([](CDlgCalibrationBrowser* dlg) {
    EXPECT_EQ(dlg->List()->count(), 0);
    Click(dlg, kOpen);
  });
  script.Then<QFileDialog>([this](QFileDialog* dlg) {
    // The operator types the file's name and presses Open.
    auto* name = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(QString::fromStdString(calFile));
    static_cast<QDialog*>(dlg)->accept();
  });
  script.Then<CDlgCalibrationBrowser>([](CDlgCalibrationBrowser* dlg) {
    EXPECT_EQ(dlg->List()->count(), 2);
    EXPECT_TRUE(dlg->windowTitle().contains("calibrations.mtd")) << dlg->windowTitle().toStdString();
    PickCalibration(dlg, 0, "journey4_browser");
  });
  // The factors are the references, next to what the instrument holds.
  script.Then<CDlgCalibrationValues>([](CDlgCalibrationValues* dlg) {
    velmora::testing::SaveWidgetPng(dlg, "journey4_values");
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(Field(dlg, kFactorIds[i]), FactorText(kReferences[i])) << i;
      EXPECT_EQ(Field(dlg, kDeviceIds[i]), FactorText(kFormerRatio[i])) << i;
    }
    qobject_cast<QLineEdit*>(platform::DialogItem(dlg, kFactorIds[1]))->setText("0.8125");  // the operator's own
    Click(dlg, IDOK);
  });
  // Back again on the same file and entry: the instrument now holds the
  // accepted values. Cancel here changes nothing.
  script.Then<CDlgCalibrationBrowser>([](CDlgCalibrationBrowser* dlg) {
    EXPECT_EQ(dlg->List()->currentRow(), 0);
    PickCalibration(dlg, 0, "");
  });
  script.Then<CDlgCalibrationValues>([](CDlgCalibrationValues* dlg) {
    for (int i = 0; i < 10; ++i)
      EXPECT_EQ(Field(dlg, kDeviceIds[i]), FactorText(i == 1 ? 0.8125 : kReferences[i])) << i;
    Click(dlg, kTake);
    qobject_cast<QLineEdit*>(platform::DialogItem(dlg, kFactorIds[0]))->setText("7");
    Click(dlg, IDCANCEL);
  });
  script.Then<CDlgCalibrationBrowser>([](CDlgCalibrationBrowser* dlg) { Click(dlg, IDCANCEL); });
  const auto method = Method();
  Calibrate(script);

  std::vector<float> stored(kReferences, kReferences + 10);
  stored[1] = 0.8125f;
  EXPECT_EQ(Factors(1), stored);
  EXPECT_EQ(Factors(2), kFormerDivisor);
  EXPECT_EQ(Method(), method);
  EXPECT_EQ(velmora::controls::GetProfileString("Dialogs\\BrowseCalibration", "LastCalibrationFile", ""), calFile);
  EXPECT_EQ(g_bCalibrationRun, 0);
}

TEST_F(CalibrationJourney, ARunOnTheInstrumentGivesTheFactorsAndItsMethodComesBack) {
  velmora::controls::WriteProfileString("Dialogs\\BrowseCalibration", "LastCalibrationFile", calFile);
  g_nLastCalibrationSel = 1;
  const auto method = Method();
  std::vector<double> expected;
  DialogScript script;
  script.Then<CDlgCalibrationBrowser>([](CDlgCalibrationBrowser* dlg) {
    EXPECT_EQ(dlg->List()->currentRow(), 1);
    PickCalibration(dlg, 1, "journey4_browser_run");
  });
  // At the end of the run: the factors from the run's samples 4 to 10.
  script.Then<CDlgCalibrationValues>([this, &expected](CDlgCalibrationValues* dlg) {
    velmora::testing::SaveWidgetPng(dlg, "journey4_values_run");
    EXPECT_EQ(g_bMessungRunning, 0);
    ASSERT_GE(g_nSamples, 10);
    for (int c = 1; c <= 10; ++c) {
      double sum = 0;
      for (int s = 4; s <= 10; ++s) sum += g_pMessDaten->GetAt(s, c);
      const double m = sum / 7;
      const double r = runReferences[c - 1];
      expected.push_back(r == 0 ? 0 : (r - 1) / (m - 1));
      EXPECT_EQ(Field(dlg, kFactorIds[c - 1]), FactorText(expected.back())) << c;
      EXPECT_EQ(Field(dlg, kDeviceIds[c - 1]), FactorText(kFormerDivisor[c - 1])) << c;
    }
    Click(dlg, IDOK);
  });
  // The next pass: asked to save the first run's measurement, the operator
  // cancels, so no run starts; the pass after that measures without saving,
  // and its values are cancelled.
  SavingAnswers saving({IDCANCEL, IDNO});
  script.Then<CDlgCalibrationBrowser>([](CDlgCalibrationBrowser* dlg) { PickCalibration(dlg, 1, ""); });
  script.Then<CDlgCalibrationBrowser>([this, &saving](CDlgCalibrationBrowser* dlg) {
    EXPECT_FALSE(saving.done());
    EXPECT_EQ(Factors(1), kFormerRatio) << "the instrument's own factors are back at once";
    PickCalibration(dlg, 1, "");
  });
  script.Then<CDlgCalibrationValues>([](CDlgCalibrationValues* dlg) { Click(dlg, IDCANCEL); });
  script.Then<CDlgCalibrationBrowser>([](CDlgCalibrationBrowser* dlg) { Click(dlg, IDCANCEL); });
  Calibrate(script);
  EXPECT_TRUE(saving.done());

  ASSERT_EQ(expected.size(), 10u);
  const std::vector<float> stored = Factors(2);
  ASSERT_EQ(stored.size(), 10u);
  // As the dialog showed them, to four decimals, then held as floats.
  for (int c = 0; c < 10; ++c) {
    const double shown = std::round(expected[c] * 1e4) / 1e4;
    EXPECT_NEAR(stored[c], shown, 1e-6 + 1e-6 * std::abs(shown)) << c;
  }
  EXPECT_EQ(Factors(1), kFormerRatio);
  EXPECT_EQ(Method(), method) << "the instrument's method after the calibration runs";
  EXPECT_EQ(g_bCalibrationRun, 0);
}

// The program clocks this instrument's runs: the calibration's run still
// measures with the calibration's method, its 12 samples in a file that
// carries that method, and the factors come from its samples 4 to 10.
class PcClockedCalibrationJourney : public CalibrationJourney {
 protected:
  // The zero values in the profile lie below the sensors' values, so that
  // the signals of the run (zero value over value) are 0.9, not 1.
  void SetUp() override {
    Prepare(31017, [this](const std::vector<double>& zeros) {
      for (int c = 1; c <= 10; ++c)
        PutText(kDefaultSettingsKey, ("dnull" + std::to_string(c)).c_str(), std::to_string(0.9 * zeros[c - 1]));
    });
  }
};

TEST_F(PcClockedCalibrationJourney, TheRunTakesTheCalibrationsMethod) {
  velmora::controls::WriteProfileString("Dialogs\\BrowseCalibration", "LastCalibrationFile", calFile);
  g_nLastCalibrationSel = 1;
  const float ownTime = g_Method.m_fMeasurementTime;
  const int ownFirst = g_Method.m_nFirst;
  int samples = -1;
  std::string file, text;
  DialogScript script;
  script.Then<CDlgCalibrationBrowser>([](CDlgCalibrationBrowser* dlg) { PickCalibration(dlg, 1, ""); });
  script.Then<CDlgCalibrationValues>([&](CDlgCalibrationValues* dlg) {
    samples = g_nSamples;
    file = g_szMessFile;
    std::ifstream in(file, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    for (int c = 1; c <= 10; ++c) {
      double sum = 0;
      for (int s = 4; s <= 10; ++s) sum += g_pMessDaten->GetAt(s, c);
      const double m = sum / 7;
      const double r = runReferences[c - 1];
      EXPECT_EQ(Field(dlg, kFactorIds[c - 1]), FactorText(r == 0 ? 0 : (r - 1) / (m - 1))) << c;
    }
    Click(dlg, IDCANCEL);
  });
  script.Then<CDlgCalibrationBrowser>([](CDlgCalibrationBrowser* dlg) { Click(dlg, IDCANCEL); });
  Calibrate(script);
  EXPECT_EQ(samples, 12);
  EXPECT_EQ(g_Method.m_fMeasurementTime, ownTime) << "the program's own method is back";
  EXPECT_EQ(g_Method.m_nFirst, ownFirst);
  EXPECT_NE(text.find("MeasurementTime = 12"), std::string::npos) << file << "\n" << text.substr(0, 600);
  EXPECT_NE(text.find("PreSamplingTime = 2"), std::string::npos);
  EXPECT_NE(text.find("ChamberFlow = 300"), std::string::npos);
  EXPECT_EQ(Factors(2), kFormerDivisor);
  EXPECT_EQ(g_bCalibrationRun, 0);
}
