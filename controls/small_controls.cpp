/*
 * Implements five small widgets on top of Qt classes, each keeping its own state beside that of
 * its base. The check combo caches the joined text of its checked items and paints that instead of
 * a selection, while the list box tracks its widest item. The history combo takes new entries only
 * through Enter, and the spin control steps the number in a buddy edit. The hyperlink moves
 * between not visited, visited and hovered, and sends clicks and menu commands to the same
 * handlers. The URL opener and the shortcut folders are statics shared by all links, where an
 * empty value selects the desktop default.
 */
#include "controls/small_controls.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/language.h"
#include "platform/qt/language_library.h"
#include "platform/text_codec.h"
#include "platform/ui_services.h"
#include "resources/resource_ids.h"

namespace velmora::controls {
namespace {

constexpr UINT IDS_HISTORY_EMPTY = 114;
constexpr UINT IDS_HISTORY_FULL = 1416;
constexpr UINT IDS_LINK_SHEET = 243;
constexpr UINT IDR_LINK_MENU = 104;
// These ids come back as the data of the chosen menu action and are matched in OnCommand, so they
// have to agree with the menu resource.
constexpr UINT ID_LINK_COPY = 32771;
constexpr UINT ID_LINK_PROPERTIES = 32773;
constexpr UINT ID_LINK_FAVORITES = 32774;
constexpr UINT ID_LINK_DESKTOP = 32775;
constexpr UINT ID_LINK_OPEN = 32776;

// A function-local static, so it is built on first use. An empty function makes OnOpen fall back
// to QDesktopServices.
std::function<bool(const QString&)>& UrlOpener() {
  static std::function<bool(const QString&)> opener;
  return opener;
}
QString& FavouritesFolder() {
  static QString folder;
  return folder;
}
QString& DesktopFolder() {
  static QString folder;
  return folder;
}

}  // namespace

// ---- CCheckComboBox ----

CCheckComboBox::CCheckComboBox(QWidget* parent) : QComboBox(parent), m_model(new QStandardItemModel(this)) {
  setModel(m_model);
  // Mouse events of an item view arrive at its viewport and key events at the view itself, so the
  // filter is needed on both.
  view()->viewport()->installEventFilter(this);
  view()->installEventFilter(this);
  setCurrentIndex(-1);
}

// Returns the index of the new, unchecked item. Qt selects the first row put into an empty combo
// box, which is why the selection is cleared again after each append.
int CCheckComboBox::AddString(const QString& text) {
  auto* item = new QStandardItem(text);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
  item->setData(Qt::Unchecked, Qt::CheckStateRole);
  m_model->appendRow(item);
  setCurrentIndex(-1);  // the combo never takes a list item as its selection
  m_bTextValid = false;
  return m_model->rowCount() - 1;
}

int CCheckComboBox::SetCheck(int index, bool check) {
  QStandardItem* item = m_model->item(index);
  if (!item) return -1;
  item->setData(check ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
  // Drops the cached text; the update below repaints the closed field, and painting rebuilds the
  // text through GetWindowText.
  m_bTextValid = false;
  update();
  return index;
}

int CCheckComboBox::GetCheck(int index) const {
  QStandardItem* item = m_model->item(index);
  return item && item->data(Qt::CheckStateRole).toInt() == Qt::Checked ? 1 : 0;
}

QString CCheckComboBox::ListSeparator() {
  // Linux locales have no list separator of their own: the default one.
  QString sep = QStringLiteral(";");
  while (sep.endsWith(QLatin1Char(' '))) sep.chop(1);
  // Trailing blanks are cut before one is added, so exactly one follows the separator: checked
  // items A and C out of A, B, C read "A; C".
  return sep + QLatin1Char(' ');
}

// Rebuilds the text only after AddString or SetCheck has cleared m_bTextValid, so repeated paints
// do not walk the list. With nothing checked the text is empty.
void CCheckComboBox::RecalcText() {
  if (m_bTextValid) return;
  QStringList checked;
  for (int i = 0; i < m_model->rowCount(); ++i) {
    if (GetCheck(i)) checked << m_model->item(i)->text();
  }
  m_strText = checked.join(ListSeparator());
  m_bTextValid = true;
}

QString CCheckComboBox::GetWindowText() {
  RecalcText();
  return m_strText;
}

// Shared by click and Space. With no current row the index is -1, the model has no such item, and
// neither the check nor the signal happens. SetCheck alone does not emit SelChange, so checks set
// by code stay silent.
void CCheckComboBox::ToggleItem(int index) {
  if (!m_model->item(index)) return;
  SetCheck(index, !GetCheck(index));
  view()->update(view()->visualRect(m_model->index(index, 0)));
  emit SelChange();
}

bool CCheckComboBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view()->viewport()) {
    if (event->type() == QEvent::MouseButtonPress) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton) {
        const QModelIndex index = view()->indexAt(mouse->position().toPoint());
        if (index.isValid()) ToggleItem(index.row());
        // Consumed even when the click hits no item, so that the base class never sees a left
        // press in the list and cannot take it as a choice.
        return true;
      }
    }
    // Left button up is consumed: the list stays open.
    if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonDblClick) return true;
  } else if (watched == view() && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Space) {
      ToggleItem(view()->currentIndex().row());
      return true;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      hidePopup();  // close without taking a selection
      return true;
    }
  }
  return QComboBox::eventFilter(watched, event);
}

