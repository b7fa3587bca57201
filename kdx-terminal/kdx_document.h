#pragma once
// The terminal's document: turns every notification of the unit into a log
// line, the unit's status text, the cycle counter and the command states, and
// carries the log commands of the File menu.
#include <QFont>
#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kdx-terminal/kdx_method.h"
#include "kdx-terminal/log_ring.h"
#include "kdx-terminal/phase_list.h"
#include "platform/win_types.h"

namespace kdx {

class CLogView;

// Status string ids.
constexpr UINT IDS_STATUS_SELF_CHECK = 61215;
constexpr UINT IDS_STATUS_CHECK = 61231;
constexpr UINT IDS_STATUS_STANDBY = 61229;
constexpr UINT IDS_STATUS_CYCLE = 61267;
constexpr UINT IDS_STATUS_EQUILIBRATION = 61233;
constexpr UINT IDS_STATUS_ERROR = 61207;
constexpr UINT IDS_CYCLE_PANE = 113;
constexpr UINT IDS_LOST_CONNECTION = 61273;
constexpr UINT IDS_SAVE_LOG_FAILED = 61287;
constexpr UINT IDS_OPEN_LOG_FAILED = 61288;

// Commands.
constexpr UINT ID_CONNECTION_TEST = 32774;
constexpr UINT ID_PORT_PLACEHOLDER = 32775;
constexpr UINT ID_START = 32776;
constexpr UINT ID_STOP = 32778;
constexpr UINT ID_DOWNLOAD = 32779;
constexpr UINT ID_PARAMETERS = 32781;
constexpr UINT ID_SELF_CHECK_START = 32783;
constexpr UINT ID_SELF_CHECK_OPTIONS = 32784;
constexpr UINT ID_LOG_SAVE = 32786;
constexpr UINT ID_LOG_OPEN = 32787;
constexpr UINT ID_LOG_CLEAR = 32788;
constexpr UINT ID_HEATER_CONFIG = 115;
constexpr UINT ID_AUTO_CONNECT = 102;
constexpr UINT ID_APP_ABOUT = 57664;
constexpr UINT ID_APP_EXIT = 57665;
constexpr UINT ID_HELP_FINDER = 57667;
constexpr UINT ID_CONTEXT_HELP = 57669;
constexpr UINT ID_HELP = 57670;
constexpr UINT ID_VIEW_TOOLBAR = 59392;
constexpr UINT ID_VIEW_STATUS_BAR = 59393;
constexpr UINT ID_FIRST_PORT = 33768;
constexpr UINT ID_PORT_END = 33788;  // the port commands end below it

class CKDXDoc {
 public:
  CKDXDoc();
  ~CKDXDoc();

  // 1 when the code was handled, else 0.
  int OnDeviceNotify(int code, int value);
  void AddLogEntry(UINT textId, std::uint32_t level);

  // The update rules of the commands (true: enabled), and the cycle pane's text.
  bool IsCommandEnabled(UINT id) const;
  std::string CyclePaneText() const;

  // The log commands; the path is asked by the caller's file dialog.
  bool SaveLog(const std::string& path);
  bool OpenLog(const std::string& path);
  void ClearLog();

  void AddLogView(CLogView* view) { m_logViews.push_back(view); }
  void SetUpdateViews(std::function<void()> f) { m_updateViews = std::move(f); }
  // Called after the rows were built or cleared (the list view fills its list).
  void SetRefreshRows(std::function<void()> f) { m_refreshRows = std::move(f); }
  const CKdxPhaseList& Rows() const { return m_rows; }
  void SetWatchdog(std::function<void(bool resume)> f) { m_watchdog = std::move(f); }
  void SetStateBytes(std::atomic<std::uint8_t>* selection, std::atomic<std::uint8_t>* result,
                     std::atomic<std::uint8_t>* done) {
    m_pSelection = selection;
    m_pResult = result;
    m_pDone = done;
  }

  int Temperature() const { return m_nTemperature; }
  UINT Status() const { return m_nStatus; }
  bool IsReady() const { return m_bReady; }
  bool IsStandby() const { return m_bStandby; }
  int Cycle() const { return m_nCycle; }
  float Firmware() const { return m_unit.firmware; }
  const CKdxMethodParams& Unit() const { return m_unit; }
  bool IsModified() const { return m_bModified; }

 private:
  void MakeFont();
  void ReadActiveMethod();
  void Unready();
  void RowsChanged();
  void CycleRows(int code);
  // A phase of the cycle began: its log line, the cycle status, the rows.
  void CyclePhase(int code, UINT textId, bool ready);
  void SelfCheckRows();

  int m_nTemperature = 0;
  std::atomic<std::uint8_t>* m_pSelection = nullptr;
  std::atomic<std::uint8_t>* m_pDone = nullptr;
  std::atomic<std::uint8_t>* m_pResult = nullptr;
  UINT m_nStatus = 0;
  LogRecord m_logTemplate;
  QFont m_font;
  bool m_bReady = false;
  CKdxMethodParams m_unit;
  bool m_bLogLoaded = false;
  int m_nCycle = 0;
  bool m_bStandby = false;
  bool m_bModified = false;
  std::vector<CLogView*> m_logViews;
  std::function<void()> m_updateViews;
  std::function<void()> m_refreshRows;
  CKdxPhaseList m_rows;
  std::function<void(bool)> m_watchdog;
};

}  // namespace kdx
