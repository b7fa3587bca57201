/*
 * Keeps the global state of a run and carries it from its start to its end. Init allocates the
 * per-channel sums and the event, and has to run again when g_nChannels or g_nMaxSubstances
 * changes, since the sizes are fixed there. MakeFileName settles on a name and hands it to
 * WriteFileHeader, which clears the old data, reloads the regulator gains and opens the PLS result
 * file if asked. EndMessung clears the running flags, closes that file and sets the event that the
 * acquisition thread waits on.
 */
#include "instruments/messung.h"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <cstring>

#include "data/datei_files.h"
#include "data/globals.h"
#include "data/measurement_file.h"
#include "instruments/acquisition_ports.h"
#include "instruments/acquisition_state.h"
#include "instruments/byte_utils.h"
#include "instruments/calibration_procedure.h"
#include "platform/c_locale.h"
#include "platform/frame_messages.h"
#include "platform/language.h"
#include "platform/registry.h"
#include "platform/text_file.h"
#include "platform/ui_services.h"

platform::Event* g_hAcquisitionEvent = nullptr;
CFloatVector* g_pSubSampleSum = nullptr;
int g_nSubSamples = 0;
CFloatVector* g_pPhaseSum = nullptr;
int g_nPhaseSamplesLeft = 0;
int g_nSampleStamp = 0;
int g_nMainPhaseSamples = 0;
int g_nZeroPhaseSamples = 0;
float g_fRunHours = 0.0f;
BYTE g_bAutosampleWait = 0;
BYTE g_bRecognised = 0;
BYTE g_bInstrumentLost = 0;
std::vector<int>* g_pLastReplacedPattern = nullptr;
BYTE g_bPhaseChanged = 0;
BYTE g_bRecordTransfer = 0;
BYTE g_bCalibrationRun = 0;

float g_fDilutionOut = 0.0f;
float g_fDilutionError = 0.0f;
float g_fDilutionError1 = 0.0f;
float g_fDilutionWindow[kDilutionWindow] = {};
unsigned short g_nDilutionWindowFill = 0;

CPlsResultFile g_PlsResultFile;

namespace {


// The default name in the last measurement folder.
std::string DefaultMessPath() {
  // The folder may end in either kind of slash; one is added only when neither is there, so
  // "/data" gives "/data/" before the name.
  if (g_szLastMeasPath.empty()) return g_szDefaultMessName;
  std::string folder = g_szLastMeasPath;
  if (folder.back() != '/' && folder.back() != '\\') folder += '/';
  return folder + g_szDefaultMessName;
}

// A value of the system configuration: the user's, else the machine's, else def.
float ConfigFloat(HKEY user, HKEY machine, const char* name, float def) {
  for (HKEY key : {user, machine}) {
    if (!key) continue;
    char buf[200] = {};
    DWORD type = 0, size = sizeof buf - 1;
    // One byte of the buffer is held back because registry text may come without a terminating
    // zero, which is then added behind the bytes received.
    if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) == ERROR_SUCCESS) {
      buf[std::min<DWORD>(size, sizeof buf - 1)] = '\0';
      return static_cast<float>(platform::CAtof(buf));
    }
  }
  return def;
}

// A key that cannot be opened stays null and ConfigFloat passes over it, so with neither key
// present the gains are 300 and 60. The gains are also copied into the two state variables, which
// makes each new measurement start from them.
void ReloadDilutionGains() {
  const std::string path = LoadString(IDS_SYSTEM_CONFIG_KEY);
  HKEY user = nullptr, machine = nullptr;
  if (!path.empty()) {
    if (RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &user) != ERROR_SUCCESS) user = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &machine) != ERROR_SUCCESS) machine = nullptr;
  }
  g_fDilutionP = ConfigFloat(user, machine, "Verduennungsregel P-Anteil", 300.0f);
  g_fDilutionI = ConfigFloat(user, machine, "Verduennungsregel I-Anteil", 60.0f);
  if (user) RegCloseKey(user);
  if (machine) RegCloseKey(machine);
  g_fDilutionState2 = g_fDilutionP;
  g_fDilutionState1 = g_fDilutionI;
}

