/*
 * Runs a dialog loaded from a resource template and routes its buttons and keys to virtual steps.
 * DoModal calls Create, then OnInitDialog, then the modal loop; OnOK or OnCancel finishes it
 * through EndDialog, which records the result in m_result and m_ended. One event filter on the
 * dialog and its controls catches Escape, F1, What's This and Close, so that closing goes through
 * OnCancel rather than QDialog's own reject. Two free functions keep a dialog's geometry in the
 * profile.
 */
#include "controls/template_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QRect>
#include <QScreen>
#include <algorithm>

#include "controls/app_profile.h"
#include "controls/context_help.h"
#include "platform/c_locale.h"
#include "platform/qt/language_library.h"

namespace velmora::controls {

int CaptionWidth(const QWidget* window) {
  if (!window) return 0;
  // The title bar's font is the desktop's; the window's own, a tenth wider,
  // stands in for it. 120 pixels hold the bar's icon and three buttons.
  const QFontMetrics fm(window->font());
  // A caption 100 pixels wide gives 110 + 120 = 230.
  return fm.horizontalAdvance(window->windowTitle()) * 11 / 10 + 120;
}

CTemplateDialog::CTemplateDialog(UINT templateId, QWidget* parent)
    : m_templateId(templateId), m_parent(parent) {}

// m_dialog is a QPointer: if the Qt parent has already destroyed the dialog it is null, and
// deleting null does nothing.
CTemplateDialog::~CTemplateDialog() { delete m_dialog; }

bool CTemplateDialog::Create() {
  if (m_dialog) return true;
  platform::LanguageLibrary* library = platform::ResourceLibrary();
  QWidget* widget = library ? library->LoadDialog(m_templateId, nullptr) : nullptr;
  m_dialog = qobject_cast<QDialog*>(widget);
  if (!m_dialog) {
    // A template that loads as something other than a QDialog is freed here, since nothing else
    // owns it.
    delete widget;
    return false;
  }
  // The flags are passed along because setParent with a parent alone would turn the window into an
  // embedded child.
  if (m_parent) m_dialog->setParent(m_parent, m_dialog->windowFlags());
  m_dialog->installEventFilter(this);
  for (QWidget* child : m_dialog->findChildren<QWidget*>()) child->installEventFilter(this);
  // OK and Cancel run the dialog's own steps; they end it themselves.
  if (auto* ok = ItemAs<QAbstractButton>(IDOK)) {
    connect(ok, &QAbstractButton::clicked, this, [this] { OnOK(); });
  }
  if (auto* cancel = ItemAs<QAbstractButton>(IDCANCEL)) {
    connect(cancel, &QAbstractButton::clicked, this, [this] { OnCancel(); });
  }
  return true;
}

int CTemplateDialog::DoModal() {
  if (!Create()) return -1;
  m_ended = false;
  m_result = 0;
  OnInitDialog();
  // OnInitDialog may already have called EndDialog; the dialog is then not shown at all.
  if (m_ended) return m_result;
  const int caption = CaptionWidth(m_dialog);
  if (m_dialog->width() < caption) {
    // Bounded by the maximum width, so a template of fixed size keeps its size even under a longer
    // caption.
    m_dialog->setMinimumWidth(std::min(caption, m_dialog->maximumWidth()));
    m_dialog->resize(std::min(caption, m_dialog->maximumWidth()), m_dialog->height());
  }
  m_dialog->exec();
  // If the loop ended without EndDialog, the result counts as a cancel.
  return m_ended ? m_result : IDCANCEL;
}

void CTemplateDialog::EndDialog(int result) {
  m_result = result;
  // Set before done(), so a Close event arriving from there finds the dialog ended and does not
  // run OnCancel again. A dialog that is not visible just records the result.
  m_ended = true;
  if (m_dialog && m_dialog->isVisible()) m_dialog->done(result == IDOK ? QDialog::Accepted : QDialog::Rejected);
}

QWidget* CTemplateDialog::Item(int id) const { return platform::DialogItem(m_dialog, id); }

bool CTemplateDialog::eventFilter(QObject* watched, QEvent* event) {
  // Only these events concern the dialog. The filter also sees the events of
  // a dialog that is being destroyed (its children leaving), when it is no
  // longer a QDialog and must not be looked at through m_dialog.
  const QEvent::Type type = event->type();
  if (type != QEvent::KeyPress && type != QEvent::WhatsThis && type != QEvent::Close) return false;
  if (!m_dialog) return false;
  switch (type) {
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      if (watched == m_dialog && key->key() == Qt::Key_Escape) {
        OnCancel();  // the dialog's own Cancel step, not QDialog's reject
        return true;
      }
      if (key->key() == Qt::Key_F1 && m_helpRouted) {
        // The control that has the keyboard receives the key first.
        QWidget* control = qobject_cast<QWidget*>(watched);
        if (!control) control = m_dialog;
        OnHelpInfo(control, control->mapToGlobal(QPoint(0, 0)), ControlId(control));
        return true;
      }
      break;
    }
    case QEvent::WhatsThis: {
      auto* help = static_cast<QHelpEvent*>(event);
      auto* control = qobject_cast<QWidget*>(watched);
      OnHelpInfo(control, help->globalPos(), ControlId(control));
      return true;
    }
    case QEvent::Close:
      // OnCancel may decline to end the dialog; the event is then ignored and the window stays
      // open.
      if (watched == m_dialog && !m_ended) {
        OnCancel();
        if (!m_ended) {
          event->ignore();
          return true;
        }
      }
      break;
    default:
      break;
  }
  return false;
}

bool RestoreDialogPlacement(QWidget* dialog, const char* section) {
  if (!dialog) return false;
  int flags = 0, show = 0, l = 0, t = 0, r = 0, b = 0;
  const std::string placement = GetProfileString(section, "WindowPlacement", "");
  // "0,1,100,80,500,380" gives a 400 x 300 window at (100,80). Empty, inverted or huge rectangles
  // fall through to the "WindowSize" value.
  if (platform::CScan(placement.c_str(), "%d,%d,%d,%d,%d,%d", &flags, &show, &l, &t, &r, &b) == 6 && r > l && b > t &&
      r - l < 10000 && b - t < 10000) {
    const QRect rect(l, t, r - l, b - t);
    bool onScreen = false;
    // Any overlap with one screen is enough to keep the position.
    for (const QScreen* screen : QGuiApplication::screens()) onScreen = onScreen || screen->geometry().intersects(rect);
    if (onScreen)
      dialog->setGeometry(rect);
    else
      dialog->resize(rect.size());
    return true;
  }
  int w = 0, h = 0;
  const std::string size = GetProfileString(section, "WindowSize", "");
  if (platform::CScan(size.c_str(), "%i,%i", &w, &h) == 2 && w > 0 && h > 0 && w < 10000 && h < 10000) {
    dialog->resize(w, h);
    return true;
  }
  return false;
}

void SaveDialogPlacement(const QWidget* dialog, const char* section) {
  if (!dialog) return;
  // QRect::right() is left + width - 1, hence the + 1 below: left 100 and width 400 store 500, and
  // restoring computes 500 - 100 = 400 again.
  const QRect g = dialog->geometry();
  WriteProfileString(section, "WindowPlacement",
                     platform::CFormat("%d,%d,%d,%d,%d,%d", 0, 1, g.left(), g.top(), g.right() + 1, g.bottom() + 1));
}

}  // namespace velmora::controls
