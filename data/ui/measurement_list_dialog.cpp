/*
 * Runs the dialog in which the operator builds a list of measurements, picks a folder and a
 * method, and starts the series. m_list is the master copy: buttons change it and FillList redraws
 * the list box from it, while OnSelChange carries the operator's selection back. m_bFilling blocks
 * that way back while code changes the box. A typed comment reaches the selected items only
 * through OnCommentKillFocus, which therefore also runs before a start or a save. The folder of
 * the last list file is kept in the user's registry settings.
 */
#include "data/ui/measurement_list_dialog.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <ctime>

#include "controls/owner_button.h"
#include "controls/small_dialogs.h"
#include "data/datei.h"
#include "data/globals.h"
#include "data/ui/file_dlg_comment.h"
#include "data/ui/method_report.h"
#include "platform/language.h"
#include "platform/qt/language_library.h"
#include "platform/text_file.h"
#include "platform/ui_services.h"

namespace velmora::dataui {
namespace {

using controls::CButtonVE_Image;

constexpr UINT IDD_MEASUREMENT_LIST = 336;
constexpr int IDC_COMMENT = 1051;
constexpr int IDC_DOWN = 1104;
constexpr UINT IDB_MOVE_UP = 482, IDB_MOVE_DOWN = 483;
constexpr int IDC_UP = 1403;
constexpr int IDC_LIST = 1218;
constexpr int IDC_FOLDER = 1258;
constexpr int IDC_COUNT = 1053;
constexpr int IDC_NAME = 1119;
constexpr int IDC_ADD = 1035;
constexpr int IDC_DELETE = 1048;
constexpr int IDC_BROWSE = 1043;
constexpr int IDC_EDIT_FOLDER = 1042;
constexpr int IDC_LOAD = 1038;
constexpr int IDC_SAVE = 1044;
constexpr int IDC_METHOD = 1040;
constexpr int IDC_SHOW_METHOD = 1039;
constexpr int IDC_START = 1004;
constexpr int IDC_NO_LIST = 1021;
constexpr int IDC_METHOD_PATH = 1240;

constexpr UINT IDS_SERIES_AUTOSAMPLER = 32837;
constexpr UINT IDS_SERIES_KDX = 179;
constexpr UINT IDS_BROWSE_FOLDER = 178;
constexpr UINT IDS_CHOOSE_METHOD = 255;
constexpr UINT IDS_NO_METHOD = 4186;
constexpr UINT IDS_METHOD_NOT_WRITTEN = 457;
constexpr UINT IDS_SETTINGS_KEY = 4206;
constexpr const char* kListPathValue = "LastMeasurementListPath";
// UseMethodFile asks for these sections when it writes a method and takes any other return value
// as a failed write.
constexpr BYTE kAllSections = 127;

QString Q(const std::string& s) { return QString::fromStdString(s); }

bool IsFolder(const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); }

std::string SettingsKey() {
  const std::string key = LoadString(IDS_SETTINGS_KEY);
  return key.empty() ? kDefaultSettingsKey : key;
}

// A key that cannot be opened gives an empty path, which ListFolder treats as no folder and passes
// over.
QString ReadListFolder() {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, SettingsKey().c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  std::string value;
  CDatei::GetRegValue(key, kListPathValue, value, 0);
  RegCloseKey(key);
  return Q(value);
}

// An empty result means the operator cancelled. The null comment makes the dialog show the comment
// of the selected file.
QString PlainDialog(QWidget* parent, bool save, const QString& title, const QString& folder, const QString& filter,
                    const QString& patterns, const QString& ext) {
  CFileDlgComment dlg(!save, nullptr, ext, QString(), filter, patterns, parent);
  dlg.setWindowTitle(title);
  dlg.setDirectory(folder);
  return dlg.DoModal() == IDOK ? dlg.GetPathName() : QString();
}

}  // namespace

