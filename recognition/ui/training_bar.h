#pragma once
// The training tool bar: the class of the next pattern (a history combo),
// the values of the sample under the time cursor, and the embedded value
// table with the descriptor values of the next pattern. It fills the
// frame's tool bar 193 (whose buttons add a pattern, end training and show
// the value table) with its two combo boxes.
#include <QObject>
#include <QPointer>
#include <QToolBar>
#include <memory>

#include "recognition/training.h"

class QComboBox;

namespace velmora::controls {
class CHistoryComboBox;
}

namespace velmora::recui {

class CDlgValueTable;

class CTrainingBar : public QObject {
  Q_OBJECT

 public:
  // BAR is the frame's training tool bar; the object lives as long as it.
  explicit CTrainingBar(QToolBar* bar);
  ~CTrainingBar() override;

  // The combo boxes and the value table; false when one cannot be made.
  bool Create();
  int FillClassCombo();
  void FillValueCombo();
  void OnAddPattern();
  // Leaves training mode; RUN_ANALYSIS runs when an analysis is shown.
  void EndTraining(const std::function<void()>& runAnalysis);
  void SetDescriptors(const CStringArray& names);
  // 0 show, 1 hide, anything else toggles.
  void ShowValueTable(int mode);

  bool m_bShowTable = false;
  CTrainingRules& Rules() { return m_rules; }
  controls::CHistoryComboBox* ClassCombo() const { return m_pClassCombo; }
  QComboBox* ValueCombo() const { return m_pValueCombo; }
  CDlgValueTable* ValueTable() const { return m_pValueTable.get(); }
  QToolBar* Bar() const { return m_pBar; }

 private:
  QPointer<QToolBar> m_pBar;
  controls::CHistoryComboBox* m_pClassCombo = nullptr;
  QComboBox* m_pValueCombo = nullptr;
  CTrainingRules m_rules;
  std::unique_ptr<CDlgValueTable> m_pValueTable;
};

}  // namespace velmora::recui
