/*
 * Implements a drawing context on top of QPainter, converting logical coordinates to whole device
 * pixels. Mapping, pen, brush, font, colours and current position are kept in one state value that
 * can be saved and restored as a unit; the setters change only that value. Each drawing call maps
 * its points, sets up the painter from the state and then draws, so the painter's own settings are
 * not kept in step between calls. When a recorder is attached, lines, fills and texts are also
 * noted in device pixels. A memory context adds an image of its own, which can then serve as the
 * source of a block transfer.
 */
#include "diagrams/dc.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// Device coordinates beyond this are cut, so that no conversion overflows and
// the raster engine is never handed absurd values.
constexpr double kDeviceLimit = 1.0e6;

// COLORREF packs the channels in the opposite order to QRgb, so they are taken apart and passed
// singly.
QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// Rounds to the nearest integer, halves away from zero: 2.5 gives 3 and -2.5 gives -3. NaN and
// infinities become 0, since std::clamp would let NaN through to lround.
int ToDevice(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::lround(std::clamp(v, -kDeviceLimit, kDeviceLimit)));
}

// Cell height (ascent + descent) per pixel of font size, per family.
double CellRatio(const QString& family) {
  // One cache entry is shared by all contexts. The lock keeps family and ratio a matching pair
  // when contexts on several threads ask at once; it is still held while the return value is
  // copied.
  static std::mutex mutex;
  static QString lastFamily;
  static double lastRatio = 0;
  std::lock_guard lock(mutex);
  if (family != lastFamily || lastRatio <= 0) {
    QFont f(family);
    // Measured at a large size so that rounding in the metrics hardly counts; the ratio is then
    // applied to any font size.
    f.setPixelSize(1000);
    QFontMetricsF fm(f);
    double h = fm.ascent() + fm.descent();
    // A family without usable metrics gets a plausible ratio, so that DeviceFont never divides by
    // zero.
    lastRatio = h > 0 ? h / 1000.0 : 1.15;
    lastFamily = family;
  }
  return lastRatio;
}

}  // namespace

// Packs the arguments into a LOGFONT and stores it; no device font is made until text is drawn or
// measured. DeviceFont uses the height, weight, italic, underline, strike-out and face; the
// remaining fields are just carried along.
BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                       BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                       BYTE quality, BYTE pitchAndFamily, const char* face) {
  LOGFONT lf;
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = italic;
  lf.lfUnderline = underline;
  lf.lfStrikeOut = strikeOut;
  lf.lfCharSet = charSet;
  lf.lfOutPrecision = outPrecision;
  lf.lfClipPrecision = clipPrecision;
  lf.lfQuality = quality;
  lf.lfPitchAndFamily = pitchAndFamily;
  // A null face must not reach std::string; the empty name selects the default family in
  // DeviceFontFamily.
  lf.lfFaceName = face ? face : "";
  return CreateFontIndirect(lf);
}

// Names are compared without regard to case. A face that is not listed is passed on unchanged, and
// Qt's font matching decides what to use for it. The result is also the key of the CellRatio
// cache.
QString DeviceFontFamily(const LOGFONT& lf) {
  QString face = QString::fromStdString(lf.lfFaceName);
  if (face.isEmpty() || face.compare("Arial", Qt::CaseInsensitive) == 0 ||
      face.compare("MS Sans Serif", Qt::CaseInsensitive) == 0 || face.compare("System", Qt::CaseInsensitive) == 0)
    return QStringLiteral("Liberation Sans");
  if (face.compare("Courier New", Qt::CaseInsensitive) == 0) return QStringLiteral("Liberation Mono");
  if (face.compare("Times New Roman", Qt::CaseInsensitive) == 0) return QStringLiteral("Liberation Serif");
  return face;
}

// ---------------------------------------------------------------------------

CDC::CDC(QPaintDevice* device) : m_device(device) {
  if (device) {
    m_ownPainter = std::make_unique<QPainter>();
    // m_painter is set only if begin succeeds. Otherwise it stays null, IsValid is false and the
    // drawing calls do nothing.
    if (m_ownPainter->begin(device)) m_painter = m_ownPainter.get();
    // Knowing the image lets the context draw in XOR mode and act as the source of BitBlt.
    if (device->devType() == QInternal::Image) m_image = static_cast<QImage*>(device);
  }
  Init();
}

