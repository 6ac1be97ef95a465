// Sound output heard on the sound server: a null sink's monitor records what
// the program plays.
#include "platform/pluginfile.h"
#include "platform/soundfileplayer.h"
#include "platform/soundoutput.h"
#include "support/soundlistener.h"
#include "support/testwaits.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>
#include <functional>
#include <gtest/gtest.h>

#include <future>
#include <memory>

using namespace orvalo;
using orvalo::test::loudestHeard;
using orvalo::test::waitUntil;

namespace {

QByteArray resourceFile(const char* name)
{
    QFile f(QStringLiteral(ORVALO_SOURCE_DIR "/resources/sounds/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray wavHeaderless(int rate, int channels, int bits, const QByteArray& samples)
{
    QByteArray out = "RIFF" + QByteArray(4, 0) + "WAVEfmt ";
    auto put32 = [&](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    };
    auto put16 = [&](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        out.append(b, 2);
    };
    put32(16);
    put16(1);
    put16(quint16(channels));
    put32(quint32(rate));
    put32(quint32(rate * channels * bits / 8));
    put16(quint16(channels * bits / 8));
    put16(quint16(bits));
    out += "data";
    put32(quint32(samples.size()));
    return out + samples;
}

TEST(ParseWav, BuiltInSoundsHaveTheirFormats)
{
    const struct {
        const char* file;
        int rate, channels;
        PcmFormat::Sample sample;
        int bytes;
    } cases[] = {{"shutter.wav", 44100, 2, PcmFormat::Int16, 90000},
                 {"alarm1.wav", 11025, 1, PcmFormat::UInt8, 8125},
                 {"alarm2.wav", 11025, 1, PcmFormat::UInt8, 6225},
                 {"alarm3.wav", 11025, 1, PcmFormat::UInt8, 19904},
                 {"alarm4.wav", 22050, 1, PcmFormat::UInt8, 22040}};
    for (const auto& c : cases) {
        const auto sound = parseWav(resourceFile(c.file));
        ASSERT_TRUE(sound.has_value()) << c.file;
        EXPECT_EQ(sound->format.sampleRate, c.rate) << c.file;
        EXPECT_EQ(sound->format.channels, c.channels) << c.file;
        EXPECT_EQ(sound->format.sample, c.sample) << c.file;
        EXPECT_EQ(sound->samples.size(), c.bytes) << c.file;
    }
}

TEST(ParseWav, RefusesWhatItCannotPlay)
{
    const QByteArray good = wavHeaderless(8000, 1, 8, QByteArray(100, 'x'));
    ASSERT_TRUE(parseWav(good).has_value());
    QByteArray truncated = good.left(good.size() - 10);
    QByteArray float32 = wavHeaderless(8000, 1, 32, QByteArray(100, 0));
    QByteArray sixChannels = wavHeaderless(8000, 6, 16, QByteArray(120, 0));
    for (const QByteArray& bad : {QByteArray(), QByteArray("RIFF"), truncated, float32, sixChannels,
                                  QByteArray("RIFF\0\0\0\0WAVEdata\xff\xff\xff\x7f", 20)})
        EXPECT_FALSE(parseWav(bad).has_value());
}

class SoundServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("ORVALO_TEST_SINK"))
            GTEST_SKIP() << "needs the PulseAudio null sink of ./orvalo.sh test";
    }
    SoundOutput m_output;
};

TEST_F(SoundServerTest, BuiltInSoundsReachTheOutput)
{
    const int silence = loudestHeard([] {}, 600);
    EXPECT_GE(silence, 0) << "the recorder did not start";
    EXPECT_LT(silence, 200); // silence when nothing plays
    for (const char* name : {"shutter.wav", "alarm1.wav"}) {
        bool started = false;
        const int loudest =
            loudestHeard([&] { started = m_output.playWav(resourceFile(name)); }, 1500);
        EXPECT_TRUE(started) << name;
        EXPECT_GT(loudest, 3000) << name;
    }
}

// The player of sound files is the plugin orvalo-soundfile.so. Without it (not
// beside this test, and no folder given yet: these cases come before the
// first that plays a file, and ctest runs each case in a process of its own)
// or with a file of its name that is not a plugin, a sound file does not
// play, the reason is there to show in Chinese, and nothing else breaks.
TEST(SoundFilePlugin, MissingOrBrokenIsReportedNotACrash)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString wav = dir.filePath("alarm.wav");
    {
        QFile file(wav);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(resourceFile("alarm1.wav"));
    }
    QTemporaryDir brokenFolder;
    ASSERT_TRUE(brokenFolder.isValid());
    {
        QFile broken(brokenFolder.filePath(QString::fromLatin1(kSoundFilePluginName)));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("not a plugin");
    }
    const struct {
        const char* name;
        QString folder; // given to addPluginFolder first; empty: none
        const char* reasonHas;
    } cases[] = {{"missing", {}, "没有找到"},
                 {"broken", brokenFolder.path(), kSoundFilePluginName}};
    for (const auto& c : cases) {
        if (!c.folder.isEmpty())
            addPluginFolder(c.folder);
        SoundOutput output;
        EXPECT_FALSE(output.playFile(wav)) << c.name;
        EXPECT_FALSE(output.filePlaying()) << c.name;
        EXPECT_TRUE(output.fileFailure().startsWith(QStringLiteral("无法播放声音文件")))
            << c.name << output.fileFailure().toStdString();
        EXPECT_TRUE(output.fileFailure().contains(QString::fromUtf8(c.reasonHas)))
            << c.name << output.fileFailure().toStdString();
        // WAV images do not need the plugin.
        EXPECT_TRUE(output.playWav(resourceFile("alarm1.wav"))) << c.name;
    }
}

