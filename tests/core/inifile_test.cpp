// The INI rules of the settings file, on real files.
#include "core/gbk.h"
#include "core/inifile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

using namespace orvalo;

namespace {

class IniFileTest : public ::testing::Test {
protected:
    QString path() const { return m_dir.filePath("Config.ini"); }
    void writeRaw(const QByteArray& bytes)
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray readRaw() const
    {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir m_dir;
};

struct ReadCase {
    const char* name;
    QByteArray file; // in GBK where it matters
    const char* section;
    const char* key;
    const char* expected;
};

void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class IniReadTest : public IniFileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(IniReadTest, ReadsLikeThePlatform)
{
    writeRaw(GetParam().file);
    EXPECT_EQ(iniRead(path(), QString::fromUtf8(GetParam().section),
                      QString::fromUtf8(GetParam().key), QStringLiteral("<default>")),
              QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Rules, IniReadTest,
    ::testing::Values(
        ReadCase{"plain", "[a]\r\nk=v\r\n", "a", "k", "v"},
        ReadCase{"section and key ignore case", "[Sec]\r\nKey=v\r\n", "sEC", "kEY", "v"},
        ReadCase{"blanks around names and value", "  [ a ]  \r\n  k  =  v w  \r\n", "a", "k",
                 "v w"},
        ReadCase{"quotes removed", "[a]\r\nk=\"x y\"\r\n", "a", "k", "x y"},
        ReadCase{"first key wins", "[a]\r\nk=1\r\nk=2\r\n", "a", "k", "1"},
        ReadCase{"first section wins", "[a]\r\nk=1\r\n[a]\r\nk=2\r\n", "a", "k", "1"},
        ReadCase{"key of another section", "[a]\r\nx=1\r\n[b]\r\nk=2\r\n", "a", "k", "<default>"},
        ReadCase{"missing section", "[a]\r\nk=1\r\n", "b", "k", "<default>"},
        ReadCase{"empty value is not missing", "[a]\r\nk=\r\n", "a", "k", ""},
        ReadCase{"bare LF line ends", "[a]\nk=v\n", "a", "k", "v"},
        ReadCase{"Chinese names in GBK", toGbk(QStringLiteral("[监控防盗]\r\n空间=700\r\n")),
                 "监控防盗", "空间", "700"},
        ReadCase{"equals sign inside the value", "[a]\r\nk=x=y\r\n", "a", "k", "x=y"}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (char& c : n)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return n;
    });

TEST_F(IniFileTest, MissingFileGivesTheDefault)
{
    EXPECT_EQ(iniRead(path(), "a", "k", "d"), QStringLiteral("d"));
}

TEST_F(IniFileTest, LongValuesAreCutAtTheBufferSize)
{
    writeRaw("[a]\r\nk=" + QByteArray(20000, 'x') + "\r\n");
    EXPECT_EQ(iniRead(path(), "a", "k").size(), kIniMaxValueBytes);
    // A double-byte character is never cut in half.
    writeRaw("[a]\r\nk=" + QByteArray(kIniMaxValueBytes - 1, 'x') + toGbk(QStringLiteral("中")) +
             "\r\n");
    const QString value = iniRead(path(), "a", "k");
    EXPECT_EQ(value.size(), kIniMaxValueBytes - 1);
    EXPECT_FALSE(value.contains(QChar(0xFFFD)));
}

TEST_F(IniFileTest, WritesCreateFileAndSectionsInOrder)
{
    ASSERT_TRUE(iniWrite(path(), QStringLiteral("软件标识"), "Uid", "T"));
    ASSERT_TRUE(iniWrite(path(), QStringLiteral("存储路径"), "Photo", "/p"));
    ASSERT_TRUE(iniWrite(path(), QStringLiteral("存储路径"), "Video", "/v"));
    EXPECT_EQ(readRaw(), toGbk(QStringLiteral(
                             "[软件标识]\r\nUid=T\r\n[存储路径]\r\nPhoto=/p\r\nVideo=/v\r\n")));
}

TEST_F(IniFileTest, WriteReplacesOnlyItsLineAndKeepsTheRest)
{
    // Comments, blank lines, odd spacing and bytes that are not valid GBK stay
    // exactly as they were.
    const QByteArray before =
        "; note\r\n[A]\r\n  Key = old \r\n\r\nother=\xff\xfe\r\n[b]\r\nz=1\r\n";
    writeRaw(before);
    ASSERT_TRUE(iniWrite(path(), "a", "key", "new"));
    EXPECT_EQ(readRaw(),
              QByteArray("; note\r\n[A]\r\nkey=new\r\n\r\nother=\xff\xfe\r\n[b]\r\nz=1\r\n"));
}

// Several writes at once make the same file as the writes one by one,
// whatever the file held before.
TEST_F(IniFileTest, WriteAllMakesTheFileOfTheWritesInTurn)
{
    const QList<IniEntry> entries = {
        {"a", "k", "1"},
        {"B", "x", "2"},
        {"a", "new", "3"},
        {"c", "k", "4"},
        {"a", "K", "5"},
        {"c", "k2", "6"},
        {"b", "X", "7"},
        {QStringLiteral("监控防盗"), QStringLiteral("报警"), QStringLiteral("1|1|")},
    };
    const struct {
        const char* name;
        std::optional<QByteArray> before; // none: no file
    } cases[] = {
        {"no file", std::nullopt},
        {"empty file", QByteArray()},
        {"other sections and notes", "; note\r\n[z]\r\nq=1\r\n\r\n"},
        {"keys there, odd spacing, duplicates",
         "[A]\r\n  K = old \r\n\r\nk=dup\r\n[b]\r\nx=\xff\xfe\r\n[a]\r\nnew=9\r\n"},
        {"no line end at the end", "[c]\r\nk=0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path());
        if (c.before)
            writeRaw(*c.before);
        for (const IniEntry& e : entries)
            ASSERT_TRUE(iniWrite(path(), e.section, e.key, e.value));
        const QByteArray oneByOne = readRaw();
        QFile::remove(path());
        if (c.before)
            writeRaw(*c.before);
        ASSERT_TRUE(iniWriteAll(path(), entries));
        EXPECT_EQ(readRaw(), oneByOne);
    }
}

TEST_F(IniFileTest, NewKeyGoesAfterTheLastLineOfItsSection)
{
    writeRaw("[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n");
    ASSERT_TRUE(iniWrite(path(), "a", "k", "v"));
    EXPECT_EQ(readRaw(), QByteArray("[a]\r\nx=1\r\nk=v\r\n\r\n[b]\r\ny=2\r\n"));
}

TEST_F(IniFileTest, UnwritablePlaceFailsQuietly)
{
    // A path below a regular file can never be written, not even by root.
    writeRaw("x");
    const QString below = path() + "/Config.ini";
    EXPECT_FALSE(iniWrite(below, "a", "k", "v"));
    EXPECT_EQ(iniRead(below, "a", "k", "d"), QStringLiteral("d"));
}

TEST(Gbk, RoundTripAndByteLengths)
{
    const QString text = QStringLiteral("温馨提示：abc");
    EXPECT_EQ(fromGbk(toGbk(text)), text);
    EXPECT_EQ(gbkLength(text), 5 * 2 + 3);
    EXPECT_EQ(toGbk(QStringLiteral("中")), QByteArray("\xd6\xd0"));
}

} // namespace
