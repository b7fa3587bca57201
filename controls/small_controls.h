#pragma once
// Small controls of the dialogs: a combo box whose items carry check boxes,
// a list box that keeps its horizontal extent as wide as its widest item, a
// combo box with a short history of typed entries, a hyperlink with its
// context menu and properties sheet, and a spin control beside an edit.
#include <QColor>
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QListWidget>
#include <QString>
#include <functional>

#include "platform/win_types.h"

class QLineEdit;
class QMenu;
class QStandardItemModel;

namespace velmora::controls {

// ---- Check combo box ----

class CCheckComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit CCheckComboBox(QWidget* parent = nullptr);

  int AddString(const QString& text);
  // Stores the check; the index, or -1 when there is no such item.
  int SetCheck(int index, bool check);
  int GetCheck(int index) const;
  // The checked items' texts in list order, joined by the list separator.
  QString GetWindowText();
  void RecalcText();
  // The user's list separator with one blank: "; ".
  static QString ListSeparator();

  // The drop-down list's Space key and click: toggles the item and notifies.
  void ToggleItem(int index);

 signals:
  // CBN_SELCHANGE to the parent, after every toggle from the list.
  void SelChange();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QStandardItemModel* m_model;
  QString m_strText;
  bool m_bTextValid = false;
};

// ---- List box with horizontal extent ----

class CAutoHScrollListBox : public QListWidget {
  Q_OBJECT

 public:
  explicit CAutoHScrollListBox(QWidget* parent = nullptr);
  int AddString(const QString& text);
  int InsertString(int index, const QString& text);
  int DeleteString(int index);
  void ResetContent();
  // The widest item in pixels (0 for an empty list): the horizontal extent.
  int GetHorizontalExtent() const { return m_nMaxWidth; }

 private:
  int ItemWidth(const QString& text) const;
  void SetExtent(int width);
  int m_nMaxWidth = 0;
};

// ---- History combo box ----

class CHistoryComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit CHistoryComboBox(QWidget* parent = nullptr);

  int m_nMaxEntries = 10;
  bool m_bPlaceholder = false;  // the list holds only the prompt entry
  bool m_bChanged = false;      // an entry was added or chosen

  // Enter or WM_USER+105: adds the typed text as the first entry. REPEATED
  // is an auto-repeated key, which is ignored.
  void OnEnter(bool repeated = false);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// ---- Spin control ----

// Up and down arrows beside a buddy edit that holds an integer: each step
// writes the buddy's value plus or minus one, kept within the range, as an
// edit by the operator would (textEdited is emitted).
class CSpinButtonCtrl : public QWidget {
  Q_OBJECT

 public:
  explicit CSpinButtonCtrl(QWidget* parent = nullptr);
  void SetBuddy(QLineEdit* buddy) { m_pBuddy = buddy; }
  void SetRange(int lower, int upper);
  int Lower() const { return m_nLower; }
  int Upper() const { return m_nUpper; }
  void Step(int delta);

 private:
  QLineEdit* m_pBuddy = nullptr;
  int m_nLower = 0, m_nUpper = 100;
};

// ---- Hyperlink ----

class CHLinkStatic : public QLabel {
  Q_OBJECT

 public:
  enum State { NotVisited = 0, Visited = 1, Hovered = 2 };

  explicit CHLinkStatic(QWidget* parent = nullptr);
  CHLinkStatic& operator=(const QString& link);
  const QString& Link() const { return m_strLink; }
  int GetState() const { return m_nState; }
  QColor CurrentColour() const;

  void SetLinkEnabled(bool enabled);
  void SetContextMenuAllowed(bool allowed) { m_bContextMenu = allowed; }

  // The commands of the context menu.
  void OnOpen();
  void OnCopyShortcut();
  void OnAddToFavorites();
  void OnAddToDesktop();
  void OnProperties();
  // Runs the command by its id (32776, 32771, 32774, 32775, 32773).
  void OnCommand(UINT id);

  // Writes an Internet shortcut named by the window text into FOLDER; the
  // path written, empty on failure.
  QString WriteShortcut(const QString& folder) const;

  // Replaces the opening of addresses (tests record them); null restores
  // the desktop's handler.
  static void SetUrlOpener(std::function<bool(const QString&)> opener);
  // Replaces the folders of favourites and desktop (tests); empty restores.
  static void SetShortcutFolders(const QString& favourites, const QString& desktop);

  QColor m_crNotVisited = QColor(0x00, 0x00, 0xFF);
  QColor m_crVisited = QColor(0x80, 0x00, 0x80);
  QColor m_crHovered = QColor(0xFF, 0x00, 0x00);

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void SetState(int state);
  QString m_strLink;
  bool m_bHoverTracking = true;
  int m_nState = NotVisited;
  int m_nOldState = NotVisited;
  bool m_bMenuOpen = false;
  bool m_bContextMenu = true;
  bool m_bEnabled = true;
};

}  // namespace velmora::controls
