// Running a test over a disk that stalls or fills up (slowdisk.c, loaded
// with LD_PRELOAD): the test runs itself again in a child process with the
// library preloaded over a fresh store folder, and the child does the work.
//
//     if (!test::SlowDisk::inChild())
//         return; // the parent: the child ran the test and passed
//     ... the test, with test::SlowDisk's folder and switches ...
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace orvalo::test {

struct SlowDisk {
    // True in the child; in the parent, runs the current test in a child with
    // SLOWDISK_LIBRARY preloaded, checks that it passed, and answers false.
    static bool inChild()
    {
        if (qEnvironmentVariableIsSet("SLOWDISK_PREFIX"))
            return true;
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        QTemporaryDir stores;
        QTemporaryDir controls;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LD_PRELOAD", SLOWDISK_LIBRARY);
        // A sanitized build wants its runtime first; the library comes first.
        const QString asan = env.value("ASAN_OPTIONS");
        env.insert("ASAN_OPTIONS",
                   (asan.isEmpty() ? QString() : asan + ':') + "verify_asan_link_order=0");
        env.insert("SLOWDISK_PREFIX", QDir(stores.path()).canonicalPath() + '/');
        env.insert("SLOWDISK_BLOCK", controls.filePath("stall"));
        env.insert("SLOWDISK_FAIL", controls.filePath("full"));
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=%1.%2").arg(info->test_suite_name(), info->name())});
        const bool ended = child.waitForFinished(180000);
        if (!ended) {
            QFile::remove(controls.filePath("stall"));
            child.kill();
        }
        child.waitForFinished();
        const std::string output = child.readAll().toStdString();
        EXPECT_TRUE(ended) << "the child hung:\n" << output;
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
        EXPECT_EQ(child.exitCode(), 0) << output;
        EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
        return false;
    }

    // The child's store folder (ends in '/').
    static QString folder() { return qEnvironmentVariable("SLOWDISK_PREFIX"); }
    static QString stallFile() { return qEnvironmentVariable("SLOWDISK_BLOCK"); }

    // Writes under the folder wait from now until release().
    static bool stall()
    {
        QFile::remove(stallFile() + ".held");
        QFile file(stallFile());
        return file.open(QIODevice::WriteOnly);
    }
    static void release() { QFile::remove(stallFile()); }
    static bool stalled() { return QFile::exists(stallFile()); }
    // Whether a write has been held since stall().
    static bool held() { return QFile::exists(stallFile() + ".held"); }

    // Writes under the folder fail as on a full disk until emptied.
    static bool fill()
    {
        QFile file(qEnvironmentVariable("SLOWDISK_FAIL"));
        return file.open(QIODevice::WriteOnly);
    }
    static void empty() { QFile::remove(qEnvironmentVariable("SLOWDISK_FAIL")); }
};

} // namespace orvalo::test
