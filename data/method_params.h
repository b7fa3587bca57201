#pragma once
// The method record: every setting of one kind of measurement and its
// evaluation, grouped into sections that a copy or a file write takes by the
// record's section mask; and the per-channel calibration corrections.
#include <newmat/newmat.h>

#include <string>
#include <vector>

#include "platform/win_types.h"

// Per-channel correction vectors (index c - 1 for channel c) and types:
// 0 none, 1 ratio signal, 2 divisor. The first element of a vector is the
// correction factor.
class CCorrectionTable {
 public:
  CCorrectionTable() = default;
  CCorrectionTable(const CCorrectionTable& src) { *this = src; }
  virtual ~CCorrectionTable() = default;
  CCorrectionTable& operator=(const CCorrectionTable& src);

  void SetChannel(int channel, unsigned type, const NEWMAT::RowVector& v);
  void AddVectors(unsigned type, const std::vector<NEWMAT::RowVector>& vectors);
  // Copies all vectors; those of another type come back empty. Returns the
  // number of channels.
  int GetVectorsOfType(unsigned type, std::vector<NEWMAT::RowVector>& out) const;
  double Correct(int channel, double x) const;
  void Clear();

  int GetCount() const { return static_cast<int>(m_types.size()); }
  unsigned GetType(int channel) const;
  // The channel's vector, or null outside 1..count.
  const NEWMAT::RowVector* GetVector(int channel) const;

 private:
  std::vector<NEWMAT::RowVector> m_vectors;
  std::vector<unsigned> m_types;
};

// Section mask bits.
constexpr int METHOD_MEASUREMENT = 0x01;
constexpr int METHOD_PATTERN = 0x02;
constexpr int METHOD_RESULT = 0x04;
constexpr int METHOD_KDX = 0x08;
constexpr int METHOD_COMMENT = 0x10;
constexpr int METHOD_ONLINE = 0x20;
constexpr int METHOD_CALIBRATION = 0x40;

constexpr int METHOD_CHANNELS = 18;  // channels 1..18 at entries 0..17
constexpr int METHOD_NORM_CODES = 10;

class CMethodParams {
 public:
  CMethodParams();
  // Copies go through operator= only, which takes the source's sections.
  CMethodParams(const CMethodParams&) = delete;
  ~CMethodParams();
  // Copies the sections in src's mask, then src's mask and valve configuration.
  CMethodParams& operator=(const CMethodParams& src);
  void Reset();
  bool IsValid() const { return true; }

  // Measurement (0x01)
  float m_sampleNullPunkt = 2.0f;
  // KDX unit (0x08)
  int m_nSammelFluss = 0;
  // The section mask
  int m_nSections = 0;
  float m_fSampleInterval = 0;
  float m_fLongTimeInterval = 0;
  float m_fMeasurementTime = 0;
  float m_fPreSamplingTime = 0;
  int m_messDurchlaeufe = 0;
  float m_fFlushTime = 0;
  int m_maxDurchlauf = 100;
  int m_maxDurchlaufAuto = 20;
  float m_fChamberFlow = 0;
  float m_fInjectionFlow = 0;
  BYTE m_bDilution = 0;
  BYTE m_bDilutionAuto = 0;
  short m_nDilutionChannel = 0;
  float m_fDilutionMax = 10.0f;
  BYTE m_bFftAdapt = 0;
  BYTE m_bMeasurementUsed = 0;
  int m_nUnitSamplingTime = 0;
  int m_nUnitPostSamplingTime = 0;
  int m_nUnitDesorptionTime = 0;
  int m_nUnitInjectionTime = 0;
  int m_nUnitCleaningTime = 0;
  int m_nUnitCoolingTime = 0;
  int m_nUnitSamplingTemperature = 0;
  int m_nUnitDesorptionTemperature = 0;
  int m_nUnitInjectionTemperature = 0;
  int m_nUnitCleaningTemperature = 0;
  int m_nVentilConfig = 0;  // copied always, kept by Reset
  BYTE m_bUnitUsed = 0;
  BYTE m_bSaveFlushPhase = 0;
  BYTE m_bDriftCompensation = 0;  // online (0x20)
  int m_nZiradeziType = -1;       // result (0x04)
  BYTE m_bAutosample = 0;         // online (0x20)
  int m_nUnitParam1 = 0;
  int m_nUnitParam2 = 0;
  int m_nUnitParam3 = 0;
  int m_nUnitParam4 = 0;
  int m_nUnitTransfer1Temperature = 0;
  int m_nUnitTransfer2Temperature = 0;
  float m_fMaxEuklidDist = 21474836.0f;
  std::string m_strComment;  // comment (0x10)
  // Pattern (0x02)
  int m_nLast = 1;
  int m_nFirst = 1;
  float m_fThresholdValue = 0;
  int m_nRange = 1;
  int m_nOffset = 0;
  int m_nProcedure = 0;  // 0 TimeRange, 1 ZeroGas, 2 Peak, 3 SensorPeak, 4 Threshold
  BYTE m_bPatternUsed = 0;
  // Result (0x04)
  int m_nDfaComponents = 10;
  float m_fDfaProbability = 0;
  int m_G_G0Channels[METHOD_CHANNELS] = {};
  BYTE m_bG_G0 = 0;
  DWORD NormCode[METHOD_NORM_CODES] = {0, 0, 0, 0, 0, 0, 0, 0, 0x01000000, 0x01000000};
  BYTE m_bChannels[METHOD_CHANNELS] = {};
  int m_nAutoRecSubstance = 0;
  int m_nKnn = 1;
  std::string m_strName;  // measurement (0x01)
  CCorrectionTable m_Correction;  // calibration (0x40)

 private:
  void CopyFrom(const CMethodParams& src, int mask);
};
