/*
 * Runs a tabbed settings dialog in which each page keeps its own copy of a method record and moves
 * values between that copy and its controls. CDlgVxn3Settings builds the pages at once, so records
 * can be loaded before Create() makes the visible sheet. ShowValues() carries a page's record to
 * its controls and ReadControls() carries it back; StoreToMethod() then copies the page's fields
 * into the caller's record. The menu commands go from a page through the sheet, so one load or
 * save covers all three pages. Pages that were never activated are not read back, which m_bShown
 * tracks.
 */
#include "app/device_settings_sheet.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <ctime>
#include <filesystem>

#include "controls/app_profile.h"
#include "controls/context_help.h"
#include "controls/owner_button.h"
#include "controls/property_sheet.h"
#include "controls/small_controls.h"
#include "app/method_browser.h"
#include "data/globals.h"
#include "data/registry_key.h"
#include "platform/language.h"
#include "platform/qt/help.h"
#include "platform/qt/language_library.h"
#include "platform/ui_services.h"

int g_nLastDeviceSettingsPage = 0;

namespace velmora::app {
namespace {

using controls::CButtonVE_Image;
using controls::CButtonVE_Menu;

QString Str(UINT id) { return QString::fromStdString(LoadString(id)); }

// Control ids.
constexpr int IDC_MENU = 1031, IDC_CLOCK = 1032;
constexpr int IDC_INTERVAL = 1337, IDC_PRESAMPLING = 1390, IDC_ZEROPOINT = 1391, IDC_MEASUREMENT = 1389,
              IDC_FLUSH = 1388, IDC_CHAMBER = 1049, IDC_INJECTION = 1200, IDC_DILUTION = 1099,
              IDC_DILUTION_MAX = 1101, IDC_DILUTION_CHANNEL = 1100, IDC_AUTOSAMPLE = 1565, IDC_SAVE_FLUSH = 1568;
// IDC_CHANNEL1 and IDC_G0_1 are the first of ten consecutive ids each, 1541 to 1550 and 1551 to
// 1560. The two ranges touch, so neither row can grow without new ids.
constexpr int IDC_FIRST = 1331, IDC_LAST = 1332, IDC_TYPE = 1010, IDC_PARAM_LABEL = 1372, IDC_PARAM = 1232,
              IDC_STEP1 = 1251, IDC_STEP2 = 1252, IDC_STEP_LABEL = 1374, IDC_CHANNEL1 = 1541, IDC_G0_1 = 1551;
constexpr int IDC_SUBSTANCES = 1380;
constexpr UINT IDB_CLOCK = 160;

// The function-local static is built on first use and returned by reference, so the setter and the
// page share one object. An empty function means that no dialog is installed.
std::function<void(QWidget*)>& ClockDialog() {
  static std::function<void(QWidget*)> dialog;
  return dialog;
}

CDlgVxn3Settings::BrowserRunner& Runner() {
  static CDlgVxn3Settings::BrowserRunner runner;
  return runner;
}

using controls::Named;
QLineEdit* Edit(QWidget* parent, int id) { return controls::NamedEdit(parent, id, 110); }
QString Text(const QWidget* page, int id) { return QString::fromStdString(controls::ItemText(page, id)); }
constexpr auto SetText = &controls::SetItemText;
constexpr auto Checked = &controls::ItemChecked;
constexpr auto SetChecked = &controls::SetItemChecked;

// The search goes down through nested group boxes. It gives null when no combo box has that id,
// and the callers dereference the result at once, so ask only for ids the page's constructor has
// created.
QComboBox* Combo(QWidget* page, int id) { return page->findChild<QComboBox*>(platform::DialogItemName(id)); }

}  // namespace

// ---- Page base ----

CDeviceSettingsPage::CDeviceSettingsPage(CDlgVxn3Settings* sheet, UINT templateId, const char* helpTopic,
                                         QWidget* parent)
    : QWidget(parent), m_pSheet(sheet), m_helpTopic(helpTopic) {
  setObjectName(QStringLiteral("page_%1").arg(templateId));
  setProperty("helpTopic", QString::fromLatin1(helpTopic));
  // The button is created here, but each derived constructor has to place it in its own layout.
  m_menu = Named(new CButtonVE_Menu(Str(4345), this), IDC_MENU);
  m_menu->setAutoDefault(false);
  m_menu->setMinimumWidth(110);
  // The lambda calls the virtual OnMenuCommand(), so a derived page sees a command before the base
  // class does.
  connect(m_menu, &CButtonVE_Menu::Command, this, [this](UINT c) { OnMenuCommand(c); });
  // The page filters its own events: a key press that the focused child ignores is passed up to
  // its parents, and so F1 arrives here.
  installEventFilter(this);
}

QWidget* CDeviceSettingsPage::Item(int id) const { return findChild<QWidget*>(platform::DialogItemName(id)); }

// Called once from each derived constructor. The flags select the entries that do not suit every
// page: taking the current method, and fitting to the unit.
void CDeviceSettingsPage::AddMenuEntries(bool takeCurrent, bool fit) {
  m_menu->AddEntry(Str(329), ID_METHOD_LOAD);
  m_menu->AddEntry(Str(330), ID_METHOD_SAVE);
  if (takeCurrent) m_menu->AddEntry(Str(331), ID_METHOD_TAKE_CURRENT);
  if (fit) m_menu->AddEntry(Str(332), ID_METHOD_FIT_UNIT);
  m_menu->AddEntry(Str(IDS_CONFIG_LOG), ID_METHOD_CONFIG_LOG);
  // Every entry has its handler on the page.
  m_menu->SetUpdateHandler([](UINT, bool* enabled) {
    *enabled = true;
    return true;
  });
}

// ID_METHOD_FIT_UNIT has no case here, because CPropVxn3Config handles it in its override before
// passing other commands on.
void CDeviceSettingsPage::OnMenuCommand(UINT command) {
  switch (command) {
    case ID_METHOD_LOAD: OnLoadMethod(); break;
    case ID_METHOD_SAVE: OnSaveMethod(); break;
    case ID_METHOD_TAKE_CURRENT: OnTakeCurrentMethod(); break;
    case ID_METHOD_CONFIG_LOG: OnConfigurationLog(); break;
    default: break;
  }
}

// Going through the sheet lets a load started on one page fill the others too. A page built
// without a sheet loads just itself.
void CDeviceSettingsPage::LoadPages(const CMethodParams& record) {
  if (m_pSheet) m_pSheet->LoadPages(record);
  else LoadFromMethod(record);
}

void CDeviceSettingsPage::StorePages(CMethodParams& record) {
  if (m_pSheet) m_pSheet->StorePages(record);
  else StoreToMethod(record);
}

// Reads into a local record and hands it to the pages only after the checks, so a failed load
// leaves the controls and page records as they were.
bool CDeviceSettingsPage::LoadChosen(CDlgMethodBrowser& browser) {
  const std::unique_ptr<CMethodStore> store = browser.ChosenStore();
  CMethodParams record;
  record.m_nSections = 127;
  const int found = store->Load(record, browser.GetName());
  // Tested before the section check, so that an unavailable store gets its own message and not the
  // one for an unreadable method.
  if (found == kStoreNotAvailable) {
    platform::MessageBoxId(IDS_STORE_NOT_AVAILABLE, MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  // The registry form holds no calibration, so only the sections it can
  // hold must all be there.
  const int wanted = 127 & store->StorableSections();
  // For the registry, every wanted bit must have been found: with wanted 126, a result of 126
  // passes and 124 fails, since 124 & 126 is 124. For other stores any positive result is enough,
  // so a method with only some of its sections still loads.
  const bool missing = store->Kind() == STORE_REGISTRY ? (found & wanted) != wanted : found <= 0;
  if (missing) {
    platform::MessageBoxId(IDS_METHOD_UNREADABLE, MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  LoadPages(record);
  return true;
}

void CDeviceSettingsPage::OnLoadMethod() {
  CDlgMethodBrowser browser(BROWSE_LOAD, STORE_FILES, this);
  browser.SetRegistryKey(LoadString(IDS_METHOD_KEY), false);
  browser.SetFolder(g_szLastMethodDir, true);
  if (CDlgVxn3Settings::RunBrowser(browser) != IDOK) return;
  if (!LoadChosen(browser)) return;
  // The folder is remembered only after a successful load and only for a file store. A cancelled
  // browser, a failed load or a registry choice leaves the last folder alone.
  if (browser.ChosenStore()->Kind() == STORE_FILES) browser.GetFolder(&g_szLastMethodDir);
}

// Builds the record in layers: first what is already stored under the name, then the fields of the
// pages, then the comment from the browser. The order matters, because a later load would
// overwrite the edits.
void CDeviceSettingsPage::OnSaveMethod() {
  CDlgMethodBrowser browser(BROWSE_SAVE, STORE_FILES, this);
  browser.SetRegistryKey(LoadString(IDS_METHOD_KEY), false);
  browser.SetFolder(g_szLastMethodDir, true);
  if (CDlgVxn3Settings::RunBrowser(browser) != IDOK) return;
  const std::unique_ptr<CMethodStore> store = browser.ChosenStore();
  const std::string name = browser.GetName();
  CMethodParams record;
  record.m_nSections = 127;
  // The result is not checked, so saving under a name that has no stored method yet simply goes
  // on.
  if (store->Available()) store->Load(record, name);  // keeps what the pages do not show
  StorePages(record);
  record.m_strComment = browser.GetComment();
  // Set again after the load and the pages have had the record in hand, so that Save() is asked
  // for all seven section bits.
  record.m_nSections = 127;
  std::time_t now = std::time(nullptr);
  // Only a file store is given the time; any other store gets a null pointer.
  const int written = store->Save(record, name, store->Kind() == STORE_FILES ? &now : nullptr);
  if (written == kStoreNotAvailable) {
    platform::MessageBoxId(IDS_STORE_NOT_AVAILABLE, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  if (written <= 0) {
    // The folder used last stays as it was.
    platform::MessageBoxId(IDS_METHOD_SAVE_FAILED, FormatString(IDS_METHOD_SAVE_FAILED, store->Location(name).c_str()),
                           MB_OK | MB_ICONSTOP);
    return;
  }
  if (store->Kind() == STORE_FILES) browser.GetFolder(&g_szLastMethodDir);
}

// Clears bit 0 of the section mask while the pages load. 126 & 0x01 is 0, so the sheet's
// LoadPages() skips the configuration page and fills only the analysis and pattern pages. The mask
// belongs to the global method itself and is therefore set to 127 again afterwards.
void CDeviceSettingsPage::OnTakeCurrentMethod() {
  g_Method.m_nSections = 126;
  LoadPages(g_Method);
  g_Method.m_nSections = 127;
}

void CDeviceSettingsPage::OnConfigurationLog() {
  CDlgMethodBrowser browser(BROWSE_LOAD, STORE_FILES, this);
  browser.SetRegistryKey(LoadString(IDS_METHOD_KEY), false);
  browser.SetFolder(g_strConfigLogPath, true);
  browser.SetCaption(Str(IDS_CONFIG_LOG));
  // Only a confirmed choice that fails to load returns here. After Cancel the code goes on, so a
  // folder the user merely browsed to is remembered as well.
  if (CDlgVxn3Settings::RunBrowser(browser) == IDOK && !LoadChosen(browser)) return;
  std::string folder;
  browser.GetFolder(&folder);
  // The profile is written only when the folder has really changed.
  if (folder != g_strConfigLogPath) {
    g_strConfigLogPath = folder;
    controls::WriteProfileString("ini", "ConfigurationLogPath", folder);
  }
}

int CDeviceSettingsPage::HelpId(QWidget* control) const { return controls::ControlId(control); }

bool CDeviceSettingsPage::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
    QWidget* focus = QApplication::focusWidget();
    // isAncestorOf() is false for the page itself, so help opens only for a control inside it.
    // Otherwise the key press takes the normal path.
    if (focus && isAncestorOf(focus)) {
      controls::OnHelpInfo(focus, QCursor::pos(), HelpId(focus));
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ---- Configuration page ----

void CPropVxn3Config::SetClockDialog(std::function<void(QWidget*)> dialog) { ClockDialog() = std::move(dialog); }

CPropVxn3Config::CPropVxn3Config(CDlgVxn3Settings* sheet, bool unitAvailable, QWidget* parent)
    : CDeviceSettingsPage(sheet, 407, "idh_devices_vxn3_measurement.html", parent),
      m_bUnitAvailable(unitAvailable ? 1 : 0) {
  auto* root = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  form->addRow(Str(3014), Edit(this, IDC_INTERVAL));
  form->addRow(Str(3016), Edit(this, IDC_ZEROPOINT));
  form->addRow(Str(3074), Edit(this, IDC_PRESAMPLING));
  form->addRow(Str(3018), Edit(this, IDC_MEASUREMENT));
  form->addRow(Str(3020), Edit(this, IDC_FLUSH));
  form->addRow(Str(3022), Edit(this, IDC_CHAMBER));
  form->addRow(Str(3024), Edit(this, IDC_INJECTION));
  form->addRow(Named(new QCheckBox(Str(3026), this), IDC_DILUTION));
  form->addRow(Str(3030), Edit(this, IDC_DILUTION_MAX));
  form->addRow(Str(3028), Edit(this, IDC_DILUTION_CHANNEL));
  form->addRow(Named(new QCheckBox(Str(3076), this), IDC_AUTOSAMPLE));
  form->addRow(Named(new QCheckBox(Str(4343), this), IDC_SAVE_FLUSH));
  root->addLayout(form);
  root->addStretch(1);
  auto* buttons = new QHBoxLayout;
  m_clock = Named(new CButtonVE_Image(Str(4344), this), IDC_CLOCK);
  m_clock->setAutoDefault(false);
  // The picture is optional: without a resource library or a readable bitmap the button keeps its
  // text.
  if (const platform::LanguageLibrary* lib = platform::ResourceLibrary()) {
    const QImage image = lib->LoadBitmap(IDB_CLOCK);
    if (!image.isNull()) m_clock->SetImage(image, false);
  }
  m_clock->setEnabled(static_cast<bool>(ClockDialog()));
  connect(m_clock, &QPushButton::clicked, this, [this] { OnSetClock(); });
  buttons->addWidget(m_clock);
  buttons->addStretch(1);
  buttons->addWidget(m_menu);
  root->addLayout(buttons);

  AddMenuEntries(false, m_bUnitAvailable != 0);
  // The box can be changed by the user only when no unit is available.
  Item(IDC_AUTOSAMPLE)->setEnabled(!m_bUnitAvailable);
  m_record.m_nSections = 127;
  // Fills the controls from the page's initial record, so they hold valid text even if no method
  // is loaded before the sheet opens.
  ShowValues();
}

void CPropVxn3Config::ShowValues() {
  const ConfigPageValues v = ShowConfigPage(m_record, m_bUnitAvailable != 0);
  SetText(this, IDC_INTERVAL, v.interval);
  SetText(this, IDC_PRESAMPLING, v.preSampling);
  SetText(this, IDC_ZEROPOINT, v.zeroPoint);
  SetText(this, IDC_MEASUREMENT, v.measurement);
  SetText(this, IDC_FLUSH, v.flush);
  SetText(this, IDC_CHAMBER, v.chamberFlow);
  SetText(this, IDC_INJECTION, v.injectionFlow);
  SetChecked(this, IDC_DILUTION, v.dilution);
  SetText(this, IDC_DILUTION_MAX, v.dilutionMax);
  SetText(this, IDC_DILUTION_CHANNEL, v.dilutionChannel);
  SetChecked(this, IDC_AUTOSAMPLE, v.autosample);
  SetChecked(this, IDC_SAVE_FLUSH, v.saveFlushPhase);
}

// Takes the texts just as typed. Turning them into record values is left to ReadConfigPage().
ConfigPageValues CPropVxn3Config::Values() const {
  auto* self = const_cast<CPropVxn3Config*>(this);
  ConfigPageValues v;
  v.interval = Text(self, IDC_INTERVAL).toStdString();
  v.preSampling = Text(self, IDC_PRESAMPLING).toStdString();
  v.zeroPoint = Text(self, IDC_ZEROPOINT).toStdString();
  v.measurement = Text(self, IDC_MEASUREMENT).toStdString();
  v.flush = Text(self, IDC_FLUSH).toStdString();
  v.chamberFlow = Text(self, IDC_CHAMBER).toStdString();
  v.injectionFlow = Text(self, IDC_INJECTION).toStdString();
  v.dilution = Checked(self, IDC_DILUTION);
  v.dilutionMax = Text(self, IDC_DILUTION_MAX).toStdString();
  v.dilutionChannel = Text(self, IDC_DILUTION_CHANNEL).toStdString();
  v.autosample = Checked(self, IDC_AUTOSAMPLE);
  v.saveFlushPhase = Checked(self, IDC_SAVE_FLUSH);
  return v;
}

// The flow check can refuse only at OK. For a save, a store or a fit, atOk is false and the result
// is true whatever the flows are, so those callers get no message.
bool CPropVxn3Config::ReadControls(bool atOk) {
  const bool flowsValid = ReadConfigPage(Values(), m_record);
  if (!flowsValid && atOk) {
    platform::MessageBoxId(IDS_FLOW_BELOW_INJECTION, MB_OK | MB_ICONEXCLAMATION);
    if (QWidget* chamber = Item(IDC_CHAMBER)) chamber->setFocus();
    return false;
  }
  return true;
}

void CPropVxn3Config::LoadFromMethod(const CMethodParams& record) {
  // Loading passes the unit flag on to the copy, whereas StoreToMethod() passes false.
  CopyConfigFields(record, m_record, m_bUnitAvailable != 0);
  ShowValues();
}

void CPropVxn3Config::StoreToMethod(CMethodParams& record) {
  // A page that was never shown cannot have been edited by the user, so its record is stored as
  // loaded, without a detour through the control texts.
  if (m_bShown) ReadControls(false);
  CopyConfigFields(m_record, record, false);
}

void CPropVxn3Config::OnMenuCommand(UINT command) {
  if (command == ID_METHOD_FIT_UNIT) OnFitToUnit();
  else CDeviceSettingsPage::OnMenuCommand(command);
}

void CPropVxn3Config::OnFitToUnit() {
  // Takes in what the user has typed first. The fit then works on the values on screen, and the
  // ShowValues() below does not replace them with older ones.
  ReadControls(false);
  const UINT message = FitToUnitCycle(m_record);
  // A nonzero result is the string id of the reason why the fit failed; the controls are then left
  // as they are.
  if (message) {
    platform::MessageBoxId(message, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  ShowValues();
}

void CPropVxn3Config::OnSetClock() {
  // Calling an empty std::function throws. The button is disabled in that case, but this method is
  // public and can be called directly.
  if (ClockDialog()) ClockDialog()(this);
}

// ---- Analysis page ----

CPropVxn3Ziradezi::CPropVxn3Ziradezi(CDlgVxn3Settings* sheet, QWidget* parent)
    : CDeviceSettingsPage(sheet, 410, "idh_devices_vxn3_ziradezi.html", parent) {
  auto* root = new QVBoxLayout(this);
  auto* range = new QGroupBox(Str(3036), this);
  auto* rangeForm = new QFormLayout(range);
  rangeForm->addRow(Str(3038), Edit(range, IDC_FIRST));
  rangeForm->addRow(Str(3040), Edit(range, IDC_LAST));
  root->addWidget(range);

  auto* channels = new QGroupBox(Str(3046) + QStringLiteral(" / ") + Str(3048), this);
  auto* grid = new QGridLayout(channels);
  grid->addWidget(new QLabel(Str(3046), channels), 0, 0);
  grid->addWidget(new QLabel(Str(3048), channels), 1, 0);
  // Both rows share one array, the channels at 0 to 9 and the second row at 10 to 19. For i = 2
  // the boxes are labelled 3, have the ids 1543 and 1553, and sit at indexes 2 and 12.
  for (int i = 0; i < 10; ++i) {
    auto* c = Named(new QCheckBox(QString::number(i + 1), channels), IDC_CHANNEL1 + i);
    auto* g = Named(new QCheckBox(QString::number(i + 1), channels), IDC_G0_1 + i);
    m_checks[i] = c;
    m_checks[10 + i] = g;
    grid->addWidget(c, 0, i + 1);
    grid->addWidget(g, 1, i + 1);
  }
  root->addWidget(channels);

  auto* recognition = new QGroupBox(Str(4349), this);
  auto* rec = new QGridLayout(recognition);
  auto* type = Named(new QComboBox(recognition), IDC_TYPE);
  // The order fixes the item numbers 0 to 4 that TypeFromItem(), TypeControlsFor() and HelpId()
  // work with. HelpId() tests for 1 and 3, the strings 439 and 441, so reordering the list means
  // changing those functions too.
  for (UINT id : {271u, 439u, 444u, 441u, 448u}) type->addItem(Str(id));
  rec->addWidget(new QLabel(Str(4349), recognition), 0, 0);
  rec->addWidget(type, 0, 1);
  rec->addWidget(Named(new QLabel(recognition), IDC_PARAM_LABEL), 1, 0);
  auto* param = Edit(recognition, IDC_PARAM);
  rec->addWidget(param, 1, 1);
  rec->addWidget(Named(new QLabel(Str(436), recognition), IDC_STEP_LABEL), 2, 0);
  auto* steps = new QHBoxLayout;
  for (int id : {IDC_STEP1, IDC_STEP2}) {
    auto* s = Named(new QComboBox(recognition), id);
    // This entry takes index 0 and the letters follow from 1, so "S" is index 3. The page values
    // carry these indexes, not the letters.
    s->addItem(Str(137));
    for (const char* letter : {"T", "N", "S", "A", "L"}) s->addItem(QString::fromLatin1(letter));
    steps->addWidget(s);
  }
  steps->addStretch(1);
  rec->addLayout(steps, 2, 1);
  root->addWidget(recognition);
  root->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(m_menu);
  root->addLayout(buttons);

  AddMenuEntries(true, false);
  // activated is sent only for a choice by the user. Setting the index from ShowValues() or
  // OnTypeChanged() therefore does not call the handler again.
  connect(type, qOverload<int>(&QComboBox::activated), this, [this](int item) { OnTypeChanged(item); });
  // The parameter goes into the record with each edit, which is why Values() does not collect it.
  // textEdited is not sent when the program sets the text, so UpdateTypeControls() does not
  // trigger this.
  connect(param, &QLineEdit::textEdited, this, [this](const QString& text) {
    ApplyParameterText(Combo(this, IDC_TYPE)->currentIndex(), text.toStdString(), m_record);
  });
  m_record.m_nSections = 127;
  ShowValues();
}

void CPropVxn3Ziradezi::ShowValues() {
  const AnalysisPageValues v = ShowAnalysisPage(m_record);
  for (int i = 0; i < 10; ++i) {
    m_checks[i]->setChecked(v.channels[i]);
    m_checks[10 + i]->setChecked(v.g0Channels[i]);
  }
  SetText(this, IDC_FIRST, v.first);
  SetText(this, IDC_LAST, v.last);
  // Must come before UpdateTypeControls(), which takes the type from the combo box and not from
  // the record.
  Combo(this, IDC_TYPE)->setCurrentIndex(v.typeItem);
  m_nShownType = v.typeItem;
  UpdateTypeControls();
}

// Shows the parameter and step controls that the selected type uses and fills them from the
// record. Unsaved step choices are overwritten, so callers read them into the record first if they
// are to be kept.
void CPropVxn3Ziradezi::UpdateTypeControls() {
  const int item = Combo(this, IDC_TYPE)->currentIndex();
  const TypeControls c = TypeControlsFor(item, m_record);
  auto* label = findChild<QLabel*>(platform::DialogItemName(IDC_PARAM_LABEL));
  label->setText(c.labelId ? Str(c.labelId) : QString());
  label->setVisible(c.labelShown);
  Item(IDC_PARAM)->setVisible(c.editShown);
  SetText(this, IDC_PARAM, c.editText);
  Item(IDC_STEP_LABEL)->setVisible(c.stepsShown);
  Item(IDC_STEP1)->setVisible(c.stepsShown);
  Item(IDC_STEP2)->setVisible(c.stepsShown);
  Combo(this, IDC_STEP1)->setCurrentIndex(c.step1);
  Combo(this, IDC_STEP2)->setCurrentIndex(c.step2);
  // Remembers which type the step boxes now belong to; OnTypeChanged() needs this once the combo
  // box has already moved on.
  m_nShownType = item;
}

AnalysisPageValues CPropVxn3Ziradezi::Values() const {
  auto* self = const_cast<CPropVxn3Ziradezi*>(this);
  AnalysisPageValues v;
  for (int i = 0; i < 10; ++i) {
    v.channels[i] = m_checks[i]->isChecked();
    v.g0Channels[i] = m_checks[10 + i]->isChecked();
  }
  v.first = Text(self, IDC_FIRST).toStdString();
  v.last = Text(self, IDC_LAST).toStdString();
  v.typeItem = Combo(self, IDC_TYPE)->currentIndex();
  v.step1 = Combo(self, IDC_STEP1)->currentIndex();
  v.step2 = Combo(self, IDC_STEP2)->currentIndex();
  return v;
}

void CPropVxn3Ziradezi::OnTypeChanged(int item) {
  // The steps shown belong to the type shown before: they are kept in its
  // code before the new type's controls are shown.
  AnalysisPageValues v = Values();
  // The combo box already holds the new item when the signal arrives. Going from item 2 to item 4,
  // Values() reports 4, so 2 is put back here and the old steps are read under their own type.
  v.typeItem = m_nShownType;
  ReadAnalysisPage(v, m_record);
  // Comes after the read, so that the new type is the one that stays in the record.
  m_record.m_nZiradeziType = TypeFromItem(item);
  // Changes nothing after a choice by the user, but a direct call needs it, because
  // UpdateTypeControls() reads the combo box.
  Combo(this, IDC_TYPE)->setCurrentIndex(item);
  UpdateTypeControls();
}

bool CPropVxn3Ziradezi::ReadControls(bool atOk) {
  const AnalysisPageValues v = Values();
  // Checked on the typed texts before anything reaches the record, so a refused OK leaves the
  // record unchanged. Reads with atOk false skip the check.
  if (atOk && FirstAfterLast(v.first, v.last)) {
    platform::MessageBoxId(IDS_FIRST_AFTER_LAST, MB_OK | MB_ICONEXCLAMATION);
    if (QWidget* first = Item(IDC_FIRST)) first->setFocus();
    return false;
  }
  ReadAnalysisPage(v, m_record);
  // Shows the type's controls again from the record, so the screen matches what was just read.
  UpdateTypeControls();
  return true;
}

void CPropVxn3Ziradezi::LoadFromMethod(const CMethodParams& record) {
  AnalysisLoadFromMethod(record, m_record);
  ShowValues();
}

void CPropVxn3Ziradezi::StoreToMethod(CMethodParams& record) {
  if (m_bShown) ReadControls(false);
  AnalysisStoreToMethod(m_record, record);
}

// One edit field serves several types, so its help depends on the selected item. Items 1 and 3
// have ids of their own; any other item, and any other control, uses the control id.
int CPropVxn3Ziradezi::HelpId(QWidget* control) const {
  if (control == Item(IDC_PARAM)) {
    const int item = Combo(const_cast<CPropVxn3Ziradezi*>(this), IDC_TYPE)->currentIndex();
    if (item == 1) return 1445;
    if (item == 3) return 1446;
  }
  return CDeviceSettingsPage::HelpId(control);
}

// ---- Pattern page ----

CPropVxn3Pattern::CPropVxn3Pattern(CDlgVxn3Settings* sheet, QWidget* parent)
    : CDeviceSettingsPage(sheet, 414, "idh_devices_vxn3_result.html", parent) {
  auto* root = new QVBoxLayout(this);
  m_list = Named(new controls::CAutoHScrollListBox(this), IDC_SUBSTANCES);
  // Each click toggles one line without clearing the others, as the selection is stored as a mask
  // of several lines.
  m_list->setSelectionMode(QAbstractItemView::MultiSelection);
  m_list->AddString(QString::fromStdString(LoadString(4008)));  // "No substance", not "Substance No substance"
  for (int i = 1; i <= 10; ++i)
    m_list->AddString(QString::fromStdString(FormatString(367, platform::StringFormat("%i", i).c_str())));
  root->addWidget(m_list, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(m_menu);
  root->addLayout(buttons);
  AddMenuEntries(true, false);
  m_record.m_nSections = 127;
  ShowValues();
}

void CPropVxn3Pattern::ShowValues() {
  if (g_bMusterChanged) {
    m_list->ResetContent();
    m_list->AddString(Str(106));
    for (int i = 1; i <= g_nSubstances && i < static_cast<int>(g_SubstanceNames.size()); ++i)
      m_list->AddString(QString::fromStdString(g_SubstanceNames[static_cast<std::size_t>(i)]));
  }
  for (int i = 0; i <= 10 && i < m_list->count(); ++i)
    m_list->item(i)->setSelected(LineSelected(m_record.m_nAutoRecSubstance, i));
}

bool CPropVxn3Pattern::ReadControls(bool) {
  bool selected[11] = {};
  // Capped at the size of the array; lines past index 10 do not enter the mask. A shorter list
  // passes its real length.
  const int lines = std::min(m_list->count(), 11);
  for (int i = 0; i < lines; ++i) selected[i] = m_list->item(i)->isSelected();
  m_record.m_nAutoRecSubstance = MaskFromSelection(selected, lines);
  return true;
}

void CPropVxn3Pattern::LoadFromMethod(const CMethodParams& record) {
  m_record.m_nAutoRecSubstance = record.m_nAutoRecSubstance;
  ShowValues();
}

void CPropVxn3Pattern::StoreToMethod(CMethodParams& record) {
  if (m_bShown) ReadControls(false);
  record.m_nAutoRecSubstance = m_record.m_nAutoRecSubstance;
}

// ---- Sheet ----

void CDlgVxn3Settings::SetBrowserRunner(BrowserRunner runner) { Runner() = std::move(runner); }

// An installed runner takes the place of the modal run, and its result is treated just like that
// of DoModal().
int CDlgVxn3Settings::RunBrowser(CDlgMethodBrowser& browser) {
  return Runner() ? Runner()(browser) : browser.DoModal();
}

// The pages get no parent widget here and belong to this object until Create() hands them to the
// sheet. They only receive the sheet pointer, so it does not matter that construction is still
// going on.
CDlgVxn3Settings::CDlgVxn3Settings(QWidget* parent, int page, bool unitAvailable)
    : m_parent(parent),
      m_analysis(new CPropVxn3Ziradezi(this)),
      m_config(new CPropVxn3Config(this, unitAvailable)),
      m_pattern(new CPropVxn3Pattern(this)),
      m_nStartPage(page) {}

CDlgVxn3Settings::~CDlgVxn3Settings() {
  if (!m_sheet) {  // else the sheet owns the pages
    delete m_analysis;
    delete m_config;
    delete m_pattern;
  }
}

QDialog* CDlgVxn3Settings::Dialog() const { return m_sheet ? m_sheet->Dialog() : nullptr; }
int CDlgVxn3Settings::Result() const { return m_sheet ? m_sheet->Result() : 0; }

// The analysis and pattern pages always load; the configuration page loads only when bit 0 of the
// section mask is set. A mask of 127 loads all three, while 126 leaves the configuration as it is.
void CDlgVxn3Settings::LoadPages(const CMethodParams& record) {
  m_analysis->LoadFromMethod(record);
  m_pattern->LoadFromMethod(record);
  if (record.m_nSections & 0x01) m_config->LoadFromMethod(record);
}

// Each shown page reads its controls again before storing, so a save from the menu includes edits
// that have not been confirmed with OK.
void CDlgVxn3Settings::StorePages(CMethodParams& record) {
  m_analysis->StoreToMethod(record);
  m_config->StoreToMethod(record);
  m_pattern->StoreToMethod(record);
}

// A second call does nothing, so DoModal() can follow an earlier Create(). The order of the
// AddPage() calls sets the tab indexes used elsewhere: 0 configuration, 1 analysis, 2 pattern.
void CDlgVxn3Settings::Create() {
  if (m_sheet) return;
  m_sheet = std::make_unique<controls::CPropertySheet>(m_parent, Str(IDS_DEVICE_SETTINGS), QStringLiteral("sheet_328"));
  m_sheet->AddPage(m_config, Str(4346));
  m_sheet->AddPage(m_analysis, Str(4347));
  m_sheet->AddPage(m_pattern, Str(4348));
  m_sheet->onOK = [this] { OnOK(); };
  // Connected before Open(), so that an activation sent while the sheet opens is caught too.
  // Without the flag, OnOK() and StoreToMethod() would ignore what the user entered on that page.
  connect(m_sheet.get(), &controls::CPropertySheet::PageActivated, this, [](QWidget* page) {
    if (auto* p = qobject_cast<CDeviceSettingsPage*>(page)) p->m_bShown = true;
  });
  // A negative index leaves the remembered page unchanged.
  connect(m_sheet.get(), &controls::CPropertySheet::Finished, this,
          [](int last) { if (last >= 0) g_nLastDeviceSettingsPage = last; });
  // A remembered index from 0 to 2 wins; the page given to the constructor counts only when the
  // remembered one is out of range.
  m_sheet->Open(g_nLastDeviceSettingsPage >= 0 && g_nLastDeviceSettingsPage < 3 ? g_nLastDeviceSettingsPage
                                                                                 : m_nStartPage);
}

void CDlgVxn3Settings::SetActivePage(int index) {
  if (m_sheet) m_sheet->SetActivePage(index);
}

int CDlgVxn3Settings::ActiveIndex() const { return m_sheet ? m_sheet->ActiveIndex() : -1; }

int CDlgVxn3Settings::DoModal() {
  Create();
  return m_sheet->Exec();
}

// Reads the shown pages in tab order and stops at the first one that refuses, then brings that
// page to the front. Earlier pages have updated their own records by then, but the caller's record
// is not touched until StorePages().
bool CDlgVxn3Settings::OnOK() {
  for (CDeviceSettingsPage* page : {static_cast<CDeviceSettingsPage*>(m_config),
                                    static_cast<CDeviceSettingsPage*>(m_analysis),
                                    static_cast<CDeviceSettingsPage*>(m_pattern)}) {
    if (!page->m_bShown) continue;
    if (!page->ReadControls(true)) {
      m_sheet->SetActivePage(m_sheet->IndexOf(page));
      return false;
    }
  }
  m_sheet->Finish(IDOK);
  return true;
}

// Needs Create() to have run, since the sheet pointer is used without a test.
void CDlgVxn3Settings::OnCancel() { m_sheet->Finish(IDCANCEL); }

// The record changes only after OK; any other result leaves it as it was. Bit 0 of its section
// mask has to be set on entry, or the configuration page keeps its initial values and OK stores
// those into the record.
bool EditDeviceSettings(QWidget* parent, CMethodParams& record, bool unitAvailable) {
  CDlgVxn3Settings sheet(parent, 0, unitAvailable);
  sheet.LoadPages(record);
  if (sheet.DoModal() != IDOK) return false;
  sheet.StorePages(record);
  return true;
}

}  // namespace velmora::app
