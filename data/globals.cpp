/*
 * Defines the storage and start values of the state that the data layer's functions share instead
 * of passing it along. The limits must hold their final values before the arrays are allocated,
 * since the array sizes derive from them. Array pointers start as null, and the measurement reader
 * and writer return an error while one they need is still null. Reading a measurement file first
 * resets the old measurement, then fills arrays, counts and g_MessMethod; the writer turns the
 * same values back into text.
 */
#include "data/globals.h"

int g_nMaxDataVectors = kDefaultMaxDataVectors;
int g_nMaxPatterns = kDefaultMaxPatterns;
int g_nChannels = kDefaultChannels;
int g_nMaxSubstances = kDefaultMaxSubstances;
int g_nMaxResults = kDefaultMaxResults;
int g_nMaxFileSize = 0;

// Rows 1 to g_nSamples hold data, so 0 means an empty measurement. The reader raises the count
// before it stores a row and takes no more rows at g_nMaxDataVectors.
int g_nSamples = 0;
int g_nCurSample = 1;
int g_nAnalyseView = 0;
int g_nPatterns = 0;
int g_nMeasChannels = 0;
int g_nPatternChannels = 0;
int g_nSensors = 0;
int g_nSubstances = 0;
int g_nUsedSensors = 0;
int g_nNetClasses = 0;
int g_nNetInputs = 0;
int g_nViewFirstSample = 0;
int g_nViewLastSample = 0;

CFloatMatrix* g_pMessDaten = nullptr;
CIntVector* g_pPhase = nullptr;
CIntVector* g_pSampleTime = nullptr;
// Entry 0 tells whether there are results at all: clearing sets it to -1, a [Result] row read sets
// it to 0, and the writer puts out [Result] sections only when it is not -1.
CIntVector* g_pResultFlag = nullptr;
CIntVector* g_pResultCode = nullptr;
CFloatMatrix* g_pResultValues = nullptr;
CFloatMatrix* g_pClassResult = nullptr;
CCharMatrix* g_pClassIndex = nullptr;
CFloatMatrix* g_pMusterDaten = nullptr;
CFloatMatrix* g_pTrainingData = nullptr;
CIntVector* g_pMusterKlasse = nullptr;
CCharMatrix* g_pMusterDatei = nullptr;
CFloatMatrix* g_pNormStats = nullptr;
CFloatMatrix* g_pNetNormStats = nullptr;
CFloatVector* g_pPreparedSample = nullptr;
CFloatVector* g_pNetSample = nullptr;
CIntVector* g_pKanalFlag = nullptr;
CIntVector* g_pSensorChannel = nullptr;
CIntVector* g_pNetChannel = nullptr;
CCharMatrix* g_pSensorName = nullptr;
CCharMatrix* g_pSensorText = nullptr;
CCharMatrix* g_pMessSensorName = nullptr;
CCharMatrix* g_pMessSensorText = nullptr;
CFloatVector* g_pSensorValue = nullptr;
CDoubleVector* g_pDNull = nullptr;
CFloatVector* g_pChannelWork = nullptr;
CFloatVector* g_pChannelWork2 = nullptr;
CIntVector* g_pChannelIndex1 = nullptr;
CIntVector* g_pChannelIndex2 = nullptr;
CIntVector* g_pSubstanceTable = nullptr;
NEWMAT::Matrix* g_pPlsReference = nullptr;
NEWMAT::Matrix* g_pPlsPrediction = nullptr;
CStringArray* g_pDescriptorNames = nullptr;
CEventList* g_pEventList = nullptr;

CNameArray g_SubstanceNames;
CNameArray g_NetClassNames;
CMethodParams g_Method;
// While m_nSections is 0 no file's method is held and the writer saves g_Method instead; the
// comment comes from g_Method in both cases.
CMethodParams g_MessMethod;
std::string g_strMusterComment;

std::vector<std::string> g_MeasListNames;
// Matched to g_MeasListNames by index. It may be shorter: for an entry without a comment,
// WriteBatchMeasurementFile leaves the current method's comment as it is.
std::vector<std::string> g_MeasListComments;

// IsMethodSelected tests this mask: the start value 0x200 selects ALGO_LOADINGS, while ALGO_PCA
// gives 0x200 & 0x40100 = 0 and is off.
DWORD g_MethodFlags = ALGO_LOADINGS;

