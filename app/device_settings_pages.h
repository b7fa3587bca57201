#pragma once
// The rules of the instrument settings pages, without widgets: what each
// page shows of a method record, how the shown values are read back, the fit
// of the measurement to the KDX unit's cycle, the recognition type and
// preprocessing step mappings, and what each page stores into a record.
#include <string>

#include "data/method_params.h"
#include "platform/win_types.h"

namespace velmora::app {

// Message ids of the pages.
constexpr UINT IDS_FIT_TOO_LONG = 104;
constexpr UINT IDS_FLOW_BELOW_INJECTION = 118;
constexpr UINT IDS_FIRST_AFTER_LAST = 238;
constexpr UINT IDS_KNN_LABEL = 325;
constexpr UINT IDS_DISTANCE_LABEL = 326;

// ---- Measurement configuration page ----

// The page's texts and checks (times in seconds).
struct ConfigPageValues {
  std::string interval, preSampling, zeroPoint, measurement, flush;  // 1337, 1390, 1391, 1389, 1388
  std::string chamberFlow, injectionFlow;                             // 1049, 1200
  bool dilution = false;                                              // 1099
  std::string dilutionMax, dilutionChannel;                           // 1101, 1100
  bool autosample = false;                                            // 1565
  bool saveFlushPhase = false;                                        // 1568
};
ConfigPageValues ShowConfigPage(const CMethodParams& record, bool unitAvailable);
// Reads the values into RECORD. False when the chamber flow is below the
// injection flow (the values are taken all the same).
bool ReadConfigPage(const ConfigPageValues& values, CMethodParams& record);
// The measurement fields a load copies into the page's record; with the
// unit available also the unit's six times.
void CopyConfigFields(const CMethodParams& from, CMethodParams& to, bool unitTimes);
// Fits the timing to the unit's cycle: 0, or IDS_FIT_TOO_LONG when the
// zero-point phase is longer than the cycle (nothing changed then).
UINT FitToUnitCycle(CMethodParams& record);

// ---- Analysis page ----

// Recognition type <-> item of combo 1010.
int TypeItemFromType(int type);
int TypeFromItem(int item);
// Step byte <-> item of combos 1251 and 1252.
DWORD StepByteFromItem(int item);
// 0x01 -> 1, 0x02 -> 2, 0x04 -> 3, 0x08 -> 4, 0x10 -> 5, any other -> 0.
int StepItemFromByte(DWORD stepByte);

// What the controls of the type show.
struct TypeControls {
  bool labelShown = false, editShown = false, stepsShown = false;
  UINT labelId = 0;
  std::string editText;
  int step1 = 0, step2 = 0;
};
TypeControls TypeControlsFor(int item, const CMethodParams& record);
// Edit 1232 typed: a text of at most 9 characters that is a whole decimal
// integer sets k (item 1) or the maximum distance (item 3).
void ApplyParameterText(int item, const std::string& text, CMethodParams& record);

struct AnalysisPageValues {
  bool channels[10] = {};
  bool g0Channels[10] = {};
  std::string first, last;  // 1331, 1332
  int typeItem = 0;         // 1010
  int step1 = 0, step2 = 0;  // 1251, 1252
};
AnalysisPageValues ShowAnalysisPage(const CMethodParams& record);
// Reads the values into the page's record.
void ReadAnalysisPage(const AnalysisPageValues& values, CMethodParams& record);
// First after last, compared as unsigned numbers as the texts read.
bool FirstAfterLast(const std::string& first, const std::string& last);
void AnalysisStoreToMethod(const CMethodParams& page, CMethodParams& out);
void AnalysisLoadFromMethod(const CMethodParams& in, CMethodParams& page);

// ---- Pattern page ----
// The substance mask of the selected lines 0 to 10.
int MaskFromSelection(const bool* selected, int lines);
bool LineSelected(int mask, int line);

}  // namespace velmora::app
