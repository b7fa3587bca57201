/*
 * Turns the frame's requests into calls on the instrument, the KDX unit, the run layer and the
 * result window. An instrument value travels in a data block: the call fills it, the device layer
 * answers in the same block, and the result is unpacked into plain ints or a vector. The unit's
 * check, status, mode, stop and parameter calls answer KDX_NO_REPLY while its link is closed. One
 * shared service object stands behind Services(); it is made on first use unless another was
 * installed before.
 */
#include "app/frame_services.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "controls/message_box_dialog.h"
#include "app/file_commands.h"
#include "app/main_frame.h"
#include "app/shell_services.h"
#include "data/datei.h"
#include "data/device_identity.h"
#include "data/globals.h"
#include "instruments/acquisition_state.h"
#include "instruments/calibration_procedure.h"
#include "instruments/instrument.h"
#include "instruments/kdx_link.h"
#include "instruments/measure_clock.h"
#include "instruments/messung.h"
#include "platform/sync.h"
#include "platform/ui_services.h"
#include "recognition/ui/result_window.h"
#include "resources/resource_ids.h"

BYTE g_bPrePhase = 0;
BYTE g_bWriteResultFile = 0;

namespace velmora::app {
namespace {

std::shared_ptr<FrameServices> g_services;

CInstrument& Device() { return Instrument().Get(); }
CKdxLink& Link() { return Kdx().Get(); }

// The block is request and reply in one, so callers keep it in a local and read it again after the
// device call.
CDataBlock IntBlock(int v) {
  CDataBlock block(DATA_INT, 0);
  block.SetInt(v);
  return block;
}

// Length of the instrument's identity line.

}  // namespace

// ---- instrument ----

int FrameServices::Open() { return Device().Open(); }
void FrameServices::Close() { Device().Close(); }

int FrameServices::QueryRunState(int* state) {
  CDataBlock block = IntBlock(0);
  // The answer is taken from the first array element when the block holds integers, else from its
  // single value. A failed query also gives state 0, so the return code must be checked before 0
  // is read as not measuring.
  const int rc = Device().Query(3, block);
  *state = rc == 0 ? (block.GetCount() > 0 && block.GetType() == DATA_INT ? block.Ints()[0] : block.GetInt()) : 0;
  return rc;
}

int FrameServices::QueryZeroValues(std::vector<int>* values) {
  // Emptied first, so a failed query or a reply of another type leaves no earlier readings behind.
  // A return of 0 can therefore come with an empty vector.
  values->clear();
  CDataBlock block = IntBlock(0);
  const int rc = Device().Query(4, block);
  if (rc == 0 && block.GetType() == DATA_INT)
    values->assign(block.Ints(), block.Ints() + block.GetCount());
  return rc;
}

int FrameServices::StartInstrument(bool start) {
  CDataBlock block = IntBlock(start ? 1 : 0);
  return Device().Execute(3, block);
}

int FrameServices::SetParameter(int code, int value) {
  CDataBlock block = IntBlock(value);
  return Device().SetParameter(code, block);
}

int FrameServices::GetParameter(int code, int* value) {
  CDataBlock block = IntBlock(0);
  // The output is written after a failure too, from whatever the block then holds, so it counts
  // only when the return code is 0.
  const int rc = Device().GetParameter(code, block);
  *value = block.GetCount() > 0 && block.GetType() == DATA_INT ? block.Ints()[0] : block.GetInt();
  return rc;
}

void FrameServices::ClearReceiveBuffer() { Device().ClearReceiveBuffer(); }
bool FrameServices::ReadConfiguration(CMethodParams& record) { return Device().ReadConfiguration(record); }
bool FrameServices::WriteMethod(CMethodParams& record) { return Device().WriteMethod(record); }

bool FrameServices::ReadDeviceVersion(bool /*show*/) {
  const int rc = Device().Open();
  // -11 means the port was open already, which is as good as 0 here. The port stays open after the
  // identity has been read.
  if (rc != 0 && rc != -11) {
    platform::MessageBoxId(IDS_INSTRUMENT_NOT_OPEN, MB_ICONSTOP);
    return false;
  }
  if (Instrument().ReadIdentity()) return true;
  platform::MessageBoxText("Get Version failed", MB_ICONSTOP);
  return false;
}

void FrameServices::SetListener(bool frameSink) { Instrument().SetListener(frameSink); }

int FrameServices::WriteResultFile(const std::string& path) {
  return CDatei::WriteResultFile(path.c_str(), false) ? 0 : FILE_ERR_CANNOT_WRITE;
}

void FrameServices::ResultClear() {
  // Clearing looks for an existing window and does not create one; showing, replacing rows and
  // setting a file's status go through ResultWindow, which makes it when needed.
  if (CDlgResult* window = ExistingResultWindow()) window->Clear();
}
void FrameServices::ResultShow() {
  CDlgResult* window = ResultWindow(MainFrame());
  window->show();
  // Showing a window that is already visible does not bring it to the front, hence the raise.
  window->raise();
}
void FrameServices::ResultUpdateList() {
  if (CDlgResult* window = ExistingResultWindow()) window->UpdateList();
}
void FrameServices::ResultRemoveFileRows() {
  CDlgResult* window = ResultWindow(MainFrame());
  window->ReplaceCurrentResults();
  window->ScrollToLastRow();
}
void FrameServices::ResultSetLastRowStatus(int status) {
  if (CDlgResult* window = ExistingResultWindow()) window->SetRowStatus(window->RowCount() - 1, status);
}
void FrameServices::ResultSetFileStatus(const std::string& file, int status) {
  ResultWindow(MainFrame())->SetFileStatus(file, status);
}

void FrameServices::AttachToAcquisition() { SetAcquisitionInstrument(&Device()); }

// ---- KDX unit ----

bool FrameServices::UnitOpen(int port, int baud) { return Kdx().OpenPort(port, baud); }
void FrameServices::UnitClose() { Kdx().ClosePort(); }
// The open test comes first, so callers get KDX_NO_REPLY from a closed link and need no check of
// their own.
int FrameServices::UnitCheckVersion() { return Link().IsOpen() ? Link().CheckVersion() : KDX_NO_REPLY; }
int FrameServices::UnitGetStatus(int quiet) { return Link().IsOpen() ? Link().GetStatus(quiet) : KDX_NO_REPLY; }
int FrameServices::UnitSetMode(int mode) { return Link().IsOpen() ? Link().SetMode(mode) : KDX_NO_REPLY; }
int FrameServices::UnitStop() { return Link().IsOpen() ? Link().Stop() : KDX_NO_REPLY; }
int FrameServices::UnitReadParameters(CMethodParams& record) {
  return Link().IsOpen() ? Link().ReadParameters(record) : KDX_NO_REPLY;
}
int FrameServices::UnitWriteParameters(const CMethodParams& record) {
  return Link().IsOpen() ? Link().WriteParameters(record) : KDX_NO_REPLY;
}
float FrameServices::UnitVersion() const { return Link().GetVersion(); }
BYTE FrameServices::UnitSectionState() const { return Link().GetState(1); }
std::string FrameServices::UnitPortName() const { return Link().GetPortName(); }

std::vector<int> FrameServices::ListComPorts() {
  std::vector<int> ports;
  EnumComPorts(ports, nullptr);
  return ports;
}

int FrameServices::UnitSearch(const std::vector<int>& ports, int* baud) {
  const int found = Link().SearchPorts(ports);
  *baud = Link().m_nBaudRate;
  return found;
}

// ---- run layer ----

int FrameServices::StartThread() { return CMessung().StartThread(); }
// Each run call works on a temporary CMessung that is gone when the call returns, so what a run
// has to remember cannot live in that object.
int FrameServices::StartZeroPointRun() { return CMessung().StartZeroPointRun(); }
void FrameServices::EndMessung() { CMessung().EndMessung(); }

void FrameServices::SetPhase(int phase, int sample) {
  // Held until the function returns, so the whole phase change happens under the measurement lock.
  // An unknown phase records nothing.
  std::lock_guard<platform::CriticalSection> lock(MeasurementLock());
  CMessung m;
  switch (phase) {
    case PHASE_MONITORING: m.SetPhaseMonitoring(sample); break;
    case PHASE_SAMMELN: m.SetPhaseSammeln(sample); break;
    case PHASE_INJIZIEREN: m.SetPhaseInjizieren(sample); break;
    case PHASE_NULLGAS: m.SetPhaseNullgas(sample); break;
    default: break;
  }
}

void FrameServices::MakeFileName(int index) { Data().MakeFileName(index); }

void FrameServices::SuspendClock() {
  if (CMeasureClock* clock = GetMeasureClock()) clock->Suspend();
}

void FrameServices::SetAcquisitionEvent() {
  if (g_hAcquisitionEvent) g_hAcquisitionEvent->Set();
}

// The leading :: is needed: inside the class the plain name finds this member, which takes no
// argument.
void FrameServices::FinishCalibrationRun() { ::FinishCalibrationRun(Device()); }

int FrameServices::RememberedMessageBox(const std::string& text, const std::string& title, UINT style, UINT helpId) {
  controls::CMessageBoxDialog box(MainFrame(), QString::fromStdString(text), QString::fromStdString(title), style,
                                  helpId);
  return box.DoModal();
}

bool FrameServices::RunMeasurementList(int mode, CMethodParams& record) {
  return GetFileUi().RunMeasurementList(mode, record);
}

void FrameServices::Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// ---- installation ----

FrameServices& Services() {
  if (!g_services) g_services = std::make_shared<FrameServices>();
  return *g_services;
}

// Installing null makes the next Services() call create the default object. A reference taken from
// Services() earlier is valid only while someone still owns the replaced object.
void InstallFrameServices(std::shared_ptr<FrameServices> services) { g_services = std::move(services); }

}  // namespace velmora::app
