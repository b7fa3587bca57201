/*
 * Connects the lower layers to the running program: the hooks, factories and pointers they call
 * through are filled here with functions, lambdas and objects that reach the frame, the dialogs
 * and the analysis. WireProgram first creates one Wiring object, then lets the Wire functions hand
 * out copies of its frame pointer and raw pointers to its drawing and sample view objects. Title,
 * status and command state changes go through OnFrameThread, so a port may be called from another
 * thread. UnwireProgram has to empty the ports before it destroys Wiring, or they would keep
 * pointers to dead objects.
 */
#include "app/wiring.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QStringList>
#include <QThread>
#include <QWhatsThis>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "controls/app_profile.h"
#include "controls/context_help.h"
#include "controls/progress.h"
#include "controls/small_dialogs.h"
#include "app/main_frame.h"
#include "app/shell_services.h"
#include "app/velmora_app.h"
#include "data/data_ports.h"
#include "data/globals.h"
#include "data/ui/method_report.h"
#include "diagrams/analysis_drawing.h"
#include "diagrams/diagram_hooks.h"
#include "diagrams/sample_views.h"
#include "instruments/acquisition_ports.h"
#include "instruments/byte_utils.h"
#include "instruments/calibration.h"
#include "instruments/calibration_procedure.h"
#include "instruments/kdx_link.h"
#include "instruments/measure_clock.h"
#include "instruments/messung.h"
#include "instruments/sample_processing.h"
#include "instruments/ui/calibration_values_dialog.h"
#include "instruments/ui/device_info_ctrl.h"
#include "platform/frame_messages.h"
#include "platform/language.h"
#include "platform/port_io.h"
#include "platform/qt/qt_ui_services.h"
#include "platform/sync.h"
#include "platform/ui_services.h"
#include "recognition/analyse.h"
#include "recognition/analyse_results.h"
#include "recognition/analysis_ports.h"

namespace velmora::app {
namespace {

constexpr int kTitleNameWidth = 275;

// What the root owns while the program runs.
struct Wiring {
  // A QPointer turns null when the frame is destroyed, so callbacks holding a copy can test it
  // instead of using a dead window.
  QPointer<CMainFrame> frame;
  std::unique_ptr<CDiagramSampleViews> sampleViews;
  // The analysis ports hold this member's address, so the Wiring object must stay where it is
  // while they are filled.
  CDiagramAnalysisDrawing analysisDrawing;
};
std::unique_ptr<Wiring> g_wiring;

// Runs F on the frame's thread: at once when called there, else queued.
template <typename F>
void OnFrameThread(const QPointer<CMainFrame>& frame, F f) {
  // Without a frame the request is dropped, and the caller is not told.
  if (!frame) return;
  if (QThread::currentThread() == frame->thread()) {
    f(frame.data());
  } else {
    // The queued call returns before F has run. F is therefore copied into the event and must
    // capture by value; a reference to the caller's locals would be dead by then.
    QMetaObject::invokeMethod(
        frame.data(),
        [frame, f] {
          if (frame) f(frame.data());
        },
        Qt::QueuedConnection);
  }
}

void SetFrameTitle(const QPointer<CMainFrame>& frame, const std::string& title) {
  // Converted before queuing, so that the lambda owns its text and does not refer to the caller's
  // string.
  const QString text = QString::fromStdString(title);
  OnFrameThread(frame, [text](CMainFrame* f) { f->setWindowTitle(text); });
}

std::string CompactPathForWidget(const std::string& path, void* window) {
  auto* widget = static_cast<QWidget*>(window);
  // Without a window there is no font or width to measure against, so the path comes back
  // unshortened.
  if (!widget) return path;
  const QFontMetrics fm = widget->fontMetrics();
  return CompactPath(
      path,
      [&fm](std::string_view s) {
        return fm.horizontalAdvance(QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())));
      },
      widget->contentsRect().width());
}

