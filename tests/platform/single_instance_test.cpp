// The single-instance channel: the first copy claims it, a second is told to end and its raise
// request reaches the first once; the channel refuses folders others can enter.

#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

namespace {

class InstanceTest : public ::testing::Test {
protected:
    std::filesystem::path folder;
    void SetUp() override
    {
        folder =
            std::filesystem::temp_directory_path() / ("tsz_instance_" + std::to_string(getpid()));
        std::filesystem::remove_all(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Connects to the first copy's socket as a stranger would and sends `bytes`.
    void send(const std::string &socketPath, const std::string &bytes)
    {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
        if (!bytes.empty()) {
            ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        }
        close(fd);
    }
};

TEST_F(InstanceTest, SecondCopyRaisesTheFirstAndEnds)
{
    InstanceChannel first, second, otherGame;
    ASSERT_EQ(platformInstanceClaim(first, "game A", folder.string()), InstanceClaim::First);
    struct stat st;
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "made private";
    EXPECT_FALSE(platformInstanceRaiseRequested(first)) << "nobody asked yet";

    EXPECT_EQ(platformInstanceClaim(second, "game A", folder.string()), InstanceClaim::Other);
    EXPECT_TRUE(platformInstanceRaiseRequested(first));
    EXPECT_FALSE(platformInstanceRaiseRequested(first)) << "one request, one raise";

    // Another game runs beside it.
    EXPECT_EQ(platformInstanceClaim(otherGame, "game B", folder.string()), InstanceClaim::First);
    EXPECT_FALSE(platformInstanceRaiseRequested(first));

    // Anything but the request byte raises nothing; a silent connection is dropped later.
    std::string socketPath = first.socketPath;
    send(socketPath, "X");
    send(socketPath, "");
    EXPECT_FALSE(platformInstanceRaiseRequested(first));
    EXPECT_FALSE(platformInstanceRaiseRequested(first));
    send(socketPath, "R");
    EXPECT_TRUE(platformInstanceRaiseRequested(first));

    // When the first copy ends, the next one takes over.
    platformInstanceRelease(first);
    EXPECT_FALSE(std::filesystem::exists(socketPath));
    EXPECT_EQ(platformInstanceClaim(second, "game A", folder.string()), InstanceClaim::First);
    platformInstanceRelease(second);
    platformInstanceRelease(otherGame);
}

TEST_F(InstanceTest, FoldersOpenToOthersAreRefused)
{
    std::filesystem::create_directories(folder);
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    InstanceChannel channel;
    EXPECT_EQ(platformInstanceClaim(channel, "game A", folder.string()),
              InstanceClaim::Unavailable);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder.parent_path());
    std::filesystem::create_directory_symlink(std::filesystem::temp_directory_path(), folder);
    EXPECT_EQ(platformInstanceClaim(channel, "game A", folder.string()), InstanceClaim::Unavailable)
        << "a link is not the private folder";
    std::filesystem::remove(folder);
}

} // namespace
