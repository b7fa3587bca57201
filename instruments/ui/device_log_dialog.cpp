/*
 * Lists the records stored in an instrument and transfers or deletes the selected ones.
 * DeviceLogModel holds the records, their selection flags and the transfer state and talks to the
 * instrument; the dialog copies the list selection into it before a command and carries out the
 * Step it returns. A transfer goes record by record on a one-second timer: TimerStep waits while
 * g_bRecordTransfer is set, then unselects the finished record and requests the next. The flag is
 * global, so a transfer can be running before the dialog opens and after it closes.
 */
#include "instruments/ui/device_log_dialog.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QVBoxLayout>

#include "controls/owner_button.h"
#include "data/device_identity.h"
#include "data/globals.h"
#include "instruments/instrument.h"
#include "instruments/messung.h"
#include "instruments/ui/device_dialog_support.h"
#include "instruments/ui/identity_line.h"
#include "platform/frame_messages.h"
#include "platform/language.h"
#include "platform/ui_services.h"

namespace {
constexpr UINT IDS_TRANSFER_TIP = 105;
constexpr UINT IDS_CHOOSE_FOLDER = 178;
constexpr UINT IDS_NO_ANSWER = 338;
constexpr UINT IDS_FOLDER_NOT_WRITABLE = 339;
constexpr UINT IDS_NOTHING_SELECTED = 340;
constexpr UINT IDS_ASK_TRANSFER = 342;
constexpr UINT IDS_ALL_TRANSFERRED = 344;
constexpr UINT IDS_REQUEST_ANSWER = 346;
constexpr UINT IDS_ASK_DELETE = 348;
constexpr UINT IDS_DELETE_ANSWER = 350;
constexpr UINT IDS_LONG_RECORD = 466;
constexpr UINT IDS_RECORD_ID_TOO_LARGE = 20417;
constexpr int kListId = 1538;
constexpr int kTransferId = 1262;
constexpr int kDeleteId = 1261;
constexpr int kFolderButtonId = 1540;
constexpr int kFolderTextId = 1539;
constexpr UINT kSaveCommand = 32781;
// An entry has the id at byte 0, the time at 4 and the size at 20.
constexpr int kEntryBytes = 24;

// One browser shared by all dialogs; while it is empty, Qt's folder dialog is used.
std::function<std::string(const std::string&)>& FolderBrowser() {
  static std::function<std::string(const std::string&)> browser;
  return browser;
}

CDataBlock Int(int v) {
  CDataBlock b(DATA_INT, 0);
  b.SetInt(v);
  return b;
}

// The answer may come as an integer array or as a single value; an array gives its first element.
int ReplyValue(const CDataBlock& b) {
  return b.GetCount() > 0 && b.GetType() == DATA_INT ? b.Ints()[0] : b.GetInt();
}
}  // namespace

// Creates a real file and removes it at once, which tests what a later write needs. mkstemp picks
// an unused name, so no existing file is touched, and it needs a writable, terminated buffer for
// that name.
bool FolderWritable(const std::string& folder) {
  if (folder.empty()) return false;
  std::string probe = folder;
  if (probe.back() != '/') probe += '/';
  probe += ".velmora-write-XXXXXX";
  std::vector<char> name(probe.begin(), probe.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) return false;
  close(fd);
  unlink(name.data());
  return true;
}

bool DeviceLogModel::ReadIdentity() { return ReadIdentityLine(*m_instrument); }

void DeviceLogModel::SetDirectory(const unsigned char* bytes, std::size_t length) {
  records.clear();
  // An incomplete entry at the end is ignored: 50 bytes give two entries.
  for (std::size_t at = 0; at + kEntryBytes <= length; at += kEntryBytes) {
    LogRecord r;
    std::memcpy(&r.id, bytes + at, 4);
    std::memcpy(&r.time, bytes + at + 4, sizeof r.time);
    std::memcpy(&r.size, bytes + at + 20, 4);
    // Entries with year 0 are left out, so an index into records is not the entry's position in
    // the reply.
    if (r.time.wYear != 0) records.push_back(r);
  }
  // Keeps one flag per record; the other methods index both vectors with the same number.
  selected.assign(records.size(), false);
}

// The lists are emptied first, so a failed query leaves no old records. A reply that is empty or
// not raw data also leaves them empty but still returns 0; callers see only the query's result.
int DeviceLogModel::ReadDirectory() {
  records.clear();
  selected.clear();
  platform::WaitCursor wait;
  CDataBlock block = Int(121);
  const int rc = m_instrument->Query(7, block);
  if (rc == 0 && block.GetCount() > 0 && block.GetType() == DATA_RAW) SetDirectory(block.Bytes(), block.GetCount());
  m_instrument->ClearReceiveBuffer();
  return rc;
}

