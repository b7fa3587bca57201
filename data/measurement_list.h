#pragma once
// The measurement list of a series: file names inside one folder, each with
// a comment. The list dialog edits one of these; only its start step puts
// the full paths and comments into g_MeasListNames and g_MeasListComments.
// Also the measurement list file (.lst) and the comment section reader of
// the file dialog.
#include <functional>
#include <string>
#include <vector>

#include "platform/win_types.h"

// Message texts of the list.
constexpr UINT IDS_LIST_NO_MEMORY = 132;
constexpr UINT IDS_LIST_CANNOT_OPEN = 134;
constexpr UINT IDS_LIST_EMPTY = 182;
constexpr UINT IDS_LIST_FILE_CANNOT_BE_MADE = 239;
constexpr UINT IDS_LIST_NO_FOLDER = 252;
constexpr UINT IDS_LIST_CANNOT_CREATE = 458;
constexpr UINT IDS_LIST_FILES_EXIST = 4125;

struct CMeasurementListItem {
  std::string name;
  std::string comment;
  bool selected = false;
};

class CMeasurementList {
 public:
  std::vector<CMeasurementListItem> items;
  int caret = -1;  // the current item, -1 for none

  // A name that stays inside the list's folder: no folder part, no "..",
  // not absolute, not empty.
  static bool IsPlainName(const std::string& name);

  // Adds COUNT files named after FILE (".nos" appended when it has no
  // extension) after the current item, numbered "%s%04d.%s" unless a single
  // file is added; each new item is selected and gets COMMENT. False (and
  // nothing added) when the name is not a plain name.
  bool AddFiles(const std::string& file, int count, const std::string& comment);
  void DeleteSelected();
  void MoveUp();
  void MoveDown();
  void SelectOnly(int index);
  void DeselectAll();
  bool CanMoveUp() const;
  bool CanMoveDown() const;
  // The comment the edit shows: that of the selection when all selected
  // items have the same one, else empty.
  std::string SelectionComment() const;
  void SetSelectionComment(const std::string& comment);
  int SelectedCount() const;

  // The .lst file's text: four banner lines, then per item "[NEXTFILE]",
  // the name and the comment.
  std::string ListText() const;
  // Reads a list file's text (lines up to 259 characters; banner optional).
  // Names that are not plain names are left out and counted in *refused.
  void ParseList(const std::string& text, int* refused);

  // The start step's checks and the installation of the list. The callbacks
  // show the messages; askOverwrite answers the question about existing
  // files (true = go on).
  struct StartResult {
    bool ok = false;
    UINT message = 0;  // message shown (0: none, or the operator cancelled)
    int failedItem = -1;
  };
  // FOLDER gets a trailing separator. On success the full names and the
  // comments replace *names and *comments together (the global lists of the
  // series), and g_szLastMeasPath becomes the folder; on failure nothing changes.
  StartResult Start(std::string folder, bool useList, const std::function<bool()>& askOverwrite,
                    std::vector<std::string>* names, std::vector<std::string>* comments);
};

// The comment of a measurement, pattern or method file: the non-empty lines
// after "[Comment]" (any case) up to the next section, joined with line
// feeds, trimmed of line ends. False for another extension, a file that
// cannot be read or one without the section (comment then empty).
bool ReadFileComment(const std::string& path, std::string& comment);
