#pragma once
// The options sheet: five pages (analysis, preprocessing, channels, diagram,
// display) over the current method and the program's display and analysis
// settings. OK stores every page that was shown; Cancel changes nothing but
// what the display page writes through at once.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "app/options/options_pages.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDialog;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace velmora::controls {
class CCheckComboBox;
class CPropertySheet;
}

namespace velmora::options {

class COptionsPage : public QWidget {
  Q_OBJECT

 public:
  COptionsPage(UINT templateId, const char* helpTopic);
  // The field that keeps the sheet open (its message shown), or 0.
  virtual int Check() { return 0; }
  virtual void OnOK() = 0;
  // The page is shown for the first time.
  virtual void OnFirstShown() {}
  const char* HelpTopic() const { return m_helpTopic; }
  QWidget* Item(int id) const;
  bool m_bShown = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  const char* m_helpTopic;
};

class CPropZiradezi : public COptionsPage {
  Q_OBJECT

 public:
  CPropZiradezi();
  int Check() override;
  void OnOK() override;
  void OnFirstShown() override;
  void OnProcedureChanged(int procedure);
  void OnRangeFieldLeft();
  AnalysisValues Values() const;

 private:
  void Show(const AnalysisValues& v);
  AnalysisValues m_values;
  controls::CCheckComboBox* m_substances = nullptr;
};

class CPropNorm : public COptionsPage {
  Q_OBJECT

 public:
  CPropNorm();
  void OnOK() override;
  void OnEntryChanged(int entry);
  void OnStepClicked();
  const NormValues& Values() const { return m_values; }

 private:
  void ShowEntry();
  NormValues m_values;
  QButtonGroup* m_groups[4] = {};
};

class CPropAnalyseChannels : public COptionsPage {
  Q_OBJECT

 public:
  CPropAnalyseChannels();
  void OnOK() override;

 private:
  QCheckBox* m_checks[18] = {};
  int m_nRows = 0;
};

class CPropDiagram : public COptionsPage {
  Q_OBJECT

 public:
  CPropDiagram();
  int Check() override;
  void OnOK() override;
  DiagramValues Values() const;

 private:
  DiagramValues m_values;
};

class CPropDisplay : public COptionsPage {
  Q_OBJECT

 public:
  CPropDisplay();
  int Check() override;
  void OnOK() override;
  DisplayValues Values() const;
  // Opens the colour dialog for the channel (0), class (1) or background (2).
  void OnColour(int which);

  // The colour dialog (tests replace it): the chosen colour, invalid on Cancel.
  using ColourChooser = std::function<QColor(QWidget* parent, const QColor& initial)>;
  static void SetColourChooser(ColourChooser chooser);

 private:
  void PaintSamples();
  DisplayValues m_values;
  std::vector<DWORD> m_classColours;
};

class COptionsPropSheet : public QObject {
  Q_OBJECT

 public:
  explicit COptionsPropSheet(QWidget* parent);
  ~COptionsPropSheet() override;
  void Create();
  int DoModal();
  bool OnOK();
  void OnCancel();
  void SetActivePage(int index);
  int ActiveIndex() const;
  QDialog* Dialog() const;
  COptionsPage* Page(int index) const;
  int Result() const;

 private:
  QPointer<QWidget> m_parent;
  std::unique_ptr<controls::CPropertySheet> m_sheet;
  COptionsPage* m_pages[5] = {};
};

// The frame's options command: runs the sheet; after OK forgets the
// remembered answer of the worker's message box and repaints the diagram
// windows. True after OK.
bool RunOptionsSheet(QWidget* frame);

}  // namespace velmora::options
