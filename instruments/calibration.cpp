/*
 * Loads a calibration's references and run method from an INI text, derives one factor per channel
 * from the measured samples and sends the factors to the instrument. A measured calibration goes
 * through LoadText, ReadDeviceValues, ResetFactors and SendToDevice before the run, then
 * ComputeFactors and SendToDevice after it. Restore sends back what ReadDeviceValues stored, so
 * that reading must come before the first send. SendToDevice transmits m_Factors, which
 * ResetFactors, ComputeFactors, EditValues and Restore overwrite.
 */
#include "instruments/calibration.h"

// Calibration files are 8-bit text; no wide-character conversion is wanted.
#define SI_NO_CONVERSION
// The packaged header keeps the template bodies behind this switch.
#define SI_IMPLEMENTATION
#include <SimpleIni.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

#include "data/containers.h"
#include "instruments/acquisition_ports.h"
#include "platform/c_locale.h"
#include "platform/file_read.h"

// Carries the former factors and configuration from StartDeviceCalibration to FinishCalibrationRun
// while the run measures.
CCalibration g_Calibration;
unsigned g_nCalibrationRestoreWaitMs = 200;

namespace {


std::string Key(const char* name, int i) { return name + platform::CFormat("%i", i); }

// The getters of the calibration file. Numbers are read in the C locale.
class Section {
 public:
  Section(const CSimpleIniA& ini, std::string name) : ini_(ini), name_(std::move(name)) {}
  // A missing key and an empty value both give "", which is what ends the counting loop in
  // LoadText.
  std::string Text(const std::string& key) const {
    const char* v = ini_.GetValue(name_.c_str(), key.c_str(), "");
    return v ? v : "";
  }
  long Long(const char* key, long def) const { return ini_.GetLongValue(name_.c_str(), key, def); }
  // Falls back to def for a missing, empty or non-numeric value. Text after the number is ignored:
  // "2.5 s" gives 2.5.
  double Double(const char* key, double def) const {
    const char* v = ini_.GetValue(name_.c_str(), key, nullptr);
    if (!v || !*v) return def;
    char* end = nullptr;
    double d = platform::CStrtod(v, &end);
    return end == v ? def : d;
  }
  bool Bool(const char* key, bool def) const { return ini_.GetBoolValue(name_.c_str(), key, def); }

 private:
  // Held by reference, so a Section must not outlive the ini object it reads.
  const CSimpleIniA& ini_;
  std::string name_;
};

}  // namespace


// Members are default-constructed and then assigned, so a new field needs its line in operator= or
// copies lose it.
CCalibration::CCalibration(const CCalibration& src) { *this = src; }

CCalibration& CCalibration::operator=(const CCalibration& src) {
  if (this == &src) return *this;
  m_DeviceMethod = src.m_DeviceMethod;
  m_CalMethod = src.m_CalMethod;
  m_strCalibrationName = src.m_strCalibrationName;
  m_strDescription = src.m_strDescription;
  m_strSubstanceName = src.m_strSubstanceName;
  m_strSubstanceConcentration = src.m_strSubstanceConcentration;
  m_Reference = src.m_Reference;
  m_Factors = src.m_Factors;
  m_DeviceValues = src.m_DeviceValues;
  m_nType = src.m_nType;
  return *this;
}

bool CCalibration::LoadFile(int index, const char* path) {
  // Calibration files are a few kilobytes; the bound keeps a wrong file from
  // filling the memory.
  constexpr std::size_t kMaxCalibrationFileBytes = std::size_t{16} << 20;
  std::string text;
  if (!path || !platform::ReadRegularFile(path, text, kMaxCalibrationFileBytes)) return false;
  return LoadText(index, text);
}