// Opens the file only when a name is set, the analysis view is shown, the method predicts with PLS
// and descriptors exist; otherwise the run goes on without one. The header names g_szMessFile, so
// WriteFileHeader must have set that first.
void OpenPlsResultFile() {
  const AcquisitionPorts& h = GetAcquisitionPorts();
  const std::string name = h.plsResultFileName ? h.plsResultFileName() : std::string();
  if (name.empty() || !h.analyseViewShown || !h.analyseViewShown()) return;
  if ((g_MethodFlags & (ALGO_PLS_PREDICTION | ALGO_ALL)) == 0) return;
  if (!g_pDescriptorNames || g_pDescriptorNames->empty()) return;
  if (!g_PlsResultFile.Open(name)) {
    platform::PostFrameMessageText(platform::WM_SHOWMESSAGEBOX, 0, name.substr(0, MAX_PATH));
    return;
  }
  std::string head = "[FileInfo]\nVersion = 1.0\n";
  head += "Created = " + platform::FormatCreationTime(std::time(nullptr)) + "\n";
  head += "Patternfile = " + g_szMusterFile + "\n";
  // The sections are chosen in g_Method before it is copied, so the choice also remains there
  // after this call.
  g_Method.m_nSections = METHOD_RESULT;
  CMethodParams copy;
  copy = g_Method;
  CDateiFiles::WriteMethodSections(&copy, head, nullptr);
  head += "\n[PLS]\n; " + g_szMessFile + "\n";
  for (const std::string& d : *g_pDescriptorNames) head += "Descriptor = " + d + "\n";
  g_PlsResultFile.Write(head);
  g_PlsResultFile.Flush();
}

}  // namespace

// ---- PLS result file ----

bool CPlsResultFile::Open(const std::string& path) {
  // A file still open is closed first, so its handle is not lost. Binary mode keeps the C library
  // from changing the line ends that ToFileText has already produced.
  Close();
  file_ = std::fopen(path.c_str(), "wb");
  return file_ != nullptr;
}

bool CPlsResultFile::Write(const std::string& text) {
  if (!file_) return false;
  const std::string bytes = platform::ToFileText(text);
  return std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
}

bool CPlsResultFile::Flush() { return file_ && std::fflush(file_) == 0; }

void CPlsResultFile::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

void CMessung::ResetForReader() { CMessung().WriteFileHeader(nullptr, 0); }

// ---- start and end of the program ----

int CMessung::Init() {
  // Deleting first allows repeated calls; on the first call the pointers are null and delete does
  // nothing.
  delete g_pPhaseSum;
  delete g_pSubSampleSum;
  delete g_pLastReplacedPattern;
  delete g_hAcquisitionEvent;
  g_pPhaseSum = new CFloatVector(1, g_nChannels);
  g_pSubSampleSum = new CFloatVector(1, g_nChannels);
  // One entry per substance index, 0 included. The start value is larger than any pattern number,
  // so the first drift compensation of a class begins at pattern 1.
  g_pLastReplacedPattern = new std::vector<int>(static_cast<std::size_t>(std::max(g_nMaxSubstances, 0)) + 1,
                                                kNoReplacedPattern);
  g_hAcquisitionEvent = new platform::Event(false, false);
  g_bRecordTransfer = 0;
  return 0;
}

int CMessung::Exit() {
  delete g_pPhaseSum;
  delete g_pSubSampleSum;
  delete g_pLastReplacedPattern;
  delete g_hAcquisitionEvent;
  // The pointers are set to null because users such as CMeasureClock::TriggerSample and EndMessung
  // test them before use.
  g_pPhaseSum = g_pSubSampleSum = nullptr;
  g_pLastReplacedPattern = nullptr;
  g_hAcquisitionEvent = nullptr;
  return 0;
}

// ---- phases ----

void CMessung::SetFlowSetpoint(float flow) { g_fFlowSetpoint = flow; }

namespace {
// Common part of the phase setters: the phase selects its flow setpoint from g_nPhaseFlow, and the
// mark is stored at the sample where the phase begins. The mark is not the phase number:
// PHASE_NULLGAS is 5, its mark 6.
void SetPhase(CMessung& m, WORD phase, int mark, int sample, bool changed) {
  g_nPhase = phase;
  m.SetFlowSetpoint(static_cast<float>(g_nPhaseFlow[phase]));
  if (g_pPhase) g_pPhase->SetAt(mark, sample);
  if (changed) g_bPhaseChanged = 1;
}
}  // namespace

void CMessung::SetPhaseMonitoring(int sample) { SetPhase(*this, PHASE_MONITORING, 1, sample, true); }
void CMessung::SetPhaseSammeln(int sample) { SetPhase(*this, PHASE_SAMMELN, 2, sample, false); }
void CMessung::SetPhaseDesorbieren(int sample) { SetPhase(*this, PHASE_DESORBIEREN, 3, sample, false); }
void CMessung::SetPhaseInjizieren(int sample) { SetPhase(*this, PHASE_INJIZIEREN, 4, sample, true); }
void CMessung::SetPhaseNullgas(int sample) { SetPhase(*this, PHASE_NULLGAS, 6, sample, false); }

