/*
 * Moves values between callers' variables and the controls of small template dialogs. OnInitDialog
 * loads the controls from pointers given to the constructor, and OnOK reads them back and calls
 * EndDialog(IDOK); an OnOK that returns before EndDialog leaves the dialog open. The pointers are
 * kept raw, so the caller's strings, lists and buffers must stay alive until the dialog has ended.
 * CDlgSelectPair differs: it leaves its answers in its own public strings. Number fields are
 * either checked by Exchange, which reports bad text, or parsed by CAtof without a message.
 */
#include "controls/small_dialogs.h"

#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <cstring>

#include "platform/c_locale.h"
#include "platform/language.h"
#include "platform/ui_services.h"

namespace velmora::controls {
namespace {

// Control ids of the templates.
constexpr int IDC_TEXT = 1051;
constexpr int IDC_ITEM = 1093;
constexpr int IDC_HIGH = 1405;
constexpr int IDC_LOW = 1229;
constexpr int IDC_FIRST = 1564;
constexpr int IDC_SECOND = 1563;
constexpr int IDC_VALUE = 1387;
constexpr int IDC_PATH = 1103;

// The framework's messages for a field that does not hold a number.
constexpr UINT AFX_IDP_PARSE_INT = 0xF110, AFX_IDP_PARSE_REAL = 0xF113;

// Scans the whole field with FORMAT (a conversion then " %c"); false and the
// message when it does not hold exactly one value.
template <class T>
bool Exchange(QLineEdit* edit, const char* format, UINT message, T* value) {
  const QByteArray text = edit->text().toUtf8();
  // Scanned into a local first, so *value keeps its old content when the field is refused.
  T parsed{};
  char rest = 0;
  // A count of 1 means a number was read and " %c" found nothing after it: "12 " passes, "12 mm"
  // also converts the 'm' and counts 2, and a blank field converts nothing.
  if (platform::CScan(text.constData(), format, &parsed, &rest) != 1) {
    platform::MessageBoxId(message, MB_OK | MB_ICONEXCLAMATION);
    edit->setFocus();
    edit->selectAll();
    return false;
  }
  *value = parsed;
  return true;
}

QString FormatC(const char* format, double v) {
  return QString::fromStdString(platform::CFormat(format, v));
}

// The text edit 1051 may be a single or a multi-line edit, as the template says.
QString EditText(QWidget* w) {
  // qobject_cast of a null widget gives null, so a control absent from the template falls through
  // to the empty string.
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* e = qobject_cast<QPlainTextEdit*>(w)) return e->toPlainText();
  if (auto* e = qobject_cast<QTextEdit*>(w)) return e->toPlainText();
  return {};
}

// Loads the text and leaves the edit unmodified; CDlgTextInput::OnOK relies on that mark to tell
// the operator's input from this initial fill.
void SetEditText(QWidget* w, const QString& text) {
  if (auto* e = qobject_cast<QLineEdit*>(w)) {
    e->setText(text);
    e->setModified(false);
  } else if (auto* e = qobject_cast<QPlainTextEdit*>(w)) {
    e->setPlainText(text);
    e->document()->setModified(false);
  } else if (auto* e = qobject_cast<QTextEdit*>(w)) {
    e->setPlainText(text);
    e->document()->setModified(false);
  }
}

// A missing or unknown control counts as unmodified, so nothing is written back for it.
bool EditModified(QWidget* w) {
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->isModified();
  if (auto* e = qobject_cast<QPlainTextEdit*>(w)) return e->document()->isModified();
  if (auto* e = qobject_cast<QTextEdit*>(w)) return e->document()->isModified();
  return false;
}

}  // namespace

bool ExchangeFloat(QLineEdit* edit, double* value) { return Exchange(edit, " %lf %c", AFX_IDP_PARSE_REAL, value); }

// "%d" stops at the first character that is no digit, so "12.5" reads 12, then '.' and is refused
// rather than cut to 12.
bool ExchangeInt(QLineEdit* edit, int* value) { return Exchange(edit, " %d %c", AFX_IDP_PARSE_INT, value); }

