#include "programFolder.h"

#include <fstream>

ProgramFolder::ProgramFolder(const std::string& program) : name(program) {
    if (root().empty()) {
        return;
    }
    const std::filesystem::path bin = ZELVANE_BIN_DIR;
    std::filesystem::copy_file(bin / program, executable());
    std::filesystem::copy(bin / "data", data(), std::filesystem::copy_options::recursive);
    std::ofstream(root() / "wave.conf") << "[general]\ndrivers = wave\n[wave]\nfile = " << capturedSound().string()
                                        << "\n";
}

ChildProcess::Environment ProgramFolder::environment(const std::string& display) const {
    return {{"DISPLAY", display}, {"ALSOFT_CONF", (root() / "wave.conf").string()}};
}
