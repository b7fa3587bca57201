/*
 * Points the global measurement pointers at new arrays sized by the constructor's arguments; the
 * destructor deletes them, nulls the pointers and puts the four saved limits back. Declaring
 * FreshDataModel ahead of MeasurementGlobals in a fixture makes the reset run before the
 * allocation. One MeasurementGlobals may live at a time, as the constructor overwrites the
 * pointers without freeing what they held.
 */
#pragma once
// Test fixture: allocates the measurement's part of the global data model for
// small limits and frees it again, leaving the limits as they were.
#include <newmat/newmat.h>

#include "data/globals.h"
#include "data/measurement_file.h"

// As a fixture's first member: the data model is fresh before the members
// after it allocate into it.
struct FreshDataModel {
  FreshDataModel() { ResetDataModel(); }
};

class MeasurementGlobals {
 public:
  // The old limits are saved in the initializer list, before the body overwrites them. A negative
  // sensors value means as many sensors as channels: (10, 14, 2, 3) gives 14 channels but 3
  // sensors.
  MeasurementGlobals(int maxSamples, int channels, int results = 2, int sensors = -1)
      : oldD_(g_nMaxDataVectors), oldC_(g_nChannels), oldR_(g_nMaxResults), oldSensors_(g_nSensors) {
    g_nMaxDataVectors = maxSamples;
    g_nChannels = channels;
    g_nMaxResults = results;
    g_nSensors = sensors < 0 ? channels : sensors;
    g_pMessDaten = new CFloatMatrix(0, maxSamples, 1, channels);
    g_pPhase = new CIntVector(0, maxSamples);
    g_pSampleTime = new CIntVector(0, maxSamples);
    g_pResultFlag = new CIntVector(0, maxSamples);
    g_pResultCode = new CIntVector(0, maxSamples);
    g_pResultValues = new CFloatMatrix(0, maxSamples, 1, results);
    g_pKanalFlag = new CIntVector(1, channels);
    g_pSensorName = new CCharMatrix(1, channels, 0, 15);
    g_pSensorText = new CCharMatrix(1, channels, 0, 22);
    g_pMessSensorName = new CCharMatrix(1, channels, 0, 15);
    g_pMessSensorText = new CCharMatrix(1, channels, 0, 22);
    g_pDNull = new CDoubleVector(1, channels);
    g_pChannelIndex1 = new CIntVector(0, channels);
    g_pChannelIndex2 = new CIntVector(0, channels);
    g_pPlsPrediction = new NEWMAT::Matrix();
    g_pEventList = new CEventList();
    for (int c = 1; c <= channels; ++c) {
      // SetAt takes the value first and the index second; channels count from 1.
      g_pKanalFlag->SetAt(1, c);
      g_pDNull->SetAt(1.0, c);
    }
    ClearMeasurementData();
  }
  ~MeasurementGlobals() {
    delete g_pMessDaten;
    delete g_pPhase;
    delete g_pSampleTime;
    delete g_pResultFlag;
    delete g_pResultCode;
    delete g_pResultValues;
    delete g_pKanalFlag;
    delete g_pSensorName;
    delete g_pSensorText;
    delete g_pMessSensorName;
    delete g_pMessSensorText;
    delete g_pDNull;
    delete g_pChannelIndex1;
    delete g_pChannelIndex2;
    delete g_pPlsPrediction;
    delete g_pEventList;
    g_pMessDaten = nullptr;
    g_pPhase = g_pSampleTime = g_pResultFlag = g_pResultCode = nullptr;
    g_pResultValues = nullptr;
    g_pKanalFlag = g_pChannelIndex1 = g_pChannelIndex2 = nullptr;
    g_pSensorName = g_pSensorText = g_pMessSensorName = g_pMessSensorText = nullptr;
    g_pDNull = nullptr;
    g_pPlsPrediction = nullptr;
    g_pEventList = nullptr;
    // These are emptied, not restored, so that no sample count outlives the arrays behind it.
    g_nSamples = 0;
    g_MessMethod.m_nSections = 0;
    g_Method.m_strComment.clear();
    g_nMaxDataVectors = oldD_;
    g_nChannels = oldC_;
    g_nMaxResults = oldR_;
    g_nSensors = oldSensors_;
  }
  // A copy's destructor would free the global arrays while the other object still relies on them.
  MeasurementGlobals(const MeasurementGlobals&) = delete;
  MeasurementGlobals& operator=(const MeasurementGlobals&) = delete;

 private:
  int oldD_, oldC_, oldR_, oldSensors_;
};
