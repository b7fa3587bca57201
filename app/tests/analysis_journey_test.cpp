// The projections as an operator uses them: one run on the instrument gives
// three substances and an unknown; a pattern set of the three is trained with
// one descriptor value per substance typed into the training bar's value
// table, the options sheet turns the result files on, and the unknown is
// analysed by PCA, loadings, LDA, PLS scores and PLS prediction from the
// menu. Each plot shows its points (the classes apart), the text window shows
// the statistics page, and each result file holds what the plot shows.
#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QImage>
#include <QMdiArea>
#include <QPrintPreviewDialog>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <fstream>
#include <sstream>

#include "app/tests/operator_fixture.h"
#include "platform/qt/testing/qt_test_support.h"
#include "app/view_commands.h"
#include "diagrams/dc.h"
#include "diagrams/stats_text.h"
#include "diagrams/views.h"
#include "recognition/analyse.h"
#include "recognition/analyse_results.h"
#include "recognition/projection_globals.h"
#include "recognition/ui/value_table_dialog.h"

using namespace operatortest;

namespace {

constexpr UINT kOpen = 32780, kPatternNew = 32784, kPatternOpen = 32785, kPatternSaveAs = 32788, kOptions = 32817;
constexpr UINT kRunAnalysis = 32812, kValueTable = 32860, kExportPlsModel = 32878;
constexpr UINT kPca = 32778, kLoadings = 32811, kLda = 32825, kPlsScores = 32850, kPlsPrediction = 32851;
constexpr int kPerClass = 36;
constexpr auto kMess = velmora::app::DiagramWindow::Mess;
constexpr auto kText = velmora::app::DiagramWindow::Text;

// The lines of a text file, without their line ends.
std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The tab-separated fields of a line.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream s(line);
  for (std::string f; std::getline(s, f, '\t');) fields.push_back(f);
  return fields;
}

double Number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// Answers the next modal dialog with STEP, run from the event loop while a
// command waits in it.
void AnswerModal(std::function<void(QDialog*)> step) {
  auto* poll = velmora::testing::NewDialogPoll();
  poll->setInterval(20);
  QObject::connect(poll, &QTimer::timeout, [poll, step = std::move(step)] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    poll->stop();
    poll->deleteLater();
    step(dialog);
  });
  poll->start();
}

template <class View>
View* ViewOf(velmora::app::DiagramWindow window) {
  QWidget* frame = velmora::app::DiagramWindowFrame(window);
  return frame ? frame->findChild<View*>() : nullptr;
}

class AnalysisJourney : public OperatorTest {
 protected:
  // The result files option, as the operator ticks it on the sheet's display page.
  void TickResultFiles() {
    bool ticked = false;
    AnswerModal([&](QDialog* sheet) {
      auto* tabs = sheet->findChild<QTabWidget*>();
      auto* check = sheet->findChild<QCheckBox*>(QStringLiteral("id_1344"));
      if (tabs && check) {
        for (int i = 0; i < tabs->count(); ++i)
          if (tabs->widget(i)->isAncestorOf(check)) tabs->setCurrentIndex(i);
        check->setChecked(true);
        ticked = true;
      }
      velmora::testing::SaveWidgetPng(sheet, "journey3_options");
      if (auto* ok = sheet->findChild<QAbstractButton*>(QStringLiteral("id_1"))) ok->click();
      else sheet->reject();
    });
    ASSERT_TRUE(Command(kOptions));
    ASSERT_TRUE(ticked);
  }

  // In the value table of the training bar: a new descriptor NAME (once) and
  // VALUE for the next patterns, typed as the operator does.
  void TypeDescriptor(const std::string& name, const std::string& value) {
    velmora::recui::CDlgValueTable* table = velmora::app::TrainingBar()->ValueTable();
    ASSERT_NE(table, nullptr);
    if (!table->Dialog()->isVisible()) {
      ASSERT_TRUE(Command(kValueTable));
    }
    ASSERT_TRUE(table->Dialog()->isVisible());
    QTreeWidget* list = table->List();
    ASSERT_NE(list, nullptr);
    auto typeInto = [&](const std::string& text) {
      QLineEdit* edit = table->EditBox();
      ASSERT_TRUE(edit && edit->isVisible());
      edit->setText(QString::fromStdString(text));
      PressKey(edit, Qt::Key_Return);
    };
    if (list->topLevelItemCount() == 0) {
      auto* add = table->Dialog()->findChild<QAbstractButton*>(QStringLiteral("id_1529"));
      ASSERT_NE(add, nullptr);
      add->click();
      typeInto(name);
    }
    ASSERT_EQ(list->topLevelItemCount(), 1);
    emit list->itemDoubleClicked(list->topLevelItem(0), 1);
    typeInto(value);
    EXPECT_EQ(list->topLevelItem(0)->text(0).toStdString(), name);
    EXPECT_EQ(Number(list->topLevelItem(0)->text(1).toStdString()), Number(value));
  }

