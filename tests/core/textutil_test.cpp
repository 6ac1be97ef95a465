// Text for labels that wrap: long unbroken runs get break opportunities, and
// what is drawn stays the same text.
#include "core/textutil.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QRect>

#include <gtest/gtest.h>

using namespace orvalo;

namespace {

QString withoutBreaks(QString text)
{
    return text.remove(QChar(0x200B));
}

TEST(WrappableText, OnlyLongUnbrokenRunsGetBreaks)
{
    const struct {
        const char* text;
        bool changed;
    } cases[] = {
        {"照片格式转换失败，请重试。", false},                    // Chinese breaks anywhere
        {"a short name.jpg 和 more words here", false},           // runs under twelve
        {"“IMG_20261214_101010_HDR.jpeg”不是可识别的图片", true}, // one long name
        {"/home/user/Pictures/2026/december/photo.jpeg", true},
        {"", false},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const QString wrappable = wrappableText(text);
        EXPECT_EQ(withoutBreaks(wrappable), text) << c.text;
        EXPECT_EQ(wrappable != text, c.changed) << c.text;
    }
}

TEST(WrappableText, ALongNameWrapsWithinANarrowLabel)
{
    const QString text =
        QStringLiteral("“IMG_20261214_101010_HDR_portrait_final_copy.jpeg”不是可识别的图片（可转换 "
                       "BMP、JPG、GIF、PNG、ICO 图片）。");
    const QFontMetrics metrics(QGuiApplication::font());
    const QRect area(0, 0, 150, 1000);
    EXPECT_GT(metrics.boundingRect(area, Qt::TextWordWrap, text).width(), area.width());
    EXPECT_LE(metrics.boundingRect(area, Qt::TextWordWrap, wrappableText(text)).width(),
              area.width());
}

} // namespace