// A section without ReferenceValue1 returns false with only m_nType changed; one that fails
// IsValid returns false with all its values loaded.
bool CCalibration::LoadText(int index, const std::string& text) {
  CSimpleIniA ini(false, false, false);
  if (ini.LoadData(text.data(), text.size()) < 0) return false;
  const Section s(ini, Key("Calibration", index));

  m_nType = static_cast<int>(s.Long("CalibrationType", 0));
  // References are numbered from 1 without gaps: with ReferenceValue1, 2 and 4 present, n is 2 and
  // the last is ignored.
  int n = 0;
  while (!s.Text(Key("ReferenceValue", n + 1)).empty()) ++n;
  if (n == 0) return false;

  m_CalMethod.Reset();
  m_Reference.ReSize(n, 1);
  m_Reference = 0.0;
  m_Factors.ReSize(n, 1);
  m_Factors = 1.0;
  CTokenizer tokens;
  for (int i = 1; i <= n; ++i) {
    std::string t = s.Text(Key("ReferenceValue", i));
    // Only the first token counts, so "1.5 ppm" is read as 1.5. A value without a token ends the
    // loop and leaves this and the later references at 0.
    if (t.empty() || tokens.Split(t.c_str(), " \t") < 1) break;
    m_Reference(i, 1) = platform::CAtof(tokens.Token(0));
  }

  m_strCalibrationName = s.Text("CalibrationName");
  m_strDescription = s.Text("Description");
  m_strSubstanceName = s.Text("SubstanceName");
  m_strSubstanceConcentration = s.Text("SubstanceConcentration");

  CMethodParams& m = m_CalMethod;
  m.m_fSampleInterval = static_cast<float>(s.Double("SampleInterval", 1.0));
  m.m_fMeasurementTime = static_cast<float>(s.Double("MeasurementTime", 0.0));
  m.m_fFlushTime = static_cast<float>(s.Double("FlushTime", 0.0));
  m.m_maxDurchlauf = m.m_maxDurchlaufAuto = static_cast<int>(s.Long("ZeroPointCount", 0));
  m.m_fPreSamplingTime = static_cast<float>(s.Double("PreSamplingTime", 0.0));
  m.m_bDilutionAuto = s.Bool("DilutionAuto", false) ? 1 : 0;
  m.m_bDilution = s.Bool("Dilution", false) ? 1 : 0;
  m.m_nDilutionChannel = static_cast<short>(s.Long("DilutionChannel", 0));
  m.m_fDilutionMax = static_cast<float>(s.Double("DilutionMax", 1000.0));
  m.m_fChamberFlow = static_cast<float>(s.Double("ChamberFlow", 400.0));
  m.m_fInjectionFlow = static_cast<float>(s.Double("InjectionFlow", 400.0));
  m.m_nSections |= METHOD_MEASUREMENT;
  m.m_nFirst = static_cast<int>(s.Long("First", 0));
  m.m_nLast = static_cast<int>(s.Long("Last", 0));
  m.m_nSections |= METHOD_PATTERN;
  m.m_messDurchlaeufe = 1;
  return IsValid();
}

// Measurement time 0 passes without a look at the run settings, because ComputeFactors then takes
// the references themselves as factors.
bool CCalibration::IsValid() const {
  if (m_Reference.Nrows() < 1 || m_Reference.Ncols() < 1) return false;
  bool positive = false;
  for (int r = 1; r <= m_Reference.Nrows(); ++r)
    for (int c = 1; c <= m_Reference.Ncols(); ++c)
      if (m_Reference(r, c) > 0) positive = true;
  if (!positive) return false;
  if (m_nType != 1 && m_nType != 2) return false;
  const CMethodParams& m = m_CalMethod;
  if (m.m_fMeasurementTime < 0) return false;
  if (m.m_fMeasurementTime == 0) return true;
  // Written as a negated comparison so that a NaN interval fails too; the division further down
  // relies on an interval of at least 0.1.
  if (!(m.m_fSampleInterval >= 0.1f) || m.m_fFlushTime < 0 || m.m_fPreSamplingTime < 0 || m.m_maxDurchlauf < 1)
    return false;
  if (m.m_bDilution && !m.m_bDilutionAuto && (m.m_fDilutionMax < 0 || m.m_nDilutionChannel < 1 || m.m_nDilutionChannel > 10))
    return false;
  // As unsigned, a negative start becomes huge and fails the window test. 60 s at 0.5 s give 120
  // samples, so a start of 121 is refused. The end is compared only with the start here;
  // ComputeFactors checks it against the rows measured.
  const unsigned first = static_cast<unsigned>(m.m_nFirst);
  if (first == 0) return false;
  if (static_cast<double>(m.m_fMeasurementTime) / m.m_fSampleInterval < static_cast<double>(first)) return false;
  return static_cast<unsigned>(m.m_nLast) >= first;
}

