// Runs the fuzz target over its kept corpus (and the legacy records when
// present), so that every finding once fixed stays fixed.
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// Each fuzz target replays its own corpus folder under tests/fuzz.
#ifndef ORVALO_FUZZ_CORPUS
#define ORVALO_FUZZ_CORPUS "corpus"
#define ORVALO_FUZZ_SUITE RecordFuzzCorpus
#endif

TEST(ORVALO_FUZZ_SUITE, RunsCleanly)
{
    const QDir corpus(QStringLiteral(ORVALO_SOURCE_DIR "/tests/fuzz/" ORVALO_FUZZ_CORPUS));
    const QStringList names = corpus.entryList(QDir::Files);
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        QFile file(corpus.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                         std::size_t(bytes.size())),
                  0);
    }
}
