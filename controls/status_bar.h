#pragma once
// The main frame's status bar: a fixed row of panes, each with a command id,
// a style and a width in pixels. Pane 0 usually stretches.
#include <QStatusBar>
#include <vector>

class QLabel;

namespace velmora::controls {

// Pane styles.
constexpr unsigned SBPS_NORMAL = 0x0000;
constexpr unsigned SBPS_NOBORDERS = 0x0100;
constexpr unsigned SBPS_POPOUT = 0x0200;
constexpr unsigned SBPS_DISABLED = 0x04000000;
constexpr unsigned SBPS_STRETCH = 0x08000000;

class CPaneStatusBar : public QStatusBar {
  Q_OBJECT

 public:
  explicit CPaneStatusBar(QWidget* parent = nullptr);

  // Creates COUNT panes, all plain separators until set.
  void SetIndicators(int count);
  int PaneCount() const { return static_cast<int>(m_panes.size()); }
  void SetPaneInfo(int index, int id, unsigned style, int width);
  void GetPaneInfo(int index, int* id, unsigned* style, int* width) const;
  int CommandToIndex(int id) const;  // -1 when no pane has the id

  void SetPaneText(int index, const QString& text);
  QString GetPaneText(int index) const;
  // The pane's rectangle in the bar's coordinates (empty when it has no area).
  QRect GetItemRect(int index) const;
  QLabel* PaneLabel(int index) const;

 signals:
  void Resized();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Pane {
    QLabel* label = nullptr;
    int id = 0;
    unsigned style = SBPS_NOBORDERS;
    int width = 0;
  };
  void ApplyStyle(Pane& pane);
  std::vector<Pane> m_panes;
};

}  // namespace velmora::controls
