// Where the program keeps its files, and where its helper programs may come
// from: the run directory's choice, its mode, and the updater's folder.
#include "app/rundirectory.h"
#include "online/updatecheck.h"
#include "support/filemode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace orvalo;

namespace {

using orvalo::test::modeOf;

constexpr uid_t kNobody = 65534;

void writeFile(const QString& path, const QByteArray& bytes = "x")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// HOME and XDG_DATA_HOME point into a scratch folder for each case and are
// put back afterwards.
class ScratchEnvironment : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        for (const char* name : {"HOME", "XDG_DATA_HOME"})
            m_saved.append({name, qgetenv(name)});
        qputenv("HOME", path("user").toUtf8());
        qunsetenv("XDG_DATA_HOME");
        ASSERT_TRUE(QDir().mkpath(path("user")));
        ASSERT_TRUE(QDir().mkpath(path("program")));
    }
    void TearDown() override
    {
        for (const auto& [name, value] : m_saved) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }
    QString path(const QString& relative) const { return m_dir.filePath(relative); }

    QTemporaryDir m_dir;
    QList<std::pair<const char*, QByteArray>> m_saved;
};

enum class Xdg { Unset, Data, Relative, UnderAFile, OtherUsersFolder };
enum class Beside { Nothing, Portable, ConfigIni, PortableFolder };
enum class Expect { XdgData, HomeDefault, ProgramFolder, HomeOption };

struct ChoiceCase {
    const char* name;
    Xdg xdg;
    Beside beside;  // what the program's (writable) folder holds
    bool homeGiven; // --home
    Expect expect;
};

void PrintTo(const ChoiceCase& c, std::ostream* os)
{
    *os << c.name;
}

