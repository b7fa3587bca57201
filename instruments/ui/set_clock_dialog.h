#pragma once
// The set-clock dialog: a date and a time that start at the PC's time and run
// on second by second until the operator changes them, sent to the
// instrument as parameter 90. SetClockModel holds the rules without widgets.
#include <QDateTime>
#include <QDialog>
#include <QTimer>

#include "platform/win_types.h"

class CDeviceInterface;
class QDateEdit;
class QTimeEdit;

class SetClockModel {
 public:
  explicit SetClockModel(const QDateTime& now) : date(now), time(now) {}
  // One tick: the values read from the controls, one second added to each.
  void Tick(const QDate& shownDate, const QTime& shownTime);
  // Whether a change of the time control to SHOWN stops the running display
  // (a change of less than a minute either way).
  bool StopsOnChange(const QTime& shown) const;
  // Sends the clock; the message to show (469 clock set, 338, 214, 470, 195).
  UINT Send(CDeviceInterface& instrument, int* code) const;
  SYSTEMTIME Stamp() const;

  QDateTime date;  // its date part is shown
  QDateTime time;  // its time part is shown
};

class CDlgSetClock : public QDialog {
  Q_OBJECT

 public:
  CDlgSetClock(CDeviceInterface* instrument, QWidget* parent = nullptr, const QDateTime& now = QDateTime::currentDateTime());
  SetClockModel& Model() { return m_model; }
  bool TimerRunning() const { return m_timer.isActive(); }
  void OnTimer();
  void OnSet();
  QDateEdit* DateControl() const { return m_dateEdit; }
  QTimeEdit* TimeControl() const { return m_timeEdit; }

 private:
  void Show();
  void OnTimeChanged(const QTime& t);

  CDeviceInterface* m_instrument;
  SetClockModel m_model;
  QDateEdit* m_dateEdit = nullptr;
  QTimeEdit* m_timeEdit = nullptr;
  QTimer m_timer;
};