// m_ownPainter stays empty here, so the destructor leaves the borrowed painter active for its
// owner. Init does change the render hints of that painter.
CDC::CDC(QPainter* painter, QImage* image) : m_painter(painter), m_image(image) {
  m_device = painter ? painter->device() : nullptr;
  Init();
}

// The painter has to end while its device still exists, so the device must outlive the context.
CDC::~CDC() {
  if (m_ownPainter && m_ownPainter->isActive()) m_ownPainter->end();
}

void CDC::Init() {
  // The default font of a context: the system font, bold, 16 pixels high.
  LOGFONT lf;
  lf.lfHeight = 16;
  lf.lfWeight = FW_BOLD;
  lf.lfFaceName = "System";
  m_state.font = CFont(lf);
  if (m_painter) {
    // Without antialiasing a line covers whole pixels only, which lets a second XOR pass restore
    // them exactly. LineSegments also checks this hint before it drops repeated lines.
    m_painter->setRenderHint(QPainter::Antialiasing, false);
    m_painter->setRenderHint(QPainter::TextAntialiasing, true);
  }
}

int CDC::GetDeviceCaps(int index) const {
  if (!m_device) return 0;
  switch (index) {
    case LOGPIXELSX: return m_device->logicalDpiX();
    case LOGPIXELSY: return m_device->logicalDpiY();
    case RASTERCAPS: return 0;  // no palette devices here
    default: return 0;
  }
}

// Saves the whole state, including the mapping and the current position. The level returned counts
// from 1, so it is the number of states now on the stack.
int CDC::SaveDC() {
  m_saved.push_back(m_state);
  return static_cast<int>(m_saved.size());
}

// A negative level means the newest saved state; 0 or a level above the stack is refused. The
// restored state and all saved after it leave the stack: after three saves, RestoreDC(2) brings
// back the second and leaves only the first. The painter needs no update, as each drawing call
// sets what it uses.
BOOL CDC::RestoreDC(int level) {
  if (m_saved.empty()) return FALSE;
  std::size_t target = level < 0 ? m_saved.size() : static_cast<std::size_t>(level);
  if (target == 0 || target > m_saved.size()) return FALSE;
  m_state = m_saved[target - 1];
  m_saved.resize(target - 1);
  return TRUE;
}

int CDC::SetMapMode(int mode) {
  int old = m_state.mapMode;
  m_state.mapMode = mode;
  if (mode == MM_TEXT) {
    // Text mode is one to one, so both extents return to 1; the origins are kept.
    m_state.winExtX = m_state.winExtY = m_state.vpExtX = m_state.vpExtY = 1;
  }
  return old;
}

void CDC::SetWindowOrg(int x, int y) {
  m_state.winOrgX = x;
  m_state.winOrgY = y;
}

BOOL CDC::SetWindowExt(int cx, int cy) {
  // Extents can be changed only in the anisotropic mode, so that mode must be set first. Refusing
  // zero here and in SetViewportExt keeps both scales finite and non-zero, which ScaleX, ScaleY
  // and DPtoLP rely on when they divide.
  if (m_state.mapMode != MM_ANISOTROPIC || cx == 0 || cy == 0) return FALSE;
  m_state.winExtX = cx;
  m_state.winExtY = cy;
  return TRUE;
}

void CDC::SetViewportOrg(int x, int y) {
  m_state.vpOrgX = x;
  m_state.vpOrgY = y;
}

BOOL CDC::SetViewportExt(int cx, int cy) {
  if (m_state.mapMode != MM_ANISOTROPIC || cx == 0 || cy == 0) return FALSE;
  m_state.vpExtX = cx;
  m_state.vpExtY = cy;
  return TRUE;
}

CSize CDC::GetWindowExt() const { return {m_state.winExtX, m_state.winExtY}; }
CSize CDC::GetViewportExt() const { return {m_state.vpExtX, m_state.vpExtY}; }