void CCheckComboBox::paintEvent(QPaintEvent*) {
  // The selection field shows the display text, never a list item.
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  // The option is filled from the combo's current item, which is none here, so the text is
  // replaced before drawing.
  option.currentText = GetWindowText();
  option.currentIcon = QIcon();
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

// ---- CAutoHScrollListBox ----

CAutoHScrollListBox::CAutoHScrollListBox(QWidget* parent) : QListWidget(parent) {
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

// Text width plus three frame widths, with a frame counted as at least 1 pixel: a 100 pixel text
// gives 106 with a frame of 2 and 103 with a frame of 0.
int CAutoHScrollListBox::ItemWidth(const QString& text) const {
  const int border = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
  return fontMetrics().horizontalAdvance(text) + 3 * std::max(border, 1);
}

void CAutoHScrollListBox::SetExtent(int width) {
  m_nMaxWidth = width;
  // The view scrolls as far as its widest item; the minimum width of the
  // items keeps the extent even for narrow fonts.
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  updateGeometries();
}

int CAutoHScrollListBox::AddString(const QString& text) {
  addItem(text);
  const int w = ItemWidth(text);
  // Adding can only widen the extent, so comparing the new item is enough; no walk over the list
  // is needed.
  if (w > m_nMaxWidth) SetExtent(w);
  return count() - 1;
}

// An index outside 0 to count() appends instead, and the index actually used is returned.
int CAutoHScrollListBox::InsertString(int index, const QString& text) {
  if (index < 0 || index > count()) index = count();
  insertItem(index, text);
  const int w = ItemWidth(text);
  if (w > m_nMaxWidth) SetExtent(w);
  return index;
}

int CAutoHScrollListBox::DeleteString(int index) {
  if (index < 0 || index >= count()) return -1;
  // takeItem removes the item from the list and hands over its ownership, so it has to be deleted
  // here.
  delete takeItem(index);
  // The removed item may have been the widest, so the maximum is taken afresh over the rest; an
  // empty list ends at 0. The return value is the number of items left.
  int widest = 0;
  for (int i = 0; i < count(); ++i) widest = std::max(widest, ItemWidth(item(i)->text()));
  SetExtent(widest);
  return count();
}

void CAutoHScrollListBox::ResetContent() {
  clear();
  SetExtent(0);
}

// ---- CHistoryComboBox ----

CHistoryComboBox::CHistoryComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);  // entries are added by OnEnter only
  lineEdit()->installEventFilter(this);
  installEventFilter(this);
  connect(this, qOverload<int>(&QComboBox::activated), this, [this](int) {
    // activated comes from a choice by the user, not from setCurrentIndex in code, so OnEnter has
    // to set m_bChanged itself. Choosing the prompt entry is no change.
    if (!m_bPlaceholder) m_bChanged = true;
  });
}

