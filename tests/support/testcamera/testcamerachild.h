// Cases that need the test camera preloaded into this test executable.
//
// The camera must be in place before the program starts, so each such case
// runs twice: this process makes a rig and starts itself again for that one
// case with the test camera preloaded, then checks that the child passed;
// the child, finding the rig in its environment, does the work.
#pragma once

#include "support/testcamera/testcamerarig.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

namespace orvalo::test {

inline constexpr char kTestCameraRigVariable[] = "ORVALO_TESTCAMERA_RIG";

// Runs the current case again in a child process with `rig`'s cameras
// preloaded, and checks that it passed there.
inline void runCaseInChild(const TestCameraRig& rig)
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    QProcessEnvironment env = rig.environment();
    env.insert(kTestCameraRigVariable, rig.root());
    // In a sanitizer build the preloaded camera comes before the sanitizer's
    // runtime in the library list, which that runtime would refuse.
    const QString asan = env.value("ASAN_OPTIONS");
    env.insert("ASAN_OPTIONS",
               (asan.isEmpty() ? QString() : asan + ':') + "verify_asan_link_order=0");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=%1.%2").arg(info->test_suite_name(), info->name())});
    const ProcessResult r = TestCameraRig::finish(&child, 120000);
    ASSERT_TRUE(r.finished) << r.output.toStdString();
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains("[  PASSED  ] 1 test")) << r.output.toStdString();
}

inline void runWithTestCamera(void (*body)(const TestCameraRig&))
{
    if (qEnvironmentVariableIsSet(kTestCameraRigVariable)) {
        body(TestCameraRig::attach(qEnvironmentVariable(kTestCameraRigVariable)));
        return;
    }
    const TestCameraRig rig;
    ASSERT_TRUE(rig.valid());
    runCaseInChild(rig);
}

} // namespace orvalo::test

// TESTCAMERA_TEST(Suite, Name) { ... uses `rig` ... }: a case whose body runs
// with the test camera preloaded.
#define TESTCAMERA_TEST(suite, name)                                                               \
    void suite##name##Body(const orvalo::test::TestCameraRig& rig);                                \
    TEST(suite, name)                                                                              \
    {                                                                                              \
        orvalo::test::runWithTestCamera(&suite##name##Body);                                       \
    }                                                                                              \
    void suite##name##Body([[maybe_unused]] const orvalo::test::TestCameraRig& rig)
