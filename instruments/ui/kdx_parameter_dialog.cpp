/*
 * Carries the KDX unit's method values from a record into edit fields, on to the unit, and back
 * into the record once the unit has taken them. One table ties each index to a control, a record
 * member and a range, and display, range check and sending all run along it. Accepting has a fixed
 * order: take the fields, check ranges, check plausibility, Send, then Finish. Send builds a
 * private copy of the record, and Finish stores that copy or turns the outcome into a message id.
 */
#include "instruments/ui/kdx_parameter_dialog.h"

#include <chrono>
#include <thread>

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/small_dialogs.h"
#include "instruments/kdx_protocol.h"
#include "instruments/ui/device_dialog_support.h"
#include "platform/language.h"
#include "platform/ui_services.h"

namespace {

constexpr UINT IDS_KDX_FIRMWARE_LIMIT = 242;
constexpr UINT IDS_KDX_IMPLAUSIBLE = 148;
constexpr UINT IDS_KDX_SECTION_FAULT = 218;
constexpr UINT IDS_KDX_NO_ANSWER = 213;
constexpr UINT IDS_KDX_OTHER_REPLY = 210;
constexpr UINT IDS_KDX_NOT_READY = 177;
constexpr UINT IDS_FIELD_RANGE = 61713;
constexpr int kDefaultsId = 1161;
constexpr int kSendId = 1526;

// One pause function serves all models, so SetPause affects every later Send; an empty function
// brings the real sleep back.
std::function<void(int)>& Pause() {
  static std::function<void(int)> pause = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  return pause;
}

}  // namespace

// The order is binding: SetDefaults, Validate and PlausibilityText address values by fixed index,
// for example 1 for the desorption time and 8 for the cleaning temperature. A row moved here must
// be moved there too. Both limits are themselves allowed values.
const std::array<KdxField, KdxParameterModel::kFields>& KdxParameterModel::Fields() {
  static const std::array<KdxField, kFields> fields = {{
      {1147, &CMethodParams::m_nUnitSamplingTime, 0, 5400},
      {1153, &CMethodParams::m_nUnitDesorptionTime, 31, 999},
      {1154, &CMethodParams::m_nUnitInjectionTime, 1, 999},
      {1155, &CMethodParams::m_nUnitCleaningTime, 26, 999},
      {1156, &CMethodParams::m_nUnitCoolingTime, 1, 999},
      {1157, &CMethodParams::m_nUnitSamplingTemperature, 20, 105},
      {1158, &CMethodParams::m_nUnitDesorptionTemperature, 60, 250},
      {1159, &CMethodParams::m_nUnitInjectionTemperature, 60, 250},
      {1160, &CMethodParams::m_nUnitCleaningTemperature, 60, 280},
      {1148, &CMethodParams::m_nSammelFluss, 0, 999},
      {1150, &CMethodParams::m_nUnitTransfer1Temperature, 20, 150},
      {1152, &CMethodParams::m_nUnitTransfer2Temperature, 20, 150},
      {1151, &CMethodParams::m_nUnitPostSamplingTime, 0, 999},
      {1149, &CMethodParams::m_nUnitParam3, 0, 166},
  }};
  return fields;
}

