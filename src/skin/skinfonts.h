// The Chinese fonts the skin names ("宋体", "黑体") on machines that may not
// have them. A Linux desktop rarely has the Windows fonts of those names,
// and a family that is not installed is not matched by its kind: Qt would
// take a Latin default for the letters and some other font for the Chinese
// characters. So a named family that is missing is replaced by an installed
// one of the same kind (a Song/serif face for 宋体, a Hei/sans face for
// 黑体), and failing those by any installed font for Simplified Chinese.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace orvalo {

// The family to draw `wanted` with, chosen among `installed` (the families
// of the font database) and `chinese` (those among them that write
// Simplified Chinese): `wanted` itself when installed, else the first
// installed family of its kind, else the first Chinese family, else
// `wanted` (left to Qt). Names compare without regard to case.
QString chooseFontFamily(const QString& wanted, const QStringList& installed,
                         const QStringList& chinese);

// The same over this machine's font database; remembered per name. UI
// thread (the font database is asked the first time a name is used).
QString installedFontFamily(const QString& wanted);

// The message box's title: "黑体", 11 pixels, regular.
inline const QString kMessageBoxTitleFont = QStringLiteral("黑体");
inline constexpr int kMessageBoxTitleSize = 11;

// A drop-down list's text and its pop-up list: "宋体", 12 pixels.
inline const QString kDropDownListFont = QStringLiteral("宋体");
inline constexpr int kDropDownListSize = 12;
QFont dropDownListFont();

} // namespace orvalo
