#include "programFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <system_error>

ProgramFolder::ProgramFolder(const std::string& program) : name(program) {
    if (root().empty()) {
        return;
    }
    // A copy that fails is the test's failure, with what could not be copied, not an exception.
    const std::filesystem::path bin = ZELVANE_BIN_DIR;
    std::error_code error;
    std::filesystem::copy_file(bin / program, executable(), error);
    if (error) {
        ADD_FAILURE() << "cannot copy " << (bin / program) << " to " << executable() << ": " << error.message();
        return;
    }
    // The image decoder goes where the program finds it: beside it.
    std::filesystem::copy_file(bin / "ofImageDecoder", root() / "ofImageDecoder", error);
    if (error) {
        ADD_FAILURE() << "cannot copy " << (bin / "ofImageDecoder") << " to " << root() << ": " << error.message();
        return;
    }
    std::filesystem::copy(bin / "data", data(), std::filesystem::copy_options::recursive, error);
    if (error) {
        ADD_FAILURE() << "cannot copy " << (bin / "data") << " to " << data() << ": " << error.message();
        return;
    }
    std::ofstream(root() / "wave.conf") << "[general]\ndrivers = wave\n[wave]\nfile = " << capturedSound().string()
                                        << "\n";
}

ChildProcess::Environment ProgramFolder::environment(const std::string& display) const {
    return {{"DISPLAY", display}, {"ALSOFT_CONF", (root() / "wave.conf").string()}};
}
