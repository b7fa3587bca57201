/*
 * Converts a method record into the texts and choices of the settings pages and back again. The
 * record keeps times as counts of samples while the pages show seconds, so the sample interval
 * scales them in both directions. The Show functions fill a page's values from a record and the
 * Read functions write them back; the copy functions move only the fields belonging to one page
 * between records. Recognition types and step bytes pass through small item mappings, which have
 * to stay in step with each other.
 */
#include "app/device_settings_pages.h"

#include <cerrno>
#include <cmath>

#include "platform/c_locale.h"

namespace velmora::app {
namespace {

// Stands for "no limit": shown as 0 on the page, and stored when 0 or less is typed.
constexpr float kNoDistanceLimit = 21474836.0f;

double Number(const std::string& text) { return platform::CStrtod(text.c_str(), nullptr); }

// atoi of at most 32 characters.
int Int32(const std::string& text) { return platform::CAtoi(text.substr(0, 32).c_str()); }

// The first step sits at shift 24 and the second at 16: 0x01020000 holds 0x01 and 0x02.
DWORD StepByteAt(DWORD code, int shift) { return (code >> shift) & 0xFF; }

}  // namespace

// ---- Measurement configuration page ----

ConfigPageValues ShowConfigPage(const CMethodParams& r, bool unitAvailable) {
  // Seconds are counts times the interval: 60 samples at 0.5 s show as 30.0.
  const double n = r.m_fSampleInterval;
  ConfigPageValues v;
  v.interval = platform::CFormat("%.1f", n);
  v.preSampling = platform::CFormat("%.1f", r.m_fPreSamplingTime * n);
  // The small addition lifts values that a float holds just under a rounding half. One sample at
  // 0.35 s shows as 0.4 instead of 0.3.
  v.zeroPoint = platform::CFormat("%.1f", r.m_maxDurchlaufAuto * n + 0.005);
  v.measurement = platform::CFormat("%.1f", r.m_fMeasurementTime * n);
  v.flush = platform::CFormat("%.1f", r.m_fFlushTime * n);
  v.chamberFlow = platform::CFormat("%.0f", static_cast<double>(r.m_fChamberFlow));
  v.injectionFlow = platform::CFormat("%.0f", static_cast<double>(r.m_fInjectionFlow));
  v.dilution = r.m_bDilution != 0;
  v.dilutionMax = platform::CFormat("%.3f", static_cast<double>(r.m_fDilutionMax));
  v.dilutionChannel = platform::CFormat("%i", static_cast<int>(r.m_nDilutionChannel));
  // An available unit ticks the box even if the record says no, and reading the page back then
  // stores 1.
  v.autosample = r.m_bAutosample != 0 || unitAvailable;
  v.saveFlushPhase = r.m_bSaveFlushPhase != 0;
  return v;
}

bool ReadConfigPage(const ConfigPageValues& v, CMethodParams& r) {
  const double n = Number(v.interval);
  r.m_fSampleInterval = static_cast<float>(n);
  // Times are kept in samples; without an interval they cannot be converted
  // and keep their counts.
  if (n > 0) {
    r.m_fPreSamplingTime = static_cast<float>(Number(v.preSampling) / n);
    // This count is an integer, so it is rounded to the nearest sample: 10 s at 0.3 s gives 33.
    // The other times keep their fraction.
    r.m_maxDurchlaufAuto = static_cast<int>(Number(v.zeroPoint) / n + 0.5);
    r.m_fMeasurementTime = static_cast<float>(Number(v.measurement) / n);
    r.m_fFlushTime = static_cast<float>(Number(v.flush) / n);
  }
  r.m_fChamberFlow = static_cast<float>(Number(v.chamberFlow));
  r.m_fInjectionFlow = static_cast<float>(Number(v.injectionFlow));
  r.m_bDilution = v.dilution ? 1 : 0;
  r.m_fDilutionMax = static_cast<float>(Number(v.dilutionMax));
  r.m_nDilutionChannel = static_cast<short>(platform::CAtoi(v.dilutionChannel.c_str()));
  r.m_bAutosample = v.autosample ? 1 : 0;
  r.m_bSaveFlushPhase = v.saveFlushPhase ? 1 : 0;
  // Equal flows pass: 100 against 100 returns true, 99 against 100 false.
  return !(r.m_fChamberFlow < r.m_fInjectionFlow);
}

void CopyConfigFields(const CMethodParams& f, CMethodParams& t, bool unitTimes) {
  t.m_fSampleInterval = f.m_fSampleInterval;
  t.m_fPreSamplingTime = f.m_fPreSamplingTime;
  t.m_maxDurchlaufAuto = f.m_maxDurchlaufAuto;
  t.m_fMeasurementTime = f.m_fMeasurementTime;
  t.m_fFlushTime = f.m_fFlushTime;
  t.m_fChamberFlow = f.m_fChamberFlow;
  t.m_fInjectionFlow = f.m_fInjectionFlow;
  t.m_bDilution = f.m_bDilution;
  t.m_fDilutionMax = f.m_fDilutionMax;
  t.m_nDilutionChannel = f.m_nDilutionChannel;
  t.m_bAutosample = f.m_bAutosample;
  t.m_bSaveFlushPhase = f.m_bSaveFlushPhase;
  if (unitTimes) {
    t.m_nUnitSamplingTime = f.m_nUnitSamplingTime;
    t.m_nUnitPostSamplingTime = f.m_nUnitPostSamplingTime;
    t.m_nUnitDesorptionTime = f.m_nUnitDesorptionTime;
    t.m_nUnitInjectionTime = f.m_nUnitInjectionTime;
    t.m_nUnitCleaningTime = f.m_nUnitCleaningTime;
    t.m_nUnitCoolingTime = f.m_nUnitCoolingTime;
  }
}

UINT FitToUnitCycle(CMethodParams& r) {
  const double n = r.m_fSampleInterval;
  // Returns the same 0 as a successful fit, with the record unchanged.
  if (!(n > 0)) return 0;  // no interval: nothing to fit
  // The injection time is not part of this sum; it sets the measurement time below.
  const int cycle = r.m_nUnitSamplingTime + r.m_nUnitPostSamplingTime + r.m_nUnitDesorptionTime;
  // With times of 60, 10 and 50 s at 0.5 s, total is 240 samples. A zero-point phase of 100 leaves
  // 140 for flushing.
  const double total = cycle / n;
  const double rest = total - r.m_maxDurchlaufAuto;
  // Must leave before the first write, so that a refused fit changes nothing.
  if (rest < 0) return IDS_FIT_TOO_LONG;
  r.m_fFlushTime = static_cast<float>(std::floor(rest + 0.5));
  r.m_maxDurchlaufAuto = static_cast<int>(total - r.m_fFlushTime);
  r.m_fPreSamplingTime = 0;
  r.m_fMeasurementTime = static_cast<float>(std::floor(r.m_nUnitInjectionTime / n + 0.5));
  r.m_bAutosample = 1;
  return 0;
}

// ---- Analysis page ----

int TypeItemFromType(int type) {
  switch (type) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 3;
    case 8:
    case 9: return 4;
    default: return 0;
  }
}