  // What the view drew in its next full paint, and its picture.
  DrawRecord Paint(CExtView* view, velmora::app::DiagramWindow window, const std::string& png) {
    DrawRecord record;
    view->Surface()->SetRecorder(&record);
    view->viewport()->repaint();
    PumpUntil([] { return false; }, 1);
    view->viewport()->repaint();
    QCoreApplication::processEvents();
    view->Surface()->SetRecorder(nullptr);
    velmora::testing::SaveWidgetPng(velmora::app::DiagramWindowFrame(window), png);
    return record;
  }

  static bool Drew(const DrawRecord& r, const std::string& text) {
    for (const auto& t : r.texts)
      if (t.text.find(text) != std::string::npos) return true;
    return false;
  }

  // The explained percentages of the two shown components and their sum.
  static void ExpectExplained(const DrawRecord& r, const std::string& page) {
    for (float v : {g_fExplainedSum, g_fExplainedX, g_fExplainedY})
      EXPECT_TRUE(Drew(r, ExplainedText(v) + " %")) << page << ": " << ExplainedText(v);
  }

  // The section of the exported model that follows the line HEAD, up to the empty line.
  static void ExpectSection(const std::vector<std::string>& lines, const std::string& head, const NEWMAT::Matrix& m) {
    const auto at = std::find(lines.begin(), lines.end(), head);
    ASSERT_NE(at, lines.end()) << head;
    for (int r = 1; r <= m.Nrows(); ++r) {
      ASSERT_LT(at + r, lines.end()) << head;
      const auto f = Fields(*(at + r));
      ASSERT_EQ(static_cast<int>(f.size()), m.Ncols()) << head << " row " << r;
      for (int c = 1; c <= m.Ncols(); ++c) EXPECT_NEAR(Number(f[c - 1]), m(r, c), 1e-5 * std::abs(m(r, c)) + 1e-9) << head;
    }
    ASSERT_LT(at + m.Nrows() + 1, lines.end());
    EXPECT_EQ(*(at + m.Nrows() + 1), "") << head << " has more rows than the model";
  }

  // No text of the page runs into the next one on its line.
  static void ExpectNoOverlap(const DrawRecord& r, const std::string& page) {
    std::vector<DrawRecord::Text> texts;  // each once (a view may paint twice)
    for (const auto& t : r.texts)
      if (std::none_of(texts.begin(), texts.end(), [&](const auto& u) { return u.text == t.text && u.box == t.box; }))
        texts.push_back(t);
    for (std::size_t a = 0; a < texts.size(); ++a)
      for (std::size_t b = a + 1; b < texts.size(); ++b) {
        const QRect& x = texts[a].box;
        const QRect& y = texts[b].box;
        if (x.isEmpty() || y.isEmpty() || x.top() != y.top()) continue;
        EXPECT_FALSE(x.intersects(y)) << page << ": \"" << texts[a].text << "\" runs into \"" << texts[b].text << "\"";
      }
  }

  // The window printed from the menu to a PDF file of some substance.
  void PrintWindow(velmora::app::DiagramWindow window, const std::string& name) {
    auto* sub = static_cast<QMdiSubWindow*>(velmora::app::DiagramWindowFrame(window));
    ASSERT_NE(sub, nullptr);
    frame->MdiArea()->setActiveSubWindow(sub);
    const std::string pdf = velmora::testing::ArtefactDir() + "/" + name + ".pdf";
    std::filesystem::remove(pdf);
    ASSERT_TRUE(PrintCommandToPdf(frame, 57607, pdf)) << name << " " << ui.all();
    ASSERT_TRUE(std::filesystem::exists(pdf)) << name;
    EXPECT_GT(std::filesystem::file_size(pdf), 5000u) << name;
    EXPECT_TRUE(ui.boxes().empty()) << ui.all();
    // The same page in the print preview, for a person to look at.
    bool previewed = false;
    int previewDpi = 0;
    AnswerModal([&](QDialog* preview) {
      if (auto* p = qobject_cast<QPrintPreviewDialog*>(preview)) previewDpi = p->printer()->resolution();
      preview->resize(700, 900);
      PumpUntil([] { return false; }, 1);
      velmora::testing::SaveWidgetPng(preview, name + "_preview");
      previewed = true;
      preview->reject();
    });
    ASSERT_TRUE(Command(57609));
    EXPECT_TRUE(previewed) << name;
    // The preview lays the page out as the paper gets it (the forms are sized in printer units).
    EXPECT_EQ(previewDpi, CExtView::kPaperResolution) << name;
  }

