// The frame's handling of the reports of the worker threads, the devices
// and the analysis: status texts and their actions, the KDX unit's codes in
// the progress control, the stop request and the worker's message box.
#include <QApplication>
#include <QPalette>
#include <algorithm>
#include <cmath>

#include "app/frame_services.h"
#include "app/main_frame.h"
#include "data/error_report.h"
#include "data/globals.h"
#include "instruments/acquisition_state.h"
#include "instruments/calibration.h"
#include "instruments/messung.h"
#include "platform/language.h"

namespace velmora::app {
namespace {

// The worker's message box.
constexpr UINT kWorkerBoxStyle = 0x01000040;
constexpr UINT IDS_WRITING_FILE = 4086;  // "Writing a file"

const QColor kGreen(0, 170, 0);
const QColor kRed(255, 0, 0);

// Whole seconds, never below 0 (a countdown or a phase clock shows no negative time).
int Seconds(double value) { return value > 0 ? static_cast<int>(value) : 0; }

// Samples stored since the zero-gas phase began: from its phase mark (6, at
// the row of the phase's first sample) when the phase began inside the
// measurement, as it does when the flush follows the Monitoring samples of
// the same file; from the measurement's start when no mark is found.
int ZeroGasSamples() {
  const int n = g_nSamples;
  if (!g_pPhase || n <= 0) return std::max(n, 0);
  for (int row = n + 1; row >= 1; --row)
    if (g_pPhase->GetAt(row) == 6) return std::max(0, n - row + 1);
  return n;
}

struct UnitCodeView {
  UINT text;  // 0: empty
  bool red;
  int seconds;  // 0: no duration
};

}  // namespace

void CMainFrame::ShowStatusPane(int pane, const QString& text) {
  if (StatusBar()) StatusBar()->SetPaneText(pane, text);
}

LRESULT CMainFrame::OnStopMessage() {
  ExecuteCommand(ID_MESSUNG_STOP);
  return 0;
}

// ---- the KDX unit's codes ----

void CMainFrame::ShowUnitCode(int c) {
  FrameServices& dev = Services();
  const CMethodParams& m = g_Method;
  UnitCodeView view{0, false, 0};
  switch (c) {
    case 1: view = {216, true, 0}; break;
    case 2: {
      const BYTE a = dev.UnitSectionState();
      const BYTE b = m_nPrevSectionState;
      m_nPrevSectionState = a;
      if (dev.UnitVersion() < 2.3f) {
        int sum = 0;
        if (a & 0x18) sum += 40;
        if (a & 0x80) sum += 7;
        if (a & 0x04) sum += 70;
        if (a & 0x40) sum += 5;
        if (a & 0x20) sum += 6;
        view = {262, false, sum};
      } else {
        const BYTE fresh = a & static_cast<BYTE>(~b);
        if (fresh & 0x80) view = {263, false, 7};
        else if (fresh & 0x40) view = {264, false, 5};
        else if (fresh & 0x20) view = {265, false, 6};
        else if (fresh & 0x10) view = {266, false, 40};
        else if (fresh & 0x08) view = {267, false, (a & 0x10) && (b & 0x10) ? 2 : 40};
        else if (fresh & 0x04) view = {268, false, 70};
        else view = {0, false, 0};
      }
      break;
    }
    case 3: view = {218, true, 0}; break;
    case 4: view = {219, false, 0}; break;
    case 5: view = {215, false, 0}; break;
    case 10: view = {150, false, m.m_nUnitSamplingTime}; break;
    case 11: view = {220, false, m.m_nUnitPostSamplingTime}; break;
    case 13: view = {4092, false, m.m_nUnitDesorptionTime}; break;
    case 14: view = {4108, false, m.m_nUnitInjectionTime}; break;
    case 15:
      view = dev.UnitVersion() < 3.0f ? UnitCodeView{224, false, m.m_nUnitCleaningTime + m.m_nUnitCoolingTime}
                                      : UnitCodeView{318, false, m.m_nUnitCleaningTime};
      break;
    case 16:
      view = {4113, false, m_nWaitSeconds};
      m_nWaitSeconds = 180;
      break;
    case 17: view = {461, false, 0}; break;
    case 19: view = {320, false, m.m_nUnitCoolingTime}; break;
    case 128: view = {230, true, 0}; break;
    case 129: view = {232, true, 0}; break;
    case 130: view = {226, true, 0}; break;
    case 131: view = {227, true, 0}; break;
    case 132: view = {228, true, 0}; break;
    case 133: view = {229, true, 0}; break;
    default: return;  // 12, 134, the link's 200 and the rest change nothing
  }

  if (controls::CStatusBarProgress* p = Progress()) {
    const QPalette palette = QApplication::palette();
    const QColor colour = view.red ? kRed : kGreen;
    p->SetBarColour(colour);
    p->SetTextColour(colour);
    p->SetBgColour(palette.color(QPalette::Button));
    p->SetTextBkColour(palette.color(QPalette::ButtonText));
    p->SetWindowText(QString::fromStdString((view.text ? LoadString(view.text) : std::string()) + " "));
    // A step of no length (a unit time of 0) is shown as text only.
    if (view.seconds > 0) {
      p->SetTextMode(2);
      p->SetRange(0, view.seconds);
      p->SetSuffix(QStringLiteral("s"));
      p->SetPos(0);
      p->Start(1000);
    } else {
      p->Stop();
      p->SetTextMode(0);
      p->SetRange(0, 1);
      p->SetSuffix(QString());
      p->SetPos(0);
    }
  }

  switch (c) {
    case 1:
      if (m_bCountdownWait) {
        m_bCountdownWait = 0;
        dev.EndMessung();
      }
      break;
    case 5:
      // Timer 100 is never started on the frame (nothing to kill).
      if (m_bCountdownWait) {
        m_bCountdownWait = 0;
        dev.SetAcquisitionEvent();
      }
      break;
    case 17:
      if (g_bMessungRunning != 1) OnKdxIdle();
      break;
    default: break;
  }
}

// ---- status texts ----

LRESULT CMainFrame::OnMessungStatus(WPARAM wParam, LPARAM lParam) {
  FrameServices& dev = Services();
  if (wParam == platform::kStatusKdxUnit) {
    if ((lParam & 0xFFFF) != 18) ShowUnitCode(static_cast<int>(lParam & 0xFF));
    return 1;
  }
  const int pane = static_cast<int>(wParam);
  const UINT id = static_cast<UINT>(lParam);
  const CMethodParams& m = g_Method;
  const double dt = m.m_fSampleInterval;
  auto show = [&](const std::string& text) { ShowStatusPane(pane, QString::fromStdString(text)); };

  switch (id) {
    case IDS_ST_RECOGNISED:
      if (g_bWriteResultFile && !g_szLastResultPath.empty()) {
        // Reported once: a full disk fails every later sample's append too,
        // until one succeeds again.
        const int rc = dev.WriteResultFile(g_szLastResultPath);
        if (rc != 0 && !m_bResultAppendFailed)
          ShowError(LoadString(IDS_WRITING_FILE).c_str(), rc, g_szLastResultPath.c_str());
        m_bResultAppendFailed = rc != 0;
      }
      return 1;
    case IDS_ST_RUN_STOPPED:
      ShowFlowText(3);
      dev.ResultUpdateList();
      dev.CountdownHide();
      break;
    case IDS_ST_TIME_UP:
      if (!m.m_bAutosample && !dev.CountdownRunning()) {
        dev.CountdownResetButton();
        dev.CountdownSetMessage(LoadString(IDS_ST_TIME_UP));
        if (g_nPhase == PHASE_MONITORING) dev.CountdownStart(Seconds((m.m_fMeasurementTime - g_nSamples) * dt));
      }
      return 1;
    case IDS_ST_AUTOSAMPLER_WAIT:
      if (!m.m_bAutosample && !dev.CountdownRunning()) {
        dev.CountdownResetButton();
        if (g_bCalibrationRun) {
          dev.CountdownSetStopButton(LoadString(IDS_COUNTDOWN_STOP));
          std::string text = LoadString(IDS_COUNTDOWN_CALIBRATION);
          if (!g_Calibration.m_strSubstanceName.empty()) text += "\r\n" + g_Calibration.m_strSubstanceName;
          if (!g_Calibration.m_strSubstanceConcentration.empty())
            text += "\t" + g_Calibration.m_strSubstanceConcentration;
          dev.CountdownSetMessage(text);
        } else {
          dev.CountdownSetMessage(LoadString(IDS_ST_AUTOSAMPLER_WAIT));
        }
        dev.CountdownStart(Seconds(m.m_fPreSamplingTime * dt));
      }
      return 1;
    case IDS_ST_FILE_STATUS:
      if (g_nAnalyseView == 1) dev.ResultRemoveFileRows();
      return 1;
    case IDS_ST_FILE_WRITTEN:
      dev.ResultSetLastRowStatus(3);
      return 1;
    case IDS_ST_MAIN_PREPARED:
      dev.ResultSetFileStatus(g_szMessFile, 1);
      return 1;
    case IDS_ST_SAMPLE_STORED: {
      const int elapsed = Seconds(g_nSamples * dt);
      // Stored records come in without phases: the phase left by the last
      // run says nothing about them.
      switch (g_bRecordTransfer ? -1 : g_nPhase) {
        case 0:
          show(FormatString(IDS_PROGRESS_MONITORING, elapsed, Seconds(dt * m.m_fMeasurementTime)));
          break;
        case 5:
          show(FormatString(IDS_PROGRESS_NULLGAS, Seconds(ZeroGasSamples() * dt), Seconds(m.m_fFlushTime * dt)));
          break;
        case 6:
          show(FormatString(IDS_PROGRESS_ZERO, m.m_bAutosample ? elapsed : Seconds((g_nSamples - m.m_fFlushTime) * dt),
                            Seconds(m.m_maxDurchlaufAuto * dt)));
          break;
        case 7:
          show(FormatString(IDS_PROGRESS_PRE, Seconds((g_nSamples - m.m_fFlushTime - m.m_maxDurchlaufAuto) * dt),
                            Seconds(m.m_fPreSamplingTime * dt)));
          break;
        default: show(FormatString(IDS_ST_SAMPLE_STORED, elapsed)); break;
      }
      return 1;
    }
    case IDS_ST_RUN_ENDED:
      ShowFlowText(3);  // the run's end set the zero-gas flow
      if (g_bCalibrationRun) dev.FinishCalibrationRun();
      g_bCalibrationRun = 0;
      dev.ResultUpdateList();
      dev.CountdownHide();
      UpdateCommandStates();
      break;
    case IDS_ST_UNIT_WAIT: m_bCountdownWait = 1; break;
    case IDS_ST_MONITORING_BEGINS: dev.CountdownHide(); break;
    case IDS_ST_DILUTION_ON:
    case IDS_ST_DILUTION_OFF:
      show(FormatString(id, static_cast<double>(g_fFlowSetpoint)));
      return 1;
    default: break;
  }
  show(LoadString(id));
  return 1;
}

// ---- the worker's message box ----

LRESULT CMainFrame::OnShowMessageBox(const std::string& text) {
  // One at a time: a request while a box of this kind is shown (also one
  // nested in the box's own event loop) is dropped.
  if (m_csMessageBox.exchange(true)) return 0;
  Services().RememberedMessageBox(FormatString(IDS_PLS_FILE_FAILED, text.c_str()), LoadString(IDS_PLS_FILE_TITLE),
                                  kWorkerBoxStyle, IDS_PLS_FILE_FAILED);
  m_csMessageBox = false;
  return 0;
}

}  // namespace velmora::app