void CHistoryComboBox::OnEnter(bool repeated) {
  if (repeated) return;
  // Copied before clear() below, which also empties the edit field.
  const QString text = currentText();
  if (text.isEmpty()) {
    platform::MessageBoxId(IDS_HISTORY_EMPTY, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  // An entry already in the list, compared with case, is neither moved to the front nor counted as
  // a change. This runs before the placeholder is dropped, so entering the prompt text itself
  // keeps the prompt.
  if (findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0) return;
  if (m_bPlaceholder) {
    clear();
    m_bPlaceholder = false;
  }
  // A full list refuses the new entry rather than dropping the oldest: with the default limit of
  // 10, the eleventh text only brings up the message.
  if (count() >= m_nMaxEntries) {
    platform::MessageBoxId(IDS_HISTORY_FULL, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  insertItem(0, text);
  setCurrentIndex(0);
  m_bChanged = true;
}

// Installed on both the combo and its line edit, since either may receive the key. Consuming Enter
// keeps it from travelling on to the dialog, where it could press the default button.
bool CHistoryComboBox::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      OnEnter(key->isAutoRepeat());
      return true;  // consumed in every case
    }
  }
  return QComboBox::eventFilter(watched, event);
}

// ---- CHLinkStatic ----

CHLinkStatic::CHLinkStatic(QWidget* parent) : QLabel(parent) {
  setMouseTracking(true);
  setCursor(Qt::PointingHandCursor);
  setContextMenuPolicy(Qt::DefaultContextMenu);
  QFont f = font();
  f.setUnderline(true);
  setFont(f);
}

CHLinkStatic& CHLinkStatic::operator=(const QString& link) {
  m_strLink = link;
  return *this;
}

void CHLinkStatic::SetLinkEnabled(bool enabled) {
  m_bEnabled = enabled;
  setCursor(enabled ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
}

// Each state has one colour; anything but Visited and Hovered counts as not visited.
QColor CHLinkStatic::CurrentColour() const {
  switch (m_nState) {
    case Visited: return m_crVisited;
    case Hovered: return m_crHovered;
    default: return m_crNotVisited;
  }
}

void CHLinkStatic::SetState(int state) {
  if (state == m_nState) return;
  m_nState = state;
  update();
}

void CHLinkStatic::enterEvent(QEnterEvent* event) {
  if (m_bHoverTracking && !m_bMenuOpen && m_nState != Hovered) {
    // Remembers the state beneath the hover so that leaveEvent can restore it. The check for
    // Hovered above keeps Hovered itself from being saved as the old state.
    m_nOldState = m_nState;
    SetState(Hovered);
  }
  QLabel::enterEvent(event);
}

void CHLinkStatic::leaveEvent(QEvent* event) {
  if (m_nState == Hovered) SetState(m_nOldState);
  QLabel::leaveEvent(event);
}

void CHLinkStatic::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    // Queued, so the press handler returns before an opener that may take long is run. The call is
    // bound to this widget and is dropped if the widget is destroyed first.
    QMetaObject::invokeMethod(this, [this] { OnOpen(); }, Qt::QueuedConnection);
    return;
  }
  QLabel::mousePressEvent(event);
}