  // Pixels of the measurement view in class colour C.
  int PixelsOfClass(int c) {
    const QImage image = mess->viewport()->grab().toImage();
    const COLORREF colour = g_PcaColours.GetAt(c);
    const QRgb want = qRgb(GetRValue(colour), GetGValue(colour), GetBValue(colour));
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if ((image.pixel(x, y) & 0xFFFFFF) == (want & 0xFFFFFF)) ++n;
    return n;
  }

  // The shown points of the patterns, and per class its centre and the
  // largest distance of its points from it; the classes lie apart when the
  // closest two centres are further apart than twice the widest class.
  void ExpectClassesApart(const std::string& method) {
    ASSERT_EQ(g_nPlotState, 1) << method;
    double cx[4] = {}, cy[4] = {}, n[4] = {}, spread = 0, nearest = 1e300;
    for (int p = 0; p < g_nPatterns; ++p) {
      const PlotPoint& pt = g_pPatternPoints[p];
      ASSERT_EQ(pt.valid, 1) << method << " pattern " << p + 1;
      ASSERT_TRUE(pt.nClass >= 1 && pt.nClass <= 3) << method;
      ASSERT_TRUE(std::isfinite(pt.x) && std::isfinite(pt.y)) << method;
      cx[pt.nClass] += pt.x, cy[pt.nClass] += pt.y, n[pt.nClass] += 1;
    }
    for (int c = 1; c <= 3; ++c) {
      ASSERT_EQ(n[c], kPerClass) << method;
      cx[c] /= n[c], cy[c] /= n[c];
    }
    for (int p = 0; p < g_nPatterns; ++p) {
      const PlotPoint& pt = g_pPatternPoints[p];
      spread = std::max(spread, std::hypot(pt.x - cx[pt.nClass], pt.y - cy[pt.nClass]));
    }
    for (int a = 1; a <= 3; ++a)
      for (int b = a + 1; b <= 3; ++b) nearest = std::min(nearest, std::hypot(cx[a] - cx[b], cy[a] - cy[b]));
    EXPECT_GT(nearest, 2 * spread) << method << ": the classes overlap in the plot";
    for (int c = 1; c <= 3; ++c) EXPECT_GT(PixelsOfClass(c), 20) << method << ": no points of class " << c;
  }

  // Pattern p's line of a result file: "[p] class" and the values; the two
  // shown components equal the plotted point.
  // Without a label column (LABELLED false) the values start the line.
  void ExpectPatternLines(const std::vector<std::string>& lines, std::size_t first, int columns, const std::string& what,
                          bool labelled = true) {
    ASSERT_GE(lines.size(), first + g_nPatterns) << what;
    const int at = labelled ? 0 : -1;
    for (int p = 1; p <= g_nPatterns; ++p) {
      const auto f = Fields(lines[first + p - 1]);
      const PlotPoint& pt = g_pPatternPoints[p - 1];
      ASSERT_EQ(static_cast<int>(f.size()), columns + 1 + at) << what << " " << lines[first + p - 1];
      if (labelled) {
        EXPECT_EQ(f[0], "[" + std::to_string(p) + "] " + g_SubstanceNames[pt.nClass]) << what;
      }
      EXPECT_NEAR(Number(f[g_nPlotCompX + at]), pt.x, 1e-5 * std::abs(pt.x) + 1e-6) << what << " " << p;
      EXPECT_NEAR(Number(f[g_nPlotCompY + at]), pt.y, 1e-5 * std::abs(pt.y) + 1e-6) << what << " " << p;
    }
  }

  // The method chosen from the menu while the analysis is shown: it runs again at once.
  void Choose(UINT command) {
    ui.clear();
    ASSERT_TRUE(Command(command));
    EXPECT_EQ(g_nAnalyseView, 1) << ui.all();
    EXPECT_TRUE(ui.boxes().empty()) << ui.all();
  }

