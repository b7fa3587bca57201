#pragma once
// The connection dialog: the instrument's kind, COM port and baud rate, and
// for the keg kind three line values and two options. ConnectionModel holds
// the rules (baud list of a port, kind table, the settings written on OK)
// without widgets.
#include <string>
#include <vector>

#include <QDialog>

#include "platform/win_types.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;

struct CONNECTION_SETTINGS {
  WORD port = 0;
  std::string baud;  // at most 12 characters
  int deviceType = 0;
  float value1 = 0, value2 = 0, value3 = 0;
  BOOL option2 = 0;  // keg option
  BOOL option1 = 0;  // instrument option
};

class ConnectionModel {
 public:
  static constexpr int kKinds = 5;
  static int IndexOfType(int deviceType);
  static int TypeOfIndex(int index);
  // The rates a port offers by its settable-baud mask (0: all four).
  static std::vector<std::string> BaudsOf(DWORD mask);
  // The rate the kind selects from the list ("" when the list has neither).
  static std::string BaudForKind(int index, const std::vector<std::string>& bauds);
  // Whether the keg values (and the keg option) and the instrument option are enabled.
  static bool KegEnabled(int index) { return index == 4; }
  static bool OptionEnabled(int index) { return index >= 3; }
  // The number after "COM" in a port list text.
  static int PortOfText(const std::string& text);
  // Empty when the values are acceptable for the kind, else the message
  // that names the value out of range.
  static std::string CheckValues(int index, float value1, float value2);
};

class CDlgConnection : public QDialog {
  Q_OBJECT

 public:
  // PORTS and their settable-baud masks as EnumComPorts lists them.
  CDlgConnection(CONNECTION_SETTINGS* settings, std::vector<int> ports, std::vector<DWORD> masks,
                 QWidget* parent = nullptr);
  void OnPortChanged();
  void OnKindChanged();
  int KindIndex() const;

 public slots:
  void accept() override;

 private:
  CONNECTION_SETTINGS* m_settings;
  std::vector<int> m_ports;
  std::vector<DWORD> m_masks;
  QComboBox* m_portList = nullptr;
  QComboBox* m_baudList = nullptr;
  QButtonGroup* m_kinds = nullptr;
  QLineEdit* m_values[3] = {};
  QCheckBox* m_option2 = nullptr;
  QCheckBox* m_option1 = nullptr;
};

// Lists the ports and runs the dialog on SETTINGS; true after OK.
bool RunConnectionDialog(CONNECTION_SETTINGS& settings, QWidget* parent);
