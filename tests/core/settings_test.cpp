// LoadSettings on real Config.ini files in a scratch run directory.
#include "core/appstate.h"
#include "core/gbk.h"
#include "core/inifile.h"
#include "core/settings.h"
#include "platform/machineid.h"
#include "skin/skinengine.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

using namespace orvalo;

namespace {

QStringList keysInOrder(const QByteArray& file)
{
    QStringList keys;
    QString section;
    for (const QString& line : fromGbk(file).split("\r\n", Qt::SkipEmptyParts)) {
        if (line.startsWith('['))
            section = line.mid(1, line.size() - 2);
        else
            keys << section + '/' + line.section('=', 0, 0);
    }
    return keys;
}

class LoadSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        useRunDirectory(m_dir.path());
        m_tag = MachineTag(MachineId());
    }
    void TearDown() override { SaveStartSettings(); } // nothing left waiting for the next test
    void useRunDirectory(const QString& dir)
    {
        AppState& state = appState();
        state.runDirectory = dir;
        state.settingsPath = dir + "/Config.ini";
        state.promotionRunThreshold = 1000;
    }
    QByteArray configBytes() const
    {
        QFile f(appState().settingsPath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A settings file of this computer with the given lines after the tag.
    void writeOwnConfig(const QString& rest)
    {
        QFile f(appState().settingsPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(toGbk("[软件标识]\r\nUid=" + m_tag + "\r\n" + rest));
    }
    QString read(const char* section, const char* key)
    {
        return iniRead(appState().settingsPath, QString::fromUtf8(section), key, "<missing>");
    }

    QTemporaryDir m_dir;
    QString m_tag;
    SkinEngine m_engine;
};

TEST_F(LoadSettingsTest, FirstStartWritesTheThirteenKeysInOrderInGbk)
{
    LoadSettings(nullptr);
    EXPECT_TRUE(QDir(m_dir.filePath("Photo")).exists());
    EXPECT_TRUE(QDir(m_dir.filePath("Video")).exists());
    EXPECT_EQ(appState().runCount, 1);
    // Until the save (after the first paint) the fresh values are read from
    // memory, and the file is not there yet.
    EXPECT_FALSE(QFile::exists(appState().settingsPath));
    for (const SettingEntry& e : freshInstallationSettings(m_dir.path(), m_tag))
        EXPECT_EQ(ReadSetting(e.section, e.key), e.value) << e.key.toStdString();

    SaveStartSettings();
    const QByteArray file = configBytes();
    EXPECT_TRUE(file.contains(toGbk(QStringLiteral("[监控防盗]"))));
    EXPECT_FALSE(file.contains(QStringLiteral("[监控防盗]").toUtf8()));
    const QStringList expected = {
        "软件标识/Uid",   "软件皮肤/Skin", "运行次数/Num",      "隐藏图标/On",   "存储路径/Photo",
        "存储路径/Video", "监控防盗/报警", "监控防盗/报警间隔", "监控防盗/总数", "监控防盗/间隔",
        "监控防盗/来源",  "监控防盗/质量", "监控防盗/空间"};
    EXPECT_EQ(keysInOrder(file), expected);
    for (const SettingEntry& e : freshInstallationSettings(m_dir.path(), m_tag))
        EXPECT_EQ(iniRead(appState().settingsPath, e.section, e.key), e.value)
            << e.key.toStdString();
    EXPECT_EQ(read("监控防盗", "报警"), QStringLiteral("1|1|1|1|1|1|"));
    EXPECT_EQ(appState().photoFolder, m_dir.path() + "/Photo/");
    EXPECT_EQ(appState().videoFolder, m_dir.path() + "/Video/");
    EXPECT_EQ(appState().hideIconOption, QStringLiteral("否"));
}

// Files saved into the folder (a save writes a new file and links or
// renames it into place), counted from the kernel's notices.
class SavesInFolder {
public:
    explicit SavesInFolder(const QString& dir)
    {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0)
            inotify_add_watch(m_fd, QFile::encodeName(dir).constData(), IN_MOVED_TO | IN_CREATE);
    }
    ~SavesInFolder()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    bool valid() const { return m_fd >= 0; }
    // The saves of `name` notified so far.
    int count(const QByteArray& name)
    {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && name == event->name)
                    ++m_saves;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return m_saves;
    }

private:
    int m_fd = -1;
    int m_saves = 0;
};

