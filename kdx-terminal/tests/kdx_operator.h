#pragma once
// The operator of the terminal's tests: chooses commands from the menus and
// the tool bar of the started program as a person does (the menu is opened
// first, a greyed item does nothing), and answers the modal windows the
// program opens (dialogs, message boxes, file dialogs) from a script, step by
// step. A modal window that the script does not expect is noted and closed,
// so that a test never hangs on a box nobody answers.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <deque>
#include <functional>
#include <cstdlib>
#include <string>
#include <vector>

#include "kdx-terminal/main_frame.h"
#include "platform/language.h"
#include "tools/kdx-sim/unit_engine.h"
#include "platform/qt/language_library.h"

namespace kdxtest {

// The program keeps its single-instance lock and ring file under TMPDIR: a
// test points it at its own folder and gives the earlier value back, so that
// later tests of the process still find a temporary folder.
class ScopedTmpDir {
 public:
  explicit ScopedTmpDir(const std::string& dir) {
    if (const char* t = std::getenv("TMPDIR")) m_old = t, m_had = true;
    setenv("TMPDIR", dir.c_str(), 1);
  }
  ~ScopedTmpDir() {
    if (m_had)
      setenv("TMPDIR", m_old.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
  ScopedTmpDir(const ScopedTmpDir&) = delete;
  ScopedTmpDir& operator=(const ScopedTmpDir&) = delete;

 private:
  std::string m_old;
  bool m_had = false;
};

// Pumps the program's events until cond holds; false after limitMs.
inline bool PumpUntil(const std::function<bool()>& cond, int limitMs = 20000) {
  QElapsedTimer t;
  t.start();
  while (!cond()) {
    if (t.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
  return true;
}

// The unit as kdx-sim's README line starts it (--standby
// --temperature-reports): in stand-by, reporting its temperature while idle.
inline kdxsim::UnitConfig TerminalUnit(unsigned cycleSpeed = 1) {
  kdxsim::UnitConfig cfg;
  cfg.initialStatus = 5;
  cfg.temperatureReportMs = 200;
  cfg.cycleSpeed = cycleSpeed;
  return cfg;
}

// The texts of the log lines the frame shows, oldest first.
inline std::vector<std::string> ShownLog(kdx::CMainFrame& frame) {
  std::vector<std::string> texts;
  for (const auto& e : frame.LogView()->Engine().Entries())
    if (e.record.level) texts.push_back(e.record.text);
  return texts;
}

// Whether the log shows the text of string ID.
inline bool Logged(kdx::CMainFrame& frame, UINT id) {
  const auto texts = ShownLog(frame);
  return std::find(texts.begin(), texts.end(), LoadString(id)) != texts.end();
}

// The menu-bar or tool-bar item of a command, as the operator finds it; the
// menus on the way are opened (which updates their items).
inline QAction* FindCommand(QMainWindow& window, UINT id) {
  std::function<QAction*(QMenu*)> inMenu = [&](QMenu* menu) -> QAction* {
    emit menu->aboutToShow();
    for (QAction* a : menu->actions()) {
      if (a->menu()) {
        if (QAction* found = inMenu(a->menu())) return found;
      } else if (a->data().toUInt() == id) {
        return a;
      }
    }
    return nullptr;
  };
  for (QAction* top : window.menuBar()->actions()) {
    if (top->menu()) {
      if (QAction* found = inMenu(top->menu())) return found;
    } else if (top->data().toUInt() == id) {
      return top;
    }
  }
  for (QToolBar* bar : window.findChildren<QToolBar*>())
    for (QAction* a : bar->actions())
      if (a->data().toUInt() == id) return a;
  return nullptr;
}

// What a modal window shows: its title, and a box's text.
inline std::string Describe(QWidget* w) {
  std::string s = w->windowTitle().toStdString();
  if (auto* box = qobject_cast<QMessageBox*>(w)) s += ": " + box->text().toStdString();
  return s;
}

class Operator : public QObject {
 public:
  using Action = std::function<void(QWidget*)>;
  using Match = std::function<bool(QWidget*)>;

  Operator() {
    m_timer.setInterval(10);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Look(); });
    m_timer.start();
  }

  // The next modal window must match; the action answers it (it runs on its
  // own turn of the event loop, so it may open further modal windows). Steps
  // expected from within an action come before those expected outside it.
  void Expect(std::string what, Match match, Action act) {
    Step step{std::move(what), std::move(match), std::move(act)};
    if (m_depth)
      m_steps.insert(m_steps.begin() + m_insert++, std::move(step));
    else
      m_steps.push_back(std::move(step));
  }
  // A message box with the text (or caption) of string ID, answered by BUTTON.
  void ExpectBox(UINT id, QMessageBox::StandardButton button, Action before = {}) {
    const QString text = QString::fromStdString(LoadString(id));
    Expect("box " + std::to_string(id),
           [text](QWidget* w) {
             auto* box = qobject_cast<QMessageBox*>(w);
             return box && (box->text() == text || box->windowTitle() == text);
           },
           [button, before](QWidget* w) {
             if (before) before(w);
             if (QAbstractButton* b = static_cast<QMessageBox*>(w)->button(button)) b->click();
           });
  }
  // A file dialog, answered with PATH (empty: cancelled).
  void ExpectFile(const std::string& path, Action before = {}) {
    Expect("file dialog", [](QWidget* w) { return qobject_cast<QFileDialog*>(w) != nullptr; },
           [path, before](QWidget* w) {
             auto* dlg = static_cast<QFileDialog*>(w);
             if (before) before(w);
             if (path.empty()) {
               dlg->reject();
               return;
             }
             const QFileInfo file(QString::fromStdString(path));
             dlg->setDirectory(file.absolutePath());
             // Typed as a person does (a focused name field ignores selectFile).
             if (auto* name = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
               name->setText(file.fileName());
             else
               dlg->selectFile(file.fileName());
             static_cast<QDialog*>(dlg)->accept();  // public in the base, the file dialog's own step
           });
  }
  // A popup menu, answered by a click on the item of command ID.
  void ExpectMenuItem(UINT id) {
    Expect("menu item " + std::to_string(id), [](QWidget* w) { return qobject_cast<QMenu*>(w) != nullptr; },
           [id](QWidget* w) {
             auto* menu = static_cast<QMenu*>(w);
             for (QAction* a : menu->actions())
               if (a->data().toUInt() == id) {
                 QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                 return;
               }
             menu->close();
           });
  }
  // A dialog of a template, known by one of its controls.
  void ExpectDialog(int controlId, Action act) {
    Expect("dialog with control " + std::to_string(controlId),
           [controlId](QWidget* w) { return qobject_cast<QDialog*>(w) && platform::DialogItem(w, controlId); },
           std::move(act));
  }

  bool Done() const { return m_steps.empty() && m_running == 0; }
  // Every modal window seen, and those no step expected.
  const std::vector<std::string>& Seen() const { return m_seen; }
  const std::vector<std::string>& Unexpected() const { return m_unexpected; }

 private:
  struct Step {
    std::string what;
    Match match;
    Action act;
  };

  void Look() {
    QWidget* w = QApplication::activePopupWidget();
    if (!w) w = QApplication::activeModalWidget();
    if (!w || !w->isVisible()) return;
    for (const auto& h : m_handled)
      if (h == w) return;
    m_handled.push_back(w);
    m_seen.push_back(Describe(w));
    QPointer<QWidget> target(w);
    if (m_steps.empty() || !m_steps.front().match(w)) {
      m_unexpected.push_back(Describe(w) + (m_steps.empty() ? std::string(" (nothing expected)")
                                                            : " (expected " + m_steps.front().what + ")"));
      QTimer::singleShot(0, w, [target] {
        if (!target) return;
        if (auto* dlg = qobject_cast<QDialog*>(target.data()))
          dlg->reject();
        else
          target->close();
      });
      return;
    }
    Action act = std::move(m_steps.front().act);
    m_steps.pop_front();
    if (m_insert > 0) --m_insert;
    ++m_running;
    QTimer::singleShot(0, w, [this, target, act] {
      const int outer = m_insert;
      ++m_depth;
      m_insert = 0;
      if (target) act(target);
      --m_depth;
      m_insert = outer;
      --m_running;
    });
  }

  QTimer m_timer;
  std::deque<Step> m_steps;
  std::vector<QPointer<QWidget>> m_handled;
  std::vector<std::string> m_seen, m_unexpected;
  int m_running = 0;
  int m_depth = 0;   // actions running
  int m_insert = 0;  // where the running action's next step goes
};

}  // namespace kdxtest
