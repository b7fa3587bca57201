/*
 * Turns a message and a style word into a modal box and returns the id of the chosen button.
 * DoModal asks the profile first and returns a stored answer without building anything; otherwise
 * Build creates icon, text, check box and buttons at computed pixel positions and exec runs the
 * box. Button clicks other than Help, as well as Escape and the window's Close, end in CloseWith,
 * which stores the answer if the check box is ticked and sets m_answer. ButtonsOf decides what
 * Enter and Escape stand for.
 */
#include "controls/message_box_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include "controls/app_profile.h"
#include "controls/context_help.h"
#include "controls/template_dialog.h"
#include "platform/language.h"
#include "platform/qt/qt_ui_services.h"
#include "platform/text_codec.h"

namespace velmora::controls {
namespace {

QString Str(UINT id) { return QString::fromStdString(LoadString(id)); }

// Dialog units to pixels from the font's average character size.
struct DialogUnits {
  double x;
  double y;
  int X(int du) const { return static_cast<int>(du * x + 0.5); }
  int Y(int du) const { return static_cast<int>(du * y + 0.5); }
};

// A dialog unit is a quarter of the average character width and an eighth of the font height. An
// average of 7 pixels gives 1.75 per unit and a height of 16 gives 2.0, so X(40) is 70 and Y(14)
// is 28.
DialogUnits UnitsOf(const QFont& font) {
  const QFontMetrics fm(font);
  // As the system does: a 1000 x 1000 dialog-unit rectangle, divided by 1000.
  const double baseX = fm.horizontalAdvance(QStringLiteral(
                           "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52.0;
  const double baseY = fm.height();
  return {std::max(1000.0 * baseX / 4.0, 1.0) / 1000.0, std::max(1000.0 * baseY / 8.0, 1.0) / 1000.0};
}

}  // namespace

CMessageBoxDialog::CMessageBoxDialog(QWidget* parent, const QString& message, const QString& title, UINT style,
                                     UINT helpId)
    : QDialog(parent), m_strMessage(message), m_strTitle(title), m_nStyle(style), m_nHelpId(helpId) {}

// A title id of 0 leaves the title empty, and Build then shows the profile name instead.
CMessageBoxDialog::CMessageBoxDialog(QWidget* parent, UINT messageId, UINT titleId, UINT style, UINT helpId)
    : CMessageBoxDialog(parent, Str(messageId), titleId ? Str(titleId) : QString(), style, helpId) {}

CMessageBoxDialog::~CMessageBoxDialog() = default;

// A help id replaces the text as key, so the answer survives a change of wording. Otherwise each
// byte is multiplied by its zero-based position: "AB" gives 65 * 0 + 66 * 1 = 66.
QString CMessageBoxDialog::KeyOf(const QString& message, UINT helpId) {
  if (helpId != 0) return QString::number(helpId);
  const std::string bytes = platform::Utf8ToCp1252(message.toStdString());
  // The sum wraps as the 32-bit int it always was, so that stored keys stay valid.
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Bytes from 0x80 up count as negative, so 0xE9 adds -23 times its position; an unsigned
    // reading would change the stored keys.
    const int code = static_cast<signed char>(bytes[i]);
    sum += static_cast<std::uint32_t>(code) * static_cast<std::uint32_t>(i);
  }
  return QString::number(static_cast<std::int32_t>(sum));
}

QString CMessageBoxDialog::Key() {
  if (m_strKey.isEmpty()) m_strKey = KeyOf(m_strMessage, m_nHelpId);
  return m_strKey;
}

int CMessageBoxDialog::RememberedAnswer() {
  // Without a check-box bit the profile is not read, so an answer stored under the same key by
  // another style cannot suppress this box.
  if (!(m_nStyle & (MB_CHECKBOX_REMEMBER | MB_CHECKBOX_DONTASK))) return -1;
  // A registry failure reads as no answer.
  return GetProfileInt(kMessageBoxSection, Key().toStdString(), -1);
}

void CMessageBoxDialog::ResetMessageBox() { DeleteProfileEntry(kMessageBoxSection, Key().toStdString()); }

void CMessageBoxDialog::ResetMessageBoxes() { DeleteProfileEntry(kMessageBoxSection, {}); }

// The low four bits pick the set. esc stays -1 for the sets without a neutral answer (2, 4 and 7),
// which makes Build remove the window's Close and reject do nothing.
std::vector<CMessageBoxDialog::Button> CMessageBoxDialog::ButtonsOf(UINT style, int* defaultId, int* escapeId) {
  std::vector<Button> b;
  int def = -1, esc = -1;
  const bool yesAll = style & MB_YES_TO_ALL;
  const bool noAll = style & MB_NO_TO_ALL;
  switch (style & 0x0F) {
    case 1:
      b = {{IDOK, 1428}, {IDCANCEL, 1429}};
      def = IDOK;
      esc = IDCANCEL;
      break;
    case 2:
      b = {{IDABORT, 1430}, {IDRETRY, 1431}, {IDIGNORE, 1432}};
      def = IDABORT;
      break;
    case 3:
    case 4:
      b.push_back({IDYES, 1434});
      if (yesAll) b.push_back({IDYESTOALL, 1435});
      b.push_back({IDNO, 1436});
      if (noAll) b.push_back({IDNOTOALL, 1437});
      if ((style & 0x0F) == 3) {
        b.push_back({IDCANCEL, 1429});
        esc = IDCANCEL;
      }
      def = IDYES;
      break;
    case 5:
      b = {{IDRETRY, 1431}, {IDCANCEL, 1429}};
      def = IDRETRY;
      esc = IDCANCEL;
      break;
    case 6:
      b = {{IDCANCEL, 1429}, {IDTRYAGAIN, 1431}, {IDCONTINUE, 1438}};
      def = esc = IDCANCEL;
      break;
    case 7:
      b = {{IDCONTINUE, 1438}, {IDABORT, 1430}};
      def = IDCONTINUE;
      break;
    case 8:
      b = {{IDSKIP, 1439}, {IDSKIPALL, 1440}, {IDCANCEL, 1429}};
      def = IDSKIP;
      esc = IDCANCEL;
      break;
    case 9:
      b = {{IDIGNORE, 1432}, {IDIGNOREALL, 1433}, {IDCANCEL, 1429}};
      def = IDIGNORE;
      esc = IDCANCEL;
      break;
    default:  // 0 and 10 to 15
      b = {{IDOK, 1428}};
      def = esc = IDOK;
      break;
  }
  if (style & MB_HELP) b.push_back({IDHELP, 1441});
  const unsigned n = (style >> 8) & 0x0F;
  // Bits 8 to 11 hold the default's zero-based index, where 0 keeps the set's own. Style 0x101
  // gives n = 1 and so makes Cancel the default of OK and Cancel. Help is already in the list and
  // can be picked; an index past the end is ignored.
  if (n >= 1 && n <= 5 && b.size() > n) def = b[n].id;
  if (defaultId) *defaultId = def;
  if (escapeId) *escapeId = esc;
  return b;
}

// m_buttons and m_buttonWidgets run in parallel, filled by Build in the same order. Before Build
// the result is null.
QPushButton* CMessageBoxDialog::ButtonWidget(int id) const {
  for (std::size_t i = 0; i < m_buttons.size(); ++i) {
    if (m_buttons[i].id == id) return m_buttonWidgets[i];
  }
  return nullptr;
}

// Runs once, since a second pass would add every child again. y moves down and contentWidth grows
// block by block, so the order of the blocks is the layout.
void CMessageBoxDialog::Build() {
  if (m_built) return;
  m_built = true;
  setWindowTitle(m_strTitle.isEmpty() ? QString::fromStdString(AppProfileName()) : m_strTitle);
  m_buttons = ButtonsOf(m_nStyle, &m_nDefault, &m_nEscape);
  const DialogUnits du = UnitsOf(font());
  const int margin = du.X(8);
  const int marginY = du.Y(8);

  // Icon.
  QStyle::StandardPixmap pixmap = QStyle::SP_CustomBase;
  switch (m_nStyle & 0xF0) {
    case 0x10: pixmap = QStyle::SP_MessageBoxCritical; break;
    case 0x20: pixmap = QStyle::SP_MessageBoxQuestion; break;
    case 0x30: pixmap = QStyle::SP_MessageBoxWarning; break;
    case 0x40: pixmap = QStyle::SP_MessageBoxInformation; break;
    default: break;
  }
  QSize iconSize(0, 0);
  if (pixmap != QStyle::SP_CustomBase) {
    const int extent = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    m_icon = new QLabel(this);
    m_icon->setPixmap(style()->standardIcon(pixmap, nullptr, this).pixmap(extent, extent));
    iconSize = QSize(extent, extent);
    m_icon->setGeometry(margin, marginY, extent, extent);
  }

  // Text, word-wrapped in a square of half the screen width plus 100 pixels.
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int screenWidth = screen ? screen->geometry().width() : 1024;
  // A 1920-pixel screen with 14-pixel margins leaves 960 + 100 - 28 = 1032 pixels for the text,
  // and 1000 beside a 32-pixel icon.
  int maxText = screenWidth / 2 + 100 - 2 * margin;
  if (m_icon) maxText -= iconSize.width();
  const QFontMetrics fm(font());
  QRect textRect = fm.boundingRect(QRect(0, 0, std::max(maxText, 50), 100000), Qt::TextWordWrap, m_strMessage);
  m_text = new QLabel(this);
  m_text->setObjectName(QStringLiteral("message"));
  m_text->setTextFormat(Qt::PlainText);
  m_text->setWordWrap(true);
  m_text->setText(m_strMessage);
  m_text->setAlignment(((m_nStyle & MB_RIGHT) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
  if (m_nStyle & MB_RTLREADING) m_text->setLayoutDirection(Qt::RightToLeft);
  const int textX = m_icon ? margin + iconSize.width() + margin : margin;
  const QSize textSize(textRect.width() + 2, textRect.height());
  m_text->setGeometry(textX, marginY, textSize.width(), textSize.height());

  int y = marginY + std::max(iconSize.height(), textSize.height()) + marginY;
  int contentWidth = textX + textSize.width() + margin;

  // Check box.
  if (m_nStyle & (MB_CHECKBOX_REMEMBER | MB_CHECKBOX_DONTASK)) {
    m_checkBox = new QCheckBox(Str((m_nStyle & MB_CHECKBOX_REMEMBER) ? 1443 : 1444), this);
    m_checkBox->setObjectName(QStringLiteral("id_%1").arg(IDC_MB_CHECKBOX));
    m_checkBox->setChecked(m_nStyle & MB_CHECKBOX_CHECKED);
    const QSize hint = m_checkBox->sizeHint();
    const int w = fm.horizontalAdvance(m_checkBox->text()) + du.X(14);
    m_checkBox->setGeometry(textX, y, std::max(w, hint.width()), hint.height());
    contentWidth = std::max(contentWidth, textX + std::max(w, hint.width()) + margin);
    y += hint.height() + marginY;
  }

  // Buttons, all of one size.
  int bw = du.X(40), bh = du.Y(14);
  for (const Button& b : m_buttons) {
    const QString caption = Str(b.captionId);
    bw = std::max(bw, fm.horizontalAdvance(caption));
    bh = std::max(bh, fm.height());
  }
  // The padding comes after the widest caption is known. With 1.75-pixel units a button is at
  // least 70 + 14 = 84 pixels wide.
  bw += 2 * du.X(4);
  bh += 2 * du.Y(1);
  const int gap = du.X(4);
  const int n = static_cast<int>(m_buttons.size());
  const int rowWidth = n * bw + (n - 1) * gap;
  contentWidth = std::max(contentWidth, rowWidth + 2 * margin);
  contentWidth = std::max(contentWidth, CaptionWidth(this));
  int x = (m_nStyle & MB_RIGHT_ALIGN_BUTTONS) ? contentWidth - margin - rowWidth : (contentWidth - rowWidth) / 2;
  for (const Button& b : m_buttons) {
    auto* button = new QPushButton(Str(b.captionId), this);
    button->setObjectName(QStringLiteral("id_%1").arg(b.id));
    // Auto-default buttons would take over the default mark when they get the focus; here it stays
    // with m_nDefault.
    button->setAutoDefault(false);
    button->setGeometry(x, y, bw, bh);
    const int id = b.id;
    connect(button, &QPushButton::clicked, this, [this, id] {
      if (id == IDHELP) {
        OnHelpInfo(this, mapToGlobal(QPoint(0, 0)), static_cast<int>(m_nHelpId));
      } else {
        CloseWith(id);
      }
    });
    m_buttonWidgets.push_back(button);
    x += bw + gap;
  }
  y += bh + marginY;
  // Wide enough for the whole title beside the title bar's icon and buttons.
  contentWidth = std::max(contentWidth, platform::qt::TitleBarWidth(this));
  setFixedSize(contentWidth, y);

  if (m_nStyle & MB_SYSTEMMODAL) setWindowModality(Qt::ApplicationModal);
  // Changing window flags hides a window already shown, so this belongs before exec.
  if (m_nStyle & MB_TOPMOST) setWindowFlag(Qt::WindowStaysOnTopHint, true);
  // Without an escape button the window's Close is greyed.
  if (m_nEscape == -1) setWindowFlag(Qt::WindowCloseButtonHint, false);
  if (QPushButton* def = ButtonWidget(m_nDefault)) {
    def->setDefault(true);
    def->setFocus();
  }
  // Needs the final size set above, as rect().center() depends on it.
  if (parentWidget()) move(parentWidget()->window()->geometry().center() - rect().center());
}

int CMessageBoxDialog::DoModal() {
  const int remembered = RememberedAnswer();
  if (remembered != -1) return remembered;
  Build();
  if (!(m_nStyle & MB_NO_SOUND) && (m_nStyle & 0xF0)) QApplication::beep();
  if (m_nStyle & MB_SETFOREGROUND) {
    raise();
    activateWindow();
  }
  // The result of exec is not used. CloseWith sets m_answer, which stays -1 if the dialog ends in
  // another way.
  exec();
  return m_answer;
}

// Whichever button ends the box is stored when ticked, Cancel included. m_answer is set before
// done, so that it is there when exec returns and a later close event finds the box answered.
void CMessageBoxDialog::CloseWith(int id) {
  if (m_checkBox && m_checkBox->isChecked() && (m_nStyle & (MB_CHECKBOX_REMEMBER | MB_CHECKBOX_DONTASK))) {
    WriteProfileInt(kMessageBoxSection, Key().toStdString(), id);
  }
  m_answer = id;
  done(id);
}

void CMessageBoxDialog::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      // The focused button, else the default one.
      for (QPushButton* button : m_buttonWidgets) {
        if (focusWidget() == button) {
          button->click();
          return;
        }
      }
      if (QPushButton* def = ButtonWidget(m_nDefault)) def->click();
      return;
    }
    case Qt::Key_Escape:
    case Qt::Key_Cancel:
      reject();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

// The base version is not called: it would end the box without setting m_answer, and with no
// escape button the box must stay open.
void CMessageBoxDialog::reject() {
  if (m_nEscape != -1) CloseWith(m_nEscape);
}

void CMessageBoxDialog::closeEvent(QCloseEvent* event) {
  // The window's Close answers like Escape; without an escape button it does nothing.
  if (m_nEscape == -1) {
    event->ignore();
    return;
  }
  if (m_answer == -1) CloseWith(m_nEscape);
  event->accept();
}

}  // namespace velmora::controls