  // The statistics page of TAG's method, under its TITLE, with its numbers in place.
  DrawRecord StatisticsPage(const std::string& tag, UINT title) {
    DrawRecord drawn = Paint(text, kText, "journey3_" + tag + "_statistics");
    ExpectNoOverlap(drawn, tag);
    ExpectExplained(drawn, tag);
    EXPECT_TRUE(Drew(drawn, LoadString(title))) << tag << ": the title";
    return drawn;
  }

  CVelmoraView* mess = nullptr;
  CWinTextView* text = nullptr;
};

}  // namespace

TEST_F(AnalysisJourney, PcaLoadingsLdaAndPlsShowPlotsStatisticsAndWriteTheirFiles) {
  constexpr int kSamples = 40;
  const std::vector<std::string> names = {"Alpha", "Beta", "Gamma", "Unknown"};
  const std::vector<std::string> paths = MeasureSubstances(kSamples, names);
  ASSERT_FALSE(HasFatalFailure());
  TickResultFiles();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(g_bWriteResultFiles, 1);

  // The pattern set: the level of each substance (1, 2, 3) is its descriptor.
  ASSERT_TRUE(Command(kPatternNew));
  TrainClasses(paths, {names[0], names[1], names[2]}, kPerClass,
               [&](int k) { TypeDescriptor("Level", std::to_string(k + 1)); });
  ASSERT_FALSE(HasFatalFailure());
  velmora::testing::SaveWidgetPng(velmora::app::TrainingBar()->ValueTable()->Dialog(), "journey3_value_table");
  ASSERT_EQ(g_nPatterns, 3 * kPerClass) << ui.all();
  ASSERT_EQ(g_nSubstances, 3);
  ASSERT_TRUE(g_pPlsReference && g_pPlsReference->Nrows() == g_nPatterns && g_pPlsReference->Ncols() == 1);
  for (int p = 1; p <= g_nPatterns; ++p) ASSERT_EQ((*g_pPlsReference)(p, 1), 1 + (p - 1) / kPerClass) << p;
  const std::string patternFile = measDir + "/substances.mus";
  files->paths = {patternFile};
  ASSERT_TRUE(Command(kPatternSaveAs));
  ASSERT_TRUE(std::filesystem::exists(patternFile)) << ui.all();
  EXPECT_TRUE(ui.boxes().empty()) << ui.all();
  // Opened again, the set brings back its descriptor and values.
  const NEWMAT::Matrix reference = *g_pPlsReference;
  files->paths = {patternFile};
  ASSERT_TRUE(Command(kPatternOpen));
  ASSERT_EQ(g_szMusterFile, patternFile);
  ASSERT_EQ(g_nPatterns, 3 * kPerClass);
  ASSERT_TRUE(g_pDescriptorNames && g_pDescriptorNames->size() == 1u);
  EXPECT_EQ((*g_pDescriptorNames)[0], "Level");
  ASSERT_TRUE(g_pPlsReference && g_pPlsReference->Nrows() == g_nPatterns && g_pPlsReference->Ncols() == 1);
  for (int p = 1; p <= g_nPatterns; ++p) EXPECT_EQ((*g_pPlsReference)(p, 1), reference(p, 1)) << p;

  files->paths = {paths[3]};
  ASSERT_TRUE(Command(kOpen));
  ASSERT_EQ(g_szMessFile, paths[3]);
  mess = ViewOf<CVelmoraView>(velmora::app::DiagramWindow::Mess);
  ASSERT_NE(mess, nullptr);
  if (!velmora::app::DiagramWindowOpen(velmora::app::DiagramWindow::Text))
    velmora::app::ToggleDiagramWindow(*frame, velmora::app::DiagramWindow::Text);
  text = ViewOf<CWinTextView>(velmora::app::DiagramWindow::Text);
  ASSERT_NE(text, nullptr);
  const std::string stem = measDir + "/substances";
  for (const char* ext : {".pca", ".loa", ".lda", ".pls"}) std::filesystem::remove(stem + ext);

  // PCA: the score plot, the statistics page with the discrimination power, the .pca file.
  ASSERT_TRUE(Command(kPca));
  ASSERT_TRUE(Command(kRunAnalysis));
  ASSERT_EQ(g_nAnalyseView, 1) << ui.all();
  EXPECT_TRUE(ui.boxes().empty()) << ui.all();
  auto drawn = Paint(mess, kMess, "journey3_pca_plot");
  ExpectClassesApart("PCA");
  EXPECT_TRUE(Drew(drawn, LoadString(4043))) << "the axis titles name the components";
  EXPECT_GT(g_fExplainedX, g_fExplainedY);
  EXPECT_GT(g_fExplainedSum, 50.0f);
  ASSERT_EQ(g_bDiscrPowerDone, 1);
  for (int a = 1; a <= 3; ++a)
    for (int b = 1; b <= 3; ++b) {
      if (a == b) EXPECT_EQ(g_DiscrPower(a, b), 0.0);
      else EXPECT_GT(g_DiscrPower(a, b), 0.9) << a << "/" << b;
    }
  drawn = StatisticsPage("pca", 4044);
  // The page is wider than the window: the window scrolls to its right end.
  ASSERT_GT(text->Surface()->GetClientRect().Width(), 0);
  EXPECT_GT(text->horizontalScrollBar()->maximum(), 0);
  EXPECT_TRUE(text->horizontalScrollBar()->isVisible()) << text->horizontalScrollBar()->maximum() << " " << text->viewport()->width();
  EXPECT_TRUE(Drew(drawn, patternFile));
  EXPECT_TRUE(Drew(drawn, paths[3]));
  char discr[16];
  std::snprintf(discr, sizeof discr, "%1.3f", g_DiscrPower(1, 2));
  EXPECT_TRUE(Drew(drawn, discr)) << "the discrimination power " << discr;
  for (int c = 1; c <= 3; ++c) EXPECT_TRUE(Drew(drawn, g_SubstanceNames[c])) << c;
  {
    const auto lines = Lines(stem + ".pca");
    ASSERT_FALSE(lines.empty()) << "the .pca file is written";
    EXPECT_EQ(lines[0], "Pattern PCA values sorted by components");
    ExpectPatternLines(lines, 1, 10, ".pca");
    std::size_t at = 1 + g_nPatterns;
    ASSERT_GE(lines.size(), at + 6);
    EXPECT_EQ(lines[at], "");
    EXPECT_EQ(lines[at + 1], "Discrimination power values sorted by classes");
    EXPECT_EQ(lines[at + 2], "CLASSES\tAlpha\tBeta\tGamma");
    for (int r = 1; r <= 3; ++r) {
      const auto f = Fields(lines[at + 2 + r]);
      ASSERT_EQ(f.size(), 4u);
      EXPECT_EQ(f[0], g_SubstanceNames[r]);
      for (int c = 1; c <= 3; ++c) EXPECT_NEAR(Number(f[c]), g_DiscrPower(r, c), 1e-5);
    }
    at += 6;
    ASSERT_EQ(lines.size(), at + 3 + g_nSamples) << "measurement block";
    EXPECT_EQ(lines[at], "");
    EXPECT_EQ(lines[at + 1], "Measurement PCA values sorted by components");
    EXPECT_EQ(lines[at + 2], paths[3]);
    for (int s = 1; s <= g_nSamples; ++s) {
      const auto f = Fields(lines[at + 2 + s]);
      ASSERT_EQ(f.size(), 11u);
      EXPECT_EQ(f[0], "[" + std::to_string(s) + "]");
    }
    // The trajectory of the unknown (a "Beta") starts among the Beta points.
    const PlotSegment& first = g_pMeasPoints[0];
    EXPECT_EQ(first.valid, 1);
    EXPECT_NEAR(Number(Fields(lines[at + 3])[g_nPlotCompX]), first.x0, 1e-5 * std::abs(first.x0) + 1e-6);
  }

  PrintWindow(kText, "journey3_pca_page");
  ASSERT_FALSE(HasFatalFailure());

  // Loadings: one point per used sensor, the .loa file with one line per sensor.
  Choose(kLoadings);
  ASSERT_FALSE(HasFatalFailure());
  Paint(mess, kMess, "journey3_loadings_plot");
  EXPECT_EQ(g_nPlotState, 0);
  drawn = StatisticsPage("loadings", 4072);
  {
    const auto lines = Lines(stem + ".loa");
    ASSERT_EQ(lines.size(), 10u) << "one line per used sensor";
    for (int i = 1; i <= 10; ++i) {
      const auto f = Fields(lines[i - 1]);
      ASSERT_EQ(f.size(), 11u) << lines[i - 1];
      EXPECT_EQ(f[0], g_pMessSensorName->GetString(i));
      EXPECT_EQ(g_pLoadingPoints[i - 1].valid, 1);
      EXPECT_NEAR(Number(f[g_nPlotCompX]), g_pLoadingPoints[i - 1].x, 1e-5);
      EXPECT_NEAR(Number(f[g_nPlotCompY]), g_pLoadingPoints[i - 1].y, 1e-5);
    }
  }

  // LDA: the discriminant plot and the .lda file.
  Choose(kLda);
  ASSERT_FALSE(HasFatalFailure());
  Paint(mess, kMess, "journey3_lda_plot");
  ExpectClassesApart("LDA");
  drawn = StatisticsPage("lda", 4099);
  {
    const auto lines = Lines(stem + ".lda");
    ASSERT_GE(lines.size(), 5u) << "the .lda file is written";
    EXPECT_EQ(lines[0], "%LDA-Results: The table below shows complete result of Velmora-LDA");
    EXPECT_EQ(lines[3].rfind("%Sensors used: 1 2 3 ", 0), 0u) << lines[3];
    EXPECT_EQ(lines[4], "");
    ASSERT_EQ(lines.size(), 5u + g_nPatterns);
    ExpectPatternLines(lines, 5, static_cast<int>(Fields(lines[5]).size()) - 1, ".lda");
  }

  // PLS scores: the model, its quality on the statistics page, the .pls file.
  Choose(kPlsScores);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(g_bPlsModelValid, 1);
  Paint(mess, kMess, "journey3_pls_scores_plot");
  ExpectClassesApart("PLS");
  drawn = StatisticsPage("pls", 4114);
  EXPECT_TRUE(Drew(drawn, LoadString(4117))) << "the optimal factor count";
  {
    const auto lines = Lines(stem + ".pls");
    ASSERT_EQ(static_cast<int>(lines.size()), g_nPatterns) << "the .pls file is written";
    for (const std::string& line : lines) ASSERT_EQ(line.back(), '\t') << "each score ends with a tab";
    ExpectPatternLines(lines, 0, 10, ".pls", false);
  }

  // PLS prediction: the unknown's level is Beta's, 2; the plot draws its curve
  // and the statistics page the value under the cursor.
  Choose(kPlsPrediction);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(g_pPlsPrediction && g_pPlsPrediction->Nrows() >= g_nSamples && g_pPlsPrediction->Ncols() == 1);
  for (int s = 1; s <= g_nSamples; ++s) EXPECT_NEAR((*g_pPlsPrediction)(s, 1), 2.0, 0.2) << s;
  Paint(mess, kMess, "journey3_pls_prediction_plot");
  EXPECT_GT(PixelsOfClass(1), 20) << "the prediction curve";
  drawn = StatisticsPage("pls_prediction", 4114);
  char predicted[64];
  std::snprintf(predicted, sizeof predicted, "%-5.4f", (*g_pPlsPrediction)(g_nCurSample, 1));
  EXPECT_TRUE(Drew(drawn, LoadString(292)));
  EXPECT_TRUE(Drew(drawn, predicted)) << predicted;

  PrintWindow(kMess, "journey3_pls_prediction_print");
  PrintWindow(kText, "journey3_pls_prediction_page");
  ASSERT_FALSE(HasFatalFailure());

  // The model exported as text beside the pattern file.
  const std::string model = stem + "_plsmodel.txt";
  std::filesystem::remove(model);
  files->paths = {model};
  ASSERT_TRUE(Command(kExportPlsModel));
  ASSERT_FALSE(files->asked.empty());
  EXPECT_NE(files->asked.back().fileName.find("substances_plsmodel"), std::string::npos) << files->asked.back().fileName;
  const auto lines = Lines(model);
  ASSERT_FALSE(lines.empty()) << "the PLS model is exported " << ui.all();
  EXPECT_EQ(lines[0], "[PLSMODELL]");
  EXPECT_EQ(lines.back(), "Used = 0");
  const auto names_at = std::find(lines.begin(), lines.end(), "[NAMES]");
  ASSERT_NE(names_at, lines.end());
  EXPECT_EQ(*(names_at + 1), "Level");
  ExpectSection(lines, "[P]", g_PlsModel.XLoadings);
  ExpectSection(lines, "[Q]", g_PlsModel.YLoadings);
  ExpectSection(lines, "[W]", g_PlsModel.Weights);
  ExpectSection(lines, "[B]", g_PlsModel.InnerCoeff);
  ExpectSection(lines, "[M]", g_PlsModel.YMean);
  EXPECT_EQ(g_PlsModel.XLoadings.Ncols(), 10);
  EXPECT_NEAR(g_PlsModel.YMean(1), 2.0, 1e-6);
}
