#pragma once
// Help topics are HTML pages of the program's help folder (<program dir>/help),
// opened in the desktop's browser. A topic is a page name such as
// "idh_windows_presentation.html" (".html" is added when the name has no
// .html or .htm ending); it must be a plain name inside the help folder. A
// missing page, or a name that is not a plain page name, is reported in a
// message box through UiServices.
#include <QUrl>
#include <functional>
#include <string>

namespace platform::qt {

// Opens the topic; false when the page is missing or could not be opened.
bool ShowHelpTopic(const std::string& topic);

// The help folder in use.
std::string HelpFolder();
// Another help folder (empty: back to <program dir>/help).
void SetHelpFolder(const std::string& folder);
// Replaces the browser call (tests record the address instead); null
// restores QDesktopServices::openUrl.
void SetHelpUrlOpener(std::function<bool(const QUrl&)> opener);

}  // namespace platform::qt
