/*
 * Stores per-channel correction vectors and applies them to single values, and copies or resets
 * method records section by section. The table is a pair of parallel arrays, vectors and types,
 * that grow and empty together, so one channel index serves both. AddVectors feeds SetChannel,
 * which decides what may be stored, and Correct later picks its formula by the stored type. In the
 * record, assignment and Reset both go through CopyFrom, which takes only the sections named in a
 * mask. Assigning from a record with a partial mask therefore leaves the target's other sections
 * as they were.
 */
#include "data/method_params.h"

#include <algorithm>

// ---------------------------------------------------------------------------
// CCorrectionTable

CCorrectionTable& CCorrectionTable::operator=(const CCorrectionTable& src) {
  // Without this test a self-assignment would clear the vectors before copying them.
  if (this == &src) return *this;
  m_types = src.m_types;
  m_vectors.clear();
  m_vectors.reserve(src.m_vectors.size());
  for (const auto& v : src.m_vectors) m_vectors.emplace_back(v);
  return *this;
}

// Stores one vector under channel - 1 and silently ignores what does not fit: a channel below 1, a
// vector without rows, or a type 1 or 2 vector without a usable factor.
void CCorrectionTable::SetChannel(int channel, unsigned type, const NEWMAT::RowVector& v) {
  if (channel <= 0 || v.Nrows() == 0) return;
  // Types 1 and 2 divide by the first element, so it must exist and not be zero.
  if ((type == 1 || type == 2) && (v.Ncols() == 0 || v(1) == 0.0)) return;
  const std::size_t index = static_cast<std::size_t>(channel - 1);
  if (index >= m_types.size()) {
    m_vectors.resize(index + 1);  // channels in between: empty vectors, type 0
    m_types.resize(index + 1, 0u);
  } else if (m_types[index] != 0 && type != 0 && m_types[index] != type) {
    // A channel that already has type 1 keeps it against type 2, and the other way round. The same
    // type replaces the vector, and type 0 replaces both vector and type.
    return;
  }
  m_types[index] = type;
  m_vectors[index] = v;
}

void CCorrectionTable::AddVectors(unsigned type, const std::vector<NEWMAT::RowVector>& vectors) {
  // Runs from the highest channel down, so the first vector stored already brings the table to its
  // final size. The condition tests i before lowering it, which ends the loop at 0 without an
  // unsigned wrap.
  for (std::size_t i = vectors.size(); i-- > 0;) SetChannel(static_cast<int>(i) + 1, type, vectors[i]);
}

int CCorrectionTable::GetVectorsOfType(unsigned type, std::vector<NEWMAT::RowVector>& out) const {
  out.clear();
  out.reserve(m_vectors.size());
  for (std::size_t i = 0; i < m_vectors.size(); ++i) {
    out.emplace_back(m_vectors[i]);
    // Emptied instead of left out, so that index c - 1 still means channel c in the result.
    if (m_types[i] != type) out.back().CleanUp();
  }
  return static_cast<int>(m_vectors.size());
}

// Gives back x unchanged wherever there is nothing to apply: an unknown channel, an empty vector,
// a zero factor or a type other than 1 and 2.
double CCorrectionTable::Correct(int channel, double x) const {
  if (channel < 1 || channel > GetCount()) return x;
  const NEWMAT::RowVector& v = m_vectors[static_cast<std::size_t>(channel - 1)];
  if (v.Nrows() == 0 || v.Ncols() == 0) return x;
  const double f = v(1);
  if (f == 0.0) return x;
  switch (m_types[static_cast<std::size_t>(channel - 1)]) {
    case 1:
      // Scales the distance from 1 by the factor, and does so on the reciprocal for ratios below
      // 1, so both directions are treated alike. With f = 2, x = 3 gives 2 / 2 + 1 = 2, and x =
      // 1/3 gives 1 / (2 / 2 + 1) = 0.5.
      return x < 1.0 ? 1.0 / ((1.0 / x - 1.0) / f + 1.0) : (x - 1.0) / f + 1.0;
    case 2:
      return x / f;
    default:
      return x;
  }
}

void CCorrectionTable::Clear() {
  m_vectors.clear();
  m_types.clear();
}

unsigned CCorrectionTable::GetType(int channel) const {
  return channel >= 1 && channel <= GetCount() ? m_types[static_cast<std::size_t>(channel - 1)] : 0u;
}

// The pointer goes into m_vectors, so it must not be used after the table has grown, been assigned
// to or been cleared.
const NEWMAT::RowVector* CCorrectionTable::GetVector(int channel) const {
  return channel >= 1 && channel <= GetCount() ? &m_vectors[static_cast<std::size_t>(channel - 1)]
                                               : nullptr;
}

// ---------------------------------------------------------------------------
// CMethodParams

CMethodParams::CMethodParams() = default;

CMethodParams::~CMethodParams() {
  m_strComment.clear();
  m_strName.clear();
  m_Correction.Clear();
}

CMethodParams& CMethodParams::operator=(const CMethodParams& src) {
  if (this != &src) CopyFrom(src, src.m_nSections);
  return *this;
}

