/*
 * Builds the modal options sheet from five Qt pages and connects their widgets to the rules that
 * fill, check and store the values. Widgets are found by number, so the ids used when a page is
 * built, shown and read back must agree. RunOptionsSheet creates the sheet, which opens on the
 * page used last and marks each page as shown when it is first activated. OK checks the shown
 * pages, active one first, and stores them only after all have passed; pages that were not shown
 * are neither checked nor stored. Edits wait in the widgets and in m_values until then, except the
 * PCA range, which writes to the globals at once.
 */
#include "app/options/options_sheet.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "controls/context_help.h"
#include "controls/message_box_dialog.h"
#include "controls/property_sheet.h"
#include "controls/small_controls.h"
#include "controls/small_dialogs.h"
#include "app/frame_services.h"
#include "data/globals.h"
#include "platform/language.h"
#include "platform/qt/help.h"
#include "platform/qt/language_library.h"
#include "platform/qt/qt_ui_services.h"
#include "platform/ui_services.h"

namespace velmora::options {
namespace {

QString Str(UINT id) { return QString::fromStdString(LoadString(id)); }
QString Q(const std::string& s) { return QString::fromStdString(s); }

using controls::Named;
QLineEdit* Edit(QWidget* parent, int id, int width = 90) { return controls::NamedEdit(parent, id, width); }
constexpr auto TextOf = &controls::ItemText;
constexpr auto SetTextOf = &controls::SetItemText;
constexpr auto CheckedOf = &controls::ItemChecked;
constexpr auto SetCheckedOf = &controls::SetItemChecked;

void ShowFieldMessage(COptionsPage* page, int field, UINT message) {
  if (message == IDS_RANGE_INT) {
    // The limits are repeated from the checks: 100 for the pen width, 10 for the component count
    // and the two plot components. A change in CheckDisplayPage or CheckAnalysisPage has to be
    // made here too.
    const int lo = 1, hi = field == 1214 ? 100 : 10;
    platform::MessageBoxId(message, FormatString(message, lo, hi), MB_OK | MB_ICONEXCLAMATION);
  } else {
    platform::MessageBoxId(message, MB_OK | MB_ICONEXCLAMATION);
  }
  // Focus moves only after the message has been closed, so the user lands in the field to correct.
  if (QWidget* w = page->Item(field)) w->setFocus();
}

// Repaints every open diagram window without erasing.
void RepaintDiagramWindows() {
  // Each top-level window is searched for one QMdiArea; windows without one are passed over.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* mdi = w->findChild<QMdiArea*>())
      for (QMdiSubWindow* sub : mdi->subWindowList()) platform::qt::Repaint(sub, true);
}

QString SaveFileName(QWidget* parent, const QString& title, const QString& filter, const QString& suffix,
                     const QString& folder) {
  QFileDialog dlg(parent, title, folder, filter);
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  // Added by the dialog when the typed name has no extension.
  dlg.setDefaultSuffix(suffix);
  dlg.setOption(QFileDialog::ReadOnly, false);
  // A cancelled dialog yields an empty string, which callers take as no change.
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
  return dlg.selectedFiles().first();
}

QString FolderOrProgramDir(const QString& path) {
  const QFileInfo info(path);
  // Only the folder has to exist, not the file: a path to a result file still to be written opens
  // its folder.
  if (!path.isEmpty() && info.dir().exists()) return info.dir().path();
  return Q(g_szProgramDir);
}

CPropDisplay::ColourChooser& Chooser() {
  // One chooser serves the whole process and stays in force for later sheets. It starts out empty,
  // in which case OnColour uses QColorDialog.
  static CPropDisplay::ColourChooser chooser;
  return chooser;
}

}  // namespace

// ---- Page base ----

COptionsPage::COptionsPage(UINT templateId, const char* helpTopic) : m_helpTopic(helpTopic) {
  setObjectName(QStringLiteral("page_%1").arg(templateId));
  setProperty("helpTopic", QString::fromLatin1(helpTopic));
  // The page filters its own events: a key press that the focused child ignores travels up to the
  // page and is seen in eventFilter.
  installEventFilter(this);
}

// Searches nested group boxes as well and returns null when the page has no such item.
QWidget* COptionsPage::Item(int id) const { return findChild<QWidget*>(platform::DialogItemName(id)); }

bool COptionsPage::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
    QWidget* focus = QApplication::focusWidget();
    // Help is given only for a control inside this page. Returning true ends the handling, so F1
    // is not passed on again.
    if (focus && isAncestorOf(focus)) {
      controls::OnHelpInfo(focus, QCursor::pos(), controls::ControlId(focus));
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ---- Analysis page ----

CPropZiradezi::CPropZiradezi() : COptionsPage(353, "idh_parameter_training.html") {
  auto* root = new QVBoxLayout(this);
  auto* pattern = new QGroupBox(Str(4368), this);
  auto* pg = new QGridLayout(pattern);
  auto* procedure = Named(new QComboBox(pattern), 1411);
  // The item position is the stored procedure number, so the order matters: 0 derives the time
  // range and 4 asks for a threshold.
  for (UINT id = 4369; id <= 4373; ++id) procedure->addItem(Str(id));
  pg->addWidget(procedure, 0, 0, 1, 4);
  pg->addWidget(new QLabel(Str(3038), pattern), 1, 0);
  pg->addWidget(Edit(pattern, 1234), 1, 1);
  pg->addWidget(new QLabel(Str(3040), pattern), 1, 2);
  pg->addWidget(Edit(pattern, 1236), 1, 3);
  pg->addWidget(new QLabel(Str(4374), pattern), 2, 0);
  pg->addWidget(Edit(pattern, 1237), 2, 1);
  pg->addWidget(new QLabel(Str(4375), pattern), 2, 2);
  pg->addWidget(Edit(pattern, 1235), 2, 3);
  root->addWidget(pattern);

  auto* classifier = new QGroupBox(Str(4382), this);
  auto* cg = new QGridLayout(classifier);
  cg->addWidget(new QLabel(Str(3078), classifier), 0, 0);
  cg->addWidget(Edit(classifier, 1123), 0, 1);
  cg->addWidget(new QLabel(Str(3053), classifier), 0, 2);
  cg->addWidget(Edit(classifier, 1233), 0, 3);
  cg->addWidget(new QLabel(Str(4365), classifier), 1, 0);
  cg->addWidget(Edit(classifier, 140), 1, 1);
  cg->addWidget(new QLabel(Str(4366), classifier), 1, 2);
  cg->addWidget(Edit(classifier, 1131), 1, 3);
  cg->addWidget(Named(new QRadioButton(Str(4376), classifier), 1271), 2, 0, 1, 2);
  cg->addWidget(Named(new QRadioButton(Str(4377), classifier), 1272), 2, 2, 1, 2);
  cg->addWidget(Named(new QCheckBox(Str(4378), classifier), 1270), 3, 0, 1, 4);
  cg->addWidget(Named(new QCheckBox(Str(4367), classifier), 1408), 4, 0, 1, 4);
  cg->addWidget(new QLabel(Str(4383), classifier), 5, 0);
  m_substances = Named(new controls::CCheckComboBox(classifier), 1013);
  cg->addWidget(m_substances, 5, 1);
  auto* type = Named(new QComboBox(classifier), 1014);
  // The item position is the stored type plus 1; reordering the texts would change what existing
  // methods mean.
  for (UINT id : {271u, 439u, 444u, 441u, 443u, 446u, 4355u, 4356u, 4357u, 448u}) type->addItem(Str(id));
  cg->addWidget(type, 5, 2, 1, 2);
  root->addWidget(classifier);

  auto* files = new QGroupBox(Str(4418), this);
  auto* fg = new QGridLayout(files);
  auto fileRow = [&](int row, int check, UINT text, int edit, int browse) {
    // A check id of 0 makes a row with a plain label, used for the file that has no switch.
    if (check) fg->addWidget(Named(new QCheckBox(Str(text), files), check), row, 0);
    else fg->addWidget(new QLabel(Str(text), files), row, 0);
    auto* e = Named(new QLineEdit(files), edit);
    fg->addWidget(e, row, 1);
    auto* b = Named(new QPushButton(Str(4384), files), browse);
    // Buttons in a dialog are auto-default, so without this Enter in a text field could open a
    // file dialog.
    b->setAutoDefault(false);
    fg->addWidget(b, row, 2);
    return b;
  };
  QPushButton* report = fileRow(0, 1342, 4379, 1098, 1028);
  QPushButton* result = fileRow(1, 1341, 4380, 1335, 1029);
  QPushButton* pls = fileRow(2, 0, 4381, 1336, 1030);
  root->addWidget(files);
  root->addStretch(1);

  // The activated signal comes from the user's choice and not from setCurrentIndex, so filling the
  // page does not open the threshold dialog.
  connect(procedure, qOverload<int>(&QComboBox::activated), this, [this](int p) { OnProcedureChanged(p); });
  for (int id : {1234, 1236})
    connect(findChild<QLineEdit*>(platform::DialogItemName(id)), &QLineEdit::editingFinished, this,
            [this] { OnRangeFieldLeft(); });
  // The bits are those StoreAnalysisPage tests. textEdited is raised by typing and not by setText,
  // so filling the page marks nothing as changed.
  const std::pair<int, int> masks[] = {{1131, 0x10}, {1123, 0x20}, {1098, 0x40}, {1233, 0x80}};
  for (const auto& [id, bit] : masks)
    connect(findChild<QLineEdit*>(platform::DialogItemName(id)), &QLineEdit::textEdited, this,
            [this, bit = bit] { m_values.changed |= bit; });
  connect(findChild<QCheckBox*>(platform::DialogItemName(1342)), &QCheckBox::toggled, this, [this](bool on) {
    // Values does not read this box, so its state has to be kept in m_values here.
    m_values.writeReport = on ? 1 : 0;
    Item(1098)->setEnabled(on);
    Item(1028)->setEnabled(on);
  });
  connect(findChild<QCheckBox*>(platform::DialogItemName(1341)), &QCheckBox::toggled, this, [this](bool on) {
    Item(1335)->setEnabled(on);
    Item(1029)->setEnabled(on);
  });
  connect(report, &QPushButton::clicked, this, [this] {
    const QString path = SaveFileName(this, Str(131), QStringLiteral("*.dfa"), QStringLiteral("dfa"),
                                      FolderOrProgramDir(Q(TextOf(this, 1335))));
    if (path.isEmpty()) return;
    SetTextOf(this, 1098, path.toStdString());
    // Text set by the program raises no textEdited, so the bit is set by hand; otherwise
    // StoreAnalysisPage would drop the chosen path.
    m_values.changed |= 0x40;
  });
  const QString vezFilter = LoadString(128) == "german" ? QStringLiteral("Ergebnisse (*.vez);;Alle Dateien (*.*)")
                                                         : QStringLiteral("Results (*.vez);;All Files (*.*)");
  // Sets no change bit, since neither of these two paths depends on one when stored. The filter is
  // captured by value because the handlers outlive the constructor.
  auto vez = [this, vezFilter](int edit) {
    const QString path =
        SaveFileName(this, Str(246), vezFilter, QStringLiteral("vez"), FolderOrProgramDir(Q(TextOf(this, edit))));
    if (!path.isEmpty()) SetTextOf(this, edit, path.toStdString());
  };
  connect(result, &QPushButton::clicked, this, [vez] { vez(1335); });
  connect(pls, &QPushButton::clicked, this, [vez] { vez(1336); });
}

// Filling the page resets an unusable DFA probability, so it waits until
// the page is shown.
void CPropZiradezi::OnFirstShown() {
  m_values = FillAnalysisPage();
  Show(m_values);
}

void CPropZiradezi::Show(const AnalysisValues& v) {
  SetTextOf(this, 140, v.dfaComponents);
  SetTextOf(this, 1233, v.maxDistance);
  SetTextOf(this, 1234, v.first);
  SetTextOf(this, 1236, v.last);
  SetTextOf(this, 1237, v.offset);
  SetTextOf(this, 1235, v.range);
  SetCheckedOf(this, 1408, v.gg0 > 0);
  findChild<QComboBox*>(platform::DialogItemName(1411))->setCurrentIndex(v.procedure);
  // Setting the combo box above does not run OnProcedureChanged, so the two derived fields are
  // locked here for procedure 0.
  Item(1237)->setEnabled(v.procedure != 0);
  Item(1235)->setEnabled(v.procedure != 0);
  SetTextOf(this, 1123, v.knn);
  SetTextOf(this, 1131, v.dfaProbability);
  SetTextOf(this, 1098, v.reportFile);
  // The radio buttons form a pair: 1 selects 1272, and other values select 1271.
  SetCheckedOf(this, v.koVar == 1 ? 1272 : 1271, true);
  SetCheckedOf(this, 1270, v.stddevClass == 1);
  SetCheckedOf(this, 1342, v.writeReport != 0);
  // The box raises toggled only when its state changes, so the enabled state is set explicitly for
  // the case where it already matched.
  Item(1098)->setEnabled(v.writeReport != 0);
  Item(1028)->setEnabled(v.writeReport != 0);
  SetCheckedOf(this, 1341, v.writeResult);
  SetTextOf(this, 1335, v.resultFile);
  Item(1335)->setEnabled(v.writeResult);
  Item(1029)->setEnabled(v.writeResult);
  auto* type = findChild<QComboBox*>(platform::DialogItemName(1014));
  if (v.recognition) {
    m_substances->clear();
    // Item i stands for bit i of the mask, starting with name 0: mask 5 checks items 0 and 2.
    // Items from 32 on have no bit and stay unchecked.
    for (int i = 0; i <= g_nSubstances && i < static_cast<int>(g_SubstanceNames.size()); ++i) {
      m_substances->AddString(Q(g_SubstanceNames[static_cast<std::size_t>(i)]));
      m_substances->SetCheck(i, i < 32 && ((v.autoRecMask >> i) & 1));
    }
    type->setCurrentIndex(v.recognitionItem);
  }
  // While disabled, these two controls are not read back; Values keeps the mask and type that were
  // filled in.
  m_substances->setEnabled(v.recognition);
  type->setEnabled(v.recognition);
  if (!v.plsResultFile.empty()) SetTextOf(this, 1336, v.plsResultFile);
}

AnalysisValues CPropZiradezi::Values() const {
  // Starting from m_values carries over what has no readable widget here: the threshold, the
  // change bits, the report switch and the recognition state.
  AnalysisValues v = m_values;
  v.dfaComponents = TextOf(this, 140);
  v.maxDistance = TextOf(this, 1233);
  v.first = TextOf(this, 1234);
  v.last = TextOf(this, 1236);
  v.offset = TextOf(this, 1237);
  v.range = TextOf(this, 1235);
  v.gg0 = CheckedOf(this, 1408) ? 1 : 0;
  v.procedure = findChild<QComboBox*>(platform::DialogItemName(1411))->currentIndex();
  v.knn = TextOf(this, 1123);
  v.dfaProbability = TextOf(this, 1131);
  v.reportFile = TextOf(this, 1098);
  v.koVar = CheckedOf(this, 1272) ? 1 : 0;
  v.stddevClass = CheckedOf(this, 1270) ? 1 : 0;
  v.writeResult = CheckedOf(this, 1341);
  v.resultFile = TextOf(this, 1335);
  v.plsResultFile = TextOf(this, 1336);
  if (v.recognition) {
    int mask = 0;
    // The reverse of the loop in Show: checked items 0 and 2 give mask 5.
    for (int i = 0; i < m_substances->count() && i < 32; ++i)
      if (m_substances->GetCheck(i)) mask |= 1 << i;
    v.autoRecMask = mask;
    v.recognitionItem = findChild<QComboBox*>(platform::DialogItemName(1014))->currentIndex();
  }
  return v;
}

// Runs when a range field is left and again before checking and storing. If first or last does not
// parse, DeriveTimeRange changes nothing and the texts are written back as they were.
void CPropZiradezi::OnRangeFieldLeft() {
  AnalysisValues v = Values();
  if (v.procedure != 0) return;
  DeriveTimeRange(v);
  SetTextOf(this, 1235, v.range);
  SetTextOf(this, 1237, v.offset);
}

void CPropZiradezi::OnProcedureChanged(int procedure) {
  Item(1237)->setEnabled(procedure != 0);
  Item(1235)->setEnabled(procedure != 0);
  // Going back to procedure 0 replaces whatever range and offset were typed under another
  // procedure.
  if (procedure == 0) OnRangeFieldLeft();
  if (procedure == 4) {
    // The dialog works on m_values through the pointer, so Values passes the threshold on to
    // StoreAnalysisPage.
    controls::CDlgTextField dlg(&m_values.threshold, this);
    dlg.DoModal();
  }
}

int CPropZiradezi::Check() {
  // The range is derived again first, so the check judges a range that fits the current first and
  // last even if no field was left since the last edit.
  OnRangeFieldLeft();
  UINT message = 0;
  const int field = CheckAnalysisPage(Values(), &message);
  if (field) ShowFieldMessage(this, field, message);
  return field;
}

void CPropZiradezi::OnOK() {
  OnRangeFieldLeft();
  StoreAnalysisPage(Values());
}

// ---- Preprocessing page ----

CPropNorm::CPropNorm() : COptionsPage(345, "idh_parameter_norming.html") {
  auto* root = new QVBoxLayout(this);
  auto* entry = Named(new QComboBox(this), 1011);
  // The position is the entry number that NormCodeIndex maps to a code, so the order must stay in
  // step with it.
  for (UINT id : {439u, 444u, 441u, 446u, 4355u, 4356u, 448u}) entry->addItem(Str(id));
  auto* top = new QFormLayout;
  top->addRow(Str(4385), entry);
  root->addLayout(top);
  auto* steps = new QHBoxLayout;
  // Texts of buttons 0 to 5, in the order NormByteForButton expects.
  const UINT texts[] = {137, 3042, 3044, 3043, 3045, 4387};
  for (int k = 0; k < 4; ++k) {
    auto* box = new QGroupBox(Q(FormatString(4386, k + 1)), this);
    auto* col = new QVBoxLayout(box);
    // One group for each step keeps the choice exclusive within that step.
    m_groups[k] = new QButtonGroup(this);
    for (int b = 0; b < 6; ++b) {
      // Six ids per step: step 1 has 1447 to 1452 and step 4 has 1465 to 1470. The channel boxes
      // start right after, at 1472.
      auto* radio = Named(new QRadioButton(Str(texts[b]), box), 1447 + 6 * k + b);
      m_groups[k]->addButton(radio, b);
      col->addWidget(radio);
      // clicked does not fire when ShowEntry checks a button, so merely looking at an entry leaves
      // its code untouched.
      connect(radio, &QRadioButton::clicked, this, [this] { OnStepClicked(); });
    }
    steps->addWidget(box);
  }
  root->addLayout(steps);
  root->addStretch(1);
  m_values = FillNormPage();
  entry->setCurrentIndex(m_values.entry);
  connect(entry, qOverload<int>(&QComboBox::activated), this, [this](int e) { OnEntryChanged(e); });
  ShowEntry();
}

void CPropNorm::ShowEntry() {
  ShowNormEntry(m_values);
  const DWORD mask = NormAllowedMask(m_values.entry);
  for (int k = 0; k < 4; ++k) {
    // NormButtonEnabled counts steps from 1, hence k + 1.
    for (int b = 0; b < 6; ++b) m_groups[k]->button(b)->setEnabled(NormButtonEnabled(mask, k + 1, b));
    // A disabled button can still be checked, so the stored choice stays visible even where the
    // mask allows no change.
    if (QAbstractButton* chosen = m_groups[k]->button(m_values.steps[k])) chosen->setChecked(true);
  }
}

void CPropNorm::OnEntryChanged(int entry) {
  // Nothing has to be saved for the entry being left, because OnStepClicked packs its code after
  // each click.
  m_values.entry = entry;
  ShowEntry();
}

void CPropNorm::OnStepClicked() {
  // One click repacks all four steps. A step without a checked button reports -1 and becomes byte
  // 0, as does a byte that was shown as button 0 for want of a match.
  for (int k = 0; k < 4; ++k) m_values.steps[k] = m_groups[k]->checkedId();
  TakeNormCode(m_values);
}

// Stores the codes of all entries, not just the one on display.
void CPropNorm::OnOK() { StoreNormPage(m_values); }

// ---- Channels page ----

CPropAnalyseChannels::CPropAnalyseChannels() : COptionsPage(347, "idh_parameter_sensors.html") {
  auto* root = new QGridLayout(this);
  // The count is kept so that OnOK stores exactly the rows offered here, even if the global
  // changes while the sheet is open.
  m_nRows = ChannelRows();
  QFont mono = font();
  // ChannelLabel pads its parts with blanks, which line up only in a font of fixed width.
  mono.setFamily(QStringLiteral("Liberation Mono"));
  for (int c = 1; c <= 18; ++c) {
    auto* box = Named(new QCheckBox(this), 1471 + c);
    box->setFont(mono);
    m_checks[c - 1] = box;
    // Two columns of nine: channel 9 ends the first, and channel 10 starts the second at row 0.
    root->addWidget(box, (c - 1) % 9, (c - 1) / 9);
    if (c <= m_nRows) {
      box->setText(Q(ChannelLabel(c)));
      box->setChecked(g_Method.m_bChannels[c - 1] != 0);
    } else {
      // Boxes without a channel are created but hidden, and OnOK does not read them.
      box->hide();
    }
  }
  root->setRowStretch(9, 1);
}

void CPropAnalyseChannels::OnOK() {
  bool checked[18] = {};
  for (int c = 0; c < m_nRows; ++c) checked[c] = m_checks[c]->isChecked();
  StoreChannels(checked, m_nRows);
}

// ---- Diagram page ----

namespace {
// The ids do not run in sequence, so the row is looked up: row 0 is 1072 and row 1 is 1082. The
// page uses the first 18.
constexpr int kPolarIds[] = {1072, 1082, 1083, 1084, 1085, 1086, 1087, 1088, 1089, 1073,
                             1074, 1075, 1076, 1077, 1078, 1079, 1080, 1081, 1090, 1091};
constexpr int kG0Ids[] = {1054, 1064, 1065, 1066, 1067, 1068, 1069, 1070, 1071, 1055};
}  // namespace

CPropDiagram::CPropDiagram() : COptionsPage(343, "idh_windows_presentation.html") {
  m_values = FillDiagramPage();
  auto* root = new QHBoxLayout(this);
  auto* rows = new QGroupBox(this);
  auto* grid = new QGridLayout(rows);
  grid->addWidget(new QLabel(Str(4388), rows), 0, 0);
  grid->addWidget(new QLabel(Str(4389), rows), 0, 1);
  grid->addWidget(new QLabel(Str(4390), rows), 0, 2);
  // All 18 rows are built so that each id exists; those beyond the channel count are hidden below.
  // Rows count from 0, the sensor arrays from 1.
  for (int r = 0; r < kDiagramRows; ++r) {
    const int c = r + 1;
    const int number = g_pSensorChannel ? g_pSensorChannel->GetAt(c) : c;
    const std::string name = g_pMessSensorName ? g_pMessSensorName->GetString(c) : std::string();
    auto* drawn = Named(new QCheckBox(Q(platform::StringFormat("%d-%s", number, name.c_str())), rows), 1490 + r);
    auto* polar = Named(new QCheckBox(rows), kPolarIds[r]);
    grid->addWidget(drawn, r + 1, 0);
    grid->addWidget(polar, r + 1, 1);
    drawn->setChecked(m_values.drawn[r]);
    polar->setChecked(m_values.polar[r]);
    drawn->setVisible(r < m_values.rows);
    polar->setVisible(r < m_values.rows);
    if (r < 10) {
      auto* g0 = Named(new QCheckBox(rows), kG0Ids[r]);
      g0->setChecked(m_values.g0[r]);
      grid->addWidget(g0, r + 1, 2);
    }
  }
  root->addWidget(rows);
  auto* right = new QVBoxLayout;
  auto* form = new QFormLayout;
  form->addRow(Str(4391), Edit(this, 1121));
  form->addRow(Str(4392), Edit(this, 1122));
  form->addRow(Str(4393), Edit(this, 1126));
  form->addRow(Str(4394), Edit(this, 1127));
  form->addRow(Str(4395), Edit(this, 1142));
  right->addLayout(form);
  right->addWidget(Named(new QCheckBox(Str(4396), this), 1274));
  right->addWidget(Named(new QCheckBox(Str(4397), this), 1275));
  right->addStretch(1);
  root->addLayout(right, 1);

  SetTextOf(this, 1121, m_values.xPoints);
  SetTextOf(this, 1122, m_values.yPoints);
  SetTextOf(this, 1126, m_values.yMax);
  SetTextOf(this, 1127, m_values.yMin);
  SetTextOf(this, 1142, m_values.width);
  SetCheckedOf(this, 1274, m_values.gridX != 0);
  SetCheckedOf(this, 1275, m_values.gridY != 0);
  // These bits must match the tests in CheckDiagramPage and StoreDiagramPage. Only typing sets
  // them, so a value shown clamped is not taken for an edit.
  const std::pair<int, int> masks[] = {{1121, 1}, {1122, 2}, {1126, 4}, {1127, 8}, {1142, 16}};
  for (const auto& [id, bit] : masks)
    connect(findChild<QLineEdit*>(platform::DialogItemName(id)), &QLineEdit::textEdited, this,
            [this, bit = bit] { m_values.changed |= bit; });
  m_values.changed = 0;
}

DiagramValues CPropDiagram::Values() const {
  // The copy brings along the row count and the change bits, which no widget holds.
  DiagramValues v = m_values;
  for (int r = 0; r < v.rows; ++r) {
    v.drawn[r] = CheckedOf(this, 1490 + r);
    v.polar[r] = CheckedOf(this, kPolarIds[r]);
  }
  for (int r = 0; r < 10; ++r) v.g0[r] = CheckedOf(this, kG0Ids[r]);
  v.xPoints = TextOf(this, 1121);
  v.yPoints = TextOf(this, 1122);
  v.yMax = TextOf(this, 1126);
  v.yMin = TextOf(this, 1127);
  v.width = TextOf(this, 1142);
  v.gridX = CheckedOf(this, 1274) ? 1 : 0;
  v.gridY = CheckedOf(this, 1275) ? 1 : 0;
  return v;
}

int CPropDiagram::Check() {
  UINT message = 0;
  const int field = CheckDiagramPage(Values(), &message);
  if (field) ShowFieldMessage(this, field, message);
  return field;
}

void CPropDiagram::OnOK() {
  // False means only that the width was refused; the rest is already stored, so the message does
  // not keep the sheet open.
  if (!StoreDiagramPage(Values())) platform::MessageBoxId(IDS_WIDTH_IN_ANALYSIS, MB_OK | MB_ICONEXCLAMATION);
  RepaintDiagramWindows();
}

// ---- Display page ----

void CPropDisplay::SetColourChooser(ColourChooser chooser) { Chooser() = std::move(chooser); }

CPropDisplay::CPropDisplay() : COptionsPage(349, "idh_windows_presentation.html#surface") {
  m_values = FillDisplayPage();
  // Element i - 1 of the copy is table entry i, and OnOK applies the same shift. Working on a copy
  // lets Cancel leave the table alone.
  for (int i = 1; i <= std::max(g_nSubstances, g_PcaColours.GetUpperBound()); ++i)
    m_classColours.push_back(g_PcaColours.GetAt(i));
  auto* root = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  auto* form = new QFormLayout;
  // Line width, font size and dot size have spin controls beside them.
  auto spun = [this](int edit, int spin, int lower, int upper) {
    auto* row = new QHBoxLayout;
    QLineEdit* buddy = Edit(this, edit);
    auto* arrows = Named(new controls::CSpinButtonCtrl(this), spin);
    arrows->SetBuddy(buddy);
    arrows->SetRange(lower, upper);
    row->addWidget(buddy);
    row->addWidget(arrows);
    row->addStretch(1);
    return row;
  };
  // The arrows run up to 20, while CheckDisplayPage accepts typed widths up to 100.
  form->addRow(Str(4398), spun(1214, 1559, 1, 20));
  form->addRow(Str(4401), spun(1120, 1560, 6, 100));
  form->addRow(Str(4399), Edit(this, 1112));
  form->addRow(Str(4400), Edit(this, 1113));
  form->addRow(Str(4402), spun(1137, 1561, 1, 10));
  left->addLayout(form);
  auto* range = new QGroupBox(this);
  auto* rg = new QGridLayout(range);
  rg->addWidget(Named(new QRadioButton(Str(4403), range), 1268), 0, 0, 1, 4);
  rg->addWidget(Named(new QRadioButton(Str(4404), range), 1269), 1, 0, 1, 4);
  const UINT rangeLabels[] = {4405, 4406, 4407, 4408};
  for (int i = 0; i < 4; ++i) {
    // Two bounds to a row, label before field: index 0 goes to columns 0 and 1 of row 2, index 3
    // to columns 2 and 3 of row 3.
    rg->addWidget(new QLabel(Str(rangeLabels[i]), range), 2 + i / 2, (i % 2) * 2);
    rg->addWidget(Edit(range, 1143 + i, 70), 2 + i / 2, (i % 2) * 2 + 1);
  }
  left->addWidget(range);
  for (const auto& [id, text] : {std::pair{1179, 4409u}, {1105, 4410u}, {1106, 4411u}, {1344, 4412u}, {1573, 4413u}})
    left->addWidget(Named(new QCheckBox(Str(text), this), id));
  left->addStretch(1);
  root->addLayout(left);

  auto* colours = new QVBoxLayout;
  auto* channels = Named(new QListWidget(this), 1216);
  for (int c = 1; c <= std::min(g_nChannels, 19); ++c) channels->addItem(Q(FormatString(4202, c)));
  auto* classes = Named(new QListWidget(this), 1217);
  for (int i = 1; i <= g_nSubstances && i < static_cast<int>(g_SubstanceNames.size()); ++i)
    classes->addItem(Q(g_SubstanceNames[static_cast<std::size_t>(i)]));
  // A first selection gives PaintSamples and the colour buttons a row to work on; an empty list
  // stays at -1.
  channels->setCurrentRow(0);
  classes->setCurrentRow(0);
  colours->addWidget(channels);
  auto* channelButton = Named(new QPushButton(Str(4414), this), 1045);
  colours->addWidget(channelButton);
  colours->addWidget(classes);
  auto* classButton = Named(new QPushButton(Str(4415), this), 1046);
  colours->addWidget(classButton);
  auto* background = Named(new QPushButton(Str(4416), this), 1033);
  colours->addWidget(background);
  root->addLayout(colours, 1);
  for (QPushButton* b : {channelButton, classButton, background}) b->setAutoDefault(false);

  SetTextOf(this, 1214, m_values.penWidth);
  SetTextOf(this, 1112, m_values.compX);
  SetTextOf(this, 1113, m_values.compY);
  SetTextOf(this, 1120, m_values.fontSize);
  SetTextOf(this, 1137, m_values.dotSize);
  for (int i = 0; i < 4; ++i) {
    SetTextOf(this, 1143 + i, m_values.range[i]);
    // The bounds can be edited only while the fixed range is chosen.
    Item(1143 + i)->setEnabled(m_values.fixedRange);
  }
  SetCheckedOf(this, m_values.fixedRange ? 1269 : 1268, true);
  SetCheckedOf(this, 1179, m_values.ellipses);
  SetCheckedOf(this, 1105, m_values.stdDev);
  SetCheckedOf(this, 1106, m_values.measurementLine);
  SetCheckedOf(this, 1344, m_values.resultFiles);
  Item(1179)->setEnabled(m_values.ellipseChecksEnabled);
  Item(1105)->setEnabled(m_values.ellipseChecksEnabled);
  PaintSamples();

  // The PCA range acts at once.
  for (int id : {1268, 1269})
    connect(findChild<QRadioButton*>(platform::DialogItemName(id)), &QRadioButton::clicked, this, [this, id] {
      // Written to the global immediately, so Cancel does not bring the former choice back.
      g_nPcaRange = id == 1269 ? 1 : 0;
      for (int i = 0; i < 4; ++i) Item(1143 + i)->setEnabled(id == 1269);
    });
  // Connected only after the fields were filled, because textChanged also fires for text set by
  // the program. Connected earlier, filling would write the bounds back rounded to two decimals.
  for (int i = 0; i < 4; ++i)
    connect(findChild<QLineEdit*>(platform::DialogItemName(1143 + i)), &QLineEdit::textChanged, this,
            [i](const QString& t) { ApplyPcaRangeText(i, t.toStdString()); });
  connect(findChild<QLineEdit*>(platform::DialogItemName(1120)), &QLineEdit::textEdited, this,
          [this] { m_values.fontChanged = true; });
  connect(channelButton, &QPushButton::clicked, this, [this] { OnColour(0); });
  connect(classButton, &QPushButton::clicked, this, [this] { OnColour(1); });
  connect(background, &QPushButton::clicked, this, [this] { OnColour(2); });
  connect(channels, &QListWidget::itemDoubleClicked, this, [this] { OnColour(0); });
  connect(classes, &QListWidget::itemDoubleClicked, this, [this] { OnColour(1); });
  connect(channels, &QListWidget::currentRowChanged, this, [this] { PaintSamples(); });
  connect(classes, &QListWidget::currentRowChanged, this, [this] { PaintSamples(); });
  m_values.fontChanged = false;
}

void CPropDisplay::PaintSamples() {
  auto paint = [this](int id, const QColor& c) {
    if (auto* b = findChild<QPushButton*>(platform::DialogItemName(id)))
      b->setStyleSheet(QStringLiteral("background-color: %1; color: %2")
                           .arg(c.name(), c.lightness() < 128 ? QStringLiteral("white") : QStringLiteral("black")));
  };
  const int row = findChild<QListWidget*>(platform::DialogItemName(1216))->currentRow();
  // Line i is channel i + 1, whose colour is entry i + 1 of the table.
  if (row >= 0 && row + 1 < 20) {
    // The mask keeps each part within 0 to 255; QColor treats other values as invalid.
    const int* c = m_values.channelColours[row + 1];
    paint(1045, QColor(c[0] & 0xFF, c[1] & 0xFF, c[2] & 0xFF));
  }
  const int cls = findChild<QListWidget*>(platform::DialogItemName(1217))->currentRow();
  if (cls >= 0 && cls < static_cast<int>(m_classColours.size())) {
    const DWORD v = m_classColours[static_cast<std::size_t>(cls)];
    // Class colours are packed with red in the lowest byte: 0x000000FF is pure red and 0x00FF0000
    // pure blue.
    paint(1046, QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF));
  }
  paint(1033, QColor(m_values.background[0] & 0xFF, m_values.background[1] & 0xFF, m_values.background[2] & 0xFF));
}

void CPropDisplay::OnColour(int which) {
  // Exactly one of the two pointers gets set: rgb for a channel or the background, packed for a
  // class. Both lead into the page's own copies, not to the globals.
  int* rgb = nullptr;
  DWORD* packed = nullptr;
  if (which == 0) {
    const int row = findChild<QListWidget*>(platform::DialogItemName(1216))->currentRow();
    if (row < 0 || row + 1 >= 20) return;
    rgb = m_values.channelColours[row + 1];
  } else if (which == 1) {
    const int row = findChild<QListWidget*>(platform::DialogItemName(1217))->currentRow();
    if (row < 0) return;
    // A class without a colour yet starts as black. The pointer is taken after the resize, which
    // may move the elements.
    if (row >= static_cast<int>(m_classColours.size())) m_classColours.resize(static_cast<std::size_t>(row) + 1, 0);
    packed = &m_classColours[static_cast<std::size_t>(row)];
  } else {
    rgb = m_values.background;
  }
  const QColor initial = rgb ? QColor(rgb[0] & 0xFF, rgb[1] & 0xFF, rgb[2] & 0xFF)
                             : QColor(*packed & 0xFF, (*packed >> 8) & 0xFF, (*packed >> 16) & 0xFF);
  const QColor chosen = Chooser() ? Chooser()(this, initial) : QColorDialog::getColor(initial, this);
  // A cancelled colour dialog returns an invalid colour, and the old one stays.
  if (!chosen.isValid()) return;
  if (rgb) {
    rgb[0] = chosen.red();
    rgb[1] = chosen.green();
    rgb[2] = chosen.blue();
  } else {
    *packed = static_cast<DWORD>(chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16));
  }
  PaintSamples();
}