// Negative when the two extents differ in sign, which mirrors the axis. Code that needs a size
// rather than a direction takes the absolute value.
double CDC::ScaleX() const { return static_cast<double>(m_state.vpExtX) / m_state.winExtX; }
double CDC::ScaleY() const { return static_cast<double>(m_state.vpExtY) / m_state.winExtY; }

// For a y-up example take viewport origin 300, window origin 0, viewport extent -200 and window
// extent 100: the scale is -2, and logical y 50 lands at 300 + 50 * -2 = 200.
QPointF CDC::LPtoDPF(double x, double y) const {
  return QPointF(m_state.vpOrgX + (x - m_state.winOrgX) * ScaleX(), m_state.vpOrgY + (y - m_state.winOrgY) * ScaleY());
}

QPoint CDC::LPtoDP(int x, int y) const {
  QPointF p = LPtoDPF(x, y);
  return QPoint(ToDevice(p.x()), ToDevice(p.y()));
}

// The inverse of LPtoDP, but rounding loses detail: at scale 0.1 logical 14 becomes pixel 1, which
// comes back as 10. ToDevice serves here as the rounding step, so logical results are limited to
// the same range.
CPoint CDC::DPtoLP(int x, int y) const {
  double lx = m_state.winOrgX + (x - m_state.vpOrgX) / ScaleX();
  double ly = m_state.winOrgY + (y - m_state.vpOrgY) / ScaleY();
  return CPoint(ToDevice(lx), ToDevice(ly));
}

// Returns a copy of the old object, so a caller can restore it by selecting it again. There is no
// handle to release, and the argument need not outlive the call.
CPen CDC::SelectObject(const CPen& pen) {
  CPen old = m_state.pen;
  m_state.pen = pen;
  return old;
}

CBrush CDC::SelectObject(const CBrush& brush) {
  CBrush old = m_state.brush;
  m_state.brush = brush;
  return old;
}

CFont CDC::SelectObject(const CFont& font) {
  CFont old = m_state.font;
  m_state.font = font;
  return old;
}

// Like the setters below, returns the previous value for a later restore and takes effect at the
// next drawing call that reads it.
COLORREF CDC::SetTextColor(COLORREF c) { return std::exchange(m_state.textColour, c); }
COLORREF CDC::SetBkColor(COLORREF c) { return std::exchange(m_state.bkColour, c); }
int CDC::SetBkMode(int mode) { return std::exchange(m_state.bkMode, mode); }
UINT CDC::SetTextAlign(UINT align) { return std::exchange(m_state.textAlign, align); }
int CDC::SetROP2(int rop) { return std::exchange(m_state.rop2, rop); }

// Carries the pen, background and raster operation over to the painter. It must run before each
// batch of lines, because text and fills leave other pens and composition modes behind.
void CDC::ApplyPen(const CPen& pen) {
  Qt::PenStyle style = Qt::SolidLine;
  switch (pen.Style()) {
    case PS_DASH: style = Qt::DashLine; break;
    case PS_DOT: style = Qt::DotLine; break;
    case PS_DASHDOT: style = Qt::DashDotLine; break;
    case PS_DASHDOTDOT: style = Qt::DashDotDotLine; break;
    case PS_NULL: style = Qt::NoPen; break;
    default: break;
  }
  QPen qp(ToQColor(pen.Colour()));
  qp.setStyle(style);
  if (pen.Width() <= 1) {
    qp.setWidth(0);  // one device pixel whatever the mapping
    qp.setCapStyle(Qt::SquareCap);
  } else {
    // Wide pens scale with the x axis alone, whatever the direction of the line. The lower limit
    // matters when zoomed out: width 3 at scale 0.1 rounds to 0 and is raised to 1.
    qp.setWidth(std::max(1, ToDevice(pen.Width() * std::fabs(ScaleX()))));
    qp.setCapStyle(Qt::RoundCap);
    qp.setJoinStyle(Qt::RoundJoin);
  }
  m_painter->setPen(qp);
  // Clears any brush left on the painter, so an outline is never filled by accident. Polygon
  // therefore sets its brush after this call.
  m_painter->setBrush(Qt::NoBrush);
  m_painter->setBackgroundMode(m_state.bkMode == OPAQUE ? Qt::OpaqueMode : Qt::TransparentMode);
  m_painter->setBackground(ToQColor(m_state.bkColour));
  // XOR needs a raster target; on other devices the line is drawn normally. The mode stays on the
  // painter, which is why the text, fill and image calls set their own.
  m_painter->setCompositionMode(m_state.rop2 == R2_XORPEN && m_image ? QPainter::RasterOp_SourceXorDestination
                                                                     : QPainter::CompositionMode_SourceOver);
}

