#include "tempFolder.h"

#include <cstdlib>
#include <fstream>

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zelvane-test-XXXXXX").string();
    if (mkdtemp(pattern.data())) {
        folder = pattern;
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
    std::ofstream file(folder / name, std::ios::binary | std::ios::trunc);
    file << text;
}

void TempFolder::remove(const std::string& name) const {
    std::error_code ignored;
    std::filesystem::remove(folder / name, ignored);
}
