// The three conversion operations on real files in a scratch folder: what
// they write, the result codes, and that a failure leaves no file behind.
#include "convert/imageconverter.h"
#include "testimages.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <gtest/gtest.h>
#include <jpeglib.h> // after cstdio, which it needs
#include <thread>
#include <unistd.h>

using namespace orvalo;
using namespace orvalo::test;

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class Converter : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_picture = patternImage(97, 61);
        ASSERT_TRUE(m_picture.save(path("source.png"), "PNG"));
    }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QStringList files() const { return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir m_dir;
    QImage m_picture;
};

// ------------------------------------------------------------------ JPG

TEST_F(Converter, JpgCarriesTheQualitysTablesAndOptimisedHuffmanCodes)
{
    for (int quality : {30, 75, 100}) {
        SCOPED_TRACE(quality);
        const QString target = path(QStringLiteral("q%1.jpg").arg(quality));
        JpegSettings settings;
        settings.quality = quality;
        const ConvertResult result = ConvertToJpg(path("source.png"), target, settings);
        ASSERT_EQ(result.code, kConvertOk) << result.error.text.toStdString();
        const QByteArray file = readAll(target);
        const JpegTables written = readJpegTables(file);
        const JpegTables expected = libjpegDefaults(quality);
        EXPECT_EQ(written.components, 3);
        EXPECT_EQ(written.colourSpace, int(JCS_YCbCr));
        ASSERT_EQ(written.quantisation.size(), 2u);
        EXPECT_EQ(written.quantisation, expected.quantisation);
        ASSERT_EQ(written.huffmanBits.size(), 2u);
        EXPECT_NE(written.huffmanBits[0], expected.huffmanBits[0]);
        EXPECT_NE(written.huffmanBits[1], expected.huffmanBits[1]);
        // The same coefficients as any libjpeg writer at that quality: the
        // Huffman codes change the size, not the picture.
        QByteArray reference;
        QBuffer buffer(&reference);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(m_picture.save(&buffer, "JPEG", quality));
        EXPECT_LT(file.size(), reference.size());
        EXPECT_EQ(maxDifference(QImage::fromData(file), QImage::fromData(reference)), 0);
    }
}

TEST_F(Converter, GreyscaleJpgHasOneComponent)
{
    JpegSettings settings;
    settings.greyscale = true;
    ASSERT_TRUE(ConvertToJpg(path("source.png"), path("grey.jpg"), settings).ok());
    const JpegTables written = readJpegTables(readAll(path("grey.jpg")));
    EXPECT_EQ(written.components, 1);
    EXPECT_EQ(written.colourSpace, int(JCS_GRAYSCALE));
}

// ------------------------------------------------------------- PNG, BMP

TEST_F(Converter, PngIsTwentyFourBitColourAndLossless)
{
    ASSERT_TRUE(ConvertToPng(path("source.png"), path("out.png")).ok());
    const QByteArray file = readAll(path("out.png"));
    ASSERT_GE(file.size(), 33);
    EXPECT_EQ(file.mid(12, 4), QByteArray("IHDR"));
    EXPECT_EQ(int(quint8(file[24])), 8); // bits per sample
    EXPECT_EQ(int(quint8(file[25])), 2); // colour type: RGB
    EXPECT_EQ(maxDifference(QImage::fromData(file), m_picture), 0);
}