// Records and draws one line already in device pixels. The caller must have checked IsValid and
// called ApplyPen.
void CDC::DeviceLine(QPoint a, QPoint b) {
  if (m_record)
    m_record->lines.push_back({a, b, m_state.pen.Colour(), m_state.pen.Style(), m_state.rop2 == R2_XORPEN});
  m_painter->drawLine(a, b);
}

CPoint CDC::MoveTo(int x, int y) { return std::exchange(m_state.current, CPoint(x, y)); }

BOOL CDC::LineTo(int x, int y) {
  if (!IsValid()) return FALSE;
  QPoint a = LPtoDP(m_state.current.x, m_state.current.y);
  QPoint b = LPtoDP(x, y);
  // The position moves even with a null pen, so a chain of LineTo calls stays connected when the
  // pen changes midway.
  m_state.current = CPoint(x, y);
  if (m_state.pen.Style() == PS_NULL) return TRUE;
  ApplyPen(m_state.pen);
  DeviceLine(a, b);
  return TRUE;
}

BOOL CDC::LineSegments(const CPoint* ends, int count) {
  if (!IsValid() || !ends || count < 1) return FALSE;
  // ENDS must hold 2 * count points. As in LineTo, the position moves on before the null pen is
  // tested.
  m_state.current = ends[2 * count - 1];
  if (m_state.pen.Style() == PS_NULL) return TRUE;
  ApplyPen(m_state.pen);
  // A line the same as the one before sets no new pixel (opaque pen, no
  // blending at the edges): it is left out, which spares the many sub-pixel
  // segments of a long trajectory. An XOR line is drawn whatever it is.
  const bool repeatsVanish = m_state.rop2 != R2_XORPEN && !m_painter->testRenderHint(QPainter::Antialiasing);
  std::vector<QLine> lines;
  lines.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const QLine line(LPtoDP(ends[2 * i].x, ends[2 * i].y), LPtoDP(ends[2 * i + 1].x, ends[2 * i + 1].y));
    // Compares device lines, not logical ones: at scale 0.1 the segments (0,0)-(1,0) and
    // (1,0)-(2,0) both become the pixel (0,0), and the second is dropped. Only direct neighbours
    // are compared, and a dropped line is not recorded either.
    if (repeatsVanish && !lines.empty() && lines.back() == line) continue;
    if (m_record)
      m_record->lines.push_back(
          {line.p1(), line.p2(), m_state.pen.Colour(), m_state.pen.Style(), m_state.rop2 == R2_XORPEN});
    lines.push_back(line);
  }
  // The painter draws each line of the array as it draws a single one.
  m_painter->drawLines(lines.data(), static_cast<int>(lines.size()));
  return TRUE;
}

