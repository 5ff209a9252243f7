#include "programFolder.h"

#include <cstdlib>
#include <fstream>

ProgramFolder::ProgramFolder(const std::string& program) : name(program) {
    std::string pattern = (std::filesystem::temp_directory_path() / "zelvane-program-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        return;
    }
    folder = pattern;
    const std::filesystem::path bin = ZELVANE_BIN_DIR;
    std::filesystem::copy_file(bin / program, executable());
    std::filesystem::copy(bin / "data", data(), std::filesystem::copy_options::recursive);
    std::ofstream(folder / "wave.conf") << "[general]\ndrivers = wave\n[wave]\nfile = " << capturedSound().string()
                                        << "\n";
}

ProgramFolder::~ProgramFolder() {
    std::error_code ignored;
    if (!folder.empty()) {
        std::filesystem::remove_all(folder, ignored);
    }
}

ChildProcess::Environment ProgramFolder::environment(const std::string& display) const {
    return {{"DISPLAY", display}, {"ALSOFT_CONF", (folder / "wave.conf").string()}};
}
