/*
 * Creates and frees the global arrays of samples, patterns, channels and results, and checks the
 * data folder. AllocData first lets SanitizeLimits repair the global limits, then builds the
 * arrays from them, so a limit changed later does not fit the arrays until AllocData runs again.
 * The globals own their objects: a pointer copied from one dangles after AllocData or FreeData.
 */
#include "data/muster.h"

#include <filesystem>
#include <system_error>

#include "data/string_ids.h"
#include "platform/language.h"
#include "platform/ui_services.h"

namespace {

// Takes the pointer by reference to null the global itself. Deleting null does nothing, so a
// second call is harmless.
template <typename T>
void Delete(T*& p) {
  delete p;
  p = nullptr;
}

// Frees the old object first: its contents are not carried over, and if new throws, the pointer is
// null and not dangling.
template <typename T, typename... Args>
void Make(T*& p, Args... args) {
  Delete(p);
  p = new T(args...);
}

}  // namespace

CMuster::CMuster() {
  for (WindowPlacement* wp : {&g_wpMainWindow, &g_wpDiagWindow, &g_wpTextWindow, &g_wpBarPolarWindow})
    wp->length = sizeof(WindowPlacement);
}

std::vector<std::string> CMuster::SanitizeLimits() {
  std::vector<std::string> replaced;
  auto check = [&replaced](int& limit, int fallback, int max, const char* name) {
    if (limit <= 0 || limit > max) {
      // Recorded before the limit is overwritten, so the message shows the rejected value, such as
      // "... = -5".
      replaced.push_back(std::string(name) + " = " + std::to_string(limit));
      limit = fallback;
    }
  };
  // Rows and columns are counted in int; a product beyond that cannot be addressed.
  check(g_nMaxDataVectors, kDefaultMaxDataVectors, 0x7FFFFFFF / 64, "maximale Anzahl der Datenvektoren");
  // The bound is 4194303; times the 260 columns of g_pMusterDatei that is 1090518780, still within
  // int.
  check(g_nMaxPatterns, kDefaultMaxPatterns, 0x7FFFFFFF / 512, "maximale Anzahl der Mustervektoren");
  check(g_nChannels, kDefaultChannels, kMaxChannels, "maximale Anzahl der Kanale");
  check(g_nMaxSubstances, kDefaultMaxSubstances, kMaxSubstances, "maximale Anzahl der Stoffe");
  check(g_nMaxResults, kDefaultMaxResults, 1024, "maximale Anzahl der Ergebnisse");
  return replaced;
}

int CMuster::AllocData() {
  for (const std::string& what : SanitizeLimits())
    platform::MessageBoxId(IDS_LIMIT_REPLACED, FormatString(IDS_LIMIT_REPLACED, what.c_str()),
                           MB_OK | MB_ICONEXCLAMATION);
  // Read only after the loop above, which may have changed the limits.
  const int D = g_nMaxDataVectors, P = g_nMaxPatterns, C = g_nChannels, S = g_nMaxSubstances,
            R = g_nMaxResults;

  // The numbers are the lowest and highest index of each dimension, both included: 0, D gives D +
  // 1 rows.
  Make(g_pMessDaten, 0, D, 1, C);
  Make(g_pPhase, 0, D);
  Make(g_pSampleTime, 0, D);
  Make(g_pResultFlag, 0, D);
  Make(g_pResultCode, 0, D);
  Make(g_pResultValues, 0, D, 1, R);
  Make(g_pClassResult, 0, 4, 0, D);
  Make(g_pClassIndex, 1, 5, 0, D);
  Make(g_pMusterDaten, 1, P, 1, C);
  Make(g_pTrainingData, 1, P, 1, C);
  Make(g_pMusterKlasse, 1, P);
  Make(g_pMusterDatei, 1, P, 1, 260);
  Make(g_pNormStats, 1, 16, 1, C);
  Make(g_pNetNormStats, 1, 16, 1, C);
  Make(g_pPreparedSample, 1, C);
  Make(g_pNetSample, 1, C);
  Make(g_pKanalFlag, 1, C);
  Make(g_pSensorChannel, 1, C);
  Make(g_pNetChannel, 1, C);
  Make(g_pSensorName, 1, C, 0, 15);
  Make(g_pSensorText, 1, C, 0, 22);
  Make(g_pMessSensorName, 1, C, 0, 15);
  Make(g_pMessSensorText, 1, C, 0, 22);
  Make(g_pSensorValue, 1, C);
  Make(g_pDNull, 1, C);
  Make(g_pChannelWork, 1, C);
  Make(g_pChannelWork2, 1, C);
  Make(g_pChannelIndex1, 0, C);
  Make(g_pChannelIndex2, 0, C);
  Make(g_pSubstanceTable, 0, S);

  g_SubstanceNames.clear();
  // Takes index 0, so names added later start at 1.
  g_SubstanceNames.push_back(LoadString(IDS_NO_SUBSTANCE));
  g_NetClassNames.clear();
  // Overrides the zero fill: each channel starts at 1.0.
  for (int c = 1; c <= C; ++c) g_pDNull->data[c] = 1.0;

  Make(g_pPlsReference);
  Make(g_pPlsPrediction);
  Make(g_pDescriptorNames);
  Make(g_pEventList);
  g_pEventList->reserve(10);
  return 0;
}

// The limits and the two name lists stay as they are; AllocData resets those lists.
int CMuster::FreeData() {
  Delete(g_pMessDaten);
  Delete(g_pPhase);
  Delete(g_pSampleTime);
  Delete(g_pResultFlag);
  Delete(g_pResultCode);
  Delete(g_pResultValues);
  Delete(g_pClassResult);
  Delete(g_pClassIndex);
  Delete(g_pMusterDaten);
  Delete(g_pTrainingData);
  Delete(g_pMusterKlasse);
  Delete(g_pMusterDatei);
  Delete(g_pNormStats);
  Delete(g_pNetNormStats);
  Delete(g_pPreparedSample);
  Delete(g_pNetSample);
  Delete(g_pKanalFlag);
  Delete(g_pSensorChannel);
  Delete(g_pNetChannel);
  Delete(g_pSensorName);
  Delete(g_pSensorText);
  Delete(g_pMessSensorName);
  Delete(g_pMessSensorText);
  Delete(g_pSensorValue);
  Delete(g_pDNull);
  Delete(g_pChannelWork);
  Delete(g_pChannelWork2);
  Delete(g_pChannelIndex1);
  Delete(g_pChannelIndex2);
  Delete(g_pSubstanceTable);
  Delete(g_pPlsReference);
  Delete(g_pPlsPrediction);
  Delete(g_pDescriptorNames);
  Delete(g_pEventList);
  return 0;
}

int CMuster::CheckDataPath() {
  std::error_code ec;
  // With ec given, a failed lookup counts as no folder and does not throw. A plain file at that
  // path is refused too.
  if (!g_szDataRoot.empty() && std::filesystem::is_directory(g_szDataRoot, ec)) return 0;
  platform::MessageBoxId(IDS_DATA_PATH_MISSING, MB_OK | MB_ICONEXCLAMATION);
  return -1;
}