// Types 8 and 9 share item 4, which reads back as 8. Item 0 gives -1, which TypeItemFromType shows
// as item 0 again.
int TypeFromItem(int item) { return item == 4 ? 8 : item - 1; }

DWORD StepByteFromItem(int item) {
  static const DWORD bytes[] = {0x80, 0x01, 0x02, 0x04, 0x08, 0x10};
  // An item out of range gives 0x80, the same byte as item 0.
  return item >= 0 && item < 6 ? bytes[item] : 0x80;
}

int StepItemFromByte(DWORD b) {
  switch (b) {
    case 0x01: return 1;
    case 0x02: return 2;
    case 0x04: return 3;
    case 0x08: return 4;
    case 0x10: return 5;
    default: return 0;
  }
}

TypeControls TypeControlsFor(int item, const CMethodParams& r) {
  TypeControls c;
  // Only items 1 to 3 have a step code; the check also keeps the index below within those entries.
  // Other items get the defaults, with everything hidden.
  if (item < 1 || item > 3) return c;
  const DWORD code = r.NormCode[item - 1];
  c.step1 = StepItemFromByte(StepByteAt(code, 24));
  c.step2 = StepItemFromByte(StepByteAt(code, 16));
  c.stepsShown = true;
  if (item == 1) {
    c.labelShown = c.editShown = true;
    c.labelId = IDS_KNN_LABEL;
    c.editText = std::to_string(r.m_nKnn);
  } else if (item == 3) {
    c.labelShown = c.editShown = true;
    c.labelId = IDS_DISTANCE_LABEL;
    // Shown in hundredths: 0.25 becomes 25, and ApplyParameterText turns it back.
    c.editText = r.m_fMaxEuklidDist >= kNoDistanceLimit
                     ? "0"
                     : std::to_string(static_cast<long long>(r.m_fMaxEuklidDist * 100.0 + 0.5));
  }
  return c;
}

void ApplyParameterText(int item, const std::string& text, CMethodParams& r) {
  // Nine digits at most keep the value within a 32-bit int, so the cast below cannot overflow.
  if (text.empty() || text.size() > 9) return;
  char* end = nullptr;
  // Cleared first because a successful conversion does not reset it, and an old error would look
  // like a failure here.
  errno = 0;
  const long v = platform::CStrtol(text.c_str(), &end, 10);
  // Text such as "12a" is left unapplied, so the record keeps its last valid value.
  if (!end || *end != '\0' || errno != 0) return;
  if (item == 1) {
    r.m_nKnn = static_cast<int>(v);
  } else if (item == 3) {
    r.m_fMaxEuklidDist = v > 0 ? static_cast<float>(v * 0.01) : kNoDistanceLimit;
  }
}