// Does nothing for a disabled or empty link. The wait cursor lasts only for the inner block around
// the opener.
void CHLinkStatic::OnOpen() {
  if (!m_bEnabled || m_strLink.isEmpty()) return;
  bool ok;
  {
    platform::WaitCursor wait;
    ok = UrlOpener() ? UrlOpener()(m_strLink) : QDesktopServices::openUrl(QUrl::fromUserInput(m_strLink));
  }
  if (!ok) return;  // stays in its state, nothing shown
  // Under the mouse the link keeps its hover colour; marking the saved state makes it show as
  // visited once the mouse leaves.
  if (m_nState == Hovered) m_nOldState = Visited;
  else SetState(Visited);
}

void CHLinkStatic::OnCopyShortcut() {
  if (QClipboard* clip = QApplication::clipboard()) clip->setText(m_strLink);
}

// Turns the window text into a single file name: "docs/api" becomes "docs_api.URL", and an empty
// text or ".." becomes "Link.URL". The folder is created when missing, and an existing file of
// that name is overwritten.
QString CHLinkStatic::WriteShortcut(const QString& folder) const {
  if (folder.isEmpty() || !QDir().mkpath(folder)) return {};
  // The window text names the file inside the folder, never a path.
  QString name = text();
  for (QChar& c : name) {
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QChar(0)) c = QLatin1Char('_');
  }
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) name = QStringLiteral("Link");
  const QString path = QDir(folder).filePath(name + QStringLiteral(".URL"));
  // The link is converted from UTF-8 to code page 1252 for the file, with CR LF line ends.
  const std::string body = "[InternetShortcut]\r\nURL=" + platform::Utf8ToCp1252(m_strLink.toStdString()) + "\r\n";
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
  if (file.write(body.data(), static_cast<qint64>(body.size())) != static_cast<qint64>(body.size())) return {};
  return path;
}

void CHLinkStatic::OnAddToFavorites() {
  platform::WaitCursor wait;
  QString folder = FavouritesFolder();
  if (folder.isEmpty()) {
    folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Favorites");
  }
  WriteShortcut(folder);
}

void CHLinkStatic::OnAddToDesktop() {
  platform::WaitCursor wait;
  QString folder = DesktopFolder();
  if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  WriteShortcut(folder);
}

// Modal and for display only: OK and Cancel both just close the sheet, and nothing is written back
// to the link. If the page template cannot be loaded, the sheet appears without a page.
void CHLinkStatic::OnProperties() {
  // The sheet: one page (template 109) with the window text and the link.
  QDialog sheet(parentWidget());
  sheet.setWindowTitle(QString::fromStdString(LoadString(IDS_LINK_SHEET)));
  auto* layout = new QVBoxLayout(&sheet);
  auto* tabs = new QTabWidget(&sheet);
  layout->addWidget(tabs);
  QWidget* page = platform::ResourceLibrary() ? platform::ResourceLibrary()->LoadDialog(IDD_LINK_PAGE) : nullptr;
  if (page) {
    if (auto* name = qobject_cast<QLabel*>(platform::DialogItem(page, 1249))) name->setText(text());
    // Item 1406 may be an edit or a label, depending on the template, so both types are tried.
    if (auto* link = qobject_cast<QLineEdit*>(platform::DialogItem(page, 1406))) link->setText(m_strLink);
    else if (auto* label = qobject_cast<QLabel*>(platform::DialogItem(page, 1406))) label->setText(m_strLink);
    tabs->addTab(page, page->windowTitle());
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &sheet);
  buttons->button(QDialogButtonBox::Ok)->setText(QString::fromStdString(LoadString(1428)));
  buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromStdString(LoadString(1429)));
  QObject::connect(buttons, &QDialogButtonBox::accepted, &sheet, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &sheet, &QDialog::reject);
  layout->addWidget(buttons);
  sheet.exec();
}

void CHLinkStatic::OnCommand(UINT id) {
  switch (id) {
    case ID_LINK_OPEN: OnOpen(); break;
    case ID_LINK_COPY: OnCopyShortcut(); break;
    case ID_LINK_FAVORITES: OnAddToFavorites(); break;
    case ID_LINK_DESKTOP: OnAddToDesktop(); break;
    case ID_LINK_PROPERTIES: OnProperties(); break;
    default: break;
  }
}

