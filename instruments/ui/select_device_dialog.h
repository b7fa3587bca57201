#pragma once
// The select-device dialog: the devices a port search found, one row per
// port; the operator picks the instrument's port and, optionally, the KDX
// unit's. SelectDeviceModel holds the choice rules without widgets.
#include <map>

#include <QDialog>

#include "data/device_identity.h"

class QTreeWidget;

using DeviceMap = std::map<unsigned, CDeviceIdentity>;

class SelectDeviceModel {
 public:
  explicit SelectDeviceModel(const DeviceMap* devices) : m_devices(devices) {}
  // A row clicked: an instrument's port becomes the instrument port, a
  // unit's toggles the unit port; other devices change nothing.
  void Click(unsigned port);
  bool IsSelected(unsigned port) const { return port != 0 && (port == instrumentPort || port == unitPort); }
  // Image index of a device type: 0 instrument, 1 unit, 2 other.
  static int ImageOf(int type);

  unsigned instrumentPort = 0;
  unsigned unitPort = 0;

 private:
  const DeviceMap* m_devices;
};

class CDlgSelectDevice : public QDialog {
  Q_OBJECT

 public:
  CDlgSelectDevice(const DeviceMap* devices, QWidget* parent = nullptr);
  ~CDlgSelectDevice() override;
  unsigned GetInstrumentPort() const { return m_model.instrumentPort; }
  unsigned GetUnitPort() const { return m_model.unitPort; }
  QTreeWidget* List() const { return m_list; }
  // A click on the row of PORT.
  void ClickPort(unsigned port);

 public slots:
  void accept() override;

 private:
  void ShowSelection();
  void SaveColumns() const;

  SelectDeviceModel m_model;
  QTreeWidget* m_list = nullptr;
};

// Runs the dialog on the devices found. After OK the chosen instrument port,
// and the unit port when one was chosen, replace the configured ones; a
// port not chosen, and every port after Cancel, stays as configured.
bool RunSelectDevice(const DeviceMap& devices, short* instrumentPort, short* unitPort, QWidget* parent);
// The same rule on a dialog's result (for the caller that ran it).
void TakeChosenPorts(bool ok, unsigned chosenInstrument, unsigned chosenUnit, short* instrumentPort, short* unitPort);
