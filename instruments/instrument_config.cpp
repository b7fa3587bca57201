// Moving a method record to and from the instrument's own copy of it.
#include <cmath>
#include <vector>

#include "data/globals.h"
#include "data/method_params.h"
#include "instruments/instrument.h"

namespace {

// Step codes of the preprocessing words and their letters on the line.
char StepLetter(unsigned step) {
  switch (step) {
    case 1: return 'T';
    case 2: return 'N';
    case 4: return 'S';
    case 8: return 'A';
    case 16: return 'L';
    default: return '0';
  }
}

unsigned StepCode(char letter) {
  switch (letter) {
    case 'T': return 1;
    case 'N': return 2;
    case 'S': return 4;
    case 'A': return 8;
    case 'L': return 16;
    default: return 0;
  }
}

// Cuts toward zero, so 499.9 becomes 499.
int Truncate(float v) { return static_cast<int>(v); }

}  // namespace

// Sends parameters one at a time and stops at the first judged one that fails; those already
// accepted stay in the instrument, so false can mean a partly written method. The lambdas share
// one block, which a successful command overwrites with its reply, so each of them fills it anew
// before sending.
bool CInstrument::WriteMethod(CMethodParams& m) {
  // The flag of the flush phase stays in the program.
  g_Method.m_bSaveFlushPhase = m.m_bSaveFlushPhase;

  // The record counts its times in sample intervals, the line carries milliseconds. With an
  // interval of 0.5 s, code 7 gets 500 and a measurement time of 120 is sent as 60000.
  const float si = m.m_fSampleInterval;
  CDataBlock block(DATA_INT, 0);
  auto sendInt = [&](int code, int v) {
    block.SetInt(v);
    return SetParameter(code, block) == 0;
  };
  auto sendFloat = [&](int code, float v) {
    block.SetFloat(v);
    return SetParameter(code, block) == 0;
  };
  auto sendMask = [&](int code, auto const& entries) {
    char bits[16];
    for (int i = 0; i < 16; ++i) bits[i] = entries[i] != 0 ? 1 : 0;
    block.Assign(DATA_CHAR, bits, 16);
    return SetParameter(code, block) == 0;
  };
  auto sendSteps = [&](int code, DWORD word) {
    char letters[4];
    // The highest byte goes first: 0x01020000 is sent as T, N, 0, 0. A byte that is not exactly
    // one known step code becomes 0.
    for (int i = 0; i < 4; ++i) letters[i] = StepLetter((word >> (24 - 8 * i)) & 0xFF);
    block.Assign(DATA_CHAR, letters, 4);
    return SetParameter(code, block) == 0;
  };

  if (!sendInt(7, Truncate(si * 1000.0f))) return false;
  if (!sendInt(1, Truncate(m.m_fMeasurementTime * si * 1000.0f))) return false;
  if (!sendInt(4, Truncate(m.m_fPreSamplingTime * si * 1000.0f))) return false;
  if (!sendInt(2, Truncate(static_cast<float>(m.m_maxDurchlaufAuto) * si * 1000.0f))) return false;
  if (!sendInt(3, Truncate(m.m_fFlushTime * si * 1000.0f))) return false;
  // Here the record holds hours, independent of the sample interval: 0.5 becomes 1800000 ms.
  if (!sendInt(5, Truncate(m.m_fLongTimeInterval * 3.6e6f))) return false;
  if (!sendInt(6, m.m_messDurchlaeufe)) return false;
  // Derived from the count sent just before: a count of 0 sets this flag. ReadConfiguration does
  // not read it back.
  if (!sendInt(21, m.m_messDurchlaeufe == 0 ? 1 : 0)) return false;
  if (!sendInt(16, Truncate(m.m_fChamberFlow))) return false;
  if (!sendInt(17, Truncate(m.m_fInjectionFlow))) return false;
  if (!sendInt(33, m.m_bDilution)) return false;
  if (!sendInt(34, m.m_nDilutionChannel)) return false;
  if (!sendFloat(35, m.m_fDilutionMax)) return false;
  // The sense is inverted on the line: 0 means autosample on, as the read of code 8 expects.
  sendInt(8, m.m_bAutosample ? 0 : 1);  // not judged
  if (!sendInt(64, m.m_nFirst)) return false;
  if (!sendInt(65, m.m_nLast)) return false;
  if (!sendInt(66, m.m_nOffset)) return false;
  if (!sendInt(67, m.m_nRange)) return false;
  // Numbered from 1 on the line and from 0 in the record; reading subtracts the 1 again.
  if (!sendInt(68, m.m_nProcedure + 1)) return false;
  if (!sendInt(69, m.m_bG_G0)) return false;
  if (!sendMask(70, m.m_G_G0Channels)) return false;
  if (!sendMask(71, m.m_bChannels)) return false;
  if (!sendFloat(72, m.m_fMaxEuklidDist)) return false;
  for (int i = 0; i < 5; ++i)
    if (!sendSteps(74 + i, m.NormCode[i])) return false;
  if (!sendInt(81, m.m_nKnn)) return false;
  if (!sendInt(73, m.m_nAutoRecSubstance)) return false;
  // Types 8 and 9 share the line value 6, which is read back as 8; the other types are shifted by
  // one.
  const int type = (m.m_nZiradeziType == 8 || m.m_nZiradeziType == 9) ? 6 : m.m_nZiradeziType + 1;
  if (!sendInt(79, type)) return false;
  if (!sendInt(80, m.m_bDriftCompensation)) return false;
  return true;
}