// The two vectors are kept as pointers and handed to Start when the operator starts, so they must
// outlive the dialog. Modes 1 and 2 set a title of their own; with another mode the template's
// title stays.
CDlgMeasurementList::CDlgMeasurementList(std::vector<std::string>* names, std::vector<std::string>* comments,
                                         int mode, QWidget* parent)
    : CTemplateDialog(IDD_MEASUREMENT_LIST, parent), m_pNames(names), m_pComments(comments), m_nMode(mode) {
  // The string may have several lines; only the first is used as the title.
  if (mode == 1) m_strTitle = Q(LoadString(IDS_SERIES_AUTOSAMPLER)).section('\n', 0, 0);
  if (mode == 2) m_strTitle = Q(LoadString(IDS_SERIES_KDX));
  // Both choosers are callables held in members, so the load, save and method steps work with
  // whatever is set there; an empty path means cancelled.
  m_chooseListFile = [this](bool save, const QString& folder) {
    return PlainDialog(Dialog(), save, QString(), folder, QStringLiteral("Messliste (*.lst)"), QStringLiteral("*.lst"),
                       QStringLiteral("lst"));
  };
  m_chooseMethodFile = [this](const QString& folder) {
    CFileDlgComment dlg(true, nullptr, QStringLiteral("mtd"), QString(), QStringLiteral("Method (*.mtd)"),
                        QStringLiteral("*.mtd"), Dialog());
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setWindowTitle(Q(LoadString(IDS_CHOOSE_METHOD)));
    dlg.setDirectory(folder);
    return dlg.DoModal() == IDOK ? dlg.GetPathName() : QString();
  };
}

QListWidget* CDlgMeasurementList::ListBox() const { return ItemAs<QListWidget>(IDC_LIST); }

bool CDlgMeasurementList::OnInitDialog() {
  QDialog* dlg = Dialog();
  // The up and down buttons draw their arrow above the caption.
  auto imageButton = [dlg](QPushButton* control, UINT bitmap, QStyle::StandardPixmap fallback) {
    CButtonVE_Image* button = CButtonVE_Image::Subclass(control);
    if (!button) return;
    const platform::LanguageLibrary* library = platform::ResourceLibrary();
    QImage image = library ? library->LoadBitmap(bitmap) : QImage();
    // Without a language library or its bitmap the style's standard arrow is used, at 16 by 16
    // pixels.
    if (image.isNull()) image = dlg->style()->standardIcon(fallback).pixmap(16, 16).toImage();
    button->SetImage(image, false);
    button->SetImagePosition(controls::IMAGE_TOP);
  };
  imageButton(ItemAs<QPushButton>(IDC_UP), IDB_MOVE_UP, QStyle::SP_ArrowUp);
  imageButton(ItemAs<QPushButton>(IDC_DOWN), IDB_MOVE_DOWN, QStyle::SP_ArrowDown);
  auto connectButton = [this](int id, void (CDlgMeasurementList::*step)()) {
    if (auto* b = ItemAs<QAbstractButton>(id)) {
      // A QDialog lets Enter press an auto-default button, so this is switched off for each push
      // button connected here.
      if (auto* push = qobject_cast<QPushButton*>(b)) push->setAutoDefault(false);
      connect(b, &QAbstractButton::clicked, this, step);
    }
  };
  connectButton(IDC_ADD, &CDlgMeasurementList::OnAddFiles);
  connectButton(IDC_DELETE, &CDlgMeasurementList::OnDelete);
  connectButton(IDC_UP, &CDlgMeasurementList::OnUp);
  connectButton(IDC_DOWN, &CDlgMeasurementList::OnDown);
  connectButton(IDC_BROWSE, &CDlgMeasurementList::OnBrowseFolder);
  connectButton(IDC_EDIT_FOLDER, &CDlgMeasurementList::OnEditFolder);
  connectButton(IDC_LOAD, &CDlgMeasurementList::OnLoadList);
  connectButton(IDC_SAVE, &CDlgMeasurementList::OnSaveList);
  connectButton(IDC_METHOD, &CDlgMeasurementList::OnChooseMethod);
  connectButton(IDC_SHOW_METHOD, &CDlgMeasurementList::OnShowMethod);
  connectButton(IDC_START, &CDlgMeasurementList::OnStart);
  if (auto* cancel = ItemAs<QPushButton>(IDCANCEL)) cancel->setAutoDefault(false);
  if (QListWidget* list = ListBox()) {
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setUniformItemSizes(true);
    connect(list, &QListWidget::itemSelectionChanged, this, &CDlgMeasurementList::OnSelChange);
  }
  if (auto* count = ItemAs<QSpinBox>(IDC_COUNT)) {
    // The range has to be set before the value. It limits one Add to between 1 and 9999 files.
    count->setRange(1, 9999);
    count->setValue(1);
  }
  if (auto* folder = ItemAs<QLineEdit>(IDC_FOLDER)) folder->setText(Q(g_szLastMeasPath));
  if (!m_strTitle.isEmpty()) dlg->setWindowTitle(m_strTitle);
  FillList();
  return true;
}