// Either slash counts as a separator, so "a\" stays as it is and "a/b" becomes "a/b/". An empty
// path becomes "/".
QString PathAddSeparator(const QString& path) {
  if (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'))) return path;
  return path + QLatin1Char('/');
}

// ---- CDlgTextInput ----

CDlgTextInput::CDlgTextInput(QString* text, const QString& title, bool* changed, QWidget* parent)
    : CTemplateDialog(IDD_TEXT_INPUT, parent), m_title(title), m_pChanged(changed), m_pText(text) {}

bool CDlgTextInput::OnInitDialog() {
  Dialog()->setWindowTitle(m_title);
  SetEditText(Item(IDC_TEXT), m_pText ? *m_pText : QString());
  // Cleared at the start, so the caller finds false after Cancel as well as after an OK without
  // edits.
  if (m_pChanged) *m_pChanged = false;
  return true;
}

void CDlgTextInput::OnOK() {
  QWidget* edit = Item(IDC_TEXT);
  // The decision rests on the edit's modified mark, not on comparing texts. m_pText and m_pChanged
  // may each be null and are tested separately.
  const bool modified = EditModified(edit);
  const QString text = EditText(edit);
  EndDialog(IDOK);
  if (modified) {
    if (m_pText) *m_pText = text;
    if (m_pChanged) *m_pChanged = true;
  }
}

// ---- CDlgItemValues ----

CDlgItemValues::CDlgItemValues(const QStringList* names, CValueRange* ranges, int item, QWidget* parent)
    : CTemplateDialog(IDD_ITEM_VALUES, parent),
      m_nItems(names ? static_cast<int>(names->size()) : 0),
      m_pNames(names),
      m_nCurrent(item - 1),
      m_pRanges(ranges) {}

bool CDlgItemValues::OnInitDialog() {
  auto* combo = ItemAs<QComboBox>(IDC_ITEM);
  if (combo) {
    combo->clear();
    for (int i = 0; i < m_nItems; ++i) combo->addItem(m_pNames->at(i));
    // activated is emitted for the operator's choice, not for setCurrentIndex, so selecting the
    // first item below does not run OnSelChangeItem.
    connect(combo, qOverload<int>(&QComboBox::activated), this, [this](int) { OnSelChangeItem(); });
  }
  // An item outside the list selects nothing and edits nothing.
  if (m_nCurrent < 0 || m_nCurrent >= m_nItems) m_nCurrent = -1;
  // m_nCurrent counts from 0 while the constructor's ITEM counts from 1: item 3 is index 2. Index
  // -1 clears the combo's selection.
  if (combo) combo->setCurrentIndex(m_nCurrent);
  ShowCurrent();
  return true;
}

// Copies both fields into the strings that StoreModified parses. False when a field is missing;
// both callers then stop before touching the ranges.
bool CDlgItemValues::TakeEdits() {
  auto* high = ItemAs<QLineEdit>(IDC_HIGH);
  auto* low = ItemAs<QLineEdit>(IDC_LOW);
  if (!high || !low) return false;
  m_strHigh = high->text();
  m_strLow = low->text();
  return true;
}

// Call it only after TakeEdits returned true: it uses the strings taken there and dereferences
// both edits without a test.
void CDlgItemValues::StoreModified() {
  if (m_nCurrent < 0 || !m_pRanges) return;
  CValueRange& r = m_pRanges[m_nCurrent];
  // Unmodified ends are skipped because the fields show four decimals: a stored 0.123456 is shown
  // as 0.1235 and would lose digits if it were written back.
  if (ItemAs<QLineEdit>(IDC_LOW)->isModified()) r.m_low = platform::CAtof(m_strLow.toUtf8().constData());
  if (ItemAs<QLineEdit>(IDC_HIGH)->isModified()) r.m_high = platform::CAtof(m_strHigh.toUtf8().constData());
}

// Without a current item the strings are shown as they stand: empty at the start, or the texts
// TakeEdits has just read.
void CDlgItemValues::ShowCurrent() {
  if (m_nCurrent >= 0 && m_pRanges) {
    m_strHigh = FormatC("%.4f", m_pRanges[m_nCurrent].m_high);
    m_strLow = FormatC("%.4f", m_pRanges[m_nCurrent].m_low);
  }
  // setText clears the modified marks.
  if (auto* high = ItemAs<QLineEdit>(IDC_HIGH)) high->setText(m_strHigh);
  if (auto* low = ItemAs<QLineEdit>(IDC_LOW)) low->setText(m_strLow);
}

void CDlgItemValues::OnSelChangeItem() {
  if (!TakeEdits()) return;
  // The combo already shows the new item while m_nCurrent still names the old one. Storing must
  // come before the index moves, or the edits would land in the new item's range.
  StoreModified();
  const int selected = ItemAs<QComboBox>(IDC_ITEM)->currentIndex();
  m_nCurrent = (selected >= 0 && selected < m_nItems) ? selected : -1;
  ShowCurrent();
}

void CDlgItemValues::OnOK() {
  if (!TakeEdits()) return;
  // Earlier items were stored when the selection left them; the item on display is the one still
  // pending.
  StoreModified();
  EndDialog(IDOK);
}

// ---- CDlgSelectPair ----

CDlgSelectPair::CDlgSelectPair(const QStringList* first, const QStringList* second, QWidget* parent)
    : CTemplateDialog(IDD_SELECT_PAIR, parent), m_pFirst(first), m_pSecond(second) {}

bool CDlgSelectPair::OnInitDialog() {
  if (auto* combo = ItemAs<QComboBox>(IDC_FIRST); combo && m_pFirst) {
    combo->addItems(*m_pFirst);
    // A single entry is preselected because there is nothing to choose. Otherwise -1 undoes the
    // selection of the first entry that QComboBox makes when an empty box is filled.
    combo->setCurrentIndex(m_pFirst->size() == 1 ? 0 : -1);
  }
  if (auto* combo = ItemAs<QComboBox>(IDC_SECOND); combo && m_pSecond) {
    combo->addItems(*m_pSecond);
    combo->setCurrentIndex(-1);
  }
  return true;
}

void CDlgSelectPair::OnOK() {
  auto* first = ItemAs<QComboBox>(IDC_FIRST);
  auto* second = ItemAs<QComboBox>(IDC_SECOND);
  // An untouched box with index -1 gives an empty string and the dialog still ends with IDOK, so
  // an empty string means no choice.
  m_strFirst = first ? first->currentText() : QString();
  m_strSecond = second ? second->currentText() : QString();
  EndDialog(IDOK);
}

// ---- CDlgTextField ----

CDlgTextField::CDlgTextField(float* value, QWidget* parent)
    : CTemplateDialog(IDD_TEXT_FIELD, parent), m_pValue(value) {}

bool CDlgTextField::OnInitDialog() {
  // Six significant digits hide the noise of the float: 0.1f widens to 0.100000001..., and the
  // field shows 0.1.
  if (auto* edit = ItemAs<QLineEdit>(IDC_VALUE)) edit->setText(FormatC("%.6g", m_pValue ? *m_pValue : 0.0f));
  return true;
}

void CDlgTextField::OnOK() {
  auto* edit = ItemAs<QLineEdit>(IDC_VALUE);
  if (!edit) return;
  // A double, because the scan format is "%lf"; it is narrowed to float once the text has been
  // accepted.
  double value = 0;
  if (!ExchangeFloat(edit, &value)) return;
  if (m_pValue) *m_pValue = static_cast<float>(value);
  EndDialog(IDOK);
}

// ---- CMdiPathDlg ----

CMdiPathDlg::CMdiPathDlg(char* path, QWidget* parent) : CTemplateDialog(IDD_MDI_PATH, parent), m_pPath(path) {
  // F1 then passes through the base's event filter unhandled; What's This requests still reach
  // OnHelpInfo.
  SetHelpRouted(false);
}

bool CMdiPathDlg::OnInitDialog() {
  // The dialog works on a copy: the caller's buffer changes only on OK.
  QString path = m_pPath ? QString::fromUtf8(m_pPath, static_cast<qsizetype>(strnlen(m_pPath, MAX_PATH - 1)))
                         : QString();
  path = PathAddSeparator(path);
  if (auto* edit = ItemAs<QLineEdit>(IDC_PATH)) {
    // This limit counts UTF-16 units, not bytes: 200 letters "ä" fit the field but take 400 bytes
    // in UTF-8. OnOK therefore checks the size again.
    edit->setMaxLength(MAX_PATH);
    edit->setText(path);
    // Create has already installed this filter on the template's controls. Installing it again
    // moves it to the front and does not make it run twice.
    edit->installEventFilter(this);
  }
  return true;
}

bool CMdiPathDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn && watched == Item(IDC_PATH)) {
    // After Qt's own focus handling (which may select all): no selection, caret in view.
    auto* edit = static_cast<QLineEdit*>(watched);
    // A zero timer runs after the current event is finished. With the edit as context, the call is
    // dropped if the edit is destroyed first.
    QTimer::singleShot(0, edit, [edit] {
      const int caret = edit->cursorPosition();
      edit->deselect();
      edit->setCursorPosition(caret);
    });
  }
  return CTemplateDialog::eventFilter(watched, event);
}

void CMdiPathDlg::OnOK() {
  auto* edit = ItemAs<QLineEdit>(IDC_PATH);
  if (!edit || !m_pPath) return;
  QByteArray text = edit->text().toUtf8();
  if (text.isEmpty()) return;  // refused silently: the dialog stays open
  // At most MAX_PATH bytes with the terminating zero, cut at a character boundary.
  if (text.size() > static_cast<qsizetype>(MAX_PATH - 1)) {
    // text[n] is the first byte to be cut off. While it is a continuation byte (10xxxxxx), n steps
    // back to the character's lead byte, so a character that straddles the limit is dropped whole.
    qsizetype n = MAX_PATH - 1;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    text.truncate(n);
  }
  // The size is at most MAX_PATH - 1 here, which leaves room for the zero. The path is stored as
  // typed; no separator is appended on OK.
  std::memcpy(m_pPath, text.constData(), static_cast<std::size_t>(text.size()));
  m_pPath[text.size()] = '\0';
  EndDialog(IDOK);
}

}  // namespace velmora::controls
