// Sanitizer builds check for leaks when a process exits. A library loaded at run time, as the GL
// driver is, keeps its thread-local variables in a heap block; wherever that block lands, the
// check must end in order and the exit status stay the program's own.

#include "childProcess.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(ExitCheckTest, AThreadLocalBlockSixteenBytesIntoAPageEndsInOrder) {
#ifndef ZELVANE_SANITIZE
    GTEST_SKIP() << "only sanitizer builds check anything at exit";
#endif
    const std::filesystem::path bin = ZELVANE_BIN_DIR;
    const ChildProcess::Result result =
        runProgram({(bin / "threadLocalExit").string(), (bin / "libthreadLocalBlock.so").string()});
    ASSERT_TRUE(result.exited) << "ended by signal " << result.signal << "\n" << result.err;
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
}
