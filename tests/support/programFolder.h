#pragma once

#include "childProcess.h"
#include "tempFolder.h"

#include <filesystem>
#include <string>

// A built program copied into a temporary folder of its own, with a copy of the data folder beside
// it, so that a test can take files away or spoil them. Removed when the object goes. A copy that
// fails is a test failure that names it.
class ProgramFolder {
public:
    // program: a file name in the build's bin folder, such as "zelvane-windowed".
    explicit ProgramFolder(const std::string& program);

    const std::filesystem::path& root() const { return folder.root(); }
    std::filesystem::path executable() const { return root() / name; }
    std::filesystem::path data() const { return root() / "data"; }

    // The environment of a run on display with sound captured into a wave file in the folder,
    // so that no audio device is needed.
    ChildProcess::Environment environment(const std::string& display) const;
    std::filesystem::path capturedSound() const { return root() / "played.wav"; }

private:
    TempFolder folder;
    std::string name;
};
