#include "app/shell_services.h"

#include <algorithm>
#include <mutex>

#include "controls/app_profile.h"
#include "app/main_frame.h"
#include "app/view_commands.h"
#include "data/datei.h"
#include "data/device_identity.h"
#include "data/muster.h"
#include "data/recent_files.h"
#include "diagrams/diagramm.h"
#include "diagrams/display_globals.h"
#include "instruments/acquisition_state.h"
#include "instruments/instrument.h"
#include "instruments/instrument_events.h"
#include "instruments/kdx_link.h"
#include "instruments/kdx_settings.h"
#include "instruments/messung.h"
#include "instruments/ui/identity_line.h"
#include "platform/serial_line.h"
#include "recognition/analyse_results.h"



namespace velmora::app {
namespace {

std::shared_ptr<DataHooks> g_data;
std::shared_ptr<InstrumentHooks> g_instrument;
std::shared_ptr<KdxHooks> g_kdx;

// The recent pattern files in the program's profile: "file1" is the newest.
constexpr char kRecentPatternSection[] = "MRU\\PatternFiles";
constexpr int kRecentPatternFiles = 4;
std::string RecentEntry(int i) { return "file" + std::to_string(i); }

// The unit link reports to the frame's message sink; any window other than
// none routes its reports there.
constexpr platform::WindowId kFrameWindow = 1;

}  // namespace

// ---- data layer ----

void DataHooks::LoadKdxSettings() { CDatei::LoadKdxSettings(); }

int DataHooks::LoadSystemConfig() { return CDatei().LoadSystemConfig(); }

int DataHooks::DateiInit() {
  // An empty measurement under the default name (a save right after start
  // writes a file that reads back), with the zero-gas phase at sample 0.
  CMessung messung;
  messung.WriteFileHeader(nullptr, 0);
  CDatei::ClearPatterns();
  CDatei::Init();
  g_bMessungRunning = 0;
  messung.SetPhaseNullgas(0);
  CAnalyseResults::AllocResults();
  delete g_pRecentPatternFiles;
  g_pRecentPatternFiles = new CRecentFileList(kRecentPatternFiles);
  // Oldest first, so that "file1" ends up in front.
  for (int i = kRecentPatternFiles; i >= 1; --i) {
    const std::string path = controls::GetProfileString(kRecentPatternSection, RecentEntry(i));
    if (!path.empty()) g_pRecentPatternFiles->Add(path);
  }
  return 0;
}

int DataHooks::MessungInit() { return CMessung::Init(); }

int DataHooks::LoadStandardPattern() { return CDatei::LoadStandardPattern(); }

int DataHooks::InitSettings() { return CDatei::InitSettings(); }

int DataHooks::CheckDataPath() { return CMuster::CheckDataPath(); }

void DataHooks::SaveSettings() { CDatei().SaveSettings(); }

void DataHooks::SaveSystemConfig() { CDatei().SaveSystemConfig(); }

void DataHooks::SaveKdxSettings() { CDatei::SaveKdxSettings(); }

void DataHooks::MessungExit() { CMessung::Exit(); }

void DataHooks::DateiExit() { CDatei::Exit(); }

void DataHooks::FreeResults() { CAnalyseResults::FreeResults(); }

int DataHooks::AllocDisplayBuffers() { return CDiagramm::AllocDisplayBuffers(); }
void DataHooks::FreeDisplayBuffers() { CDiagramm::FreeDisplayBuffers(); }

int DataHooks::MoveTimeCursor(const std::function<int(int current, int samples)>& step) {
  // The diagram moves the cursor whether the measurement view is open or not:
  // the bar or polar chart and the sensor value table follow it as well.
  return CDiagramm().MoveCurrentTimeCursor(g_pMessViewWnd.get(), step);
}

void DataHooks::MakeFileName(int index) { CMessung().MakeFileName(index, 0); }

void DataHooks::RestoreDiagramWindows() {
  if (CMainFrame* frame = MainFrame()) app::RestoreDiagramWindows(*frame);
}

void DataHooks::RepaintViews() {
  for (const std::atomic<platform::WindowId>* h : {&g_hTextFrame, &g_hBalkenFrame, &g_hMessFrame}) RepaintFrame(*h);
}

// ---- instrument ----

// The program's instrument; the acquisition reads its inputs from it.
struct InstrumentHooks::Device {
  // The frame's sink listens from the start, so that the first notifications
  // of a run the instrument begins are not lost.
  Device() {
    SetAcquisitionInstrument(&instrument);
    instrument.SetListener(&sink);
  }
  ~Device() {
    instrument.SetListener(nullptr);
    SetAcquisitionInstrument(nullptr);
  }
  CInstrument instrument;
  CInstrumentEventSink sink;  // the frame's listener of instrument-driven runs
};

InstrumentHooks::InstrumentHooks() = default;
InstrumentHooks::~InstrumentHooks() = default;

int InstrumentHooks::Open() {
  if (!m_device) m_device = std::make_unique<Device>();
  return m_device->instrument.Open();
}

void InstrumentHooks::Close() {
  if (m_device) m_device->instrument.Close();
}

bool InstrumentHooks::IsOpen() const { return m_device && m_device->instrument.IsOpen(); }

int InstrumentHooks::SetParameter(int code, int value) {
  if (!m_device) m_device = std::make_unique<Device>();
  CDataBlock block(DATA_INT, 0);
  block.SetInt(value);
  return m_device->instrument.SetParameter(code, block);
}

int InstrumentHooks::GetParameter(int code) {
  if (!IsOpen()) return TRANSPORT_NOT_OPEN;
  CDataBlock block(DATA_INT, 0);
  return m_device->instrument.GetParameter(code, block);
}

void InstrumentHooks::ClearReceiveBuffer() {
  if (m_device) m_device->instrument.ClearReceiveBuffer();
}

bool InstrumentHooks::ReadConfiguration(int mask, int* maskRead) {
  *maskRead = 0;
  if (!m_device) return false;
  CMethodParams record;
  record.m_nSections = mask;
  const bool ok = m_device->instrument.ReadConfiguration(record);
  *maskRead = record.m_nSections;
  if (!ok && record.m_nSections != (METHOD_MEASUREMENT | METHOD_PATTERN | METHOD_RESULT | METHOD_ONLINE))
    return false;
  g_Method = record;  // takes the sections read
  return true;
}

int InstrumentHooks::QueryRunState(int* state) {
  *state = 0;
  if (!IsOpen()) return TRANSPORT_NOT_OPEN;
  CDataBlock block(DATA_INT, 0);
  const int rc = m_device->instrument.Query(3, block);
  if (rc == 0) *state = block.GetCount() > 0 && block.GetType() == DATA_INT ? block.Ints()[0] : block.GetInt();
  return rc;
}

void InstrumentHooks::SetListener(bool frameSink) {
  if (!frameSink && !m_device) return;
  if (!m_device) m_device = std::make_unique<Device>();
  m_device->instrument.SetListener(frameSink ? &m_device->sink : nullptr);
}

void InstrumentHooks::Release() { m_device.reset(); }

bool InstrumentHooks::ReadIdentity() {
  if (!IsOpen()) return false;
  constexpr unsigned kIdentityLength = 84;  // the identity reply's fixed length
  CDataBlock block(DATA_CHAR, 0);
  if (m_device->instrument.GetParameter(89, block) != 0 || block.GetType() != DATA_CHAR ||
      block.GetCount() < kIdentityLength)
    return false;
  // The line's 84 characters at most, its line ends as blanks and ';': it
  // goes into the header line of every measurement file.
  g_szDeviceInfo = CleanIdentity(BoundedIdentity(block.Chars(), block.GetCount()));
  g_DeviceInfo.ParseLine(g_szDeviceInfo);
  return true;
}

CInstrument& InstrumentHooks::Get() {
  if (!m_device) m_device = std::make_unique<Device>();
  return m_device->instrument;
}

// ---- KDX unit ----

struct KdxHooks::Link {
  CKdxLink link{kFrameWindow};
};

KdxHooks::KdxHooks() = default;
KdxHooks::~KdxHooks() = default;

bool KdxHooks::OpenPort(int port, int baud) {
  if (!m_link) m_link = std::make_unique<Link>();
  return m_link->link.Open(port, baud, 'N', 8, 1, EV_RXCHAR, 512) != 0;
}

int KdxHooks::CheckVersion() { return m_link && m_link->link.IsOpen() ? m_link->link.CheckVersion() : KDX_NO_REPLY; }

int KdxHooks::SetFlags(int a, int b) { return m_link && m_link->link.IsOpen() ? m_link->link.SetFlags(a, b) : KDX_NO_REPLY; }

void KdxHooks::ClosePort() {
  if (m_link) m_link->link.Close();
}

void KdxHooks::Release() { m_link.reset(); }

CKdxLink& KdxHooks::Get() {
  if (!m_link) m_link = std::make_unique<Link>();
  return m_link->link;
}

// ---- installation ----

DataHooks& Data() {
  if (!g_data) g_data = std::make_shared<DataHooks>();
  return *g_data;
}

InstrumentHooks& Instrument() {
  if (!g_instrument) g_instrument = std::make_shared<InstrumentHooks>();
  return *g_instrument;
}

KdxHooks& Kdx() {
  if (!g_kdx) g_kdx = std::make_shared<KdxHooks>();
  return *g_kdx;
}

void InstallHooks(std::shared_ptr<DataHooks> data, std::shared_ptr<InstrumentHooks> instrument,
                  std::shared_ptr<KdxHooks> kdx) {
  g_data = std::move(data);
  g_instrument = std::move(instrument);
  g_kdx = std::move(kdx);
}

}  // namespace velmora::app
