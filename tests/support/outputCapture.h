#pragma once

#include <string>

// Catches what this process writes to its standard output and standard error (or standard error
// alone), at the level of the file descriptors, from construction until take().
class OutputCapture {
public:
    struct Text {
        std::string out;
        std::string err;
    };

    // errorOnly leaves standard output alone, where the test framework reports failures as they happen.
    enum class Streams { both, errorOnly };

    explicit OutputCapture(Streams streams = Streams::both);
    ~OutputCapture();
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    // Puts the streams back and returns what was written to them meanwhile; later calls return empty texts.
    Text take();

private:
    int savedOut = -1;
    int savedErr = -1;
    int outFile = -1;
    int errFile = -1;
};