BOOL CDC::Polyline(const CPoint* points, int count) {
  if (!IsValid() || !points || count < 2) return FALSE;
  if (m_state.pen.Style() == PS_NULL) return TRUE;
  ApplyPen(m_state.pen);
  std::vector<QPoint> device;
  // The cap only limits the first allocation; the vector still grows if more points survive the
  // reduction.
  device.reserve(static_cast<std::size_t>(std::min(count, 8192)));
  // The mapping of LPtoDP, unrolled for the long curves.
  const double sx = ScaleX(), sy = ScaleY();
  // Multiplying out the mapping leaves one product and one sum per coordinate. With viewport
  // origin 100, window origin 20 and scale 2 the offset is 60, so logical 30 gives 60 + 60 = 120,
  // the same as 100 + (30 - 20) * 2.
  const double ox = m_state.vpOrgX - m_state.winOrgX * sx, oy = m_state.vpOrgY - m_state.winOrgY * sy;
  auto toDevice = [sx, sy, ox, oy](const CPoint& p) {
    double x = ox + p.x * sx, y = oy + p.y * sy;
    // Within the limit the cast to int cannot overflow; anything else takes the slower path, which
    // clamps.
    if (x > -kDeviceLimit && x < kDeviceLimit && y > -kDeviceLimit && y < kDeviceLimit)
      return QPoint(static_cast<int>(std::floor(x + 0.5)), static_cast<int>(std::floor(y + 0.5)));
    return QPoint(ToDevice(x), ToDevice(y));
  };
  // Merging points is harmless only for thin solid lines that overwrite. A dash pattern depends on
  // the length travelled, a wide pen on its joins, and XOR on how often a pixel is crossed.
  bool reduce = m_state.pen.Style() == PS_SOLID && m_state.pen.Width() <= 1 && m_state.rop2 != R2_XORPEN;
  if (!reduce) {
    for (int i = 0; i < count; ++i) device.push_back(toDevice(points[i]));
  } else {
    // Per run of points in one device column: first, extremes in their
    // order, last.
    int i = 0;
    // Each pass handles points i to j - 1, which share one device x, and the next starts at j. A
    // curve that returns to a column later starts a new run there.
    while (i < count) {
      QPoint first = toDevice(points[i]);
      QPoint lo = first, hi = first, last = first;
      int loAt = i, hiAt = i;
      int j = i + 1;
      for (; j < count; ++j) {
        QPoint p = toDevice(points[j]);
        if (p.x() != first.x()) break;
        if (p.y() < lo.y()) lo = p, loAt = j;
        if (p.y() > hi.y()) hi = p, hiAt = j;
        last = p;
      }
      auto add = [&device](QPoint p) {
        // Skips a point equal to the last one kept, so a flat run collapses to a single point.
        if (device.empty() || device.back() != p) device.push_back(p);
      };
      add(first);
      if (j - i > 1) {
        // Extremes go out in the order they occur, so the path still enters and leaves the column
        // correctly. For y values 5, 3, 4, 2, 9, 6, 4 the lowest comes at the fourth point and the
        // highest at the fifth, giving 5, 2, 9, 4.
        if (loAt <= hiAt) {
          add(lo);
          add(hi);
        } else {
          add(hi);
          add(lo);
        }
        add(last);
      }
      i = j;
    }
  }
  // If all points fall on one pixel the reduction leaves a single point; doubling it gives a
  // zero-length segment to draw and record. The vector cannot be empty, since count is at least 2.
  if (device.size() < 2) {
    device.push_back(device.front());
  }
  if (m_record)
    for (std::size_t k = 1; k < device.size(); ++k)
      m_record->lines.push_back({device[k - 1], device[k], m_state.pen.Colour(), m_state.pen.Style(),
                                 m_state.rop2 == R2_XORPEN});
  m_painter->drawPolyline(device.data(), static_cast<int>(device.size()));
  m_state.current = points[count - 1];
  return TRUE;
}

BOOL CDC::Polygon(const CPoint* points, int count) {
  if (!IsValid() || !points || count < 2) return FALSE;
  std::vector<QPoint> device;
  device.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) device.push_back(LPtoDP(points[i].x, points[i].y));
  ApplyPen(m_state.pen);
  // Has to follow ApplyPen, which resets the brush. A null pen causes no early return here,
  // because the inside may still have to be filled.
  if (!m_state.brush.IsHollow()) m_painter->setBrush(ToQColor(m_state.brush.Colour()));
  if (m_record)
    for (int k = 0; k < count; ++k)
      m_record->lines.push_back({device[k], device[(k + 1) % count], m_state.pen.Colour(), m_state.pen.Style(),
                                 m_state.rop2 == R2_XORPEN});
  m_painter->drawPolygon(device.data(), count);
  return TRUE;
}

