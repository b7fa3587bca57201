#pragma once
// Small helpers shared by the instrument code and several dialogs: packed BCD
// of time fields, a byte search, the analog channel table, path shortening for
// labels, the program's folder and the context-help topic of a dialog control.
#include <functional>
#include <string>
#include <string_view>

#include "instruments/acquisition_ports.h"

class CFloatMatrix;
namespace NEWMAT {
class Matrix;
}

// Packed BCD, one decimal digit per 4 bits, lowest digit lowest.
// -1 for values of 10000 or more, and for negative values.
int IntToBcd(int value);
// The decimal value of packed BCD digits (each 4-bit group times its power of
// ten); -1 for values above 0x9999 or below 0.
int BcdToInt(int value);

// First occurrence of text's bytes (without the terminator) within the first
// `length` bytes of buffer; null when there is none or text is longer than
// length; buffer itself for an empty text. Null buffer or text gives null.
const char* FindInBuffer(const char* buffer, int length, const char* text);
char* FindInBuffer(char* buffer, int length, const char* text);

// Converts an A/D reading (819..4096) of the instrument's analog channels by the
// fixed table, interpolating linearly; -2 when sensor is not 0, -1 when the
// reading lies outside the table.
float AdcToValue(int sensor, float reading);

// Copies the top-left rows x cols block of an index-range matrix into a Newmat
// matrix (element (i, j) = src(rowLo + i - 1, colLo + j - 1)); a negative rows or
// cols takes all of them. 1 when the block is larger than the source (out is
// left unchanged), else 0.
int CopyMatrixBlock(const CFloatMatrix& src, NEWMAT::Matrix& out, int rows, int cols);

// Width of a text in the units of the limit (pixels of a font, or characters).
using TextWidthFunction = std::function<int(std::string_view)>;

// Shortens a path so that it fits maxWidth: the file name is kept and the end of
// the folder part gives way to "..." ("C:\Daten\Mes...\probe.nos"); when even
// "...\name" does not fit, the file name itself is cut ("probe...").
// A path that fits is returned unchanged. Separators "\" and "/" both count.
std::string CompactPath(const std::string& path, const TextWidthFunction& width, int maxWidth);
// The same, measured in characters (UTF-8 code points).
std::string CompactPath(const std::string& path, int maxChars);

// Shortening for a window's client width in the window's own font
// (AcquisitionPorts::compactPathToWindow); without it the path is returned
// unchanged.
std::string CompactPathToWindow(const std::string& path, void* window);

// Folder of the running program file, ending in a separator; empty when it
// cannot be found out.
std::string GetProgramDirectory();

// Context help of dialog controls.
constexpr int CONTEXT_HELP_DEFAULT_TOPIC = 10003;
constexpr int CONTEXT_HELP_POPUP_TEXT_ID = 467;  // language string: text of the help popup
constexpr int CONTEXT_HELP_FILE_NAME_ID = 4224;  // language string: name of the help file

// The help topic of a control id; CONTEXT_HELP_DEFAULT_TOPIC for ids without one.
int ContextHelpTopic(int controlId);

// What the user interface shows: the topic as a text popup from the help file's
// "::/cshelp.txt", placed at the top-left corner of the control window's
// rectangle when a window is given, else at the screen position (x, y).
struct ContextHelpRequest {
  void* window;
  int x;
  int y;
  int topic;
};
// The popup itself is AcquisitionPorts::contextHelp.

// Help source of the popups: program folder + help file name + "::/cshelp.txt".
std::string ContextHelpSource(const std::string& helpFileName);

// The text of TOPIC in the help source SOURCE ("<archive>::/<member>"). Here
// the archive is a folder that holds the member: a Windows-1252 text of
// blocks, each a ".topic N" line followed by the topic's lines. A topic
// without a text gives the general topic's text; empty when that has none
// either or the source cannot be read.
std::string ContextHelpText(const std::string& source, int topic);

// Looks the control's topic up and hands it to the installed help display (none
// installed: nothing is shown). Always true: a topic is always chosen.
bool ShowContextHelp(void* controlWindow, int x, int y, int controlId);