// Rebuilds the box from m_list, so row i is item i. The selection and caret are taken from the
// list, which must be up to date before the call.
void CDlgMeasurementList::FillList() {
  QListWidget* box = ListBox();
  if (!box) return;
  // Selecting rows emits itemSelectionChanged. With items 0 and 2 selected, OnSelChange would run
  // after row 0, find row 2 not yet selected and clear its flag before the loop gets there.
  m_bFilling = true;
  box->setUpdatesEnabled(false);
  box->clear();
  QStringList names;
  names.reserve(static_cast<int>(m_list.items.size()));
  for (const auto& item : m_list.items) names << Q(item.name);
  box->addItems(names);
  for (std::size_t i = 0; i < m_list.items.size(); ++i) {
    if (m_list.items[i].selected) box->item(static_cast<int>(i))->setSelected(true);
  }
  if (m_list.caret >= 0 && m_list.caret < box->count())
    box->setCurrentRow(m_list.caret, QItemSelectionModel::NoUpdate);
  box->setUpdatesEnabled(true);
  m_bFilling = false;
  UpdateButtons();
}

// Sets the arrow buttons from the list's state. With withComment false the comment box is left
// alone, so that text being typed for new files survives.
void CDlgMeasurementList::UpdateButtons(bool withComment) {
  if (QWidget* up = Item(IDC_UP)) up->setEnabled(m_list.CanMoveUp());
  if (QWidget* down = Item(IDC_DOWN)) down->setEnabled(m_list.CanMoveDown());
  if (!withComment) return;
  if (auto* comment = ItemAs<QPlainTextEdit>(IDC_COMMENT)) {
    comment->setPlainText(Q(m_list.SelectionComment()));
    // Text put in by the program must not count as typed, or the next loss of focus would store it
    // as an edit.
    comment->document()->setModified(false);
  }
}

void CDlgMeasurementList::OnSelChange() {
  // The change came from the program, and m_list already holds the right state.
  if (m_bFilling) return;
  QListWidget* box = ListBox();
  for (int i = 0; i < box->count() && i < static_cast<int>(m_list.items.size()); ++i)
    m_list.items[static_cast<std::size_t>(i)].selected = box->item(i)->isSelected();
  m_list.caret = box->currentRow();
  UpdateButtons();
}

void CDlgMeasurementList::OnAddFiles() {
  auto* name = ItemAs<QLineEdit>(IDC_NAME);
  auto* count = ItemAs<QSpinBox>(IDC_COUNT);
  auto* comment = ItemAs<QPlainTextEdit>(IDC_COMMENT);
  if (!name) return;
  // The caret is read from the box first, because it can have moved without a change of selection.
  if (ListBox()) m_list.caret = ListBox()->currentRow();
  m_list.DeselectAll();
  if (!m_list.AddFiles(name->text().toStdString(), count ? count->value() : 1,
                       comment ? comment->toPlainText().toStdString() : std::string())) {
    platform::MessageBoxId(IDS_LIST_FILE_CANNOT_BE_MADE, MB_OK | MB_ICONEXCLAMATION);
  }
  // Refilled even after a refusal, since the old selection has been dropped by then.
  FillList();
}

void CDlgMeasurementList::OnDelete() {
  // Delete, up and down work on the selected flags in m_list, not on the box, which is why each
  // one refills it afterwards.
  m_list.DeleteSelected();
  FillList();
}

void CDlgMeasurementList::OnUp() {
  m_list.MoveUp();
  FillList();
}

void CDlgMeasurementList::OnDown() {
  m_list.MoveDown();
  FillList();
}

void CDlgMeasurementList::OnCommentKillFocus() {
  auto* comment = ItemAs<QPlainTextEdit>(IDC_COMMENT);
  // Only typed text is stored. Otherwise merely passing through the box would write the shown text
  // to the selected items.
  if (!comment || !comment->document()->isModified()) return;
  m_list.SetSelectionComment(comment->toPlainText().toStdString());
  comment->document()->setModified(false);
}

