// Program settings: the user's working state, loaded at start and saved at exit.
#include <algorithm>

#include "data/datei.h"
#include "data/reg_lookup.h"
#include "data/string_ids.h"
#include "platform/language.h"
#include "platform/ui_services.h"

namespace {

// Indexed by channel minus one, so channel 3 starts from 36.63. LoadSettings gives channels above
// 13 the default 0.0 and does not look here.
constexpr double kDefaultDNull[13] = {53.724, 95.238, 36.63, 0.733, 15.14, 5.372, 2.442,
                                      4.884,  4.884,  20.024, 0.0,  7.747, 7.747};
// Packed with red in the low byte, then green, then blue, the same layout LoadSettings builds from
// the stored components. The second entry, 0xff0000, is therefore pure blue and the fourth,
// 0x0000ff, pure red.
constexpr DWORD kDefaultPcaColours[20] = {
    0x000000, 0xff0000, 0x00ff00, 0x0000ff, 0xc0c0c0, 0x00ffff, 0x808000, 0x0071e1, 0xff80ff, 0x8080c0,
    0xff00ff, 0xffff00, 0x804000, 0xb56aff, 0xff8aff, 0x008484, 0x808080, 0x008080, 0x008040, 0xff0080};

// Ties the name of a registry value to the global it fills. Loading and saving both walk the table
// below, so an entry added there is handled in both directions.
struct WindowValue {
  const char* name;
  WindowPlacement* placement;
};
const WindowValue kWindows[] = {{"MainWindowSize", &g_wpMainWindow},
                                {"DiagWindowSize", &g_wpDiagWindow},
                                {"BarPolarWindowSize", &g_wpBarPolarWindow},
                                {"TextWindowSize", &g_wpTextWindow}};

// Builds the name of a numbered value. The format needs exactly one %d, and the saver must use the
// same text as the loader or the value is not found again.
std::string Name(const char* format, int i) { return platform::StringFormat(format, i); }

// Highest substance number that fits the automatic recognition mask. The cap of 31 keeps the
// shifts in the loader and the saver within a 32-bit word: 40 substances give 31, while 10 give
// 10. Both loops include the limit, so 10 means eleven characters, for substances 0 to 10.
int AutoRecLimit() { return std::min(g_nMaxSubstances, 31); }

}  // namespace

// An empty resource text selects the fallback. Loading and saving must pass the same id and the
// same fallback, otherwise they work on different keys.
std::string KeyPathFromResource(UINT id, const char* fallback) {
  std::string path = LoadString(id);
  return path.empty() ? std::string(fallback) : path;
}

// Opens the key below HKEY_CURRENT_USER for writing and creates it if it does not exist; values
// already in it stay. The caller owns the handle and has to close it. On failure the user has
// already seen the system's error text, so callers only check for nullptr.
HKEY CreateSaveKey(const std::string& path) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  LONG r = RegCreateKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                          nullptr, &key, &disposition);
  if (r != ERROR_SUCCESS) {
    platform::MessageBoxText(SystemErrorText(r), MB_OK | MB_ICONEXCLAMATION);
    return nullptr;
  }
  return key;
}

// The temporary object is enough because LoadSettings puts its results into globals, not into the
// object.
int CDatei::InitSettings() {
  CDatei datei;
  datei.LoadSettings();
  return 0;
}