// The help popup: the topic's text from the bundle's help source at the
// control's top-left corner, else at the given screen position. The popup
// carries its text as its title as well, for accessibility tools.
void ShowContextHelpPopup(const ContextHelpRequest& request) {
  auto* widget = static_cast<QWidget*>(request.window);
  // A given control wins over the request's coordinates, which count only when there is none.
  const QPoint at = widget ? widget->mapToGlobal(QPoint(0, 0)) : QPoint(request.x, request.y);
  const QString text = QString::fromStdString(ContextHelpPopupText(request.topic));
  QWhatsThis::showText(at, text, widget);
  // QWhatsThis::showText does not return the popup it creates, so it is looked up among the
  // visible top-level widgets by its Qt class name. If none matches, the text still shows where Qt
  // put it, without the title.
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible() || !top->inherits("QWhatsThat")) continue;
    top->setWindowTitle(text);
    top->move(at);  // Qt centres it below the point
  }
}

// The item values dialog over NAMES; RANGES takes the edited ends only after OK.
bool EditValueRanges(QWidget* parent, const std::vector<std::string>& names, std::vector<CValueRange>& ranges,
                     int item) {
  // Besides having nothing to edit, an empty list would give std::clamp below an upper bound of 0
  // under its lower bound of 1, which is undefined.
  if (names.empty()) return false;
  QStringList list;
  for (const std::string& name : names) list << QString::fromStdString(name);
  std::vector<CValueRange> edited = ranges;
  // The dialog gets a bare pointer, so the copy must hold one range per name; names without a
  // range yet start with a default one.
  edited.resize(names.size());
  // ITEM counts from 1. With three names, 0 becomes 1 and 7 becomes 3.
  controls::CDlgItemValues dialog(&list, edited.data(), std::clamp(item, 1, static_cast<int>(names.size())), parent);
  if (dialog.DoModal() != IDOK) return false;
  // RANGES only grows. With five ranges and three names the first three are overwritten and the
  // last two stay as they were.
  if (ranges.size() < edited.size()) ranges.resize(edited.size());
  std::copy(edited.begin(), edited.end(), ranges.begin());
  return true;
}

// Pending events are handled inside the caller's work, so commands and timers can run before this
// returns; code that pumps must expect state to have changed.
void PumpUiEvents() { QCoreApplication::processEvents(); }

void WirePlatform() {
  platform::SetStringLoader([](UINT id) { return LoadString(id); });
  platform::SetMessagePumpHook(&PumpUiEvents);
  // The A/D converter of device type 0 is read through the machine's port I/O.
  platform::InstallPortIo(std::make_shared<platform::DevPortIo>());
}

void WireData() {
  GetDataPorts().resetMeasurement = &CMessung::ResetForReader;
  ConnectAnalysisToDataEvents();
}

// The unit search's progress dialog over the link's owner window (the frame
// when that is not known): the label of each port and Cancel.
class KdxSearchProgressDialog : public IKdxSearchProgress {
 public:
  explicit KdxSearchProgressDialog(QWidget* owner) { m_dialog.Create(owner); }
  ~KdxSearchProgressDialog() override { m_dialog.DestroyWindow(); }
  void SetRange(int lower, int upper) override { m_dialog.SetRange(lower, upper); }
  void SetStep(int step) override { m_dialog.SetStep(step); }
  void SetStatus(const std::string& text) override { m_dialog.SetStatus(QString::fromStdString(text)); }
  void StepIt() override { m_dialog.StepIt(); }
  void SetPos(int pos) override { m_dialog.SetPos(pos); }
  bool CheckCancelButton() override { return m_dialog.CheckCancelButton(); }

 private:
  controls::CProgressDlg m_dialog;
};

void WireKdxSearchProgress(const QPointer<CMainFrame>& frame) {
  SetKdxProgressFactory([frame](platform::WindowId owner) -> std::unique_ptr<IKdxSearchProgress> {
    // A window id can be turned into a widget only by the Qt services; with any other
    // implementation, or an unknown id, the frame becomes the owner.
    auto* qtUi = dynamic_cast<platform::qt::QtUiServices*>(&platform::GetUiServices());
    QWidget* window = qtUi ? qtUi->Window(owner) : nullptr;
    return std::make_unique<KdxSearchProgressDialog>(window ? window : frame.data());
  });
}

void WireMethodReport() {
  dataui::SetMethodReportDialog([](const CMethodParams& method, QWidget* parent) {
    CReportDlg dialog(&method, parent);
    // exec blocks until the dialog closes, so the pointer to METHOD is needed no longer than the
    // caller's reference lasts.
    dialog.exec();
  });
}