// Handles Enter for the whole dialog and the focus changes of the name and comment fields. Leaving
// the comment for the name field sends FocusOut first, so the text is stored for the selected
// items before FocusIn deselects them.
bool CDlgMeasurementList::eventFilter(QObject* watched, QEvent* event) {
  if (Dialog()) {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        QWidget* name = Item(IDC_NAME);
        QWidget* count = Item(IDC_COUNT);
        // The key may arrive at an inner widget, such as the line edit inside the spin box, so the
        // parents are searched as well.
        auto within = [watched](QWidget* w) {
          for (auto* o = qobject_cast<QWidget*>(watched); o; o = o->parentWidget())
            if (o == w) return true;
          return false;
        };
        if (within(name) || within(count)) {
          OnAddFiles();
          return true;
        }
        // In a multi-line edit Enter goes on to the base class and makes a new line; elsewhere it
        // is swallowed.
        if (!qobject_cast<QPlainTextEdit*>(watched)) return true;  // the dialog never closes on Enter
      }
    } else if (event->type() == QEvent::FocusOut && watched == Item(IDC_COMMENT)) {
      OnCommentKillFocus();
    } else if (event->type() == QEvent::FocusIn && watched == Item(IDC_NAME)) {
      // The comment typed for the new files stays in the edit.
      m_list.DeselectAll();
      // Clearing the selection would otherwise call OnSelChange, which replaces the comment text.
      m_bFilling = true;
      if (QListWidget* box = ListBox()) box->clearSelection();
      m_bFilling = false;
      UpdateButtons(false);
    }
  }
  return CTemplateDialog::eventFilter(watched, event);
}

