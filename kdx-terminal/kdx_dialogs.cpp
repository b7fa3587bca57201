/*
 * Lets the user edit methods, the self check selection and the heater values in dialogs built from
 * the templates of the loaded language library. In the methods dialog a record goes from the
 * settings through Load into the edits of two pages, and comes back through Store once the user
 * agrees to save. Switching pages, choosing another method or closing with OK first runs the
 * pages' Leave checks, and a failed check stops the action. The self check and heater dialogs
 * write their edited bytes and values back only in OnOK.
 */
#include "kdx-terminal/kdx_dialogs.h"

#include <QDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QTabWidget>
#include <cmath>

#include "platform/language.h"
#include "platform/qt/language_library.h"
#include "platform/ui_services.h"

namespace kdx {
namespace {

// The texts need placeholders that match the calls: IDS_TITLE is formatted with a C string,
// IDS_MIN_CYCLE and IDS_CYCLE_TOO_SHORT with one number, IDS_RANGE and IDS_RANGE_REAL with a lower
// and an upper bound.
constexpr UINT IDS_TITLE = 61239;
constexpr UINT IDS_RENAME_TITLE = 61241;
constexpr UINT IDS_RENAME_PROMPT = 61242;
constexpr UINT IDS_NAME_EMPTY = 61243;
constexpr UINT IDS_ADD_TITLE = 61246;
constexpr UINT IDS_ADD_PROMPT = 61247;
constexpr UINT IDS_SAVE_CHANGES = 61248;
constexpr UINT IDS_CONFIRM_DELETE = 61249;
constexpr UINT IDS_CYCLE_TOO_SHORT = 61270;
constexpr UINT IDS_MIN_CYCLE = 61271;
constexpr UINT IDS_TEMPERATURE_ORDER = 61274;
constexpr UINT IDS_RENAME_EXISTS = 61276;
constexpr UINT IDS_CONNECTED = 61295;
constexpr UINT IDS_RANGE = 61300;
constexpr UINT IDS_RANGE_REAL = 61301;
constexpr UINT IDS_EXPORT_FAILED = 61302;

QString Str(UINT id) { return QString::fromStdString(LoadString(id)); }

// The label in front of EDIT in its grid row (empty when there is none).
std::string FieldLabel(const QWidget* edit) {
  const QWidget* parent = edit ? edit->parentWidget() : nullptr;
  // The search also finds nested grids and those of child widgets; a grid that does not hold EDIT
  // itself reports index -1 and is passed over.
  for (auto* grid : parent ? parent->findChildren<QGridLayout*>() : QList<QGridLayout*>()) {
    const int index = grid->indexOf(edit);
    if (index < 0) continue;
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(index, &row, &column, &rows, &columns);
    // An edit that sits in column 0 has nothing in front of it. An item there that is not a QLabel
    // counts as no label either.
    QLayoutItem* item = column > 0 ? grid->itemAtPosition(row, 0) : nullptr;
    if (auto* label = item ? qobject_cast<QLabel*>(item->widget()) : nullptr)
      return label->text().remove(QLatin1Char('&')).toStdString();
  }
  return {};
}

// A range message that names its field.
void ShowRangeError(const QWidget* edit, UINT id, const std::string& text) {
  const std::string label = FieldLabel(edit);
  platform::MessageBoxId(id, label.empty() ? text : label + ":\n" + text, MB_OK | MB_ICONEXCLAMATION);
}

// Made on first use and empty until SetDialogRunner gives it a function.
DialogRunner& Runner() {
  static DialogRunner runner;
  return runner;
}

// Field of the record behind each edit of the phase page, in control order.
int CKdxMethodParams::*const kDurationFields[10] = {
    &CKdxMethodParams::samplingTime,         &CKdxMethodParams::postSamplingTime,
    &CKdxMethodParams::desorptionTime,       &CKdxMethodParams::injectionTime,
    &CKdxMethodParams::cleaningTime,         &CKdxMethodParams::coolingTime,
    &CKdxMethodParams::samplingTemperature,  &CKdxMethodParams::desorptionTemperature,
    &CKdxMethodParams::injectionTemperature, &CKdxMethodParams::cleaningTemperature};

// Test bits of the self check boxes in their order.
constexpr std::uint8_t kTestBits[6] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04};
// Result bits that must all be set for the test at the same index of kTestBits. From the fourth
// entry on the two tables differ, so a selection bit cannot stand in for the result bits.
constexpr std::uint8_t kTestNeeds[6] = {0x80, 0x40, 0x20, 0x18, 0x06, 0x01};

}  // namespace

