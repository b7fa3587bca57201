/*
 * Shows the log as a list and keeps three things in step: the ring file, a deque of entries and
 * the rows of a QListWidget. The rows carry no text; the delegate finds a row's entry by its index
 * in the deque, so both must change together. A new record goes to the file first, then the oldest
 * row is dropped and the new one added at the bottom. Attach opens the file and fills the list
 * through Rebuild, and must succeed before Add or Clear will work.
 */
#include "kdx-terminal/log_view.h"

#include <QApplication>
#include <algorithm>
#include <cstring>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "platform/qt/language_library.h"

namespace kdx {
namespace {

// Row width in pixels that sizeHint reports whatever the text's length, which gives the horizontal
// scroll bar its range.
constexpr int kMinExtent = 2000;
const char* const kFixedLevels[10] = {"INFO",   "WARNING", "ERROR",  "FATAL",  "SYSTEM",
                                      "DEBUG1", "DEBUG2",  "DEBUG3", "DEBUG4", "TRACE"};

// Qt refuses a pixel size of 0 or less, while a stored height may be negative: -12 becomes 12
// pixels.
QFont FontOf(const LogFontDesc& d) {
  QFont f(QString::fromStdString(d.face.empty() ? std::string("Arial") : d.face));
  f.setPixelSize(std::max(1, std::abs(d.height)));
  f.setWeight(d.weight >= 700 ? QFont::Bold : QFont::Normal);
  f.setItalic(d.italic != 0);
  f.setUnderline(d.underline != 0);
  f.setStrikeOut(d.strikeOut != 0);
  return f;
}

// Double clicks jump: the left button to the newest entry, the right one to the oldest.
class JumpFilter : public QObject {
 public:
  // The list is also the parent, so Qt deletes the filter together with it.
  JumpFilter(QListWidget* list) : QObject(list), m_list(list) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonDblClick && m_list->count() > 0) {
      auto* me = static_cast<QMouseEvent*>(e);
      // Rows run from oldest to newest, so the last row is the newest entry and row 0 the oldest.
      if (me->button() == Qt::LeftButton) m_list->setCurrentRow(m_list->count() - 1);
      if (me->button() == Qt::RightButton) m_list->setCurrentRow(0);
      return true;
    }
    return false;
  }

 private:
  QListWidget* m_list;
};

}  // namespace

