#pragma once

// Confines this process to what decoding a picture needs, for good: memory, reading the picture
// on descriptor 0, writing records on 1 (and the libraries' own warnings on 2, which leads
// nowhere), sizing and mapping the pixel file on 3, and ending. Any other system call ends the
// process at once, by SIGSYS. Privileges can't be gained after it, by exec or otherwise.
// False when the filter couldn't be set: the process is then not to decode.
bool ofEnterDecoderSandbox();