void SetDialogRunner(DialogRunner runner) { Runner() = std::move(runner); }

// A runner that was set takes the place of the modal loop, and what it returns counts as the
// dialog's result, so callers such as AskName compare it with IDOK.
int RunDialog(velmora::controls::CTemplateDialog& dialog) {
  return Runner() ? Runner()(dialog) : dialog.DoModal();
}

// ---- CKdxPage ----

CKdxPage::CKdxPage(UINT templateId, QWidget* parent) {
  platform::LanguageLibrary* lib = platform::ResourceLibrary();
  m_page = lib ? lib->LoadDialog(templateId, parent) : nullptr;
}

// A page placed in a sheet belongs to its Qt parent; deleting it here as well would free it twice.
CKdxPage::~CKdxPage() {
  if (m_page && !m_page->parent()) delete m_page.data();
}

QLineEdit* CKdxPage::Edit(int id) const { return qobject_cast<QLineEdit*>(platform::DialogItem(m_page, id)); }
QCheckBox* CKdxPage::Box(int id) const { return qobject_cast<QCheckBox*>(platform::DialogItem(m_page, id)); }

// Empty text, text that is no whole number and a missing control all read as 0, just like a typed
// 0. CheckBounds therefore parses the text itself to tell them apart.
int CKdxPage::Value(int id) const {
  QLineEdit* e = Edit(id);
  return e ? e->text().trimmed().toInt() : 0;
}

void CKdxPage::SetValue(int id, int value) {
  if (QLineEdit* e = Edit(id)) e->setText(QString::number(value));
}

void CKdxPage::SetEditable(bool editable) {
  if (!m_page) return;
  // Read-only edits show the window's background, so that a method that
  // cannot be changed does not look editable.
  for (QLineEdit* e : m_page->findChildren<QLineEdit*>()) {
    e->setReadOnly(!editable);
    // Starts from the parent's palette and not the edit's own, so that the window colour from an
    // earlier read-only state is gone when the edit becomes editable again.
    QPalette palette = e->parentWidget() ? e->parentWidget()->palette() : QPalette();
    if (!editable) palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    e->setPalette(palette);
  }
  // Check boxes have no read-only state and are disabled instead. Edits stay enabled, so
  // CheckBounds also tests those of a method that cannot be changed.
  for (QCheckBox* b : m_page->findChildren<QCheckBox*>()) b->setEnabled(editable);
}

// Neither signal is emitted by setText or setChecked, so Load can fill the controls without
// marking the page as changed.
void CKdxPage::WatchChanges() {
  if (!m_page) return;
  for (QLineEdit* e : m_page->findChildren<QLineEdit*>())
    QObject::connect(e, &QLineEdit::textEdited, m_page, [this] { m_bChanged = true; });
  for (QCheckBox* b : m_page->findChildren<QCheckBox*>())
    QObject::connect(b, &QCheckBox::clicked, m_page, [this] { m_bChanged = true; });
}

// Stops at the first edit that fails, and leaves it focused with its text selected. Both bounds
// are allowed values.
bool CKdxPage::CheckBounds(const FieldBound* bounds, int count) const {
  for (int i = 0; i < count; ++i) {
    QLineEdit* e = Edit(bounds[i].control);
    // A disabled edit is not tested, whatever text it holds.
    if (!e || !e->isEnabled()) continue;
    bool ok = false;
    // toUInt refuses empty text, letters and a minus sign, so "-1" fails through ok before the
    // bounds are compared.
    const unsigned v = e->text().trimmed().toUInt(&ok);
    if (ok && v >= bounds[i].lower && v <= bounds[i].upper) continue;
    ShowRangeError(e, IDS_RANGE, FormatString(IDS_RANGE, bounds[i].lower, bounds[i].upper));
    e->setFocus();
    e->selectAll();
    return false;
  }
  return true;
}

// ---- CPropDurations ----