void CHLinkStatic::contextMenuEvent(QContextMenuEvent* event) {
  if (!m_bContextMenu) return;
  // Ends the hover before the menu opens; while m_bMenuOpen is set, enterEvent does not start a
  // new one.
  if (m_nState == Hovered) SetState(m_nOldState);
  platform::LanguageLibrary* library = platform::ResourceLibrary();
  if (!library) return;
  const std::vector<platform::MenuItem> items = library->LoadMenu(IDR_LINK_MENU);
  if (items.empty() || items[0].kind != platform::MenuItem::Popup) return;
  QMenu menu(this);
  platform::FillMenu(&menu, items[0].children);
  // A menu opened from the keyboard has no useful mouse position, so it is placed 5 pixels inside
  // the link's top left corner.
  const QPoint at = event->reason() == QContextMenuEvent::Keyboard ? mapToGlobal(QPoint(5, 5)) : event->globalPos();
  m_bMenuOpen = true;
  QAction* chosen = menu.exec(at);
  m_bMenuOpen = false;
  // A menu closed without a choice gives null and runs no command.
  if (chosen) OnCommand(chosen->data().toUInt());
}

void CHLinkStatic::paintEvent(QPaintEvent* event) {
  QPalette pal = palette();
  // QLabel draws its text in the WindowText colour. Setting it from the state at paint time means
  // that SetState only has to request a repaint.
  pal.setColor(QPalette::WindowText, CurrentColour());
  setPalette(pal);
  QLabel::paintEvent(event);
}

void CHLinkStatic::SetUrlOpener(std::function<bool(const QString&)> opener) { UrlOpener() = std::move(opener); }

void CHLinkStatic::SetShortcutFolders(const QString& favourites, const QString& desktop) {
  FavouritesFolder() = favourites;
  DesktopFolder() = desktop;
}

// ---- Spin control ----

CSpinButtonCtrl::CSpinButtonCtrl(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The up arrow steps by 1 and the down arrow by -1. Auto-repeat emits clicked again while a
  // button is held, and without a focus policy the buddy edit keeps the focus.
  for (auto [arrow, delta] : {std::pair{Qt::UpArrow, 1}, {Qt::DownArrow, -1}}) {
    auto* button = new QToolButton(this);
    button->setArrowType(arrow);
    button->setAutoRepeat(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(16, 11);
    connect(button, &QToolButton::clicked, this, [this, delta = delta] { Step(delta); });
    layout->addWidget(button);
  }
}

// The bounds may come in either order: SetRange(10, 1) gives 1 to 10. Step relies on lower <=
// upper, which std::clamp requires. The buddy's text is not touched until the next step.
void CSpinButtonCtrl::SetRange(int lower, int upper) {
  m_nLower = std::min(lower, upper);
  m_nUpper = std::max(lower, upper);
}

void CSpinButtonCtrl::Step(int delta) {
  if (!m_pBuddy) return;
  bool ok = false;
  const long long value = m_pBuddy->text().trimmed().toLongLong(&ok);
  // Text that is no integer becomes the lower bound, whatever the direction. With the range 0 to
  // 100, "7" plus one gives 8, and "250" minus one gives 249, which is clamped to 100. long long
  // leaves room for a step past the largest int.
  const long long next = std::clamp<long long>(ok ? value + delta : m_nLower, m_nLower, m_nUpper);
  const QString text = QString::number(next);
  // At a bound the text stays the same, so no edit is reported.
  if (text == m_pBuddy->text()) return;
  m_pBuddy->setText(text);
  // setText does not emit textEdited, so it is emitted here for slots that listen to typing.
  emit m_pBuddy->textEdited(text);
}

}  // namespace velmora::controls
