// The date-time text of file names and its inverse.
#include "core/datetimetext.h"

#include <gtest/gtest.h>

using namespace orvalo;

namespace {

struct TextCase {
    QDateTime time;
    const char* text;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.text; }

class DateTimeTextCases : public ::testing::TestWithParam<TextCase> {};

TEST_P(DateTimeTextCases, FormatAndReadBack)
{
    const QString text = DateTimeText(GetParam().time);
    EXPECT_EQ(text, QString::fromUtf8(GetParam().text));
    EXPECT_EQ(parseDateTimeText(text), GetParam().time);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, DateTimeTextCases,
    ::testing::Values(TextCase{QDateTime(QDate(2013, 5, 8), QTime(14, 3, 9)), "2013年5月8日14时3分9秒"},
                      TextCase{QDateTime(QDate(2026, 3, 7), QTime(9, 5, 0)), "2026年3月7日9时5分"},
                      TextCase{QDateTime(QDate(2013, 5, 8), QTime(9, 0, 5)), "2013年5月8日9时0分5秒"},
                      TextCase{QDateTime(QDate(2013, 5, 8), QTime(14, 0, 0)), "2013年5月8日14时"},
                      TextCase{QDateTime(QDate(2013, 5, 8), QTime(0, 0, 0)), "2013年5月8日"},
                      TextCase{QDateTime(QDate(2013, 12, 31), QTime(0, 1, 0)), "2013年12月31日0时1分"}),
    [](const auto& info) { return info.param.time.toString("yyyyMMddhhmmss").toStdString(); });

TEST(DateTimeText, RejectsWhatIsNotADateTime)
{
    for (const char* text : {"", "2013年5月", "2013年2月30日", "2013年5月8日25时", "abc",
                             "2013年5月8日14时3分9秒x", "2013年5月8日3分"})
        EXPECT_FALSE(parseDateTimeText(QString::fromUtf8(text)).has_value()) << text;
}

TEST(TimestampedName, BracketsPositiveNumbersOnly)
{
    const QDateTime t(QDate(2013, 5, 8), QTime(14, 3, 9));
    EXPECT_EQ(timestampedNameAt(t, 1, 57, "Av"), QStringLiteral("2013年5月8日14时3分9秒--(1)57.Av"));
    EXPECT_EQ(timestampedNameAt(t, 0, 37, "Avi"), QStringLiteral("2013年5月8日14时3分9秒--37.Avi"));
    EXPECT_EQ(timestampedNameAt(t, -2, 10, "bmp"), QStringLiteral("2013年5月8日14时3分9秒--10.bmp"));
    for (int i = 0; i < 200; ++i) {
        const QString name = TimestampedName(2, "Av");
        const int random = name.section(")", 1).section(".", 0, 0).toInt();
        ASSERT_GE(random, 10);
        ASSERT_LE(random, 89);
        ASSERT_TRUE(dateTimeOfName(name).has_value()) << name.toStdString();
    }
}

} // namespace