DisplayValues CPropDisplay::Values() const {
  // Colours and the font flag come from m_values, where OnColour and the edit handler keep them.
  // The range texts are not read again, as ApplyPcaRangeText has already stored them.
  DisplayValues v = m_values;
  v.penWidth = TextOf(this, 1214);
  v.compX = TextOf(this, 1112);
  v.compY = TextOf(this, 1113);
  v.fontSize = TextOf(this, 1120);
  v.dotSize = TextOf(this, 1137);
  v.ellipses = CheckedOf(this, 1179);
  v.stdDev = CheckedOf(this, 1105);
  v.measurementLine = CheckedOf(this, 1106);
  v.resultFiles = CheckedOf(this, 1344);
  v.forgetAnswers = CheckedOf(this, 1573);
  return v;
}

int CPropDisplay::Check() {
  UINT message = 0;
  const int field = CheckDisplayPage(Values(), &message);
  if (field) ShowFieldMessage(this, field, message);
  return field;
}

void CPropDisplay::OnOK() {
  const DisplayValues v = Values();
  // Covers the channel and background colours; the class colours are not in DisplayValues and are
  // written by the loop below.
  StoreDisplayPage(v);
  // Element 0 goes to entry 1, undoing the shift made in the constructor. Entry 0 is not written.
  for (std::size_t i = 0; i < m_classColours.size(); ++i)
    g_PcaColours.SetAtGrow(static_cast<int>(i) + 1, m_classColours[i]);
  if (v.forgetAnswers) controls::CMessageBoxDialog::ResetMessageBoxes();
  RepaintDiagramWindows();
}

