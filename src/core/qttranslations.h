// Qt's own texts in the program's language: the standard dialogs (file and
// folder choosers, the colour chooser) and context menus speak Chinese like
// the rest of the program.
#pragma once

namespace orvalo {

// Installs Qt's Simplified Chinese translations (Debian's
// qt6-translations-l10n) into the running application; false when they are
// not there, and Qt then speaks English. UI thread, once.
bool installQtTranslations();

} // namespace orvalo