namespace {
// Device rectangle of two logical corners, normalised, right and bottom
// edges excluded.
QRect DeviceRect(QPoint a, QPoint b) {
  // A y-up mapping can put the logical top below the bottom in device space, hence the min and
  // max. Corners (0,0) and (10,5) cover columns 0 to 9 and rows 0 to 4; corners that share a
  // coordinate give an empty rectangle, which the callers skip.
  int l = std::min(a.x(), b.x()), r = std::max(a.x(), b.x());
  int t = std::min(a.y(), b.y()), btm = std::max(a.y(), b.y());
  return QRect(QPoint(l, t), QPoint(r - 1, btm - 1));  // QRect's corners are inclusive
}
}  // namespace

void CDC::FillSolidRect(const CRect& rect, COLORREF colour) {
  if (!IsValid()) return;
  QRect r = DeviceRect(LPtoDP(rect.left, rect.top), LPtoDP(rect.right, rect.bottom));
  if (r.isEmpty()) return;
  if (m_record) m_record->fills.push_back({r, colour});
  // Source mode replaces the pixels whatever was there, and ignores the line raster operation of
  // the state.
  m_painter->setCompositionMode(QPainter::CompositionMode_Source);
  m_painter->fillRect(r, ToQColor(colour));
  m_painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF colour) {
  FillSolidRect(CRect(x, y, x + cx, y + cy), colour);
}

BOOL CDC::Rectangle(int left, int top, int right, int bottom) {
  if (!IsValid()) return FALSE;
  QRect r = DeviceRect(LPtoDP(left, top), LPtoDP(right, bottom));
  if (r.isEmpty()) return TRUE;
  if (!m_state.brush.IsHollow()) {
    if (m_record) m_record->fills.push_back({r, m_state.brush.Colour()});
    m_painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    m_painter->fillRect(r, ToQColor(m_state.brush.Colour()));
  }
  if (m_state.pen.Style() != PS_NULL) {
    ApplyPen(m_state.pen);
    // The corners are pixels inside the rectangle, so the outline lies on the outermost filled
    // pixels and is drawn after the fill to stay visible.
    QPoint tl = r.topLeft(), br = r.bottomRight();
    DeviceLine(tl, QPoint(br.x(), tl.y()));
    DeviceLine(QPoint(br.x(), tl.y()), br);
    DeviceLine(br, QPoint(tl.x(), br.y()));
    DeviceLine(QPoint(tl.x(), br.y()), tl);
  }
  return TRUE;
}

QFont CDC::DeviceFont() const {
  const LOGFONT& lf = m_state.font.GetLogFont();
  QString family = DeviceFontFamily(lf);
  QFont f(family);
  double scale = std::fabs(ScaleY());
  // Height 0 means a default of 16 device pixels, which is not scaled by the mapping.
  double h = lf.lfHeight == 0 ? 16.0 : std::fabs(static_cast<double>(lf.lfHeight)) * scale;
  // A positive height is the cell (ascent + descent), a negative one the
  // character height.
  double pixel = lf.lfHeight > 0 || lf.lfHeight == 0 ? h / CellRatio(family) : h;
  f.setPixelSize(std::max(1, ToDevice(pixel)));
  // A weight of 0 or less counts as unspecified and becomes normal; the rest is held to the 1 to
  // 1000 range that QFont accepts.
  int weight = lf.lfWeight <= 0 ? FW_NORMAL : std::clamp<int>(lf.lfWeight, 1, 1000);
  f.setWeight(static_cast<QFont::Weight>(weight));
  f.setItalic(lf.lfItalic != 0);
  f.setUnderline(lf.lfUnderline != 0);
  f.setStrikeOut(lf.lfStrikeOut != 0);
  f.setStyleHint(QFont::SansSerif);
  return f;
}

