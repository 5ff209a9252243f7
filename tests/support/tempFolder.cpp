/*
 * Makes a fresh folder under the system's temporary folder with mkdtemp and removes it, with
 * everything in it, at destruction. Failures are reported to GoogleTest rather than thrown, and
 * they leave the root empty, so the destructor then does nothing.
 */
#include "tempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

TempFolder::TempFolder() {
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    if (error) {
        ADD_FAILURE() << "no temporary folder to make one in: " << error.message();
        return;
    }
    std::string pattern = (temporary / "zelvane-test-XXXXXX").string();
    // mkdtemp replaces the six X's in place in the pattern's buffer, so on success pattern holds
    // the name of the folder it made.
    if (mkdtemp(pattern.data())) {
        folder = pattern;
    } else {
        ADD_FAILURE() << "cannot make a temporary folder " << pattern << ": " << std::strerror(errno);
    }
}

TempFolder::~TempFolder() {
    if (!folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
}

std::string TempFolder::path(const std::string& name) const { return (folder / name).string(); }

void TempFolder::write(const std::string& name, const std::string& text) const {
    // Binary mode writes the text byte for byte, and trunc drops whatever the file held before.
    std::ofstream file(folder / name, std::ios::binary | std::ios::trunc);
    file << text;
}

void TempFolder::remove(const std::string& name) const {
    std::error_code ignored;
    std::filesystem::remove(folder / name, ignored);
}
