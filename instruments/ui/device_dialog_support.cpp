#include "instruments/ui/device_dialog_support.h"

#include <QDialogButtonBox>
#include <QPushButton>

#include <cstdio>

#include "app/controls/app_profile.h"
#include "app/controls/owner_button.h"
#include "platform/c_locale.h"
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

void RestorePlacement(QWidget* dialog, const char* section) {
  int w = 0, h = 0;
  const std::string saved = velmora::controls::GetProfileString(section, "WindowSize", "");
  if (std::sscanf(saved.c_str(), "%i,%i", &w, &h) == 2 && w > 0 && h > 0 && w < 10000 && h < 10000) dialog->resize(w, h);
}

void SavePlacement(const QWidget* dialog, const char* section) {
  velmora::controls::WriteProfileString(section, "WindowSize",
                                        platform::CFormat("%i,%i", dialog->width(), dialog->height()));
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