std::string DeviceLogModel::ItemText(const LogRecord& r) {
  if (r.id == kMaxRecordId) return LoadString(IDS_LONG_RECORD);
  const QDateTime t(QDate(r.time.wYear, r.time.wMonth, r.time.wDay), QTime(r.time.wHour, r.time.wMinute, r.time.wSecond));
  return QLocale::system().toString(t, QLocale::ShortFormat).left(49).toStdString();
}

// Estimates the transfer from the sizes: one record of 1000000 bytes counts as 1009600, divided by
// 7200 gives 140, shown as 2 and 20. The sum is 64 bits wide because many records can exceed an
// int.
std::string DeviceLogModel::SelectionTip() const {
  int count = 0;
  long long bytes = 0;
  for (std::size_t i = 0; i < records.size(); ++i)
    if (selected[i]) {
      ++count;
      bytes += static_cast<long long>(records[i].size) + 9600;
    }
  const long long t = bytes / 7200;
  return FormatString(IDS_TRANSFER_TIP, count, static_cast<int>(t / 60), static_cast<int>(t % 60));
}

int DeviceLogModel::FirstSelected() const {
  for (std::size_t i = 0; i < selected.size(); ++i)
    if (selected[i]) return static_cast<int>(i);
  return -1;
}

// The commands carry the id multiplied by 65536, so a large id would overflow the int. A refused
// record leaves its message and text in STEP for the dialog to show.
bool DeviceLogModel::IdAllowed(const LogRecord& r, Step* step) const {
  if (r.id <= kMaxRecordId) return true;
  step->message = IDS_RECORD_ID_TOO_LARGE;
  step->text = FormatString(IDS_RECORD_ID_TOO_LARGE, static_cast<int>(r.id), kMaxRecordId);
  return false;
}

// The same button starts and stops. With a transfer running, this sends the stop command, waits,
// clears the flag and then drops what has been received; the selection stays, so another click can
// start again. The wait blocks the calling thread.
DeviceLogModel::Step DeviceLogModel::Transfer(const std::function<bool()>& ask) {
  Step step;
  if (g_bRecordTransfer) {
    CDataBlock stop = Int(101);
    m_instrument->Execute(7, stop);
    timerRunning = false;
    std::this_thread::sleep_for(std::chrono::milliseconds(stopPauseMs));
    g_bRecordTransfer = 0;
    step.uncheck = true;
    m_instrument->ClearReceiveBuffer();
    return step;
  }
  if (FirstSelected() < 0) {
    step.message = IDS_NOTHING_SELECTED;
    step.uncheck = true;
    return step;
  }
  // Set before the checks, so that their early returns leave the model idle.
  timerRunning = false;
  // The records are written into the folder: it must take files before the
  // instrument is asked for the first one.
  if (!FolderWritable(g_szMeasDir)) {
    step.message = IDS_FOLDER_NOT_WRITABLE;
    step.uncheck = true;
    return step;
  }
  if (!ask()) {
    step.uncheck = true;
    return step;
  }
  // The first timer step must not take the first selected record for one already transferred.
  requested = false;
  step.restart = timerRunning = true;
  return step;
}

// Must run with the timer stopped, since the Step decides whether it starts again. REQUESTED tells
// whether the first selected record was already asked for by an earlier step.
DeviceLogModel::Step DeviceLogModel::TimerStep() {
  Step step;
  if (g_bRecordTransfer) {
    step.restart = true;
    return step;
  }
  timerRunning = false;
  int first = FirstSelected();
  // Nothing was selected when the step began, so the transfer ends without a message; the message
  // that all are transferred needs a record finished in this step.
  if (first < 0) {
    step.uncheck = true;
    requested = false;
    return step;
  }
  // The requested record is taken to be the first selected one still. It is unselected here, after
  // the transfer flag has dropped, and a negative id also makes the dialog send the save command.
  if (requested) {
    selected[first] = false;
    if (records[first].id < 0) step.save = true;
    first = FirstSelected();
  }
  requested = false;
  if (first < 0) {
    step.uncheck = true;
    step.message = IDS_ALL_TRANSFERRED;
    return step;
  }
  const LogRecord& r = records[first];
  if (!IdAllowed(r, &step)) {
    // A refused record is unselected and the timer goes on, so the rest of the selection is still
    // transferred.
    selected[first] = false;
    step.restart = timerRunning = true;
    return step;
  }
  m_instrument->Open();
  // The id sits above the low 16 bits and the command below: record 3 gives 3 * 65536 + 105 =
  // 196713.
  CDataBlock request = Int(r.id * 65536 + 105);
  if (m_instrument->Execute(7, request) != 0) {
    step.uncheck = true;
    step.message = IDS_NO_ANSWER;
    return step;
  }
  const int value = ReplyValue(request);
  // A value below 1 means the request was accepted; a positive one ends the transfer and is shown
  // in the message.
  if (value < 1) {
    requested = true;
    step.restart = timerRunning = true;
  } else {
    step.uncheck = true;
    step.message = IDS_REQUEST_ANSWER;
    step.text = FormatString(IDS_REQUEST_ANSWER, value);
  }
  return step;
}

