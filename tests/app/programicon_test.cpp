// The program's icon, made without Qt guessing picture formats.
#include "app/programicon.h"

#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace orvalo;

namespace {

// The image plugins this process has loaded.
QStringList imagePlugins()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    QStringList plugins;
    if (!maps.open(QIODevice::ReadOnly))
        return plugins;
    static const QRegularExpression plugin(QStringLiteral("imageformats/(lib[a-z0-9]+\\.so)"));
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QRegularExpressionMatch match = plugin.match(QString::fromUtf8(line));
        if (match.hasMatch())
            plugins << match.captured(1);
    }
    plugins.removeDuplicates();
    return plugins;
}

// The same pictures as Qt's own reading of orvalo.ico, with the ICO plugin
// alone loaded for them (Qt's reading loads every image plugin installed).
TEST(ProgramIcon, TheIcoFilesPicturesWithoutOtherImagePlugins)
{
    const QStringList before = imagePlugins(); // those of earlier tests in this process
    const QIcon icon = programIcon();
    ASSERT_FALSE(icon.isNull());
    QStringList loaded = imagePlugins();
    for (const QString& plugin : before)
        loaded.removeAll(plugin);
    loaded.removeAll(QStringLiteral("libqico.so"));
    EXPECT_TRUE(loaded.isEmpty()) << loaded.join(u' ').toStdString();

    const QIcon reference(QStringLiteral(":/icons/orvalo.ico"));
    ASSERT_EQ(icon.availableSizes(), reference.availableSizes());
    EXPECT_TRUE(icon.availableSizes().contains(QSize(256, 256)));
    for (const QSize& size : reference.availableSizes()) {
        SCOPED_TRACE(size.width());
        EXPECT_EQ(icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32),
                  reference.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32));
    }
}

} // namespace
