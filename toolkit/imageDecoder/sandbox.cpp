#include "sandbox.h"

#include "ofImageDecoderRecords.h"

#include <seccomp.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>

#include <cerrno>

namespace records = ofImageDecoderRecords;

namespace {

class Filter {
public:
    Filter() : context(seccomp_init(SCMP_ACT_KILL_PROCESS)) {}
    ~Filter() { seccomp_release(context); }
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;

    void allow(int call) { add(seccomp_rule_add(context, SCMP_ACT_ALLOW, call, 0)); }
    void allow(int call, scmp_arg_cmp condition) {
        add(seccomp_rule_add(context, SCMP_ACT_ALLOW, call, 1, condition));
    }
    void allow(int call, scmp_arg_cmp first, scmp_arg_cmp second) {
        add(seccomp_rule_add(context, SCMP_ACT_ALLOW, call, 2, first, second));
    }
    bool load() { return context && ok && seccomp_load(context) == 0; }

private:
    void add(int result) { ok = ok && result == 0; }

    scmp_filter_ctx context;
    bool ok = true;
};

scmp_arg_cmp descriptor(int fd) { return SCMP_A0(SCMP_CMP_EQ, scmp_datum_t(fd)); }

void allowMemory(Filter& filter) {
    filter.allow(SCMP_SYS(brk));
    // Anonymous memory, or the pixel file; never executable memory.
    const scmp_arg_cmp notExecutable = SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0);
    filter.allow(SCMP_SYS(mmap), notExecutable, SCMP_A3(SCMP_CMP_MASKED_EQ, MAP_ANONYMOUS, MAP_ANONYMOUS));
    filter.allow(SCMP_SYS(mmap), notExecutable, SCMP_A4(SCMP_CMP_EQ, scmp_datum_t(records::pixelDescriptor)));
    filter.allow(SCMP_SYS(mprotect), notExecutable);
    filter.allow(SCMP_SYS(munmap));
    filter.allow(SCMP_SYS(mremap));
    filter.allow(SCMP_SYS(madvise));
    // Waking a thread that waits on a one-time initialisation.
    filter.allow(SCMP_SYS(futex));
    // The C library's sort asks how much memory the machine has.
    filter.allow(SCMP_SYS(sysinfo));
}

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's thread that keeps the process within its memory limit reads the size
// of the process from /proc every so often, and sleeps between. Its leak check at exit stops the
// threads by tracing them, which no filter of this kind allows: a process in the sandbox ends
// without it.
void allowSanitizerRuntime(Filter& filter) {
    filter.allow(SCMP_SYS(nanosleep));
    filter.allow(SCMP_SYS(clock_nanosleep));
    filter.allow(SCMP_SYS(open), SCMP_A1(SCMP_CMP_MASKED_EQ, O_ACCMODE | O_CREAT | O_TRUNC, O_RDONLY));
    filter.allow(SCMP_SYS(openat), SCMP_A2(SCMP_CMP_MASKED_EQ, O_ACCMODE | O_CREAT | O_TRUNC, O_RDONLY));
    filter.allow(SCMP_SYS(read));
    filter.allow(SCMP_SYS(close));
    filter.allow(SCMP_SYS(getpid));
    filter.allow(SCMP_SYS(gettid));
    filter.allow(SCMP_SYS(sigaltstack));
}
#endif

} // namespace

bool ofEnterDecoderSandbox() {
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        return false;
    }
    Filter filter;
    allowMemory(filter);
    filter.allow(SCMP_SYS(read), descriptor(records::pictureDescriptor));
    filter.allow(SCMP_SYS(pread64), descriptor(records::pictureDescriptor));
    filter.allow(SCMP_SYS(write), descriptor(records::recordDescriptor));
    filter.allow(SCMP_SYS(write), descriptor(2));
    filter.allow(SCMP_SYS(ftruncate), descriptor(records::pixelDescriptor));
    filter.allow(SCMP_SYS(exit));
    filter.allow(SCMP_SYS(exit_group));
#if defined(__SANITIZE_ADDRESS__)
    allowSanitizerRuntime(filter);
#endif
    return filter.load();
}
