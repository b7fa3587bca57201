#pragma once
// Owner-drawn push buttons of the program's dialogs: CButtonVE draws itself
// through an off-screen buffer, with the visual style when styles are active
// (fading state changes, a pulsing default button) and in the classic
// three-dimensional look otherwise; CButtonVE_Image adds an image beside the
// caption; CButtonVE_Menu opens a popup menu below itself instead of
// clicking.
//
// The visual-style library is Qt's widget style: g_ThemeLibrary forwards to
// it while it is loaded, and answers with the "no style" fallbacks when it is
// not, so the buttons then draw classically.
//
// A button's lifetime is its owner's (the dialog or the Qt parent); a button
// never deletes itself.
#include <QBasicTimer>
#include <QImage>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "platform/win_types.h"

class QMenu;
class QPainter;
class QStyle;

namespace velmora::controls {

// ---- Button styles and text formats ----
constexpr DWORD BS_PUSHBUTTON = 0x0;
constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
constexpr DWORD BS_OWNERDRAW = 0xB;
constexpr DWORD BS_TYPEMASK = 0xF;
constexpr DWORD BS_ICON = 0x40;
constexpr DWORD BS_BITMAP = 0x80;
constexpr DWORD BS_LEFT = 0x100;
constexpr DWORD BS_RIGHT = 0x200;
constexpr DWORD BS_CENTER = 0x300;
constexpr DWORD BS_TOP = 0x400;
constexpr DWORD BS_BOTTOM = 0x800;
constexpr DWORD BS_VCENTER = 0xC00;
constexpr DWORD BS_PUSHLIKE = 0x1000;
constexpr DWORD BS_MULTILINE = 0x2000;

constexpr UINT DT_LEFT = 0x0;
constexpr UINT DT_CENTER = 0x1;
constexpr UINT DT_RIGHT = 0x2;
constexpr UINT DT_TOP = 0x0;
constexpr UINT DT_VCENTER = 0x4;
constexpr UINT DT_BOTTOM = 0x8;
constexpr UINT DT_SINGLELINE = 0x20;
constexpr UINT DT_CALCRECT = 0x400;
constexpr UINT DT_HIDEPREFIX = 0x100000;

constexpr UINT DLGC_DEFPUSHBUTTON = 0x10;
constexpr UINT DLGC_UNDEFPUSHBUTTON = 0x20;
constexpr UINT DLGC_BUTTON = 0x2000;

constexpr UINT DFCS_BUTTONPUSH = 0x10;
constexpr UINT DFCS_INACTIVE = 0x100;
constexpr UINT DFCS_PUSHED = 0x200;
constexpr UINT DFCS_CHECKED = 0x400;

// Keyboard-cue state bits.
constexpr int UISF_HIDEFOCUS = 0x1;
constexpr int UISF_HIDEACCEL = 0x2;

constexpr LONG E_FAIL_RESULT = static_cast<LONG>(0x80004005u);

// Visual-style states of the push-button part.
enum ButtonStyleState { PBS_NORMAL = 1, PBS_HOT = 2, PBS_PRESSED = 3, PBS_DISABLED = 4, PBS_DEFAULTED = 5 };

// ---- The rules of the drawing, without widgets ----

// The style state: disabled, else pressed, else hot, else default, else normal.
int ChooseStyleState(bool enabled, bool pressed, bool hot, bool isDefault);
// Steps of the fade from OLD_STATE to NEW_STATE.
int TransitionSteps(int newState, int oldState);
// Milliseconds per step: 250 / steps.
int TransitionStepTime(int steps);
// Opacity (of 255) of the old picture over the new one.
int TransitionOpacity(int stepTime, int stepsLeft);
// Opacity (of 255) of the hot picture over a default button at COUNTER (0..40).
int PulseOpacity(int counter);
// Text format of a button style.
UINT TextFormatFromStyle(DWORD style);
// Frame flags of the classic look.
UINT ClassicFrameFlags(bool enabled, bool pressed, bool pushLike, bool checked, bool pushed);
// The caption as it is measured: single '&' removed, "&&" giving "&".
QString StripAccelerators(const QString& caption);
// Answer to the dialog-code query.
UINT DialogCode(bool enabled, bool isDefault);

// ---- The visual-style library ----
//
// Handles are the style objects themselves (null: no style). The part and
// state numbers are those of the button class: part 1 the push button.
class CThemeLibrary {
 public:
  using HTHEME = QStyle*;
  CThemeLibrary();
  ~CThemeLibrary();
  CThemeLibrary(const CThemeLibrary&) = delete;
  CThemeLibrary& operator=(const CThemeLibrary&) = delete;

