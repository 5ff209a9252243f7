// Enters the image decoder's sandbox, then makes one system call, as code running in the decoder
// might, and says what it returned.
//
//   sandboxedCall CALL [PATH]
//
// The line "CALL returned R" on standard output, then the status 0; a call the sandbox forbids ends
// the process by SIGSYS instead. PATH is the file that "create_a_file" and "remove_a_file" name.

#include "sandbox.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

long call(const std::string& name, const char* path) {
    static char bytes[16];
    if (name == "take_memory") {
        void* block = std::malloc(64 << 20);
        if (block) std::memset(block, 1, 64 << 20);
        std::free(block);
        return block ? 0 : -1;
    }
    if (name == "read_the_picture") return pread(0, bytes, 1, 0);
    if (name == "write_a_record") return write(1, "", 0);
    if (name == "size_and_map_the_pixels") {
        if (ftruncate(3, 4096) != 0) return -1;
        void* at = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, 3, 0);
        return at == MAP_FAILED ? -1 : munmap(at, 4096);
    }
    if (name == "open_a_file_to_read") return open("/etc/hostname", O_RDONLY);
    if (name == "create_a_file") return open(path, O_WRONLY | O_CREAT, 0600);
    if (name == "remove_a_file") return unlink(path);
    if (name == "start_a_program") {
        char* const arguments[] = {const_cast<char*>("/bin/true"), nullptr};
        return execve("/bin/true", arguments, nullptr);
    }
    if (name == "fork") return fork();
    if (name == "open_a_socket") return socket(AF_INET, SOCK_STREAM, 0);
    if (name == "signal_another_process") return kill(1, 0);
    if (name == "map_executable_memory") {
        void* at = mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return at == MAP_FAILED ? -1 : 0;
    }
    if (name == "read_another_descriptor") return read(4, bytes, 1);
    if (name == "write_the_picture") return write(0, "x", 1);
    return -2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return 2;
    }
    // The pixel file, where the decoder has it, and a descriptor above.
    const int pixels = memfd_create("pixels", 0);
    if (pixels < 0 || dup2(pixels, 3) != 3 || dup2(pixels, 4) != 4 || !ofEnterDecoderSandbox()) {
        return 2;
    }
    const long result = call(argv[1], argc > 2 ? argv[2] : "");
    const std::string line = std::string(argv[1]) + " returned " + std::to_string(result) + "\n";
    const bool written = write(1, line.data(), line.size()) == ssize_t(line.size());
    // As the decoder ends: without what the sanitizers do at exit.
    _exit(written && result != -2 ? 0 : 1);
}
