/*
 * Lets the operator choose port, baud rate, instrument kind and a few values of a connection
 * record. The model part holds the mappings between radio index, device type, rate mask and text;
 * the dialog applies them to its widgets. A change of port refills the rates and then runs the
 * kind step, which picks a preferred rate and enables the fields of that kind. The record is read
 * on construction and written in accept after the checks have passed, so Cancel leaves it
 * unchanged.
 */
#include "instruments/ui/connection_dialog.h"

#include <algorithm>
#include <cstdlib>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "controls/small_dialogs.h"
#include "data/device_identity.h"
#include "instruments/kdx_link.h"
#include "instruments/ui/device_dialog_support.h"
#include "platform/c_locale.h"
#include "platform/language.h"
#include "platform/ui_services.h"

namespace {
constexpr int kPortListId = 1052;
constexpr int kBaudListId = 1024;
constexpr int kRadioIds[ConnectionModel::kKinds] = {1260, 1243, 1244, 1245, 1246};
// Indexed by radio button, in step with kRadioIds and with the numbers IndexOfType returns; a
// change of order has to be made in all three.
constexpr int kTypes[ConnectionModel::kKinds] = {DEVICE_VXN2, DEVICE_LMX2, DEVICE_LMX3_SLAVE, DEVICE_LMX3_MASTER,
                                                 DEVICE_LMX3_KEG};
constexpr int kValueIds[3] = {1356, 1022, 1208};
constexpr int kOption2Id = 1106;
constexpr int kOption1Id = 1023;
constexpr UINT IDS_FLOAT_RANGE = 61716;
constexpr UINT IDS_PORT_LABEL = 20052;
constexpr UINT IDS_BAUD_LABEL = 20024;
constexpr UINT IDS_KIND_LABEL = 20260;

QString FloatText(float v) { return QString::fromStdString(platform::CFormat("%g", static_cast<double>(v))); }
}  // namespace

// Three types share index 3, for which TypeOfIndex gives DEVICE_LMX3_MASTER, so the two functions
// are not inverses for DEVICE_VXN3 and DEVICE_QUENRA. An unlisted type selects the first button.
int ConnectionModel::IndexOfType(int type) {
  switch (type) {
    case DEVICE_LMX2: return 1;
    case DEVICE_LMX3_SLAVE: return 2;
    case DEVICE_LMX3_MASTER:
    case DEVICE_VXN3:
    case DEVICE_QUENRA: return 3;
    case DEVICE_LMX3_KEG: return 4;
    default: return 0;
  }
}

// Clamping keeps the table access in range: -1 gives the first type, 9 the last.
int ConnectionModel::TypeOfIndex(int index) { return kTypes[std::clamp(index, 0, kKinds - 1)]; }

// One bit of the mask stands for one rate, and a mask of 0 offers all four. 0x2800 holds 0x2000
// and 0x800 and so gives 9600 and 19200.
std::vector<std::string> ConnectionModel::BaudsOf(DWORD m) {
  std::vector<std::string> out;
  if (m & 0x800 || m == 0) out.emplace_back("9600");
  if (m & 0x2000 || m == 0) out.emplace_back("19200");
  if (m & 0x8000 || m == 0) out.emplace_back("56000");
  if (m & 0x40000 || m == 0) out.emplace_back("57600");
  return out;
}

// Indices 0 to 2 prefer 57600 and the others 56000, each with the other rate as second choice.
// From 9600 and 56000, index 0 therefore gets 56000. If neither is offered the result is empty and
// OnKindChanged selects no rate.
std::string ConnectionModel::BaudForKind(int index, const std::vector<std::string>& bauds) {
  const bool fast = index <= 2;
  const char* first = fast ? "57600" : "56000";
  const char* second = fast ? "56000" : "57600";
  for (const char* want : {first, second})
    if (std::find(bauds.begin(), bauds.end(), want) != bauds.end()) return want;
  return {};
}

// Skips the three letters of "COM": "COM12" gives 12. Text of three characters or fewer, such as
// the empty text of an unselected list, gives 0.
int ConnectionModel::PortOfText(const std::string& text) {
  return text.size() > 3 ? std::atoi(text.c_str() + 3) : 0;
}