// m_nType selects the correction vectors, so the calibration must be loaded first. If the
// configuration cannot be read, m_DeviceValues keeps its earlier content although m_DeviceMethod
// was reset.
bool CCalibration::ReadDeviceValues(CCalibrationDevice& instrument) {
  m_DeviceMethod.Reset();
  m_DeviceMethod.m_nSections = 103;
  if (!instrument.ReadConfiguration(m_DeviceMethod)) return false;
  std::vector<NEWMAT::RowVector> vectors;
  int channels = m_DeviceMethod.m_Correction.GetVectorsOfType(static_cast<unsigned>(m_nType), vectors);
  int longest = 0;
  for (const NEWMAT::RowVector& v : vectors) longest = std::max(longest, v.Ncols());
  // Each vector becomes a row, padded with zeros to the longest: lengths 2 and 3 give a 2 x 3
  // matrix with element (1, 3) = 0.
  if (longest > 0 && channels > 0) {
    m_DeviceValues.ReSize(channels, longest);
    m_DeviceValues = 0.0;
    for (int i = 1; i <= channels && i <= static_cast<int>(vectors.size()); ++i)
      for (int k = 1; k <= vectors[static_cast<std::size_t>(i) - 1].Ncols(); ++k)
        m_DeviceValues(i, k) = vectors[static_cast<std::size_t>(i) - 1](k);
  } else {
    // No values of this type: none from an earlier reading may stand in.
    m_DeviceValues.CleanUp();
  }
  return true;
}

// Builds the neutral factors for the run in the shape of the device values. A channel gets 1 only
// if its former value and its reference are both nonzero: device values 1, 0, 2 with references
// 1.5, 1.2, 0 give 1, 0, 0. Without device values m_Factors stays as it is.
void CCalibration::ResetFactors() {
  if (m_DeviceValues.Ncols() > 0) {
    m_Factors.ReSize(m_DeviceValues.Nrows(), m_DeviceValues.Ncols());
    m_Factors = 0.0;
  }
  for (int r = 1; r <= m_DeviceValues.Nrows() && r <= m_Reference.Nrows() && r <= m_Factors.Nrows(); ++r)
    if ((m_nType == 1 || m_nType == 2) && m_DeviceValues(r, 1) != 0 && m_Reference(r, 1) != 0) m_Factors(r, 1) = 1.0;
}

// Rows of data are samples and columns are channels. A false return can leave m_Factors partly
// rewritten, so it must not be sent then.
bool CCalibration::ComputeFactors(const CFloatMatrix& data) {
  if (m_Reference.Nrows() < 1 || m_Reference.Ncols() < 1 || (m_nType != 1 && m_nType != 2)) return false;
  if (!(m_CalMethod.m_fMeasurementTime > 0)) {
    m_Factors = m_Reference;
    return true;
  }
  const unsigned first = static_cast<unsigned>(m_CalMethod.m_nFirst);
  const unsigned last = static_cast<unsigned>(m_CalMethod.m_nLast);
  const int n = m_Reference.Nrows();
  // Negative bounds turn into huge unsigned values and fail here. Past this test the window holds
  // at least one row and ends within the data.
  if (first > last || data.GetCols() < n || last > static_cast<unsigned>(data.GetRows())) return false;
  if (m_Factors.Nrows() != n) m_Factors.ReSize(n, 1);
  for (int c = 1; c <= n; ++c) {
    m_Factors(c, 1) = 0.0;
    const double ref = m_Reference(c, 1);
    // A channel with reference 0 is not calibrated and keeps the factor 0 just set.
    if (ref == 0) continue;
    double sum = 0;
    // Channel 1 maps to the matrix's lowest column, whatever its index. A window of 3 to 5 sums
    // three rows and divides by 5 - 3 + 1 = 3.
    for (unsigned s = first; s <= last; ++s) sum += data.GetAt(static_cast<int>(s), data.GetColLo() + c - 1);
    double m = sum / (static_cast<double>(last) - first + 1);
    if (m == 0) return false;
    double factor;
    // Type 1 inverts ratios below 1 so that both deviations count upwards from 1: reference 0.5
    // becomes 2, mean 0.8 becomes 1.25, and the factor is 1 / 0.25 = 4.
    if (m_nType == 1) {
      double r1 = ref >= 1 ? ref : 1 / ref;
      double m1 = m >= 1 ? m : 1 / m;
      factor = (r1 - 1) / (m1 - 1);
    } else {
      // Type 2 keeps the sign of the deviations: reference 1.5 and mean 1.25 give 0.5 / 0.25 = 2.
      factor = (ref - 1) / (m - 1);
    }
    // A mean of exactly 1 leaves no factor; infinite or undefined factors
    // are refused rather than sent.
    if (!std::isfinite(factor)) return false;
    m_Factors(c, 1) = factor;
  }
  return true;
}

