/*
 * Turns a result code into a message for the operator: ErrorFormatId picks a format string,
 * ShowError fills it, and the user interface services show the box. ShowFileDialogError sits on
 * top of this path and hands the symbolic name of a common dialog code to ShowError as its first
 * text.
 */
#include "data/error_report.h"

#include "data/containers.h"
#include "data/string_ids.h"
#include "platform/language.h"
#include "platform/ui_services.h"

unsigned ErrorFormatId(int code) {
  switch (code) {
    case -2999: return IDS_ERR_LOG_FILE;
    case -2016: return IDS_ERR_2016;
    case -2015: return IDS_ERR_2015;
    case -2014: return IDS_ERR_2014;
    case -2013: return IDS_ERR_2013;
    case -2010: return IDS_ERR_2010;
    case -2009: return IDS_ERR_2009;
    case -2008: return IDS_ERR_2004;  // a file that cannot be created: as a failed write
    case -2007: return IDS_ERR_2007;
    case -2004: return IDS_ERR_2004;
    case -2003: return IDS_ERR_2003;
    case -2000: return IDS_ERR_2000;
    case -1012: return IDS_ERR_1012;
    case -1011: return IDS_ERR_1011;
    case -1009: return IDS_ERR_1009;
    case -1000: return IDS_ERR_1000;
    case -1: return IDS_ERR_1;
    // Codes without a case, such as -102 or -1013, share one general format; ShowError still
    // passes it the number.
    default: return IDS_ERR_OTHER;
  }
}

int ShowError(const char* text1, int code, const char* text2) {
  const UINT id = ErrorFormatId(code);
  platform::MessageBoxRequest request;
  request.stringId = id;
  // Every format selected above receives text, integer, text in this order, so its placeholders
  // must fit that; null texts become empty.
  request.text = FormatResString(static_cast<int>(id), text1 ? text1 : "", code, text2 ? text2 : "");
  request.style = MB_OK;
  return platform::GetUiServices().ShowErrorBox(request);
}

int ShowFileDialogError(int dialogError) {
  const char* name = nullptr;
  switch (dialogError) {
    case 1: name = "CDERR_STRUCTSIZE"; break;
    case 2: name = "CDERR_INITIALIZATION"; break;
    case 3: name = "CDERR_NOTEMPLATE"; break;
    case 4: name = "CDERR_NOHINSTANCE"; break;
    case 5: name = "CDERR_LOADSTRFAILURE"; break;
    case 6: name = "CDERR_FINDRESFAILURE"; break;
    case 7: name = "CDERR_LOADRESFAILURE"; break;
    case 8: name = "CDERR_LOCKRESFAILURE"; break;
    case 9: name = "CDERR_MEMALLOCFAILURE"; break;
    case 10: name = "CDERR_MEMLOCKFAILURE"; break;
    case 11: name = "CDERR_NOHOOK"; break;
    case 0x3001: name = "FNERR_SUBCLASSFAILURE"; break;
    case 0x3002: name = "FNERR_INVALIDFILENAME"; break;
    case 0x3003: name = "FNERR_BUFFERTOOSMALL"; break;
    // This includes 0, which the common dialog reports when the user cancels, so a cancel stays
    // silent.
    default: return 0;
  }
  return ShowError(name, -1, "OnDateiLaden");
}
