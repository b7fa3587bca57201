#pragma once
// The device log dialog: the records the instrument stored of its own runs,
// transferred to the PC one after the other on a timer (the event sink
// writes each arriving record into its own file) and deleted in the
// instrument. DeviceLogModel holds the rules without widgets.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QDialog>
#include <QTimer>

#include "platform/win_types.h"

class CInstrument;
namespace velmora::controls {
class CButtonVE_Image;
}
class QLabel;
class QListWidget;

struct LogRecord {
  std::int32_t id = 0;
  SYSTEMTIME time{};
  std::int32_t size = 0;  // bytes
};

// Whether a file can really be created in the folder (not only its mode bits).
bool FolderWritable(const std::string& folder);

class DeviceLogModel {
 public:
  static constexpr int kMaxRecordId = 999;

  explicit DeviceLogModel(CInstrument* instrument) : m_instrument(instrument) {}

  // The identity into g_szDeviceInfo and g_DeviceInfo; false when the
  // instrument gives none.
  bool ReadIdentity();
  // The directory (records of year 0 left out); 0 or the instrument's error.
  int ReadDirectory();
  // Takes directory entries of 24 bytes each.
  void SetDirectory(const unsigned char* bytes, std::size_t length);
  static std::string ItemText(const LogRecord& record);
  // The tool tip of the selection: count, minutes and seconds of the transfer.
  std::string SelectionTip() const;

  // What the dialog does after a step.
  struct Step {
    bool restart = false;  // (re)start the timer
    bool uncheck = false;  // the transfer button pops out
    bool save = false;     // the frame saves the measurement just transferred
    UINT message = 0;
    std::string text;      // the message's text when formatted
  };
  // Transfer button: starts (after the question) or stops a transfer. The
  // question is asked through ASK (true: yes).
  Step Transfer(const std::function<bool()>& ask);
  Step TimerStep();
  // Delete: widens the selection to the list's end and asks; on no the
  // selection is restored. Reads the directory again when done.
  Step Delete(const std::function<bool()>& ask);

  std::vector<LogRecord> records;
  std::vector<bool> selected;
  bool requested = false;
  bool timerRunning = false;
  // The pause after a stopped transfer (500 ms).
  int stopPauseMs = 500;

 private:
  int FirstSelected() const;
  // Refuses ids the protocol cannot carry before a frame is built.
  bool IdAllowed(const LogRecord& r, Step* step) const;
  CInstrument* m_instrument;
};

class CDlgDeviceLog : public QDialog {
  Q_OBJECT

 public:
  explicit CDlgDeviceLog(CInstrument* instrument, QWidget* parent = nullptr);
  ~CDlgDeviceLog() override;
  // Opening: identity and directory (the messages are shown).
  void Start();
  DeviceLogModel& Model() { return m_model; }
  QListWidget* List() const { return m_list; }
  void FillList();
  void OnTransfer();
  void OnDelete();
  void OnChooseFolder();
  void OnTimer();
  void ShowFolder();
  // The folder chooser (a test may answer for it): the chosen folder or "".
  static void SetFolderBrowser(std::function<std::string(const std::string& start)> browser);

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void ReadSelection();
  void ShowSelection();
  void Apply(const DeviceLogModel::Step& step);

  DeviceLogModel m_model;
  QListWidget* m_list = nullptr;
  velmora::controls::CButtonVE_Image* m_transfer = nullptr;
  QLabel* m_folder = nullptr;
  QTimer m_timer;
};
