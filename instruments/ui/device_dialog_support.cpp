#include "instruments/ui/device_dialog_support.h"

#include <QDialogButtonBox>
#include <QPushButton>

#include "app/controls/owner_button.h"
#include "platform/language.h"

namespace devui {

QString Str(UINT id) { return QString::fromStdString(LoadString(id)); }

void SetTemplate(QWidget* dialog, int templateId) {
  dialog->setObjectName(QStringLiteral("dialog_%1").arg(templateId));
  dialog->setWindowTitle(Str(static_cast<UINT>(20000 + templateId)));
}

void AddOkCancel(QDialogButtonBox* box, bool ok, bool cancel) {
  if (ok) Named(box->addButton(Str(9001), QDialogButtonBox::AcceptRole), IDOK)->setDefault(true);
  if (cancel) Named(box->addButton(Str(9002), QDialogButtonBox::RejectRole), IDCANCEL);
}

CButtonVE_Image* IconButton(QWidget* parent, int id, UINT icon, const QString& text) {
  auto* b = Named(new CButtonVE_Image(text, parent), id);
  b->setAutoDefault(false);
  if (const platform::LanguageLibrary* lib = platform::ResourceLibrary()) {
    const QImage image = lib->LoadBitmap(icon);
    if (!image.isNull()) b->SetImage(image, true);
  }
  return b;
}

}  // namespace devui
