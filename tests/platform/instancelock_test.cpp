// One copy per user and run directory.
#include "platform/instancelock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace orvalo;

namespace {

TEST(InstanceLock, OneHolderPerRunDirectory)
{
    QTemporaryDir a;
    QTemporaryDir b;
    InstanceLock first;
    ASSERT_TRUE(first.acquire(a.path()));
    EXPECT_EQ(first.path(), a.filePath(".orvalo.lock"));
    {
        InstanceLock second;
        EXPECT_FALSE(second.acquire(a.path())); // same folder: refused
        InstanceLock other;
        EXPECT_TRUE(other.acquire(b.path())); // another folder: its own copy
    }
    // Released with its holder.
    InstanceLock later;
    {
        InstanceLock gone;
        ASSERT_TRUE(gone.acquire(b.path()));
    }
    EXPECT_TRUE(later.acquire(b.path()));
}

// A read-only run directory locks a file named after it elsewhere, so two
// copies on one read-only folder still find each other.
TEST(InstanceLock, ReadOnlyRunDirectoryLocksElsewhere)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    QTemporaryDir dir;
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    InstanceLock first;
    ASSERT_TRUE(first.acquire(dir.path()));
    EXPECT_EQ(first.path(), InstanceLock::fallbackPath(dir.path()));
    InstanceLock second;
    EXPECT_FALSE(second.acquire(dir.path()));
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
}

TEST(InstanceLock, FallbackNamesDifferByFolder)
{
    EXPECT_NE(InstanceLock::fallbackPath("/srv/a"), InstanceLock::fallbackPath("/srv/b"));
    EXPECT_EQ(InstanceLock::fallbackPath("/srv/a"), InstanceLock::fallbackPath("/srv/a/"));
}

} // namespace