std::string ConnectionModel::CheckValues(int index, float value1, float value2) {
  // The values are edited (and so checked) only for the keg kind.
  if (!KegEnabled(index)) return {};
  // The field captions serve as names in the message, so a trailing colon or blank is cut off:
  // "Flow: " becomes "Flow".
  auto label = [](int id) {
    std::string s = LoadString(static_cast<UINT>(id));
    while (!s.empty() && (s.back() == ':' || s.back() == ' ')) s.pop_back();
    return s;
  };
  // Written as a negated range so that a NaN, for which both comparisons are false, is refused as
  // well.
  if (!(value1 >= 0 && value1 <= 65535))
    return FormatString(IDS_FLOAT_RANGE, label(kValueIds[0]).c_str(), 0.0, 65535.0);
  if (!(value2 >= 0 && value2 <= 65.535f))
    return FormatString(IDS_FLOAT_RANGE, label(kValueIds[1]).c_str(), 0.0, 65.535);
  return {};
}

CDlgConnection::CDlgConnection(CONNECTION_SETTINGS* settings, std::vector<int> ports, std::vector<DWORD> masks,
                               QWidget* parent)
    : QDialog(parent), m_settings(settings), m_ports(std::move(ports)), m_masks(std::move(masks)) {
  devui::SetTemplate(this, 322);
  m_portList = devui::Named(new QComboBox(this), kPortListId);
  m_baudList = devui::Named(new QComboBox(this), kBaudListId);
  // The list follows the order of m_ports, so a list index also serves as index into m_ports and
  // m_masks.
  for (int p : m_ports) m_portList->addItem(QString::asprintf("COM%i", p));
  auto* kindBox = new QGroupBox(devui::Str(IDS_KIND_LABEL), this);
  auto* kindLayout = new QVBoxLayout(kindBox);
  m_kinds = new QButtonGroup(this);
  for (int i = 0; i < ConnectionModel::kKinds; ++i) {
    // The button's id is its index i, which lets KindIndex and TypeOfIndex work without a search.
    auto* radio = devui::Named(new QRadioButton(QString::fromLatin1(DeviceTypeName(kTypes[i])), kindBox), kRadioIds[i]);
    m_kinds->addButton(radio, i);
    kindLayout->addWidget(radio);
  }
  auto* form = new QFormLayout;
  form->addRow(devui::Str(IDS_PORT_LABEL), m_portList);
  form->addRow(devui::Str(IDS_BAUD_LABEL), m_baudList);
  const float values[3] = {settings->value1, settings->value2, settings->value3};
  for (int i = 0; i < 3; ++i) {
    m_values[i] = devui::Named(new QLineEdit(FloatText(values[i]), this), kValueIds[i]);
    form->addRow(devui::Str(static_cast<UINT>(kValueIds[i])), m_values[i]);
  }
  m_option2 = devui::Named(new QCheckBox(devui::Str(kOption2Id), this), kOption2Id);
  m_option1 = devui::Named(new QCheckBox(devui::Str(kOption1Id), this), kOption1Id);
  m_option2->setChecked(settings->option2 != 0);
  m_option1->setChecked(settings->option1 != 0);
  form->addRow(m_option2);
  form->addRow(m_option1);
  auto* buttons = new QDialogButtonBox(this);
  devui::AddOkCancel(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &CDlgConnection::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CDlgConnection::reject);
  auto* columns = new QHBoxLayout;
  columns->addWidget(kindBox);
  columns->addLayout(form);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(columns);
  layout->addWidget(buttons);

  // Opening: the record's port, kind, then the port's rates and the record's rate.
  const auto at = std::find(m_ports.begin(), m_ports.end(), static_cast<int>(settings->port));
  // A port that is not in the list selects nothing. The -1 must be set explicitly, because a combo
  // box selects the first item added to it.
  m_portList->setCurrentIndex(at == m_ports.end() ? -1 : static_cast<int>(at - m_ports.begin()));
  m_kinds->button(ConnectionModel::IndexOfType(settings->deviceType))->setChecked(true);
  // Needs port and kind set, as it fills the rates and picks the kind's preferred one. The
  // record's rate is looked up afterwards, or this call would replace it; a rate the port does not
  // offer leaves the preferred one.
  OnPortChanged();
  const int baud = m_baudList->findText(QString::fromStdString(settings->baud));
  if (baud >= 0) m_baudList->setCurrentIndex(baud);
  // Connected after the opening steps, so that setting the port above does not run OnPortChanged
  // before the kind is checked.
  connect(m_portList, &QComboBox::currentIndexChanged, this, &CDlgConnection::OnPortChanged);
  connect(m_kinds, &QButtonGroup::idClicked, this, &CDlgConnection::OnKindChanged);
}