BOOL CDC::TextOut(int x, int y, const std::string& text) {
  if (!IsValid()) return FALSE;
  QString qtext = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  QFont font = DeviceFont();
  QFontMetricsF fm(font, m_device);
  double w = fm.horizontalAdvance(qtext);
  double h = fm.ascent() + fm.descent();
  QPointF anchor = LPtoDPF(x, y);
  if (!std::isfinite(anchor.x()) || !std::isfinite(anchor.y())) return FALSE;
  UINT align = m_state.textAlign;
  double left = anchor.x();
  // TA_CENTER (6) contains the TA_RIGHT bit (2), so the full mask is tested first; otherwise
  // centred text would be taken as right-aligned. TA_BASELINE (24) and TA_BOTTOM (8) overlap in
  // the same way below.
  if ((align & TA_CENTER) == TA_CENTER)
    left -= w / 2;
  else if (align & TA_RIGHT)
    left -= w;
  double top = anchor.y();
  if ((align & TA_BASELINE) == TA_BASELINE)
    top -= fm.ascent();
  else if (align & TA_BOTTOM)
    top -= h;
  QRect box(ToDevice(left), ToDevice(top), ToDevice(w), ToDevice(h));
  if (m_record)
    m_record->texts.push_back({text, QPoint(ToDevice(anchor.x()), ToDevice(anchor.y())), box, m_state.textColour, align});
  m_painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
  // The opaque background is filled before the text so that the glyphs end up on top.
  if (m_state.bkMode == OPAQUE) m_painter->fillRect(box, ToQColor(m_state.bkColour));
  m_painter->setFont(font);
  m_painter->setPen(ToQColor(m_state.textColour));
  // drawText expects the baseline, hence the added ascent. With TA_BASELINE this cancels the
  // earlier subtraction, and the baseline falls exactly on the anchor.
  m_painter->drawText(QPointF(left, top + fm.ascent()), qtext);
  return TRUE;
}

// Measures with the same device font as TextOut and divides by the absolute scales, so the extent
// is positive under a y-up mapping too. At scale 2, text 50 pixels wide measures 25 logical units.
CSize CDC::GetTextExtent(const std::string& text) const {
  QString qtext = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  QFontMetricsF fm(DeviceFont(), m_device);
  double sx = std::fabs(ScaleX()), sy = std::fabs(ScaleY());
  return CSize(ToDevice(fm.horizontalAdvance(qtext) / sx), ToDevice((fm.ascent() + fm.descent()) / sy));
}

int CDC::GetTextHeight() const { return GetTextExtent("X").cy; }

// Only the destination corner goes through the mapping; size and source position are pixels, and
// nothing is stretched. The source must be a raster context, and an empty size is refused.
BOOL CDC::BitBlt(int x, int y, int width, int height, const CDC* source, int srcX, int srcY, DWORD rop) {
  if (!IsValid() || !source || !source->m_image || width <= 0 || height <= 0) return FALSE;
  QPoint at = LPtoDP(x, y);
  if (rop == SRCINVERT && m_image)
    m_painter->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  else
    m_painter->setCompositionMode(QPainter::CompositionMode_Source);
  m_painter->drawImage(at, *source->m_image, QRect(srcX, srcY, width, height));
  m_painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
  return TRUE;
}

void CDC::DrawImage(int x, int y, const QImage& image) {
  if (!IsValid() || image.isNull()) return;
  // An earlier XOR line may have left its mode on the painter, so normal drawing is set again
  // first.
  m_painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
  m_painter->drawImage(LPtoDP(x, y), image);
}

// ---------------------------------------------------------------------------

velmora::detail::OwnedImage::OwnedImage(int width, int height)
    : image(std::make_unique<QImage>(std::max(1, width), std::max(1, height), QImage::Format_RGB32)) {
  // A new QImage holds uninitialised pixels, so it is filled at once. Sizes below 1 are raised to
  // 1 above, because a QImage without pixels is null and cannot be painted on.
  image->fill(Qt::black);
}

// OwnedImage is the first base, so the image exists before CDC opens a painter on it and is
// destroyed only after ~CDC has ended that painter. Swapping the bases would break both.
CMemoryDC::CMemoryDC(int width, int height) : OwnedImage(width, height), CDC(image.get()) {}

CMemoryDC::~CMemoryDC() = default;

// Fills the whole image in device pixels, independent of the mapping, and adds nothing to the
// record.
void CMemoryDC::Clear(COLORREF colour) {
  if (!Painter()) return;
  Painter()->setCompositionMode(QPainter::CompositionMode_Source);
  Painter()->fillRect(image->rect(), ToQColor(colour));
  Painter()->setCompositionMode(QPainter::CompositionMode_SourceOver);
}
