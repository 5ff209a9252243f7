#pragma once

#include <filesystem>
#include <string>

// A fresh folder under the system's temporary folder, removed with everything in it at destruction.
// One that cannot be made is a test failure, and its root is empty.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& root() const { return folder; }
    // The absolute path of a file in the folder.
    std::string path(const std::string& name) const;
    // Writes the text as the whole file, replacing what was there.
    void write(const std::string& name, const std::string& text) const;
    void remove(const std::string& name) const;

private:
    std::filesystem::path folder;
};