CPropDurations::CPropDurations(QWidget* parent) : CKdxPage(IDD_DURATIONS, parent) {
  // These values fill the page only until LoadActive puts the active method in their place.
  CKdxMethodParams initial;
  initial.cleaningTime = 26;
  initial.desorptionTime = 31;
  initial.valveConfig = 2;
  Load(initial);
  WatchChanges();
  // editingFinished comes with Enter or when the focus leaves, so the derived texts follow a
  // finished entry and not each key.
  for (int id = 1001; id <= 1010; ++id)
    if (QLineEdit* e = Edit(id)) QObject::connect(e, &QLineEdit::editingFinished, m_page, [this] { UpdateTexts(); });
}

void CPropDurations::Load(const CKdxMethodParams& m) {
  // Control 1001 + i belongs to entry i of kDurationFields: 1007 is entry 6, samplingTemperature.
  // The table and the ids in the template have to change together.
  for (int i = 0; i < 10; ++i) SetValue(1001 + i, m.*kDurationFields[i]);
  SetValue(1069, m.valveConfig);
  UpdateTexts();
  m_bChanged = false;
}

// Writes only this page's fields and leaves the rest of M alone, so both pages can store into the
// same record one after the other.
void CPropDurations::Store(CKdxMethodParams& m) const {
  for (int i = 0; i < 10; ++i) m.*kDurationFields[i] = Value(1001 + i);
  m.valveConfig = Value(1069);
}

// Works on a temporary record of what the edits hold now. No bounds are checked first, so the
// suggestions can come from values that Leave would refuse.
void CPropDurations::UpdateTexts() {
  CKdxMethodParams m;
  Store(m);
  auto set = [this](int id, const QString& text) {
    if (auto* l = qobject_cast<QLabel*>(platform::DialogItem(m_page, id))) l->setText(text);
  };
  set(1054, QString::fromStdString(FormatString(IDS_MIN_CYCLE, MinimumCycleMinutes(m))));
  set(1066, QString::asprintf("[%i s]", SuggestedDesorptionSeconds(m.desorptionTemperature)));
  set(1067, QString::asprintf("[%i s]", SuggestedCoolingSeconds(m.cleaningTemperature)));
}

// Bounds are strict, but the order of the temperatures is only a question, and Yes lets the page
// go. The answer is not kept, so the question returns at the next check.
bool CPropDurations::Leave() {
  if (!CheckBounds(kDurationBounds, 10)) return false;
  CKdxMethodParams m;
  Store(m);
  if (TemperaturesInOrder(m.samplingTemperature, m.desorptionTemperature, m.injectionTemperature,
                          m.cleaningTemperature))
    return true;
  return platform::MessageBoxId(IDS_TEMPERATURE_ORDER, MB_YESNO | MB_ICONEXCLAMATION) == IDYES;
}

// ---- CPropModi ----

CPropModi::CPropModi(QWidget* parent) : CKdxPage(IDD_MODES, parent) {
  WatchChanges();
  if (QCheckBox* cyclic = Box(1014))
    QObject::connect(cyclic, &QCheckBox::toggled, m_page, [this] { UpdateCycleTime(); });
  // toggled is emitted only on a change of state, so the first state of the cycle time has to be
  // set directly.
  UpdateCycleTime();
}

// Since CheckBounds skips disabled edits, the cycle time is not held to a range while cyclic
// operation is off. Store reads its text all the same.
void CPropModi::UpdateCycleTime() {
  const bool on = Box(1014) && Box(1014)->isChecked();
  if (QLineEdit* e = Edit(1015)) e->setEnabled(on);
  if (QWidget* label = platform::DialogItem(m_page, 1018)) label->setEnabled(on);
}

void CPropModi::Load(const CKdxMethodParams& m) {
  SetValue(1011, m.samplingFlow);
  SetValue(1012, m.samplingLineTemperature);
  SetValue(1013, m.detectorLineTemperature);
  SetValue(1015, m.cycleTime);
  bool autostart = false, wait = false;
  // One field stands behind two boxes: autoStart is split here into 1025 and 1078, and
  // AutostartValue joins them again in Store.
  AutostartBoxes(m.autoStart, &autostart, &wait);
  const std::pair<int, bool> boxes[] = {
      {1014, m.cyclicOperation != 0}, {1017, m.shortInjection != 0}, {1025, autostart}, {1078, wait}};
  for (const auto& [id, on] : boxes)
    if (QCheckBox* b = Box(id)) b->setChecked(on);
  UpdateCycleTime();
  // OfferSave asks only when a page has changed, so a freshly loaded page must count as unchanged.
  m_bChanged = false;
}