// ---- Sheet ----

COptionsPropSheet::COptionsPropSheet(QWidget* parent) : m_parent(parent) {}

COptionsPropSheet::~COptionsPropSheet() = default;

COptionsPage* COptionsPropSheet::Page(int index) const { return index >= 0 && index < 5 ? m_pages[index] : nullptr; }
// Null until Create has run.
QDialog* COptionsPropSheet::Dialog() const { return m_sheet ? m_sheet->Dialog() : nullptr; }
int COptionsPropSheet::Result() const { return m_sheet ? m_sheet->Result() : 0; }

void COptionsPropSheet::Create() {
  // A second call does nothing, so a caller may create the sheet, choose a page and then run
  // DoModal on the same one.
  if (m_sheet) return;
  m_sheet = std::make_unique<controls::CPropertySheet>(m_parent, Str(IDS_OPTIONS), QStringLiteral("sheet_102"));
  // The position is the page number used by SetActivePage, by the titles below and by the
  // remembered last page, so the order of all of them must agree.
  m_pages[0] = new CPropZiradezi;
  m_pages[1] = new CPropNorm;
  m_pages[2] = new CPropAnalyseChannels;
  m_pages[3] = new CPropDiagram;
  m_pages[4] = new CPropDisplay;
  const UINT titles[] = {4360, 4361, 4362, 4363, 4364};
  for (int i = 0; i < 5; ++i) m_sheet->AddPage(m_pages[i], Str(titles[i]));
  m_sheet->onOK = [this] { OnOK(); };
  // Connected before Open, so that an activation raised while opening is not missed.
  connect(m_sheet.get(), &controls::CPropertySheet::PageActivated, this, [](QWidget* page) {
    auto* p = qobject_cast<COptionsPage*>(page);
    // Only the first activation counts. Coming back to a page must not fill it again, or the edits
    // made there would be lost.
    if (!p || p->m_bShown) return;
    p->m_bShown = true;
    p->OnFirstShown();
  });
  // The page is remembered after Cancel as well as after OK; a negative index leaves the old one.
  connect(m_sheet.get(), &controls::CPropertySheet::Finished, this,
          [](int last) { if (last >= 0) g_nLastOptionsPage = last; });
  m_sheet->Open(g_nLastOptionsPage);
}