void WireContextHelp() {
  controls::SetContextHelpHandler(
      [](QWidget* control, const QPoint& pos, int id) { ShowContextHelp(control, pos.x(), pos.y(), id); });
}

void WireAcquisition(const QPointer<CMainFrame>& frame) {
  AcquisitionPorts& p = GetAcquisitionPorts();
  // Copied once at wiring, so titles are measured without touching the widget from another thread.
  // A later change of the frame's font does not reach them.
  const QFont font = frame->font();
  p.measurementFileNamed = [frame, font] {
    // The global title changes at once on the calling thread; the window's own title may follow
    // later through the queue.
    g_szMainTitle = MeasurementTitle(font);
    SetFrameTitle(frame, g_szMainTitle);
  };
  // RunZiradezi sets this view flag to 1 only after an analysis returned 0, and closing the
  // analysis clears it.
  p.analyseViewShown = [] { return g_nAnalyseView == 1; };
  p.plsResultFileName = [] { return controls::GetProfileString("ini", "PlsResultFileName"); };
  p.restoreCalibration = [] {
    GiveBackRunMethod();
    return g_Calibration.Restore(Instrument().Get(), 3);
  };
  // The series ticks follow the run state: the frame takes them up again.
  p.clearSeriesFlag = [frame] { OnFrameThread(frame, [](CMainFrame* f) { f->UpdateCommandStates(); }); };
  p.clearPendingRunSave = [] { g_bRunFilePending = 0; };
  p.analyse = &CAnalyse::Analyse;
  p.patternsReplaced = [] { g_bRebuildClassMeans = 1; };
  p.editCalibrationValues = &EditCalibrationValuesWithDialog;
  p.compactPathToWindow = &CompactPathForWidget;
  p.contextHelp = &ShowContextHelpPopup;
}

void WireAnalysis(Wiring& w) {
  AnalysisPorts& p = GetAnalysisPorts();
  // One object serves both ports. They do not own it, and UnwireProgram sets them to null before
  // it goes.
  p.liveDrawing = &w.analysisDrawing;
  p.predictionDrawing = &w.analysisDrawing;
  p.invalidateMessFrame = &InvalidateMessFrameWindow;
  p.invalidateTextFrame = &InvalidateTextFrameWindow;
}

void WireDiagrams(Wiring& w, const QPointer<CMainFrame>& frame) {
  auto* qtUi = dynamic_cast<platform::qt::QtUiServices*>(&platform::GetUiServices());
  w.sampleViews =
      std::make_unique<CDiagramSampleViews>(qtUi ? qtUi->RegisterWindow(frame.data()) : platform::kNoWindow);
  // The global keeps a bare pointer while Wiring stays the owner.
  SetSampleViews(w.sampleViews.get());

  DiagramHooks& h = GetDiagramHooks();
  h.setMainTitle = [frame](const std::string& title) { SetFrameTitle(frame, title); };
  h.setStatusText = [frame](int pane, const std::string& text) {
    const QString t = QString::fromStdString(text);
    OnFrameThread(frame, [pane, t](CMainFrame* f) {
      // The bar is looked up when the call runs, not when it is queued, and the text is dropped if
      // there is none.
      if (f->StatusBar()) f->StatusBar()->SetPaneText(pane, t);
    });
  };
  h.runAnalysis = &CAnalyse::Analyse;
  // The active diagram window gets the focus again.
  h.reactivateChild = [frame] {
    // This runs directly in the caller's thread, not through OnFrameThread, so it belongs on the
    // user-interface thread, as does editValueRanges below, whose caller waits for the answer.
    if (!frame || !frame->MdiArea()) return;
    if (QMdiSubWindow* child = frame->MdiArea()->activeSubWindow()) {
      frame->MdiArea()->setActiveSubWindow(child);
      child->setFocus();
    }
  };
  h.cursorSampleChanged = [frame] {
    // The message is built here and given straight to the frame's handler, without the arguments a
    // sender would otherwise supply.
    OnFrameThread(frame, [](CMainFrame* f) { f->HandleFrameMessage({platform::WM_FILLVALUECOMBO, 0, 0, {}}); });
  };
  h.editValueRanges = [frame](const std::vector<std::string>& names, std::vector<CValueRange>& ranges, int item) {
    return EditValueRanges(frame.data(), names, ranges, item);
  };
}

}  // namespace

