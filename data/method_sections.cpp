// Writer of the method sections that method, measurement, pattern and result
// files share.
#include <vector>

#include "data/datei_files.h"
#include "data/device_identity.h"
#include "data/file_text.h"
#include "data/method_codes.h"
#include "platform/c_locale.h"

using platform::CFormat;

namespace {

// Appends one "key = value" line, so KeyI with "KNN" and 5 adds "KNN = 5" and a line end. The
// value goes out as it stands: a line break inside it would start a new line in the section.
void Key(std::string& out, const char* key, const std::string& value) {
  out += key;
  out += " = ";
  out += value;
  out += '\n';
}
// F: the stream's default form of a float (six significant digits).
void KeyF(std::string& out, const char* key, float v) { Key(out, key, CFormat("%g", static_cast<double>(v))); }
void KeyI(std::string& out, const char* key, int v) { Key(out, key, CFormat("%d", v)); }
// The cast makes a negative int wrap to a large number instead of printing a minus sign: with
// 32-bit int, -1 is written as 4294967295.
void KeyU(std::string& out, const char* key, int v) { Key(out, key, CFormat("%u", static_cast<unsigned>(v))); }
void KeyB(std::string& out, const char* key, BYTE v) { Key(out, key, CFormat("%u", static_cast<unsigned>(v))); }

// One digit per channel, index 0 leftmost. Any nonzero element becomes '1', so {1, 0, 5, 0, ...}
// starts "1010" and the size of a value is not kept. Taking the array by reference makes the
// compiler reject an array of any other length.
template <typename T>
std::string Digits18(const T (&a)[METHOD_CHANNELS]) {
  std::string s(METHOD_CHANNELS, '0');
  for (int i = 0; i < METHOD_CHANNELS; ++i)
    if (a[i]) s[static_cast<size_t>(i)] = '1';
  return s;
}

// Writes the table's vectors of one type, numbered from 1 in the order the table hands them over.
// The line break comes before each entry because the caller leaves its "CalibrationType = ..."
// line open. Without vectors only the closing line end is added.
void CalibrationValues(std::string& out, const CCorrectionTable& table, unsigned type) {
  std::vector<NEWMAT::RowVector> vectors;
  table.GetVectorsOfType(type, vectors);
  for (size_t i = 0; i < vectors.size(); ++i) {
    out += CFormat("\nCalibrationValue%zu =", i + 1);
    const NEWMAT::RowVector& v = vectors[i];
    // NEWMAT counts columns from 1, so k runs up to and including Ncols(). A vector of 1.5 and 2
    // gives "CalibrationValue1 = 1.5 2".
    for (int k = 1; k <= v.Ncols(); ++k) out += CFormat(" %g", v(k));
  }
  out += '\n';
}

}  // namespace

