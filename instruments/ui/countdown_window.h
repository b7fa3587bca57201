#pragma once
// The countdown window: a message and the remaining seconds in large red
// digits, counted down on a timer; a button posts a stored message to the
// frame. CountdownModel holds the counting rules without widgets.
#include <functional>
#include <string>

#include <QDialog>
#include <QTimer>

#include "platform/win_types.h"

class QLabel;
class QPushButton;

class CountdownModel {
 public:
  // The counter's clock in seconds; without one the value steps by 1 a tick.
  using Clock = std::function<double()>;
  explicit CountdownModel(Clock counter);

  // False when nothing happens (negative seconds, or 0 while idle). Else
  // *intervalMs is the timer period and the count runs.
  bool Start(int seconds, int* intervalMs);
  // One timer step; the number to show (never below 0). *finished when the
  // count has ended (value below 1: the value becomes 0).
  int Step(bool* finished);
  double Value() const { return m_value; }
  bool IsRunning() const { return m_value > 0; }
  bool HasCounter() const { return static_cast<bool>(m_counter); }

 private:
  Clock m_counter;
  double m_target = 0;
  double m_value = 0;
};

class CCountdownDlg : public QDialog {
  Q_OBJECT

 public:
  // BUTTON_MESSAGE (0: none) is posted to the frame by the button.
  CCountdownDlg(const std::string& message, UINT buttonMessage, QWidget* parent = nullptr,
                CountdownModel::Clock counter = DefaultCounter());

  void StartCountdown(int seconds, bool showNumber);
  void SetMessageText(const std::string& text);
  void SetButtonText(const std::string& text);
  void SetButtonMessage(UINT message) { m_nButtonMessage = message; }
  void ResetButton();
  bool IsRunning() const { return m_model.IsRunning(); }
  QString DigitsText() const;
  void OnTimerStep();

  static CountdownModel::Clock DefaultCounter();

 private:
  void OnButton();

  CountdownModel m_model;
  UINT m_nButtonMessage;
  QLabel* m_message = nullptr;
  QLabel* m_digits = nullptr;
  QPushButton* m_button = nullptr;
  QTimer m_timer;
};
