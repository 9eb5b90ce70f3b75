// SPDX-License-Identifier: AGPL-3.0-or-later
#include "util/DeferredSignals.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace tessaril {
namespace {

// A signal that ends the program while a line is being written takes effect only once the line
// is whole: the child below is ended by its own SIGINT, yet its file holds the complete line.
TEST(DeferredSignals, EndingSignalWaitsForTheLine) {
    for (const int signal_number : {SIGINT, SIGTERM}) {
        test::TempDir dir;
        const std::string path = dir.file("log.txt");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::signal(signal_number, SIG_DFL);
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            {
                const DeferredSignals deferred;
                ::raise(signal_number); // arrives in the middle of the line
                const char first[] = "1: half ";
                const char second[] = "and the rest\r\n";
                [[maybe_unused]] ssize_t put = ::write(fd, first, sizeof first - 1);
                put = ::write(fd, second, sizeof second - 1);
            }
            const char after[] = "2: never written\r\n";
            [[maybe_unused]] ssize_t put = ::write(fd, after, sizeof after - 1);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), signal_number);
        EXPECT_EQ(test::ReadFileBytes(path), "1: half and the rest\r\n");
    }
}

} // namespace
} // namespace tessaril
