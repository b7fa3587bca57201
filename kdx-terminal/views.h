#pragma once
// The upper row of the main window: the phase list view (the unit's status
// text and the rows of the current cycle, self check or equilibration, each
// with a timed progress bar in its cell) and the scheme view (the two valve
// pictures and the desorption temperature), split by a splitter that keeps
// each pane's share of the window.
#include <QColor>
#include <QImage>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>
#include <vector>

#include "kdx-terminal/phase_list.h"
#include "platform/win_types.h"

namespace kdx {

class CKDXDoc;

constexpr UINT IDS_BLANK_STATUS = 61234;

// A splitter whose panes keep their fractions of its size.
class CRatioSplitterWnd : public QSplitter {
  Q_OBJECT

 public:
  explicit CRatioSplitterWnd(Qt::Orientation o, QWidget* parent = nullptr);
  // The panes' current shares of the size.
  void CaptureRatios();
  // Lays the panes out from their fractions (captured first when there are none).
  void RecalcLayout();
  void SetRatios(std::vector<double> r) { m_ratios = std::move(r); }
  const std::vector<double>& Ratios() const { return m_ratios; }
  // Pixel sizes of fractions over a length (rounded), with the minimum of
  // each pane at 0.2 of its share.
  static std::vector<int> Sizes(const std::vector<double>& ratios, int length);

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  std::vector<double> m_ratios;
};

// A progress bar in a list cell: "%i/%i sec." across it, stepped once a
// second by its timer.
class CCellProgressCtrl : public QWidget {
  Q_OBJECT

 public:
  explicit CCellProgressCtrl(QWidget* parent = nullptr);
  void SetRange(int lower, int upper);
  int SetPos(int pos);  // the previous position
  int StepIt() { return SetPos(m_nPos + m_nStep); }
  void SetStep(int step) { m_nStep = step; }
  void SetBarColour(const QColor& c);
  void ShowText(bool show);
  void SetText(const QString& text);
  void StartTimer();
  void StopTimer();
  void OnTimer();

  int Pos() const { return m_nPos; }
  QString Text() const { return m_text; }
  bool IsTextShown() const { return m_bShowText; }
  bool IsTimerRunning() const { return m_timer->isActive(); }
  // Width of the filled part over WIDTH pixels; an empty range is full.
  int FillWidth(int width) const;
  int Repaints() const { return m_repaints; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  int m_nPos = 0;
  int m_nStep = 1;
  int m_nUpper = 100;
  int m_nLower = 0;
  QString m_text;
  bool m_bShowText = false;
  int m_nFill = -1;
  QColor m_bar, m_empty, m_textOnBar, m_textOnEmpty;
  QTimer* m_timer;
  int m_repaints = 0;
};

// The unit's status in large letters.
class CStatusText : public QWidget {
 public:
  explicit CStatusText(QWidget* parent = nullptr) : QWidget(parent) {}
  bool SetTextId(UINT id);
  QString Text() const { return m_text; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString m_text;
};

class CPhaseListCtrl : public QTreeWidget {
 public:
  explicit CPhaseListCtrl(QWidget* parent = nullptr);
  void InitColumns();
  void FillRows(const std::vector<PhaseRow>& rows);
  CCellProgressCtrl* Bar(int row) const;
};

class CTheListView : public QWidget {
 public:
  CTheListView(CKDXDoc* doc, QWidget* parent = nullptr);
  void OnUpdate();
  void RefreshRows();
  CStatusText* StatusText() const { return m_status; }
  CPhaseListCtrl* List() const { return m_list; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  CKDXDoc* m_doc;
  CStatusText* m_status;
  CPhaseListCtrl* m_list;
};

// The two valve pictures and "TD=...°C".
class CKDXView : public QWidget {
 public:
  CKDXView(CKDXDoc* doc, QWidget* parent = nullptr);
  // The pictures from the current folder, else the program folder.
  void LoadPictures();
  bool HasPicture(int i) const { return !m_picture[i].isNull(); }
  // Draws the scheme into an image of the given size.
  QImage Render(QSize size) const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  CKDXDoc* m_doc;
  QImage m_picture[2];
};

}  // namespace kdx