class RunDirectoryChoice : public ScratchEnvironment,
                           public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(RunDirectoryChoice, FollowsTheRules)
{
    const ChoiceCase& c = GetParam();
    switch (c.xdg) {
    case Xdg::Unset:
        break;
    case Xdg::Data:
        qputenv("XDG_DATA_HOME", path("data").toUtf8());
        break;
    case Xdg::Relative:
        qputenv("XDG_DATA_HOME", "data");
        break;
    case Xdg::UnderAFile: // nothing can be made there
        writeFile(path("plain-file"));
        qputenv("XDG_DATA_HOME", path("plain-file/data").toUtf8());
        break;
    case Xdg::OtherUsersFolder:
        if (geteuid() != 0)
            GTEST_SKIP() << "giving a folder to another user needs root";
        ASSERT_TRUE(QDir().mkpath(path("shared/Orvalo")));
        ASSERT_EQ(chown(QFile::encodeName(path("shared/Orvalo")).constData(), kNobody, kNobody), 0);
        qputenv("XDG_DATA_HOME", path("shared").toUtf8());
        break;
    }
    switch (c.beside) {
    case Beside::Nothing:
        break;
    case Beside::Portable:
        writeFile(path("program/portable"), "");
        break;
    case Beside::ConfigIni:
        writeFile(path("program/Config.ini"), "[存储路径]\r\n");
        break;
    case Beside::PortableFolder:
        ASSERT_TRUE(QDir().mkpath(path("program/portable")));
        break;
    }
    const QString home = path("chosen/by/hand");
    const QString chosen =
        resolveRunDirectory(c.homeGiven ? home + "/" : QString(), path("program"));

    QString expected;
    switch (c.expect) {
    case Expect::XdgData:
        expected = path("data/Orvalo");
        break;
    case Expect::HomeDefault:
        expected = path("user/.local/share/Orvalo");
        break;
    case Expect::ProgramFolder:
        expected = path("program");
        break;
    case Expect::HomeOption:
        expected = home;
        break;
    }
    EXPECT_EQ(chosen, expected);
    EXPECT_TRUE(QFileInfo(chosen).isDir());
    if (c.expect == Expect::XdgData || c.expect == Expect::HomeDefault) {
        // New folders are private, up from the first one that was missing.
        EXPECT_EQ(modeOf(chosen), 0700);
        EXPECT_EQ(modeOf(QFileInfo(chosen).path()), 0700);
        EXPECT_EQ(defaultRunDirectory(path("program")), chosen); // launchers need no --home
    }
    if (c.expect == Expect::HomeOption) {
        EXPECT_EQ(modeOf(chosen), 0700);
    }
    if (c.expect != Expect::ProgramFolder) { // nothing made beside the program
        EXPECT_EQ(QDir(path("program")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(),
                  c.beside == Beside::Nothing ? 0 : 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunDirectoryChoice,
    ::testing::Values(
        ChoiceCase{"xdgSetProgramFolderWritable", Xdg::Data, Beside::Nothing, false,
                   Expect::XdgData},
        ChoiceCase{"xdgUnset", Xdg::Unset, Beside::Nothing, false, Expect::HomeDefault},
        ChoiceCase{"xdgRelativeIsIgnored", Xdg::Relative, Beside::Nothing, false,
                   Expect::HomeDefault},
        ChoiceCase{"xdgCannotBeMade", Xdg::UnderAFile, Beside::Nothing, false, Expect::HomeDefault},
        ChoiceCase{"xdgFolderOfAnotherUser", Xdg::OtherUsersFolder, Beside::Nothing, false,
                   Expect::HomeDefault},
        ChoiceCase{"portableMarker", Xdg::Data, Beside::Portable, false, Expect::ProgramFolder},
        ChoiceCase{"configIniBesideTheProgram", Xdg::Data, Beside::ConfigIni, false,
                   Expect::ProgramFolder},
        ChoiceCase{"aFolderNamedPortableIsNoMarker", Xdg::Data, Beside::PortableFolder, false,
                   Expect::XdgData},
        ChoiceCase{"homeOptionBeatsPortable", Xdg::Data, Beside::Portable, true,
                   Expect::HomeOption},
        ChoiceCase{"homeOptionBeatsXdg", Xdg::Data, Beside::Nothing, true, Expect::HomeOption}),
    [](const auto& info) { return std::string(info.param.name); });

// An existing data folder keeps the mode its owner gave it.
TEST_F(ScratchEnvironment, ExistingRunDirectoryIsUsedAsItIs)
{
    ASSERT_TRUE(QDir().mkpath(path("data/Orvalo")));
    ASSERT_EQ(chmod(QFile::encodeName(path("data/Orvalo")).constData(), 0750), 0);
    qputenv("XDG_DATA_HOME", path("data").toUtf8());
    EXPECT_EQ(resolveRunDirectory({}, path("program")), path("data/Orvalo"));
    EXPECT_EQ(modeOf(path("data/Orvalo")), 0750);
}

// The updater's folder and file: who may change them decides whether it runs.
enum class Owner { Me, Nobody };

struct UpdaterCase {
    const char* name;
    int folderMode;
    int fileMode; // 0: no file; -1: a folder of that name
    Owner folderOwner;
    Owner fileOwner;
    bool usable; // for root; for any other user no folder of theirs is
};

void PrintTo(const UpdaterCase& c, std::ostream* os)
{
    *os << c.name;
}

class UpdaterLocation : public ::testing::TestWithParam<UpdaterCase> {};

TEST_P(UpdaterLocation, OnlyAFolderThatOnlyRootMayChange)
{
    const UpdaterCase& c = GetParam();
    const bool root = geteuid() == 0;
    if (!root && (c.folderOwner == Owner::Nobody || c.fileOwner == Owner::Nobody))
        GTEST_SKIP() << "giving files to another user needs root";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath("program");
    const QString mark = dir.filePath("updater-ran");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString updater = updaterPath(folder);
    EXPECT_EQ(updater, folder + "/AutoUpdate");
    if (c.fileMode == -1) {
        ASSERT_TRUE(QDir().mkpath(updater));
    } else if (c.fileMode != 0) {
        writeFile(updater, "#!/bin/sh\necho \"$1\" > '" + mark.toUtf8() + "'\n");
        ASSERT_EQ(chmod(QFile::encodeName(updater).constData(), mode_t(c.fileMode)), 0);
        if (c.fileOwner == Owner::Nobody) {
            ASSERT_EQ(chown(QFile::encodeName(updater).constData(), kNobody, kNobody), 0);
        }
    }
    ASSERT_EQ(chmod(QFile::encodeName(folder).constData(), mode_t(c.folderMode)), 0);
    if (c.folderOwner == Owner::Nobody) {
        ASSERT_EQ(chown(QFile::encodeName(folder).constData(), kNobody, kNobody), 0);
    }

    const bool expected = c.usable && root;
    EXPECT_EQ(updaterUsable(folder), expected);
    EXPECT_EQ(startUpdater(folder, "https://h/"), expected);
    if (expected) {
        for (int i = 0; i < 200 && !QFileInfo(mark).size(); ++i)
            usleep(25000); // the detached updater writes its mark
        QFile ran(mark);
        ASSERT_TRUE(ran.open(QIODevice::ReadOnly));
        EXPECT_EQ(ran.readAll(), "https://h/\n");
    }
    chmod(QFile::encodeName(folder).constData(), 0700); // so the scratch folder can go
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpdaterLocation,
    ::testing::Values(
        UpdaterCase{"rootOnly", 0755, 0755, Owner::Me, Owner::Me, true},
        UpdaterCase{"missing", 0755, 0, Owner::Me, Owner::Me, false},
        UpdaterCase{"aFolder", 0755, -1, Owner::Me, Owner::Me, false},
        UpdaterCase{"notExecutable", 0755, 0644, Owner::Me, Owner::Me, false},
        UpdaterCase{"folderWritableByAll", 0777, 0755, Owner::Me, Owner::Me, false},
        UpdaterCase{"folderWritableByGroup", 0775, 0755, Owner::Me, Owner::Me, false},
        UpdaterCase{"stickyFolderWritableByAll", 01777, 0755, Owner::Me, Owner::Me, false},
        UpdaterCase{"fileWritableByAll", 0755, 0757, Owner::Me, Owner::Me, false},
        UpdaterCase{"folderOfAnotherUser", 0755, 0755, Owner::Nobody, Owner::Me, false},
        UpdaterCase{"fileOfAnotherUser", 0755, 0755, Owner::Me, Owner::Nobody, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A link beside the program to an updater elsewhere counts only when both
// places pass.
TEST(UpdaterLocationLinks, LinkedUpdaterNeedsBothFoldersSafe)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root has a folder that passes";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"program", "elsewhere"})
        ASSERT_TRUE(QDir(dir.path()).mkdir(name));
    const QString target = dir.filePath("elsewhere/AutoUpdate");
    writeFile(target, "#!/bin/sh\n");
    ASSERT_EQ(chmod(QFile::encodeName(target).constData(), 0755), 0);
    ASSERT_TRUE(QFile::link(target, dir.filePath("program/AutoUpdate")));
    EXPECT_TRUE(updaterUsable(dir.filePath("program")));
    ASSERT_EQ(chmod(QFile::encodeName(dir.filePath("elsewhere")).constData(), 0777), 0);
    EXPECT_FALSE(updaterUsable(dir.filePath("program")));
    ASSERT_EQ(chmod(QFile::encodeName(dir.filePath("elsewhere")).constData(), 0755), 0);
    ASSERT_EQ(chmod(QFile::encodeName(dir.filePath("program")).constData(), 0777), 0);
    EXPECT_FALSE(updaterUsable(dir.filePath("program")));
}

} // namespace