// ---- the run's file ----

std::string CMessung::MakeRunName(std::time_t when) {
  // Puts the stamp in front of the extension. A dot counts as the start of an extension only after
  // the last slash: "/a/run.x" becomes "/a/run" + stamp + ".x", while "/a.b/run" gets the stamp at
  // its end.
  std::tm t{};
  localtime_r(&when, &t);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "_%y%d%m_%H%M%S", &t);
  std::string path = DefaultMessPath();
  std::size_t sep = path.find_last_of("/\\");
  std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return path + stamp;
  return path.substr(0, dot) + stamp + path.substr(dot);
}

void CMessung::MakeFileName(int n, DWORD mask) {
  const int count = static_cast<int>(g_MeasListNames.size());
  if (n >= 0 && n < count) {
    WriteFileHeader(g_MeasListNames[static_cast<std::size_t>(n)].c_str(), mask);
    return;
  }
  struct stat st;
  // An n equal to the number of listed names skips the current file and forces a new time-stamped
  // one; other values outside the list try the current file first.
  if (n != count && !g_szMessFile.empty() && ::stat(g_szMessFile.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      st.st_size <= 0xFFFFFFFFll) {
    // Estimates the size after the next run at 10 bytes per channel and unit of measurement time.
    // A file of 50000 bytes with time 600 and 8 channels gives 50000 + 48000 = 98000, and it is
    // kept if that does not exceed g_nMaxFileSize.
    const long long wanted = static_cast<long long>(st.st_size) +
                             10LL * static_cast<long long>(g_Method.m_fMeasurementTime) * g_nChannels;
    if (wanted <= g_nMaxFileSize) {
      // Passes a copy, because WriteFileHeader assigns to g_szMessFile itself.
      const std::string name = g_szMessFile;
      WriteFileHeader(name.c_str(), mask);
      return;
    }
  }
  WriteFileHeader(MakeRunName(std::time(nullptr)).c_str(), mask);
}

void CMessung::WriteFileHeader(const char* name, DWORD mask) {
  g_szMessFile = name && *name ? name : DefaultMessPath();
  if (const auto& named = GetAcquisitionPorts().measurementFileNamed) named();

  ClearMeasurementData();  // also the phase marks of the samples so far
  g_bRecognised = 0;
  g_nDilutionWindowFill = 0;
  ReloadDilutionGains();

  g_PlsResultFile.Close();
  // MESSUNG_PLS_FILE consists of two bits and both must be set: a mask of 0x40000 alone opens
  // nothing. The earlier result file is closed in either case.
  if (g_bRecordTransfer != 1 && (mask & MESSUNG_PLS_FILE) == MESSUNG_PLS_FILE) OpenPlsResultFile();
}

namespace {

// After a calibration run the instrument gets its old settings back; talks to
// the instrument and may show a message, so never called under the lock.
void RestoreAfterCalibration() {
  // The flag is cleared after the restore, so a later call returns here and the settings are
  // restored once per calibration run.
  if (!g_bCalibrationRun) return;
  const AcquisitionPorts& h = GetAcquisitionPorts();
  if (h.restoreCalibration && !h.restoreCalibration())
    platform::MessageBoxText("Failed to restore old device settings");
  g_bCalibrationRun = 0;
  platform::PostFrameMessage(WM_COMMAND, ID_DEVICE_CALIBRATION, 0);
}

}  // namespace

void CMessung::EndMessung() {
  // The lock covers the flags but is given up around the restore, which may wait for the
  // instrument or the user. The event is set last, so the acquisition thread wakes up to find the
  // run ended and the result file closed.
  std::unique_lock<platform::CriticalSection> lock(MeasurementLock());
  g_bMessungRunning = 0;
  g_bRunMode = 0;
  const AcquisitionPorts& h = GetAcquisitionPorts();
  if (h.clearSeriesFlag) h.clearSeriesFlag();
  g_Method.m_bAutosample = 0;
  if (g_bCalibrationRun && CurrentOutbox()) {
    // Inside a sample's processing (the clock storing into a full matrix) the
    // thread holds the lock further out: the restore, and the acquisition
    // thread's wake-up after it, follow once the processing has released it.
    g_PlsResultFile.Close();
    CurrentOutbox()->Later([] {
      RestoreAfterCalibration();
      std::lock_guard<platform::CriticalSection> relock(MeasurementLock());
      if (g_hAcquisitionEvent) g_hAcquisitionEvent->Set();
    });
    return;
  }
  lock.unlock();
  RestoreAfterCalibration();
  lock.lock();
  g_PlsResultFile.Close();
  if (g_hAcquisitionEvent) g_hAcquisitionEvent->Set();
}
