#pragma once
// The global data model: one measurement, one pattern set, the channel and
// sensor tables, the current method, the settings and the configuration.
// The arrays are allocated once at start from the configured limits
// (CMuster::AllocData) and freed at the end (CMuster::FreeData).
#include <newmat/newmat.h>

#include <string>
#include <vector>

#include "data/arrays.h"
#include "data/containers.h"
#include "data/method_params.h"
#include "platform/win_types.h"

// One event mark of the measurement: the sample the next row will have, and
// the local time.
struct CEventRecord {
  int sample = 0;
  SYSTEMTIME time{};
};
using CEventList = std::vector<CEventRecord>;

// A saved window placement, 44 bytes as stored in the settings.
struct WindowPlacement {
  UINT length = 0, flags = 0, showCmd = 0;
  LONG minX = 0, minY = 0, maxX = 0, maxY = 0;
  LONG left = 0, top = 0, right = 0, bottom = 0;
};
static_assert(sizeof(WindowPlacement) == 44, "stored as a 44-byte block");

struct PageMargins {
  LONG left = 25, top = 25, right = 25, bottom = 25;
};

struct UserColour {
  int rot = 0, gruen = 0, blau = 0;
};

// ---------------------------------------------------------------------------
// Limits (read once at start by the system configuration)
extern int g_nMaxDataVectors;  // D: samples 0..D
extern int g_nMaxPatterns;     // P: patterns 1..P
extern int g_nChannels;        // C: channels 1..C
extern int g_nMaxSubstances;   // S: substances 0..S
extern int g_nMaxResults;      // R: result values 1..R
extern int g_nMaxFileSize;

// Defaults of the limits, and what the arrays and masks can hold.
constexpr int kDefaultMaxDataVectors = 86400;
constexpr int kDefaultMaxPatterns = 400;
constexpr int kDefaultChannels = 14;
constexpr int kDefaultMaxSubstances = 60;
constexpr int kDefaultMaxResults = 4;
constexpr int kMaxChannels = METHOD_CHANNELS;  // the per-channel tables of method and display
constexpr int kMaxSubstances = 127;            // a class index is stored in one signed byte

// Counts
extern int g_nSamples;
extern int g_nCurSample;
// 1 while an analysis diagram is shown (the analysis then runs on every stored sample).
extern int g_nAnalyseView;
extern int g_nPatterns;
extern int g_nMeasChannels;
extern int g_nPatternChannels;
extern int g_nSensors;
extern int g_nSubstances;
extern int g_nUsedSensors;
extern int g_nNetClasses;
extern int g_nNetInputs;
extern int g_nViewFirstSample;
extern int g_nViewLastSample;

// Arrays (ranges inclusive)
extern CFloatMatrix* g_pMessDaten;      // [0..D] x [1..C]
extern CIntVector* g_pPhase;            // [0..D]
extern CIntVector* g_pSampleTime;       // [0..D]
extern CIntVector* g_pResultFlag;       // [0..D]
extern CIntVector* g_pResultCode;       // [0..D]
extern CFloatMatrix* g_pResultValues;   // [0..D] x [1..R]
extern CFloatMatrix* g_pClassResult;    // [0..4] x [0..D]
extern CCharMatrix* g_pClassIndex;      // [1..5] x [0..D]
extern CFloatMatrix* g_pMusterDaten;    // [1..P] x [1..C]
extern CFloatMatrix* g_pTrainingData;   // [1..P] x [1..C]
extern CIntVector* g_pMusterKlasse;     // [1..P]
extern CCharMatrix* g_pMusterDatei;     // [1..P] x [1..260]
extern CFloatMatrix* g_pNormStats;      // [1..16] x [1..C]
extern CFloatMatrix* g_pNetNormStats;   // [1..16] x [1..C]
extern CFloatVector* g_pPreparedSample; // [1..C]
extern CFloatVector* g_pNetSample;      // [1..C]
extern CIntVector* g_pKanalFlag;        // [1..C]
extern CIntVector* g_pSensorChannel;    // [1..C]
extern CIntVector* g_pNetChannel;       // [1..C]
extern CCharMatrix* g_pSensorName;      // [1..C] x [0..15]
extern CCharMatrix* g_pSensorText;      // [1..C] x [0..22]
extern CCharMatrix* g_pMessSensorName;  // [1..C] x [0..15]
extern CCharMatrix* g_pMessSensorText;  // [1..C] x [0..22]
extern CFloatVector* g_pSensorValue;    // [1..C]
extern CDoubleVector* g_pDNull;         // [1..C], 1.0 after allocation
extern CFloatVector* g_pChannelWork;    // [1..C]
extern CFloatVector* g_pChannelWork2;   // [1..C]
extern CIntVector* g_pChannelIndex1;    // [0..C]
extern CIntVector* g_pChannelIndex2;    // [0..C]
extern CIntVector* g_pSubstanceTable;   // [0..S]
extern NEWMAT::Matrix* g_pPlsReference;
extern NEWMAT::Matrix* g_pPlsPrediction;
extern CStringArray* g_pDescriptorNames;
extern CEventList* g_pEventList;

// Static objects
extern CNameArray g_SubstanceNames;  // entry 0: the name shown for no substance
extern CNameArray g_NetClassNames;
extern CMethodParams g_Method;       // the current method
extern CMethodParams g_MessMethod;   // the method of the current measurement file
extern std::string g_strMusterComment;