// A first start saves the fresh file once, not once for each of its keys.
TEST_F(LoadSettingsTest, FirstStartSavesTheFileOnce)
{
    SavesInFolder saves(m_dir.path());
    ASSERT_TRUE(saves.valid());
    LoadSettings(nullptr);
    EXPECT_EQ(saves.count("Config.ini"), 0); // nothing waits for the disk before the paint
    SaveStartSettings(); // as after the first paint: the count is in the fresh file
    EXPECT_EQ(keysInOrder(configBytes()).size(), 13);
    EXPECT_EQ(saves.count("Config.ini"), 1);
}

TEST_F(LoadSettingsTest, SecondStartChangesOnlyTheRunCount)
{
    LoadSettings(nullptr);
    SaveStartSettings(); // the fresh file holds it already
    QByteArray first = configBytes();
    LoadSettings(nullptr);
    EXPECT_EQ(appState().runCount, 2);
    EXPECT_EQ(read("运行次数", "Num"), QStringLiteral("1")); // not saved yet
    SaveStartSettings();
    EXPECT_EQ(read("运行次数", "Num"), QStringLiteral("2"));
    QByteArray second = configBytes();
    first.replace("Num=1", "Num=2");
    EXPECT_EQ(second, first);
}

TEST_F(LoadSettingsTest, ForeignFileIsResetToFreshValuesKeepingOtherLines)
{
    QFile f(appState().settingsPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(toGbk(
        QStringLiteral("[软件标识]\r\nUid=SOMEONEELSE\r\n[运行次数]\r\nNum=57\r\n"
                       "[软件皮肤]\r\nSkin=255\r\n[监控防盗]\r\n空间=9000\r\n[其他]\r\na=b\r\n")));
    f.close();
    LoadSettings(nullptr);
    EXPECT_EQ(appState().runCount, 1);
    EXPECT_EQ(ReadSetting("监控防盗", "空间"), QStringLiteral("600")); // fresh, not saved yet
    EXPECT_EQ(read("监控防盗", "空间"), QStringLiteral("9000"));
    SaveStartSettings();
    for (const SettingEntry& e : freshInstallationSettings(m_dir.path(), m_tag))
        EXPECT_EQ(iniRead(appState().settingsPath, e.section, e.key), e.value)
            << e.key.toStdString();
    EXPECT_EQ(read("其他", "a"), QStringLiteral("b"));
    EXPECT_EQ(appState().freeSpaceThreshold, 600);
}

// A setting written before the fresh ones are saved (nothing does so before
// the first paint today) is kept: the fresh settings are saved first.
TEST_F(LoadSettingsTest, AWriteBeforeTheFreshSaveIsKept)
{
    LoadSettings(nullptr);
    WriteSetting("存储路径", "Photo", "/elsewhere");
    EXPECT_EQ(read("存储路径", "Photo"), QStringLiteral("/elsewhere"));
    EXPECT_EQ(read("监控防盗", "空间"), QStringLiteral("600"));
    SaveStartSettings();
    EXPECT_EQ(read("存储路径", "Photo"), QStringLiteral("/elsewhere"));
    EXPECT_EQ(keysInOrder(configBytes()).size(), 13);
}

// Files of this computer, each with one thing to look at after the start.
struct OwnFileCase {
    const char* name;
    const char* lines;
    std::function<void(const SkinEngine&)> check;
};

void PrintTo(const OwnFileCase& c, std::ostream* os)
{
    *os << c.name;
}

class OwnFileTest : public LoadSettingsTest, public ::testing::WithParamInterface<OwnFileCase> {};

TEST_P(OwnFileTest, IsReadAsDescribed)
{
    writeOwnConfig(QString::fromUtf8(GetParam().lines));
    LoadSettings(nullptr);
    GetParam().check(m_engine);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OwnFileTest,
    ::testing::Values(
        OwnFileCase{"NumNotANumber", "[运行次数]\r\nNum=abc\r\n",
                    [](const SkinEngine&) { EXPECT_EQ(appState().runCount, 1); }},
        OwnFileCase{"NumLeadingDigits", "[运行次数]\r\nNum=41x\r\n",
                    [](const SkinEngine&) { EXPECT_EQ(appState().runCount, 42); }},
        OwnFileCase{"SkinColour", "[软件皮肤]\r\nSkin=255\r\n",
                    [](const SkinEngine& e) {
                        EXPECT_EQ(e.baseColour(), 255u);
                        EXPECT_TRUE(e.skinPicture().isEmpty());
                        EXPECT_EQ(e.accentColour(), SkinEngine::kDefaultAccent);
                    }},
        OwnFileCase{"SkinNeitherPathNorNumber", "[软件皮肤]\r\nSkin=blue\r\n",
                    [](const SkinEngine& e) { EXPECT_EQ(e.baseColour(), 0u); }},
        OwnFileCase{"SkinMissingPicture", "[软件皮肤]\r\nSkin=/nonexistent/skin.jpg\r\n",
                    [](const SkinEngine& e) { EXPECT_TRUE(e.skinPicture().isEmpty()); }},
        OwnFileCase{"SkinWindowsPathHere", "[软件皮肤]\r\nSkin=C:\\skins\\a.jpg\r\n",
                    [](const SkinEngine& e) { EXPECT_TRUE(e.skinPicture().isEmpty()); }},
        OwnFileCase{"EmptyPhotoFolder", "[存储路径]\r\nPhoto=\r\nVideo=/v\r\n",
                    [](const SkinEngine&) {
                        EXPECT_EQ(appState().photoFolder, QStringLiteral("/"));
                        EXPECT_EQ(appState().videoFolder, QStringLiteral("/v/"));
                    }},
        OwnFileCase{"MissingSpace", "[运行次数]\r\nNum=3\r\n",
                    [](const SkinEngine&) { EXPECT_EQ(appState().freeSpaceThreshold, 600); }},
        OwnFileCase{"SpaceGiven", "[监控防盗]\r\n空间=1200\r\n",
                    [](const SkinEngine&) { EXPECT_EQ(appState().freeSpaceThreshold, 1200); }},
        OwnFileCase{
            "HideIcon", "[隐藏图标]\r\nOn=是\r\n",
            [](const SkinEngine&) { EXPECT_EQ(appState().hideIconOption, QStringLiteral("是")); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoadSettingsTest, SkinPictureThatExistsIsApplied)
{
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(QColor(10, 20, 200));
    const QString path = m_dir.filePath("skin.png");
    ASSERT_TRUE(picture.save(path));
    writeOwnConfig("[软件皮肤]\r\nSkin=" + path + "\r\n");
    LoadSettings(nullptr);
    EXPECT_FALSE(m_engine.skinPicture().isEmpty());
    EXPECT_EQ(m_engine.pictureMode(), int(Stretched));
    EXPECT_EQ(m_engine.baseColour(), 10u | (20u << 8) | (200u << 16));
}

TEST_F(LoadSettingsTest, UnwritableRunDirectoryKeepsCountingOne)
{
    // A run directory below a regular file cannot be written by anyone.
    QFile blocker(m_dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    useRunDirectory(m_dir.filePath("file/run"));
    for (int start = 0; start < 2; ++start) {
        LoadSettings(nullptr);
        EXPECT_EQ(appState().runCount, 1);
        SaveStartSettings(); // after the first paint; the save fails
    }
    EXPECT_FALSE(QFile::exists(appState().settingsPath));
    EXPECT_EQ(appState().freeSpaceThreshold, 600);
}

} // namespace