// Sends one command with the id of the first selected record. Before the question the selection is
// widened from that record to the end of the list: with five records and the third selected, the
// last three are marked. A refusal brings the old selection back.
DeviceLogModel::Step DeviceLogModel::Delete(const std::function<bool()>& ask) {
  Step step;
  const int first = FirstSelected();
  if (first < 0) {
    step.message = IDS_NOTHING_SELECTED;
    return step;
  }
  const std::vector<bool> before = selected;
  for (std::size_t i = static_cast<std::size_t>(first); i < selected.size(); ++i) selected[i] = true;
  if (!ask()) {
    selected = before;
    return step;
  }
  if (!IdAllowed(records[first], &step)) return step;
  m_instrument->Open();
  int rc = 0;
  CDataBlock command = Int(records[first].id * 65536 + 100);
  {
    platform::WaitCursor wait;
    rc = m_instrument->Execute(7, command);
  }
  if (rc != 0) {
    step.message = IDS_NO_ANSWER;
  } else if (ReplyValue(command) < 1) {
    // The list is read again from the instrument instead of being edited here; this also clears
    // the selection.
    if (ReadDirectory() != 0) step.message = IDS_NO_ANSWER;
  } else {
    step.message = IDS_DELETE_ANSWER;
    step.text = FormatString(IDS_DELETE_ANSWER, ReplyValue(command));
  }
  return step;
}

// ---- dialog ----

void CDlgDeviceLog::SetFolderBrowser(std::function<std::string(const std::string&)> browser) {
  FolderBrowser() = std::move(browser);
}

CDlgDeviceLog::CDlgDeviceLog(CInstrument* instrument, QWidget* parent) : QDialog(parent), m_model(instrument) {
  devui::SetTemplate(this, 416);
  m_list = devui::Named(new QListWidget(this), kListId);
  m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_list->setUniformItemSizes(true);
  m_transfer = devui::IconButton(this, kTransferId, 434, devui::Str(kTransferId));
  m_transfer->setCheckable(true);
  auto* erase = devui::IconButton(this, kDeleteId, 502, devui::Str(kDeleteId));
  auto* choose = devui::IconButton(this, kFolderButtonId, 507, devui::Str(kFolderButtonId));
  auto* close = devui::IconButton(this, IDCANCEL, 501, devui::Str(9003));
  m_folder = devui::Named(new QLabel(this), kFolderTextId);
  m_folder->setMinimumWidth(120);
  // The label does not ask for the width of its text, so a long path cannot widen the dialog.
  m_folder->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  connect(m_transfer, &QPushButton::clicked, this, &CDlgDeviceLog::OnTransfer);
  connect(erase, &QPushButton::clicked, this, &CDlgDeviceLog::OnDelete);
  connect(choose, &QPushButton::clicked, this, &CDlgDeviceLog::OnChooseFolder);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
    ReadSelection();
    m_list->setToolTip(QString::fromStdString(m_model.SelectionTip()));
  });
  connect(&m_timer, &QTimer::timeout, this, &CDlgDeviceLog::OnTimer);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(m_transfer);
  buttons->addWidget(erase);
  buttons->addStretch();
  buttons->addWidget(close);
  auto* top = new QHBoxLayout;
  top->addWidget(m_list, 1);
  top->addLayout(buttons);
  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(m_folder, 1);
  folderRow->addWidget(choose);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addLayout(folderRow);
  resize(440, 320);
  devui::RestorePlacement(this, "Dialogs\\Vxn3Log");
  devui::RouteContextHelp(this);
  ShowFolder();
  // A transfer already running shows the button pressed, and a click then stops it.
  m_transfer->setChecked(g_bRecordTransfer != 0);
}

// Closing ends the timer but sends no stop command to the instrument.
CDlgDeviceLog::~CDlgDeviceLog() {
  m_timer.stop();
  devui::SavePlacement(this, "Dialogs\\Vxn3Log");
}

// The directory is asked for only after the identity was read; the list is filled in either case.
void CDlgDeviceLog::Start() {
  if (m_model.ReadIdentity()) {
    if (m_model.ReadDirectory() != 0) platform::MessageBoxId(IDS_NO_ANSWER, MB_ICONEXCLAMATION);
  } else {
    platform::MessageBoxId(IDS_NO_ANSWER, MB_ICONEXCLAMATION);
  }
  FillList();
}

