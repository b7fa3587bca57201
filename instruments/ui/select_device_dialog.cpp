/*
 * Shows the devices of a port map in a list and lets the user choose an instrument and, if wanted,
 * a KDX3 unit. A click goes to the model, which keeps one port for each of the two roles, 0
 * meaning none, and the highlighted rows are then rewritten from those ports. RunSelectDevice
 * shows the dialog and hands the ports to the caller after OK. Column widths and placement are
 * restored in the constructor and saved in the destructor, so they are kept after a cancel too.
 */
#include "instruments/ui/select_device_dialog.h"

#include <cstdio>

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "controls/app_profile.h"
#include "instruments/ui/device_dialog_support.h"
#include "platform/c_locale.h"
#include "platform/ui_services.h"

namespace {
constexpr int kListId = 1215;
constexpr UINT IDS_NO_INSTRUMENT_CHOSEN = 368;
constexpr UINT kHeadings[5] = {358, 360, 372, 362, 363};
constexpr UINT kIcons[3] = {468, 241, 442};
const char* const kSection = "Dialogs\\SelectDevice";

// The index comes from ImageOf and must stay within 0 to 2; the bundle icons and the standard
// fallbacks share that order.
QIcon DeviceIcon(QStyle* style, int image) {
  static const QStyle::StandardPixmap fallback[3] = {QStyle::SP_ComputerIcon, QStyle::SP_DriveHDIcon,
                                                     QStyle::SP_MessageBoxQuestion};
  return platform::BundleIcon(kIcons[image], style->standardIcon(fallback[image]));
}
}  // namespace

int SelectDeviceModel::ImageOf(int type) {
  if (type == DEVICE_VXN3 || type == DEVICE_QUENRA) return 0;
  return type == DEVICE_KDX3 ? 1 : 2;
}

// A click on an instrument replaces the former choice and cannot take it back, while a unit
// toggles: the first click on port 3 sets unitPort to 3, the second sets it to 0. Ports not in the
// map and other device types change nothing.
void SelectDeviceModel::Click(unsigned port) {
  const auto it = m_devices->find(port);
  if (it == m_devices->end()) return;
  const int type = it->second.GetType();
  if (type == DEVICE_VXN3 || type == DEVICE_QUENRA || type == DEVICE_LMX3_MASTER) instrumentPort = port;
  else if (type == DEVICE_KDX3) unitPort = unitPort == port ? 0 : port;
}

CDlgSelectDevice::CDlgSelectDevice(const DeviceMap* devices, QWidget* parent) : QDialog(parent), m_model(devices) {
  devui::SetTemplate(this, 430);
  setSizeGripEnabled(true);
  m_list = devui::Named(new QTreeWidget(this), kListId);
  m_list->setRootIsDecorated(false);
  m_list->setAllColumnsShowFocus(true);
  // Multiple selection lets the instrument's and the unit's row be highlighted together; the list
  // would also allow more, which ShowSelection corrects after each click.
  m_list->setSelectionMode(QAbstractItemView::MultiSelection);
  m_list->setColumnCount(5);
  QStringList headings;
  for (UINT id : kHeadings) headings << devui::Str(id);
  m_list->setHeaderLabels(headings);
  for (const auto& [port, identity] : *devices) {
    std::string name, date;
    identity.GetTypeName(name);
    identity.GetDateText(date);
    auto* row = new QTreeWidgetItem(m_list, QStringList{QString::asprintf("%i", port), QString::fromStdString(name),
                                                        QString::asprintf("%i", identity.GetSerial()),
                                                        QString::fromStdString(platform::CFormat(
                                                            "%1.2f", static_cast<double>(identity.GetVersion()))),
                                                        QString::fromStdString(date)});
    row->setIcon(0, DeviceIcon(style(), SelectDeviceModel::ImageOf(identity.GetType())));
    // The row carries its port as data, so clicks and highlighting need not read it back from the
    // text.
    row->setData(0, Qt::UserRole, port);
  }
  int widths[5] = {};
  const std::string saved = velmora::controls::GetProfileString(kSection, "ColumnWidth", "");
  // All five numbers must parse. An empty or shortened entry such as "80,120" yields fewer, and
  // then every column is sized to its contents instead of using some of the saved widths.
  const bool haveWidths = std::sscanf(saved.c_str(), "%i,%i,%i,%i,%i", &widths[0], &widths[1], &widths[2],
                                      &widths[3], &widths[4]) == 5;
  for (int c = 0; c < 5; ++c) {
    if (haveWidths) m_list->setColumnWidth(c, widths[c]);
    else m_list->resizeColumnToContents(c);
  }
  connect(m_list, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem* item) { ClickPort(item->data(0, Qt::UserRole).toUInt()); });
  auto* buttons = new QDialogButtonBox(this);
  devui::AddOkCancel(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &CDlgSelectDevice::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_list);
  layout->addWidget(buttons);
  // The default size is set before the restore, so that a saved placement can replace it.
  resize(520, 260);
  devui::RestorePlacement(this, kSection);
  devui::RouteContextHelp(this);
  ShowSelection();
}

CDlgSelectDevice::~CDlgSelectDevice() {
  // The list is a child widget, deleted only later by the base class destructor, so its column
  // widths can still be read here.
  SaveColumns();
  devui::SavePlacement(this, kSection);
}

void CDlgSelectDevice::SaveColumns() const {
  velmora::controls::WriteProfileString(
      kSection, "ColumnWidth",
      platform::CFormat("%i,%i,%i,%i,%i", m_list->columnWidth(0), m_list->columnWidth(1), m_list->columnWidth(2),
                        m_list->columnWidth(3), m_list->columnWidth(4)));
}

void CDlgSelectDevice::ClickPort(unsigned port) {
  m_model.Click(port);
  ShowSelection();
}

// The rows count as selected by the chosen ports, never by the list's own selection.
void CDlgSelectDevice::ShowSelection() {
  // Keeps the list from emitting signals of its own while its rows are being rewritten.
  const QSignalBlocker block(m_list);
  for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = m_list->topLevelItem(i);
    row->setSelected(m_model.IsSelected(row->data(0, Qt::UserRole).toUInt()));
  }
}

void CDlgSelectDevice::accept() {
  // Only the instrument is compulsory; a missing unit is accepted without a message.
  if (m_model.instrumentPort == 0) {
    platform::MessageBoxId(IDS_NO_INSTRUMENT_CHOSEN, MB_ICONEXCLAMATION);
    return;
  }
  QDialog::accept();
}

void TakeChosenPorts(bool ok, unsigned chosenInstrument, unsigned chosenUnit, short* instrumentPort,
                     short* unitPort) {
  // After a cancel both of the caller's ports stay as they were. After OK a port of 0 also leaves
  // the old value: with no unit chosen, a unitPort of 4 remains 4.
  if (!ok) return;
  if (chosenInstrument != 0) *instrumentPort = static_cast<short>(chosenInstrument);
  if (chosenUnit != 0) *unitPort = static_cast<short>(chosenUnit);
}

bool RunSelectDevice(const DeviceMap& devices, short* instrumentPort, short* unitPort, QWidget* parent) {
  CDlgSelectDevice dlg(&devices, parent);
  const bool ok = dlg.exec() == QDialog::Accepted;
  TakeChosenPorts(ok, dlg.GetInstrumentPort(), dlg.GetUnitPort(), instrumentPort, unitPort);
  return ok;
}
