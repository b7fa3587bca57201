// The frame's instrument commands outside a run. Each one runs on the UI
// thread under the wait cursor; the instrument layer bounds every wait by the
// reply time-out of its command.
#include "app/instrument_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "app/device_commands.h"
#include "app/device_settings_sheet.h"
#include "app/file_commands.h"
#include "app/frame_services.h"
#include "app/main_frame.h"
#include "app/shell_services.h"
#include "app/view_commands.h"
#include "data/datei.h"
#include "data/datei_files.h"
#include "data/device_identity.h"
#include "data/error_report.h"
#include "data/globals.h"
#include "data/measurement_file.h"
#include "data/periphery_files.h"
#include "data/recent_files.h"
#include "instruments/calibration.h"
#include "instruments/calibration_procedure.h"
#include "instruments/instrument.h"
#include "instruments/kdx_protocol.h"
#include "instruments/kdx_settings.h"
#include "instruments/messung.h"
#include "instruments/ui/identity_line.h"
#include "instruments/ui/select_device_dialog.h"
#include "platform/frame_messages.h"
#include "platform/language.h"
#include "platform/temp_file.h"
#include "platform/ui_services.h"
#include "recognition/projection_globals.h"

namespace velmora::app {
namespace {

constexpr UINT IDS_NO_ANSWER = 245;
constexpr UINT IDS_CLOCK_DIFFERS = 270;
constexpr UINT IDS_NO_PATTERNS_STORED = 308;
constexpr UINT IDS_PATTERNS_READ = 468;
constexpr UINT IDS_REPLACE_PATTERNS = 4112;
constexpr UINT IDS_PATTERNS_SENT = 463;
constexpr UINT IDS_PLS_SENT = 464;
constexpr UINT IDS_DELETE_PATTERNS = 32870;
constexpr UINT IDS_DELETE_PLS = 462;
constexpr UINT IDS_NOT_ACCEPTED = 338;
constexpr UINT IDS_UNIT_NO_ANSWER = 213;
constexpr UINT IDS_RUN_ACTIVE = 4144;
constexpr UINT IDS_NO_DEVICE = 152;
constexpr UINT IDS_UNIT_OLD_FIRMWARE = 172;
constexpr UINT IDS_READ_CONFIGURATION = 324;
constexpr UINT IDS_PLS_NOT_WRITTEN = 241;
constexpr UINT kTimerIdle = 100;
// OnSelectDevice tries each port at this rate for the instrument first, and at kUnitBaud for the
// unit if that fails.
constexpr int kSearchBaud = 57600;
constexpr int kUnitBaud = 19200;

CInstrument& Device() { return Instrument().Get(); }

// Opens the instrument's port; *wasOpen tells whether it was open already.
bool OpenDevice(bool* wasOpen = nullptr) {
  const int rc = Device().Open();
  // Commands that close the port behind them look at this flag, so that a port someone else opened
  // stays open.
  if (wasOpen) *wasOpen = rc == -11;
  return rc == 0 || rc == -11;
}

std::string InternalError(int code) {
  char text[48];
  // The text needs at most 33 bytes: 21 characters, up to 11 for the number with its sign, and the
  // closing zero.
  std::snprintf(text, sizeof text, "Internal LMX3 error: %d", code);
  return text;
}

// The answer of a write: a failure of the layer as string 245 (stop icon), a
// non-zero answer code in a plain box. True for answer code 0.
bool ReportAnswer(int rc, const CDataBlock& block) {
  // The layer's code is tested before the block, because after a failed transfer the block may
  // still hold the request instead of an answer.
  if (rc != 0) {
    platform::MessageBoxId(IDS_NO_ANSWER, MB_ICONSTOP);
    return false;
  }
  if (block.GetInt() != 0) {
    platform::MessageBoxText(InternalError(block.GetInt()));
    return false;
  }
  return true;
}

// A transfer file of this process, created exclusively, removed on every path.
class TransferFile {
 public:
  explicit TransferFile(const char* prefix) {
    const std::string dir = platform::ProcessTempDir();
    if (dir.empty()) return;
    // The file is created just to reserve its name; the descriptor is closed at once because the
    // writers open the file again by its path. An empty path marks failure and is what ok() tests.
    const int fd = platform::CreateUniqueFile(dir, prefix, ".tmp", 0600, &m_path);
    if (fd < 0) m_path.clear();
    else ::close(fd);
  }
  ~TransferFile() {
    if (!m_path.empty()) ::unlink(m_path.c_str());
  }
  // Two copies would share one path, and the first to die would delete the file under the other.
  TransferFile(const TransferFile&) = delete;
  TransferFile& operator=(const TransferFile&) = delete;
  bool ok() const { return !m_path.empty(); }
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};

// While it lives, the file layer records no recent pattern file and the
// current pattern file name and time come back as they were.
class KeepPatternFileName {
 public:
  // Only the pointer to the recent list is set aside, not the list itself. The guard has to
  // surround the call of the pattern file reader or writer, and its scope must end before the
  // caller sets a new pattern file name, or the destructor would overwrite that name.
  KeepPatternFileName()
      : m_recent(g_pRecentPatternFiles), m_file(g_szMusterFile), m_created(g_szMusterCreated) {
    g_pRecentPatternFiles = nullptr;
  }
  ~KeepPatternFileName() {
    g_pRecentPatternFiles = m_recent;
    g_szMusterFile = m_file;
    g_szMusterCreated = m_created;
  }
  KeepPatternFileName(const KeepPatternFileName&) = delete;
  KeepPatternFileName& operator=(const KeepPatternFileName&) = delete;

