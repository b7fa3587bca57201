#pragma once
// Progress displays: the modeless progress dialog that disables its owner
// while a caller's loop runs, a self-painting progress bar with a two-colour
// text, its timer-driven form, and that form placed in a status-bar pane.
#include <QColor>
#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

#include "controls/template_dialog.h"
#include "resources/resource_ids.h"

class QLabel;
class QProgressBar;
class QStatusBar;
class QTimer;

namespace velmora::controls {

constexpr UINT IDS_PROGRESS_CAPTION = 260;

// The percentage text of a position: (pos - lower) * 100 / (upper - lower),
// taken modulo 100 unless it is exactly 100, as "%d%%". Empty for an empty
// range (lower == upper), which has no percentage.
QString ProgressPercentText(int pos, int lower, int upper);

class CProgressDlg : public CTemplateDialog {
 public:
  // CAPTION_ID 0 takes string 260. The terminal program passes its own
  // template and caption.
  explicit CProgressDlg(UINT captionId = 0, UINT templateId = IDD_PROGRESS);
  ~CProgressDlg() override;

  // Disables the parent's window (when enabled) and shows the dialog.
  bool Create(QWidget* parent);
  void DestroyWindow();

  void SetStatus(const QString& text);
  void SetRange(int lower, int upper);
  void SetStep(int step);
  int SetPos(int pos);  // the previous position
  int StepIt();         // the previous position
  // True once after Cancel was pressed (however often), then false again.
  bool CheckCancelButton();

  // The controls of the percentage, the bar and the status text in the
  // template (1001, 1002, 1003 unless set; the terminal's template differs).
  void SetControlIds(int percent, int bar, int status) {
    m_idPercent = percent;
    m_idBar = bar;
    m_idStatus = status;
  }

  bool OnInitDialog() override;
  void OnCancel() override { m_bCancel = true; }  // the caller ends the dialog

  QString PercentText() const;

 private:
  void PumpMessages();
  void UpdatePercent(int pos);

  UINT m_nCaptionId;
  int m_idPercent = 1001;
  int m_idBar = 1002;
  int m_idStatus = 1003;
  int m_nLower = 0;
  int m_nUpper = 100;
  int m_nStep = 10;
  int m_nPos = 0;
  bool m_bCancel = false;
  bool m_bParentDisabled = false;
  QPointer<QWidget> m_owner;
};

// A progress bar that paints itself, with prefix, value and suffix drawn in
// the text colour over the background and the other colour over the bar.
class CTextProgressCtrl : public QWidget {
  Q_OBJECT

 public:
  explicit CTextProgressCtrl(QWidget* parent = nullptr);
  ~CTextProgressCtrl() override;

  int SetPos(int pos);  // the previous position
  int GetPos() const { return m_nPos; }
  int StepIt() { return SetPos(m_nPos + m_nStep); }
  void SetStep(int step) { m_nStep = step; }
  void SetRange(int lower, int upper);
  int GetLower() const { return m_nMin; }
  int GetUpper() const { return m_nMax; }

  void SetBarColour(const QColor& c) { m_colBar = c; update(); }
  void SetBgColour(const QColor& c) { m_colBg = c; update(); }
  void SetTextColour(const QColor& c) { m_colText = c; update(); }
  void SetTextBkColour(const QColor& c) { m_colTextBk = c; update(); }
  // 1 position, 2 position/upper, 3 percent, other: prefix and suffix only.
  void SetTextMode(int mode) { m_nTextMode = mode; update(); }
  void SetSuffix(const QString& suffix) { m_strSuffix = suffix; update(); }
  void SetShowText(bool show) { m_bShowText = show; update(); }
  void SetFont(const QFont& font);
  // The prefix (the window text).
  void SetWindowText(const QString& prefix);
  QString GetWindowText() const { return m_strPrefix; }

  // The text drawn across the bar.
  QString Text() const;
  // Bar width in pixels for the current position (0 for an empty range).
  int BarWidth() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

  int m_nPos = 0;
  int m_nStep = 1;
  int m_nMax = 100;
  int m_nMin = 0;

 private:
  double Fraction() const;

  QString m_strPrefix;
  bool m_bShowText = true;
  int m_nBarWidth = -1;
  QColor m_colBar;
  QColor m_colBg;
  QColor m_colText;
  QColor m_colTextBk;
  int m_nTextMode = 3;
  std::unique_ptr<QFont> m_pFont;
  QString m_strSuffix = QStringLiteral("%");
};

// Steps itself on a timer until the upper bound is reached.
class CTimerProgressCtrl : public CTextProgressCtrl {
  Q_OBJECT

 public:
  explicit CTimerProgressCtrl(QWidget* parent = nullptr);
  ~CTimerProgressCtrl() override;
  void Start(int intervalMs);
  void Stop();
  bool IsRunning() const { return m_bTimerRunning != 0; }
  // One timer tick (the timer calls it).
  void OnTimer();

 private:
  QTimer* m_timer;
  unsigned char m_bTimerRunning = 0;
};

// A status bar with fixed panes, as the main frame lays it out: each pane
// has a command id, a style and a width; pane texts are set by index.
class CPaneStatusBar;

// The timer progress bar in a pane of a status bar.
class CStatusBarProgress : public CTimerProgressCtrl {
  Q_OBJECT

 public:
  CStatusBarProgress() = default;
  // Creates the control as a child of BAR over the pane with id PANE_ID.
  bool Create(CPaneStatusBar* bar, int paneId);
  // Moves the control onto its pane again (after a size change).
  void Reposition();

 private:
  QRect PaneRect() const;
  QPointer<CPaneStatusBar> m_bar;
  int m_nPaneId = 0;
};

}  // namespace velmora::controls