std::string g_szMainTitle = "Velmora";
std::string g_szMessFile;
std::string g_szMusterFile;
std::string g_szLastMeasPath;
std::string g_szLastMusterPath;
std::string g_szLastMethodDir;
std::string g_szLastResultPath;
std::string g_szDataRoot;
std::string g_szMeasDir;
std::string g_szNetDir;
std::string g_szProgramDir;
std::string g_szNetFile;
std::string g_szDefaultMessName = "noname.nos";
std::string g_szDefaultMusterName = "noname.mus";
// Empty means no creation time is known: the writer then uses the current time and keeps it here
// after writing a whole file, but not after appending.
std::string g_szMessCreated;
std::string g_szMusterCreated;
std::string g_szDeviceInfo;
std::string g_strConfigLogPath;
std::string g_szLangZeitName = "Vxn2";
short g_nKdxPort = 1;
std::string g_szKdxBaudrate = "57600";

BYTE g_bMessungRunning = 0;
int g_nRunFileIndex = 0;
BYTE g_bRunMode = 0;
BYTE g_bZeroPointPhase = 0;
WORD g_nPhase = 0;
BYTE g_bMessSaved = 1;
BYTE g_bMusterSaved = 1;
BYTE g_bMusterChanged = 0;
BYTE g_bDataChanged = 0;

int g_nLinLog = 2;
int g_nKreis = 1;
int g_nGridX = 1, g_nGridY = 1;
float g_fYMin = 0.0f, g_fYMax = 10.0f;
int g_nLangZeitAuto = 0;
int g_nKoVar = 0;
int g_nPlotCompX = 1, g_nPlotCompY = 2;
int g_nStddevKlasse = 0;
// ClearMeasurementData copies it to g_nViewLastSample, so the view range after clearing is 0 to
// 100 by default.
int g_nWerteZahl = 100;
float g_fFlowSetpoint = 600.0f;
unsigned char g_nFilterZustand = 0x33;
UserColour g_UserFarben[kUserColours] = {
    {255, 255, 255}, {128, 0, 0},     {0, 128, 0},     {0, 0, 128},     {255, 0, 0},
    {0, 180, 0},     {0, 0, 255},     {64, 0, 64},     {150, 0, 150},   {128, 128, 0},
    {0, 64, 64},     {0, 150, 150},   {0, 0, 0},       {128, 0, 255},   {128, 128, 128},
    {128, 180, 128}, {0, 80, 212},    {160, 80, 212},  {0, 255, 128},   {192, 192, 192}};
int g_nHintergrundRot = 255, g_nHintergrundGruen = 255, g_nHintergrundBlau = 255;
int g_nPenWidth = 1;
int g_nFontGroesse = 14;
int g_nTextPos = 20;
int g_nTextZeilenAbstand = 12;
int g_nAufloesung = 3;
int g_nBalkKreisDiag = 1;
int g_nIsBalkKreisDispl = 1, g_nIsWiederstandWerteDispl = 1, g_nIsMessDispl = 1;
WindowPlacement g_wpMainWindow, g_wpDiagWindow, g_wpTextWindow, g_wpBarPolarWindow;
int g_KreisEn[METHOD_CHANNELS] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
int g_nPcaDot = 300;
CValueArray g_PcaColours(10);
int g_nXPoints = 10, g_nYPoints = 10;
PageMargins g_rcMargins;
int g_nPcaRange = 0;
double g_dPcaRangeWx1 = -1.0, g_dPcaRangeWx2 = 1.0, g_dPcaRangeWy1 = -1.0, g_dPcaRangeWy2 = 1.0;
bool g_bPcaDrawEllipses = false, g_bPcaDrawStdDev = false, g_bPcaDrawMeasurementLine = true;

unsigned char g_nExternerPort = 16;
double g_dLptDelay = 1100.0;
short g_nInstrumentPort = 1;
std::string g_szBaudrate = "57600";
short g_nAdcInterface = 5;
unsigned short g_nAdcPort = 0x378;
bool g_bFastMachine = false;
float g_fDilutionP = 300.0f, g_fDilutionI = 60.0f;
float g_fDilutionState1 = 0.0f, g_fDilutionState2 = 0.0f;
short g_nPhaseValves[kPhases] = {0, 2, 2, 0, 6, 2};
int g_nPhaseFlow[kPhases] = {0, 600, 600, 0, 300, 600};
std::string g_szDeviceName = "VXN 3";
unsigned char g_bBelastungsDaten = 0;
int g_nAutoSamplerChannel = 14;
int g_nDeviceType = 34;
int g_nWinVersion = 0;
