#include "platform/broken_pipe.h"

#include <signal.h>
#include <unistd.h>

namespace samplerows {

void dieOfBrokenPipe() {
  // The process ignores SIGPIPE so that broken pipes on output files are
  // plain write errors; here the default action must win.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(SIGPIPE, &action, nullptr);

  sigset_t pipeOnly;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  pthread_sigmask(SIG_UNBLOCK, &pipeOnly, nullptr);

  raise(SIGPIPE);
  _exit(2);
}

}  // namespace samplerows
