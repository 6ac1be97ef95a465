// The low-disk decision and the choice of the earliest frame stores.
#include "app/diskguard.h"
#include "platform/diskspace.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace orvalo;

namespace {

TEST(LowDisk, QuestionUpToThresholdPlusAThousandMegabytes)
{
    const struct {
        int threshold;
        std::uint64_t trueFreeMb;
        bool question;
    } cases[] = {
        {600, 1599, true}, {600, 1600, true}, {600, 1601, false},
        {600, 0, true},    {0, 1001, false},  {0, 1000, true},
    };
    for (const auto& c : cases) {
        const int reported = FreeSpaceMegabytesFromBytes(c.trueFreeMb * 1048576);
        EXPECT_EQ(lowDiskQuestionDue(c.threshold, reported), c.question)
            << c.threshold << " / " << c.trueFreeMb;
    }
}

struct TrimCase {
    const char* name;
    QStringList stores;
    QStringList earliest;
};

void PrintTo(const TrimCase& c, std::ostream* os) { *os << c.name; }

class EarliestStores : public ::testing::TestWithParam<TrimCase> {};

TEST_P(EarliestStores, AreChosenByTheTimeInTheirNames)
{
    EXPECT_EQ(earliestStores(GetParam().stores, 2), GetParam().earliest);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, EarliestStores,
    ::testing::Values(
        // Listing order and text order both disagree with time order here:
        // "2013年10月" sorts before "2013年9月" as text.
        TrimCase{"SeptemberBeforeOctober",
                 {"2013年10月1日--(1)20.Av", "2013年9月30日23时--(1)11.Av",
                  "2013年10月1日0时0分1秒--(2)50.Av", "2013年9月2日--(3)77.Av"},
                 {"2013年9月2日--(3)77.Av", "2013年9月30日23时--(1)11.Av"}},
        TrimCase{"EqualTimesByName",
                 {"2013年5月8日14时--(2)33.Av", "2013年5月8日14时--(1)57.Av", "2014年1月1日--(1)10.Av"},
                 {"2013年5月8日14时--(1)57.Av", "2013年5月8日14时--(2)33.Av"}},
        TrimCase{"SecondsCount",
                 {"2013年5月8日14时3分9秒--(1)57.Av", "2013年5月8日14时3分--(1)57.Av"},
                 {"2013年5月8日14时3分--(1)57.Av", "2013年5月8日14时3分9秒--(1)57.Av"}},
        TrimCase{"UndatedNamesComeLast",
                 {"keep me.Av", "2020年1月1日--(1)10.Av", "2013年13月1日--(1)10.Av"},
                 {"2020年1月1日--(1)10.Av", "2013年13月1日--(1)10.Av"}},
        TrimCase{"OneStore", {"2013年5月8日--(1)10.Av"}, {"2013年5月8日--(1)10.Av"}},
        TrimCase{"NoStore", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

class TrimFolder : public ::testing::Test {
protected:
    void make(const QString& name)
    {
        QFile f(m_dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    QStringList remaining() const { return QDir(m_dir.path()).entryList(QDir::Files, QDir::Name); }
    QTemporaryDir m_dir;
};

TEST_F(TrimFolder, DeletesTheTwoEarliestStoresOnly)
{
    for (const char* name : {"2013年10月1日--(1)20.Av", "2013年9月30日--(1)11.Av",
                             "2013年9月2日--(3)77.Av", "2013年9月1日--77.Avi", "photo.bmp"})
        make(QString::fromUtf8(name));
    const QStringList deleted = TrimOldRecordings(m_dir.path() + "/");
    EXPECT_EQ(deleted, QStringList({"2013年9月2日--(3)77.Av", "2013年9月30日--(1)11.Av"}));
    EXPECT_EQ(remaining(),
              QStringList({"2013年10月1日--(1)20.Av", "2013年9月1日--77.Avi", "photo.bmp"}));
}

TEST_F(TrimFolder, OneStoreOrNone)
{
    EXPECT_TRUE(TrimOldRecordings(m_dir.path() + "/").isEmpty());
    make("2013年9月2日--(3)77.Av");
    EXPECT_EQ(TrimOldRecordings(m_dir.path() + "/").size(), 1);
    EXPECT_TRUE(remaining().isEmpty());
}

} // namespace