 private:
  CRecentFileList* m_recent;
  std::string m_file;
  std::string m_created;
};

// Reads the file into a character block: 1 no size, 2 cannot open.
int LoadBlock(const std::string& path, CDataBlock* block) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return 1;
  std::ifstream in(path, std::ios::binary);
  if (!in) return 2;
  std::string text(static_cast<size_t>(size), '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // Cut to the bytes really read, so a file that came out shorter than its reported size sends no
  // trailing zeros.
  text.resize(static_cast<size_t>(in.gcount()));
  // The line ends are converted before the block is filled, so the block's length counts the added
  // carriage returns.
  text = InstrumentLines(text);
  block->Assign(DATA_CHAR, text.data(), static_cast<unsigned>(text.size()));
  return 0;
}

// Each text belongs to one stage of Upload: noName when the transfer file cannot be created,
// noFile when the writer fails, noSize and noOpen for results 1 and 2 of LoadBlock.
struct UploadTexts {
  int code;
  const char* prefix;
  const char* noName;
  const char* noFile;
  const char* noSize;
  const char* noOpen;
};

// Writes with WRITE to a transfer file and sends it with code 86 or 88;
// *answer gets the instrument's answer code. False with *message set on a
// failure before the answer.
bool Upload(const UploadTexts& t, const std::function<bool(const std::string&)>& write, int* answer,
            std::string* message) {
  TransferFile file(t.prefix);
  if (!file.ok()) {
    *message = t.noName;
    return false;
  }
  if (!write(file.path())) {
    *message = t.noFile;
    return false;
  }
  CDataBlock block(DATA_CHAR, 0);
  switch (LoadBlock(file.path(), &block)) {
    case 1: *message = t.noSize; return false;
    case 2: *message = t.noOpen; return false;
    default: break;
  }
  // The port is opened after the text has been loaded, so a local file problem is reported without
  // touching the instrument. The block that carried the text then holds the answer code.
  if (!OpenDevice() || Device().SetParameter(t.code, block) != 0) {
    *message = LoadString(IDS_NO_ANSWER);
    return false;
  }
  *answer = block.GetInt();
  return true;
}

// Deletes the pattern set (86) or the PLS model (88) the instrument keeps.
bool DeleteStored(UINT question, int code) {
  // No is the default button, so a stray Enter deletes nothing. The question comes before the wait
  // cursor and before the port is opened.
  if (platform::MessageBoxId(question, MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION) != IDYES) return false;
  platform::WaitCursor wait;
  if (!OpenDevice()) {
    platform::MessageBoxId(IDS_NO_ANSWER, MB_ICONSTOP);
    return false;
  }
  CDataBlock block(DATA_CHAR, 0);
  // The codes 86 and 88 also carry the uploads; a block with the single character d in place of
  // the file text asks for deletion.
  block.SetChar('d');
  return ReportAnswer(Device().SetParameter(code, block), block);
}

// The identity parsed with the instrument's columns (serial 14, version 40, date 62).
CDeviceIdentity ParseIdentity(const CDataBlock& reply) {
  CDeviceIdentity id(14, 40, 62);
  // A reply that is empty or not text leaves the identity as constructed, so callers get an object
  // in either case.
  if (reply.GetType() == DATA_CHAR && reply.GetCount() > 0)
    id.ParseLine(BoundedIdentity(reply.Chars(), reply.GetCount()));
  return id;
}

// The configuration log: the record as a method file named after the
// instrument's serial and the time, in g_strConfigLogPath.
void LogConfiguration(CMethodParams& record) {
  // An empty path switches the log off. A folder that cannot be made ends the function without a
  // message, so logging does not disturb the settings command.
  if (g_strConfigLogPath.empty()) return;
  std::string folder = g_strConfigLogPath;
  // Backslashes are turned into slashes, so a path such as logs\cfg becomes logs/cfg and works
  // with the file calls below.
  for (char& c : folder)
    if (c == '\\') c = '/';
  std::error_code ec;
  // The error code is not looked at here; the directory test on the next line decides, and it also
  // accepts a folder that existed before.
  std::filesystem::create_directories(folder, ec);
  if (!std::filesystem::is_directory(folder, ec)) return;
  if (folder.back() != '/') folder += '/';
  int serial = 0;
  CDataBlock block(DATA_INT, 0);
  // If the serial cannot be read it stays 0, and the record is still written under a name
  // beginning with 00000.
  if (Device().GetParameter(89, block) == 0) serial = ParseIdentity(block).GetSerial();
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &tm);
  char name[64];
  // Serial 1234 gives a name that starts with 01234-, followed by eight date digits, an
  // underscore, six time digits and .mtd.
  std::snprintf(name, sizeof name, "%05d-%s.mtd", serial, stamp);
  CMethodFileHeader header;
  header.m_tCreated = now;
  header.m_nDevice = serial;
  CDatei::WriteMethodFile(&record, (folder + name).c_str(), &header);
}

}  // namespace

