// FFmpeg's on-demand entry points (src/app/ondemand): this test program is
// linked like `orvalo`, without FFmpeg's libraries, so each case (a process
// of its own under ctest) starts with them unopened.
#include "app/medialibraries.h"
#include "app/ondemand/ondemand.h"

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/bprint.h>
#include <libavutil/mathematics.h>
#include <libavutil/rational.h>
}

#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

using namespace orvalo;

namespace {

bool mapped(const char* library)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

// Every function with an entry point is in the library the entry point
// names (the table is written from the libraries found at build time; this
// checks them against those found at run time).
TEST(OnDemandEntryPoints, EveryOneResolves)
{
    EXPECT_FALSE(mapped("libavcodec.so"));
    const std::vector<std::string> missing = ondemand::resolveAll();
    EXPECT_TRUE(missing.empty()) << missing.size() << " missing, first: " << missing.front();
    EXPECT_TRUE(mapped("libavcodec.so"));
    EXPECT_GT(ondemand::kFunctionCount, 1000u); // all of FFmpeg's functions, not a chosen few
}

TEST(OnDemandEntryPoints, TheTableNamesTheLibrariesTheLoaderOpens)
{
    const std::vector<std::string> names = ffmpegLibraryNames();
    ASSERT_EQ(names.size(), ondemand::kLibraryCount);
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(names[i], ondemand::kLibraries[i]);
}

// The first call goes through the entry point's first-call path, which
// must hand the caller's arguments on untouched: integers, a double (in a
// vector register), structures passed in registers, and a variadic call
// (whose vector-register count is in %al).
TEST(OnDemandEntryPoints, FirstCallsKeepTheirArguments)
{
    ASSERT_FALSE(mapped("libavutil.so"));
    EXPECT_EQ(avutil_version(), unsigned(LIBAVUTIL_VERSION_INT));
    EXPECT_TRUE(mapped("libavutil.so"));

    const AVRational half = av_d2q(0.5, 100);
    EXPECT_EQ(half.num, 1);
    EXPECT_EQ(half.den, 2);
    EXPECT_EQ(av_rescale_q(90000, AVRational{1, 90000}, AVRational{1, 1000}), 1000);
    EXPECT_EQ(av_gcd(1071, 462), 21);

    AVBPrint text;
    av_bprint_init(&text, 0, AV_BPRINT_SIZE_UNLIMITED);
    av_bprintf(&text, "%d %.2f %s %.1f", 42, 2.25, "x", -1.5);
    EXPECT_STREQ(text.str, "42 2.25 x -1.5");
    av_bprint_finalize(&text, nullptr);
}

// Threads that make the same first call at once all get the function.
TEST(OnDemandEntryPoints, FirstCallsFromManyThreadsAtOnce)
{
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    std::vector<int64_t> results(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            ++ready;
            while (ready < kThreads) {
            }
            results[i] = av_rescale(i + 1, 3, 1);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < kThreads; ++i)
        EXPECT_EQ(results[i], (i + 1) * 3);
}

// A set that cannot be opened says which library and why, and answers the
// same without trying again.
TEST(LibrarySet, FailureNamesTheLibrary)
{
    struct Case {
        std::vector<std::string> names;
        const char* named; // in failure()
    };
    const Case cases[] = {
        {{"liborvalo-missing.so.1"}, "liborvalo-missing.so.1"},
        {{"libz.so.1", "liborvalo-missing.so.2", "libm.so.6"}, "liborvalo-missing.so.2"},
    };
    for (const Case& c : cases) {
        LibrarySet set(c.names);
        EXPECT_FALSE(set.load());
        EXPECT_FALSE(set.loaded());
        EXPECT_TRUE(set.failure().contains(QString::fromLatin1(c.named)))
            << set.failure().toStdString();
        EXPECT_FALSE(set.load());
        EXPECT_EQ(set.handle(0), nullptr);
    }
    LibrarySet good({"libz.so.1"});
    EXPECT_TRUE(good.load());
    EXPECT_TRUE(good.failure().isEmpty());
    EXPECT_NE(good.handle(0), nullptr);
    EXPECT_TRUE(ffmpegMissingText(QStringLiteral("x.so")).contains(QStringLiteral("FFmpeg")));
}

} // namespace
