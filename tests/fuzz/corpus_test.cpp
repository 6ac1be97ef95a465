// Runs the fuzz target over its kept corpus (and the legacy records when
// present), so that every finding once fixed stays fixed. Targets whose
// inputs edit the legacy fixtures are skipped when those are not at hand.
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
#ifdef ORVALO_FUZZ_NEEDS_FIXTURES
// Targets whose inputs are edits of the legacy fixtures say whether those are here.
extern "C" bool orvaloJetFixturesPresent();
#endif

// Each fuzz target replays its own corpus folder under tests/fuzz.
#ifndef ORVALO_FUZZ_CORPUS
#define ORVALO_FUZZ_CORPUS "corpus"
#define ORVALO_FUZZ_SUITE RecordFuzzCorpus
#endif

TEST(ORVALO_FUZZ_SUITE, RunsCleanly)
{
#ifdef ORVALO_FUZZ_NEEDS_FIXTURES
    if (!orvaloJetFixturesPresent())
        GTEST_SKIP() << "legacy fixtures not present";
#endif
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
