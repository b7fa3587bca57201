// The operations all painters share: colours, decades, tick labels, powers of
// ten, rich text, the logo and the method label.
#include <cmath>
#include <cstdio>

#include "data/globals.h"
#include "diagrams/diagramm.h"
#include "platform/c_locale.h"
#include "platform/qt/language_library.h"

// Each setting is cut to its low byte, not clamped: 300 becomes 44.
COLORREF DiagramBackground() {
  return RGB(static_cast<BYTE>(g_nHintergrundRot & 0xFF), static_cast<BYTE>(g_nHintergrundGruen & 0xFF),
             static_cast<BYTE>(g_nHintergrundBlau & 0xFF));
}

CFont DiagramFont(int height, LONG weight) {
  CFont f;
  f.CreateFont(height, 0, 0, 0, weight, 0, 0, 0, 0, 0, 0, 0, FF_SWISS_VARIABLE, "Arial");
  return f;
}

// Entry 0 of the table is never read, and an index past its end falls back to black, so callers
// may pass a class number unchecked.
COLORREF PcaClassColour(int c) {
  return c >= 1 && c <= g_PcaColours.GetUpperBound() ? g_PcaColours.GetAt(c) : RGB(0, 0, 0);
}

// With 18 usable styles, channel 19 gives 1 + 18 % 18 = 1 and channel 20 gives 2. Channels below 1
// share style 1.
int CurveStyleIndex(int channel) {
  if (channel >= 1 && channel < kCurveStyles) return channel;
  if (channel < 1) return 1;
  return 1 + (channel - 1) % (kCurveStyles - 1);
}

// Both range tests come before the table access, so no index can read outside g_UserFarben.
COLORREF CDiagramm::GetCurveColour(int index) {
  if (index < 0) return RGB(255, 255, 255);
  if (index >= kUserColours) return RGB(0, 0, 0);
  const UserColour& c = g_UserFarben[index];
  return RGB(static_cast<BYTE>(c.rot & 0xFF), static_cast<BYTE>(c.gruen & 0xFF), static_cast<BYTE>(c.blau & 0xFF));
}

// From 1 upwards the logarithm is truncated, so 2500 gives 3. Below 1 the result is pushed one
// further from zero, so that 0.05 (logarithm about -1.3) gives -2 and the mantissa becomes 5. The
// sign of v plays no part.
short CDiagramm::GetDecade(double v) {
  if (v == 0.0 || !std::isfinite(v)) return 0;
  double l = std::log10(std::fabs(v));
  if (std::fabs(v) >= 1.0) return static_cast<short>(std::trunc(l));
  return static_cast<short>(-std::trunc(1.0 + std::fabs(l)));
}

// The high bit of the style counts only together with a nonzero axis flag; the value is then
// printed whole and unscaled, whatever the exponent.
void CDiagramm::FormatTickValue(std::string& out, float value, int exponent, int axisFlag, char style) {
  if (axisFlag != 0 && (static_cast<unsigned char>(style) & 0x80)) {
    out = platform::CFormat(" %4.0f", value);
    return;
  }
  switch (exponent) {
    case 0:
    case 1: out = platform::CFormat("%5.1f", value); break;
    case 2: out = platform::CFormat(" %4.0f", value); break;
    case 3: out = platform::CFormat("%5.0f", value); break;
    // Negative exponents and those from 4 on print just the mantissa: 25000 with exponent 4
    // becomes 2.5000. The power of ten has to be shown separately, or the label misleads.
    default: out = platform::CFormat("%5.4f", value * std::pow(10.0, -exponent)); break;
  }
}

namespace {

CFont TickFont(int height) {
  CFont f;
  f.CreateFont(height, 0, 0, 0, FW_LIGHT, 0, 0, 0, 0, 0, 0, 0, FF_SWISS_VARIABLE, "Arial");
  return f;
}

// The text stands with its bottom edge on y. The caller's font is put back at the end, but the
// text alignment stays changed.
void TickLabel(CDC* dc, int height, int x, int y, int exponent, float value, int axisFlag, char style) {
  if (!dc) return;
  CFont old = dc->SelectObject(TickFont(height));
  std::string text;
  CDiagramm::FormatTickValue(text, value, exponent, axisFlag, style);
  dc->SetTextAlign(TA_LEFT | TA_BOTTOM);
  dc->TextOut(x - 1, y, text);
  dc->SelectObject(old);
}

// Every character gets its own mark because DrawRichText raises only the one character after a
// mark: -3 becomes 10^-^3.
std::string PowerOfTenText(int exponent) {
  std::string text = "10";
  for (char c : std::to_string(exponent)) {
    text += '^';
    text += c;
  }
  return text;
}

}  // namespace

void CDiagramm::DrawTickLabel(CDC* dc, int x, int y, int exponent, float value, int axisFlag, char style) {
  TickLabel(dc, g_nFontGroesse, x, y, exponent, value, axisFlag, style);
}

void CDiagramm::PrintTickLabel(CDC* dc, int x, int y, int exponent, float value, int axisFlag, char style) {
  // Paper labels use three times the screen font height; the text itself is formatted the same
  // way.
  TickLabel(dc, 3 * g_nFontGroesse, x, y, exponent, value, axisFlag, style);
}

void CDiagramm::DrawPowerOfTen(CDC* dc, int x, int y, int exponent, int align) {
  // The box has no size, so x itself is the left edge, centre or right edge of the text depending
  // on align, and the text is centred vertically about y.
  CRect box(x, y, x, y);
  DrawRichText(dc, PowerOfTenText(exponent), &box, align);
}

