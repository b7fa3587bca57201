/*
 * Keeps a date and a time running in two edit controls and sends what they show to an instrument.
 * Each second the timer hands the shown values to the model, which adds a second, and Show writes
 * the result back with the controls' signals blocked. Only an edit by the operator therefore
 * reaches OnTimeChanged, which may stop the timer. OnSet reads the controls once more, lets the
 * model send the stamp and turns the answer into a message.
 */
#include "instruments/ui/set_clock_dialog.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "controls/owner_button.h"
#include "instruments/device_interface.h"
#include "instruments/ui/device_dialog_support.h"
#include "platform/language.h"
#include "platform/ui_services.h"

namespace {
constexpr UINT IDS_CLOCK_SET = 469;
constexpr UINT IDS_NO_REPLY = 338;
constexpr UINT IDS_PORT_CLOSED = 214;
constexpr UINT IDS_BAD_TIME = 470;
constexpr UINT IDS_OTHER_CODE = 195;
constexpr int kCloseId = 2;
constexpr int kSetId = 1020;
constexpr int kDateId = 1021;
constexpr int kTimeId = 1022;
}  // namespace

// Each member keeps a part that is not shown, so each can carry past midnight on its own: 31 Dec
// 23:59:59 becomes 1 Jan 00:00:00 in both.
void SetClockModel::Tick(const QDate& shownDate, const QTime& shownTime) {
  date = QDateTime(shownDate, date.time()).addSecs(1);
  time = QDateTime(time.date(), shownTime).addSecs(1);
}

bool SetClockModel::StopsOnChange(const QTime& shown) const {
  // secsTo is signed and does not wrap: from 09:15:00, 09:15:30 gives 30 and stops, while 10:15:00
  // gives 3600 and does not.
  const int diff = time.time().secsTo(shown);
  return diff > -60 && diff < 60;
}

SYSTEMTIME SetClockModel::Stamp() const {
  SYSTEMTIME t{};
  const QDate d = date.date();
  const QTime h = time.time();
  t.wYear = static_cast<WORD>(d.year());
  t.wMonth = static_cast<WORD>(d.month());
  t.wDay = static_cast<WORD>(d.day());
  // Qt counts Monday 1 to Sunday 7; the remainder turns only Sunday's 7 into 0.
  t.wDayOfWeek = static_cast<WORD>(d.dayOfWeek() % 7);  // 0 = Sunday
  t.wHour = static_cast<WORD>(h.hour());
  t.wMinute = static_cast<WORD>(h.minute());
  t.wSecond = static_cast<WORD>(h.second());
  return t;
}

// The raw return code goes to code when the pointer is not null; the return value is the string id
// to show.
UINT SetClockModel::Send(CDeviceInterface& instrument, int* code) const {
  CDataBlock block(DATA_INT, 0);
  block.m_time = Stamp();
  const int rc = instrument.SetParameter(90, block);
  if (code) *code = rc;
  switch (rc) {
    case 0: return IDS_CLOCK_SET;
    case -12: return IDS_NO_REPLY;
    case -10: return IDS_PORT_CLOSED;
    case -4: return IDS_BAD_TIME;
    default: return IDS_OTHER_CODE;
  }
}

CDlgSetClock::CDlgSetClock(CDeviceInterface* instrument, QWidget* parent, const QDateTime& now)
    : QDialog(parent), m_instrument(instrument), m_model(now) {
  devui::SetTemplate(this, 142);
  m_dateEdit = devui::Named(new QDateEdit(this), kDateId);
  m_dateEdit->setCalendarPopup(true);
  m_timeEdit = devui::Named(new QTimeEdit(this), kTimeId);
  m_timeEdit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  auto* form = new QFormLayout;
  form->addRow(devui::Str(21021), m_dateEdit);
  form->addRow(devui::Str(21022), m_timeEdit);
  auto* close = devui::IconButton(this, kCloseId, 154, devui::Str(9003));
  auto* set = devui::IconButton(this, kSetId, 155, devui::Str(kSetId));
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  connect(set, &QPushButton::clicked, this, &CDlgSetClock::OnSet);
  auto* row = new QHBoxLayout;
  row->addWidget(set);
  row->addStretch();
  row->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(row);
  Show();
  connect(m_timeEdit, &QTimeEdit::timeChanged, this, &CDlgSetClock::OnTimeChanged);
  connect(&m_timer, &QTimer::timeout, this, &CDlgSetClock::OnTimer);
  m_timer.start(1000);
}

void CDlgSetClock::Show() {
  // Without the blockers setTime would emit timeChanged with the model's own time, a difference of
  // 0, and OnTimeChanged would stop the timer.
  const QSignalBlocker a(m_dateEdit), b(m_timeEdit);
  m_dateEdit->setDate(m_model.date.date());
  m_timeEdit->setTime(m_model.time.time());
}

void CDlgSetClock::OnTimer() {
  // Reading the controls back lets an edit that did not stop the timer, such as a new hour, count
  // on from there.
  m_model.Tick(m_dateEdit->date(), m_timeEdit->time());
  Show();
}

void CDlgSetClock::OnTimeChanged(const QTime& t) {
  if (m_timer.isActive() && m_model.StopsOnChange(t)) m_timer.stop();
}

void CDlgSetClock::OnSet() {
  // Once the timer has stopped, edits no longer reach the model, so the shown parts are taken over
  // here before sending.
  m_model.date = QDateTime(m_dateEdit->date(), m_model.date.time());
  m_model.time = QDateTime(m_model.time.date(), m_timeEdit->time());
  int code = 0;
  const UINT message = m_instrument ? m_model.Send(*m_instrument, &code) : IDS_PORT_CLOSED;
  // Only this message has places to fill: the button's text, the return code and the parameter
  // number.
  if (message == IDS_OTHER_CODE)
    platform::MessageBoxId(message, FormatString(message, devui::Str(kSetId).toUtf8().constData(), code, "90"),
                           MB_ICONEXCLAMATION);
  else
    platform::MessageBoxId(message, message == IDS_CLOCK_SET ? MB_ICONINFORMATION : MB_ICONEXCLAMATION);
}