// Red sits in the low byte: 0x002864 gives red 100, green 40, blue 0.
QColor FromColorRef(std::uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

QString LogTimeText(const LogTime& t) {
  return QString::asprintf("%02d.%02d.%04d %02d:%02d:%02d", t.day, t.month, t.year, t.hour, t.minute, t.second);
}

// ---- CLogListBox ----

CLogListBox::CLogListBox() : m_userNames(13) {
  // The palette is read once, here, so the application object must exist before an engine is made.
  const QPalette pal = QApplication::palette();
  for (int i = 0; i < 4; ++i) {
    debugText[i] = pal.color(QPalette::WindowText);
    debugBack[i] = pal.color(QPalette::Base);
  }
}

CLogListBox::~CLogListBox() {
  Detach();
  // The ring file goes with the engine; a log that is to last has to be saved with SaveCopy first.
  m_ring.Remove();
}

bool CLogListBox::Attach(QListWidget* list, int count, bool /*recreate*/) {
  const std::string path = m_ringPath.empty() ? LogRingFile::DefaultPath() : m_ringPath;
  if (path.empty() || !list) return false;
  // A second Attach is refused while the first list lives. The pointer turns null when Qt deletes
  // that list, and a new one may then be attached.
  if (m_list && m_bInitialised) return false;
  m_list = list;
  // Set before Rebuild runs, which compares the number of records read with it.
  m_nCount = count;
  // A ring file of the wrong size is always made anew: an old log of another
  // size cannot be read, and keeping it would switch the log off for the run.
  if (!m_ring.Open(path) || !Rebuild()) {
    m_list->clear();
    m_entries.clear();
    m_ring.Close();
    return false;
  }
  m_bInitialised = true;
  return true;
}

// Fills the list from the ring file. Empty slots get rows too, so the row count equals m_nCount
// from here on and Add can trade one row for another. On false both the rows and the entries are
// left empty, and the callers close the ring.
bool CLogListBox::Rebuild() {
  m_list->clear();
  m_entries.clear();
  std::vector<LogRecord> records;
  if (!m_ring.ReadAll(&records) || static_cast<int>(records.size()) != m_nCount) return false;
  for (LogRecord& r : records) {
    Entry e;
    e.record = std::move(r);
    if (e.record.font.height != 0) {
      e.font = FontOf(e.record.font);
      e.ownFont = true;
    }
    AppendItem(std::move(e));
  }
  return true;
}

// Rebuild and Add both add their rows here. The level is compared as a whole, so an error or fatal
// record with further bits set keeps its own colours. The colours are changed only in this copy;
// the file keeps what the caller gave.
void CLogListBox::AppendItem(Entry e) {
  LogRecord& r = e.record;
  if (r.level == kLevelError) {
    r.columns[1] = {1, 0xFFFFFF, 1, 0x0000FF};
  } else if (r.level == kLevelFatal) {
    r.columns[1] = {1, 0xFFFFFF, 1, 0x002864};
  }
  // The entry comes before its row, so that the delegate finds it as soon as the list asks for the
  // row.
  m_entries.push_back(std::move(e));
  m_list->addItem(QString());
  if (m_list->count() > 0) m_list->setCurrentRow(m_list->count() - 1);
}

bool CLogListBox::Add(const LogRecord& record, const QFont* font) {
  // A plain trace record counts as success but is neither stored nor shown.
  if (record.level == kLevelTrace) return true;
  if (!m_list || !m_bInitialised || !m_ring.IsOpen()) return false;
  Entry e;
  e.record = record;
  // Time and new-entry mark are set here, whatever the caller filled in. The mark gives the time
  // cell its grey ground until the record is read back from the file.
  e.record.time = LocalLogTime();
  e.record.newEntry = 1;
  // The file is written first: when that fails, the list still shows what it did before.
  if (!m_ring.Append(e.record)) return false;
  if (m_entries.empty()) return false;
  // The oldest entry and row 0 leave together, so 100 rows become 99 and AppendItem makes them 100
  // again. takeItem hands the item over to the caller, hence the delete.
  m_entries.pop_front();
  delete m_list->takeItem(0);
  // This font lives in the entry only. After a Rebuild the font comes from record.font, so a
  // caller who wants it kept must fill that as well.
  if (font) {
    e.font = *font;
    e.ownFont = true;
  }
  AppendItem(std::move(e));
  return true;
}

bool CLogListBox::Clear() {
  if (!m_bInitialised || !m_list) return false;
  m_list->clear();
  m_entries.clear();
  // A cleared log is a ring of empty records shown as blank rows, not a list without rows. If
  // either step fails the ring is closed, and Add then returns false.
  if (!m_ring.Clear() || !Rebuild()) {
    m_list->clear();
    m_entries.clear();
    m_ring.Close();
    return false;
  }
  return true;
}

bool CLogListBox::SaveCopy(const std::string& path) const { return m_ring.SaveCopy(path); }

bool CLogListBox::Load(const std::string& path) {
  if (!m_list) return false;
  if (!m_ring.Load(path)) return false;  // a file of the wrong size changes nothing
  // By now the ring file has been replaced, so there is no old log to return to when reading
  // fails.
  if (!Rebuild()) {
    m_list->clear();
    m_entries.clear();
    m_ring.Close();
    return false;
  }
  return true;
}

void CLogListBox::Detach() {
  if (m_list) m_list->clear();
  m_entries.clear();
  m_list = nullptr;
  m_bInitialised = false;
  m_ring.Close();
}

// The level column is as wide as the longest level name written in capital O, a wide letter: with
// WARNING as the longest, that is seven of them. As the widths never shrink, the redraw that paint
// asks for on true comes to an end.
bool CLogListBox::MeasureColumns(const QFontMetrics& fm, const Entry& e) {
  const int timeWidth = fm.horizontalAdvance(LogTimeText(e.record.time)) + fm.averageCharWidth();
  std::size_t longest = 0;
  for (const char* n : kFixedLevels) longest = std::max(longest, std::strlen(n));
  for (const std::string& n : m_userNames) longest = std::max(longest, n.size());
  const int levelWidth = fm.horizontalAdvance(QString(static_cast<int>(longest), QLatin1Char('O')));
  bool grew = false;
  if (timeWidth > m_timeWidth) {
    m_timeWidth = timeWidth;
    grew = true;
  }
  if (levelWidth > m_levelWidth) {
    m_levelWidth = levelWidth;
    grew = true;
  }
  return grew;
}

// ---- LogItemDelegate ----

QSize LogItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto& entries = m_engine->Entries();
  const int row = index.row();
  const int base = QFontMetrics(option.font).height() + 2;
  if (row < 0 || row >= static_cast<int>(entries.size())) return {kMinExtent, base};
  const auto& e = entries[static_cast<std::size_t>(row)];
  // Two line breaks make three lines. With a base of 17 and an own font 30 pixels high, the row is
  // 90 high.
  const int lines = 1 + static_cast<int>(std::count(e.record.text.begin(), e.record.text.end(), '\n'));
  const int height = e.ownFont ? std::max(QFontMetrics(e.font).height(), base) : base;
  return {kMinExtent, height * lines};
}

void LogItemDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto& entries = m_engine->Entries();
  const int row = index.row();
  if (row < 0 || row >= static_cast<int>(entries.size())) return;
  const CLogListBox::Entry& e = entries[static_cast<std::size_t>(row)];
  const LogRecord& r = e.record;
  const QPalette& pal = option.palette;
  const bool selected = option.state & QStyle::State_Selected;
  const QRect rc = option.rect;
  p->save();
  // An empty slot gets its ground only, without column lines or a date of zeros.
  if (r.level == 0) {
    p->fillRect(rc, selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
    p->restore();
    return;
  }
  const QFont font = e.ownFont ? e.font : option.font;
  p->setFont(font);
  const QFontMetrics fm(font);
  // Must come before the cell rectangles below, which use the widths it may change.
  if (m_engine->MeasureColumns(fm, e)) {
    // The columns grew: every row is drawn again with the new widths.
    if (auto* view = qobject_cast<QAbstractItemView*>(const_cast<QWidget*>(option.widget)))
      view->viewport()->update();
  }
  const int x1 = rc.left() + m_engine->TimeWidth();
  const int x2 = x1 + m_engine->LevelWidth();
  const QRect timeRc(rc.left(), rc.top(), x1 - rc.left(), rc.height());
  const QRect levelRc(x1, rc.top(), x2 - x1, rc.height());
  // QRect::right() is left + width - 1, so the 1 is added back: with a right edge of 1999 and x2
  // at 200 the width is 1800.
  const QRect textRc(x2, rc.top(), rc.right() - x2 + 1, rc.height());
  const QColor window = pal.color(QPalette::Base);
  const QColor highlight = pal.color(QPalette::Highlight);
  // Index into the debug colours, or -1. Only the bare level matches; 32 together with a hide bit
  // gives -1 and takes the record's own colours.
  const int debug = [&] {
    switch (r.level) {
      case 32: return 0;
      case 64: return 1;
      case 128: return 2;
      case 256: return 3;
      default: return -1;
    }
  }();
  auto own = [&](int c) { return r.columns[c].ownBack ? FromColorRef(r.columns[c].back) : window; };
  // Selection goes before the new-entry grey, and that before the record's own colour.
  p->fillRect(timeRc, selected ? highlight : r.newEntry ? QColor(0xD2, 0xD2, 0xD2) : own(0));
  p->fillRect(levelRc, selected ? highlight : debug >= 0 ? m_engine->debugBack[debug] : own(1));
  p->fillRect(textRc, selected ? highlight : own(2));
  p->setPen(Qt::black);
  p->drawLine(x1, rc.top(), x1, rc.bottom());
  p->drawLine(x2, rc.top(), x2, rc.bottom());

  // A separator row shows a line in place of the three texts. The lowest set bit chooses the pen,
  // and the last branch is left for 0x10000000.
  if (r.level & kLevelSeparatorMask) {
    QPen pen(Qt::black);
    const std::uint32_t bits = r.level & kLevelSeparatorMask;
    if (bits & 0x800000) pen.setWidth(1);
    else if (bits & 0x1000000) pen.setWidth(3);
    else if (bits & 0x2000000) pen.setStyle(Qt::DashLine);
    else if (bits & 0x4000000) pen.setStyle(Qt::DotLine);
    else if (bits & 0x8000000) pen.setStyle(Qt::DashDotLine);
    else pen.setStyle(Qt::DashDotDotLine);
    p->setPen(pen);
    const int y = rc.top() + rc.height() / 2;
    p->drawLine(rc.left(), y, rc.right(), y);
    p->restore();
    return;
  }
  auto textColour = [&](int c) {
    if (selected) return QColor(Qt::white);
    return r.columns[c].ownText ? FromColorRef(r.columns[c].text) : QColor(Qt::black);
  };
  // Without a single-line flag, drawText breaks at each line break, which matches the line count
  // in sizeHint.
  const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip;
  if (!(r.level & kLevelHideTime)) {
    p->setPen(textColour(0));
    p->drawText(timeRc.adjusted(2, 0, 0, 0), flags, LogTimeText(r.time));
  }
  if (!(r.level & kLevelHideLevel)) {
    p->setPen(debug >= 0 && !selected ? m_engine->debugText[debug] : textColour(1));
    p->drawText(levelRc.adjusted(2, 0, 0, 0), flags, QString::fromStdString(LogLevelName(r.level)));
  }
  p->setPen(textColour(2));
  p->drawText(textRc.adjusted(2, 0, 0, 0), flags, QString::fromStdString(r.text));
  p->restore();
}

