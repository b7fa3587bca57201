#pragma once
// What the shell (start-up, shut-down, main frame) needs of the data layer,
// the instrument link, the KDX unit link, the diagrams and the analysis.
// Those layers are built by their own issues: until they plug in their real
// operations, the shell calls them through these hooks, whose defaults do
// nothing (and report success) or find no device. Tests install fakes that
// record the order of the calls.
#include <memory>
#include <string>

#include "platform/win_types.h"

namespace velmora::app {

// Saved placement of a window: show state and the normal-position rectangle.
struct WindowPlacement {
  enum Show { Normal = 1, Minimized = 2, Maximized = 3 };
  UINT length = 44;
  UINT flags = 0;  // WPF_RESTORETOMAXIMIZED when minimised from maximised
  int showCmd = Normal;
  int left = 0, top = 0, right = 0, bottom = 0;
  bool NormalRectEmpty() const { return right <= left || bottom <= top; }
};
constexpr UINT WPF_RESTORETOMAXIMIZED = 0x0002;

// The program-wide values the shell reads and writes that the data and
// acquisition layers own; held here until those layers define them.
struct ShellGlobals {
  // Run state.
  BYTE bMessungRunning = 0;
  BYTE bRunMode = 0;
  BYTE bPrePhase = 0;
  BYTE bZeroPointPhase = 0;
  int nPhase = 0;
  int nRunFileIndex = 0;
  BYTE bRunFilePending = 0;
  // Documents.
  BYTE bMessSaved = 1;
  BYTE bMusterSaved = 1;
  std::string szMessFile;
  std::string szMusterFile;
  // Configuration.
  int nDeviceType = 0;
  short nInstrumentPort = 0;
  short nKdxPort = 0;
  std::string szKdxBaudrate = "19200";
  unsigned MethodFlags = 0;
  BYTE bDilution = 0;             // m_bDilution of the current method
  float fLongTimeInterval = 24;   // m_fLongTimeInterval of the current method, hours
  float fFlowSetpoint = 0;
  int nLangZeitAuto = 0;
  // Measurement and display.
  int nSamples = 0;
  int nCurSample = 1;
  int nAnalyseView = 0;
  int nPcaRange = 0;
  double dPcaRangeWx1 = 0, dPcaRangeWx2 = 1, dPcaRangeWy1 = 0, dPcaRangeWy2 = 1;
  int nIsMessDispl = 1, nIsBalkKreisDispl = 0, nIsWiederstandWerteDispl = 0;
  WindowPlacement wpMainWindow;
  BYTE bRebuildMahalanobis = 0;
};
ShellGlobals& Globals();

// The data, display and analysis operations of start-up and shut-down.
class DataHooks {
 public:
  virtual ~DataHooks() = default;
  virtual void LoadKdxSettings() {}
  virtual int LoadSystemConfig() { return 0; }
  virtual int DateiInit() { return 0; }
  virtual int MessungInit() { return 0; }
  virtual int LoadStandardPattern() { return 1; }
  virtual int InitSettings() { return 0; }
  virtual int CheckDataPath() { return 0; }
  virtual void SaveSettings() {}
  virtual void SaveSystemConfig() {}
  virtual void SaveKdxSettings() {}
  virtual void MessungExit() {}
  virtual void AllocDisplayBuffers() {}
  virtual void FreeDisplayBuffers() {}
  virtual void DateiExit() {}
  virtual void FreeResults() {}
  // One line of a sensor log (24: the long-term .PRO log); 0 on success.
  virtual int SensorWerteSpeichern(int /*kind*/) { return 0; }
  // Reopens the diagram windows of the last end.
  virtual void RestoreDiagramWindows() {}
  // Moves the time cursor by STEP from SAMPLE; the new current sample.
  virtual int MoveTimeCursor(int sample, int step);
  // Makes the run file name of an instrument-driven run and writes its header.
  virtual void MakeFileName(int /*index*/) {}
  // Repaints the diagram windows (after a key moved the cursor or range).
  virtual void RepaintViews() {}
};

// The sensor instrument on its serial line.
class InstrumentHooks {
 public:
  virtual ~InstrumentHooks() = default;
  virtual int Open() { return -1; }  // 0, -11 already open, else an error
  virtual void Close() {}
  virtual bool IsOpen() const { return false; }
  virtual int SetParameter(int /*code*/, int /*value*/) { return 0; }
  virtual int GetParameter(int /*code*/) { return -1; }
  virtual void ClearReceiveBuffer() {}
  // Reads the configuration groups of MASK into the current method when
  // every group was read or the groups read come back as 0x27.
  virtual bool ReadConfiguration(int /*mask*/, int* maskRead) {
    *maskRead = 0;
    return false;
  }
  virtual bool ReadIdentity() { return false; }
  // Query 3: the run state (1 = measuring); 0 on success.
  virtual int QueryRunState(int* state) {
    *state = 0;
    return -1;
  }
  // Makes the frame's event sink the listener (true) or removes it.
  virtual void SetListener(bool /*frameSink*/) {}
};

// The KDX unit link.
class KdxHooks {
 public:
  virtual ~KdxHooks() = default;
  virtual bool OpenPort(int /*port*/, int /*baud*/) { return false; }
  virtual int CheckVersion() { return -100; }  // 100: firmware 2.3 or later
  virtual int SetFlags(int /*a*/, int /*b*/) { return 101; }
  virtual void ClosePort() {}
};

// The installed hooks (defaults when none are installed).
DataHooks& Data();
InstrumentHooks& Instrument();
KdxHooks& Kdx();
void InstallHooks(std::shared_ptr<DataHooks> data, std::shared_ptr<InstrumentHooks> instrument,
                  std::shared_ptr<KdxHooks> kdx);

}  // namespace velmora::app
