#pragma once
// Error reporting: a negative result code becomes a message for the operator.

// Shows the format string that the code selects, filled with text1 (where),
// the code and text2 (which operation), in a box with an OK button; returns
// the box's answer.
int ShowError(const char* text1, int code, const char* text2);
// The string resource id of the format for a code.
unsigned ErrorFormatId(int code);
// For the common file dialog's error codes: ShowError (name of the code, -1,
// "OnDateiLaden") and its answer; any other value shows nothing and gives 0.
int ShowFileDialogError(int dialogError);
