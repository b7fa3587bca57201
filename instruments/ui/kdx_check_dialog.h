#pragma once
// The KDX check dialog: the unit's self test of its heating and valve
// sections. Six check boxes select the sections, a lamp beside each shows
// off, in order or fault; Start sends "!T" and waits for the verdicts, Stop
// sends "!X". KdxCheckModel holds the rules without widgets.
#include <array>
#include <functional>

#include <QDialog>

#include "platform/win_types.h"

class CKdxProtocol;
class QCheckBox;
class QLabel;
class QPushButton;

struct KdxSection {
  int check, lamp;
  BYTE bit;   // selection bit of state byte 1
  BYTE mask;  // bits of state byte 0 that say "in order"
};

class KdxCheckModel {
 public:
  enum Lamp : UINT { kOff = 321, kInOrder = 317, kFault = 319 };
  static const std::array<KdxSection, 6>& Sections();

  // SET_WAIT sets the frame's countdown time for the unit (seconds);
  // HAS_PARENT: the frame hears of faults (WM_USER+102, 1124).
  KdxCheckModel(CKdxProtocol* link, std::function<void(int seconds)> setWait, bool hasParent);
  // Reads the unit's state; 213 when it does not answer, else 0.
  UINT Open();
  // The lamps and ticks by the unit's state; true when no selected section is at fault.
  bool UpdateLamps();
  // Runs the test on the selected sections (in table order); 213 when the
  // unit did not answer, else 0.
  UINT Start(const std::array<bool, 6>& selected);
  void Stop();

  std::array<bool, 6> checked{};
  std::array<Lamp, 6> lamps{kOff, kOff, kOff, kOff, kOff, kOff};
  bool busy = false;

 private:
  CKdxProtocol* m_link;
  std::function<void(int)> m_setWait;
  bool m_hasParent;
};

class CDlgKdxCheck : public QDialog {
  Q_OBJECT

 public:
  CDlgKdxCheck(CKdxProtocol* link, std::function<void(int)> setWait, QWidget* parent = nullptr);
  KdxCheckModel& Model() { return m_model; }
  // Dialog start: the unit's state read, the lamps shown.
  void Start();
  void OnStartStop();
  void ShowLamps();

 public slots:
  void accept() override {}  // Enter does nothing
  void reject() override;    // not while a test runs

 private:
  void EnableControls(bool enable);

  KdxCheckModel m_model;
  std::array<QCheckBox*, 6> m_checks{};
  std::array<QLabel*, 6> m_lamps{};
  QPushButton* m_startStop = nullptr;
  QPushButton* m_cancel = nullptr;
};
