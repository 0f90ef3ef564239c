/*
 * Fills gaps among the standard descriptors, then ignores two signals so that the writes concerned
 * fail with an error number. It must run before other files are opened, because a closed
 * descriptor 0, 1 or 2 would be the next number handed out.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file.h"
#include "platform/log.h"

namespace samplerows {
namespace {

void ignoreSignal(int signalNumber) {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  sigaction(signalNumber, &action, nullptr);
}

}  // namespace

void prepareProcess() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    // Only EBADF marks a closed descriptor; any other result leaves it alone.
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int opened;
    do {
      opened = systemCalls().open("/dev/null", O_RDWR, 0);
    } while (opened < 0 && errno == EINTR);
    if (opened < 0) logFatal(fileError("open", "/dev/null", errno));
    // The lower descriptors are open, so the null device lands on fd itself.
    if (opened != fd) {
      dup2(opened, fd);
      systemCalls().close(opened);
    }
  }
  ignoreSignal(SIGPIPE);
  ignoreSignal(SIGXFSZ);
}

}  // namespace samplerows