void CDiagramm::PrintPowerOfTen(CDC* dc, int x, int y, int exponent, int align) {
  DrawPowerOfTen(dc, x, y, exponent, align);
}

// Works in three passes: split the text into pieces, measure them for the alignment, then draw
// them. For example 10^3 splits into the plain run 10 and the superscript 3.
void CDiagramm::DrawRichText(CDC* dc, const std::string& text, const CRect* box, int align) {
  if (!dc || !box) return;
  struct Piece {
    std::string text;
    int kind;  // 0 plain run, 1 superscript, 2 subscript
  };
  // Split into plain runs and marked characters; a doubled mark is the mark
  // itself, a mark at the end is dropped.
  std::vector<Piece> pieces;
  std::string run;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '^' && c != '_') {
      run += c;
      continue;
    }
    if (i + 1 >= text.size()) break;
    if (text[i + 1] == c) {
      run += c;
      ++i;
      continue;
    }
    if (!run.empty()) pieces.push_back({run, 0});
    run.clear();
    pieces.push_back({std::string(1, text[i + 1]), c == '^' ? 1 : 2});
    ++i;
  }
  if (!run.empty()) pieces.push_back({run, 0});

  // Saves the caller's font and alignment, which the steps below change; the RestoreDC at the end
  // must stay paired with it.
  dc->SaveDC();
  // A negative viewport height means y grows upwards. The sign flips both offsets, so a
  // superscript still moves up and a subscript down.
  int s = dc->GetViewportExt().cy < 0 ? -1 : 1;
  LOGFONT lf = dc->GetCurrentFont().GetLogFont();
  int h = lf.lfHeight, w = lf.lfWidth;
  // A default font (height 0) has the context's default cell.
  if (h == 0) h = dc->GetTextHeight();
  dc->SetTextAlign(TA_LEFT | TA_BOTTOM);
  CFont normal = dc->GetCurrentFont();
  LOGFONT small = lf;
  // Integer division comes first: a height of 20 gives 6 per third, so small characters are 12
  // high, raised by 6 or lowered by 3.
  small.lfHeight = 2 * (h / 3);
  small.lfWidth = w / 2;
  CFont smallFont(small);
  int g = w / 2, r = (h / 3) * s, d = (h / 6) * s;

  // The advances summed here must match those of the drawing loop, gap g and small font included,
  // or centred and right-aligned text shifts. Only plain runs count towards the height.
  int width = 0, height = 0;
  for (const Piece& p : pieces) {
    if (p.kind == 0) {
      CSize e = dc->GetTextExtent(p.text);
      width += e.cx;
      height = std::max(height, e.cy);
    } else {
      dc->SelectObject(smallFont);
      width += dc->GetTextExtent(p.text).cx + g;
      dc->SelectObject(normal);
    }
  }
  int totalH = height + 2 * d + 2 * g;
  int y = box->top + box->Height() / 2 + totalH / 2;
  // Any align other than 1 or 2 starts at the left edge.
  int x = align == 1 ? box->left + box->Width() / 2 - width / 2 : align == 2 ? box->right - width : box->left;
  for (const Piece& p : pieces) {
    if (p.kind == 0) {
      dc->TextOut(x, y, p.text);
      x += dc->GetTextExtent(p.text).cx;
    } else {
      dc->SelectObject(smallFont);
      dc->TextOut(x + g, p.kind == 1 ? y - r : y + d, p.text);
      x += dc->GetTextExtent(p.text).cx + g;
      dc->SelectObject(normal);
    }
  }
  dc->RestoreDC(-1);
}

// The caller's image is replaced only on success; after FALSE it still holds what it held before.
BOOL CDiagramm::LoadLogoBitmap(UINT resourceId, QImage* bitmap) {
  if (!bitmap) return FALSE;
  platform::LanguageLibrary* lib = platform::ResourceLibrary();
  if (!lib) return FALSE;
  QImage img = lib->LoadBitmap(resourceId);
  if (img.isNull()) return FALSE;
  *bitmap = img;
  return TRUE;
}

bool CDiagramm::GetMethodLabel(std::string& out, unsigned method) {
  out.clear();
  struct Entry {
    const char* label;
    DWORD mask;
  };
  // The index is the method number and also selects the entry of NormCode. Entries 8 and 9 share
  // label and mask, so only their preprocessing letters can differ.
  static const Entry kMethods[10] = {{"Euklid: ", 0x40001}, {"Korrel: ", 0x40002}, {"Mahala: ", 0x40004},
                                     {"Neuro : ", 0x40008}, {"DFA   : ", 0x40010}, {"PCA   : ", 0x40100},
                                     {"Loading: ", 0x40200}, {"LDA   : ", 0x40400}, {"PLS   : ", 0x41800},
                                     {"PLS   : ", 0x41800}};
  // Must precede both array accesses below, since the number comes from the caller.
  if (method > 9) return false;
  if ((g_MethodFlags & kMethods[method].mask) == 0) return false;
  out = kMethods[method].label;
  DWORD code = g_Method.NormCode[method];
  // Reads the code from the highest byte down, one letter per byte, so 0x01020000 appends TN. A
  // byte must equal a code exactly; zero and combined values such as 0x03 add nothing.
  for (int shift = 24; shift >= 0; shift -= 8) {
    switch ((code >> shift) & 0xFF) {
      case 0x01: out += 'T'; break;
      case 0x02: out += 'N'; break;
      case 0x04: out += 'S'; break;
      case 0x08: out += 'A'; break;
      case 0x10: out += 'L'; break;
      default: break;
    }
  }
  return true;
}