TEST_F(SoundServerTest, SoundFilePlaysOnceAndReportsItsEnd)
{
    // The plugin is built beside the program, not beside this test.
    addPluginFolder(QStringLiteral(ORVALO_BINARY_DIR));
    QTemporaryDir dir;
    const QString mp3 = dir.filePath("alarm.mp3");
    ASSERT_EQ(QProcess::execute("ffmpeg", {"-v", "error", "-f", "lavfi", "-i",
                                           "sine=frequency=700:duration=0.8", "-ac", "1", mp3}),
              0);
    EXPECT_FALSE(m_output.playFile(dir.filePath("missing.mp3")));
    bool playingAfterStart = false;
    const int loudest = loudestHeard(
        [&] {
            ASSERT_TRUE(m_output.playFile(mp3));
            playingAfterStart = m_output.filePlaying();
        },
        2500);
    EXPECT_TRUE(playingAfterStart);
    EXPECT_GT(loudest, 3000);
    EXPECT_FALSE(m_output.filePlaying()); // ended by itself
    EXPECT_TRUE(m_output.fileFailure().isEmpty()) << m_output.fileFailure().toStdString();
}

TEST_F(SoundServerTest, OverlappingSoundsAreAllHeardAndAllEnd)
{
    const QByteArray alarm = resourceFile("alarm1.wav");
    const int loudest = loudestHeard(
        [&] {
            for (int i = 0; i < 8; ++i)
                ASSERT_TRUE(m_output.playWav(alarm));
        },
        1500);
    EXPECT_GT(loudest, 3000);
    EXPECT_TRUE(waitUntil([&] { return m_output.wavPlaying() == 0; }, 10000))
        << m_output.wavPlaying() << " sounds never ended";
}

// PULSE_SERVER for one test; libpulse reads it when a sound first connects.
class SoundServerAddress {
public:
    explicit SoundServerAddress(const QByteArray& address)
        : m_old(qgetenv("PULSE_SERVER")), m_had(qEnvironmentVariableIsSet("PULSE_SERVER"))
    {
        qputenv("PULSE_SERVER", address);
    }
    ~SoundServerAddress()
    {
        if (m_had)
            qputenv("PULSE_SERVER", m_old);
        else
            qunsetenv("PULSE_SERVER");
    }

private:
    QByteArray m_old;
    bool m_had;
};

// A sound server that is not there, and one that takes the connection and
// never answers: playing returns at once, and closing the player never waits
// for the server.
TEST(SoundWithoutServer, NoServerPlaysNothingAndEnds)
{
    QTemporaryDir dir;
    const SoundServerAddress address("unix:" + QFile::encodeName(dir.filePath("none")));
    SoundOutput output;
    ASSERT_TRUE(output.playWav(resourceFile("alarm1.wav")));
    EXPECT_TRUE(waitUntil([&] { return output.wavPlaying() == 0; }, 10000));
}

TEST(SoundWithoutServer, ASilentServerNeverHoldsUpClosing)
{
    QTemporaryDir dir;
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(dir.filePath("silent")));
    const SoundServerAddress address("unix:" + QFile::encodeName(silent.fullServerName()));
    auto output = std::make_unique<SoundOutput>();
    ASSERT_TRUE(output->playWav(resourceFile("shutter.wav")));
    ASSERT_TRUE(silent.waitForNewConnection(10000)) << "the player never connected";
    EXPECT_EQ(output->wavPlaying(), 1);
    // Closed while the server has not answered; the bound is far above any
    // real close and far below libpulse's own time-outs.
    auto closed = std::async(std::launch::async, [&] { output.reset(); });
    EXPECT_EQ(closed.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "closing waited for a silent sound server";
}

} // namespace