void CDlgDeviceLog::FillList() {
  m_list->setUpdatesEnabled(false);
  m_list->clear();
  QStringList items;
  items.reserve(static_cast<int>(m_model.records.size()));
  for (const LogRecord& r : m_model.records) items << QString::fromStdString(DeviceLogModel::ItemText(r));
  m_list->addItems(items);
  m_list->setUpdatesEnabled(true);
  ShowSelection();
}

// Row i of the list is record i, which holds because FillList adds the records in their order.
void CDlgDeviceLog::ReadSelection() {
  m_model.selected.assign(m_model.records.size(), false);
  for (int i = 0; i < m_list->count() && i < static_cast<int>(m_model.records.size()); ++i)
    m_model.selected[i] = m_list->item(i)->isSelected();
}

void CDlgDeviceLog::ShowSelection() {
  // Without the blocker, selecting the first row would run the selection handler, and
  // ReadSelection would overwrite flags not yet shown.
  const QSignalBlocker block(m_list);
  for (int i = 0; i < m_list->count() && i < static_cast<int>(m_model.selected.size()); ++i)
    m_list->item(i)->setSelected(m_model.selected[i]);
  // The blocked handler cannot update the tip, so it is set here.
  m_list->setToolTip(QString::fromStdString(m_model.SelectionTip()));
}

void CDlgDeviceLog::ShowFolder() {
  const QString path = QString::fromStdString(g_szMeasDir);
  // The path is shortened to the label's current width, so it must be set again after a resize.
  m_folder->setText(m_folder->fontMetrics().elidedText(path, Qt::ElideMiddle, std::max(40, m_folder->width())));
  m_folder->setToolTip(path);
}

void CDlgDeviceLog::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  ShowFolder();
}

// Button, timer and selection are brought up to date before the save command and the message box.
// A step without restart stops the timer.
void CDlgDeviceLog::Apply(const DeviceLogModel::Step& step) {
  if (step.uncheck) m_transfer->setChecked(false);
  if (step.restart) m_timer.start(1000);
  else m_timer.stop();
  ShowSelection();
  if (step.save) platform::SendFrameMessage(WM_COMMAND, kSaveCommand, 0, 30000);
  if (step.message) {
    if (step.text.empty()) platform::MessageBoxId(step.message, MB_ICONINFORMATION);
    else platform::MessageBoxId(step.message, step.text, MB_ICONINFORMATION);
  }
}

void CDlgDeviceLog::OnTransfer() {
  ReadSelection();
  // A tick during the question could otherwise run TimerStep in the middle of Transfer.
  m_timer.stop();
  Apply(m_model.Transfer([] { return platform::MessageBoxId(IDS_ASK_TRANSFER, MB_YESNO | MB_ICONQUESTION) == IDYES; }));
  // The click has already toggled the button, so its state is set again from what is really
  // running.
  m_transfer->setChecked(m_model.timerRunning || g_bRecordTransfer);
}

void CDlgDeviceLog::OnTimer() {
  // Makes the timer single-shot: a slow step or an open message box cannot be overtaken by the
  // next tick, and Apply starts it again if needed.
  m_timer.stop();
  Apply(m_model.TimerStep());
}

void CDlgDeviceLog::OnDelete() {
  ReadSelection();
  const bool timer = m_timer.isActive();
  const DeviceLogModel::Step step = m_model.Delete([this] {
    // Shows the widened selection, so the user sees what the question is about.
    ShowSelection();
    return platform::MessageBoxId(IDS_ASK_DELETE, MB_YESNO | MB_ICONQUESTION) == IDYES;
  });
  FillList();
  if (timer) m_timer.start(1000);
  if (step.message) {
    if (step.text.empty()) platform::MessageBoxId(step.message, MB_ICONINFORMATION);
    else platform::MessageBoxId(step.message, step.text, MB_ICONINFORMATION);
  }
}

void CDlgDeviceLog::OnChooseFolder() {
  // Starts in the current folder if it still exists, else in the last path used.
  std::string start = !g_szMeasDir.empty() && QDir(QString::fromStdString(g_szMeasDir)).exists() ? g_szMeasDir
                                                                                                  : g_szLastMeasPath;
  while (!start.empty() && start.size() > 1 && (start.back() == '/' || start.back() == '\\')) start.pop_back();
  // Asks again until the folder can be written to or the user cancels; a cancel keeps the old
  // folder.
  for (;;) {
    std::string chosen;
    if (FolderBrowser()) {
      chosen = FolderBrowser()(start);
    } else {
      chosen = QFileDialog::getExistingDirectory(this, devui::Str(IDS_CHOOSE_FOLDER), QString::fromStdString(start))
                   .toStdString();
    }
    if (chosen.empty()) return;
    if (!FolderWritable(chosen)) {
      platform::MessageBoxId(IDS_FOLDER_NOT_WRITABLE, MB_ICONEXCLAMATION);
      continue;
    }
    g_szMeasDir = chosen.substr(0, 260);
    ShowFolder();
    return;
  }
}
