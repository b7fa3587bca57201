/*
 * Runs the self test of a KDX unit from a dialog and shows a result for each section. The model
 * turns the ticks into bits of state byte 1, starts the test over the protocol link, and derives
 * ticks and lamps from state bytes 1 and 0. The dialog passes its ticks in and copies the model's
 * ticks and lamps back to the widgets. Both sides share the busy flag: while it is set, the start
 * button stops the test and the dialog refuses to close.
 */
#include "instruments/ui/kdx_check_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "instruments/kdx_protocol.h"
#include "instruments/ui/device_dialog_support.h"
#include "platform/frame_messages.h"
#include "platform/ui_services.h"

namespace {
constexpr UINT IDS_KDX_NO_ANSWER = 213;
constexpr int kStartStopId = 1528;

void ToFrame(LPARAM code, bool send) {
  if (send) platform::SendFrameMessage(WM_USER + 102, 1124, code, 5000);
  else platform::PostFrameMessage(WM_USER + 102, 1124, code);
}

// The lamp's bitmap from the bundle; a drawn lamp when the bundle has none.
QPixmap LampImage(UINT id) {
  if (const platform::LanguageLibrary* lib = platform::ResourceLibrary()) {
    const QImage image = lib->LoadBitmap(id);
    if (!image.isNull()) return QPixmap::fromImage(image);
  }
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor colour = id == KdxCheckModel::kInOrder ? QColor(0, 170, 0)
                        : id == KdxCheckModel::kFault ? QColor(220, 0, 0)
                                                      : QColor(150, 150, 150);
  p.setBrush(colour);
  p.setPen(Qt::black);
  p.drawEllipse(1, 1, 13, 13);
  return pm;
}
}  // namespace

// The position in this table is also the index into checked, lamps and the dialog's widget arrays.
// A mask may hold several bits, and a section is in order only when every one of them is set.
const std::array<KdxSection, 6>& KdxCheckModel::Sections() {
  static const std::array<KdxSection, 6> sections = {{
      {1381, 1382, 0x80, 0x80},
      {1266, 1267, 0x40, 0x40},
      {1398, 1399, 0x20, 0x20},
      {1096, 1097, 0x10, 0x18},
      {1338, 1339, 0x08, 0x06},
      {1400, 1401, 0x04, 0x01},
  }};
  return sections;
}

KdxCheckModel::KdxCheckModel(CKdxProtocol* link, std::function<void(int)> setWait, bool hasParent)
    : m_link(link), m_setWait(std::move(setWait)), m_hasParent(hasParent) {}

UINT KdxCheckModel::Open() {
  const UINT message = m_link->ReadState() == KDX_NO_REPLY ? IDS_KDX_NO_ANSWER : 0;
  // The lamps are refreshed even when the unit did not answer, from the state bytes the link then
  // holds.
  UpdateLamps();
  return message;
}

bool KdxCheckModel::UpdateLamps() {
  const BYTE a = m_link->GetState(1), d = m_link->GetState(0);
  bool fault = false;
  for (std::size_t i = 0; i < Sections().size(); ++i) {
    const KdxSection& s = Sections()[i];
    checked[i] = (a & s.bit) != 0;
    // Example: with a = 0x90 and d = 0x88 the first section is in order, since 0x88 & 0x80 gives
    // 0x80. The fourth needs 0x18 but finds 0x08, so it is at fault; the other four are off.
    if (!checked[i]) {
      lamps[i] = kOff;
    } else if ((d & s.mask) == s.mask) {
      lamps[i] = kInOrder;
    } else {
      lamps[i] = kFault;
      fault = true;
    }
  }
  // Stands after the loop so that the frame gets one message however many sections are at fault.
  if (fault && m_hasParent) ToFrame(3, false);
  return !fault;
}