// Fills g_Method and the global working state, each Read carrying the default for a missing value.
// It has to run after LoadSystemConfig, which counts g_nSensors, sets the substance limit and
// prepares the folders that serve as defaults here. A missing value is no error, and the result is
// 0 in every case.
int CDatei::LoadSettings() {
  CRegLookup reg(KeyPathFromResource(IDS_SETTINGS_KEY, kDefaultSettingsKey));
  CMethodParams& m = g_Method;

  // The codes are DWORDs but are stored as int, so they pass through a local and are cast back.
  // Codes 0 to 7 default to 0, the later ones to 0x01000000.
  for (int i = 0; i < METHOD_NORM_CODES; ++i) {
    int code = 0;
    reg.Read(Name("transTyp%d", i), code, i >= 8 ? 0x01000000 : 0);
    m.NormCode[i] = static_cast<DWORD>(code);
  }
  ReadFlag(reg, "FFT Regleradaption", m.m_bFftAdapt, false);
  // Same detour through an int as for the norm codes; SaveSettings casts in the other direction.
  int flags = 0;
  reg.Read("algoTyp", flags, 0x200);
  g_MethodFlags = static_cast<DWORD>(flags);
  reg.Read("linLog", g_nLinLog, 2);
  reg.Read("kreis", g_nKreis, 1);
  reg.Read("gridX", g_nGridX, 1);
  reg.Read("gridY", g_nGridY, 1);
  reg.Read("yMin", g_fYMin, 0.0f);
  reg.Read("yMax", g_fYMax, 10.0f);
  reg.Read("sample", m.m_fSampleInterval, 1.0f);
  reg.Read("langZeitAuto", g_nLangZeitAuto, 0);
  reg.Read("langZeitIntervall", m.m_fLongTimeInterval, 24.0f);
  reg.Read("langZeitName", g_szLangZeitName, "Vxn2");
  reg.Read("k_Faktor", m.m_nKnn, 2);
  reg.Read("koVar", g_nKoVar, 0);
  reg.Read("e_Vektor1", g_nPlotCompX, 1);
  reg.Read("e_Vektor2", g_nPlotCompY, 2);
  reg.Read("min. DFA-Schwellwert", m.m_fDfaProbability, 0.0f);
  reg.Read("DFA-Komponenten", m.m_nDfaComponents, 10);
  reg.Read("stddevKlasse", g_nStddevKlasse, 0);
  reg.Read("werteZahl", g_nWerteZahl, 100);
  reg.Read("vFluss", g_fFlowSetpoint, 600.0f);
  reg.Read("filterZustand", g_nFilterZustand, 0x33);
  ReadFlag(reg, "verduennung", m.m_bDilution, false);
  reg.Read("verduennungKanal", m.m_nDilutionChannel, 8);
  ReadFlag(reg, "verduennungAuto", m.m_bDilutionAuto, false);
  reg.Read("verduennungWert", m.m_fDilutionMax, 2.0f);
  reg.Read("verduennungMesszeit", m.m_fMeasurementTime, 20.0f);
  reg.Read("verduennungSpuelzeit", m.m_fFlushTime, 40.0f);

  // The mask is cleared first, so that a missing value selects no substance. The text holds one
  // character per substance, starting with substance 0: "0101" sets bits 1 and 3, which gives 10.
  m.m_nAutoRecSubstance = 0;
  std::string autoRec;
  if (reg.Find("AutoRecStoff", autoRec)) {
    // The shorter of mask and text decides. A text saved under a larger substance limit is cut
    // off, and one saved under a smaller limit leaves the remaining bits clear.
    const int n = std::min(AutoRecLimit() + 1, static_cast<int>(autoRec.size()));
    for (int i = 0; i < n; ++i)
      if (autoRec[static_cast<std::size_t>(i)] == '1')
        m.m_nAutoRecSubstance = static_cast<int>(static_cast<unsigned>(m.m_nAutoRecSubstance) | (1u << i));
  }
  reg.Read("AutoRecType", m.m_nZiradeziType, 0);
  ReadFlag(reg, "DriftKompensation", m.m_bDriftCompensation, false);

  // Channels count from 1, while the default table and m_bChannels count from 0. Without a stored
  // value channels 1 to 10 are on and later ones off.
  for (int c = 1; c <= g_nSensors; ++c) {
    int flag = 0, patternFlag = 0;
    double dnull = 0.0;
    reg.Read(Name("kanalFlag%d", c), flag, c <= 10 ? 1 : 0);
    reg.Read(Name("kanalFlagMuster%d", c), patternFlag, c <= 10 ? 1 : 0);
    reg.Read(Name("dnull%d", c), dnull, c <= 13 ? kDefaultDNull[c - 1] : 0.0);
    if (g_pKanalFlag) g_pKanalFlag->SetAt(flag, c);
    // The method holds flags for METHOD_CHANNELS channels only, so the check keeps an installation
    // with more sensors from writing past them.
    if (c <= METHOD_CHANNELS) m.m_bChannels[c - 1] = patternFlag != 0 ? 1 : 0;  // saved up to 18
    if (g_pDNull) g_pDNull->SetAt(dnull, c);
  }

  // Reading ends at the first missing component, and no colour after it is looked up.
  for (int i = 0; i < kUserColours; ++i) {
    UserColour& colour = g_UserFarben[i];
    if (!reg.Find(Name("graph.m_userFarben[%d].rot", i), colour.rot)) break;
    if (!reg.Find(Name("graph.m_userFarben[%d].gruen", i), colour.gruen)) break;
    if (!reg.Find(Name("graph.m_userFarben[%d].blau", i), colour.blau)) break;
  }
  // One missing component turns the whole background white, so stored and default components never
  // mix into an unintended colour.
  if (!reg.Find("graph.m_userHintergrund.rot", g_nHintergrundRot) ||
      !reg.Find("graph.m_userHintergrund.gruen", g_nHintergrundGruen) ||
      !reg.Find("graph.m_userHintergrund.blau", g_nHintergrundBlau))
    g_nHintergrundRot = g_nHintergrundGruen = g_nHintergrundBlau = 255;

  reg.Read("graph.PenWidth", g_nPenWidth, 1);
  reg.Read("graph.m_fontGroesse", g_nFontGroesse, 14);
  reg.Read("graph.m_textPos", g_nTextPos, 20);
  reg.Read("graph.m_textZeilenAbstand", g_nTextZeilenAbstand, 12);
  reg.Read("graph.m_aufloesung", g_nAufloesung, 3);
  reg.Read("mess.m_messDurchlaeufe", m.m_messDurchlaeufe, 1);
  reg.Read("mess.m_maxDurchlauf", m.m_maxDurchlauf, 5);
  reg.Read("mess.m_maxDurchlaufAuto", m.m_maxDurchlaufAuto, 5);
  reg.Read("m_sampleNullPunkt", m.m_sampleNullPunkt, 1.0f);
  reg.Read("nBalkKreisDiag", g_nBalkKreisDiag, 1);
  reg.Read("nIsBalkKreisDispl", g_nIsBalkKreisDispl, 1);
  reg.Read("nIsWiederstandWerteDispl", g_nIsWiederstandWerteDispl, 1);
  reg.Read("nIsMessDispl", g_nIsMessDispl, 1);
  // Placements are stored as raw blocks, which makes the layout and size of WindowPlacement part
  // of the stored format.
  for (const WindowValue& w : kWindows) reg.FindBlock(w.name, w.placement, sizeof(WindowPlacement));
  ReadFlag(reg, "G/G0", m.m_bG_G0, true);
  // Entries 10..17 are saved as well; when missing they keep their values.
  for (int i = 0; i < METHOD_CHANNELS; ++i) {
    // Only the first ten entries have defaults, with 0, 2 and 4 switched on.
    if (i < 10)
      reg.Read(Name("graph.G_Go[%d]", i), m.m_G_G0Channels[i], (i == 0 || i == 2 || i == 4) ? 1 : 0);
    else
      reg.Find(Name("graph.G_Go[%d]", i), m.m_G_G0Channels[i]);
  }
  for (int i = 0; i < METHOD_CHANNELS; ++i) reg.Read(Name("graph.KreisEn[%d]", i), g_KreisEn[i], i < 10 ? 1 : 0);
  reg.Read("graph.PCAdot", g_nPcaDot, 300);

  // The number of stored colours is not saved anywhere. The loop counts upwards until a component
  // is missing, and pca is then the number of complete colours read.
  int pca = 0;
  for (;; ++pca) {
    int r = 0, g = 0, b = 0;
    if (!reg.Find(Name("graph.m_PCAFarben[%d].rot", pca), r) ||
        !reg.Find(Name("graph.m_PCAFarben[%d].gruen", pca), g) ||
        !reg.Find(Name("graph.m_PCAFarben[%d].blau", pca), b))
      break;
    // Red 255, green 128 and blue 0 become 0x0080ff. SaveSettings takes the value apart in the
    // same order.
    g_PcaColours.SetAtGrow(pca, static_cast<DWORD>(r) | (static_cast<DWORD>(g) << 8) | (static_cast<DWORD>(b) << 16));
  }
  // Fills up to 20 colours. With 3 stored ones, entries 3 to 19 come from the default table; with
  // 20 or more nothing is added.
  for (int i = pca; i < 20; ++i) g_PcaColours.SetAtGrow(i, kDefaultPcaColours[i]);

  // A folder the profile does not hold (or holds empty) stays the one below
  // the data root that the system configuration set.
  const auto readFolder = [&reg](const char* name, std::string& folder) {
    // Reads into a local first, so that an empty stored text cannot overwrite the folder already
    // set.
    std::string stored;
    if (reg.Find(name, stored) && !stored.empty()) folder = stored;
  };
  readFolder("LastMeasPath", g_szLastMeasPath);
  // Has to follow the line above, since the measurement folder starts out as the last one used.
  g_szMeasDir = g_szLastMeasPath;
  readFolder("LastMusterPath", g_szLastMusterPath);
  // Comes after both folders above are settled, because they are its substitutes: first the
  // pattern folder, then the measurement folder. The test for empty covers a value that exists but
  // holds no text.
  if (!reg.Find("LastMethodDir", g_szLastMethodDir) || g_szLastMethodDir.empty())
    g_szLastMethodDir = !g_szLastMusterPath.empty() ? g_szLastMusterPath : g_szLastMeasPath;
  reg.Read("LastResultPath", g_szLastResultPath, "");

  // The option pages store the folder in the profile section "ini"; this key
  // is the older place, still read when the profile has no value.
  {
    // SaveSettings does not write this path, so a change made here has no counterpart there.
    CRegLookup profile(kProfileIniKey);
    if (!profile.Find("ConfigurationLogPath", g_strConfigLogPath))
      reg.Read("ConfigurationLogPath", g_strConfigLogPath, "");
  }

  reg.Read("graph.m_xPoints", g_nXPoints, 10);
  reg.Read("graph.m_yPoints", g_nYPoints, 10);
  long margin = 0;
  reg.Read("Margins.Left", margin, 25);
  g_rcMargins.left = static_cast<LONG>(margin);
  reg.Read("Margins.Right", margin, 25);
  g_rcMargins.right = static_cast<LONG>(margin);
  reg.Read("Margins.Top", margin, 25);
  g_rcMargins.top = static_cast<LONG>(margin);
  reg.Read("Margins.Bottom", margin, 25);
  g_rcMargins.bottom = static_cast<LONG>(margin);
  reg.Read("m_PCA_range", g_nPcaRange, 0);
  reg.Read("m_PCA_range_wx1", g_dPcaRangeWx1, -1.0);
  reg.Read("m_PCA_range_wx2", g_dPcaRangeWx2, 1.0);
  reg.Read("m_PCA_range_wy1", g_dPcaRangeWy1, -1.0);
  reg.Read("m_PCA_range_wy2", g_dPcaRangeWy2, 1.0);
  reg.ReadUser("PCADrawEllipses", g_bPcaDrawEllipses, false);
  reg.ReadUser("PCADrawStdDev", g_bPcaDrawStdDev, false);
  reg.ReadUser("PCADrawMeasurementLine", g_bPcaDrawMeasurementLine, true);
  return 0;
}