  // The library loaded (the program's style in use) or not (classic only).
  bool IsLoaded() const { return m_loaded; }
  void Load() { m_loaded = true; }
  void Unload() { m_loaded = false; }

  HTHEME OpenThemeData(QWidget* window, const QString& classList) const;
  LONG CloseThemeData(HTHEME theme) const;
  LONG DrawThemeBackground(HTHEME theme, QPainter& dc, QWidget* window, int part, int state, const QRect& rect) const;
  LONG DrawThemeText(HTHEME theme, QPainter& dc, QWidget* window, int part, int state, const QString& text,
                     UINT flags, const QRect& rect) const;
  LONG GetThemeBackgroundContentRect(HTHEME theme, QWidget* window, int part, int state, const QRect& bounds,
                                     QRect* content) const;
  bool IsThemeBackgroundPartiallyTransparent(HTHEME theme, int part, int state) const;
  bool IsThemeActive() const;
  bool IsAppThemed() const;
  LONG DrawThemeParentBackground(QWidget* window, QPainter& dc, const QRect& rect) const;

 private:
  bool m_loaded = false;
};

extern CThemeLibrary g_ThemeLibrary;

// ---- CButtonVE ----

class CButtonVE : public QPushButton {
  Q_OBJECT

 public:
  explicit CButtonVE(QWidget* parent = nullptr);
  CButtonVE(const QString& caption, QWidget* parent);
  ~CButtonVE() override;

  // BM_SETSTYLE: records the default-push style and repaints when it changed.
  void SetButtonStyle(DWORD style, bool redraw = true);
  DWORD GetButtonStyle() const { return m_style; }
  // BM_SETCHECK / BM_GETCHECK.
  void SetCheck(int check);
  int GetCheck() const { return m_bChecked ? 1 : 0; }
  // WM_GETDLGCODE.
  UINT GetDlgCode() const;
  bool IsDefaultButton() const { return m_bDefault || isDefault(); }

  // The keyboard-cue state the drawing uses (the dialog's; tests set it).
  void SetUiState(int state) { m_uiState = state; }
  int UiState() const { return m_uiState; }
  // The hot state without asking the cursor (tests; -1 asks the cursor).
  void SetHotOverride(int hot) { m_hotOverride = hot; }

  // One tick of the 50 ms animation timer.
  void OnTimerTick();
  bool IsTimerRunning() const { return m_timer.isActive(); }
  int StyleStateDrawn() const { return m_nStyleState; }
  int StepsLeft() const { return m_nStepsLeft; }
  int StepTime() const { return m_nStepTime; }
  int PulseCounter() const { return m_nPulse; }
  bool HasSnapshot() const { return !m_snapshot.isNull(); }

  // Draws the whole button into IMAGE (the client size) as a paint would.
  void DrawItem(QImage& image);

  // Whether the mouse is over the button by the tracking rule.
  bool IsHot() const;

 protected:
  // The virtual steps of the drawing.
  virtual QSize MeasureCaption(const QString& text, const QRect& rect, UINT format) const;
  virtual void DrawCaption(QPainter& dc, CThemeLibrary::HTHEME theme, int uiState, const QRect& rect, UINT format,
                           bool enabled, const QString& text);
  virtual void DrawContent(QPainter& dc, CThemeLibrary::HTHEME theme, int uiState, const QRect& content,
                           UINT format, bool enabled);
  virtual void DrawStyledBackground(QPainter& dc, CThemeLibrary::HTHEME theme, int state, const QRect& rect,
                                    QRect* content);
  virtual void DrawTransition(QPainter& dc, CThemeLibrary::HTHEME theme, const QRect& rect);
  virtual void DrawClassicBackground(QPainter& dc, bool focused, UINT frameFlags, const QRect& rect,
                                     QRect* content);