UINT KdxCheckModel::Start(const std::array<bool, 6>& selected) {
  busy = true;
  checked = selected;
  // Starts from the present byte so that bits belonging to no section survive. Example: 0x41 with
  // only the first section selected becomes 0x43, then 0xC3, and ends as 0x83 once 0x40 is
  // cleared.
  BYTE a = static_cast<BYTE>(m_link->GetState(1) | 0x02);
  for (std::size_t i = 0; i < Sections().size(); ++i) {
    if (selected[i]) a = static_cast<BYTE>(a | Sections()[i].bit);
    else a = static_cast<BYTE>(a & ~Sections()[i].bit);
  }
  m_link->SetState(1, a);
  // Bit 0x04 belongs to the last section of the table, so the 300 second wait is set only when
  // that section is selected, and before the test begins.
  if ((a & 0x04) && m_setWait) m_setWait(300);
  m_link->SetState(2, 0);
  if (m_hasParent) ToFrame(2, true);
  UINT message = 0;
  if (m_link->StartTest(true) == KDX_NO_REPLY) {
    // Without an answer the lamps keep their former images, while checked already holds the new
    // selection.
    if (m_setWait) m_setWait(180);
    if (m_hasParent) ToFrame(3, true);
    message = IDS_KDX_NO_ANSWER;
  } else {
    UpdateLamps();
  }
  busy = false;
  return message;
}

void KdxCheckModel::Stop() { m_link->Stop(); }

CDlgKdxCheck::CDlgKdxCheck(CKdxProtocol* link, std::function<void(int)> setWait, QWidget* parent)
    : QDialog(parent), m_model(link, std::move(setWait), parent != nullptr) {
  devui::SetTemplate(this, 162);
  auto* grid = new QGridLayout;
  for (std::size_t i = 0; i < KdxCheckModel::Sections().size(); ++i) {
    const KdxSection& s = KdxCheckModel::Sections()[i];
    m_checks[i] = devui::Named(new QCheckBox(devui::Str(static_cast<UINT>(s.check)), this), s.check);
    m_lamps[i] = devui::Named(new QLabel(this), s.lamp);
    grid->addWidget(m_checks[i], static_cast<int>(i), 0);
    grid->addWidget(m_lamps[i], static_cast<int>(i), 1);
  }
  m_startStop = devui::Named(new QPushButton(QStringLiteral("&Start"), this), kStartStopId);
  auto* buttons = new QDialogButtonBox(this);
  devui::AddOkCancel(buttons, false, true);
  // Looked up by its id, so it must follow AddOkCancel; EnableControls copes with a null result.
  m_cancel = qobject_cast<QPushButton*>(platform::DialogItem(this, IDCANCEL));
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(m_startStop, &QPushButton::clicked, this, &CDlgKdxCheck::OnStartStop);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  auto* row = new QHBoxLayout;
  row->addWidget(m_startStop);
  row->addStretch();
  row->addWidget(buttons);
  layout->addLayout(row);
  ShowLamps();
}

void CDlgKdxCheck::Start() {
  const UINT message = m_model.Open();
  if (message) platform::MessageBoxId(message, MB_ICONEXCLAMATION);
  ShowLamps();
}

void CDlgKdxCheck::ShowLamps() {
  for (std::size_t i = 0; i < m_checks.size(); ++i) {
    m_checks[i]->setChecked(m_model.checked[i]);
    m_lamps[i]->setPixmap(LampImage(m_model.lamps[i]));
    m_lamps[i]->setProperty("lamp", static_cast<uint>(m_model.lamps[i]));
  }
}

// Cancel, Escape and the window's close button all arrive here, so this one test keeps the dialog
// open until the model is idle.
void CDlgKdxCheck::reject() {
  if (!m_model.busy) QDialog::reject();
}

void CDlgKdxCheck::EnableControls(bool enable) {
  for (QCheckBox* c : m_checks) c->setEnabled(enable);
  if (m_cancel) m_cancel->setEnabled(enable);
}

void CDlgKdxCheck::OnStartStop() {
  // A click during a test arrives while the first call is still inside Start. It only requests the
  // stop; the first call restores the caption, the controls and the cursor.
  if (m_model.busy) {
    m_model.Stop();  // ends the running test's waits; its call then finishes below
    return;
  }
  m_startStop->setText(QStringLiteral("&Stop"));
  EnableControls(false);
  setCursor(Qt::WaitCursor);
  // A child widget inherits the dialog's cursor, so the one button that stays usable gets its own
  // arrow.
  m_startStop->setCursor(Qt::ArrowCursor);
  std::array<bool, 6> selected{};
  for (std::size_t i = 0; i < m_checks.size(); ++i) selected[i] = m_checks[i]->isChecked();
  const UINT message = m_model.Start(selected);
  ShowLamps();
  EnableControls(true);
  m_startStop->setText(QStringLiteral("&Start"));
  unsetCursor();
  if (message) platform::MessageBoxId(message, MB_ICONEXCLAMATION);
}