// checkedId gives -1 when no button is checked; this counts as the first kind.
int CDlgConnection::KindIndex() const { return std::max(0, m_kinds->checkedId()); }

void CDlgConnection::OnPortChanged() {
  const int i = m_portList->currentIndex();
  // No selected port, or one without a mask, counts as mask 0, which offers all the rates.
  const DWORD mask = i >= 0 && i < static_cast<int>(m_masks.size()) ? m_masks[i] : 0;
  m_baudList->clear();
  for (const std::string& b : ConnectionModel::BaudsOf(mask)) m_baudList->addItem(QString::fromStdString(b));
  // Clearing the list dropped the selected rate, so the preferred one is picked again from the new
  // list.
  OnKindChanged();
}

// Chooses among the rates now in the list, so a rate picked by hand is replaced on a change of
// port or kind.
void CDlgConnection::OnKindChanged() {
  const int index = KindIndex();
  std::vector<std::string> bauds;
  for (int i = 0; i < m_baudList->count(); ++i) bauds.push_back(m_baudList->itemText(i).toStdString());
  const std::string pick = ConnectionModel::BaudForKind(index, bauds);
  m_baudList->setCurrentIndex(pick.empty() ? -1 : m_baudList->findText(QString::fromStdString(pick)));
  for (QLineEdit* e : m_values) e->setEnabled(ConnectionModel::KegEnabled(index));
  m_option2->setEnabled(ConnectionModel::KegEnabled(index));
  m_option1->setEnabled(ConnectionModel::OptionEnabled(index));
}

// Everything is checked before the first write to the record, so a refused input keeps the dialog
// open with the record unchanged. For kinds other than keg the disabled fields are still parsed,
// and their values return to the record as the text shows them.
void CDlgConnection::accept() {
  const int index = KindIndex();
  float values[3];
  for (int i = 0; i < 3; ++i) {
    double v = platform::CAtof(m_values[i]->text().toUtf8().constData());
    // The keg kind's fields are edited: each must hold a number.
    if (ConnectionModel::KegEnabled(index) && !velmora::controls::ExchangeFloat(m_values[i], &v)) return;
    values[i] = static_cast<float>(v);
  }
  const std::string error = ConnectionModel::CheckValues(index, values[0], values[1]);
  if (!error.empty()) {
    platform::MessageBoxId(IDS_FLOAT_RANGE, error, MB_ICONEXCLAMATION);
    return;
  }
  const std::string baud = m_baudList->currentText().toStdString().substr(0, 12);
  // With no rate selected the text is empty and the record keeps its former rate.
  if (!baud.empty()) m_settings->baud = baud;
  // Only a port the operator could choose replaces the configured one.
  if (m_portList->currentIndex() >= 0)
    m_settings->port = static_cast<WORD>(ConnectionModel::PortOfText(m_portList->currentText().toStdString()));
  m_settings->deviceType = ConnectionModel::TypeOfIndex(index);
  m_settings->value1 = values[0];
  m_settings->value2 = values[1];
  m_settings->value3 = values[2];
  m_settings->option2 = m_option2->isChecked() ? 1 : 0;
  m_settings->option1 = m_option1->isChecked() ? 1 : 0;
  QDialog::accept();
}

// Masks and ports are parallel: masks[i] belongs to ports[i]. The dialog takes copies of both but
// writes straight to settings, which changes on OK alone.
bool RunConnectionDialog(CONNECTION_SETTINGS& settings, QWidget* parent) {
  std::vector<int> ports;
  std::vector<DWORD> masks;
  EnumComPorts(ports, &masks);
  CDlgConnection dlg(&settings, ports, masks, parent);
  return dlg.exec() == QDialog::Accepted;
}
