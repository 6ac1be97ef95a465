// Qt's own texts in the program's language: the standard dialogs (file and
// folder choosers, the colour chooser, message-box buttons) and context
// menus speak Chinese like the rest of the program, and dates, numbers and
// file sizes are written the Chinese way.
#pragma once

#include <QString>

class QFileDialog;

namespace orvalo {

// Installs Qt's Simplified Chinese translations (Debian's
// qt6-translations-l10n: qtbase, and qtmultimedia and qtwebengine where
// present) into the running application, and after them the few texts those
// files lack (the file chooser's "Folder", ...). False when qtbase's file is
// not there, and Qt then speaks English. UI thread, once.
bool installQtTranslations();

// Everything the program's start-up does for the language, right after the
// QApplication exists (UI thread, once):
//  - the default locale becomes Chinese (China), so QLocale() formats dates,
//    numbers and sizes in Chinese;
//  - Qt's translations (installQtTranslations);
//  - Qt's own file and colour dialogs instead of the desktop's, which would
//    speak the desktop's language rather than the program's;
//  - every file dialog writes its size and date columns with that locale
//    (Qt writes them with the system locale, "29.30 KiB", "14 Dec 2026").
void useChineseLanguage();

// A file size the way the Chinese file chooser shows it: "512 字节",
// "30 KB", "1.5 MB", "2.25 GB" (1024-based, numbers in QLocale()).
QString chineseFileSize(qint64 bytes);

// Gives one of Qt's own file dialogs the Chinese size and date columns;
// useChineseLanguage does it for every file dialog as it is polished, so the
// program's windows need not. Leaves a dialog with a proxy model of its own
// (or a native one) as it is.
void useChineseFileColumns(QFileDialog& dialog);

} // namespace orvalo
