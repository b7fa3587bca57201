/*
 * Lets the operator choose a stored method, from the registry or from a folder of files, to load
 * it or to save under a name. The model keeps the store, the listed entries and the chosen name;
 * the dialog shows them and turns a selected line into a preview in the tree. Accepting neither
 * loads nor writes the method: the caller reads the choice with GetSelection() and GetFolder()
 * after DoModal(). Delete and export, in contrast, act at once. The widgets exist only after
 * Create(), which DoModal() calls itself, so the setters work before and after it.
 */
#include "app/method_browser.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>
#include <strings.h>

#include "controls/app_profile.h"
#include "controls/context_help.h"
#include "controls/owner_button.h"
#include "app/device_settings_pages.h"
#include "platform/c_locale.h"
#include "platform/language.h"
#include "platform/qt/language_library.h"
#include "platform/ui_services.h"

// One bit for each tree group, in the order of m_groups. It is global, so the next dialog opens
// the groups this one left open.
BYTE g_nBrowserExpanded = 0;

namespace velmora::app {
namespace {

using controls::CButtonVE_Image;

constexpr const char* kLocationSection = "Dialogs\\BrowseMethods";
constexpr const char* kPlacementSection = "Dialogs\\MethodBrowser";
// Distances from this value up stand for "no limit" and are shown as 0.
constexpr float kNoDistanceLimit = 21474836.0f;

// Control ids of the dialog.
constexpr int IDC_EXPORT = 1515, IDC_BROWSE = 1510, IDC_COMMENT = 1512, IDC_LIST = 1238, IDC_NAME = 1001;
constexpr int IDC_SAVE = 1513, IDC_LOAD = 1514, IDC_DELETE = 1511, IDC_REGISTRY = 1508, IDC_FILES = 1509;
constexpr int IDC_TREE_FRAME = 1370, IDC_TREE = 904;

// Expansion bits of the tree's groups.
constexpr BYTE EXPAND_MEASUREMENT = 1, EXPAND_FLOWS = 2, EXPAND_DILUTION = 4, EXPAND_PATTERN = 8,
               EXPAND_RANGE = 16, EXPAND_CHANNELS = 32, EXPAND_G0 = 64;

QString Str(UINT id) { return QString::fromStdString(LoadString(id)); }
std::string Num(double v) { return platform::CFormat("%g", v); }

// Lists the set flags by numbers from 1: flags 0 and 2 give "1,3", no flags an empty string.
std::string Checked(const bool* flags, int n) {
  std::string out;
  for (int i = 0; i < n; ++i)
    if (flags[i]) out += (out.empty() ? "" : ",") + std::to_string(i + 1);
  return out;
}

// Replacements for the two file dialogs. While one is empty, the Qt dialog is used.
struct BrowserChoosers {
  CDlgMethodBrowser::FolderChooser folder;
  CDlgMethodBrowser::SaveFileChooser saveFile;
};

BrowserChoosers& Choosers() {
  // Built on first use and shared by all browser dialogs, so a chooser stays in force until it is
  // replaced.
  static BrowserChoosers c;
  return c;
}

}  // namespace

// Turns a record into the texts of the tree. Only sections marked in m_nSections are read; the
// values of the others keep their defaults, so an empty record gives an empty tree.
MethodTreeValues MethodTreeFromRecord(const CMethodParams& r) {
  MethodTreeValues v;
  if (r.m_nSections & 0x01) {
    // The record counts its times in sample intervals, hence the factor: an interval of 2 and a
    // measurement time of 30 show "60".
    const double n = r.m_fSampleInterval;
    v.sampleInterval = Num(n);
    v.zeroPointTime = Num(r.m_maxDurchlaufAuto * n);
    v.preSamplingTime = Num(r.m_fPreSamplingTime * n);
    v.measurementTime = Num(r.m_fMeasurementTime * n);
    v.flushTime = Num(r.m_fFlushTime * n);
    v.autosample = r.m_bAutosample != 0;
    v.chamberFlow = Num(r.m_fChamberFlow);
    v.injectionFlow = Num(r.m_fInjectionFlow);
    v.dilution = r.m_bDilution != 0;
    // Channel and maximum stay empty while dilution is off, whatever the record holds.
    if (v.dilution) {
      v.dilutionChannel = std::to_string(r.m_nDilutionChannel);
      v.dilutionMax = Num(r.m_fDilutionMax);
    }
  }
  if (r.m_nSections & 0x02) {
    v.first = std::to_string(static_cast<unsigned>(r.m_nFirst));
    v.last = std::to_string(static_cast<unsigned>(r.m_nLast));
    v.range = platform::CFormat("%u-%u", static_cast<unsigned>(r.m_nFirst), static_cast<unsigned>(r.m_nLast));
  }
  if (r.m_nSections & 0x04) {
    const int type = r.m_nZiradeziType;
    // Gives an index into the seven type names of ShowRecord(). Types 8 and 9 share item 6, the
    // others move up by one: 2 gives 3. What falls outside 0 to 6 becomes 0, as type 7 does.
    v.typeItem = (type == 8 || type == 9) ? 6 : type + 1;
    if (v.typeItem < 0 || v.typeItem > 6) v.typeItem = 0;
    // The step is in the top byte of the code: 0x02000000 passes 2 on. The range test comes first
    // because the type is used as an index here.
    v.stepItem = (type >= 0 && type < METHOD_NORM_CODES) ? StepItemFromByte(r.NormCode[type] >> 24) : 0;
    v.k = std::to_string(r.m_nKnn);
    // Shown in hundredths and rounded: 0.25 gives "25".
    v.maxDistance = r.m_fMaxEuklidDist >= kNoDistanceLimit
                        ? "0"
                        : std::to_string(static_cast<long long>(r.m_fMaxEuklidDist * 100.0 + 0.5));
    for (int i = 0; i < 10; ++i) {
      v.channels[i] = r.m_bChannels[i] != 0;
      v.g0Channels[i] = r.m_G_G0Channels[i] != 0;
    }
    v.channelList = Checked(v.channels, 10);
    v.g0List = Checked(v.g0Channels, 10);
  }
  return v;
}

// ---- Model ----

CMethodBrowserModel::CMethodBrowserModel(int mode, int store) : m_nMode(mode), m_nStore(store) {
  int saved = 0;
  // A location remembered from an earlier dialog takes precedence over the store passed in.
  if (ReadLocation(&saved)) m_nStore = saved;
}

// A new store object is made for each call from the current key or folder, so a change of either
// takes effect without any reset. Every store value but STORE_REGISTRY means files.
std::unique_ptr<CMethodStore> CMethodBrowserModel::Store() const {
  if (m_nStore == STORE_REGISTRY) return std::make_unique<CRegistryMethodStore>(m_strKey);
  return std::make_unique<CFileMethodStore>(m_strFolder, m_strExtension);
}

// Replaces the entries. The rows of the list widget refer to them by index, so the list has to be
// rebuilt along with them, as FillList() does.
int CMethodBrowserModel::Fill() {
  m_entries = Store()->List();
  return static_cast<int>(m_entries.size());
}

bool CMethodBrowserModel::BrowseVisible() const {
  return (m_nStore == STORE_REGISTRY && m_bRegistryBrowsing) || (m_nStore == STORE_FILES && m_bFolderBrowsing);
}

std::string CMethodBrowserModel::Selection(const std::string& name) const { return Store()->Location(name); }

// Compares without regard to case, so "Test" is found as "test". It searches the entries of the
// last Fill(), not the store, and returns -1 if there is no match.
int CMethodBrowserModel::Find(const std::string& name) const {
  for (std::size_t i = 0; i < m_entries.size(); ++i)
    if (strcasecmp(m_entries[i].name.c_str(), name.c_str()) == 0) return static_cast<int>(i);
  return -1;
}

CMethodBrowserModel::NameCheck CMethodBrowserModel::CheckName(const std::string& name) const {
  if (name.empty()) return NameCheck::Empty;
  if (!IsPlainMethodName(name)) return NameCheck::NotPlain;
  // Only saving asks about an existing name. When loading, a name that is not in the list is
  // accepted as well.
  if (m_nMode == BROWSE_SAVE && Find(name) >= 0) return NameCheck::AskOverwrite;
  return NameCheck::Accept;
}

bool CMethodBrowserModel::ReadPreview(const std::string& name, CMethodParams& record) const {
  if (!IsPlainMethodName(name)) return false;
  // 127 sets all seven section bits, so the preview asks for everything the method has.
  record.m_nSections = 127;
  const int found = Store()->Load(record, name);
  // A method that was found but delivered no section has nothing to show and counts as a failure.
  return found > 0 && record.m_nSections != 0;
}

bool CMethodBrowserModel::ReadLocation(int* store) {
  const std::string text = controls::GetProfileString(kLocationSection, "Location", "");
  // Without a remembered location *store stays untouched, and the constructor keeps its argument.
  if (text.empty()) return false;
  *store = platform::CAtoi(text.c_str());
  return true;
}

void CMethodBrowserModel::WriteLocation(int store) {
  controls::WriteProfileString(kLocationSection, "Location", platform::CFormat("%i", store));
}

// ---- Dialog ----

CDlgMethodBrowser::CDlgMethodBrowser(int mode, int store, QWidget* parent)
    : m_model(mode, store), m_caption(Str(mode == BROWSE_SAVE ? IDS_BROWSE_SAVE_CAPTION : IDS_BROWSE_LOAD_CAPTION)),
      m_parent(parent) {}

CDlgMethodBrowser::~CDlgMethodBrowser() {
  if (m_dialog) {
    // Also keeps the expansion of a dialog that was created but not ended through Finish().
    if (m_created) SaveExpansion();
    // The filter would see the dialog's last events while it is no longer one.
    m_dialog->removeEventFilter(this);
    delete m_dialog;
  }
}

void CDlgMethodBrowser::SetFolderChooser(FolderChooser chooser) { Choosers().folder = std::move(chooser); }
void CDlgMethodBrowser::SetSaveFileChooser(SaveFileChooser chooser) { Choosers().saveFile = std::move(chooser); }

void CDlgMethodBrowser::SetRegistryKey(const std::string& key, bool browsing) {
  m_model.m_strKey = key;
  m_model.m_bRegistryBrowsing = browsing ? 1 : 0;
  // Before Create() there is no list to fill; Create() does it later with the key set here.
  if (m_created) FillList();
}

void CDlgMethodBrowser::SetFolder(const std::string& folder, bool browsing) {
  m_model.m_strFolder = folder;
  m_model.m_bFolderBrowsing = browsing ? 1 : 0;
  if (m_created) {
    FillList();
    // The folder is part of the window title, so the two change together.
    UpdateTitle();
  }
}

void CDlgMethodBrowser::SetStore(int store) {
  // Before Create() only the choice is noted, and Create() then switches to it with the widgets in
  // place.
  if (m_created) SwitchStore(store);
  else m_model.m_nStore = store;
}

// The path is built from the name last selected or accepted. A caller that only wants the store
// passes null.
int CDlgMethodBrowser::GetSelection(std::string* path) const {
  if (path) *path = m_model.Selection(m_model.m_strName);
  return m_model.m_nStore;
}

int CDlgMethodBrowser::GetFolder(std::string* folder, std::string* extension) const {
  if (folder) *folder = m_model.m_strFolder;
  if (extension) *extension = m_model.m_strExtension;
  return m_model.m_bFolderBrowsing;
}

namespace {

CButtonVE_Image* IconButton(QWidget* parent, int id, UINT icon, const QString& text, const QString& tip = {}) {
  auto* b = new CButtonVE_Image(text, parent);
  // The name made from the control id is what findChild() uses later, in place of members for
  // these widgets.
  b->setObjectName(platform::DialogItemName(id));
  // Push buttons in a Qt dialog are auto-default otherwise, and Enter would press the one in
  // focus.
  b->setAutoDefault(false);
  if (!tip.isEmpty()) b->setToolTip(tip);
  // The image is optional: without the library or the bitmap the button keeps its text.
  if (const platform::LanguageLibrary* lib = platform::ResourceLibrary()) {
    const QImage image = lib->LoadBitmap(icon);
    if (!image.isNull()) b->SetImage(image, true);
  }
  return b;
}

QTreeWidgetItem* AddItem(QTreeWidgetItem* parent, UINT label, UINT info) {
  auto* item = new QTreeWidgetItem(parent, QStringList{Str(label)});
  item->setToolTip(0, Str(info));
  item->setToolTip(1, Str(info));
  // Enabled alone means neither selectable nor checkable by the user, so the check marks only
  // display the record.
  item->setFlags(Qt::ItemIsEnabled);
  return item;
}

}  // namespace

void CDlgMethodBrowser::Build() {
  m_dialog = new QDialog(m_parent);
  m_dialog->setObjectName(QStringLiteral("dialog_420"));
  m_dialog->setSizeGripEnabled(true);
  // The filter brings resizing, for the title, and F1, for help, to eventFilter().
  m_dialog->installEventFilter(this);
  auto* root = new QVBoxLayout(m_dialog);

  auto* top = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  auto* name = new QLineEdit(m_dialog);
  name->setObjectName(platform::DialogItemName(IDC_NAME));
  name->setMaxLength(256);
  auto* list = new QListWidget(m_dialog);
  list->setObjectName(platform::DialogItemName(IDC_LIST));
  list->setMinimumHeight(90);
  left->addWidget(name);
  left->addWidget(list, 1);
  top->addLayout(left, 1);

  auto* side = new QVBoxLayout;
  m_registry = nullptr;
  m_files = nullptr;
  auto* reg = IconButton(m_dialog, IDC_REGISTRY, 426, Str(4335));
  auto* files = IconButton(m_dialog, IDC_FILES, 424, Str(4336));
  reg->SetButtonStyle(controls::BS_PUSHLIKE | controls::BS_LEFT);
  files->SetButtonStyle(controls::BS_PUSHLIKE | controls::BS_LEFT);
  m_browse = IconButton(m_dialog, IDC_BROWSE, 507, Str(4337));
  m_delete = IconButton(m_dialog, IDC_DELETE, 502, Str(4338));
  m_export = IconButton(m_dialog, IDC_EXPORT, 493, Str(4339));
  for (auto* b : {reg, files, m_browse, m_delete, m_export}) {
    b->SetButtonStyle(b->GetButtonStyle() | controls::BS_LEFT);
    side->addWidget(b);
  }
  side->addStretch(1);
  top->addLayout(side);
  root->addLayout(top, 2);

  auto* comment = new QPlainTextEdit(m_dialog);
  comment->setObjectName(platform::DialogItemName(IDC_COMMENT));
  comment->setFixedHeight(comment->fontMetrics().lineSpacing() * 3 + 12);
  root->addWidget(comment);

  auto* frame = new QFrame(m_dialog);
  frame->setObjectName(platform::DialogItemName(IDC_TREE_FRAME));
  frame->setFrameShape(QFrame::StyledPanel);
  auto* frameLayout = new QVBoxLayout(frame);
  frameLayout->setContentsMargins(10, 10, 10, 10);
  m_tree = new QTreeWidget(frame);
  m_tree->setObjectName(platform::DialogItemName(IDC_TREE));
  m_tree->setColumnCount(2);
  m_tree->setHeaderHidden(true);
  m_tree->setSelectionMode(QAbstractItemView::NoSelection);
  m_tree->setMinimumHeight(200);
  frameLayout->addWidget(m_tree);
  root->addWidget(frame, 3);

  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  m_save = IconButton(m_dialog, IDC_SAVE, 437, Str(4340));
  m_load = IconButton(m_dialog, IDC_LOAD, 500, Str(4341));
  m_cancel = IconButton(m_dialog, IDCANCEL, 501, Str(4342));
  for (auto* b : {m_save, m_load, m_cancel}) {
    b->setMinimumWidth(96);
    bottom->addWidget(b);
  }
  root->addLayout(bottom);

  // The tree's groups and items, in order.
  auto* measurement = new QTreeWidgetItem(m_tree, QStringList{Str(3012)});
  measurement->setToolTip(0, Str(3013));
  const UINT measurementItems[][2] = {{3014, 3015}, {3016, 3017}, {3074, 3075}, {3018, 3019}, {3020, 3021}, {3076, 3077}};
  // The order of m_items is a contract with ShowRecord(), which addresses the items by position:
  // these six are 0 to 5, and the last channel of the second list is 39. An item added in between
  // shifts all that follow.
  for (const auto& it : measurementItems) m_items.push_back(AddItem(measurement, it[0], it[1]));
  auto* flows = new QTreeWidgetItem(m_tree, QStringList{Str(3032)});
  flows->setToolTip(0, Str(3033));
  m_items.push_back(AddItem(flows, 3022, 3023));
  m_items.push_back(AddItem(flows, 3024, 3025));
  QTreeWidgetItem* dilution = AddItem(flows, 3026, 3027);
  m_items.push_back(dilution);
  m_items.push_back(AddItem(dilution, 3028, 3029));
  m_items.push_back(AddItem(dilution, 3030, 3031));
  auto* pattern = new QTreeWidgetItem(m_tree, QStringList{Str(3034)});
  pattern->setToolTip(0, Str(3035));
  QTreeWidgetItem* range = AddItem(pattern, 3036, 3037);
  m_items.push_back(range);
  m_items.push_back(AddItem(range, 3038, 3039));
  m_items.push_back(AddItem(range, 3040, 3041));
  m_items.push_back(AddItem(pattern, 311, 274));
  m_items.push_back(AddItem(pattern, 3078, 3079));
  m_items.push_back(AddItem(pattern, 3053, 3054));
  m_items.push_back(AddItem(pattern, 436, 373));
  QTreeWidgetItem* channels = AddItem(pattern, 3046, 3047);
  m_items.push_back(channels);
  for (int i = 0; i < 10; ++i) {
    auto* c = AddItem(channels, 0, 3051);
    // The label id 0 passed above is only a placeholder; the text is formatted here with channel
    // numbers from 1 to 10.
    c->setText(0, QString::fromStdString(FormatString(3050, i + 1)));
    m_items.push_back(c);
  }
  QTreeWidgetItem* g0 = AddItem(pattern, 3048, 3049);
  m_items.push_back(g0);
  for (int i = 0; i < 10; ++i) {
    auto* c = AddItem(g0, 0, 3052);
    c->setText(0, QString::fromStdString(FormatString(3050, i + 1)));
    m_items.push_back(c);
  }
  // The position in this list is the bit number in g_nBrowserExpanded and has to match the EXPAND_
  // constants: pattern is at 3 and has the value 8.
  m_groups = {measurement, flows, dilution, pattern, range, channels, g0};
  // Bit i opens group i: a value of 9 opens the groups at 0 and 3, measurement and pattern.
  for (std::size_t i = 0; i < m_groups.size(); ++i) m_groups[i]->setExpanded((g_nBrowserExpanded >> i) & 1);
  m_tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);

