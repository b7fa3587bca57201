#pragma once
// The operator's dialogs: the method dialog with its phase and modes pages,
// the name dialog, the self check selection and the heater settings.
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <string>

#include "controls/template_dialog.h"
#include "kdx-terminal/kdx_method.h"
#include "kdx-terminal/method_rules.h"

class QTabWidget;

namespace kdx {

constexpr UINT IDD_DURATIONS = 137;
constexpr UINT IDD_MODES = 139;
constexpr UINT IDD_SELF_CHECK = 143;
constexpr UINT IDD_METHODS = 144;
constexpr UINT IDD_NAME = 151;
constexpr UINT IDD_HEATER = 159;

// A property page from its template, with whole-number values in its edits.
class CKdxPage {
 public:
  CKdxPage(UINT templateId, QWidget* parent);
  // A page that is on no sheet goes with its object.
  virtual ~CKdxPage();
  QWidget* Widget() const { return m_page; }
  QLineEdit* Edit(int id) const;
  QCheckBox* Box(int id) const;
  int Value(int id) const;
  void SetValue(int id, int value);
  bool IsChanged() const { return m_bChanged; }
  void SetEditable(bool editable);

 protected:
  // False, with the range message and the focus in the edit, when a value is
  // not a whole number within its bounds.
  bool CheckBounds(const FieldBound* bounds, int count) const;
  void WatchChanges();
  QPointer<QWidget> m_page;
  bool m_bChanged = false;
};

class CPropDurations : public CKdxPage {
 public:
  explicit CPropDurations(QWidget* parent = nullptr);
  void Load(const CKdxMethodParams& m);
  void Store(CKdxMethodParams& m) const;
  // The minimum cycle time and the two suggested times.
  void UpdateTexts();
  // Bounds, then the temperature order (the operator may keep other values).
  bool Leave();
};

class CPropModi : public CKdxPage {
 public:
  explicit CPropModi(QWidget* parent = nullptr);
  void Load(const CKdxMethodParams& m);
  void Store(CKdxMethodParams& m) const;
  void UpdateCycleTime();
  // Bounds and, with cyclic operation, a cycle time that holds the phases of
  // PHASES (the phase page's values as they stand, nothing written).
  bool Leave(const CKdxMethodParams& phases);
};

class CDlgKdxName : public velmora::controls::CTemplateDialog {
 public:
  CDlgKdxName(UINT titleId, UINT promptId, std::string name, QWidget* parent = nullptr);
  bool OnInitDialog() override;
  void OnOK() override;
  const std::string& Name() const { return m_name; }
  void SetName(const std::string& n);

 private:
  UINT m_titleId, m_promptId;
  std::string m_name;
};

// Runs a dialog modally; tests give their own.
using DialogRunner = std::function<int(velmora::controls::CTemplateDialog&)>;
void SetDialogRunner(DialogRunner runner);
int RunDialog(velmora::controls::CTemplateDialog& dialog);

class CDlgKdxMethods : public velmora::controls::CTemplateDialog {
 public:
  CDlgKdxMethods(CKdxSettings& settings, CKdxMethodParams& record, float firmware, QWidget* parent = nullptr);
  ~CDlgKdxMethods() override;
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override { OnOK(); }  // closing is the same step

  void OnSelect(int row);
  void OnAdd();
  void OnDelete();
  void OnRename();
  void OnExport();
  void OnImport();

  CPropDurations* Durations() const { return m_durations.get(); }
  CPropModi* Modes() const { return m_modes.get(); }
  QString Title() const;
  // The file asked for by export (save) and import; empty: cancelled.
  void SetFileAsker(std::function<std::string(bool save)> f) { m_askFile = std::move(f); }

 private:
  bool PagesPass();
  // Offers to save changed pages into the active method.
  // True when the changed pages were saved.
  bool OfferSave(UINT style);
  void FillList();
  void LoadActive();
  std::string Active();
  std::string AskName(UINT titleId, UINT promptId, const std::string& name);

  CKdxSettings& m_settings;
  CKdxMethodParams& m_record;
  float m_fFirmware;
  std::unique_ptr<CPropDurations> m_durations;
  std::unique_ptr<CPropModi> m_modes;
  QPointer<QTabWidget> m_sheet;
  int m_nPage = 0;
  std::function<std::string(bool)> m_askFile;
};

class CPropKdxSfc : public velmora::controls::CTemplateDialog {
 public:
  CPropKdxSfc(std::uint8_t result, std::uint8_t selection, std::uint8_t powerOn, QWidget* parent = nullptr);
  bool OnInitDialog() override;
  void OnOK() override;
  bool IsChanged() const { return m_bChanged; }
  std::uint8_t Selection() const { return m_selection; }
  std::uint8_t PowerOn() const { return m_powerOn; }
  // The boxes' bytes and the group boxes' states, as shown.
  std::uint8_t ShownSelection(int group) const;
  void UpdateLamps();

 private:
  void OnTestClicked(int group);
  void OnGroupClicked(int group);
  std::uint8_t m_result, m_selection, m_powerOn;
  std::uint8_t m_mix[2] = {0, 0};
  bool m_bChanged = false;
};

class CDlgKdxHeater : public velmora::controls::CTemplateDialog {
 public:
  explicit CDlgKdxHeater(float firmware, QWidget* parent = nullptr);
  bool OnInitDialog() override;
  void OnOK() override;
  // R0, curve a, b, c, PT1a, PT1b, P, I, D (the link's order).
  double values[9] = {};

 private:
  float m_fFirmware;
};

}  // namespace kdx