void CDlgMeasurementList::OnStart() {
  // The comment may still hold an edit that has not been stored, because focus need not have left
  // it.
  OnCommentKillFocus();
  auto* folderEdit = ItemAs<QLineEdit>(IDC_FOLDER);
  auto* noList = ItemAs<QCheckBox>(IDC_NO_LIST);
  // A template without the check box counts as using the list.
  const bool useList = !(noList && noList->isChecked());
  const std::string folder = folderEdit ? folderEdit->text().toStdString() : std::string();
  auto ask = [] {
    // Cancel is the default button, so a hasty Enter does not agree to go on with existing files.
    return platform::MessageBoxId(IDS_LIST_FILES_EXIST, MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2) == IDOK;
  };
  const CMeasurementList::StartResult r = m_list.Start(folder, useList, ask, m_pNames, m_pComments);
  // On failure the dialog stays open. The box is redrawn only when an item is at fault, and a
  // message id of 0 means that nothing is shown.
  if (!r.ok) {
    if (r.failedItem >= 0) FillList();
    if (r.message) platform::MessageBoxId(r.message, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  // The number of runs is the number of list items, 12 for 12 items, or 0 when the operator works
  // without a list.
  m_Method.m_messDurchlaeufe = useList ? static_cast<int>(m_list.items.size()) : 0;
  EndDialog(IDOK);
}

void CDlgMeasurementList::OnCancel() {
  // Emptied so that no items remain in the list after a cancelled dialog.
  m_list.items.clear();
  EndDialog(IDCANCEL);
}

void CDlgMeasurementList::OnBrowseFolder() {
  auto* folder = ItemAs<QLineEdit>(IDC_FOLDER);
  if (!folder) return;
  const QString chosen = QFileDialog::getExistingDirectory(Dialog(), Q(LoadString(IDS_BROWSE_FOLDER)), folder->text(),
                                                           QFileDialog::ShowDirsOnly);
  // Cancelling returns an empty string, and the folder field then keeps its text.
  if (!chosen.isEmpty()) folder->setText(QDir::toNativeSeparators(chosen));
}

void CDlgMeasurementList::OnEditFolder() {
  auto* folder = ItemAs<QLineEdit>(IDC_FOLDER);
  if (!folder) return;
  char path[MAX_PATH] = {};
  // At most MAX_PATH - 1 bytes are copied, so the last byte of the zeroed buffer stays as the
  // terminator. The path dialog edits this buffer in place.
  const QByteArray current = folder->text().toUtf8().left(MAX_PATH - 1);
  std::copy(current.begin(), current.end(), path);
  controls::CMdiPathDlg dlg(path, Dialog());
  if (dlg.DoModal() == IDOK) folder->setText(QString::fromUtf8(path));
}

// Picks the start folder for list files: the remembered one, then the folder field, then the
// program folder. A remembered folder that no longer exists is skipped.
QString CDlgMeasurementList::ListFolder() const {
  const QString stored = ReadListFolder();
  if (IsFolder(stored)) return stored;
  auto* folder = ItemAs<QLineEdit>(IDC_FOLDER);
  if (folder && IsFolder(folder->text())) return folder->text();
  return Q(g_szProgramDir);
}

void CDlgMeasurementList::StoreListFolder(const std::string& file) {
  HKEY key = nullptr;
  // Creating the key also opens an existing one, so the first use works too. A failure is silent
  // and costs only the remembered folder.
  if (RegCreateKeyEx(HKEY_CURRENT_USER, SettingsKey().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                     nullptr) != ERROR_SUCCESS)
    return;
  // Only the folder is stored, so "lists/run.lst" leaves the absolute path of "lists".
  CDatei::SetRegValue(key, kListPathValue, QFileInfo(Q(file)).absolutePath().toStdString(), 0);
  RegCloseKey(key);
}

void CDlgMeasurementList::OnLoadList() {
  const QString path = m_chooseListFile ? m_chooseListFile(false, ListFolder()) : QString();
  if (!path.isEmpty()) LoadListFrom(path.toStdString());
}

bool CDlgMeasurementList::LoadListFrom(const std::string& path) {
  std::string text;
  // Nothing has been changed yet at this point, so a file that cannot be read leaves the current
  // list as it is.
  if (!platform::ReadTextFile(path, text)) {
    platform::MessageBoxId(IDS_LIST_CANNOT_OPEN, FormatString(IDS_LIST_CANNOT_OPEN, path.c_str()),
                           MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  StoreListFolder(path);
  int refused = 0;
  m_list.ParseList(text, &refused);
  FillList();
  // One message covers all refused entries, shown after the box already displays the parsed list.
  if (refused > 0) platform::MessageBoxId(IDS_LIST_FILE_CANNOT_BE_MADE, MB_OK | MB_ICONEXCLAMATION);
  return true;
}

void CDlgMeasurementList::OnSaveList() {
  if (m_list.items.empty()) return;
  // Stores a comment still being edited, so that the saved text includes it.
  OnCommentKillFocus();
  const QString path = m_chooseListFile ? m_chooseListFile(true, ListFolder()) : QString();
  if (!path.isEmpty()) SaveListTo(path.toStdString());
}

bool CDlgMeasurementList::SaveListTo(const std::string& path) {
  if (m_list.items.empty()) return false;
  if (!platform::SaveTextFileAtomic(path, m_list.ListText())) {
    platform::MessageBoxId(IDS_LIST_CANNOT_CREATE, MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  // The folder is remembered only once the file has been written.
  StoreListFolder(path);
  return true;
}

void CDlgMeasurementList::OnChooseMethod() {
  const QString folder = IsFolder(Q(g_szLastMethodDir)) ? Q(g_szLastMethodDir) : Q(g_szProgramDir);
  const QString path = m_chooseMethodFile ? m_chooseMethodFile(folder) : QString();
  if (!path.isEmpty()) UseMethodFile(path.toStdString());
}

// An existing file is read as the method of the series; a path that does not exist yet is created
// from the current parameters.
void CDlgMeasurementList::UseMethodFile(const std::string& path) {
  if (CDatei::FileExists(path.c_str())) {
    // Read into a local copy, so a file that yields no section leaves m_Method untouched.
    CMethodParams read;
    read.m_nSections = m_Method.m_nSections;
    if (CDatei::ReadMethodFile(&read, path.c_str(), nullptr) == 0) {
      platform::MessageBoxId(IDS_NO_METHOD, MB_OK | MB_ICONEXCLAMATION);
      return;
    }
    // Two settings do not come from the file: the valve configuration is the current one from
    // g_Method, and the autosampler flag follows the mode, 1 for modes 1 and 2 and 0 otherwise.
    read.m_nVentilConfig = g_Method.m_nVentilConfig;
    read.m_bAutosample = m_nMode == 1 || m_nMode == 2 ? 1 : 0;
    m_Method = read;
  } else {
    m_Method.m_nSections = kAllSections;
    CMethodFileHeader header;
    header.m_tCreated = std::time(nullptr);
    if (CDatei::WriteMethodFile(&m_Method, path.c_str(), &header) != kAllSections)
      platform::MessageBoxId(IDS_METHOD_NOT_WRITTEN, MB_OK | MB_ICONEXCLAMATION);
  }
  // Not reached when an existing file could not be read, so the label then still names the
  // previous method.
  if (auto* shown = ItemAs<QLabel>(IDC_METHOD_PATH)) shown->setText(Q(path));
}

void CDlgMeasurementList::OnShowMethod() { ShowMethodReport(m_Method, Dialog()->windowTitle(), Dialog()); }

}  // namespace velmora::dataui
