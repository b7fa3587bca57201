#pragma once
// The three views of the main window: the diagram view (measurement curves
// or the analysis diagram), the bar/polar view and the text view. Each owns
// a drawing surface (its back buffer); on every paint and print it decides
// from the program-wide settings which painter of CDiagramm draws, and it
// records its surface in its slot so that the run, the analysis and the time
// cursor can draw into it between paints.
//
// The main frame opens a view in a child frame of its MDI area, e.g.
//   auto* view = new CVelmoraView;
//   QMdiSubWindow* frame = mdiArea->addSubWindow(view);
//   g_pMessViewWnd = view->Surface();
//   g_hMessFrame = uiServices.RegisterWindow(frame);
//   frame->show();
// (g_pBalkenViewWnd / g_hBalkenFrame, g_pTextViewWnd / g_hTextFrame for the
// other two). A view clears its slot and frame handle when it is destroyed.
#include <QAbstractScrollArea>
#include <QCursor>
#include <atomic>

#include "data/globals.h"
#include "diagrams/diagramm.h"

class QPagedPaintDevice;

// The document of the three templates; it holds nothing.
class CVelmoraDoc {};

class CExtView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit CExtView(QWidget* parent = nullptr);
  ~CExtView() override;

  const CWndPtr& Surface() const { return m_surface; }

  // The frame's print and print-preview commands.
  void OnFilePrint();
  void OnFilePrintPreview();
  // Prints the view onto one page of DEVICE. A view that shows a diagram
  // without a paper form says so and prints nothing (false).
  bool PrintTo(QPagedPaintDevice* device);
  virtual bool HasPaperForm() const { return true; }
  // The picture to the clipboard; false (with a message) when there is no
  // clipboard to put it on.
  virtual bool CopyToClipboard();

  // Dots per inch of the pages the print commands print: the paper forms'
  // fonts, lines and offsets are printer units sized for this resolution.
  static constexpr int kPaperResolution = 300;

  // The drawing rectangle with the print margins applied (millimetres of
  // g_rcMargins at the device's dots per inch).
  static CRect ApplyMargins(const CRect& rect, int dpiX, int dpiY);

 protected:
  // Runs the screen painter of what the view shows (user-interface thread).
  virtual void DrawView() = 0;
  virtual void PrintView(CDC* dc, CPrintInfo* info) = 0;
  virtual CViewWindowSlot& Slot() = 0;
  virtual std::atomic<platform::WindowId>& FrameHandle() = 0;
  virtual WindowPlacement& Placement() = 0;
  // The next paint runs the painters again (not only copies the buffer).
  void RequestFullPaint();

  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  // Detaches from the surface and the globals; every derived destructor
  // calls it first, while the view's own slot functions still work.
  void Detach();

 private:
  void StorePlacement();

  CWndPtr m_surface;
  std::atomic<bool> m_bCopyPending{false};
  std::atomic<bool> m_bNeedFull{true};
  std::atomic<bool> m_bInPaint{false};
  bool m_bDetached = false;
};

class CVelmoraView : public CExtView {
  Q_OBJECT
 public:
  explicit CVelmoraView(QWidget* parent = nullptr);
  ~CVelmoraView() override;
  bool HasPaperForm() const override;
  // The PLS descriptor whose axis band holds the mouse (1..n), 0 for none.
  int AxisUnderMouse() const { return m_nAxis; }

 protected:
  void DrawView() override;
  void PrintView(CDC* dc, CPrintInfo* info) override;
  CViewWindowSlot& Slot() override { return g_pMessViewWnd; }
  std::atomic<platform::WindowId>& FrameHandle() override { return g_hMessFrame; }
  WindowPlacement& Placement() override { return g_wpDiagWindow; }
  // The mouse (views_mouse.cpp): clicks set the time cursor, hovering names
  // a pattern of the score plot, a PLS axis is dragged, reset by a double
  // click and edited by a right click.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  void MouseMoved(QPoint point, bool leftButton, bool shift);
  void SetAxisCursor();
  void LoadCursors();

  bool m_bShift = false;
  double m_dGrabValue = 0.0;
  bool m_bAxisGrabbed = false;  // a press on an axis band started a drag
  int m_nAxis = 0;
  QCursor m_cursorAxis{Qt::SizeVerCursor};
  QCursor m_cursorAxisShift{Qt::SizeVerCursor};
};

class CWinBalkenView : public CExtView {
  Q_OBJECT
 public:
  explicit CWinBalkenView(QWidget* parent = nullptr);
  ~CWinBalkenView() override;

 protected:
  void DrawView() override;
  void PrintView(CDC* dc, CPrintInfo* info) override;
  CViewWindowSlot& Slot() override { return g_pBalkenViewWnd; }
  std::atomic<platform::WindowId>& FrameHandle() override { return g_hBalkenFrame; }
  WindowPlacement& Placement() override { return g_wpBarPolarWindow; }
};

class CWinTextView : public CExtView {
  Q_OBJECT
 public:
  explicit CWinTextView(QWidget* parent = nullptr);
  ~CWinTextView() override;
  bool CopyToClipboard() override;
  const CRect& Extent() const { return m_rcExtent; }

 protected:
  void DrawView() override;
  void PrintView(CDC* dc, CPrintInfo* info) override;
  CViewWindowSlot& Slot() override { return g_pTextViewWnd; }
  std::atomic<platform::WindowId>& FrameHandle() override { return g_hTextFrame; }
  WindowPlacement& Placement() override { return g_wpTextWindow; }

 private:
  // Runs the text painter into DC; R grows to the extent of the text.
  void DrawText(CDC* dc, CRect& r);
  CRect m_rcExtent;
};

// The width of the sensor value table of the text view in device units: its
// labels and units, and its value columns, which it shows once there is a
// sample.
int SensorTableWidth();

// The projection page of the printouts: statistics below 0.65 of the
// drawing rectangle's bottom, the score plot above it.
void PrintProjectionPage(CDC* dc, CPrintInfo* info);

// The sample under a click at device x in the diagram view, or -1 when no
// time axis has been drawn to click on.
int SampleAtClick(int x);
