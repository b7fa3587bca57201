// The commands that start, stop and steer a measurement run, and those of
// the KDX unit's connection.
#include <QToolBar>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "app/frame_services.h"
#include "app/main_frame.h"
#include "app/shell_services.h"
#include "data/datei.h"
#include "data/globals.h"
#include "instruments/acquisition_state.h"
#include "instruments/calibration.h"
#include "instruments/calibration_procedure.h"
#include "instruments/kdx_protocol.h"
#include "instruments/kdx_settings.h"
#include "instruments/messung.h"
#include "platform/frame_messages.h"
#include "platform/language.h"
#include "platform/ui_services.h"

namespace velmora::app {
namespace {

// The phase commands.
constexpr UINT kPhaseItems[] = {ID_PHASE_MONITORING, ID_PHASE_SAMMELN, ID_PHASE_DESORBIEREN, ID_PHASE_INJIZIEREN,
                                 ID_PHASE_NULLGAS};

// The unit's record keeps its autostart value (the record's last line) in
// m_nUnitParam2 and its cyclic-operation value in m_nUnitParam4.

// Device families.
bool InstrumentDriven(int type) { return type == 32 || type == 33 || type == 34 || type == 45; }

// A KDX series starts only at this status, while UnitReady() also lets kUnitStandby pass.
constexpr int kUnitReady = 5;
constexpr int kUnitStandby = 4;

// Method section masks of the start commands.
constexpr BYTE kMaskRunCopy = 0x71;     // measurement, comment, online, calibration
// Bit 0x40 is the calibration section: 0x67 without it is 0x27, the mask the series starts still
// accept after a read.
constexpr BYTE kMaskConfig = 0x67;      // measurement, pattern, result, online, calibration
constexpr BYTE kMaskConfigRead = 0x27;  // what an instrument without calibration gives
constexpr BYTE kMaskSeriesDialog = 0x77;
// Bit 0x08 is set only in this mask and the next, both for the series with the unit: 0x77 | 0x08 =
// 0x7F and 0x71 | 0x08 = 0x79.
constexpr BYTE kMaskKdxDialog = 0x7F;
constexpr BYTE kMaskKdxCopy = 0x79;

int Box(UINT id, UINT style = MB_OK) { return platform::MessageBoxId(id, style); }

}  // namespace

// ---- steps shared by the start commands ----

bool CMainFrame::RunIsActive() {
  // The message is shown here, so a caller ends its command without adding one.
  if (g_bMessungRunning != 1) return false;
  Box(IDS_RUN_ACTIVE);
  return true;
}

// The current measurement is abandoned only after a successful save or an
// explicit No; false ends the command.
bool CMainFrame::OfferToSaveMeasurement() {
  if (g_bMessSaved != 0) return true;
  const int answer = Box(IDS_SAVE_MEASUREMENT, MB_YESNOCANCEL | MB_ICONQUESTION);
  if (answer == IDNO) return true;
  if (answer != IDYES) return false;
  // The save command starts without a file name, so it cannot pick up the previous one from here.
  g_szMessFile.clear();
  ExecuteCommand(ID_DATEI_SPEICHERN);
  // The flag decides, not the command's return value: a save that leaves it at 0 ends the caller's
  // command and keeps the measurement.
  return g_bMessSaved != 0;
}

// Callers settle the save question with OfferToSaveMeasurement() first, because this marks the
// measurement as saved before the new-file command runs. If that command reports false, the file
// header is written directly.
void CMainFrame::FreshMeasurement() {
  g_bMessSaved = 1;
  if (!ExecuteCommand(ID_DATEI_NEU)) CMessung().WriteFileHeader(nullptr, 0);
}

// False ends the command: the operator kept the instrument's own run going,
// or it could not be stopped.
bool CMainFrame::InstrumentRunCheck() {
  FrameServices& dev = Services();
  int state = 0;
  // A query that fails counts as "not measuring" and lets the command go on; only a successful
  // answer of 1 leads to the question.
  if (dev.QueryRunState(&state) != 0 || state != 1) return true;
  if (Box(IDS_INSTRUMENT_MEASURING, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return false;
  if (dev.StartInstrument(false) != 0) {
    Box(IDS_INSTRUMENT_FAILED, MB_ICONSTOP);
    return false;
  }
  return true;
}

// With the unit present its status must be 5 or 4.
bool CMainFrame::UnitReady() {
  // Without the unit there is nothing to wait for, so the check passes at once.
  if (!m_bKdxPresent) return true;
  const int status = Services().UnitGetStatus(1);
  if (status == kUnitReady || status == kUnitStandby) return true;
  Box(IDS_UNIT_NOT_READY, MB_ICONEXCLAMATION);
  return false;
}

// ---- start commands ----

void CMainFrame::OnMessungStart() {
  // Takes one of two paths. An instrument-driven type gets its configuration read and is started
  // itself; for the others the program runs its own thread. The save question and
  // FreshMeasurement() come before either.
  FrameServices& dev = Services();
  // Ends a failed start. An id of 0 shows no box, for steps that have already told the operator or
  // were declined by him. Clearing the calibration flag keeps a calibration request from carrying
  // over to the next normal start.
  auto fail = [](UINT id, UINT style) {
    if (id) Box(id, style);
    g_bCalibrationRun = 0;
  };
  if (RunIsActive()) return fail(0, 0);
  // The default name with the start's time stamp: each run gets a file of its
  // own instead of replacing the last run's one without a word.
  g_MeasListNames.assign(1, CMessung::MakeRunName(std::time(nullptr)));
  // One empty comment keeps this list as long as the list of names.
  g_MeasListComments.assign(1, std::string());
  if (!OfferToSaveMeasurement()) return fail(0, 0);
  if (g_nDeviceType == 0 && !UnitReady()) return fail(0, 0);
  FreshMeasurement();

  if (InstrumentDriven(g_nDeviceType)) {
    const int rc = dev.Open();
    // -11 is let through like 0, here and in the series starts; other codes end the command.
    if (rc != 0 && rc != -11) return fail(IDS_INSTRUMENT_NOT_OPEN, MB_ICONSTOP);
    if (!InstrumentRunCheck()) return fail(0, 0);
    CMethodParams record;
    record.m_nSections = kMaskRunCopy;
    dev.ReadConfiguration(record);
    g_Method = record;
    if (!dev.ReadDeviceVersion(false)) return fail(0, 0);
    // Reset before the instrument starts, so the new run counts its files from 0 and inherits no
    // pending one.
    g_nRunFileIndex = 0;
    g_bRunFilePending = 0;
    // The chain stops at the first failure, so the instrument is not started with a parameter
    // missing. Parameter 8 takes the inverse of the autosample flag: m_bAutosample 0 sends 1, 1
    // sends 0.
    if (dev.SetParameter(6, 1) != 0 || dev.SetParameter(8, record.m_bAutosample == 0 ? 1 : 0) != 0 ||
        dev.StartInstrument(true) != 0)
      return fail(IDS_INSTRUMENT_FAILED, MB_ICONSTOP);
    // Set only after the instrument has accepted the start, so a failure above does not leave a
    // run marked as active. The listener follows last and finds the run state complete.
    g_bMessungRunning = 1;
    g_bRunMode = 0;
    dev.SetListener(true);
    return;
  }
  // Every instrument the program clocks on the instrument port (a stop closes it).
  if (g_nDeviceType != 0) {
    const int rc = dev.Open();
    if (rc != 0 && rc != -11) return fail(IDS_PORT_NOT_OPEN, MB_ICONSTOP);
  }
  if (g_nDeviceType != 0) dev.AttachToAcquisition();
  // The calibration method has to be in place before the thread starts measuring with it.
  if (g_bCalibrationRun == 1) UseCalibrationMethodForRun();
  if (!dev.StartThread()) return fail(IDS_THREAD_FAILED, MB_ICONSTOP);
}

void CMainFrame::OnNullpunktMessung() {
  FrameServices& dev = Services();
  g_MeasListNames.clear();
  g_MeasListComments.clear();
  if (RunIsActive()) return;
  if (!UnitReady()) return;
  if (!OfferToSaveMeasurement()) return;
  FreshMeasurement();
  if (g_nDeviceType != 0) dev.Open();
  // These types hand over their zero values in one query, so no zero-point run is started for
  // them.
  if (InstrumentDriven(g_nDeviceType)) {
    std::vector<int> zeros;
    if (dev.QueryZeroValues(&zeros) != 0) {
      Box(IDS_DEVICE_ERROR, MB_ICONSTOP);
      return;
    }
    if (g_pDNull) {
      // The second argument counts from 1: zeros[0] goes with 1, zeros[9] with 10.
      for (std::size_t i = 0; i < zeros.size(); ++i) g_pDNull->SetAt(zeros[i], static_cast<int>(i) + 1);
    }
    return;
  }
  if (g_nDeviceType != 0) dev.AttachToAcquisition();
  if (!dev.StartZeroPointRun()) Box(IDS_THREAD_FAILED, MB_ICONSTOP);
}

// The instrument's configuration is read, edited by the operator in the list dialog, written back
// and only then started. Each step can end the command, and the running flag is set after the last
// of them that can fail.
void CMainFrame::OnMessreiheStart(bool autosample) {
  FrameServices& dev = Services();
  auto fail = [](UINT id, UINT style) {
    if (id) Box(id, style);
    g_bCalibrationRun = 0;
  };
  if (RunIsActive()) return fail(0, 0);
  if (!InstrumentRunCheck()) return fail(0, 0);
  g_MeasListNames.clear();
  g_MeasListComments.clear();
  if (!OfferToSaveMeasurement()) return fail(0, 0);

  const int rc = dev.Open();
  if (rc != 0 && rc != -11) return fail(IDS_INSTRUMENT_NOT_OPEN, MB_ICONSTOP);
  CMethodParams record;
  record.m_nSections = kMaskConfig;
  // The read puts the sections it got into the mask. A false result is still accepted if 0x27 came
  // back from the 0x67 asked for, since then only calibration is lacking.
  if (!dev.ReadConfiguration(record) && record.m_nSections != kMaskConfigRead)
    return fail(IDS_INSTRUMENT_FAILED, MB_OK);
  if (!dev.ReadDeviceVersion(false)) return fail(0, 0);

  // Adds the comment section 0x10 to what was read, so the dialog can work on it.
  record.m_nSections = kMaskSeriesDialog;
  record.m_bAutosample = autosample ? 1 : 0;
  if (!dev.RunMeasurementList(autosample ? 1 : 0, record)) return fail(0, 0);
  // The measurement shown gives way only to a series that starts.
  FreshMeasurement();
  if (!dev.WriteMethod(record)) return fail(IDS_INSTRUMENT_FAILED, MB_OK);
  // Set before the assignment, so the run's copy is taken with the run mask and not with the
  // dialog's 0x77.
  record.m_nSections = kMaskRunCopy;
  g_Method = record;

  g_nRunFileIndex = 0;
  g_bRunFilePending = 0;
  if (dev.StartInstrument(true) != 0) return fail(IDS_DEVICE_ERROR, MB_ICONSTOP);
  g_bMessungRunning = 1;
  g_bRunMode = 1;
  // The first file name exists before the listener is switched on and data can arrive.
  dev.MakeFileName(g_nRunFileIndex);
  dev.SetListener(true);
}

// Two devices have to agree here. The unit is checked first, then the instrument; both are
// configured from one record, the instrument is started, and the unit is set going last.
void CMainFrame::OnKdxMessreiheStart() {
  FrameServices& dev = Services();
  auto fail = [](UINT id, UINT style) {
    if (id) Box(id, style);
    g_bCalibrationRun = 0;
  };
  if (RunIsActive()) return fail(0, 0);

  if (dev.UnitCheckVersion() == KDX_OLD_FIRMWARE) {
    platform::MessageBoxId(IDS_UNIT_OLD_FIRMWARE,
                           FormatString(IDS_UNIT_OLD_FIRMWARE, dev.UnitPortName().c_str(),
                                        static_cast<double>(dev.UnitVersion())),
                           MB_ICONSTOP);
    return fail(0, 0);
  }
  if (dev.UnitCheckVersion() != KDX_VERSION_OK) return fail(IDS_UNIT_NO_ANSWER, MB_OK);

  const int status = dev.UnitGetStatus(1);
  // Silence is sorted out before the status is compared, so it gets its own message instead of
  // "stopped".
  if (status == KDX_NO_REPLY || status == -1) return fail(IDS_UNIT_NO_ANSWER, MB_OK);
  // Standby is not enough here: status 4, which UnitReady() accepts, ends this start. The frame
  // gets the status before the box appears.
  if (status != kUnitReady) {
    platform::PostFrameMessage(platform::WM_MESSUNGSTATUS, platform::kStatusKdxUnit, status);
    return fail(IDS_UNIT_STOPPED, MB_OK);
  }

  const int rc = dev.Open();
  if (rc != 0 && rc != -11) return fail(IDS_INSTRUMENT_NOT_OPEN, MB_ICONSTOP);
  if (!InstrumentRunCheck()) return fail(0, 0);
  g_MeasListNames.clear();
  g_MeasListComments.clear();
  if (!OfferToSaveMeasurement()) return fail(0, 0);

  CMethodParams record;
  record.m_nSections = kMaskConfig;
  const bool read = dev.ReadConfiguration(record) || record.m_nSections == kMaskConfigRead;
  if (!read || !dev.ReadDeviceVersion(false)) return fail(IDS_INSTRUMENT_FAILED, MB_OK);
  // The unit's values go into the record that already holds the instrument's configuration, so the
  // dialog edits both together.
  if (dev.UnitReadParameters(record) != KDX_DONE) return fail(IDS_UNIT_NO_ANSWER, MB_OK);

  record.m_nSections = kMaskKdxDialog;
  record.m_bAutosample = 1;
  if (!dev.RunMeasurementList(2, record)) return fail(0, 0);
  FreshMeasurement();
  // Makes sure the tens digit is not 0: 3 becomes 13 and 203 becomes 213, while 15 or 20 stay.
  // OnKdxIdle() takes the digit away again.
  if (record.m_nUnitParam2 % 100 < 10) record.m_nUnitParam2 += 10;
  // Cyclic operation follows m_messDurchlaeufe: 3 gives 1, 0 gives 0. It must be set before
  // UnitWriteParameters() sends the record.
  record.m_nUnitParam4 = record.m_messDurchlaeufe > 0 ? 1 : 0;

  if (!dev.WriteMethod(record)) return fail(IDS_DEVICE_ERROR, MB_OK);
  if (dev.UnitWriteParameters(record) != KDX_DONE) return fail(IDS_UNIT_NO_ANSWER, MB_OK);
  dev.Sleep(1500);

  record.m_nSections = kMaskKdxCopy;
  g_Method = record;
  g_nRunFileIndex = 0;
  g_bRunFilePending = 0;
  if (dev.StartInstrument(true) != 0) return fail(IDS_DEVICE_ERROR, MB_ICONSTOP);
  // If the unit does not follow, the instrument already measuring is stopped again, so that it
  // does not run on alone.
  if (dev.UnitSetMode(1) != KDX_DONE) {
    dev.StartInstrument(false);
    return fail(IDS_UNIT_NO_ANSWER, MB_ICONSTOP);
  }
  g_bMessungRunning = 1;
  g_bRunMode = 1;
  dev.MakeFileName(0);
  dev.SetListener(true);
}

// ---- stop, phases, dilution ----

void CMainFrame::OnMessungStop() {
  // A zero-point run can be stopped too, although g_bMessungRunning is 0 then.
  if (g_bMessungRunning == 0 && g_bZeroPointPhase != 1) return;
  FrameServices& dev = Services();
  if (InstrumentDriven(g_nDeviceType)) {
    const int rc = dev.Open();
    if (rc == 0 || rc == -11) {
      dev.StartInstrument(false);
      // Drops what the run left in the buffer, so that later replies are not mixed with it.
      dev.ClearReceiveBuffer();
    }
  } else {
    dev.Close();
  }
  // Runs for both kinds of instrument, even if the connection could not be opened for the stop.
  dev.EndMessung();
  if (m_bKdxPresent) OnKdxIdle();
  CheckButton(ID_MESSUNG_STOP, true);
  EnableButton(ID_MESSUNG_STOP, true);
  CheckButton(ID_MESSUNG_START, false);
}

void CMainFrame::SetPhase(int phase) {
  // During a series the phase cannot be changed by hand.
  if (g_bRunMode == 1) return;
  if (!UnitReady()) return;
  for (UINT id : kPhaseItems) CheckMenuItem(id, false);
  // Has to look at g_nPhase before it is overwritten below: the clock is suspended only when a
  // running measurement leaves the calibration phase.
  if (g_nPhase == PHASE_KALIBRIEREN && g_bMessungRunning == 1) Services().SuspendClock();
  UINT item = 0, text = 0;
  switch (phase) {
    case PHASE_MONITORING: item = ID_PHASE_MONITORING, text = IDS_ST_MONITORING_BEGINS; break;
    case PHASE_SAMMELN: item = ID_PHASE_SAMMELN, text = IDS_ST_SAMPLING_BEGINS; break;
    case PHASE_INJIZIEREN: item = ID_PHASE_INJIZIEREN, text = IDS_ST_INJECTION_BEGINS; break;
    case PHASE_NULLGAS: item = ID_PHASE_NULLGAS, text = IDS_ST_NULLGAS_BEGINS; break;
    default: return;
  }
  g_nPhase = static_cast<WORD>(phase);
  CheckMenuItem(item, true);
  ShowStatusPane(1, QString::fromStdString(LoadString(text)));
  Services().SetPhase(phase, g_nSamples);
}

void CMainFrame::OnVerduennung() {
  // Flips the flag in the current method, and the menu mark follows the new value.
  g_Method.m_bDilution = g_Method.m_bDilution ? 0 : 1;
  CheckMenuItem(ID_VERDUENNUNG, g_Method.m_bDilution != 0);
}

// ---- the KDX unit ----

void CMainFrame::OnKdxSearch() {
  FrameServices& dev = Services();
  // Cleared before the search, so a search without success leaves the unit marked absent. The old
  // connection is closed first, as the search goes through the ports itself.
  m_bKdxPresent = 0;
  dev.UnitClose();
  dev.Sleep(500);
  int baud = 0;
  const int found = dev.UnitSearch(dev.ListComPorts(), &baud);
  // A positive result is the port number; the others are codes, of which old firmware gets its own
  // message below.
  if (found > 0) {
    if (StatusBar()) StatusBar()->SetPaneInfo(4, 4, controls::SBPS_NORMAL, 150);
    g_nKdxPort = static_cast<short>(found);
    g_szKdxBaudrate = std::to_string(baud);
    m_bKdxPresent = 1;
    if (Progress()) {
      Progress()->Reposition();
      Progress()->show();
    }
    return;
  }
  if (Progress()) Progress()->hide();
  if (found == KDX_OLD_FIRMWARE) {
    platform::MessageBoxId(IDS_UNIT_OLD_FIRMWARE,
                           FormatString(IDS_UNIT_OLD_FIRMWARE, dev.UnitPortName().c_str(),
                                        static_cast<double>(dev.UnitVersion())),
                           MB_ICONSTOP);
  } else {
    Box(IDS_UNIT_NOT_FOUND, MB_ICONINFORMATION);
  }
}

void CMainFrame::OnKdxParameters() {
  CMethodParams record;
  if (Services().UnitReadParameters(record) != KDX_DONE) {
    Box(IDS_UNIT_NO_ANSWER);
    return;
  }
  // The dialog opens only on values just read from the unit.
  Services().RunKdxParameters(record);
}

void CMainFrame::OnKdxCheck() {
  const int status = Services().UnitGetStatus(1);
  // 5, 128 and 3 open the check. 2 is reported as busy, and the rest, a missing reply included, as
  // stopped.
  if (status == kUnitReady || status == 128 || status == 3) Services().RunKdxCheck();
  else Box(status == 2 ? IDS_UNIT_BUSY : IDS_UNIT_STOPPED);
}

void CMainFrame::OnKdxIdle() {
  if (!m_bKdxPresent) return;
  FrameServices& dev = Services();
  const int status = dev.UnitGetStatus(1);
  // In these three states nothing is written to the unit.
  if (status == 1 || status == 5 || status == 16) return;
  // Undoes what the series start set: only the last digit stays, so 13 and 213 both become 3, and
  // cyclic operation goes off.
  g_Method.m_nUnitParam2 %= 10;
  g_Method.m_nUnitParam4 = 0;
  if (dev.UnitWriteParameters(g_Method) != KDX_DONE) {
    // The unit refused the idle values, so stopping it is offered instead. No is the default
    // button, because a stop should be a deliberate choice.
    if (Box(IDS_UNIT_NOT_IDLE, MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION) == IDYES) {
      const int rc = dev.UnitStop();
      if (rc == -1 || rc == KDX_NO_REPLY) Box(IDS_UNIT_NO_ANSWER);
    }
    return;
  }
  dev.RememberedMessageBox(LoadString(IDS_UNIT_IDLE), LoadString(IDS_UNIT_IDLE_TITLE), 0x01000000, IDS_UNIT_IDLE);
}

void CMainFrame::OnConnectionSettings() {
  FrameServices& dev = Services();
  // Both connections are released before the dialog, since port, rate and device type may all
  // change in it.
  dev.UnitClose();
  dev.SetListener(false);
  dev.Close();
  FrameServices::ConnectionRecord record;
  if (g_nDeviceType == 0) {
    record.port = static_cast<WORD>(g_nKdxPort);
    record.baud = g_szKdxBaudrate.substr(0, 12);
  } else {
    record.port = static_cast<WORD>(g_nInstrumentPort);
    record.baud = g_szBaudrate.substr(0, 12);
  }
  record.deviceType = g_nDeviceType;
  record.driftCompensation = g_Method.m_bDriftCompensation;
  if (dev.Open() == 0) {
    int v = 0;
    // The instrument holds these values in thousandths: 1500 is shown as 1.5. A parameter that
    // cannot be read leaves the record's own default.
    if (dev.GetParameter(36, &v) == 0) record.value36 = static_cast<float>(v) / 1000.0f;
    if (dev.GetParameter(9, &v) == 0) record.value9 = static_cast<float>(v) / 1000.0f;
    if (dev.GetParameter(37, &v) == 0) record.value37 = static_cast<float>(v) / 1000.0f;
    if (dev.GetParameter(21, &v) == 0) record.parameter21 = v != 0 ? 1 : 0;
    dev.Close();
  }
  if (!dev.RunConnectionDialog(record)) return;

  g_nDeviceType = record.deviceType;
  g_Method.m_bDriftCompensation = static_cast<BYTE>(record.driftCompensation);
  const int baud = std::atoi(record.baud.c_str());
  if (g_nDeviceType == 0) {
    // The version is asked only if the port opened, and the unit counts as present only if both
    // succeed. Port and rate are kept below in either case.
    if (dev.UnitOpen(record.port, baud) && dev.UnitCheckVersion() == KDX_VERSION_OK) {
      m_bKdxPresent = 1;
      dev.UnitGetStatus(0);
      if (Progress()) Progress()->show();
    } else {
      m_bKdxPresent = 0;
      if (Progress()) Progress()->hide();
    }
    g_szKdxBaudrate = record.baud;
    g_nKdxPort = static_cast<short>(record.port);
    return;
  }
  // Port and rate are set before Open(), which is to use them.
  dev.SetParameter(4101, record.port);
  dev.SetParameter(4097, baud);
  dev.Open();
  // An instrument that answers on the new port is the one the commands work with.
  m_bInstrumentPresent = dev.ReadDeviceVersion(false) ? 1 : 0;
  m_bKdxPresent = 0;
  if (Progress()) Progress()->hide();
  g_szBaudrate = record.baud;
  g_nInstrumentPort = static_cast<short>(record.port);
  const int type = g_nDeviceType;
  if (type == 31 || type == 32 || type == 34 || type == 45) {
    if (dev.SetParameter(4, 5000) != 0) Box(IDS_DEVICE_ERROR);
  } else if (type == 33) {
    // Rounding matters on the way back: 0.29 as a float times 1000 is slightly below 290, and
    // truncation would send 289. The chain stops at the first refusal, so one message covers all
    // five parameters.
    const bool ok = dev.SetParameter(36, static_cast<int>(std::lround(record.value36 * 1000.0))) == 0 &&
                    dev.SetParameter(9, static_cast<int>(std::lround(record.value9 * 1000.0))) == 0 &&
                    dev.SetParameter(37, static_cast<int>(std::lround(record.value37 * 1000.0))) == 0 &&
                    dev.SetParameter(21, record.parameter21 ? 1 : 0) == 0 && dev.SetParameter(4, 0) == 0;
    if (!ok) Box(IDS_DEVICE_ERROR);
    // This type leaves with its connection open, because the listener needs it; the return skips
    // the Close() below.
    dev.SetListener(true);
    return;
  }
  dev.Close();
}

}  // namespace velmora::app