void KdxParameterModel::SetPause(std::function<void(int)> pause) {
  Pause() = pause ? std::move(pause) : [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
}

KdxParameterModel::KdxParameterModel(CMethodParams* record, CKdxProtocol* link) : m_record(record), m_link(link) {
  for (int i = 0; i < kFields; ++i) values[i] = record->*Fields()[i].member;
  valves = record->m_nVentilConfig;
}

// In table order; the valves keep their setting. The defaults just pass Validate: 200 / 2 + 5 =
// 105 equals the desorption time, and 220 * 60 / 140 + 215 = 309 lies below the cooling time of
// 310.
void KdxParameterModel::SetDefaults() {
  values = {60, 105, 40, 60, 310, 25, 200, 200, 220, 500, 100, 100, 11, 0};
}

int KdxParameterModel::FirstOutOfRange() const {
  for (int i = 0; i < kFields; ++i)
    if (values[i] < Fields()[i].lo || values[i] > Fields()[i].hi) return i;
  return -1;
}

std::string KdxParameterModel::RangeMessage(int field) {
  const KdxField& f = Fields()[field];
  // The caption doubles as the field's name in the message, so its trailing colon and blanks are
  // cut off.
  std::string label = LoadString(static_cast<UINT>(f.id));
  while (!label.empty() && (label.back() == ':' || label.back() == ' ')) label.pop_back();
  return FormatString(IDS_FIELD_RANGE, label.c_str(), f.lo, f.hi);
}

KdxParameterModel::Check KdxParameterModel::Validate() const {
  // The table allows a sampling time up to 5400, but versions up to 2.1 take no more than 999; the
  // small addition absorbs float rounding of the version. This test comes first because, unlike an
  // implausible set, the user cannot override it.
  if (m_link->GetVersion() <= 2.1f + 1e-4f && values[0] > 999) return Check::FirmwareLimit;
  const int desTime = values[1], coolTime = values[4], sampTemp = values[5], desTemp = values[6],
            injTemp = values[7], cleanTemp = values[8];
  // Integer arithmetic, with the multiplication before the division to keep precision: a cleaning
  // temperature of 280 needs a cooling time of at least 16800 / 140 + 215 = 335. A desorption
  // temperature of 201 needs a time of 100 + 5 = 105.
  const bool plausible = desTime >= desTemp / 2 + 5 && sampTemp < desTemp && desTemp <= injTemp &&
                         injTemp <= cleanTemp && coolTime >= cleanTemp * 60 / 140 + 215;
  return plausible ? Check::Ok : Check::Implausible;
}

std::string KdxParameterModel::PlausibilityText() const {
  const int desTemp = values[6], cleanTemp = values[8];
  // Repeats the two minimum times of Validate; change the formulas together, or the message names
  // limits that are not the ones applied.
  return FormatString(IDS_KDX_IMPLAUSIBLE, desTemp, desTemp / 2 + 5, cleanTemp, cleanTemp * 60 / 140 + 215);
}

int KdxParameterModel::Send() {
  busy = true;
  platform::WaitCursor wait;
  const int status = m_link->GetStatus(1);
  Pause()(200);
  // Any status other than 4 or 5 is passed on as the outcome with nothing written, which is how a
  // status of 3 reaches Finish as a section fault.
  int outcome = status;
  if (status == 4 || status == 5) {
    // Starting from the whole record keeps the members the table does not cover. The record itself
    // stays unchanged until Finish.
    m_sent = *m_record;
    for (int i = 0; i < kFields; ++i) m_sent.*Fields()[i].member = values[i];
    m_sent.m_nVentilConfig = valves;
    outcome = m_link->WriteParameters(m_sent);
  }
  busy = false;
  return outcome;
}

UINT KdxParameterModel::Finish(int outcome) {
  switch (outcome) {
    case KDX_DONE:
      // Needs a preceding Send, since m_sent is filled there. The section value is set after the
      // transfer and reaches the record only on success.
      m_sent.m_nSections = 0x08;
      *m_record = m_sent;
      return 0;
    case 3: return IDS_KDX_SECTION_FAULT;
    case KDX_NO_REPLY: return IDS_KDX_NO_ANSWER;
    case KDX_NONE: return IDS_KDX_OTHER_REPLY;
    default: return IDS_KDX_NOT_READY;
  }
}

CDlgKdxParameters::CDlgKdxParameters(CMethodParams* record, CKdxProtocol* link, QWidget* parent)
    : QDialog(parent), m_model(record, link) {
  devui::SetTemplate(this, 147);
  auto* form = new QFormLayout;
  for (int i = 0; i < KdxParameterModel::kFields; ++i) {
    const KdxField& f = KdxParameterModel::Fields()[i];
    m_edits[i] = devui::Named(new QLineEdit(this), f.id);
    // Wider than any field's range, so an unsuitable value can be typed and is then answered by
    // the message in TakeFields that names the field.
    m_edits[i]->setValidator(new QIntValidator(-99999, 99999, m_edits[i]));
    m_edits[i]->setMaximumWidth(80);
    form->addRow(devui::Str(static_cast<UINT>(f.id)), m_edits[i]);
  }
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* defaults = devui::Named(buttons->addButton(devui::Str(kDefaultsId), QDialogButtonBox::ResetRole), kDefaultsId);
  QPushButton* send = devui::Named(buttons->addButton(devui::Str(kSendId), QDialogButtonBox::ApplyRole), kSendId);
  devui::AddOkCancel(buttons);
  connect(defaults, &QPushButton::clicked, this, &CDlgKdxParameters::OnDefaults);
  // A button with ApplyRole does not raise the box's accepted signal, so it is connected directly;
  // it then does the same as OK.
  connect(send, &QPushButton::clicked, this, &CDlgKdxParameters::accept);
  connect(buttons, &QDialogButtonBox::accepted, this, &CDlgKdxParameters::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CDlgKdxParameters::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
  ShowFields();
}

void CDlgKdxParameters::ShowFields() {
  for (int i = 0; i < KdxParameterModel::kFields; ++i) m_edits[i]->setText(QString::number(m_model.values[i]));
}

bool CDlgKdxParameters::TakeFields() {
  // Stops at the first field that cannot be read; the fields before it are already in the model.
  for (int i = 0; i < KdxParameterModel::kFields; ++i)
    if (!velmora::controls::ExchangeInt(m_edits[i], &m_model.values[i])) return false;
  const int bad = m_model.FirstOutOfRange();
  if (bad < 0) return true;
  platform::MessageBoxId(IDS_FIELD_RANGE, KdxParameterModel::RangeMessage(bad), MB_ICONEXCLAMATION);
  m_edits[bad]->setFocus();
  m_edits[bad]->selectAll();
  return false;
}

void CDlgKdxParameters::reject() {
  if (!m_model.busy) QDialog::reject();
}

void CDlgKdxParameters::OnDefaults() {
  m_model.SetDefaults();
  ShowFields();
}

void CDlgKdxParameters::accept() {
  if (m_model.busy || !TakeFields()) return;
  switch (m_model.Validate()) {
    case KdxParameterModel::Check::FirmwareLimit: platform::MessageBoxId(IDS_KDX_FIRMWARE_LIMIT, MB_OK); return;
    case KdxParameterModel::Check::Implausible:
      // Only a warning: Yes sends the values all the same, any other answer returns to the fields.
      if (platform::MessageBoxId(IDS_KDX_IMPLAUSIBLE, m_model.PlausibilityText(), MB_YESNO | MB_ICONEXCLAMATION) !=
          IDYES)
        return;
      break;
    case KdxParameterModel::Check::Ok: break;
  }
  setCursor(Qt::WaitCursor);
  // The dialog closes only on message 0; after any other outcome it stays open with the values
  // entered, ready for another try.
  const UINT message = m_model.Finish(m_model.Send());
  unsetCursor();
  if (message == 0) {
    QDialog::accept();
    return;
  }
  if (message == IDS_KDX_OTHER_REPLY)
    platform::MessageBoxId(message, FormatString(message, "KDX", KDX_NONE, "!Z"), MB_ICONEXCLAMATION);
  else
    platform::MessageBoxId(message, MB_ICONEXCLAMATION);
}