  void paintEvent(QPaintEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;

  // Whether the button is held down now.
  bool IsPushed() const { return isDown(); }
  QColor BackgroundColour() const { return m_background; }

 private:
  void Init();
  void TakeSystemColours();

  int m_nOsNewer = -1;
  QBasicTimer m_timer;
  bool m_bHot = false;
  bool m_bDefault = false;
  int m_nStyleState = -1;
  int m_nPulse = 0;
  bool m_bChecked = false;
  QImage m_snapshot;
  int m_nStepsLeft = 0;
  int m_nStepTime = 25;
  QColor m_background;
  DWORD m_style = BS_PUSHBUTTON;
  int m_uiState = 0;
  int m_hotOverride = -1;
};

// ---- CButtonVE_Image ----

// Image layout codes: where the image stands relative to the caption.
constexpr int IMAGE_LEFT = 256;
constexpr int IMAGE_RIGHT = 512;
constexpr int IMAGE_TOP = 1024;
constexpr int IMAGE_BOTTOM = 2048;

class CButtonVE_Image : public CButtonVE {
  Q_OBJECT

 public:
  using CButtonVE::CButtonVE;
  // Takes the place of the dialog's push button CONTROL (text, name, tip,
  // enabled and default states, place in the layout); CONTROL is deleted.
  static CButtonVE_Image* Subclass(QPushButton* control);
  // BM_SETIMAGE with the icon (ICON true) or bitmap style.
  void SetImage(const QImage& image, bool icon);
  const QImage& Image() const { return m_image; }
  // The image layout code (IMAGE_LEFT after construction; an unknown code
  // places the image left of the caption); redraws the button.
  void SetImagePosition(int position);
  int ImagePosition() const { return m_position; }
  // Room for the image and its gap beside the caption.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

  // The rectangles of image and caption within CONTENT for FORMAT, a
  // caption of CAPTION_SIZE (empty: no caption) and the layout code
  // POSITION. Image and caption, with the 8-pixel gap between them, are
  // placed as one block: beside each other by the horizontal alignment (the
  // image by the vertical alignment), or above each other by the vertical
  // alignment (each by the horizontal alignment). Without a caption the image
  // alone is aligned in both directions.
  static void LayoutImage(const QRect& content, const QSize& image, const QSize& captionSize, UINT format,
                          QRect* imageRect, QRect* captionRect, int position = IMAGE_LEFT);

 protected:
  void DrawContent(QPainter& dc, CThemeLibrary::HTHEME theme, int uiState, const QRect& content, UINT format,
                   bool enabled) override;

 private:
  QImage m_image;
  int m_position = IMAGE_LEFT;
};

// ---- CButtonVE_Menu ----

class CButtonVE_Menu : public CButtonVE {
  Q_OBJECT

 public:
  using CButtonVE::CButtonVE;
  void AddEntry(const QString& text, UINT command);
  int EntryCount() const;
  // The owner's command-update handler: false when the owner has no handler
  // for COMMAND, else true with *enabled set.
  using UpdateHandler = std::function<bool(UINT command, bool* enabled)>;
  void SetUpdateHandler(UpdateHandler handler) { m_update = std::move(handler); }

  // The menu as it would open: entries with their enabled states.
  struct Entry {
    QString text;
    UINT command;
    bool enabled;
  };
  std::vector<Entry> BuildEntries() const;
  // Opens the menu (the mouse press, Space or Enter); the command chosen is
  // signalled. Tests replace the tracking through SetMenuRunner.
  void OpenMenu();
  using MenuRunner = std::function<UINT(QMenu& menu, const QPoint& below)>;
  static void SetMenuRunner(MenuRunner runner);
  bool LastClickClosedMenu() const { return m_bClosedByClick; }
  void SetLastClickClosedMenu(bool closed) { m_bClosedByClick = closed; }

  // The arrow's rectangle within CONTENT.
  static QRect ArrowRect(const QRect& content);
  // Room for the arrow beside the caption.
  QSize sizeHint() const override;

 signals:
  // The command the operator chose (sent to the owner).
  void Command(UINT command);

 protected:
  void DrawContent(QPainter& dc, CThemeLibrary::HTHEME theme, int uiState, const QRect& content, UINT format,
                   bool enabled) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QStringList m_texts;
  std::vector<UINT> m_commands;
  UpdateHandler m_update;
  bool m_bClosedByClick = false;
};

}  // namespace velmora::controls