// Appends to out without clearing it and returns the mask of the sections written. A null m adds
// nothing and gives 0. Bits of m_nSections that no block below tests are missing from the result.
int CDateiFiles::WriteMethodSections(const CMethodParams* m, std::string& out, const std::time_t* created) {
  if (!m) return 0;
  const int mask = m->m_nSections;
  int written = 0;

  // The header depends on the created pointer alone, not on the mask, and has no bit in the
  // result: with an empty mask and a time given, text is written and 0 returned.
  if (created) {
    out += "[FileInfo]\n";
    Key(out, "Version", CFormat("%g", kMethodFileVersion));
    Key(out, "Created", platform::FormatCreationTime(*created));
    KeyI(out, "Device", g_DeviceInfo.GetSerial());
  }
  // Each section starts with a line break, which leaves a blank line after the one before it;
  // without the header the text itself begins with that blank line.
  if (mask & METHOD_COMMENT) {
    out += "\n[Comment]\n";
    out += filetext::CommentForFile(m->m_strComment);
    out += '\n';
    written |= METHOD_COMMENT;
  }
  if (mask & METHOD_MEASUREMENT) {
    out += "\n[Measurement-Method]\n";
    KeyF(out, "SampleInterval", m->m_fSampleInterval);
    KeyF(out, "PreSamplingTime", m->m_fPreSamplingTime);
    KeyF(out, "LongTimeInterval", m->m_fLongTimeInterval);
    KeyF(out, "MeasurementTime", m->m_fMeasurementTime);
    KeyI(out, "MeasurementCount", m->m_messDurchlaeufe);
    KeyF(out, "FlushTime", m->m_fFlushTime);
    KeyI(out, "ZeroPointCount", m->m_maxDurchlauf);
    KeyI(out, "ZeroPointCountAuto", m->m_maxDurchlaufAuto);
    KeyB(out, "DilutionAuto", m->m_bDilutionAuto);
    KeyF(out, "ChamberFlow", m->m_fChamberFlow);
    KeyF(out, "InjectionFlow", m->m_fInjectionFlow);
    KeyB(out, "Dilution", m->m_bDilution);
    KeyI(out, "DilutionChannel", m->m_nDilutionChannel);
    KeyF(out, "DilutionMax", m->m_fDilutionMax);
    KeyB(out, "FFTAdapt", m->m_bFftAdapt);
    KeyB(out, "SaveFlushPhase", m->m_bSaveFlushPhase);
    KeyB(out, "Used", m->m_bMeasurementUsed);
    written |= METHOD_MEASUREMENT;
  }
  // Type 1 gets the unnumbered section even when the table holds no vector of that type, so a set
  // bit yields at least [Calibration].
  if (mask & METHOD_CALIBRATION) {
    out += "\n[Calibration]\nCalibrationType = 1";
    CalibrationValues(out, m->m_Correction, 1);
    int section = 0;
    // The section number counts the other types in the order they come and is not the type itself.
    // Types 1, 3 and 7 give [Calibration], then [Calibration1] with type 3 and [Calibration2] with
    // type 7.
    for (unsigned type : CorrectionTypes(m->m_Correction)) {
      if (type == 1) continue;
      out += CFormat("\n\n[Calibration%d]\nCalibrationType = %u", ++section, type);
      CalibrationValues(out, m->m_Correction, type);
    }
    written |= METHOD_CALIBRATION;
  }
  if (mask & METHOD_KDX) {
    out += "\n[Kdx-Method]\n";
    KeyI(out, "KdxSamplingTime", m->m_nUnitSamplingTime);
    KeyI(out, "KdxPostSamplingTime", m->m_nUnitPostSamplingTime);
    KeyI(out, "KdxDesorbtionTime", m->m_nUnitDesorptionTime);
    KeyI(out, "KdxInjectionTime", m->m_nUnitInjectionTime);
    KeyI(out, "KdxCleaningTime", m->m_nUnitCleaningTime);
    KeyI(out, "KdxCoolingTime", m->m_nUnitCoolingTime);
    KeyI(out, "KdxSamplingTemperature", m->m_nUnitSamplingTemperature);
    KeyI(out, "KdxDesorbtionTemperature", m->m_nUnitDesorptionTemperature);
    KeyI(out, "KdxInjectionTemperature", m->m_nUnitInjectionTemperature);
    KeyI(out, "KdxCleaningTemperature", m->m_nUnitCleaningTemperature);
    KeyI(out, "KdxSammelFluss", m->m_nSammelFluss);
    KeyI(out, "KdxTransfer1Temperature", m->m_nUnitTransfer1Temperature);
    KeyI(out, "KdxTransfer2Temperature", m->m_nUnitTransfer2Temperature);
    KeyB(out, "Used", m->m_bUnitUsed);
    written |= METHOD_KDX;
  }
  if (mask & METHOD_PATTERN) {
    out += "\n[Pattern-Method]\n";
    KeyU(out, "First", m->m_nFirst);
    KeyU(out, "Last", m->m_nLast);
    KeyI(out, "Offset", m->m_nOffset);
    KeyU(out, "Range", m->m_nRange);
    // A procedure without a name drops both the Procedure and the ThresholdValue line. The
    // threshold is written for PROCEDURE_THRESHOLD only.
    if (const char* name = ProcedureName(m->m_nProcedure)) {
      Key(out, "Procedure", name);
      if (m->m_nProcedure == PROCEDURE_THRESHOLD) KeyF(out, "ThresholdValue", m->m_fThresholdValue);
    }
    KeyB(out, "Used", m->m_bPatternUsed);
    written |= METHOD_PATTERN;
  }
  if (mask & METHOD_RESULT) {
    out += "\n[Result-Method]\n";
    KeyI(out, "DFA-Komponents", m->m_nDfaComponents);
    KeyF(out, "DFA-Probability", m->m_fDfaProbability);
    KeyB(out, "G_G0", m->m_bG_G0);
    Key(out, "G_G0-Channels", Digits18(m->m_G_G0Channels));
    // The table sets the order of the lines, and its entry field picks the element of NormCode
    // that belongs to the key.
    for (const NormKey& k : kNormKeys) Key(out, k.key, NormCodeLetters(m->NormCode[k.entry]));
    Key(out, "Channels", Digits18(m->m_bChannels));
    KeyI(out, "KNN", m->m_nKnn);
    KeyF(out, "MaxEuklidDist", m->m_fMaxEuklidDist);
    KeyU(out, "AutoRecSubstance", m->m_nAutoRecSubstance);
    KeyI(out, "ZiradeziType", m->m_nZiradeziType);
    written |= METHOD_RESULT;
  }
  if (mask & METHOD_ONLINE) {
    out += "\n[Online-Method]\n";
    KeyB(out, "Autosample", m->m_bAutosample);
    KeyB(out, "Driftcompensation", m->m_bDriftCompensation);
    written |= METHOD_ONLINE;
  }
  return written;
}

// Builds the whole text in memory and hands it to the writer in one call, so a refused Write
// reports none of the sections. A 0 also comes back for a null m or a mask without known sections.
// Committing the file stays with the caller.
int CDateiFiles::WriteMethodSections(const CMethodParams* m, platform::TextFileWriter& out,
                                     const std::time_t* created) {
  if (!out.is_open() || out.failed()) return 0;
  std::string text;
  int written = WriteMethodSections(m, text, created);
  if (!out.Write(text)) return 0;
  return written;
}
