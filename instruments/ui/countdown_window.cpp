/*
 * Counts seconds down and shows the rest in a small window. StartCountdown gets the timer period
 * from the model, shows the window and starts the timer; a timeout runs OnTimerStep, which takes
 * one step in the model and writes the returned number. At the end of the count the timer stops
 * and the window hides. With a clock the model measures against a target time, so late ticks do
 * not stretch the count; without one it counts ticks.
 */
#include "instruments/ui/countdown_window.h"

#include <chrono>
#include <cmath>

#include <QAction>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "instruments/ui/device_dialog_support.h"
#include "platform/frame_messages.h"

namespace {
constexpr int kMessageId = 1198;
constexpr int kDigitsId = 1118;
constexpr int kButtonId = 1603;
constexpr UINT IDS_COUNTDOWN_CLOSE = 184;
}  // namespace

CountdownModel::CountdownModel(Clock counter) : m_counter(std::move(counter)) {}

// Start(0) while a count runs keeps the remaining value and sets the target anew from it.
bool CountdownModel::Start(int seconds, int* intervalMs) {
  if (seconds < 0 || (seconds == 0 && !IsRunning())) return false;
  // One second more than asked, because the first step takes it off again: 10 gives 11, and an
  // immediate step with a clock finds about 10.99 and shows 10.
  if (seconds > 0) m_value = seconds + 1;
  if (m_counter) {
    m_target = m_counter() + m_value;
    *intervalMs = 250;
  } else {
    *intervalMs = 1000;
  }
  return true;
}

int CountdownModel::Step(bool* finished) {
  m_value = m_counter ? m_target - m_counter() : m_value - 1;
  // A late tick can find the target passed: the window never shows a negative time.
  const int shown = m_value > 0 ? static_cast<int>(m_value) : 0;
  *finished = m_value < 1;
  // A clock can leave a rest such as 0.8, which IsRunning would still take for a running count.
  if (*finished) m_value = 0;
  return shown;
}

CountdownModel::Clock CCountdownDlg::DefaultCounter() {
  // The steady clock does not jump when the system time is set.
  return [] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  };
}

CCountdownDlg::CCountdownDlg(const std::string& message, UINT buttonMessage, QWidget* parent,
                             CountdownModel::Clock counter)
    : QDialog(parent), m_model(std::move(counter)), m_nButtonMessage(buttonMessage) {
  devui::SetTemplate(this, 153);
  m_message = devui::Named(new QLabel(QString::fromStdString(message), this), kMessageId);
  m_message->setWordWrap(true);
  m_message->setAlignment(Qt::AlignCenter);
  m_digits = devui::Named(new QLabel(this), kDigitsId);
  QFont font(QStringLiteral("Times New Roman"));
  font.setPixelSize(26);
  font.setWeight(QFont::ExtraBold);
  font.setItalic(true);
  font.setStyleHint(QFont::Serif, QFont::PreferQuality);
  m_digits->setFont(font);
  m_digits->setAlignment(Qt::AlignCenter);
  m_digits->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
  m_digits->setMinimumWidth(120);
  setMinimumWidth(240);
  m_button = devui::Named(new QPushButton(devui::Str(IDS_COUNTDOWN_CLOSE), this), kButtonId);
  connect(m_button, &QPushButton::clicked, this, &CCountdownDlg::OnButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_message);
  layout->addWidget(m_digits);
  layout->addWidget(m_button, 0, Qt::AlignCenter);
  connect(&m_timer, &QTimer::timeout, this, &CCountdownDlg::OnTimerStep);
  // The frame's shortcuts work while this window has the focus.
  if (parent)
    for (QAction* action : parent->findChildren<QAction*>())
      if (!action->shortcut().isEmpty()) addAction(action);
}

void CCountdownDlg::StartCountdown(int seconds, bool showNumber) {
  int interval = 0;
  if (!m_model.Start(seconds, &interval)) return;
  m_digits->setVisible(showNumber);
  m_digits->clear();
  show();
  m_timer.start(interval);
  // Steps at once, so the number stands there before the first timeout.
  if (showNumber) OnTimerStep();
}

void CCountdownDlg::OnTimerStep() {
  bool finished = false;
  m_digits->setText(QString::number(m_model.Step(&finished)));
  if (finished) {
    m_timer.stop();
    hide();
  }
}

QString CCountdownDlg::DigitsText() const { return m_digits->text(); }

void CCountdownDlg::SetMessageText(const std::string& text) { m_message->setText(QString::fromStdString(text)); }
void CCountdownDlg::SetButtonText(const std::string& text) { m_button->setText(QString::fromStdString(text)); }

void CCountdownDlg::ResetButton() {
  m_nButtonMessage = 0;
  m_button->setText(devui::Str(IDS_COUNTDOWN_CLOSE));
}

void CCountdownDlg::OnButton() {
  // Without a parent or with message 0 the button just hides the window; the timer and the count
  // go on.
  if (parentWidget() && m_nButtonMessage) platform::PostFrameMessage(m_nButtonMessage, 0, 0);
  hide();
}
