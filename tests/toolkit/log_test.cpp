/*
 * Checks that each log level writes exactly one formatted line to the right stream. A line is
 * "[level] module: message", or "[level] message" when the module is empty or absent. Notice and
 * warning go to standard output, error and fatal to standard error, and verbose and silent write
 * nothing. A table of rows feeds a parameterized test that captures both streams around a single
 * call. A separate test mixes levels to show that each stream keeps its own messages whole and in
 * call order.
 */
#include "outputCapture.h"

#include "ofLog.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// One row of the table: the test name, the call that logs, and the exact text expected on standard
// output and standard error, where an empty string means nothing at all.
struct LogCase {
    const char* name;
    std::function<void()> log;
    const char* out;
    const char* err;
};

const LogCase logCases[] = {
    {"NoticeWithoutModule", [] { ofLog(OF_LOG_NOTICE, "hello"); }, "[notice] hello\n", ""},
    {"NoticeWithModule", [] { ofLogNotice("ofFbo", "allocated"); }, "[notice] ofFbo: allocated\n", ""},
    {"NoticeWithEmptyModule", [] { ofLogNotice("", "plain"); }, "[notice] plain\n", ""},
    {"Warning", [] { ofLogWarning("ofGraphics", "too deep"); }, "[warning] ofGraphics: too deep\n", ""},
    {"WarningByLevel", [] { ofLog(OF_LOG_WARNING, "m", "w"); }, "[warning] m: w\n", ""},
    {"Error", [] { ofLogError("ofImage", "loadImage(): couldn't load image from \"noise.png\""); }, "",
     "[error] ofImage: loadImage(): couldn't load image from \"noise.png\"\n"},
    {"ErrorWithoutModule", [] { ofLog(OF_LOG_ERROR, "Could not load shader from file x"); }, "",
     "[error] Could not load shader from file x\n"},
    {"Fatal", [] { ofLogFatalError("core", "gone"); }, "", "[fatal] core: gone\n"},
    {"FatalByLevel", [] { ofLog(OF_LOG_FATAL_ERROR, "end"); }, "", "[fatal] end\n"},
    {"VerboseIsBelowTheThreshold", [] { ofLog(OF_LOG_VERBOSE, "m", "detail"); }, "", ""},
    {"SilentWritesNothing", [] { ofLog(OF_LOG_SILENT, "m", "nothing"); }, "", ""},
};

// gtest calls this to show a parameter in failure output; printing only the name avoids dumping
// the bytes of the std::function member.
void PrintTo(const LogCase& row, std::ostream* os) { *os << row.name; }

class LogTest : public ::testing::TestWithParam<LogCase> {};

TEST_P(LogTest, OneLineOnItsStream) {
    OutputCapture capture;
    GetParam().log();
    OutputCapture::Text text = capture.take();
    EXPECT_EQ(text.out, GetParam().out);
    EXPECT_EQ(text.err, GetParam().err);
}

// Names each instantiated test after its row, so row names must be unique and made only of
// letters, digits and underscores.
std::string logName(const ::testing::TestParamInfo<LogCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Messages, LogTest, ::testing::ValuesIn(logCases), logName);

// The calls alternate between the two streams, so a stream that lost, merged or reordered messages
// would fail one of the two expectations.
TEST(LogLines, EachMessageIsWholeOnItsStreamInOrder) {
    OutputCapture capture;
    ofLogNotice("a", "one");
    ofLogError("b", "two");
    ofLogWarning("c", "three");
    ofLogFatalError("d", "four");
    OutputCapture::Text text = capture.take();
    EXPECT_EQ(text.out, "[notice] a: one\n[warning] c: three\n");
    EXPECT_EQ(text.err, "[error] b: two\n[fatal] d: four\n");
}

} // namespace
