// Files written for the user: the mode the user's umask gives, never an
// existing file replaced unless asked, nothing left behind on failure.
#include "store/newfile.h"
#include "support/filemode.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace orvalo {
namespace {

using orvalo::test::modeOf;

std::string local(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// The permission bits of `path`, -1 when it is missing.

// Sets the process umask for one test and puts the old one back.
class UmaskFor {
public:
    explicit UmaskFor(mode_t mask) : m_old(::umask(mask)) {}
    ~UmaskFor() { ::umask(m_old); }

private:
    mode_t m_old;
};

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct ModeCase {
    mode_t umask;
    int mode;
};

class NewFileMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(NewFileMode, FollowsTheUmask)
{
    const UmaskFor mask(GetParam().umask);
    QTemporaryDir dir;
    const QString path = dir.filePath("picture.bmp");
    const std::uint8_t bytes[] = {'B', 'M', 1, 2, 3};
    Error error;
    ASSERT_TRUE(writeNewFile(local(path), bytes, false, &error)) << error.text.toStdString();
    EXPECT_EQ(modeOf(path), GetParam().mode);
    EXPECT_EQ(contentOf(path), QByteArray("BM\1\2\3"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"picture.bmp"});
}

INSTANTIATE_TEST_SUITE_P(Masks, NewFileMode,
                         ::testing::Values(ModeCase{022, 0644}, ModeCase{002, 0664},
                                           ModeCase{077, 0600}));

struct ReplaceCase {
    const char* name;
    bool exists;
    bool replace;
    bool written;
};

class NewFileReplace : public ::testing::TestWithParam<ReplaceCase> {};

// An existing file is replaced only when asked, and then keeps its mode.
TEST_P(NewFileReplace, OnlyWhenAsked)
{
    const ReplaceCase& c = GetParam();
    const UmaskFor mask(022);
    QTemporaryDir dir;
    const QString path = dir.filePath("out.bmp");
    if (c.exists) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
        file.close();
        ASSERT_EQ(::chmod(local(path).c_str(), 0640), 0);
    }
    const std::uint8_t bytes[] = {'n', 'e', 'w'};
    Error error;
    EXPECT_EQ(writeNewFile(local(path), bytes, c.replace, &error), c.written)
        << error.text.toStdString();
    EXPECT_EQ(contentOf(path), c.written ? QByteArray("new") : QByteArray("keep me"));
    EXPECT_EQ(modeOf(path), c.exists ? 0640 : 0644);
    if (!c.written) {
        EXPECT_TRUE(error.failed());
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"out.bmp"});
}

INSTANTIATE_TEST_SUITE_P(Cases, NewFileReplace,
                         ::testing::Values(ReplaceCase{"New", false, false, true},
                                           ReplaceCase{"ExistingKept", true, false, false},
                                           ReplaceCase{"ExistingReplaced", true, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file that takes the name while the new one is being written is kept.
TEST(NewFile, FileAppearingMeanwhileIsKept)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.mkv");
    NewFile file;
    Error error;
    ASSERT_TRUE(file.create(local(path), &error)) << error.text.toStdString();
    ASSERT_EQ(::write(file.descriptor(), "new", 3), 3);
    QFile other(path);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("other");
    other.close();
    EXPECT_FALSE(file.commit(false, &error));
    EXPECT_EQ(contentOf(path), QByteArray("other"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"out.mkv"});
}

TEST(NewFile, MissingFolderFailsAndLeavesNothing)
{
    QTemporaryDir dir;
    const std::uint8_t bytes[] = {1};
    Error error;
    EXPECT_FALSE(writeNewFile(local(dir.filePath("missing/out.bmp")), bytes, false, &error));
    EXPECT_TRUE(error.failed());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

} // namespace
} // namespace orvalo