// Opens a closed link first and sends column 1 of m_Factors only. The answers 246 and 255 are
// passed on as results, since ReportSend has a message for each.
int CCalibration::SendToDevice(CCalibrationDevice& instrument) {
  if (!instrument.IsOpen()) {
    int r = instrument.Open();
    if (r != 0) return r;
  }
  if (m_nType != 1 && m_nType != 2) return 0;
  if (m_Factors.Nrows() < 1 || m_Factors.Ncols() < 1) return CALIBRATION_ERR_BAD_FACTORS;
  std::vector<float> values(static_cast<std::size_t>(m_Factors.Nrows()));
  for (int r = 1; r <= m_Factors.Nrows(); ++r) {
    const double f = m_Factors(r, 1);
    // The second test catches values that are finite as double but overflow a float, such as 1e39.
    if (!std::isfinite(f) || !std::isfinite(static_cast<float>(f))) return CALIBRATION_ERR_BAD_FACTORS;
    values[static_cast<std::size_t>(r) - 1] = static_cast<float>(f);
  }
  bool intReply = false;
  DWORD reply = 0;
  int r = instrument.SetParameter(m_nType == 1 ? PARAM_CALIBRATION_RATIO : PARAM_CALIBRATION_DIVISOR, values,
                                  intReply, reply);
  if (r != 0) return r;
  if (intReply) {
    if (reply == 0 || reply == 246 || reply == 255) return static_cast<int>(reply);
    return CALIBRATION_ERR_ANSWER;
  }
  return 0;
}

// Changes made to the device copy are dropped. Without an installed dialog the result is the same
// as a cancel, so FinishCalibrationRun restores the former settings.
bool CCalibration::EditValues() {
  const EditCalibrationValuesFn edit = GetAcquisitionPorts().editCalibrationValues;
  if (!edit) return false;
  NEWMAT::Matrix factors = m_Factors;
  NEWMAT::Matrix device = m_DeviceValues;
  if (!edit(factors, device)) return false;
  m_Factors = factors;
  return true;
}

// Overwrites m_Factors with the former values, so newly computed factors are gone afterwards.
bool CCalibration::Restore(CCalibrationDevice& instrument, int flags) {
  bool ok = true;
  // With no former values there is nothing to send back; sending would
  // write zeros or nothing at all.
  if ((flags & 1) && m_DeviceValues.Nrows() > 0 && m_DeviceValues.Ncols() > 0) {
    m_Factors = m_DeviceValues;
    ok = SendToDevice(instrument) == 0;
    // The pause also follows a failed send, and it comes before the method is written.
    std::this_thread::sleep_for(std::chrono::milliseconds(g_nCalibrationRestoreWaitMs));
  }
  // WriteMethod stands left of && so that the configuration is written back even when sending the
  // factors failed.
  if (flags & 2) ok = instrument.WriteMethod(m_DeviceMethod) && ok;
  return ok;
}