// ---- helpers of the commands ----

std::string PlsExportName(const std::string& patternFile) {
  std::string name = patternFile;
  // The folder goes first, so a dot in a folder name is not taken for the start of the extension.
  // For example, set.a/wood.mus becomes wood.mus, then wood, and ends as wood_plsmodel.txt.
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  // The cut is made before the suffix is added, so a long name keeps its _plsmodel ending. A name
  // with a second dot, such as wood.v2.mus, ends as wood.v2_plsmodel without .txt.
  if (name.size() > 260) name.resize(260);
  name += "_plsmodel";
  // An extension only when the name has none yet.
  if (name.find('.') == std::string::npos) name += ".txt";
  return name;
}

// Milliseconds are left out of the comparison: two times within the same second are equal, while
// neighbouring seconds differ even when they lie a few milliseconds apart.
bool ClockDiffers(const SYSTEMTIME& a, const SYSTEMTIME& b) {
  return a.wYear != b.wYear || a.wMonth != b.wMonth || a.wDayOfWeek != b.wDayOfWeek || a.wDay != b.wDay ||
         a.wHour != b.wHour || a.wMinute != b.wMinute || a.wSecond != b.wSecond;
}

std::string InstrumentLines(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16 + 2);
  for (size_t i = 0; i < text.size(); ++i) {
    // The look back goes to the input, not to the output, so an existing CR LF pair is left as it
    // is. A line feed at the very start has nothing before it and also gets its carriage return.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

// ---- the commands ----

void OnDeviceCommand7(CMainFrame& /*frame*/) {
  platform::WaitCursor wait;
  CDataBlock block(DATA_INT, 0);
  block.SetInt(0);
  // The block goes out with 0 and comes back with the answer code, which is tested after the call
  // has succeeded.
  if (!OpenDevice() || Device().Execute(7, block) != 0) {
    platform::MessageBoxId(IDS_NO_ANSWER, MB_ICONSTOP);
    return;
  }
  if (block.GetInt() != 0) platform::MessageBoxText(InternalError(block.GetInt()));
}

void OnCheckDeviceClock(CMainFrame& /*frame*/) {
  platform::WaitCursor wait;
  bool wasOpen = false;
  const bool open = OpenDevice(&wasOpen);
  CDataBlock block(DATA_INT, 0);
  block.m_time = CurrentLocalTime();
  // Copied before the call because the reply comes back in the same block; without the copy the
  // time sent could not be compared with the time returned.
  const SYSTEMTIME sent = block.m_time;
  if (!open || Device().SetParameter(90, block) != 0) {
    platform::MessageBoxId(IDS_NO_ANSWER, MB_ICONSTOP);
  } else if (ClockDiffers(block.m_time, sent)) {
    platform::MessageBoxId(IDS_CLOCK_DIFFERS);
  }
  if (open && !wasOpen) Device().Close();
}

void OnReadPatternFromDevice(CMainFrame& frame) {
  platform::WaitCursor wait;
  CDataBlock block(DATA_INT, 0);
  if (!OpenDevice() || Device().GetParameter(87, block) != 0) {
    platform::MessageBoxId(IDS_NO_ANSWER, MB_ICONSTOP);
    return;
  }
  // The type of the reply tells its meaning: an integer block is an answer code, with 241 for no
  // stored set, while a character block is the pattern file itself.
  if (block.GetType() == DATA_INT) {
    if (block.GetInt() == 241) platform::MessageBoxId(IDS_NO_PATTERNS_STORED);
    else platform::MessageBoxText(InternalError(block.GetInt()));
    return;
  }
  if (block.GetCount() == 0) return;

  TransferFile file("mus");
  {
    std::ofstream out;
    if (file.ok()) out.open(file.path(), std::ios::binary | std::ios::trunc);
    if (!out) {
      platform::MessageBoxText("Open temporary pattern file failed");
      return;
    }
    out.write(block.Chars(), block.GetCount());
    // The flush brings out write errors such as a full disk before the current patterns are given
    // up. The stream's scope ends before the file is read back, so it is closed by then.
    if (!out.flush()) {
      platform::MessageBoxText("Open temporary pattern file failed");
      return;
    }
  }
  // Asked after the transfer has succeeded, so a failed read does not bother the user with it. Any
  // answer but Yes leaves the current patterns as they are.
  if (!g_bMusterSaved && platform::MessageBoxId(IDS_REPLACE_PATTERNS, MB_YESNO | MB_ICONQUESTION) != IDYES) return;

  int read = 0;
  {
    // The guard's scope is closed before g_szMusterFile is cleared below; otherwise its destructor
    // would bring the old name back.
    KeepPatternFileName keep;
    CDatei::ClearPatterns();
    read = CDatei::ReadPatternFile(file.path().c_str());
  }
  // A set that could not be read is reported; the instrument's method is not taken.
  if (read != 0) {
    // The old set was cleared before the read, so its file name is dropped as well and the title
    // refreshed.
    ShowError(file.path().c_str(), read, "OnReadPatternFromDevice");
    g_szMusterFile.clear();
    RefreshMainTitle(frame);
    return;
  }
  CMethodParams record;
  record.m_nSections = METHOD_PATTERN;
  // Here a non-zero result means success, while ReadPatternFile above returns 0 for it. Reading
  // into a separate record keeps g_Method unchanged if the file yields no method.
  if (CDatei::ReadMethodFile(&record, file.path().c_str(), nullptr) != 0) g_Method = record;
  // The new set has no file of its own on this machine, so it counts as unsaved and the next read
  // from the instrument will ask before replacing it.
  g_bMusterSaved = 0;
  g_bMusterChanged = 1;
  g_szMusterFile.clear();
  RefreshMainTitle(frame);
  if (g_nAnalyseView == 1) RunZiradezi(frame);
  platform::MessageBoxId(IDS_PATTERNS_READ);
}

bool SendPatternToDevice(std::string* message) {
  message->clear();
  // False with an empty message means there was nothing to send; the callers then show no box.
  if (g_nPatterns <= 0) return false;
  static const UploadTexts texts{86, "mus", "Unable to create temporary file name", "Unable to create temporary file name",
                                 "Unable to determine pattern file size", "Open temporary pattern file failed"};
  // Writing the transfer file must not make it the current pattern file or a recent one.
  KeepPatternFileName keep;
  int answer = 0;
  if (!Upload(texts, [](const std::string& path) { return CDatei::WritePatternFile(path.c_str(), 2.2f) == 0; },
              &answer, message))
    return false;
  // Codes 240 and 242 to 245 have texts of their own; other non-zero codes, 241 among them, are
  // shown as a number.
  switch (answer) {
    case 0:
      g_bMusterChanged = 1;
      *message = LoadString(IDS_PATTERNS_SENT);
      return true;
    case 240: *message = LoadString(306); break;
    case 242: *message = LoadString(300); break;
    case 243: *message = LoadString(302); break;
    case 244: *message = LoadString(304); break;
    case 245: *message = LoadString(136); break;
    default: *message = InternalError(answer); break;
  }
  return false;
}

bool SendPlsModelToDevice(std::string* message) {
  message->clear();
  static const UploadTexts texts{88, "pls", "Unable to create temporary file name.", "Unable to create temporary file.",
                                 "Unable to determine PlsModel file size", "Open temporary PlsModel file failed"};
  int answer = 0;
  if (!Upload(texts, [](const std::string& path) { return CDatei::WritePlsModel(path.c_str(), g_PlsModel) == 0; },
              &answer, message))
    return false;
  // Unlike for the patterns there is no table of texts here: a non-zero code is shown as a number.
  if (answer != 0) {
    *message = InternalError(answer);
    return false;
  }
  *message = LoadString(IDS_PLS_SENT);
  return true;
}

void OnSendPatternToDevice(CMainFrame& /*frame*/) {
  std::string message;
  {
    platform::WaitCursor wait;
    SendPatternToDevice(&message);
  }
  if (!message.empty()) platform::MessageBoxText(message);
}

void OnSendPlsModelToDevice(CMainFrame& /*frame*/) {
  std::string message;
  {
    platform::WaitCursor wait;
    // The model is sent only after the patterns were accepted. The second call clears the message
    // first, so one box appears at the end, with the outcome of the last step that ran.
    if (SendPatternToDevice(&message)) SendPlsModelToDevice(&message);
  }
  if (!message.empty()) platform::MessageBoxText(message);
}

void OnDeviceCommand86(CMainFrame& frame) {
  // False covers a No as well as a failed deletion, so the question about the PLS model follows
  // only when the pattern set is gone.
  if (!DeleteStored(IDS_DELETE_PATTERNS, 86)) return;
  g_bMusterChanged = 0;
  OnDeviceCommand88(frame);
}

void OnDeviceCommand88(CMainFrame& /*frame*/) { DeleteStored(IDS_DELETE_PLS, 88); }

void OnDeviceParameter87(CMainFrame& /*frame*/) {
  platform::WaitCursor wait;
  bool wasOpen = false;
  const bool open = OpenDevice(&wasOpen);
  CDataBlock block(DATA_INT, 0);
  if (!open) platform::MessageBoxId(IDS_NO_ANSWER, MB_ICONSTOP);
  else ReportAnswer(Device().SetParameter(87, block), block);
  // Reached after a refused command too, so a port opened here is closed on each path.
  if (open && !wasOpen) Device().Close();
}

void OnDeviceSettings(CMainFrame& frame) {
  CMethodParams record;
  // The mask names the groups to read; ReadConfiguration narrows it to those that arrived.
  record.m_nSections = METHOD_MEASUREMENT | METHOD_PATTERN | METHOD_RESULT | METHOD_ONLINE;
  {
    platform::WaitCursor wait;
    if (!OpenDevice() || !Device().ReadConfiguration(record)) {
      platform::MessageBoxId(IDS_NOT_ACCEPTED);
      return;
    }
  }
  bool unit = frame.m_bKdxPresent != 0;
  // 101 is the unit's success code. If the unit stays silent the settings still open, with the
  // unit left out.
  if (unit && Services().UnitReadParameters(record) != 101) {
    platform::MessageBoxId(IDS_UNIT_NO_ANSWER);
    unit = false;
  }
  // Channel numbers count from 1, so channels 10 to 15 are the entries 9 to 14 of the array.
  for (int c = 10; c <= 15; ++c) record.m_bChannels[c - 1] = 0;
  if (!EditDeviceSettings(&frame, record, unit)) return;
  platform::WaitCursor wait;
  if (!Device().WriteMethod(record)) {
    platform::MessageBoxId(IDS_NOT_ACCEPTED);
    return;
  }
  // Logged after the instrument has accepted the record, so a refused or cancelled edit leaves no
  // log file.
  LogConfiguration(record);
}

void OnSelectDevice(CMainFrame& frame) {
  if (g_bMessungRunning == 1) {
    platform::MessageBoxId(IDS_RUN_ACTIVE);
    return;
  }
  FrameServices& dev = Services();
  const std::vector<int> ports = dev.ListComPorts();
  // A cancelled choice keeps both ports and goes back to the devices that were in use.
  const short formerInstrumentPort = g_nInstrumentPort, formerUnitPort = g_nKdxPort;
  // Noted before the flag is cleared below, because a cancelled choice needs to know which devices
  // were working.
  const bool instrumentWorked = frame.m_bInstrumentPresent != 0, unitWorked = frame.m_bKdxPresent != 0;
  frame.m_bInstrumentPresent = 0;
  if (ports.empty()) return;
  DeviceMap found;
  {
    platform::WaitCursor wait;
    CInstrument& instrument = Device();
    // The ports come in ascending order and are tried from the highest down: 1, 3 and 7 are probed
    // as 7, 3, 1.
    for (auto it = ports.rbegin(); it != ports.rend(); ++it) {
      const int port = *it;
      // Both links are closed before each probe, since a hit on the previous port leaves its link
      // open.
      instrument.Close();
      dev.UnitClose();
      CDataBlock value(DATA_INT, 0);
      value.SetInt(port);
      // Port (4101) and rate (4097) have to be set before Open, which uses them.
      instrument.SetParameter(4101, value);
      value.SetInt(kSearchBaud);
      instrument.SetParameter(4097, value);
      const int rc = instrument.Open();
      if (rc == 0 || rc == -11) {
        CDataBlock reply(DATA_INT, 0);
        if (instrument.GetParameter(89, reply) == 0) {
          instrument.ClearReceiveBuffer();
          found.insert_or_assign(static_cast<unsigned>(port), ParseIdentity(reply));
          // A port that answered as the instrument is not tried for the unit.
          continue;
        }
      }
      instrument.ClearReceiveBuffer();
      // The instrument must let go of the port before the unit link can open the same one.
      instrument.Close();
      if (!dev.UnitOpen(port, kUnitBaud)) continue;
      const int version = dev.UnitCheckVersion();
      if (version == KDX_OLD_FIRMWARE) {
        platform::MessageBoxId(IDS_UNIT_OLD_FIRMWARE,
                               FormatString(IDS_UNIT_OLD_FIRMWARE, dev.UnitPortName().c_str(),
                                            static_cast<double>(dev.UnitVersion())),
                               MB_ICONSTOP);
      } else if (version == KDX_VERSION_OK) {
        char line[64];
        // The unit has no identity line, so one is put together to fit the same map. Version 1.25
        // gives 34000 1.25, with the serial read from column 0 and the version from column 5.
        std::snprintf(line, sizeof line, "34000 %.2f", static_cast<double>(dev.UnitVersion()));
        CDeviceIdentity unit(0, 5, 62);
        unit.ParseLine(line);
        found.insert_or_assign(static_cast<unsigned>(port), unit);
      }
    }
  }
  if (found.empty()) {
    frame.m_bKdxPresent = 0;
    frame.m_bInstrumentPresent = 0;
    dev.UnitClose();
    platform::MessageBoxId(IDS_NO_DEVICE);
    return;
  }
  // Both links are shut and both port numbers set to 0 while the dialog is open; the lines after
  // it set them again from the choice or from the former values.
  Device().Close();
  dev.UnitClose();
  g_nInstrumentPort = 0;
  g_nKdxPort = 0;
  short instrumentPort = 0, unitPort = 0;
  const bool chosen = RunSelectDevice(found, &instrumentPort, &unitPort, &frame);
  g_nInstrumentPort = chosen ? instrumentPort : formerInstrumentPort;
  g_nKdxPort = chosen ? unitPort : formerUnitPort;
  // After a choice the port number decides; after a cancel it is whether the instrument was in use
  // before.
  if (chosen ? g_nInstrumentPort > 0 : instrumentWorked) {
    CDataBlock value(DATA_INT, 0);
    value.SetInt(g_nInstrumentPort);
    Device().SetParameter(4101, value);
    if (!chosen) {
      // The search left its own rate in the instrument layer. A cancel puts the configured one
      // back, while a choice keeps the rate at which the instrument was found.
      value.SetInt(std::atoi(g_szBaudrate.c_str()));
      Device().SetParameter(4097, value);
    }
    Device().Open();
    frame.m_bInstrumentPresent = 1;
  } else {
    frame.m_bInstrumentPresent = 0;
  }
  // The port is opened only when a unit is wanted, and if it does not open the unit counts as
  // absent and its progress display is hidden.
  if ((chosen ? g_nKdxPort > 0 : unitWorked) && dev.UnitOpen(g_nKdxPort, kUnitBaud)) {
    Kdx().SetFlags(0, 1);
    dev.UnitCheckVersion();
    if (frame.StatusBar()) frame.StatusBar()->SetPaneInfo(4, 4, controls::SBPS_NORMAL, 150);
    frame.m_bKdxPresent = 1;
    if (frame.Progress()) frame.Progress()->show();
  } else {
    frame.m_bKdxPresent = 0;
    if (frame.Progress()) frame.Progress()->hide();
  }
  // A cancelled choice ends here, so nothing is saved and the configuration is not offered for
  // reading.
  if (!frame.m_bInstrumentPresent || !chosen) return;
  Data().SaveSystemConfig();
  if (platform::MessageBoxId(IDS_READ_CONFIGURATION, FormatString(IDS_READ_CONFIGURATION, g_nInstrumentPort),
                             MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  platform::WaitCursor wait;
  g_Method.m_nSections = 0x67;
  // The message needs both a failure and an empty mask: if some of the groups arrived, the partial
  // result is kept without a word.
  if (!Device().ReadConfiguration(g_Method) && g_Method.m_nSections == 0) platform::MessageBoxId(IDS_NOT_ACCEPTED);
}

void OnDeviceCalibration(CMainFrame& frame) {
  CCalibration chosen;
  if (!RunCalibrationBrowser(&frame, &chosen)) return;
  platform::WaitCursor wait;
  // A port that does not open makes the procedure's first read fail, which
  // it reports before the browser comes back.
  OpenDevice();
  // The callback holds the frame by reference, so the frame must live for as long as the procedure
  // may still call it to start a run.
  StartDeviceCalibration(Device(), chosen, [&frame] { frame.OnMessungStart(); });
}

void OnExportPlsModel(CMainFrame& /*frame*/) {
  FileDialogRequest r;
  r.open = false;
  r.plain = true;
  r.filter = "*.txt";
  r.patterns = "*.txt";
  r.defaultExt = "txt";
  r.fileName = PlsExportName(g_szMusterFile);
  // The suggested name goes in through fileName and the user's choice comes back in path; a cancel
  // writes nothing.
  if (!GetFileUi().RunFileDialog(r)) return;
  if (CDatei::WritePlsModel(r.path.c_str(), g_PlsModel) != 0) platform::MessageBoxId(IDS_PLS_NOT_WRITTEN);
}

void OnFrameTimer(CMainFrame& frame, UINT timer) {
  // Other timer numbers are ignored, and during a run the idle call is skipped.
  if (timer == kTimerIdle && g_bMessungRunning != 1) frame.OnKdxIdle();
}

}  // namespace velmora::app
