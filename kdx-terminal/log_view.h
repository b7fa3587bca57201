#pragma once
// The log pane: an owner-drawn list of the last 100 log entries in three
// columns (time, level, message), kept in the ring file and rebuilt from it.
#include <QFont>
#include <QListWidget>
#include <QPointer>
#include <QStyledItemDelegate>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kdx-terminal/log_ring.h"
#include "platform/win_types.h"

namespace kdx {

constexpr int IDC_LOG_LIST = 105;
constexpr UINT IDR_LOG_MENU = 166;

QColor FromColorRef(std::uint32_t c);
// "19.12.2026 08:30:05": day, month, year, hour, minute, second.
QString LogTimeText(const LogTime& t);

class CLogListBox {
 public:
  struct Entry {
    LogRecord record;
    QFont font;           // the entry's font
    bool ownFont = false;  // false: the list's own font
  };

  CLogListBox();
  ~CLogListBox();
  CLogListBox(const CLogListBox&) = delete;
  CLogListBox& operator=(const CLogListBox&) = delete;

  // The ring file to use (tests); the private temporary folder's otherwise.
  void SetRingPath(const std::string& path) { m_ringPath = path; }
  bool Attach(QListWidget* list, int count, bool recreate);
  // A new entry in FONT (null: the list's own font).
  bool Add(const LogRecord& record, const QFont* font = nullptr);
  bool Clear();
  bool SaveCopy(const std::string& path) const;
  bool Load(const std::string& path);
  void Detach();

  const std::deque<Entry>& Entries() const { return m_entries; }
  const LogRingFile& Ring() const { return m_ring; }
  bool IsInitialised() const { return m_bInitialised; }
  // Column widths (they only grow).
  int TimeWidth() const { return m_timeWidth; }
  int LevelWidth() const { return m_levelWidth; }
  // Widens the columns for this entry's texts; true when they grew.
  bool MeasureColumns(const QFontMetrics& fm, const Entry& e);
  QColor debugText[4];
  QColor debugBack[4];

 private:
  bool Rebuild();
  void AppendItem(Entry e);

  QPointer<QListWidget> m_list;
  std::string m_ringPath;
  LogRingFile m_ring;
  int m_nCount = kLogSlots;
  bool m_bInitialised = false;
  std::vector<std::string> m_userNames;
  std::deque<Entry> m_entries;
  int m_timeWidth = 0;
  int m_levelWidth = 0;
};

// Draws and measures the entries of a CLogListBox.
class LogItemDelegate : public QStyledItemDelegate {
 public:
  explicit LogItemDelegate(CLogListBox* engine, QObject* parent = nullptr)
      : QStyledItemDelegate(parent), m_engine(engine) {}
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  CLogListBox* m_engine;
};

class CLogView : public QWidget {
  Q_OBJECT

 public:
  explicit CLogView(QWidget* parent = nullptr, const std::string& ringPath = {});
  ~CLogView() override;

  bool SaveLog(const std::string& path) { return m_engine.SaveCopy(path); }
  bool LoadLog(const std::string& path) { return m_engine.Load(path); }
  bool ClearLog() { return m_engine.Clear(); }
  CLogListBox& Engine() { return m_engine; }
  QListWidget* ListBox() const { return m_list; }
  // Receiver of the context menu's commands.
  void SetCommandHandler(std::function<void(UINT)> handler) { m_onCommand = std::move(handler); }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  CLogListBox m_engine;
  QListWidget* m_list;
  std::function<void(UINT)> m_onCommand;
};

}  // namespace kdx
