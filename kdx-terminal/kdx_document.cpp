/*
 * Turns the unit's numeric codes into log entries, a status id, a cycle count and the flags that
 * enable commands. OnDeviceNotify is the entry point: it writes the log through AddLogEntry,
 * rebuilds or clears the phase rows, then tells the views through callbacks. The cycle phases
 * share CyclePhase, which reads the active method again before building rows, so later tests in
 * the same call see current times. Callbacks and state byte pointers may be unset; each use checks
 * for that.
 */
#include "kdx-terminal/kdx_document.h"

#include "kdx-terminal/log_view.h"
#include "kdx-terminal/unit_protocol.h"
#include "platform/language.h"
#include "platform/ui_services.h"

namespace kdx {
namespace {

// Log lines of the unit's codes: text id and level.
struct LogLine {
  UINT text;
  std::uint32_t level;
};

LogFontDesc DescribeFont() {
  LogFontDesc d;
  d.height = 20;
  d.width = 8;
  d.weight = 400;
  d.pitchAndFamily = 48;
  d.face = "Arial";
  return d;
}

}  // namespace

// Column 1 gets its own text and background colours here; AddLogEntry copies this template and
// sets only the background by level.
CKDXDoc::CKDXDoc() {
  m_logTemplate.newEntry = 1;
  m_logTemplate.columns[1].ownText = 1;
  m_logTemplate.columns[1].text = 0x000000;
  m_logTemplate.columns[1].ownBack = 1;
  MakeFont();
}

CKDXDoc::~CKDXDoc() = default;

void CKDXDoc::MakeFont() {
  m_logTemplate.font = DescribeFont();
  m_font = QFont(QStringLiteral("Arial"));
  m_font.setPixelSize(m_logTemplate.font.height);
  m_font.setWeight(QFont::Normal);
}

// The firmware value comes from the unit through code 9, not from the settings, so it is kept
// aside and put back after the read.
void CKDXDoc::ReadActiveMethod() {
  CKdxSettings settings;
  const float firmware = m_unit.firmware;
  settings.ReadMethod(m_unit);
  m_unit.firmware = firmware;
}

void CKDXDoc::Unready() {
  m_bStandby = false;
  m_bReady = false;
}

void CKDXDoc::RowsChanged() {
  if (m_refreshRows) m_refreshRows();
}

void CKDXDoc::CycleRows(int code) {
  ReadActiveMethod();
  m_rows.BuildCycle(m_unit, code);
  RowsChanged();
}

void CKDXDoc::CyclePhase(int code, UINT textId, bool ready) {
  AddLogEntry(textId, 1);
  m_nStatus = IDS_STATUS_CYCLE;
  CycleRows(code);
  m_bReady = ready;
}

void CKDXDoc::SelfCheckRows() {
  m_rows.BuildSelfCheck(m_pSelection ? m_pSelection->load() : 0, m_pResult ? m_pResult->load() : 0,
                        m_pDone ? m_pDone->load() : 0);
  RowsChanged();
}

void CKDXDoc::AddLogEntry(UINT textId, std::uint32_t level) {
  if (m_bLogLoaded) {
    // A log file was being viewed: the next entry starts a fresh log.
    ClearLog();
    m_bLogLoaded = false;
  }
  // Copied only after a possible ClearLog, which rebuilds the template's font.
  LogRecord entry = m_logTemplate;
  entry.time = LocalLogTime();
  entry.text = LoadString(textId);
  entry.level = level;
  switch (level) {
    case 1: entry.columns[1].back = 0x00FF00; break;
    case 2: entry.columns[1].back = 0x00FFFF; break;
    case 4: entry.columns[1].back = 0x0000FF; break;
    default: entry.columns[1].back = 0xFFFFFF; break;
  }
  for (CLogView* view : m_logViews) view->Engine().Add(entry, &m_font);
}

int CKDXDoc::OnDeviceNotify(int code, int value) {
  if ((code & 0xFFFF) == kCodeTemperature) {
    // The high word is a signed temperature: below 0 degrees it is negative.
    m_nTemperature = static_cast<std::int16_t>((static_cast<unsigned>(code) >> 16) & 0xFFFF);
    if (m_updateViews) m_updateViews();
    if (m_watchdog) m_watchdog(true);
    return 1;
  }
  // Only the low byte selects the case, while the temperature test above compares the whole low
  // word and so has to come first.
  const int c = code & 0xFF;
  switch (c) {
    case 1:
      AddLogEntry(61210, 2);
      Unready();
      break;
    case 2:
      // A repeated code 2 during a self check adds no second log line.
      if (m_nStatus != IDS_STATUS_SELF_CHECK) AddLogEntry(61211, 1);
      m_nStatus = IDS_STATUS_SELF_CHECK;
      Unready();
      // Pauses the watchdog; the next temperature notification resumes it.
      if (m_watchdog) m_watchdog(false);
      if (m_pSelection) *m_pSelection |= 1;
      SelfCheckRows();
      break;
    case 3: {
      AddLogEntry(61230, 2);
      // Taken before the status is overwritten, because the self check rows stay only when coming
      // from a check, a self check or equilibration.
      const UINT before = m_nStatus;
      m_nStatus = IDS_STATUS_CHECK;
      if (m_pSelection) *m_pSelection &= static_cast<std::uint8_t>(~1u);
      if (before == IDS_STATUS_CHECK || before == IDS_STATUS_SELF_CHECK || before == IDS_STATUS_EQUILIBRATION) {
        SelfCheckRows();
      } else {
        m_rows.Clear();
        RowsChanged();
      }
      Unready();
      break;
    }
    case 4: AddLogEntry(61219, 1); break;
    case 5:
      AddLogEntry(61209, 1);
      m_nStatus = IDS_STATUS_STANDBY;
      m_rows.Clear();
      RowsChanged();
      // Stand-by is the only place that restarts the count; an error leaves it as it is.
      m_nCycle = 0;
      m_bStandby = true;
      m_bReady = true;
      break;
    case 6:
      AddLogEntry(61217, 4);
      m_nStatus = IDS_STATUS_ERROR;
      Unready();
      m_rows.Clear();
      RowsChanged();
      break;
    case 7: AddLogEntry(61290, 1); break;
    case 8: AddLogEntry(61291, 1); break;
    // The value is in hundredths: 123 gives 1.23.
    case 9: m_unit.firmware = static_cast<float>(value) * 0.01f; break;
    case 10:
      CyclePhase(10, 61223, false);
      ++m_nCycle;
      break;
    case 12:
      // A post-sampling phase of more than 10 s is announced by its own code 11.
      ReadActiveMethod();
      // With 12 s this returns without a log line or view update and leaves the phase to code 11;
      // with exactly 10 s it falls through and is handled here.
      if (m_unit.postSamplingTime > 10) return 1;
      [[fallthrough]];
    case 11:
      CyclePhase(11, 61224, false);
      // A cycle is counted once, at its first phase with a nonzero time. With sampling 0 and
      // post-sampling 5, code 12 counts here and code 13 does not, as it needs both to be 0.
      if (m_unit.samplingTime == 0) ++m_nCycle;
      break;
    case 13:
      CyclePhase(13, 61226, false);
      if (m_unit.samplingTime == 0 && m_unit.postSamplingTime == 0) ++m_nCycle;
      break;
    case 14:
      CyclePhase(14, 61227, false);
      break;
    case 15:
      CyclePhase(15, 61228, true);
      break;
    case 16: {
      AddLogEntry(61232, 1);
      // Longer after a self check than from stand-by.
      const bool afterCheck = m_nStatus == IDS_STATUS_SELF_CHECK || m_nStatus == IDS_STATUS_CHECK;
      m_rows.BuildEquilibration(afterCheck ? 300 : 180);
      RowsChanged();
      m_nStatus = IDS_STATUS_EQUILIBRATION;
      m_bStandby = false;
      m_bReady = true;
      break;
    }
    case 17:
      CyclePhase(17, 61269, false);
      break;
    case 19:
      CyclePhase(19, 61293, true);
      break;
    case 128:
    case 129:
    case 130:
    case 131:
    case 132:
    case 133: {
      // Indexed by code minus 128, so 131 takes the fourth entry, text 61212.
      static const LogLine lines[6] = {{61220, 4}, {61265, 4}, {61216, 4}, {61212, 4}, {61221, 4}, {61222, 4}};
      AddLogEntry(lines[c - 128].text, lines[c - 128].level);
      // Codes 132 and 133 keep the current status and rows; 131 sets the error status but also
      // keeps the rows.
      if (c <= 129 || c == 131) m_nStatus = IDS_STATUS_ERROR;
      if (c == 130) m_nStatus = IDS_STATUS_CHECK;
      if (c <= 130) {
        m_rows.Clear();
        RowsChanged();
      }
      Unready();
      break;
    }
    case kCodeSelfCheckPassed:
      if (m_nStatus == IDS_STATUS_SELF_CHECK) AddLogEntry(61235, 1);
      break;
    case kCodeConnectionLost:
      platform::MessageBoxId(IDS_LOST_CONNECTION, MB_OK);
      AddLogEntry(61217, 4);
      m_nStatus = IDS_STATUS_ERROR;
      Unready();
      m_rows.Clear();
      RowsChanged();
      break;
    default: return 0;
  }
  if (m_updateViews) m_updateViews();
  return 1;
}

bool CKDXDoc::IsCommandEnabled(UINT id) const {
  switch (id) {
    // A cycle's start does not clear the stand-by flag, so the status is tested as well.
    case ID_START: return m_bStandby && m_nStatus != IDS_STATUS_CYCLE;
    case ID_STOP: return m_nStatus == IDS_STATUS_SELF_CHECK || m_nStatus == IDS_STATUS_CYCLE;
    case ID_SELF_CHECK_START:
    case ID_SELF_CHECK_OPTIONS: return m_nStatus != IDS_STATUS_CYCLE && m_nStatus != IDS_STATUS_SELF_CHECK;
    case ID_DOWNLOAD: return m_bStandby;
    case ID_PARAMETERS: return m_bReady;
    default: return true;
  }
}

std::string CKDXDoc::CyclePaneText() const {
  if (m_nStatus != IDS_STATUS_CYCLE) return {};
  return FormatString(IDS_CYCLE_PANE, m_nCycle);
}

bool CKDXDoc::SaveLog(const std::string& path) {
  bool ok = !m_logViews.empty();
  // The call stands left of the && so that the remaining views still save after one has failed.
  // With no views the result is false.
  for (CLogView* view : m_logViews) ok = view->SaveLog(path) && ok;
  if (ok)
    m_bModified = false;
  else
    platform::MessageBoxId(IDS_SAVE_LOG_FAILED, MB_OK | MB_ICONSTOP);
  return ok;
}

bool CKDXDoc::OpenLog(const std::string& path) {
  bool ok = !m_logViews.empty();
  for (CLogView* view : m_logViews) ok = view->LoadLog(path) && ok;
  if (ok) {
    m_bModified = false;
    // Makes the next AddLogEntry clear the loaded log first, so new entries never mix with it.
    m_bLogLoaded = true;
  } else {
    platform::MessageBoxId(IDS_OPEN_LOG_FAILED, MB_OK | MB_ICONSTOP);
  }
  return ok;
}

void CKDXDoc::ClearLog() {
  m_bModified = false;
  for (CLogView* view : m_logViews) view->ClearLog();
  MakeFont();
}

}  // namespace kdx