std::string ContextHelpPopupText(int topic) {
  std::string text = ContextHelpText(ContextHelpSource(LoadString(CONTEXT_HELP_FILE_NAME_ID)), topic);
  return text.empty() ? LoadString(CONTEXT_HELP_POPUP_TEXT_ID) : text;
}

std::string MeasurementTitle(const QFont& font) {
  const QFontMetrics fm(font);
  auto width = [&fm](std::string_view s) {
    return fm.horizontalAdvance(QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())));
  };
  // The measurement file comes first and the pattern file second, and each is shortened against
  // the full limit by itself. The temporary strings behind c_str() live until FormatString has
  // returned.
  return FormatString(IDS_MAIN_TITLE, CompactPath(g_szMessFile, width, kTitleNameWidth).c_str(),
                      CompactPath(g_szMusterFile, width, kTitleNameWidth).c_str());
}

void WireProgram(CVelmoraApp& /*app*/, CMainFrame& frame) {
  // Must come first, because the functions below take the frame pointer and object addresses from
  // it.
  g_wiring = std::make_unique<Wiring>();
  g_wiring->frame = &frame;
  WirePlatform();
  WireData();
  WireAcquisition(g_wiring->frame);
  WireContextHelp();
  WireMethodReport();
  WireKdxSearchProgress(g_wiring->frame);
  WireAnalysis(*g_wiring);
  WireDiagrams(*g_wiring, g_wiring->frame);
#ifndef NDEBUG
  const std::vector<std::string> missing = CheckWiring();
  if (!missing.empty()) {
    // Every missing port is printed before the abort, so one start shows the whole list.
    for (const std::string& name : missing) std::fprintf(stderr, "velmora: port not wired: %s\n", name.c_str());
    std::abort();
  }
#endif
}

void UnwireProgram() {
  // Assigning a fresh structure clears all hooks at once and releases the frame pointers their
  // lambdas captured.
  GetDiagramHooks() = DiagramHooks();
  // Cleared only while the global still points to our object; views set by someone else are left
  // in place.
  if (g_wiring && GetSampleViews() == g_wiring->sampleViews.get()) SetSampleViews(nullptr);
  AnalysisPorts& analysis = GetAnalysisPorts();
  analysis.liveDrawing = nullptr;
  analysis.predictionDrawing = nullptr;
  analysis.invalidateMessFrame = nullptr;
  analysis.invalidateTextFrame = nullptr;
  GetAcquisitionPorts() = AcquisitionPorts();
  controls::SetContextHelpHandler(nullptr);
  SetKdxProgressFactory(nullptr);
  dataui::SetMethodReportDialog(nullptr);
  DisconnectAnalysisFromDataEvents();
  GetDataPorts().resetMeasurement = nullptr;
  platform::SetMessagePumpHook(nullptr);
  platform::SetStringLoader(nullptr);
  // Last, since the pointers cleared above led into this object. Afterwards g_wiring is null, and
  // a second call skips the sample view test.
  g_wiring.reset();
}

platform::PortReport WiringReport() {
  // The state is asked from the ports at each call, not recorded while wiring, so after
  // UnwireProgram the report shows them empty again.
  platform::PortReport report;
  platform::ReportPlatformPorts(report);
  ReportDataPorts(report);
  ReportAcquisitionPorts(report);
  report.push_back({"controls.contextHelp", true, controls::HasContextHelpHandler()});
  report.push_back({"acquisition.kdxSearchProgress", true, HasKdxProgressFactory()});
  report.push_back({"dataui.methodReport", true, dataui::HasMethodReportDialog()});
  report.push_back({"acquisition.sampleViews", true, GetSampleViews() != nullptr});
  report.push_back({"acquisition.measureClock", true, GetMeasureClock() != nullptr});
  ReportAnalysisPorts(report);
  ReportDiagramPorts(report);
  return report;
}

std::vector<std::string> CheckWiring() { return platform::MissingPorts(WiringReport()); }

}  // namespace velmora::app
