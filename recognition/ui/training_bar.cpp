/*
 * Adds a class box and a value box to the training tool bar and keeps the value table window that
 * goes with them. The list contents and the decision whether a pattern may be added come from
 * m_rules; the code here moves texts between it and the widgets. Create has to run once the bar
 * has its buttons, and the other methods test for the widgets they use.
 */
#include "recognition/ui/training_bar.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QToolBar>

#include "controls/small_controls.h"
#include "data/globals.h"
#include "platform/ui_services.h"
#include "recognition/ui/value_table_dialog.h"

namespace velmora::recui {
namespace {

constexpr int IDC_CLASS_COMBO = 114;
constexpr int IDC_VALUE_COMBO = 115;
constexpr int kComboWidth = 150;

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

CTrainingBar::CTrainingBar(QToolBar* bar) : QObject(bar), m_pBar(bar) {}

// Defined where CDlgValueTable is a complete type, which deleting it needs.
CTrainingBar::~CTrainingBar() = default;

bool CTrainingBar::Create() {
  if (!m_pBar) return false;
  m_pBar->setWindowTitle(QStringLiteral("Training"));
  m_pClassCombo = new controls::CHistoryComboBox(m_pBar);
  m_pClassCombo->setObjectName(QStringLiteral("id_%1").arg(IDC_CLASS_COMBO));
  m_pClassCombo->setFixedWidth(kComboWidth);
  m_pValueCombo = new QComboBox(m_pBar);
  m_pValueCombo->setObjectName(QStringLiteral("id_%1").arg(IDC_VALUE_COMBO));
  m_pValueCombo->setEditable(true);
  // Being editable gives the box a line edit; read-only then limits the user to choosing an entry.
  m_pValueCombo->lineEdit()->setReadOnly(true);
  m_pValueCombo->setFixedWidth(kComboWidth);
  // Slots 2 and 3, after the add and end buttons.
  const QList<QAction*> actions = m_pBar->actions();
  // Both boxes go in before the same action, so the class box ends up left of the value box. With
  // two actions or fewer they are appended.
  QAction* before = actions.size() > 2 ? actions[2] : nullptr;
  if (before) {
    m_pBar->insertWidget(before, m_pClassCombo);
    m_pBar->insertWidget(before, m_pValueCombo);
  } else {
    m_pBar->addWidget(m_pClassCombo);
    m_pBar->addWidget(m_pValueCombo);
  }
  // The window works on the table inside m_rules through a pointer, so m_rules must outlive it.
  m_pValueTable = std::make_unique<CDlgValueTable>(&m_rules.m_ValueTable, m_pBar->parentWidget());
  if (!m_pValueTable->CreateWindow()) return false;
  m_pValueTable->ShowRowSelection(false);
  m_pValueTable->SetRows({1});
  m_bShowTable = false;
  return true;
}

int CTrainingBar::FillClassCombo() {
  if (!m_pClassCombo) return 1;
  const CTrainingRules::ClassList list = m_rules.FillClassCombo();
  m_pClassCombo->clear();
  m_pClassCombo->m_nMaxEntries = list.maxEntries;
  // Clears the mark so that OnAddPattern does not take the preset text for a choice of the user.
  m_pClassCombo->m_bChanged = false;
  m_pClassCombo->m_bPlaceholder = list.placeholder;
  for (const std::string& entry : list.entries) m_pClassCombo->addItem(Q(entry));
  m_pClassCombo->setEditText(Q(list.editText));
  return 1;
}

void CTrainingBar::FillValueCombo() {
  if (!m_pValueCombo) return;
  m_pValueCombo->clear();
  for (const std::string& line : m_rules.FillValueCombo()) m_pValueCombo->addItem(Q(line));
  m_pValueCombo->setCurrentIndex(0);
}

void CTrainingBar::OnAddPattern() {
  if (!m_pClassCombo) return;
  const std::string text = m_pClassCombo->currentText().left(30).toStdString();
  // The prompt text is not a class and must not be entered into the list.
  if (text != m_rules.Prompt()) m_pClassCombo->OnEnter();
  // A class already in the list counts as chosen.
  const bool listed = m_pClassCombo->findText(Q(text), Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0 &&
                      !m_pClassCombo->m_bPlaceholder;
  const UINT message = m_rules.AddPattern(text, m_pClassCombo->m_bChanged || listed);
  if (message) platform::MessageBoxId(message, MB_OK | MB_ICONEXCLAMATION);
}

// The analysis runs while training mode is still set. Whether the table is shown is noted before
// it is hidden, as the answer would be lost afterwards.
void CTrainingBar::EndTraining(const std::function<void()>& runAnalysis) {
  if (g_nAnalyseView == 1 && runAnalysis) runAnalysis();
  if (m_pClassCombo) m_pClassCombo->m_bChanged = false;
  g_bTrainingMode = 0;
  m_bShowTable = m_pValueTable && m_pValueTable->IsShown();
  if (m_bShowTable) m_pValueTable->OnHide();
}

void CTrainingBar::SetDescriptors(const CStringArray& names) {
  m_rules.SetDescriptors(names);
  if (m_pValueTable) {
    m_pValueTable->SetRows({1});
    m_pValueTable->FillList();
  }
}

void CTrainingBar::ShowValueTable(int mode) {
  if (!m_pValueTable || !m_pValueTable->Dialog()) return;
  QDialog* dlg = m_pValueTable->Dialog();
  // Mode 0 shows the window, 1 hides it and any other value toggles it: mode 2 hides a visible
  // window.
  const bool show = mode == 0 || (mode != 1 && !dlg->isVisible());
  dlg->setVisible(show);
}

}  // namespace velmora::recui
