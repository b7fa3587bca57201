/*
 * Puts the program's global data back to its start values in one pass. Limits and counts come
 * first, then the heap objects are freed, and after them the name lists, methods, texts, flags,
 * display settings and device settings follow. The last block covers variables defined in other
 * files. The globals are shared state, so no other code may be working with them while this runs.
 */
#include <algorithm>
#include <iterator>
#include <memory>

#include "data/datei_files.h"
#include "data/device_identity.h"
#include "data/globals.h"
#include "data/measurement_file.h"
#include "data/recent_files.h"

// The start values are those of the definitions (globals.cpp and the files
// named below); a value added there is added here too.
void ResetDataModel() {
  // The size limits return to their default constants, not to 0, so limits changed while the
  // program ran do not outlive the reset.
  g_nMaxDataVectors = kDefaultMaxDataVectors;
  g_nMaxPatterns = kDefaultMaxPatterns;
  g_nChannels = kDefaultChannels;
  g_nMaxSubstances = kDefaultMaxSubstances;
  g_nMaxResults = kDefaultMaxResults;
  g_nMaxFileSize = 0;
  g_nSamples = 0;
  // The current sample starts at 1, although the sample count above starts at 0.
  g_nCurSample = 1;
  g_nAnalyseView = 0;
  g_nPatterns = 0;
  g_nMeasChannels = 0;
  g_nPatternChannels = 0;
  g_nSensors = 0;
  g_nSubstances = 0;
  g_nUsedSensors = 0;
  g_nNetClasses = 0;
  g_nNetInputs = 0;
  g_nViewFirstSample = 0;
  g_nViewLastSample = 0;
  // Each pointer is set to null right after its delete. A second reset then deletes null, which
  // does nothing, and later code can tell that the object is gone. Copies of these pointers held
  // elsewhere dangle from here on.
  delete g_pMessDaten;
  g_pMessDaten = nullptr;
  delete g_pPhase;
  g_pPhase = nullptr;
  delete g_pSampleTime;
  g_pSampleTime = nullptr;
  delete g_pResultFlag;
  g_pResultFlag = nullptr;
  delete g_pResultCode;
  g_pResultCode = nullptr;
  delete g_pResultValues;
  g_pResultValues = nullptr;
  delete g_pClassResult;
  g_pClassResult = nullptr;
  delete g_pClassIndex;
  g_pClassIndex = nullptr;
  delete g_pMusterDaten;
  g_pMusterDaten = nullptr;
  delete g_pTrainingData;
  g_pTrainingData = nullptr;
  delete g_pMusterKlasse;
  g_pMusterKlasse = nullptr;
  delete g_pMusterDatei;
  g_pMusterDatei = nullptr;
  delete g_pNormStats;
  g_pNormStats = nullptr;
  delete g_pNetNormStats;
  g_pNetNormStats = nullptr;
  delete g_pPreparedSample;
  g_pPreparedSample = nullptr;
  delete g_pNetSample;
  g_pNetSample = nullptr;
  delete g_pKanalFlag;
  g_pKanalFlag = nullptr;
  delete g_pSensorChannel;
  g_pSensorChannel = nullptr;
  delete g_pNetChannel;
  g_pNetChannel = nullptr;
  delete g_pSensorName;
  g_pSensorName = nullptr;
  delete g_pSensorText;
  g_pSensorText = nullptr;
  delete g_pMessSensorName;
  g_pMessSensorName = nullptr;
  delete g_pMessSensorText;
  g_pMessSensorText = nullptr;
  delete g_pSensorValue;
  g_pSensorValue = nullptr;
  delete g_pDNull;
  g_pDNull = nullptr;
  delete g_pChannelWork;
  g_pChannelWork = nullptr;
  delete g_pChannelWork2;
  g_pChannelWork2 = nullptr;
  delete g_pChannelIndex1;
  g_pChannelIndex1 = nullptr;
  delete g_pChannelIndex2;
  g_pChannelIndex2 = nullptr;
  delete g_pSubstanceTable;
  g_pSubstanceTable = nullptr;
  delete g_pPlsReference;
  g_pPlsReference = nullptr;
  delete g_pPlsPrediction;
  g_pPlsPrediction = nullptr;
  delete g_pDescriptorNames;
  g_pDescriptorNames = nullptr;
  delete g_pEventList;
  g_pEventList = nullptr;
  // The list objects stay in place and only lose their entries, so a reference to a list stays
  // good while one to an entry does not.
  g_SubstanceNames = CNameArray();
  g_NetClassNames = CNameArray();
  // Assignment copies only the source's sections: the methods are made anew.
  for (CMethodParams* m : {&g_Method, &g_MessMethod}) {
    // The object is ended and built again in the same storage, so the addresses of both methods
    // stay the same. Nothing may touch the object between the two calls.
    std::destroy_at(m);
    std::construct_at(m);
  }
  g_strMusterComment = std::string();
  g_MeasListNames = std::vector<std::string>();
  g_MeasListComments = std::vector<std::string>();
  // This is an assignment, not an OR, so flags set earlier are dropped.
  g_MethodFlags = ALGO_LOADINGS;
  g_szMainTitle = "Velmora";
  g_szMessFile = std::string();
  g_szMusterFile = std::string();
  g_szLastMeasPath = std::string();
  g_szLastMusterPath = std::string();
  g_szLastMethodDir = std::string();
  g_szLastResultPath = std::string();
  g_szDataRoot = std::string();
  g_szMeasDir = std::string();
  g_szNetDir = std::string();
  g_szProgramDir = std::string();
  g_szNetFile = std::string();
  // The two default names start as usable file names, while the paths around them start empty.
  g_szDefaultMessName = "noname.nos";
  g_szDefaultMusterName = "noname.mus";
  g_szMessCreated = std::string();
  g_szMusterCreated = std::string();
  g_szDeviceInfo = std::string();
  g_strConfigLogPath = std::string();
  g_szLangZeitName = "Vxn2";
  g_bMessungRunning = 0;
  g_nRunFileIndex = 0;
  g_bRunMode = 0;
  g_bZeroPointPhase = 0;
  g_nPhase = 0;
  // The saved flags start set and the changed flags start clear, which fits a model that holds no
  // data.
  g_bMessSaved = 1;
  g_bMusterSaved = 1;
  g_bMusterChanged = 0;
  g_bDataChanged = 0;
  // From here on display and device settings are reset as well, not just measured data. A caller
  // that wants to keep them must store them before the reset.
  g_nLinLog = 2;
  g_nKreis = 1;
  g_nGridX = 1;
  g_nGridY = 1;
  g_fYMin = 0.0f;
  g_fYMax = 10.0f;
  g_nLangZeitAuto = 0;
  g_nKoVar = 0;
  g_nPlotCompX = 1;
  g_nPlotCompY = 2;
  g_nStddevKlasse = 0;
  g_nWerteZahl = 100;
  g_fFlowSetpoint = 600.0f;
  g_nFilterZustand = 0x33;
  {
    // The array is sized by kUserColours, so one triple too many does not compile, while missing
    // ones would silently take the default value. The order matters, since entries are copied by
    // position.
    const UserColour colours[kUserColours] = {
        {255, 255, 255}, {128, 0, 0},     {0, 128, 0},   {0, 0, 128},    {255, 0, 0},   {0, 180, 0},    {0, 0, 255},
        {64, 0, 64},     {150, 0, 150},   {128, 128, 0}, {0, 64, 64},    {0, 150, 150}, {0, 0, 0},      {128, 0, 255},
        {128, 128, 128}, {128, 180, 128}, {0, 80, 212},  {160, 80, 212}, {0, 255, 128}, {192, 192, 192}};
    std::copy(std::begin(colours), std::end(colours), g_UserFarben);
  }
  // Three times 255 is white, the same as the first user colour above.
  g_nHintergrundRot = 255;
  g_nHintergrundGruen = 255;
  g_nHintergrundBlau = 255;
  g_nPenWidth = 1;
  g_nFontGroesse = 14;
  g_nTextPos = 20;
  g_nTextZeilenAbstand = 12;
  g_nAufloesung = 3;
  g_nBalkKreisDiag = 1;
  g_nIsBalkKreisDispl = 1;
  g_nIsWiederstandWerteDispl = 1;
  g_nIsMessDispl = 1;
  g_wpMainWindow = WindowPlacement();
  g_wpDiagWindow = WindowPlacement();
  g_wpTextWindow = WindowPlacement();
  g_wpBarPolarWindow = WindowPlacement();
  // Filled by hand because the start value of each element is 1, not 0.
  std::fill(std::begin(g_KreisEn), std::end(g_KreisEn), 1);
  g_nPcaDot = 300;
  // Assigning an empty array sets the capacity to 0 and the upper bound to -1, so GetAt gives 0
  // for any index until colours are stored again.
  g_PcaColours = CValueArray(10);
  g_nXPoints = 10;
  g_nYPoints = 10;
  g_rcMargins = PageMargins();
  g_nPcaRange = 0;
  g_dPcaRangeWx1 = -1.0;
  g_dPcaRangeWx2 = 1.0;
  g_dPcaRangeWy1 = -1.0;
  g_dPcaRangeWy2 = 1.0;
  g_bPcaDrawEllipses = false;
  g_bPcaDrawStdDev = false;
  g_bPcaDrawMeasurementLine = true;
  g_nExternerPort = 16;
  g_dLptDelay = 1100.0;
  g_nInstrumentPort = 1;
  g_szBaudrate = "57600";
  g_nAdcInterface = 5;
  g_nAdcPort = 0x378;
  g_bFastMachine = false;
  g_fDilutionP = 300.0f;
  g_fDilutionI = 60.0f;
  // The two state values go back to 0 together with the parameters, so nothing is carried over
  // from earlier use.
  g_fDilutionState1 = 0.0f;
  g_fDilutionState2 = 0.0f;
  {
    // This table and the flow table below share one index: entry 4 pairs the valve value 6 with a
    // flow of 300, and entries 0 and 3 are 0 in both. A change of order must be made in both.
    const short valves[kPhases] = {0, 2, 2, 0, 6, 2};
    std::copy(std::begin(valves), std::end(valves), g_nPhaseValves);
  }
  {
    const int flows[kPhases] = {0, 600, 600, 0, 300, 600};
    std::copy(std::begin(flows), std::end(flows), g_nPhaseFlow);
  }
  g_szDeviceName = "VXN 3";
  g_bBelastungsDaten = 0;
  g_nAutoSamplerChannel = 14;
  g_nDeviceType = 34;
  g_nWinVersion = 0;
  // measurement_file.cpp, pattern_file.cpp, report_text.cpp, device_identity.cpp, recent_files.cpp
  g_fMessVersion = 0.0f;
  g_nMessStart = 0;
  g_bPlsModelValid = 0;
  g_strAutoRecStoff.clear();
  g_DeviceInfo = CDeviceIdentity(14, 40, 62);
  // The list is freed and not built again here, so the pointer stays null until other code creates
  // a new one.
  delete g_pRecentPatternFiles;
  g_pRecentPatternFiles = nullptr;
}
