/*
 * Shows a row of labels in a QStatusBar and lets callers set each one's id, style, width and text
 * by index. m_panes holds the settings and the order; ApplyStyle carries one record over to its
 * label, and both SetIndicators and SetPaneInfo finish with it. SetIndicators has to come first,
 * because calls with an index outside the current row do nothing or return an empty result.
 */
#include "controls/status_bar.h"

#include <QLabel>

namespace velmora::controls {

CPaneStatusBar::CPaneStatusBar(QWidget* parent) : QStatusBar(parent) { setSizeGripEnabled(true); }

void CPaneStatusBar::SetIndicators(int count) {
  // Starting over discards the old labels with their texts, ids and styles, so pointers from
  // PaneLabel become invalid here.
  for (Pane& p : m_panes) delete p.label;
  m_panes.clear();
  for (int i = 0; i < count; ++i) {
    Pane p;
    p.label = new QLabel(this);
    p.label->setObjectName(QStringLiteral("pane_%1").arg(i));
    addWidget(p.label);
    m_panes.push_back(p);
    // Pass the stored element, not the local p: ApplyStyle finds the pane's position by comparing
    // addresses.
    ApplyStyle(m_panes.back());
  }
}

void CPaneStatusBar::SetPaneInfo(int index, int id, unsigned style, int width) {
  if (index < 0 || index >= PaneCount()) return;
  Pane& p = m_panes[static_cast<std::size_t>(index)];
  p.id = id;
  p.style = style;
  p.width = width;
  ApplyStyle(p);
}

// An index out of range leaves the outputs untouched, so the caller should preset them. Null
// outputs are skipped.
void CPaneStatusBar::GetPaneInfo(int index, int* id, unsigned* style, int* width) const {
  if (index < 0 || index >= PaneCount()) return;
  const Pane& p = m_panes[static_cast<std::size_t>(index)];
  if (id) *id = p.id;
  if (style) *style = p.style;
  if (width) *width = p.width;
}

// Returns the first match; panes not yet set all have id 0.
int CPaneStatusBar::CommandToIndex(int id) const {
  for (int i = 0; i < PaneCount(); ++i) {
    if (m_panes[static_cast<std::size_t>(i)].id == id) return i;
  }
  return -1;
}

void CPaneStatusBar::ApplyStyle(Pane& p) {
  removeWidget(p.label);
  const bool stretch = (p.style & SBPS_STRETCH) != 0;
  if (stretch) {
    p.label->setMinimumWidth(p.width);
    // Lifts the cap that an earlier setFixedWidth left, or the pane could not grow.
    p.label->setMaximumWidth(QWIDGETSIZE_MAX);
  } else {
    p.label->setFixedWidth(p.width);
  }
  p.label->setFrameShape((p.style & SBPS_NOBORDERS) ? QFrame::NoFrame : QFrame::Panel);
  p.label->setFrameShadow((p.style & SBPS_POPOUT) ? QFrame::Raised : QFrame::Sunken);
  p.label->setEnabled((p.style & SBPS_DISABLED) == 0);
  // Re-insert at its place so that the panes keep their order.
  int index = 0;
  for (const Pane& other : m_panes) {
    if (&other == &p) break;
    ++index;
  }
  insertWidget(index, p.label, stretch ? 1 : 0);
  // removeWidget hid the label, so it has to be shown again.
  p.label->show();
}

void CPaneStatusBar::SetPaneText(int index, const QString& text) {
  if (QLabel* l = PaneLabel(index)) l->setText(text);
}

QString CPaneStatusBar::GetPaneText(int index) const {
  QLabel* l = PaneLabel(index);
  return l ? l->text() : QString();
}

QRect CPaneStatusBar::GetItemRect(int index) const {
  QLabel* l = PaneLabel(index);
  if (!l || !l->isVisible()) return {};
  return l->geometry();
}

QLabel* CPaneStatusBar::PaneLabel(int index) const {
  if (index < 0 || index >= PaneCount()) return nullptr;
  return m_panes[static_cast<std::size_t>(index)].label;
}

void CPaneStatusBar::resizeEvent(QResizeEvent* event) {
  QStatusBar::resizeEvent(event);
  emit Resized();
}

}  // namespace velmora::controls
