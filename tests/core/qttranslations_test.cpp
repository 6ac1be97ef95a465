// Qt's standard dialogs speak Chinese once the translations are installed.
#include "core/qttranslations.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <gtest/gtest.h>

using namespace orvalo;

TEST(QtTranslations, StandardDialogTextsInChinese)
{
    const QString file =
        QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_zh_CN.qm");
    if (!QFile::exists(file))
        GTEST_SKIP() << "qt6-translations-l10n is not installed";
    ASSERT_TRUE(installQtTranslations());
    // The file chooser's and the colour chooser's own words.
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
    EXPECT_NE(QCoreApplication::translate("QColorDialog", "Select Color"),
              QStringLiteral("Select Color"));
}