  connect(list, &QListWidget::currentRowChanged, this, [this](int row) { OnSelectLine(row); });
  connect(list, &QListWidget::itemDoubleClicked, this, [this, list](QListWidgetItem* item) {
    // Selects explicitly, since a double click on the row that is already current brings no row
    // change.
    OnSelectLine(list->row(item));
    OnOK();
  });
  connect(m_save, &QPushButton::clicked, this, [this] { OnSave(); });
  connect(m_load, &QPushButton::clicked, this, [this] { OnLoad(); });
  connect(m_cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
  connect(m_browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
  connect(m_delete, &QPushButton::clicked, this, [this] { OnDelete(); });
  connect(m_export, &QPushButton::clicked, this, [this] { OnExport(); });
  connect(reg, &QPushButton::clicked, this, [this] { OnStoreRegistry(); });
  connect(files, &QPushButton::clicked, this, [this] { OnStoreFiles(); });
  // Esc and the window's close button come in here without passing OnCancel(), and still have to
  // store placement and expansion. A result already set means that Finish() is under way.
  connect(m_dialog, &QDialog::rejected, this, [this] {
    if (!m_result) Finish(IDCANCEL);
  });
}

void CDlgMethodBrowser::Create() {
  // A second call changes nothing, so DoModal() can follow an explicit Create().
  if (m_created) return;
  Build();
  // Set before the rest, because SwitchStore() below touches the widgets only if it is set.
  m_created = true;
  const bool save = m_model.m_nMode == BROWSE_SAVE;
  m_load->setVisible(!save);
  m_save->setVisible(save);
  m_save->SetButtonStyle(save ? controls::BS_DEFPUSHBUTTON : controls::BS_PUSHBUTTON);
  m_load->SetButtonStyle(save ? controls::BS_PUSHBUTTON : controls::BS_DEFPUSHBUTTON);
  auto* name = m_dialog->findChild<QLineEdit*>(platform::DialogItemName(IDC_NAME));
  // When loading, the name comes from the list alone; when saving, it can be typed.
  name->setReadOnly(!save);
  m_dialog->findChild<QPlainTextEdit*>(platform::DialogItemName(IDC_COMMENT))->setReadOnly(!save);
  m_export->setEnabled(m_model.m_nStore != STORE_REGISTRY && MethodExportAvailable());

  // The placement saved last.
  const std::string placement = controls::GetProfileString(kPlacementSection, "WindowPlacement", "");
  int flags = 0, show = 0, l = 0, t = 0, r = 0, b = 0;
  // All six numbers must be read and the rectangle must not be empty, otherwise the default size
  // is used. Right and bottom are exclusive: 100 and 660 give a width of 560.
  if (platform::CScan(placement.c_str(), "%d,%d,%d,%d,%d,%d", &flags, &show, &l, &t, &r, &b) == 6 && r > l && b > t)
    m_dialog->setGeometry(l, t, r - l, b - t);
  else
    m_dialog->resize(560, 520);

  SwitchStore(m_model.m_nStore);
  // A record without sections clears the tree, so it starts without values until a line is
  // selected.
  CMethodParams empty;
  empty.m_nSections = 0;
  ShowRecord(empty);
  UpdateTitle();
}

int CDlgMethodBrowser::DoModal() {
  Create();
  // Reset for each run, since Finish() does nothing while a result is set.
  m_result = 0;
  m_dialog->exec();
  // A dialog that ended without a result counts as cancelled.
  return m_result ? m_result : IDCANCEL;
}

QString CDlgMethodBrowser::Title() const { return m_dialog ? m_dialog->windowTitle() : QString(); }

void CDlgMethodBrowser::UpdateTitle() {
  if (!m_dialog) return;
  const QFontMetrics fm(QApplication::font("QMdiSubWindowTitleBar"));
  const int buttons = m_dialog->style()->pixelMetric(QStyle::PM_TitleBarButtonSize) * 3;
  // What is left for the folder beside three title buttons, the caption and a margin: a width of
  // 560 with 60 for buttons and 150 for the caption leaves 320. A longer path is shortened in the
  // middle, so its start and end stay readable.
  const int room = m_dialog->width() - buttons - fm.horizontalAdvance(m_caption + QStringLiteral(" - ")) - 30;
  const QString folder = fm.elidedText(QString::fromStdString(m_model.m_strFolder), Qt::ElideMiddle, std::max(room, 0));
  m_dialog->setWindowTitle(QStringLiteral("%1 - %2").arg(m_caption, folder));
}

void CDlgMethodBrowser::UpdateButtons() {
  m_browse->setVisible(m_model.BrowseVisible());
  auto* reg = m_dialog->findChild<CButtonVE_Image*>(platform::DialogItemName(IDC_REGISTRY));
  auto* files = m_dialog->findChild<CButtonVE_Image*>(platform::DialogItemName(IDC_FILES));
  // The two store buttons are set from the model, so exactly the one in use stays pressed whatever
  // was clicked.
  reg->SetCheck(m_model.m_nStore == STORE_REGISTRY);
  files->SetCheck(m_model.m_nStore == STORE_FILES);
}

void CDlgMethodBrowser::SwitchStore(int store) {
  if (store == STORE_REGISTRY) {
    m_model.m_nStore = STORE_REGISTRY;
    // Without widgets the change of the model is enough.
    if (m_created) {
      UpdateButtons();
      FillList();
    }
    return;
  }
  m_model.m_nStore = STORE_FILES;
  if (!m_created) return;
  UpdateButtons();
  // The folder is tested before listing, so a missing one is reported to the operator by name.
  if (CFileMethodStore(m_model.m_strFolder).FolderExists())
    FillList();
  else
    platform::MessageBoxId(IDS_FOLDER_MISSING, FormatString(IDS_FOLDER_MISSING, m_model.m_strFolder.c_str()),
                           MB_OK | MB_ICONEXCLAMATION);
}

void CDlgMethodBrowser::OnStoreRegistry() { SwitchStore(STORE_REGISTRY); }
void CDlgMethodBrowser::OnStoreFiles() { SwitchStore(STORE_FILES); }

void CDlgMethodBrowser::FillList() {
  auto* list = m_dialog->findChild<QListWidget*>(platform::DialogItemName(IDC_LIST));
  // Clearing and refilling can move the current row, which would call OnSelectLine() on a
  // half-built list.
  const QSignalBlocker block(list);
  list->clear();
  m_model.Fill();
  for (std::size_t i = 0; i < m_model.m_entries.size(); ++i) {
    auto* item = new QListWidgetItem(QString::fromStdString(m_model.m_entries[i].name), list);
    // Each row carries its index into m_entries, which OnSelectLine() reads back.
    item->setData(Qt::UserRole, static_cast<int>(i));
  }
}

void CDlgMethodBrowser::OnSelectLine(int line) {
  auto* list = m_dialog->findChild<QListWidget*>(platform::DialogItemName(IDC_LIST));
  // Qt reports row -1 when the list has no current row.
  if (line < 0 || line >= list->count()) return;
  const int index = list->item(line)->data(Qt::UserRole).toInt();
  if (list->currentRow() != line) {
    // Without the blocker, setting the row would call this method again through currentRowChanged.
    const QSignalBlocker block(list);
    list->setCurrentRow(line);
  }
  const StoredMethod& entry = m_model.m_entries[static_cast<std::size_t>(index)];
  m_model.m_strName = entry.name;
  m_model.m_strComment = entry.comment;
  m_dialog->findChild<QLineEdit*>(platform::DialogItemName(IDC_NAME))->setText(QString::fromStdString(entry.name));
  m_dialog->findChild<QPlainTextEdit*>(platform::DialogItemName(IDC_COMMENT))
      ->setPlainText(QString::fromStdString(entry.comment).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  CMethodParams record;
  if (m_model.ReadPreview(entry.name, record)) ShowRecord(record);
}

// Fills the second column by item number, in the order in which Build() filled m_items.
void CDlgMethodBrowser::ShowRecord(const CMethodParams& record) {
  const MethodTreeValues v = MethodTreeFromRecord(record);
  auto setText = [&](std::size_t i, const std::string& text) { m_items[i]->setText(1, QString::fromStdString(text)); };
  auto setCheck = [&](std::size_t i, bool on, UINT onText, UINT offText, bool section) {
    m_items[i]->setCheckState(1, on ? Qt::Checked : Qt::Unchecked);
    // The text tells "off" from "not in the record": without the section it stays empty, although
    // the box is unchecked in both cases.
    m_items[i]->setText(1, section ? Str(on ? onText : offText) : QString());
  };
  const bool measurement = record.m_nSections & 0x01;
  const bool result = record.m_nSections & 0x04;
  setText(0, v.sampleInterval);
  setText(1, v.zeroPointTime);
  setText(2, v.preSamplingTime);
  setText(3, v.measurementTime);
  setText(4, v.flushTime);
  setCheck(5, v.autosample, 9007, 9008, measurement);
  setText(6, v.chamberFlow);
  setText(7, v.injectionFlow);
  setCheck(8, v.dilution, 181, 271, measurement);
  setText(9, v.dilutionChannel);
  setText(10, v.dilutionMax);
  setText(11, v.range);
  setText(12, v.first);
  setText(13, v.last);
  // Indexed by typeItem, which MethodTreeFromRecord() keeps within 0 to 6.
  const UINT types[] = {271, 439, 444, 441, 443, 446, 448};
  m_items[14]->setText(1, result ? Str(types[v.typeItem]) : Str(types[0]));
  setText(15, v.k);
  setText(16, v.maxDistance);
  const UINT steps[] = {137, 3042, 3043, 3044, 3045};
  // Five step names exist, so a higher item shows nothing instead of reading past the array.
  m_items[17]->setText(1, v.stepItem < 5 ? Str(steps[v.stepItem]) : QString());
  setText(18, v.channelList);
  // Channel 1 is item 19 and channel 10 item 28. Item 29 is the heading of the second list, which
  // runs from 30 to 39.
  for (int i = 0; i < 10; ++i) setCheck(19 + i, v.channels[i], 9007, 9008, result);
  setText(29, v.g0List);
  for (int i = 0; i < 10; ++i) setCheck(30 + i, v.g0Channels[i], 9007, 9008, result);
}

void CDlgMethodBrowser::OnSave() {
  // The mode is set before OnOK(), because CheckName() asks about overwriting only in save mode.
  m_model.m_nMode = BROWSE_SAVE;
  OnOK();
}

void CDlgMethodBrowser::OnLoad() {
  m_model.m_nMode = BROWSE_LOAD;
  OnOK();
}

// The common end of saving, loading and a double click. A rejected name returns with the dialog
// still open; an accepted one goes into the model before the dialog closes, where the caller finds
// it.
void CDlgMethodBrowser::OnOK() {
  const std::string name =
      m_dialog->findChild<QLineEdit*>(platform::DialogItemName(IDC_NAME))->text().toStdString();
  switch (m_model.CheckName(name)) {
    case CMethodBrowserModel::NameCheck::Empty:
      platform::MessageBoxId(IDS_NAME_EMPTY, MB_OK | MB_ICONEXCLAMATION);
      return;
    case CMethodBrowserModel::NameCheck::NotPlain:
      platform::MessageBoxId(IDS_NAME_NOT_PLAIN, FormatString(IDS_NAME_NOT_PLAIN, name.c_str()),
                             MB_OK | MB_ICONEXCLAMATION);
      return;
    case CMethodBrowserModel::NameCheck::AskOverwrite:
      if (platform::MessageBoxId(IDS_NAME_EXISTS, FormatString(IDS_NAME_EXISTS, name.c_str()),
                                 MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
      break;
    case CMethodBrowserModel::NameCheck::Accept: break;
  }
  m_model.m_strName = name;
  m_model.m_strComment =
      m_dialog->findChild<QPlainTextEdit*>(platform::DialogItemName(IDC_COMMENT))->toPlainText().toStdString();
  // Only an accepted choice is remembered as the store for the next dialog; cancelling leaves the
  // old one.
  CMethodBrowserModel::WriteLocation(m_model.m_nStore);
  Finish(IDOK);
}

void CDlgMethodBrowser::OnCancel() { Finish(IDCANCEL); }

void CDlgMethodBrowser::Finish(int result) {
  // Runs once per dialog run. The result is set before done(), because closing can bring a
  // rejected signal straight back here.
  if (m_result) return;
  m_result = result;
  SaveExpansion();
  const QRect g = m_dialog->geometry();
  // QRect::right() and bottom() lie one less than left plus width and top plus height. Adding 1
  // stores the exclusive edges that Create() subtracts from: left 100 and width 560 give right()
  // 659, stored as 660.
  controls::WriteProfileString(kPlacementSection, "WindowPlacement",
                               platform::CFormat("%d,%d,%d,%d,%d,%d", 0, 1, g.left(), g.top(), g.right() + 1,
                                                 g.bottom() + 1));
  m_dialog->done(result);
}

// Group i sets bit i: an open group at 4, the range, adds 16. Bits already set stay set, so a
// second call from the destructor does no harm.
void CDlgMethodBrowser::SaveExpansion() {
  for (std::size_t i = 0; i < m_groups.size(); ++i)
    if (m_groups[i]->isExpanded()) g_nBrowserExpanded |= static_cast<BYTE>(1u << i);
}

void CDlgMethodBrowser::OnBrowse() {
  if (m_model.m_nStore != STORE_FILES) return;
  // Trailing separators are cut off before the chooser gets the path, so "/data/" becomes "/data".
  // The length test leaves a lone "/" as it is.
  QString start = QString::fromStdString(m_model.m_strFolder);
  while (start.size() > 1 && (start.endsWith('\\') || start.endsWith('/'))) start.chop(1);
  QString chosen;
  if (Choosers().folder)
    chosen = Choosers().folder(m_dialog, Str(IDS_CHOOSE_FOLDER), start);
  else
    chosen = QFileDialog::getExistingDirectory(m_dialog, Str(IDS_CHOOSE_FOLDER), start, QFileDialog::ShowDirsOnly);
  // An empty answer means the choice was cancelled, and folder, title and list stay as they are.
  if (chosen.isEmpty()) return;
  m_model.m_strFolder = chosen.toStdString();
  UpdateTitle();
  FillList();
}

void CDlgMethodBrowser::OnDelete() {
  auto* list = m_dialog->findChild<QListWidget*>(platform::DialogItemName(IDC_LIST));
  const int row = list->currentRow();
  // No line is selected, so there is nothing to delete.
  if (row < 0) return;
  const std::string name = list->item(row)->text().toStdString();
  if (platform::MessageBoxId(IDS_DELETE_METHOD, FormatString(IDS_DELETE_METHOD, name.c_str()),
                             MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
    return;
  // The name is tested again before it reaches the store, and one that is not plain is not
  // removed. The list is read anew either way and shows what the store really holds.
  if (IsPlainMethodName(name)) m_model.Store()->Remove(name);
  FillList();
}

void CDlgMethodBrowser::OnExport() {
  if (m_model.m_nStore != STORE_FILES) return;
  std::vector<std::string> files;
  auto* list = m_dialog->findChild<QListWidget*>(platform::DialogItemName(IDC_LIST));
  // Exports all methods listed, not only the selected one, each by its full location in the store.
  for (int i = 0; i < list->count(); ++i) files.push_back(m_model.Selection(list->item(i)->text().toStdString()));
  if (files.empty()) {
    platform::MessageBoxId(IDS_NOTHING_TO_EXPORT, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  const QString filter = QStringLiteral("Text (*.txt *.csv *.tsv)");
  QString path;
  if (Choosers().saveFile) {
    path = Choosers().saveFile(m_dialog, filter);
  } else {
    QFileDialog dlg(m_dialog, QString(), QString::fromStdString(m_model.m_strFolder), filter);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    // The Qt dialog adds the suffix to a name typed without one; a path from the replaced chooser
    // is used as it comes.
    dlg.setDefaultSuffix(QStringLiteral("txt"));
    if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty()) path = dlg.selectedFiles().first();
  }
  if (path.isEmpty()) return;
  const int written = ExportMethodFiles(files, path.toStdString(), true);
  // Tested before the general error branch, so that it gets its own message. Other negative
  // results are error codes shown to the operator, and the rest is the number written.
  if (written == kStoreNotAvailable) {
    platform::MessageBoxId(IDS_STORE_NOT_AVAILABLE, MB_OK | MB_ICONEXCLAMATION);
  } else if (written < 0) {
    platform::MessageBoxId(IDS_EXPORT_FAILED, FormatString(IDS_EXPORT_FAILED, path.toUtf8().constData(), written),
                           MB_OK | MB_ICONSTOP);
  } else {
    platform::MessageBoxId(IDS_EXPORTED, FormatString(IDS_EXPORTED, written, path.toUtf8().constData()), MB_OK);
  }
}

bool CDlgMethodBrowser::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_dialog) {
    if (event->type() == QEvent::Resize) UpdateTitle();
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
      QWidget* focus = QApplication::focusWidget();
      controls::OnHelpInfo(focus, QCursor::pos(), controls::ControlId(focus));
      // F1 is used up here, so the dialog does not handle it a second time. A resize is only
      // observed and goes on to the dialog.
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace velmora::app
