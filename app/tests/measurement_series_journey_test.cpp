// A measurement series as an operator makes it: the series command opens the
// list dialog over a named measurement, the operator types two file names,
// each with its comment, and starts; the instrument runs one cycle per file.
// The series writes exactly its two files, each with every sample of its
// measurement phase and the comment typed for it.
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <filesystem>
#include <fstream>
#include <set>

#include "app/tests/operator_fixture.h"
#include "platform/qt/language_library.h"

using namespace operatortest;

namespace {

constexpr UINT kSeries = 32818;
constexpr int kName = 1119, kComment = 1051, kAdd = 1035, kStartButton = 1004;
constexpr int kSamples = 12;

std::string Text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The lines of a section of a measurement file, up to the next heading.
std::vector<std::string> Section(const std::string& text, const std::string& heading) {
  std::vector<std::string> lines;
  std::size_t at = text.find(heading + "\r\n");
  if (at == std::string::npos) return lines;
  at += heading.size() + 2;
  while (at < text.size() && text[at] != '[') {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) break;
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// The sample rows of a measurement file (the rows of its [Data] blocks).
int DataRows(const std::string& text) {
  int rows = 0;
  for (std::size_t at = text.find("[Data]\r\n"); at != std::string::npos; at = text.find("[Data]\r\n", at + 1))
    for (const std::string& line : Section(text.substr(at), "[Data]"))
      if (!line.empty() && line[0] != ';') ++rows;
  return rows;
}

// Runs ACT on the measurement list dialog once it is the active modal one.
class OnListDialog {
 public:
  explicit OnListDialog(std::function<void(QDialog*)> act) : act_(std::move(act)) {
    timer_.setInterval(30);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!d || !d->isVisible() || done || !platform::DialogItem(d, kName) || !platform::DialogItem(d, kStartButton))
        return;
      done = true;
      QPointer<QDialog> target(d);
      QTimer::singleShot(0, [this, target] {
        if (target) act_(target);
      });
    });
    timer_.start();
  }
  bool done = false;

 private:
  std::function<void(QDialog*)> act_;
  QTimer timer_;
};

void AddFile(QDialog* dlg, const QString& name, const QString& comment) {
  auto* edit = qobject_cast<QLineEdit*>(platform::DialogItem(dlg, kName));
  auto* note = qobject_cast<QPlainTextEdit*>(platform::DialogItem(dlg, kComment));
  ASSERT_TRUE(edit && note);
  edit->setText(name);
  note->setPlainText(comment);
  qobject_cast<QAbstractButton*>(platform::DialogItem(dlg, kAdd))->click();
}

class SeriesJourney : public OperatorTest {
 protected:
  void SetUp() override {
    StartInstrument(31017, kSamples);
    StartProgram();
    ASSERT_TRUE(frame->m_bInstrumentPresent);
    // A measurement of the operator's, saved under a name.
    MeasureOnce(kSamples);
    named = SaveSubstances({"named"}).front();
    ASSERT_EQ(g_szMessFile, named);
  }
  std::set<std::string> Files() const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(measDir)) names.insert(e.path().filename().string());
    return names;
  }
  std::string named;
};

}  // namespace

TEST_F(SeriesJourney, OpeningTheDialogAndCancellingKeepsTheNamedMeasurement) {
  const auto rows = Rows();
  const QString title = frame->windowTitle();
  OnListDialog cancel([&](QDialog* dlg) {
    EXPECT_EQ(g_szMessFile, named) << "while the dialog is open";
    EXPECT_EQ(frame->windowTitle(), title);
    dlg->reject();
  });
  ASSERT_TRUE(Command(kSeries));
  EXPECT_TRUE(cancel.done);
  EXPECT_EQ(g_szMessFile, named);
  EXPECT_EQ(frame->windowTitle(), title);
  EXPECT_EQ(Rows(), rows);
}

TEST_F(SeriesJourney, ASeriesWritesItsListedFilesEachWholeWithItsComment) {
  const std::set<std::string> before = Files();
  OnListDialog start([](QDialog* dlg) {
    AddFile(dlg, "alpha", "first gas");
    AddFile(dlg, "beta", "second gas\nsecond line");
    qobject_cast<QAbstractButton*>(platform::DialogItem(dlg, kStartButton))->click();
  });
  ASSERT_TRUE(Command(kSeries));
  ASSERT_TRUE(start.done);
  ASSERT_EQ(g_bMessungRunning, 1) << ui.all();
  ASSERT_TRUE(PumpUntil(
      [this] {
        return g_bMessungRunning == 0 && !sim->WithEngine([](instrument_sim::Engine& e) { return e.Running(); });
      },
      90))
      << ui.all();
  PumpUntil([] { return false; }, 1);

  std::set<std::string> written;
  for (const std::string& f : Files())
    if (!before.count(f)) written.insert(f);
  EXPECT_EQ(written, (std::set<std::string>{"alpha.nos", "beta.nos"}));
  const std::string alpha = Text(measDir + "/alpha.nos"), beta = Text(measDir + "/beta.nos");
  EXPECT_EQ(DataRows(alpha), kSamples);
  EXPECT_EQ(DataRows(beta), kSamples);
  EXPECT_EQ(Section(alpha, "[Comment]"), (std::vector<std::string>{"first gas", ""}));
  EXPECT_EQ(Section(beta, "[Comment]"), (std::vector<std::string>{"second gas", "second line", ""}));
  EXPECT_EQ(g_szMessFile, measDir + "/beta.nos") << "the last file of the series stays the measurement";
  EXPECT_TRUE(ui.boxes().empty()) << ui.all();
}