void COptionsPropSheet::SetActivePage(int index) {
  if (m_sheet) m_sheet->SetActivePage(index);
}

int COptionsPropSheet::ActiveIndex() const { return m_sheet ? m_sheet->ActiveIndex() : -1; }

int COptionsPropSheet::DoModal() {
  // Makes sure m_sheet exists before it is used in the next line.
  Create();
  return m_sheet->Exec();
}

bool COptionsPropSheet::OnOK() {
  // The active page first, then every other page shown: a failing field
  // keeps the sheet open on its page.
  std::vector<COptionsPage*> order{m_pages[ActiveIndex()]};
  // The other pages follow in tab order, without repeating the active one.
  for (COptionsPage* p : m_pages)
    if (p != order.front()) order.push_back(p);
  for (COptionsPage* p : order) {
    // The analysis page fills itself only when first shown; storing it unseen would overwrite the
    // method with empty defaults.
    if (!p->m_bShown) continue;
    // Check has already shown the message and set the focus, so only its page has to be brought to
    // the front.
    if (p->Check()) {
      m_sheet->SetActivePage(m_sheet->IndexOf(p));
      return false;
    }
  }
  // A separate pass, so that nothing is stored from the first pages when a later one fails its
  // check.
  for (COptionsPage* p : m_pages)
    if (p->m_bShown) p->OnOK();
  m_sheet->Finish(IDOK);
  return true;
}

// Stores nothing, but PCA range changes already made remain in force.
void COptionsPropSheet::OnCancel() { m_sheet->Finish(IDCANCEL); }

bool RunOptionsSheet(QWidget* frame) {
  COptionsPropSheet sheet(frame);
  const bool ok = sheet.DoModal() == IDOK;
  if (ok) {
    // This box is not run; it is created only so that its ResetMessageBox can be called.
    controls::CMessageBoxDialog box(frame, QString(), QString(), 0x01000040, 359);
    box.ResetMessageBox();
  }
  // Also needed after Cancel, because the PCA range may have changed while the sheet was open.
  RepaintDiagramWindows();
  return ok;
}

}  // namespace velmora::options
