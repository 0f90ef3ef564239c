// Ending the process by SIGPIPE after a write to standard error failed with
// EPIPE, whatever disposition or mask for SIGPIPE the process inherited.
#pragma once

namespace samplerows {

// Unblocks SIGPIPE, restores its default action and raises it; exits with
// status 2 should the process still be running afterwards.
[[noreturn]] void dieOfBrokenPipe();

}  // namespace samplerows
