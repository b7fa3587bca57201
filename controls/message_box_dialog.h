#pragma once
// The program's own message box: icon, word-wrapped text and a row of
// buttons laid out like the system's box, from the system's style word, plus
// an optional "do not show again" check box. An answer given with the box
// ticked is kept in the profile section "MessageBoxes" under the box's key
// and returned at once the next time, without showing anything.
#include <QDialog>
#include <QString>
#include <vector>

#include "platform/win_types.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace velmora::controls {

// Style bits the box adds to the system's.
constexpr UINT MB_CHECKBOX_REMEMBER = 0x01000000;  // caption 1443
constexpr UINT MB_CHECKBOX_DONTASK = 0x02000000;   // caption 1444
constexpr UINT MB_YES_TO_ALL = 0x04000000;         // button 14 after Yes
constexpr UINT MB_NO_TO_ALL = 0x08000000;          // button 15 after No
constexpr UINT MB_RIGHT_ALIGN_BUTTONS = 0x10000000;
constexpr UINT MB_NO_SOUND = 0x20000000;
constexpr UINT MB_CHECKBOX_CHECKED = 0x40000000;
// System bits used here.
constexpr UINT MB_SYSTEMMODAL = 0x1000;
constexpr UINT MB_HELP = 0x4000;
constexpr UINT MB_SETFOREGROUND = 0x10000;
constexpr UINT MB_TOPMOST = 0x40000;
constexpr UINT MB_RIGHT = 0x80000;
constexpr UINT MB_RTLREADING = 0x100000;

// Answers beyond the system's.
constexpr int IDHELP = 9;
constexpr int IDTRYAGAIN = 10;
constexpr int IDCONTINUE = 11;
constexpr int IDYESTOALL = 14;
constexpr int IDNOTOALL = 15;
constexpr int IDSKIP = 16;
constexpr int IDSKIPALL = 17;
constexpr int IDIGNOREALL = 18;
constexpr int IDC_MB_CHECKBOX = 19;

constexpr char kMessageBoxSection[] = "MessageBoxes";

class CMessageBoxDialog : public QDialog {
  Q_OBJECT

 public:
  struct Button {
    int id;
    UINT captionId;
  };

  CMessageBoxDialog(QWidget* parent, const QString& message, const QString& title, UINT style, UINT helpId = 0);
  CMessageBoxDialog(QWidget* parent, UINT messageId, UINT titleId, UINT style, UINT helpId = 0);
  ~CMessageBoxDialog() override;

  // The remembered answer when the style asks for one and it exists, else
  // the answer of the shown box.
  int DoModal();

  // The remembered answer (-1 when none, or the style has no check box).
  int RememberedAnswer();
  void ResetMessageBox();
  static void ResetMessageBoxes();

  // The box's value name: the help id, or the weighted sum of the message's
  // (signed, Windows-1252) character codes.
  QString Key();
  static QString KeyOf(const QString& message, UINT helpId);

  // Builds the controls and the layout (done by DoModal before showing).
  void Build();
  // The close step: remembers the answer when ticked, ends with ID.
  void CloseWith(int id);

  const std::vector<Button>& Buttons() const { return m_buttons; }
  int DefaultButton() const { return m_nDefault; }
  int EscapeButton() const { return m_nEscape; }
  QPushButton* ButtonWidget(int id) const;
  QCheckBox* CheckBox() const { return m_checkBox; }
  int Answer() const { return m_answer; }

  // The button list, default and escape button of a style.
  static std::vector<Button> ButtonsOf(UINT style, int* defaultId, int* escapeId);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  QString m_strMessage;
  QString m_strTitle;
  UINT m_nStyle;
  UINT m_nHelpId;
  QString m_strKey;
  std::vector<Button> m_buttons;
  int m_nDefault = -1;
  int m_nEscape = -1;
  QLabel* m_icon = nullptr;
  QLabel* m_text = nullptr;
  QCheckBox* m_checkBox = nullptr;
  std::vector<QPushButton*> m_buttonWidgets;
  bool m_built = false;
  int m_answer = -1;
};

}  // namespace velmora::controls