// ---- CLogView ----

CLogView::CLogView(QWidget* parent, const std::string& ringPath) : QWidget(parent) {
  m_list = new QListWidget(this);
  m_list->setObjectName(QStringLiteral("id_%1").arg(IDC_LOG_LIST));
  m_list->setItemDelegate(new LogItemDelegate(&m_engine, m_list));
  // Rows differ in height through their line count and font, so the list must ask for each one's
  // size.
  m_list->setUniformItemSizes(false);
  m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // With this policy the list leaves the context menu to its parent, so the event reaches
  // contextMenuEvent of the pane.
  m_list->setContextMenuPolicy(Qt::NoContextMenu);
  m_list->viewport()->installEventFilter(new JumpFilter(m_list));
  m_list->setGeometry(0, 0, std::max(1, width()), std::max(1, height() - 30));
  // The path has to be set before Attach, which opens the file.
  if (!ringPath.empty()) m_engine.SetRingPath(ringPath);
  m_engine.Attach(m_list, kLogSlots, false);
  m_list->show();
}

// The engine member is destroyed before the child list. Its Detach empties the list, so the
// delegate has no rows left to look up.
CLogView::~CLogView() = default;

// The newest entry stays in view when the pane changes its size.
void CLogView::resizeEvent(QResizeEvent*) {
  m_list->setGeometry(rect());
  const int last = m_list->count() - 1;
  // Only when the newest entry is the current one; a reader who has selected an older entry is not
  // moved away.
  if (last >= 0 && m_list->currentRow() == last) m_list->scrollToItem(m_list->item(last));
}

void CLogView::contextMenuEvent(QContextMenuEvent* event) {
  platform::LanguageLibrary* lib = platform::ResourceLibrary();
  if (!lib) return;
  const std::vector<platform::MenuItem> items = lib->LoadMenu(IDR_LOG_MENU);
  // The template's first item must be a popup; its children become the menu, and without it
  // nothing is shown.
  if (items.empty() || items[0].kind != platform::MenuItem::Popup) return;
  QMenu menu(this);
  platform::FillMenu(&menu, items[0].children);
  QAction* chosen = menu.exec(event->globalPos());
  // exec returns null when the menu is closed without a choice.
  if (chosen && m_onCommand) m_onCommand(chosen->data().toUInt());
}

}  // namespace kdx
