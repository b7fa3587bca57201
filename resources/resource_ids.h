/*
 * Keeps the ids as one list macro that is handed another macro, and declares from it one constant
 * of type UINT per row. The list is the single source: a new row brings its constant without a
 * second edit. The first column sorts the rows by sort of resource; the constants made here ignore
 * it. The list stays defined after the header, so other code can expand it with a macro of its own
 * that uses all three columns. Rows need no numerical order (4151 stands after 4166), but every
 * row except the last must end in a backslash.
 */
#pragma once
// The resource ids the program's code names: the commands of the menus, the
// frame's menu, tool bar and accelerator table, the dialog templates, the
// bitmaps and the strings the frame and the dialogs use as constants. Each is
// named once, here; a test checks every id against the bundles' sources in
// this folder (and that every menu command has its name).
#include "platform/win_types.h"

// X(kind, name, id) for every id; kind is Command (a menu item), Frame (menu,
// tool bar and bitmap of that id), Menu, Bitmap, Dialog or String.
#define VELMORA_RESOURCE_IDS(X) \
  X(Command, ID_LINK_COPY_SHORTCUT, 32771) \
  X(Command, ID_LINK_PROPERTIES, 32773) \
  X(Command, ID_LINK_ADD_TO_FAVORITES, 32774) \
  X(Command, ID_LINK_ADD_TO_DESKTOP, 32775) \
  X(Command, ID_LINK_OPEN, 32776) \
  X(Command, ID_METHOD_EUKLID, 32777) \
  X(Command, ID_METHOD_PCA, 32778) \
  X(Command, ID_DATEI_NEU, 32779) \
  X(Command, ID_DATEI_OPEN, 32780) \
  X(Command, ID_DATEI_SPEICHERN, 32781) \
  X(Command, ID_DATEI_SPEICHERNUNTER, 32782) \
  X(Command, ID_DATEI_BEENDEN, 32783) \
  X(Command, ID_MUSTERDATEI_NEU, 32784) \
  X(Command, ID_MUSTERDATEI_OPEN, 32785) \
  X(Command, ID_MUSTERDATEI_ANHAENGEN, 32786) \
  X(Command, ID_MUSTERDATEI_SPEICHERN, 32787) \
  X(Command, ID_MUSTERDATEI_SPEICHERNUNTER, 32788) \
  X(Command, ID_MUSTERDATEI_NORMIEREN_SPEICHERNUNTER, 32789) \
  X(Command, ID_MUSTERDATEI_KOHONEN_NETZ_LADEN, 32790) \
  X(Command, ID_MESSUNG_START, 32791) \
  X(Command, ID_BALKENDIAGRAMM, 32792) \
  X(Command, ID_VIEW_BALKENDIAGRAMM, 32793) \
  X(Command, ID_VIEW_MESSDATENDIAGRAMM, 32794) \
  X(Command, ID_SCALE_LINEAR, 32795) \
  X(Command, ID_SCALE_LOGARITHMIC, 32796) \
  X(Command, ID_MESSUNG_STOP, 32797) \
  X(Command, ID_PHASE_MONITORING, 32799) \
  X(Command, ID_PHASE_NULLGAS, 32800) \
  X(Command, ID_PHASE_SAMMELN, 32802) \
  X(Command, ID_PHASE_DESORBIEREN, 32803) \
  X(Command, ID_PHASE_INJIZIEREN, 32804) \
  X(Command, ID_VIEW_WIDERSTANDWERTE, 32805) \
  X(Command, ID_KREISDIAGRAMM, 32806) \
  X(Command, ID_NULLPUNKT_MESSUNG, 32807) \
  X(Command, ID_METHOD_KORRELATION, 32808) \
  X(Command, ID_METHOD_MAHALANOBIS, 32809) \
  X(Command, ID_METHOD_NEURONAL, 32810) \
  X(Command, ID_METHOD_LOADINGS, 32811) \
  X(Command, ID_RUN_ZIRADEZI, 32812) \
  X(Command, ID_TRAINING_MODE, 32813) \
  X(Command, ID_CLOSE_ZIRADEZI, 32814) \
  X(Command, ID_MESSDATEN, 32815) \
  X(Command, ID_MUSTERDATEN, 32816) \
  X(Command, ID_OPTIONS, 32817) \
  X(Command, ID_MESSREIHE_START, 32818) \
  X(Command, ID_MESSUNG_KOMMENTAR, 32819) \
  X(Command, ID_TRAINING_ADD_PATTERN, 32820) \
  X(Command, ID_TRAINING_END, 32823) \
  X(Command, ID_VERDUENNUNG, 32824) \
  X(Command, ID_METHOD_LDA, 32825) \
  X(Command, ID_METHOD_DFA, 32826) \
  X(Command, ID_MUSTER_LERNEN, 32827) \
  X(Command, ID_MUSTER_KOMMENTAR, 32828) \
  X(Command, ID_KDX_MESSREIHE_START, 32829) \
  X(Command, ID_KDX_PARAMETERS, 32830) \
  X(Command, ID_KDX_SEARCH, 32832) \
  X(Command, ID_MESSREIHE_AUTOSAMPLER, 32837) \
  X(Command, ID_SHOW_RESULT_WINDOW, 32838) \
  X(Command, ID_KDX_CHECK, 32839) \
  X(Command, ID_MESSUNG_KOMMENTAR_ZEIGEN, 32840) \
  X(Command, ID_SHOW_DEVICE_CONFIGURATION, 32841) \
  X(Command, ID_CONNECTION_SETTINGS, 32844) \
  X(Command, ID_DEVICE_VERSION, 32845) \
  X(Command, ID_DEVICE_LOG, 32846) \
  X(Command, ID_DEVICE_COMMAND7, 32847) \
  X(Command, ID_CHECK_DEVICE_CLOCK, 32848) \
  X(Command, ID_METHOD_PLS_SCORES, 32850) \
  X(Command, ID_METHOD_PLS_PREDICTION, 32851) \
  X(Command, ID_READ_PATTERN_FROM_DEVICE, 32856) \
  X(Command, ID_SEND_PATTERN_TO_DEVICE, 32857) \
  X(Command, ID_DEVICE_PARAMETER87, 32858) \
  X(Command, ID_VIEW_TOOLBAR2, 32859) \
  X(Command, ID_TRAINING_VALUE_TABLE, 32860) \
  X(Command, ID_RESET_WINDOW_LAYOUT, 32861) \
  X(Command, ID_STANDARDMUSTER, 32862) \
  X(Command, ID_STANDARD_METHODE, 32863) \
  X(Command, ID_DEVICE_SETTINGS, 32865) \
  X(Command, ID_DEVICE_COMMAND86, 32869) \
  X(Command, ID_KDX_IDLE, 32871) \
  X(Command, ID_SEND_PLS_MODEL_TO_DEVICE, 32873) \
  X(Command, ID_DEVICE_COMMAND88, 32874) \
  X(Command, ID_SELECT_DEVICE, 32876) \
  X(Command, ID_DEVICE_CALIBRATION, 32877) \
  X(Command, ID_EXPORT_PLS_MODEL, 32878) \
  X(Command, ID_FILE_PAGE_SETUP, 57605) \
  X(Command, ID_FILE_PRINT_SETUP, 57606) \
  X(Command, ID_FILE_PRINT, 57607) \
  X(Command, ID_FILE_PRINT_PREVIEW, 57609) \
  X(Command, ID_EDIT_COPY, 57634) \
  X(Command, ID_APP_ABOUT, 57664) \
  X(Command, ID_APP_EXIT, 57665) \
  X(Command, ID_HELP, 57670) \
  X(Command, ID_VIEW_TOOLBAR, 59392) \
  X(Command, ID_VIEW_STATUS_BAR, 59393) \
  X(Frame, IDR_MAINFRAME, 138) \
  X(Frame, IDR_TRAININGBAR, 193) \
  X(Frame, IDR_TOOLBAR2, 395) \
  X(Menu, IDR_LINK_MENU, 104) \
  X(Bitmap, IDB_SPLASH, 118) \
  X(Dialog, IDD_ABOUTBOX, 100) \
  X(Dialog, IDD_PROGRESS, 105) \
  X(Dialog, IDD_LINK_PAGE, 109) \
  X(Dialog, IDD_TEXT_INPUT, 236) \
  X(Dialog, IDD_MDI_PATH, 276) \
  X(Dialog, IDD_TEXT_FIELD, 380) \
  X(Dialog, IDD_ITEM_VALUES, 393) \
  X(Dialog, IDD_SELECT_PAIR, 471) \
  X(String, IDS_COUNTDOWN_CALIBRATION, 130) \
  X(String, IDS_COUNTDOWN_STOP, 162) \
  X(String, IDS_UNIT_OLD_FIRMWARE, 172) \
  X(String, IDS_UNIT_NOT_READY, 177) \
  X(String, IDS_UNIT_NO_ANSWER, 213) \
  X(String, IDS_INSTRUMENT_NOT_OPEN, 214) \
  X(String, IDS_UNIT_STOPPED, 216) \
  X(String, IDS_UNIT_BUSY, 217) \
  X(String, IDS_UNIT_NOT_IDLE, 237) \
  X(String, IDS_DEVICE_ERROR, 245) \
  X(String, IDS_PORT_NOT_OPEN, 269) \
  X(String, IDS_INSTRUMENT_FAILED, 338) \
  X(String, IDS_PLS_FILE_FAILED, 359) \
  X(String, IDS_INSTRUMENT_MEASURING, 370) \
  X(String, IDS_UNIT_IDLE_TITLE, 459) \
  X(String, IDS_UNIT_IDLE, 460) \
  X(String, IDS_MAIN_TITLE, 4074) \
  X(String, IDS_UNIT_NOT_FOUND, 4084) \
  X(String, IDS_PLS_FILE_TITLE, 4089) \
  X(String, IDS_SAVE_MEASUREMENT, 4095) \
  X(String, IDS_SAVE_PATTERNS, 4096) \
  X(String, IDS_RUN_ACTIVE, 4130) \
  X(String, IDS_THREAD_FAILED, 4138) \
  X(String, IDS_MEASUREMENT_RUNNING, 4144) \
  X(String, IDS_PROGRESS_NULLGAS, 4163) \
  X(String, IDS_PROGRESS_MONITORING, 4164) \
  X(String, IDS_PROGRESS_ZERO, 4165) \
  X(String, IDS_PROGRESS_PRE, 4166) \
  X(String, IDS_ST_UNIT_WAIT, 4151) \
  X(String, IDS_ST_INJECTION_BEGINS, 4154) \
  X(String, IDS_ST_NULLGAS_BEGINS, 4157) \
  X(String, IDS_ST_SAMPLING_BEGINS, 4158) \
  X(String, IDS_SETTINGS_UNREADABLE, 4211) \
  X(String, AFX_IDS_IDLEMESSAGE, 57345)

// Turns one row into one declaration: X(Command, ID_METHOD_PCA, 32778) becomes constexpr UINT
// ID_METHOD_PCA = 32778; and the kind is dropped. The semicolon belongs in the macro because
// nothing but a space separates the rows. A macro written for this list has to take exactly three
// arguments in this order, used or not. As constexpr the values can serve as case labels and array
// sizes, and at namespace scope they have internal linkage, so the header can be included by many
// source files without a clash at link time.
#define VELMORA_RESOURCE_ID_CONSTANT(kind, name, id) constexpr UINT name = id;
// The call takes no semicolon of its own, since every row brings one. All declarations land on
// this one line, so a compiler error about a row is reported here. A name entered twice stops the
// build as a redefinition, while a number entered twice compiles without a word. None of the names
// may already be a macro at this point: had a header defined ID_HELP as 0xE146, its row would
// expand to constexpr UINT 0xE146 = 57670 and fail. Only the helper macro is undefined afterwards,
// which frees its name and leaves the list usable.
VELMORA_RESOURCE_IDS(VELMORA_RESOURCE_ID_CONSTANT)
#undef VELMORA_RESOURCE_ID_CONSTANT
