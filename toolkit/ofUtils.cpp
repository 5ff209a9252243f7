/*
 * Turns ints into text and resolves relative file names against a "data" folder beside the
 * executable, or beside the working directory when /proc/self/exe can't be read.
 */
#include "ofUtils.h"

#include <filesystem>
#include <system_error>

std::string ofToString(int value) { return std::to_string(value); }

namespace {

std::filesystem::path executableFolder() {
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return std::filesystem::current_path(error);
    }
    return exe.parent_path();
}

} // namespace

std::string ofToDataPath(const std::string& path) {
    std::filesystem::path name(path);
    if (name.is_absolute()) {
        return path;
    }
    // Computed once, on the first relative call, so later working-directory changes never move it.
    static const std::filesystem::path dataFolder = executableFolder() / "data";
    return (dataFolder / name).string();
}
