#pragma once
// What the frame's measurement commands and its handlers of the worker
// reports call of the instrument, the KDX unit, the run layer and the windows
// that other layers own (countdown, classification result window). The
// program runs the real operations on the frame's instrument and unit link;
// tests install fakes that record the calls and answer as the test says.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/method_params.h"
#include "platform/win_types.h"

// The run has a pre-phase (a series with the KDX unit).
extern BYTE g_bPrePhase;
// The classification results of each run are appended to g_szLastResultPath.
extern BYTE g_bWriteResultFile;

namespace velmora::app {

class FrameServices {
 public:
  virtual ~FrameServices() = default;

  // ---- instrument ----
  virtual int Open();  // 0, -11 already open, else an error
  virtual void Close();
  // Query 3: the run state (1 = measuring); 0 on success.
  virtual int QueryRunState(int* state);
  // Query 4: the zero values, one per channel; 0 on success.
  virtual int QueryZeroValues(std::vector<int>* values);
  // Execute 3: starts (true) or stops the instrument's own run; 0 on success.
  virtual int StartInstrument(bool start);
  virtual int SetParameter(int code, int value);
  // Reads parameter CODE into *value; 0 on success.
  virtual int GetParameter(int code, int* value);
  virtual void ClearReceiveBuffer();
  // Reads the groups the record's mask selects; sets the mask to those read.
  virtual bool ReadConfiguration(CMethodParams& record);
  virtual bool WriteMethod(CMethodParams& record);
  // The identity line into g_szDeviceInfo and g_DeviceInfo; false on failure.
  virtual bool ReadDeviceVersion(bool show);
  // The frame's event sink becomes the instrument's listener (or none).
  virtual void SetListener(bool frameSink);
  // The instrument the acquisition thread reads (device types clocked by the PC).
  virtual void AttachToAcquisition();

  // ---- KDX unit ----
  virtual bool UnitOpen(int port, int baud);
  virtual void UnitClose();
  virtual int UnitCheckVersion();
  virtual int UnitGetStatus(int quiet);
  virtual int UnitSetMode(int mode);
  virtual int UnitStop();
  virtual int UnitReadParameters(CMethodParams& record);
  virtual int UnitWriteParameters(const CMethodParams& record);
  virtual float UnitVersion() const;
  // The heater sections' status byte the unit reported last.
  virtual BYTE UnitSectionState() const;
  virtual std::string UnitPortName() const;
  // The COM ports of the system, ascending.
  virtual std::vector<int> ListComPorts();
  // Probes the ports; the port found (above 0), -101 for old firmware, else
  // another value. *baud is the rate in use when found.
  virtual int UnitSearch(const std::vector<int>& ports, int* baud);

  // ---- run layer ----
  virtual int StartThread();  // non-zero on success
  virtual int StartZeroPointRun();
  virtual void EndMessung();
  // Records a phase change (0, 1, 3, 5) at the sample.
  virtual void SetPhase(int phase, int sample);
  virtual void MakeFileName(int index);
  virtual void SuspendClock();
  virtual void SetAcquisitionEvent();
  // The calibration evaluation at the end of a calibration run.
  virtual void FinishCalibrationRun();
  // The program's message box with a remembered answer, over the frame.
  virtual int RememberedMessageBox(const std::string& text, const std::string& title, UINT style, UINT helpId);
  // The pause of a unit command (after writing its record, before a search).
  virtual void Sleep(int ms);

  // ---- windows of other layers (nothing while they are not there) ----
  // Empties the classification result window (when it is there).
  virtual void ResultClear();
  // The classification result window (made with the frame on first use).
  virtual void ResultShow();
  virtual void ResultUpdateList();
  // Replaces the current measurement's results and shows the last row.
  virtual void ResultRemoveFileRows();
  virtual void ResultSetLastRowStatus(int status);
  virtual void ResultSetFileStatus(const std::string& file, int status);
  // Appends the classification results of the measurement; 0 on success.
  virtual int WriteResultFile(const std::string& path);
  virtual bool CountdownRunning();
  virtual void CountdownHide();
  virtual void CountdownResetButton();
  // The button shows TEXT and posts WM_USER+100 when pressed.
  virtual void CountdownSetStopButton(const std::string& text);
  virtual void CountdownSetMessage(const std::string& text);
  virtual void CountdownStart(int seconds);
  // Dialogs of other layers. A command that needs one stays unrouted (and
  // greyed) while it is not there.
  enum class Dialog { MeasurementList, KdxParameters, KdxCheck, Connection };
  virtual bool HasDialog(Dialog dialog) const;
  // Whether the standard pattern file (0) or method file (1) can be read.
  virtual bool StandardFileReadable(int /*which*/) const { return false; }
  // The measurement list dialog of a series; true after its start button.
  virtual bool RunMeasurementList(int mode, CMethodParams& record);
  virtual void RunKdxParameters(CMethodParams& record);
  virtual void RunKdxCheck();
  // The connection dialog on the record; true after OK.
  struct ConnectionRecord {
    WORD port = 0;
    std::string baud;  // up to 12 characters
    int deviceType = 0;
    float value36 = 0, value9 = 0, value37 = 0;
    int driftCompensation = 0;
    int parameter21 = 0;
  };
  virtual bool RunConnectionDialog(ConnectionRecord& record);
};

// The installed services (the real ones when none are installed).
FrameServices& Services();
void InstallFrameServices(std::shared_ptr<FrameServices> services);

}  // namespace velmora::app
