#pragma once
// The device-context model the painters are written against, over QPainter:
// logical coordinates with an anisotropic mapping (y may point up), pens,
// brushes, fonts by cell height and weight, aligned text with an opaque or
// transparent background, and XOR drawing on raster images. Screen back
// buffers, printers, PDF files and test images all go through it.
//
// All coordinates are logical units and are converted to device pixels by
//   device = viewportOrg + (logical - windowOrg) * viewportExt / windowExt.
// Text is always drawn upright in device space, as a real device context
// does with a y-up mapping; its alignment refers to the device box.
#include <QImage>
#include <QPainter>
#include <memory>
#include <string>
#include <vector>

#include "platform/win_types.h"

struct CPoint {
  int x = 0, y = 0;
  CPoint() = default;
  CPoint(int x_, int y_) : x(x_), y(y_) {}
  bool operator==(const CPoint&) const = default;
};

struct CSize {
  int cx = 0, cy = 0;
  CSize() = default;
  CSize(int cx_, int cy_) : cx(cx_), cy(cy_) {}
  bool operator==(const CSize&) const = default;
};

struct CRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  CRect() = default;
  CRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool IsRectEmpty() const { return right <= left || bottom <= top; }
  // Half-open test, as the system's point-in-rectangle test.
  bool PtInRect(CPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  bool operator==(const CRect&) const = default;
};

// Pen styles.
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_DASHDOT = 3;
constexpr int PS_DASHDOTDOT = 4;
constexpr int PS_NULL = 5;

// Text alignment (horizontal | vertical).
constexpr UINT TA_LEFT = 0;
constexpr UINT TA_RIGHT = 2;
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT TA_BASELINE = 24;

// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// Line raster operations.
constexpr int R2_XORPEN = 7;
constexpr int R2_COPYPEN = 13;

// Block transfer operations.
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD SRCINVERT = 0x00660046;

// Mapping modes.
constexpr int MM_TEXT = 1;
constexpr int MM_ANISOTROPIC = 8;

// Font weights and the Swiss (sans-serif) variable-pitch family.
constexpr LONG FW_LIGHT = 300;
constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_MEDIUM = 500;
constexpr LONG FW_BOLD = 700;
constexpr BYTE FF_SWISS_VARIABLE = 0x20;

// Device capabilities.
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int RASTERCAPS = 38;
constexpr int RC_PALETTE = 0x0100;

struct LOGFONT {
  LONG lfHeight = 0;  // > 0 cell height, < 0 character height, 0 default
  LONG lfWidth = 0;
  LONG lfEscapement = 0;
  LONG lfOrientation = 0;
  LONG lfWeight = FW_NORMAL;
  BYTE lfItalic = 0, lfUnderline = 0, lfStrikeOut = 0, lfCharSet = 0;
  BYTE lfOutPrecision = 0, lfClipPrecision = 0, lfQuality = 0, lfPitchAndFamily = 0;
  std::string lfFaceName;
};

class CPen {
 public:
  CPen() = default;
  CPen(int style, int width, COLORREF colour) : m_style(style), m_width(width), m_colour(colour) {}
  int Style() const { return m_style; }
  int Width() const { return m_width; }
  COLORREF Colour() const { return m_colour; }

 private:
  int m_style = PS_SOLID;
  int m_width = 0;
  COLORREF m_colour = RGB(0, 0, 0);
};

class CBrush {
 public:
  CBrush() = default;  // the hollow brush
  explicit CBrush(COLORREF colour) : m_hollow(false), m_colour(colour) {}
  bool IsHollow() const { return m_hollow; }
  COLORREF Colour() const { return m_colour; }

 private:
  bool m_hollow = true;
  COLORREF m_colour = RGB(255, 255, 255);
};

class CFont {
 public:
  CFont() = default;
  explicit CFont(const LOGFONT& lf) : m_lf(lf) {}
  BOOL CreateFontIndirect(const LOGFONT& lf) {
    m_lf = lf;
    return TRUE;
  }
  // Height, weight and face; the other fields as a program's fonts set them.
  BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                  BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                  BYTE quality, BYTE pitchAndFamily, const char* face);
  const LOGFONT& GetLogFont() const { return m_lf; }

 private:
  LOGFONT m_lf;
};

// The device font family a face name is drawn in: "Arial" and the Swiss
// family use the metric-compatible Liberation Sans.
QString DeviceFontFamily(const LOGFONT& lf);

// What a context drew, in device pixels, for tests that check positions.
struct DrawRecord {
  struct Line {
    QPoint from, to;
    COLORREF colour;
    int style;
    bool xorMode;
  };
  struct Text {
    std::string text;
    QPoint anchor;  // device point of the logical (x, y) given
    QRect box;      // device box of the drawn text
    COLORREF colour;
    UINT align;
  };
  struct Fill {
    QRect rect;
    COLORREF colour;
  };
  std::vector<Line> lines;  // polylines are recorded segment by segment
  std::vector<Text> texts;
  std::vector<Fill> fills;
  void Clear() {
    lines.clear();
    texts.clear();
    fills.clear();
  }
};