AnalysisPageValues ShowAnalysisPage(const CMethodParams& r) {
  AnalysisPageValues v;
  for (int i = 0; i < 10; ++i) {
    v.channels[i] = r.m_bChannels[i] != 0;
    v.g0Channels[i] = r.m_G_G0Channels[i] != 0;
  }
  v.first = std::to_string(r.m_nFirst);
  v.last = std::to_string(r.m_nLast);
  v.typeItem = TypeItemFromType(r.m_nZiradeziType);
  const TypeControls c = TypeControlsFor(v.typeItem, r);
  v.step1 = c.step1;
  v.step2 = c.step2;
  return v;
}

void ReadAnalysisPage(const AnalysisPageValues& v, CMethodParams& r) {
  for (int i = 0; i < METHOD_CHANNELS; ++i) {
    // The page has ten channels; any further ones in the record are cleared. Testing i first keeps
    // the read inside the page's array.
    r.m_bChannels[i] = i < 10 && v.channels[i] ? 1 : 0;
    r.m_G_G0Channels[i] = i < 10 && v.g0Channels[i] ? 1 : 0;
  }
  r.m_nFirst = Int32(v.first);
  r.m_nLast = Int32(v.last);
  r.m_nOffset = 0;
  // Both ends count: 5 to 14 gives 10.
  r.m_nRange = r.m_nLast - r.m_nFirst + 1;
  r.m_nZiradeziType = TypeFromItem(v.typeItem);
  if (v.typeItem >= 1 && v.typeItem <= 3) {
    // A step keeps its byte unless the operator chose another item for it
    // (a byte no item shows would otherwise become "none", 0x80).
    DWORD& code = r.NormCode[v.typeItem - 1];
    // The code is captured by value, so both steps are worked out from the old one.
    auto step = [code](int item, int shift) {
      const DWORD byte = StepByteAt(code, shift);
      return (item == StepItemFromByte(byte) ? byte : StepByteFromItem(item)) << shift;
    };
    // The low 16 bits pass through. From 0x01020003, choosing item 3 for the first step gives
    // 0x04020003.
    code = step(v.step1, 24) | step(v.step2, 16) | (code & 0xFFFF);
  }
}

bool FirstAfterLast(const std::string& first, const std::string& last) {
  // A negative number becomes very large: -1 against 10 counts as after.
  return static_cast<unsigned>(Int32(first)) > static_cast<unsigned>(Int32(last));
}

void AnalysisStoreToMethod(const CMethodParams& p, CMethodParams& out) {
  for (int i = 0; i < METHOD_CHANNELS; ++i) {
    out.m_bChannels[i] = p.m_bChannels[i];
    out.m_G_G0Channels[i] = p.m_G_G0Channels[i];
  }
  out.m_nFirst = p.m_nFirst;
  out.m_nLast = p.m_nLast;
  out.m_nProcedure = 0;
  out.m_nOffset = 0;
  // Computed afresh from the two limits, so it fits them whatever range the page's record holds.
  out.m_nRange = p.m_nLast - p.m_nFirst + 1;
  out.m_nZiradeziType = p.m_nZiradeziType;
  out.m_nKnn = p.m_nKnn;
  out.m_fMaxEuklidDist = p.m_fMaxEuklidDist;
  out.m_bG_G0 = 1;
  for (int i = 0; i < METHOD_NORM_CODES; ++i) out.NormCode[i] = p.NormCode[i];
}

// The procedure, offset, range and m_bG_G0, which the store sets itself, are not loaded.
void AnalysisLoadFromMethod(const CMethodParams& in, CMethodParams& p) {
  for (int i = 0; i < METHOD_CHANNELS; ++i) {
    p.m_bChannels[i] = in.m_bChannels[i];
    p.m_G_G0Channels[i] = in.m_G_G0Channels[i];
  }
  p.m_nFirst = in.m_nFirst;
  p.m_nLast = in.m_nLast;
  p.m_nZiradeziType = in.m_nZiradeziType;
  p.m_nKnn = in.m_nKnn;
  p.m_fMaxEuklidDist = in.m_fMaxEuklidDist;
  for (int i = 0; i < METHOD_NORM_CODES; ++i) p.NormCode[i] = in.NormCode[i];
}

// ---- Pattern page ----

int MaskFromSelection(const bool* selected, int lines) {
  int mask = 0;
  for (int i = 0; i < lines && i <= 10; ++i)
    if (selected[i]) mask |= 1 << i;
  return mask;
}

// The range test comes first, so the shift is never made with a negative or too large count.
bool LineSelected(int mask, int line) { return line >= 0 && line <= 10 && ((mask >> line) & 1); }

}  // namespace velmora::app