void CPropModi::Store(CKdxMethodParams& m) const {
  auto on = [this](int id) { return Box(id) && Box(id)->isChecked(); };
  m.samplingFlow = Value(1011);
  m.samplingLineTemperature = Value(1012);
  m.detectorLineTemperature = Value(1013);
  m.cycleTime = Value(1015);
  m.cyclicOperation = on(1014) ? 1 : 0;
  m.shortInjection = on(1017) ? 1 : 0;
  m.autoStart = AutostartValue(on(1025), on(1078));
}

// PHASES must hold what the phase page shows now, not the stored record, because the shortest
// cycle depends on it; callers fill it with CPropDurations::Store. With a minimum of 12 minutes,
// 12 passes and 11 is refused, but only while cyclic operation is checked.
bool CPropModi::Leave(const CKdxMethodParams& phases) {
  if (!CheckBounds(kModeBounds, 4)) return false;
  if (!(Box(1014) && Box(1014)->isChecked())) return true;
  const int minimum = MinimumCycleMinutes(phases);
  if (Value(1015) >= minimum) return true;
  platform::MessageBoxId(IDS_CYCLE_TOO_SHORT, FormatString(IDS_CYCLE_TOO_SHORT, minimum), MB_OK | MB_ICONEXCLAMATION);
  if (QLineEdit* e = Edit(1015)) {
    e->setFocus();
    e->selectAll();
  }
  return false;
}

// ---- CDlgKdxName ----

CDlgKdxName::CDlgKdxName(UINT titleId, UINT promptId, std::string name, QWidget* parent)
    : CTemplateDialog(IDD_NAME, parent), m_titleId(titleId), m_promptId(promptId), m_name(std::move(name)) {}

// An id of 0 keeps the title or prompt of the template. The name is selected as a whole, so typing
// replaces it.
bool CDlgKdxName::OnInitDialog() {
  if (m_titleId) Dialog()->setWindowTitle(Str(m_titleId));
  if (m_promptId)
    if (auto* l = ItemAs<QLabel>(1040)) l->setText(Str(m_promptId));
  if (auto* e = ItemAs<QLineEdit>(1039)) {
    e->setText(QString::fromStdString(m_name));
    e->selectAll();
  }
  return true;
}

void CDlgKdxName::SetName(const std::string& n) {
  if (auto* e = ItemAs<QLineEdit>(1039)) e->setText(QString::fromStdString(n));
}

// Only an empty name is refused here, by returning before EndDialog; whether the name is already
// taken is checked by the caller.
void CDlgKdxName::OnOK() {
  auto* e = ItemAs<QLineEdit>(1039);
  const std::string name = e ? e->text().toStdString() : std::string();
  if (name.empty()) {
    platform::MessageBoxId(IDS_NAME_EMPTY, MB_OK);
    return;
  }
  m_name = name;
  EndDialog(IDOK);
}

// ---- CDlgKdxMethods ----

CDlgKdxMethods::CDlgKdxMethods(CKdxSettings& settings, CKdxMethodParams& record, float firmware, QWidget* parent)
    : CTemplateDialog(IDD_METHODS, parent), m_settings(settings), m_record(record), m_fFirmware(firmware) {}

CDlgKdxMethods::~CDlgKdxMethods() {
  // The pages' widgets belong to the sheet of the dialog.
  if (m_durations) m_durations.reset();
  if (m_modes) m_modes.reset();
}

// Asked from the settings each time and not kept in a member, so it is right straight after a
// switch, a rename or a deletion.
std::string CDlgKdxMethods::Active() {
  std::string name;
  m_settings.GetActiveConfig(&name);
  return name;
}

QString CDlgKdxMethods::Title() const { return Dialog() ? Dialog()->windowTitle() : QString(); }