class CDC {
 public:
  // A context drawing on DEVICE through its own painter.
  explicit CDC(QPaintDevice* device);
  // A context drawing through a painter that another owner keeps active
  // (nested client contexts of one view share the view's painter). IMAGE is
  // the raster target when there is one (XOR needs it).
  CDC(QPainter* painter, QImage* image);
  virtual ~CDC();
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  bool IsValid() const { return m_painter && m_painter->isActive(); }
  bool IsRaster() const { return m_image != nullptr; }
  QImage* Image() const { return m_image; }
  QPainter* Painter() const { return m_painter; }
  int GetDeviceCaps(int index) const;

  // Recording (not owned; null stops it).
  void SetRecorder(DrawRecord* record) { m_record = record; }

  // State stack: SaveDC returns a level for RestoreDC (-1 pops one level).
  int SaveDC();
  BOOL RestoreDC(int level);

  // Mapping. A zero extent is refused (FALSE) and the previous one kept.
  int SetMapMode(int mode);
  int GetMapMode() const { return m_state.mapMode; }
  void SetWindowOrg(int x, int y);
  BOOL SetWindowExt(int cx, int cy);
  void SetViewportOrg(int x, int y);
  BOOL SetViewportExt(int cx, int cy);
  CSize GetWindowExt() const;
  CSize GetViewportExt() const;
  CPoint GetViewportOrg() const { return {m_state.vpOrgX, m_state.vpOrgY}; }
  // Device position of a logical point (rounded), and the exact form.
  QPoint LPtoDP(int x, int y) const;
  QPointF LPtoDPF(double x, double y) const;
  CPoint DPtoLP(int x, int y) const;

  // Objects are copied into the context; the previous one is returned.
  CPen SelectObject(const CPen& pen);
  CBrush SelectObject(const CBrush& brush);
  CFont SelectObject(const CFont& font);
  const CFont& GetCurrentFont() const { return m_state.font; }
  const CPen& GetCurrentPen() const { return m_state.pen; }

  COLORREF SetTextColor(COLORREF c);
  COLORREF SetBkColor(COLORREF c);
  COLORREF GetBkColor() const { return m_state.bkColour; }
  int SetBkMode(int mode);
  UINT SetTextAlign(UINT align);
  UINT GetTextAlign() const { return m_state.textAlign; }
  int SetROP2(int rop);
  int GetROP2() const { return m_state.rop2; }

  // Lines: GDI semantics (the end point is drawn too, which makes an XOR
  // line drawn twice vanish completely).
  CPoint MoveTo(int x, int y);
  BOOL LineTo(int x, int y);
  // COUNT separate lines, from ENDS[2i] to ENDS[2i + 1], each drawn as MoveTo
  // and LineTo draw it, in one go; the current position becomes the last end.
  BOOL LineSegments(const CPoint* ends, int count);
  // A 1-pixel polyline is reduced per device column to its first, lowest,
  // highest and last point: the same pixels, far fewer segments.
  BOOL Polyline(const CPoint* points, int count);
  BOOL Polygon(const CPoint* points, int count);
  // Outline in the pen, inside in the brush; the right and bottom edges are
  // outside, as for every rectangle of the context.
  BOOL Rectangle(int left, int top, int right, int bottom);
  void FillSolidRect(const CRect& rect, COLORREF colour);
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF colour);

  BOOL TextOut(int x, int y, const std::string& text);
  // Extent of a single line in logical units.
  CSize GetTextExtent(const std::string& text) const;
  // Height of the current font's cell in logical units.
  int GetTextHeight() const;

  // Copies from a raster context in its device pixels (SRCCOPY) or XORs the
  // source onto this one (SRCINVERT, raster targets only; elsewhere a copy).
  BOOL BitBlt(int x, int y, int width, int height, const CDC* source, int srcX, int srcY, DWORD rop);
  // Draws an image unscaled with its top-left corner at a logical point.
  void DrawImage(int x, int y, const QImage& image);

 private:
  struct State {
    int vpOrgX = 0, vpOrgY = 0, vpExtX = 1, vpExtY = 1;
    int winOrgX = 0, winOrgY = 0, winExtX = 1, winExtY = 1;
    CPen pen{PS_SOLID, 0, RGB(0, 0, 0)};
    CBrush brush{RGB(255, 255, 255)};
    CFont font;
    COLORREF textColour = RGB(0, 0, 0);
    COLORREF bkColour = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    UINT textAlign = TA_LEFT | TA_TOP;
    int rop2 = R2_COPYPEN;
    int mapMode = MM_TEXT;
    CPoint current;
  };

  double ScaleX() const;
  double ScaleY() const;
  QFont DeviceFont() const;
  void ApplyPen(const CPen& pen);
  void DeviceLine(QPoint a, QPoint b);
  void Init();

  QPainter* m_painter = nullptr;
  std::unique_ptr<QPainter> m_ownPainter;
  QImage* m_image = nullptr;
  QPaintDevice* m_device = nullptr;
  DrawRecord* m_record = nullptr;
  State m_state;
  std::vector<State> m_saved;
};

namespace velmora::detail {
struct OwnedImage {
  explicit OwnedImage(int width, int height);
  std::unique_ptr<QImage> image;
};
}  // namespace velmora::detail

// A memory context over its own image (black), for composing before a
// transfer onto another context.
class CMemoryDC : private velmora::detail::OwnedImage, public CDC {
 public:
  CMemoryDC(int width, int height);
  ~CMemoryDC() override;
  void Clear(COLORREF colour);
};
