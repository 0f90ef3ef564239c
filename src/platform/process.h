// Process start-up: what the command relies on before its own work begins.
#pragma once

namespace samplerows {

// Opens closed standard descriptors 0, 1, 2 on /dev/null, ignores SIGPIPE (a
// broken pipe on a file is an ordinary write error) and SIGXFSZ (a write past
// the file-size limit fails with "file too large"), and keeps memory that is
// freed for reuse instead of returning it to the system at once. When /dev/null cannot be
// opened, ends the process through the fatal logger (status 1): an output
// file must never take the place of a standard descriptor.
void prepareProcess();

}  // namespace samplerows