// The active measurement list: full paths and comments.
extern std::vector<std::string> g_MeasListNames;
extern std::vector<std::string> g_MeasListComments;

// Analysis method mask ("algoTyp").
constexpr DWORD ALGO_EUKLID = 0x1;
constexpr DWORD ALGO_KORRELATION = 0x2;
constexpr DWORD ALGO_MAHALANOBIS = 0x4;
constexpr DWORD ALGO_NEURONAL = 0x8;
constexpr DWORD ALGO_DFA = 0x10;
constexpr DWORD ALGO_PCA = 0x100;
constexpr DWORD ALGO_LOADINGS = 0x200;
constexpr DWORD ALGO_LDA = 0x400;
constexpr DWORD ALGO_PLS_SCORES = 0x800;
constexpr DWORD ALGO_PLS_PREDICTION = 0x1000;
constexpr DWORD ALGO_ALL = 0x40000;
extern DWORD g_MethodFlags;
inline bool IsMethodSelected(DWORD bit) { return (g_MethodFlags & (ALGO_ALL | bit)) != 0; }

// The main window's title (the program's name, or the measurement and
// pattern files), kept by the frame.
extern std::string g_szMainTitle;

// File names and folders
extern std::string g_szMessFile;
extern std::string g_szMusterFile;
extern std::string g_szLastMeasPath;
extern std::string g_szLastMusterPath;
extern std::string g_szLastMethodDir;
extern std::string g_szLastResultPath;
extern std::string g_szDataRoot;
extern std::string g_szMeasDir;
extern std::string g_szNetDir;
extern std::string g_szProgramDir;
extern std::string g_szNetFile;
extern std::string g_szDefaultMessName;
extern std::string g_szDefaultMusterName;
extern std::string g_szMessCreated;
extern std::string g_szMusterCreated;
extern std::string g_szDeviceInfo;
extern std::string g_strConfigLogPath;
extern std::string g_szLangZeitName;
// The KDX unit's port number and baud rate as Velmora opens them at start.
extern short g_nKdxPort;
extern std::string g_szKdxBaudrate;  // decimal text of at most 11 characters

// Run and state flags
extern BYTE g_bMessungRunning;
extern int g_nRunFileIndex;  // the run's current file in the run's measurement list
extern BYTE g_bRunMode;
extern BYTE g_bZeroPointPhase;
extern WORD g_nPhase;  // 0 Monitoring, 1 Sammeln, 2 Desorbieren, 3 Injizieren, 4 Kalibrieren, 5 Nullgas
extern BYTE g_bMessSaved;
extern BYTE g_bMusterSaved;
extern BYTE g_bMusterChanged;
extern BYTE g_bDataChanged;

// ---------------------------------------------------------------------------
// Program settings
extern int g_nLinLog;
extern int g_nKreis;
extern int g_nGridX, g_nGridY;
extern float g_fYMin, g_fYMax;
extern int g_nLangZeitAuto;
extern int g_nKoVar;
extern int g_nPlotCompX, g_nPlotCompY;
extern int g_nStddevKlasse;
extern int g_nWerteZahl;
extern float g_fFlowSetpoint;
extern unsigned char g_nFilterZustand;
constexpr int kUserColours = 20;
extern UserColour g_UserFarben[kUserColours];
extern int g_nHintergrundRot, g_nHintergrundGruen, g_nHintergrundBlau;
extern int g_nPenWidth;
extern int g_nFontGroesse;
extern int g_nTextPos;
extern int g_nTextZeilenAbstand;
extern int g_nAufloesung;
extern int g_nBalkKreisDiag;
extern int g_nIsBalkKreisDispl, g_nIsWiederstandWerteDispl, g_nIsMessDispl;
extern WindowPlacement g_wpMainWindow, g_wpDiagWindow, g_wpTextWindow, g_wpBarPolarWindow;
extern int g_KreisEn[METHOD_CHANNELS];
extern int g_nPcaDot;
extern CValueArray g_PcaColours;
extern int g_nXPoints, g_nYPoints;
extern PageMargins g_rcMargins;
extern int g_nPcaRange;
extern double g_dPcaRangeWx1, g_dPcaRangeWx2, g_dPcaRangeWy1, g_dPcaRangeWy2;
extern bool g_bPcaDrawEllipses, g_bPcaDrawStdDev, g_bPcaDrawMeasurementLine;

// ---------------------------------------------------------------------------
// System configuration
extern unsigned char g_nExternerPort;
extern double g_dLptDelay;
extern short g_nInstrumentPort;
extern std::string g_szBaudrate;
extern short g_nAdcInterface;
extern unsigned short g_nAdcPort;
extern bool g_bFastMachine;
extern float g_fDilutionP, g_fDilutionI;
extern float g_fDilutionState1, g_fDilutionState2;  // working state of the dilution controller
constexpr int kPhases = 6;
extern short g_nPhaseValves[kPhases];
extern int g_nPhaseFlow[kPhases];
extern std::string g_szDeviceName;
extern unsigned char g_bBelastungsDaten;
extern int g_nAutoSamplerChannel;
extern int g_nDeviceType;
extern int g_nWinVersion;

// Puts every program-wide value of the data layer back to the state of a
// freshly started program and frees the global arrays (tests start from it).
void ResetDataModel();
