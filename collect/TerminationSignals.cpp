/*
 * Carries a signal from the handler to the event loop through one pipe for the whole process. The
 * pipe and its notifier are set up before the handlers, so no caught signal lacks a reader.
 */
#include "TerminationSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

namespace {
int g_pipe[2] = {-1, -1};

void OnSignal(int number) {
  // The interrupted code may be about to read errno, which write can change.
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(number);
  [[maybe_unused]] const ssize_t n = write(g_pipe[1], &byte, 1);
  errno = saved;
}
}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
  // A later instance reuses the pipe. If none can be made, the signals keep their default action.
  if (g_pipe[0] < 0 && pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
    unsigned char byte = 0;
    while (read(g_pipe[0], &byte, 1) == 1) emit requested(byte);
  });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
  signal(SIGTERM, SIG_DFL);
  signal(SIGINT, SIG_DFL);
}