bool CDlgKdxMethods::OnInitDialog() {
  m_sheet = ItemAs<QTabWidget>(1038);
  if (!m_sheet) return false;
  m_durations = std::make_unique<CPropDurations>(m_sheet);
  m_modes = std::make_unique<CPropModi>(m_sheet);
  // The order of the tabs matters: the handler below takes index 0 for the phase page and the
  // other index for the mode page.
  m_sheet->addTab(m_durations->Widget(), m_durations->Widget()->windowTitle());
  m_sheet->addTab(m_modes->Widget(), m_modes->Widget()->windowTitle());
  m_sheet->setCurrentIndex(0);
  // A page is left only when it passes its checks.
  QObject::connect(m_sheet, &QTabWidget::currentChanged, this, [this](int index) {
    // currentChanged arrives when the new page is already showing, so m_nPage still names the page
    // being left. Going from the first tab to the second gives index 1 with m_nPage 0, and the
    // phase page is checked.
    if (index == m_nPage) return;
    // A temporary record, so that a mere change of tabs leaves m_record as it is.
    CKdxMethodParams phases;
    m_durations->Store(phases);
    const bool pass = m_nPage == 0 ? m_durations->Leave() : m_modes->Leave(phases);
    if (!pass) {
      // Blocked so that putting the old tab back does not call this handler again.
      m_sheet->blockSignals(true);
      m_sheet->setCurrentIndex(m_nPage);
      m_sheet->blockSignals(false);
      return;
    }
    m_nPage = index;
  });
  auto button = [this](int id, void (CDlgKdxMethods::*handler)()) {
    if (auto* b = ItemAs<QPushButton>(id)) QObject::connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
  };
  button(1031, &CDlgKdxMethods::OnAdd);
  button(1032, &CDlgKdxMethods::OnDelete);
  button(1033, &CDlgKdxMethods::OnRename);
  button(1068, &CDlgKdxMethods::OnExport);
  button(1069, &CDlgKdxMethods::OnImport);
  if (auto* list = ItemAs<QListWidget>(1030))
    QObject::connect(list, &QListWidget::currentRowChanged, this, [this](int row) { OnSelect(row); });
  FillList();
  LoadActive();
  return true;
}

void CDlgKdxMethods::FillList() {
  auto* list = ItemAs<QListWidget>(1030);
  if (!list) return;
  std::vector<std::string> names;
  m_settings.EnumMethods(&names);
  const std::string active = Active();
  // Without the block, rebuilding the rows and marking the active one would reach OnSelect, with
  // its checks and its save question, for a choice the user did not make.
  list->blockSignals(true);
  list->clear();
  for (const std::string& n : names) {
    list->addItem(QString::fromStdString(n));
    if (SameMethodName(n, active)) list->setCurrentRow(list->count() - 1);
  }
  list->blockSignals(false);
}

void CDlgKdxMethods::LoadActive() {
  const std::string name = Active();
  // A failed read is reported, but the pages are filled all the same with what m_record then
  // holds.
  if (!m_settings.ReadMethod(m_record)) platform::MessageBoxId(IDS_REGISTRY_READ_FAILED, MB_OK | MB_ICONSTOP);
  m_durations->Load(m_record);
  m_modes->Load(m_record);
  const bool writable = m_settings.IsWritable(name);
  m_durations->SetEditable(writable);
  m_modes->SetEditable(writable);
  QString title = QString::fromStdString(FormatString(IDS_TITLE, name.c_str()));
  // Firmware 3.0 gets the addition and 2.9 does not. Because the comparison is negated, a firmware
  // value that is not a number counts as new.
  if (name == kDefaultMethod && !(m_fFirmware < 3.0f)) title += QStringLiteral(" ") + Str(IDS_CONNECTED);
  Dialog()->setWindowTitle(title);
}

// Checks both pages, whichever is showing; when the phase page fails, the mode page is not asked.
bool CDlgKdxMethods::PagesPass() {
  CKdxMethodParams phases;
  m_durations->Store(phases);
  return m_durations->Leave() && m_modes->Leave(phases);
}

// True only when changes were written; unchanged pages, a No and a failed write all give false.
// The values are not checked here, so PagesPass has to come first.
bool CDlgKdxMethods::OfferSave(UINT style) {
  if (!m_durations->IsChanged() && !m_modes->IsChanged()) return false;
  if (platform::MessageBoxId(IDS_SAVE_CHANGES, MB_YESNO | style) != IDYES) return false;
  // Either page may be the changed one, and the record is written as a whole, so both are stored.
  m_durations->Store(m_record);
  m_modes->Store(m_record);
  if (!m_settings.WriteMethod(m_record)) {
    platform::MessageBoxId(IDS_REGISTRY_READ_FAILED, MB_OK | MB_ICONSTOP);
    return false;
  }
  return true;
}

