#pragma once
// What the shell (start-up, shut-down, main frame) calls of the data layer,
// the instrument, the KDX unit link, the diagrams and the analysis. The
// program runs the real operations; tests may install fakes that record the
// order of the calls or answer as the test says. The program-wide values
// themselves are the layers' globals (data/globals.h, instruments/).
#include <functional>
#include <memory>
#include <string>

#include "data/globals.h"
#include "platform/win_types.h"

// A file of the instrument-driven series waits to be written by the
// instrument's event sink.
extern BYTE g_bRunFilePending;

class CInstrument;
class CKdxLink;

namespace velmora::app {

// Show states and flags of a saved window placement (g_wpMainWindow).
constexpr UINT SW_SHOWNORMAL = 1;
constexpr UINT SW_SHOWMINIMIZED = 2;
constexpr UINT SW_SHOWMAXIMIZED = 3;
constexpr UINT WPF_RESTORETOMAXIMIZED = 0x0002;
inline bool NormalRectEmpty(const WindowPlacement& wp) { return wp.right <= wp.left || wp.bottom <= wp.top; }

// The data, display and analysis operations of start-up and shut-down.
class DataHooks {
 public:
  virtual ~DataHooks() = default;
  virtual void LoadKdxSettings();
  virtual int LoadSystemConfig();
  // The file layer's start: an empty pattern set and the recent pattern files.
  virtual int DateiInit();
  virtual int MessungInit();
  // The standard pattern set of the configuration; 0 when one was loaded.
  virtual int LoadStandardPattern();
  virtual int InitSettings();
  virtual int CheckDataPath();
  virtual void SaveSettings();
  virtual void SaveSystemConfig();
  virtual void SaveKdxSettings();
  virtual void MessungExit();
  // The diagrams' display buffers (owned by the diagrams); 0 on success.
  virtual int AllocDisplayBuffers();
  virtual void FreeDisplayBuffers();
  // The file layer's end: the lists it holds, the recent pattern files
  // written back, the global data freed.
  virtual void DateiExit();
  virtual void FreeResults();
  // Reopens the diagram windows of the last end.
  virtual void RestoreDiagramWindows();
  // Moves the time cursor from g_nCurSample by the step that STEP gives for
  // the current sample and the sample count, and keeps the result in
  // g_nCurSample (all under the measurement lock); the new current sample.
  virtual int MoveTimeCursor(const std::function<int(int current, int samples)>& step);
  // Makes the run file name of an instrument-driven run and writes its header.
  virtual void MakeFileName(int index);
  // Repaints the diagram windows (after a key moved the cursor or range).
  virtual void RepaintViews();
};

// The sensor instrument on its serial line.
class InstrumentHooks {
 public:
  InstrumentHooks();
  virtual ~InstrumentHooks();
  virtual int Open();  // 0, -11 already open, else an error
  virtual void Close();
  virtual bool IsOpen() const;
  virtual int SetParameter(int code, int value);
  // The instrument's result code for reading parameter CODE (0: it answered).
  virtual int GetParameter(int code);
  virtual void ClearReceiveBuffer();
  // Reads the configuration groups of MASK and copies them into the current
  // method when every group was read or the groups read come back as 0x27.
  virtual bool ReadConfiguration(int mask, int* maskRead);
  // The frame's identity reader.
  // Reads the identity line (parameter 89) into g_DeviceInfo and
  // g_szDeviceInfo; false when the instrument gives none.
  virtual bool ReadIdentity();
  // Query 3: the run state (1 = measuring); 0 on success.
  virtual int QueryRunState(int* state);
  // Makes the frame's event sink the listener (true) or removes it.
  virtual void SetListener(bool frameSink);
  // Ends the instrument object with the frame.
  virtual void Release();
  // The instrument object itself (made on first use), for the frame's commands.
  CInstrument& Get();

 private:
  struct Device;
  std::unique_ptr<Device> m_device;
};

// The KDX unit link.
class KdxHooks {
 public:
  KdxHooks();
  virtual ~KdxHooks();
  // Opens the link's port (parity N, 8 data bits, 1 stop bit); true when open.
  virtual bool OpenPort(int port, int baud);
  virtual int CheckVersion();  // 100: firmware 2.3 or later
  virtual int SetFlags(int a, int b);
  virtual void ClosePort();
  // Ends the link with the frame (the link then saves the port it used).
  virtual void Release();
  // The link itself (made on first use), for the frame's commands.
  CKdxLink& Get();

 private:
  struct Link;
  std::unique_ptr<Link> m_link;
};

// The installed hooks (the real operations when none are installed).
DataHooks& Data();
InstrumentHooks& Instrument();
KdxHooks& Kdx();
void InstallHooks(std::shared_ptr<DataHooks> data, std::shared_ptr<InstrumentHooks> instrument,
                  std::shared_ptr<KdxHooks> kdx);

}  // namespace velmora::app