TEST_F(Converter, BmpIsTwentyFourBitAndPixelEqual)
{
    ASSERT_TRUE(ConvertToBmp(path("source.png"), path("out.bmp")).ok());
    const Bytes file = toBytes(readAll(path("out.bmp")));
    ASSERT_GE(file.size(), 54u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(file[28] | (file[29] << 8), 24);               // bits per pixel
    EXPECT_EQ(file[30] | file[31] | file[32] | file[33], 0); // no compression
    EXPECT_EQ(file.size(), 54u + std::size_t((97 * 3 + 3) / 4 * 4) * 61);
    EXPECT_EQ(maxDifference(QImage::fromData(toQByteArray(file)), m_picture), 0);
}

TEST_F(Converter, EverySourceFormatConverts)
{
    const QImage image = patternImage(40, 30);
    const auto palette = testPalette(16);
    const auto indices = testIndices(40, 30, 16);
    const struct {
        const char* name;
        QByteArray bytes;
        int tolerance;
    } sources[] = {
        {"a.bmp", toQByteArray(bmpFile(image, {"", 24, 0, false, 40, false}, {}, {})), 0},
        {"b.gif", toQByteArray(gifFile({40, 30, 0, 0, 40, 30, false, -1, false}, palette, indices)),
         0},
        {"c.ico",
         toQByteArray(icoFile(
             {{32, 32, 32,
               iconBitmap32(patternImage(32, 32).convertToFormat(QImage::Format_ARGB32))}})),
         0},
        {"d.png", QByteArray(), 0},
        {"e.jpg", QByteArray(), 1},
        {"f.jpg.bmp",
         toQByteArray(bmpFile(image, {"", 8, 1, false, 40, false}, testPalette(256),
                              testIndices(40, 30, 256))),
         0},
    };
    ASSERT_TRUE(image.save(path("d.png")));
    ASSERT_TRUE(image.save(path("e.jpg"), "JPEG", 90));
    for (const auto& source : sources) {
        SCOPED_TRACE(source.name);
        if (!source.bytes.isEmpty())
            writeAll(path(source.name), source.bytes);
        const QString target = path(QString::fromUtf8(source.name) + ".out.bmp");
        const ConvertResult result = ConvertToBmp(path(source.name), target);
        ASSERT_TRUE(result.ok()) << result.error.text.toStdString();
        const QImage expected = QImage::fromData(readAll(path(source.name)));
        ASSERT_FALSE(expected.isNull());
        EXPECT_LE(maxDifference(QImage::fromData(readAll(target)), expected), source.tolerance);
    }
}

TEST_F(Converter, TwentyFourBitBmpSourcesConvertAsTheirPicture)
{
    // Such files go to the writers without decoding; the result must be
    // what the decoded picture gives.
    const QImage picture = patternImage(97, 61);
    const struct {
        const char* name;
        bool topDown;
    } sources[] = {{"bottom-up.bmp", false}, {"top-down.bmp", true}};
    for (const auto& source : sources) {
        SCOPED_TRACE(source.name);
        writeAll(path(source.name),
                 toQByteArray(bmpFile(picture, {"", 24, 0, source.topDown, 40, false}, {}, {})));
        ASSERT_TRUE(ConvertToJpg(path(source.name), path("from-bmp.jpg"), {}).ok());
        ASSERT_TRUE(ConvertToJpg(path("source.png"), path("from-png.jpg"), {}).ok());
        EXPECT_EQ(readAll(path("from-bmp.jpg")), readAll(path("from-png.jpg")));
        ASSERT_TRUE(ConvertToPng(path(source.name), path("from-bmp.png")).ok());
        EXPECT_EQ(maxDifference(QImage(path("from-bmp.png")), picture), 0);
        ASSERT_TRUE(ConvertToBmp(path(source.name), path("from-bmp.bmp")).ok());
        EXPECT_EQ(maxDifference(QImage(path("from-bmp.bmp")), picture), 0);
    }
}

TEST_F(Converter, TransparencyIsLaidOverWhite)
{
    QImage clear(4, 2, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    clear.setPixel(0, 0, qRgba(255, 0, 0, 255));
    clear.setPixel(1, 0, qRgba(0, 0, 0, 128));
    ASSERT_TRUE(clear.save(path("clear.png")));
    ASSERT_TRUE(ConvertToBmp(path("clear.png"), path("clear.bmp")).ok());
    const QImage out = QImage::fromData(readAll(path("clear.bmp")));
    EXPECT_EQ(out.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(out.pixel(1, 0), qRgb(127, 127, 127));
    EXPECT_EQ(out.pixel(3, 1), qRgb(255, 255, 255));
}

// ------------------------------------------------------------- failures

TEST_F(Converter, FailuresReturnTheirCodeAndWriteNothing)
{
    writeAll(path("notes.txt"), "not a picture at all");
    QByteArray png = readAll(path("source.png"));
    writeAll(path("cut.png"), png.left(png.size() / 2));
    m_picture.save(path("whole.jpg"), "JPEG");
    const QByteArray jpeg = readAll(path("whole.jpg"));
    writeAll(path("cut.jpg"), jpeg.left(jpeg.size() * 2 / 3));
    QDir().mkdir(path("folder.png"));

    JpegSettings quality0;
    quality0.quality = 0;
    JpegSettings quality101;
    quality101.quality = 101;
    JpegSettings smoothing101;
    smoothing101.smoothing = 101;
    const QString target = path("target.jpg");
    const struct {
        const char* name;
        std::function<ConvertResult()> run;
        int code;
    } table[] = {
        {"missing source", [&] { return ConvertToJpg(path("none.png"), target, {}); },
         kConvertSourceUnreadable},
        {"folder as source", [&] { return ConvertToJpg(path("folder.png"), target, {}); },
         kConvertSourceUnreadable},
        {"text source", [&] { return ConvertToPng(path("notes.txt"), target); },
         kConvertSourceUnknown},
        {"cut png", [&] { return ConvertToBmp(path("cut.png"), target); }, kConvertSourceDamaged},
        {"cut jpeg", [&] { return ConvertToJpg(path("cut.jpg"), target, {}); },
         kConvertSourceDamaged},
        {"empty source", [&] { return ConvertToJpg(QString(), target, {}); }, kConvertBadArguments},
        {"empty target", [&] { return ConvertToBmp(path("source.png"), QString()); },
         kConvertBadArguments},
        {"quality 0", [&] { return ConvertToJpg(path("source.png"), target, quality0); },
         kConvertBadArguments},
        {"quality 101", [&] { return ConvertToJpg(path("source.png"), target, quality101); },
         kConvertBadArguments},
        {"smoothing 101", [&] { return ConvertToJpg(path("source.png"), target, smoothing101); },
         kConvertBadArguments},
        {"32-bit png", [&] { return ConvertToPng(path("source.png"), target, 32); },
         kConvertBadArguments},
    };
    const QStringList before = files();
    for (const auto& row : table) {
        const ConvertResult result = row.run();
        EXPECT_EQ(result.code, row.code) << row.name;
        EXPECT_FALSE(result.error.text.isEmpty()) << row.name;
        EXPECT_EQ(files(), before) << row.name;
    }
}

TEST_F(Converter, FailedConversionKeepsTheOldTarget)
{
    writeAll(path("keep.bmp"), "old contents");
    writeAll(path("bad.gif"), "GIF89a broken");
    EXPECT_EQ(ConvertToBmp(path("bad.gif"), path("keep.bmp")).code, kConvertSourceDamaged);
    EXPECT_EQ(readAll(path("keep.bmp")), QByteArray("old contents"));
    // A successful one replaces it.
    ASSERT_TRUE(ConvertToBmp(path("source.png"), path("keep.bmp")).ok());
    EXPECT_FALSE(QImage::fromData(readAll(path("keep.bmp"))).isNull());
}

TEST_F(Converter, UnwritableTargetFolderGivesMinusFour)
{
    QStringList targets = {QStringLiteral("/proc/self/orvalo-convert.jpg"),
                           path("no such folder/a.jpg")};
    QDir().mkdir(path("locked"));
    QFile::setPermissions(path("locked"), QFile::ReadOwner | QFile::ExeOwner);
    if (geteuid() != 0) // the superuser writes into read-only folders anyway
        targets << path("locked/a.jpg");
    for (const QString& target : targets) {
        const ConvertResult result = ConvertToJpg(path("source.png"), target, {});
        EXPECT_EQ(result.code, kConvertTargetUnwritable) << target.toStdString();
        EXPECT_TRUE(result.error.text.contains(QStringLiteral("无法保存"))) << target.toStdString();
        EXPECT_FALSE(QFileInfo::exists(target));
    }
    EXPECT_TRUE(QDir(path("locked")).entryList(QDir::Files | QDir::Hidden).isEmpty());
    QFile::setPermissions(path("locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(Converter, CancelledConversionWritesNothing)
{
    std::atomic<bool> cancel{true};
    EXPECT_EQ(ConvertToPng(path("source.png"), path("c.png"), 24, &cancel).code, kConvertCancelled);
    EXPECT_FALSE(QFileInfo::exists(path("c.png")));
}

// Called off while a large picture is being decoded: the conversion ends
// there with its cancelled code and writes nothing.
TEST_F(Converter, CalledOffDuringTheDecodingEndsIt)
{
    ASSERT_TRUE(patternImage(3000, 3000).save(path("large.png"), "PNG"));
    std::atomic<bool> cancel{false};
    std::atomic<bool> started{false};
    std::future<ConvertResult> job = std::async(std::launch::async, [&] {
        started = true;
        return ConvertToBmp(path("large.png"), path("large.bmp"), &cancel);
    });
    while (!started)
        std::this_thread::yield();
    cancel = true;
    // A bound against a hang only; the job ends long before.
    ASSERT_EQ(job.wait_for(std::chrono::minutes(2)), std::future_status::ready);
    const ConvertResult result = job.get();
    EXPECT_EQ(result.code, kConvertCancelled) << result.error.text.toStdString();
    EXPECT_EQ(result.error.code, ErrorCode::Cancelled);
    EXPECT_FALSE(QFileInfo::exists(path("large.bmp")));
}

// ------------------------------------------------------------- names

TEST(TargetNames, ExtensionAddedOnlyWhenMissing)
{
    const struct {
        const char* typed;
        TargetFormat format;
        const char* result;
    } table[] = {
        {"a", TargetFormat::Jpg, "a.jpg"},
        {"a.jpg", TargetFormat::Jpg, "a.jpg"},
        {"a.JPG", TargetFormat::Jpg, "a.JPG"},
        {"a.jpeg", TargetFormat::Jpg, "a.jpeg"},
        {"a.png", TargetFormat::Jpg, "a.png.jpg"},
        {"/x/photo.2024", TargetFormat::Png, "/x/photo.2024.png"},
        {"b.PNG", TargetFormat::Png, "b.PNG"},
        {"c.bmp", TargetFormat::Bmp, "c.bmp"},
        {"c.jpg", TargetFormat::Bmp, "c.jpg.bmp"},
        {"", TargetFormat::Bmp, ""},
    };
    for (const auto& row : table)
        EXPECT_EQ(withTargetExtension(QString::fromUtf8(row.typed), row.format),
                  QString::fromUtf8(row.result))
            << row.typed;
}

} // namespace