// Counterpart of LoadSettings: value names and types have to match those read there. A failed
// write does not stop the rest, so as much as possible is kept. Returns -1 when the key cannot be
// opened or at least one write failed, else 0.
int CDatei::SaveSettings() {
  HKEY key = CreateSaveKey(KeyPathFromResource(IDS_SETTINGS_KEY, kDefaultSettingsKey));
  if (!key) return -1;
  platform::RegistryBatch batch;
  const CMethodParams& m = g_Method;
  // A value that could not be written is shown as it fails and makes the
  // save report failure, so a lost setting is never taken for saved.
  int lost = 0;
  // The comparison adds 1 for a failure and 0 for a success; only zero or not zero matters at the
  // end.
  auto count = [&lost](LONG r) { lost += r != ERROR_SUCCESS; };
  // The type of the argument selects the SetRegValue overload and with it the stored form. That is
  // why several calls below cast: dropping a cast can pick another overload.
  auto put = [key, &count](const std::string& name, auto value) { count(SetRegValue(key, name.c_str(), value, 1)); };
  auto flag = [key, &count](const char* name, int value, char verbose = 1) {
    count(SetRegBool(key, name, value, verbose));
  };

  for (int i = 0; i < METHOD_NORM_CODES; ++i) put(Name("transTyp%d", i), static_cast<int>(m.NormCode[i]));
  flag("FFT Regleradaption", m.m_bFftAdapt);
  put("algoTyp", static_cast<int>(g_MethodFlags));
  put("linLog", g_nLinLog);
  put("kreis", g_nKreis);
  put("gridX", g_nGridX);
  put("gridY", g_nGridY);
  put("yMin", g_fYMin);
  put("yMax", g_fYMax);
  put("sample", m.m_fSampleInterval);
  put("langZeitAuto", g_nLangZeitAuto);
  put("langZeitIntervall", m.m_fLongTimeInterval);
  put("langZeitName", g_szLangZeitName);
  put("k_Faktor", m.m_nKnn);
  put("koVar", g_nKoVar);
  put("e_Vektor1", g_nPlotCompX);
  put("e_Vektor2", g_nPlotCompY);
  put("min. DFA-Schwellwert", m.m_fDfaProbability);
  put("DFA-Komponenten", m.m_nDfaComponents);
  put("stddevKlasse", g_nStddevKlasse);
  put("werteZahl", g_nWerteZahl);
  put("vFluss", g_fFlowSetpoint);
  put("filterZustand", g_nFilterZustand);
  flag("verduennung", m.m_bDilution);
  put("verduennungKanal", m.m_nDilutionChannel);
  flag("verduennungAuto", m.m_bDilutionAuto);
  put("verduennungWert", m.m_fDilutionMax);
  put("verduennungMesszeit", m.m_fMeasurementTime);
  put("verduennungSpuelzeit", m.m_fFlushTime);

  std::string autoRec;
  // Writes one character for each bit, the limit included. With a limit of 4 the mask 10 becomes
  // "01010". Shifting as unsigned keeps bit 31 from being treated as a sign.
  for (int i = 0; i <= AutoRecLimit(); ++i)
    autoRec += (static_cast<unsigned>(m.m_nAutoRecSubstance) >> i) & 1u ? '1' : '0';
  // These two pass 0 where put passes 1, the argument the flag helper calls verbose. A failure
  // still counts as lost.
  count(SetRegValue(key, "AutoRecStoff", autoRec, 0));
  count(SetRegValue(key, "AutoRecType", m.m_nZiradeziType, 0));
  flag("DriftKompensation", m.m_bDriftCompensation, 0);

  for (int c = 1; c <= g_nSensors; ++c) {
    put(Name("kanalFlag%d", c), g_pKanalFlag ? g_pKanalFlag->GetAt(c) : 0);
    // Bounded like the loader: sensors above METHOD_CHANNELS have no pattern flag in the method.
    if (c <= METHOD_CHANNELS) put(Name("kanalFlagMuster%d", c), static_cast<int>(m.m_bChannels[c - 1]));
    put(Name("dnull%d", c), g_pDNull ? g_pDNull->GetAt(c) : 0.0);
  }
  for (int i = 0; i < kUserColours; ++i) {
    put(Name("graph.m_userFarben[%d].rot", i), g_UserFarben[i].rot);
    put(Name("graph.m_userFarben[%d].gruen", i), g_UserFarben[i].gruen);
    put(Name("graph.m_userFarben[%d].blau", i), g_UserFarben[i].blau);
  }
  put("graph.m_userHintergrund.rot", g_nHintergrundRot);
  put("graph.m_userHintergrund.gruen", g_nHintergrundGruen);
  put("graph.m_userHintergrund.blau", g_nHintergrundBlau);
  put("graph.PenWidth", g_nPenWidth);
  put("graph.m_fontGroesse", g_nFontGroesse);
  put("graph.m_textPos", g_nTextPos);
  put("graph.m_textZeilenAbstand", g_nTextZeilenAbstand);
  put("graph.m_aufloesung", g_nAufloesung);
  put("mess.m_messDurchlaeufe", m.m_messDurchlaeufe);
  put("mess.m_maxDurchlauf", m.m_maxDurchlauf);
  put("mess.m_maxDurchlaufAuto", m.m_maxDurchlaufAuto);
  put("m_sampleNullPunkt", m.m_sampleNullPunkt);
  put("nBalkKreisDiag", g_nBalkKreisDiag);
  put("nIsBalkKreisDispl", g_nIsBalkKreisDispl);
  put("nIsWiederstandWerteDispl", g_nIsWiederstandWerteDispl);
  put("nIsMessDispl", g_nIsMessDispl);
  for (const WindowValue& w : kWindows) count(SetRegValue(key, w.name, w.placement, sizeof(WindowPlacement), 0));
  flag("G/G0", m.m_bG_G0);
  for (int i = 0; i < METHOD_CHANNELS; ++i) put(Name("graph.G_Go[%d]", i), m.m_G_G0Channels[i]);
  for (int i = 0; i < METHOD_CHANNELS; ++i) put(Name("graph.KreisEn[%d]", i), g_KreisEn[i]);
  put("graph.PCAdot", g_nPcaDot);
  // The upper bound is the last valid index, hence the <=. Indexes must run without a gap, as the
  // loader stops at the first one missing.
  for (int i = 0; i <= g_PcaColours.GetUpperBound(); ++i) {
    const DWORD c = g_PcaColours.GetAt(i);
    // Each component is cut out as one byte: 0x0080ff is written as 255, 128 and 0.
    put(Name("graph.m_PCAFarben[%d].rot", i), static_cast<unsigned char>(c & 0xFF));
    put(Name("graph.m_PCAFarben[%d].gruen", i), static_cast<unsigned char>((c >> 8) & 0xFF));
    put(Name("graph.m_PCAFarben[%d].blau", i), static_cast<unsigned char>((c >> 16) & 0xFF));
  }
  put("LastMeasPath", g_szLastMeasPath);
  put("LastMusterPath", g_szLastMusterPath);
  put("LastMethodDir", g_szLastMethodDir);
  put("LastResultPath", g_szLastResultPath);
  put("graph.m_xPoints", g_nXPoints);
  put("graph.m_yPoints", g_nYPoints);
  put("Margins.Left", static_cast<long>(g_rcMargins.left));
  put("Margins.Right", static_cast<long>(g_rcMargins.right));
  put("Margins.Top", static_cast<long>(g_rcMargins.top));
  put("Margins.Bottom", static_cast<long>(g_rcMargins.bottom));
  put("m_PCA_range", g_nPcaRange);
  put("m_PCA_range_wx1", g_dPcaRangeWx1);
  put("m_PCA_range_wx2", g_dPcaRangeWx2);
  put("m_PCA_range_wy1", g_dPcaRangeWy1);
  put("m_PCA_range_wy2", g_dPcaRangeWy2);
  put("PCADrawEllipses", g_bPcaDrawEllipses);
  put("PCADrawStdDev", g_bPcaDrawStdDev);
  put("PCADrawMeasurementLine", g_bPcaDrawMeasurementLine);
  // The helpers above captured this handle, so no put, flag or SetRegValue call may follow.
  RegCloseKey(key);
  return lost ? -1 : 0;
}