void CDlgKdxMethods::OnSelect(int row) {
  auto* list = ItemAs<QListWidget>(1030);
  if (!list || row < 0) return;
  const std::string chosen = list->item(row)->text().toStdString();
  if (SameMethodName(chosen, Active())) return;
  if (!PagesPass()) {
    // The list already marks the new row although the settings still name the old method.
    FillList();  // back to the active method
    return;
  }
  // Must come before SetActiveConfig: WriteMethod is given no name and goes by the active method,
  // so afterwards the old method's values would land under the new one.
  OfferSave(MB_ICONQUESTION);
  m_settings.SetActiveConfig(chosen);
  LoadActive();
}

// Gives an empty string on cancel. This cannot be confused with an entry, because CDlgKdxName does
// not accept an empty name.
std::string CDlgKdxMethods::AskName(UINT titleId, UINT promptId, const std::string& name) {
  CDlgKdxName dlg(titleId, promptId, name, Dialog());
  return RunDialog(dlg) == IDOK ? dlg.Name() : std::string();
}

void CDlgKdxMethods::OnAdd() {
  if (!PagesPass()) return;
  // The new method begins as a copy of the stored one, so changes on the pages reach it only when
  // they are saved here.
  OfferSave(MB_ICONQUESTION);
  const std::string name = AskName(IDS_ADD_TITLE, IDS_ADD_PROMPT, "");
  if (name.empty()) return;
  if (!IsValidMethodName(name)) {
    platform::MessageBoxId(IDS_INVALID_METHOD_NAME, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  if (m_settings.MethodExists(name)) {
    platform::MessageBoxId(IDS_METHOD_EXISTS, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  // The order makes the copy: read the active method, make the new name active, then write the
  // values under it.
  CKdxMethodParams values;
  m_settings.ReadMethod(values);
  m_settings.SetActiveConfig(name);
  if (!m_settings.WriteMethod(values)) platform::MessageBoxId(IDS_REGISTRY_READ_FAILED, MB_OK | MB_ICONSTOP);
  FillList();
  LoadActive();
}

void CDlgKdxMethods::OnDelete() {
  auto* list = ItemAs<QListWidget>(1030);
  if (!list || list->currentRow() < 0) return;
  if (platform::MessageBoxId(IDS_CONFIRM_DELETE, MB_YESNO) != IDYES) return;
  const int row = list->currentRow();
  const std::string name = list->item(row)->text().toStdString();
  // The neighbour that becomes active is the row above, or row 1 when the first is deleted: of
  // three methods, deleting row 2 or row 0 activates row 1. A single method is named as its own
  // successor.
  const int next = list->count() == 1 ? row : row == 0 ? 1 : row - 1;
  const std::string newActive = list->item(next)->text().toStdString();
  // The list and pages are read again only after a successful deletion. Changes on the pages are
  // then replaced without a question.
  if (m_settings.DeleteMethod(name, newActive)) {
    FillList();
    LoadActive();
  }
}

void CDlgKdxMethods::OnRename() {
  if (!PagesPass()) return;
  OfferSave(MB_ICONQUESTION);
  const std::string old = Active();
  const std::string name = AskName(IDS_RENAME_TITLE, IDS_RENAME_PROMPT, old);
  if (name.empty()) return;
  // Its own name exists as well; the same name in other letters is a rename.
  if (name == old || (!SameMethodName(name, old) && m_settings.MethodExists(name))) {
    platform::MessageBoxId(IDS_RENAME_EXISTS, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  m_settings.RenameMethod(old, name);
  // Both are read back from the settings, so the list and the title show the name that is really
  // stored.
  FillList();
  LoadActive();
}

void CDlgKdxMethods::OnExport() {
  // The file gets the stored method: changes on the pages are offered for
  // saving first, as before adding or renaming.
  if (!PagesPass()) return;
  // Loading again clears the pages' changed marks, so the next action does not offer the same
  // changes once more.
  if (OfferSave(MB_ICONQUESTION)) LoadActive();
  std::string path;
  if (m_askFile) {
    path = m_askFile(true);
  } else {
    path = QFileDialog::getSaveFileName(Dialog(), QString(), QString(), QStringLiteral("Methoden-File (*.red)"))
               .toStdString();
    // Only the part after the last slash counts: "/a.b/run" becomes "/a.b/run.red", while
    // "run.txt" stays. Without a slash, npos + 1 wraps to 0 and the whole name is searched. A path
    // from m_askFile is taken as it is.
    if (!path.empty() && path.find('.', path.find_last_of('/') + 1) == std::string::npos) path += ".red";
  }
  if (path.empty()) return;
  if (!m_settings.ExportMethods(path)) platform::MessageBoxId(IDS_EXPORT_FAILED, MB_OK | MB_ICONSTOP);
}

void CDlgKdxMethods::OnImport() {
  const std::string path =
      m_askFile ? m_askFile(false)
                : QFileDialog::getOpenFileName(Dialog(), QString(), QString(), QStringLiteral("Methoden-File (*.red)"))
                      .toStdString();
  if (path.empty()) return;
  // An import can change the methods behind both the list and the pages, so both are filled again,
  // which also replaces changes not yet saved.
  m_settings.ImportMethods(path);
  FillList();
  LoadActive();
}

void CDlgKdxMethods::OnOK() {
  if (!PagesPass()) return;
  // The dialog closes whatever the answer; after a No, m_record stays as LoadActive left it.
  OfferSave(0);
  EndDialog(IDOK);
}

// ---- CPropKdxSfc ----

CPropKdxSfc::CPropKdxSfc(std::uint8_t result, std::uint8_t selection, std::uint8_t powerOn, QWidget* parent)
    : CTemplateDialog(IDD_SELF_CHECK, parent), m_result(result), m_selection(selection), m_powerOn(powerOn) {}

// Group 0 uses the controls 1019 to 1024, group 1 those from 1026 to 1031. With the first and
// third box checked the result is 0x80 | 0x20 = 0xA0.
std::uint8_t CPropKdxSfc::ShownSelection(int group) const {
  std::uint8_t sel = 0;
  for (int k = 0; k < 6; ++k) {
    auto* b = ItemAs<QCheckBox>((group == 0 ? 1019 : 1026) + k);
    if (b && b->isChecked()) sel |= kTestBits[k];
  }
  return sel;
}

bool CPropKdxSfc::OnInitDialog() {
  const std::uint8_t bytes[2] = {m_selection, m_powerOn};
  for (int g = 0; g < 2; ++g) {
    for (int k = 0; k < 6; ++k) {
      auto* b = ItemAs<QCheckBox>((g == 0 ? 1019 : 1026) + k);
      if (!b) continue;
      b->setChecked(bytes[g] & kTestBits[k]);
      // clicked is not emitted by setChecked or setCheckState, so the single boxes and their group
      // box can set each other without calling back and forth.
      QObject::connect(b, &QCheckBox::clicked, this, [this, g] { OnTestClicked(g); });
    }
    m_mix[g] = bytes[g] & kAllTests;
    if (auto* all = ItemAs<QCheckBox>(g == 0 ? 1032 : 1033)) {
      // The number is used directly as a Qt::CheckState, so GroupBoxState has to keep to 0 for
      // unchecked, 1 for partially checked and 2 for checked.
      all->setCheckState(static_cast<Qt::CheckState>(GroupBoxState(bytes[g])));
      QObject::connect(all, &QCheckBox::clicked, this, [this, g] { OnGroupClicked(g); });
    }
  }
  if (auto* status = ItemAs<QLabel>(1064)) {
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(24);
    f.setBold(true);
    status->setFont(f);
  }
  UpdateLamps();
  return true;
}

// Goes by the stored m_selection and not by the boxes, so clicks do not change the lamps.
void CPropKdxSfc::UpdateLamps() {
  platform::LanguageLibrary* lib = platform::ResourceLibrary();
  for (int k = 0; k < 6; ++k) {
    auto* lamp = ItemAs<QLabel>(1041 + k);
    if (!lamp || !lib) continue;
    UINT bitmap = 157;
    // A selected test gets 156 only when all its needed bits are set: for the fourth test a result
    // of 0x18 gives 156, but 0x10 alone gives 155. A test that is not selected keeps 157.
    if (m_selection & kTestBits[k]) bitmap = (m_result & kTestNeeds[k]) == kTestNeeds[k] ? 156 : 155;
    lamp->setPixmap(QPixmap::fromImage(lib->LoadBitmap(bitmap)));
    lamp->setProperty("lamp", bitmap);
  }
}

void CPropKdxSfc::OnTestClicked(int group) {
  const std::uint8_t sel = ShownSelection(group);
  // This becomes the mix to which the group box's third state returns.
  m_mix[group] = sel;
  if (auto* all = ItemAs<QCheckBox>(group == 0 ? 1032 : 1033))
    all->setCheckState(static_cast<Qt::CheckState>(GroupBoxState(sel)));
  m_bChanged = true;
}

void CPropKdxSfc::OnGroupClicked(int group) {
  // Qt has already moved the box to its next state when clicked arrives, so this is the state the
  // user wants. m_mix is left alone here, so that the mix survives going through all and none.
  auto* all = ItemAs<QCheckBox>(group == 0 ? 1032 : 1033);
  if (!all) return;
  // Checked selects all six, cleared none, the third state the mix the group had.
  const std::uint8_t sel = ApplyGroupBox(static_cast<int>(all->checkState()), m_mix[group]);
  for (int k = 0; k < 6; ++k)
    if (auto* b = ItemAs<QCheckBox>((group == 0 ? 1019 : 1026) + k)) b->setChecked(sel & kTestBits[k]);
  m_bChanged = true;
}

void CPropKdxSfc::OnOK() {
  // Bits outside kAllTests are carried over from the byte the dialog was given; only the test bits
  // come from the boxes.
  m_selection = static_cast<std::uint8_t>((m_selection & ~kAllTests) | ShownSelection(0));
  m_powerOn = static_cast<std::uint8_t>((m_powerOn & ~kAllTests) | ShownSelection(1));
  EndDialog(IDOK);
}

// ---- CDlgKdxHeater ----

namespace {
// Controls of the nine values in the link's order.
constexpr int kHeaterControls[9] = {1055, 1061, 1062, 1063, 1056, 1057, 1058, 1059, 1060};
}  // namespace

CDlgKdxHeater::CDlgKdxHeater(float firmware, QWidget* parent)
    : CTemplateDialog(IDD_HEATER, parent), m_fFirmware(firmware) {}

bool CDlgKdxHeater::OnInitDialog() {
  // Value 0 belongs to control 1055, values 1 to 3 to 1061 to 1063 and values 4 to 8 to 1056 to
  // 1060. Eight significant digits are shown, so 1234.56789 appears as 1234.5679, and OnOK reads
  // that text back.
  for (int i = 0; i < 9; ++i)
    if (auto* e = ItemAs<QLineEdit>(kHeaterControls[i])) e->setText(QString::number(values[i], 'g', 8));
  // Firmware 2.4 and later enables the three curve edits and disables 1055; older firmware does
  // the reverse.
  const bool modern = !(m_fFirmware < 2.4f);
  for (int id : {1071, 1072, 1073, 1074, 1061, 1062, 1063})
    if (QWidget* w = Item(id)) w->setEnabled(modern);
  for (int id : {1070, 1075, 1055})
    if (QWidget* w = Item(id)) w->setEnabled(!modern);
  return true;
}

void CDlgKdxHeater::OnOK() {
  // Collected here first, so that one refused field leaves all the dialog's values as they were.
  double read[9];
  for (int i = 0; i < 9; ++i) {
    auto* e = ItemAs<QLineEdit>(kHeaterControls[i]);
    bool ok = true;
    read[i] = e ? e->text().trimmed().toDouble(&ok) : values[i];
    // The curve values are free; the others lie within 0 and 9999.
    const bool bounded = i == 0 || i >= 4;
    if (e && e->isEnabled() && (!ok || !std::isfinite(read[i]) || (bounded && (read[i] < 0 || read[i] > 9999)))) {
      ShowRangeError(e, IDS_RANGE_REAL, FormatString(IDS_RANGE_REAL, 0.0, 9999.0));
      e->setFocus();
      e->selectAll();
      return;
    }
    // A disabled edit keeps its former value exactly, without the rounding of the shown text, so
    // values the firmware does not use pass through unchanged.
    if (!e || !e->isEnabled()) read[i] = values[i];
  }
  std::copy(read, read + 9, values);
  EndDialog(IDOK);
}

}  // namespace kdx