bool CInstrument::ReadConfiguration(CMethodParams& m) {
  // Opens the line only when it is closed, and leaves it open on return.
  if (!IsOpen() && Open() != 0) return false;
  const int request = m.m_nSections;
  // The request is saved first because the same field becomes the result: each group adds its bit
  // once it has been read.
  m.m_nSections = 0;
  CDataBlock block(DATA_INT, 0);

  // Scalar replies; an array where a number belongs is a failed read.
  auto readInt = [&](int code, int* v) {
    if (GetParameter(code, block) != 0 || block.GetCount() != 0) return false;
    *v = block.GetInt();
    return true;
  };
  auto readFloat = [&](int code, float* v) {
    if (GetParameter(code, block) != 0 || block.GetCount() != 0) return false;
    *v = block.GetType() == DATA_FLOAT ? block.GetFloat() : static_cast<float>(block.GetInt());
    return true;
  };
  // Checking type and exact count here lets the callers index the elements without further tests.
  auto readChars = [&](int code, unsigned count) {
    return GetParameter(code, block) == 0 && block.GetType() == DATA_CHAR && block.GetCount() == count;
  };

  if (request & METHOD_MEASUREMENT) {
    // The lambda is called at once, so a return abandons only this group and the next one is still
    // tried. Its bit is set last; after a failure the fields read so far keep their new values
    // while the bit stays clear.
    [&] {
      m.m_bSaveFlushPhase = g_Method.m_bSaveFlushPhase;
      int v;
      if (!readInt(7, &v)) return;
      // An interval of 0 would turn every time below into infinity.
      if (v <= 0) return;
      const float si = static_cast<float>(v) * 0.001f;
      m.m_fSampleInterval = si;
      if (!readInt(1, &v)) return;
      // Reverses the conversion of WriteMethod: 60000 ms at an interval of 0.5 s gives 120
      // intervals again.
      m.m_fMeasurementTime = static_cast<float>(v) / si * 0.001f;
      if (!readInt(4, &v)) return;
      m.m_fPreSamplingTime = static_cast<float>(v) / si * 0.001f;
      if (!readInt(2, &v)) return;
      // Rounded because the target is an int: a quotient that lands just below a whole number
      // would otherwise lose one.
      m.m_maxDurchlaufAuto = static_cast<int>(std::lround(static_cast<float>(v) * 0.001f / si));
      if (!readInt(3, &v)) return;
      m.m_fFlushTime = static_cast<float>(v) * 0.001f / si;
      if (!readInt(5, &v)) return;
      // The factor is 1 / 3.6e6, milliseconds back to hours.
      m.m_fLongTimeInterval = static_cast<float>(v) * 2.7777779e-07f;
      if (!readInt(6, &v)) return;
      m.m_messDurchlaeufe = v;
      if (!readInt(16, &v)) return;
      m.m_fChamberFlow = static_cast<float>(v);
      if (!readInt(17, &v)) return;
      m.m_fInjectionFlow = static_cast<float>(v);
      if (!readInt(33, &v)) return;
      m.m_bDilution = v == 1;
      if (!readInt(34, &v)) return;
      m.m_nDilutionChannel = static_cast<short>(v & 0xFFFF);
      float f;
      if (!readFloat(35, &f)) return;
      m.m_fDilutionMax = f;
      // No parameter is read for this flag; clearing it makes the regulator use the channel just
      // read instead of searching for the strongest.
      m.m_bDilutionAuto = 0;
      m.m_nSections |= METHOD_MEASUREMENT;
    }();
  }

  if (request & METHOD_PATTERN) {
    [&] {
      int v;
      if (!readInt(64, &v)) return;
      m.m_nFirst = v;
      if (!readInt(65, &v)) return;
      m.m_nLast = v;
      if (!readInt(66, &v)) return;
      m.m_nOffset = v;
      if (!readInt(67, &v)) return;
      m.m_nRange = v;
      if (!readInt(68, &v)) return;
      // Refuses values outside 1 to 4 before the shift, so the record only ever receives 0 to 3
      // from here.
      if (v < 1 || v > 4) return;
      m.m_nProcedure = v - 1;
      m.m_nSections |= METHOD_PATTERN;
    }();
  }

  if (request & METHOD_RESULT) {
    [&] {
      int v;
      if (!readInt(69, &v)) return;
      m.m_bG_G0 = v > 0;
      if (!readChars(70, 16)) return;
      for (int i = 0; i < 10; ++i) m.m_G_G0Channels[i] = block.Chars()[i] != 0;
      if (!readChars(71, 16)) return;
      for (int i = 0; i < 16; ++i) m.m_bChannels[i] = block.Chars()[i] != 0;
      float f;
      if (!readFloat(72, &f)) return;
      m.m_fMaxEuklidDist = f;
      for (int k = 0; k < 5; ++k) {
        if (!readChars(74 + k, 4)) return;
        DWORD word = 0;
        // Puts the first letter into the highest byte, the reverse of sendSteps; unknown letters
        // leave their byte 0.
        for (int i = 0; i < 4; ++i) word |= static_cast<DWORD>(StepCode(block.Chars()[i])) << (24 - 8 * i);
        m.NormCode[k] = word;
      }
      if (!readInt(81, &v)) return;
      m.m_nKnn = v;
      if (!readInt(73, &v)) return;
      m.m_nAutoRecSubstance = v;
      if (!readInt(79, &v)) return;
      m.m_nZiradeziType = v == 6 ? 8 : v - 1;
      m.m_nSections |= METHOD_RESULT;
    }();
  }

  if (request & METHOD_ONLINE) {
    [&] {
      int v;
      if (!readInt(8, &v)) return;
      m.m_bAutosample = v == 0;
      if (!readInt(80, &v)) return;
      m.m_bDriftCompensation = v != 0;
      m.m_nSections |= METHOD_ONLINE;
    }();
  }

  if (request & METHOD_CALIBRATION) {
    // Old factors go before anything is asked, so they are not kept when the reads below fail.
    m.m_Correction.Clear();
    // Factors of one correction type, one per channel; an int answer other
    // than 0 means the instrument holds none.
    auto readFactors = [&](int code, unsigned type) {
      if (GetParameter(code, block) != 0) return false;
      unsigned n = 0;
      const int form = block.GetType(&n);
      // A nonzero answer counts as a successful read without adding factors, so the group can
      // still be marked as read.
      if (form == DATA_INT && n == 0) return block.GetInt() != 0;
      if (form != DATA_FLOAT || n == 0) return false;
      std::vector<NEWMAT::RowVector> vectors(n);
      for (unsigned i = 0; i < n; ++i) {
        // Each channel gets a vector of one element, which NEWMAT indexes from 1, while the
        // block's floats start at 0.
        vectors[i].ReSize(1);
        vectors[i](1) = block.Floats()[i];
      }
      m.m_Correction.AddVectors(type, vectors);
      return true;
    };
    // Type 1 alone decides whether the group counts as read. Type 2 is fetched only when the
    // answer to code 83 contains a 2, and its result is not judged.
    if (readFactors(84, 1)) m.m_nSections |= METHOD_CALIBRATION;
    if (GetParameter(83, block) == 0 && block.GetType() == DATA_CHAR) {
      bool type2 = false;
      for (unsigned i = 0; i < block.GetCount(); ++i) type2 = type2 || block.Chars()[i] == 2;
      if (type2) readFactors(85, 2);
    }
  }

  constexpr int kInstrumentGroups = METHOD_MEASUREMENT | METHOD_PATTERN | METHOD_RESULT | METHOD_ONLINE | METHOD_CALIBRATION;
  // Request bits outside the five groups are masked off, so asking for something the instrument
  // does not hold cannot cause a false. A request with none of the five gives true once the line
  // is open.
  return (request & kInstrumentGroups) == (m.m_nSections & ~METHOD_COMMENT);
}