// A field added to the record must be added here under its section too, or assignment and Reset
// will both miss it.
void CMethodParams::CopyFrom(const CMethodParams& s, int mask) {
  if (mask & METHOD_MEASUREMENT) {
    m_sampleNullPunkt = s.m_sampleNullPunkt;
    m_fSampleInterval = s.m_fSampleInterval;
    m_fLongTimeInterval = s.m_fLongTimeInterval;
    m_fMeasurementTime = s.m_fMeasurementTime;
    m_fPreSamplingTime = s.m_fPreSamplingTime;
    m_messDurchlaeufe = s.m_messDurchlaeufe;
    m_fFlushTime = s.m_fFlushTime;
    m_maxDurchlauf = s.m_maxDurchlauf;
    m_maxDurchlaufAuto = s.m_maxDurchlaufAuto;
    m_fChamberFlow = s.m_fChamberFlow;
    m_fInjectionFlow = s.m_fInjectionFlow;
    m_bDilution = s.m_bDilution;
    m_bDilutionAuto = s.m_bDilutionAuto;
    m_nDilutionChannel = s.m_nDilutionChannel;
    m_fDilutionMax = s.m_fDilutionMax;
    m_bFftAdapt = s.m_bFftAdapt;
    m_bMeasurementUsed = s.m_bMeasurementUsed;
    m_bSaveFlushPhase = s.m_bSaveFlushPhase;
    m_strName = s.m_strName;
  }
  if (mask & METHOD_PATTERN) {
    m_nLast = s.m_nLast;
    m_nFirst = s.m_nFirst;
    m_fThresholdValue = s.m_fThresholdValue;
    m_nRange = s.m_nRange;
    m_nOffset = s.m_nOffset;
    m_nProcedure = s.m_nProcedure;
    m_bPatternUsed = s.m_bPatternUsed;
  }
  if (mask & METHOD_RESULT) {
    m_nZiradeziType = s.m_nZiradeziType;
    m_fMaxEuklidDist = s.m_fMaxEuklidDist;
    m_nDfaComponents = s.m_nDfaComponents;
    m_fDfaProbability = s.m_fDfaProbability;
    std::copy(std::begin(s.m_G_G0Channels), std::end(s.m_G_G0Channels), m_G_G0Channels);
    m_bG_G0 = s.m_bG_G0;
    std::copy(std::begin(s.NormCode), std::end(s.NormCode), NormCode);
    std::copy(std::begin(s.m_bChannels), std::end(s.m_bChannels), m_bChannels);
    m_nAutoRecSubstance = s.m_nAutoRecSubstance;
    m_nKnn = s.m_nKnn;
  }
  if (mask & METHOD_KDX) {
    m_nSammelFluss = s.m_nSammelFluss;
    m_nUnitSamplingTime = s.m_nUnitSamplingTime;
    m_nUnitPostSamplingTime = s.m_nUnitPostSamplingTime;
    m_nUnitDesorptionTime = s.m_nUnitDesorptionTime;
    m_nUnitInjectionTime = s.m_nUnitInjectionTime;
    m_nUnitCleaningTime = s.m_nUnitCleaningTime;
    m_nUnitCoolingTime = s.m_nUnitCoolingTime;
    m_nUnitSamplingTemperature = s.m_nUnitSamplingTemperature;
    m_nUnitDesorptionTemperature = s.m_nUnitDesorptionTemperature;
    m_nUnitInjectionTemperature = s.m_nUnitInjectionTemperature;
    m_nUnitCleaningTemperature = s.m_nUnitCleaningTemperature;
    m_bUnitUsed = s.m_bUnitUsed;
    m_nUnitParam1 = s.m_nUnitParam1;
    m_nUnitParam2 = s.m_nUnitParam2;
    m_nUnitParam3 = s.m_nUnitParam3;
    m_nUnitParam4 = s.m_nUnitParam4;
    m_nUnitTransfer1Temperature = s.m_nUnitTransfer1Temperature;
    m_nUnitTransfer2Temperature = s.m_nUnitTransfer2Temperature;
  }
  if (mask & METHOD_COMMENT) m_strComment = s.m_strComment;
  if (mask & METHOD_ONLINE) {
    m_bDriftCompensation = s.m_bDriftCompensation;
    m_bAutosample = s.m_bAutosample;
  }
  if (mask & METHOD_CALIBRATION) m_Correction = s.m_Correction;
  // Taken whatever the mask argument says, like the valve configuration below.
  m_nSections = s.m_nSections;
  m_nVentilConfig = s.m_nVentilConfig;
}

void CMethodParams::Reset() {
  // These four values outlast a reset. They are saved first because CopyFrom below overwrites them
  // with the defaults.
  const float sampleNullPunkt = m_sampleNullPunkt;
  const float injectionFlow = m_fInjectionFlow;
  const int ventilConfig = m_nVentilConfig;
  const BYTE gg0 = m_bG_G0;
  CMethodParams fresh;
  fresh.m_nSections = 0x7F;
  // 0x7F is all seven section bits, 0x01 to 0x40, so every section takes the values of a new
  // record.
  CopyFrom(fresh, 0x7F);
  // These three differ from a new record, which starts with 100, 20 and 10.
  m_maxDurchlauf = 0;
  m_maxDurchlaufAuto = 0;
  m_fDilutionMax = 0.0f;
  m_nSections = 0;
  m_sampleNullPunkt = sampleNullPunkt;
  m_fInjectionFlow = injectionFlow;
  m_nVentilConfig = ventilConfig;
  m_bG_G0 = gg0;
  m_strComment.clear();
  m_strName.clear();
  m_Correction.Clear();
}
