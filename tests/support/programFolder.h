#pragma once

#include "childProcess.h"

#include <filesystem>
#include <string>

// A built program copied into a temporary folder of its own, with a copy of the data folder beside
// it, so that a test can take files away or spoil them. Removed when the object goes.
class ProgramFolder {
public:
    // program: a file name in the build's bin folder, such as "zelvane-windowed".
    explicit ProgramFolder(const std::string& program);
    ~ProgramFolder();
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    const std::filesystem::path& root() const { return folder; }
    std::filesystem::path executable() const { return folder / name; }
    std::filesystem::path data() const { return folder / "data"; }

    // The environment of a run on display with sound captured into a wave file in the folder,
    // so that no audio device is needed.
    ChildProcess::Environment environment(const std::string& display) const;
    std::filesystem::path capturedSound() const { return folder / "played.wav"; }

private:
    std::filesystem::path folder;
    std::string name;
};
