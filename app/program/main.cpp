// Velmora: chooses and loads the language library, then shows the main window.
#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <clocale>
#include <string>

#include "platform/language.h"
#include "platform/qt/language_library.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Numbers in files and frames are always C-locale, whatever the user's locale.
  std::setlocale(LC_NUMERIC, "C");

  // "lang:d" or "lang:e" chooses the language; the last such switch counts.
  WORD language = LANG_NEUTRAL;
  for (int i = 1; i < argc; ++i) {
    if (WORD chosen = platform::ParseLanguageSwitch(argv[i])) language = chosen;
  }
  if (language == LANG_NEUTRAL) language = platform::GetUserDefaultPrimaryLanguage();

  auto loaded = platform::LanguageLibrary::Load(platform::LanguageLibraryName(language),
                                                QCoreApplication::applicationDirPath());
  if (!loaded.library) {
    QMessageBox::critical(nullptr, QStringLiteral("Velmora"), QString::fromStdString(loaded.message));
    return 1;
  }
  platform::SetResourceLibrary(std::move(loaded.library));

  QMainWindow window;
  window.setWindowTitle(QString::fromStdString(LoadString(AFX_IDS_APP_TITLE)));
  window.show();
  const int code = app.exec();
  platform::SetResourceLibrary(nullptr);
  return code;
}
