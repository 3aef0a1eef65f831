/*
 * Carries one request at a time to the logger and queues the jobs that want the link meanwhile. A
 * request is copied into g_pending and handed to the transport; its events come back under the
 * exchange's id, are decoded, and lead to waiting, sending again or Finish, which reports the
 * result and lets Drain run the next job. The file-level variables are shared without a lock, so
 * calls and events belong on one thread.
 */
#include "UdpExchange.h"

#include <QEventLoop>
#include <algorithm>
#include <array>
#include <deque>
#include <optional>

#include "LinkFrames.h"
#include "LinkHealth.h"
#include "UdpClient.h"

std::string LoggerAddress;
std::uint16_t LoggerPort = kLoggerPort;
std::function<void()> ConnectionFailedHook;
int ConnectionFailures = 0;

namespace {
DatagramTransport* g_transport = nullptr;

struct Pending {
  std::uint64_t id = 0;
  std::array<std::uint8_t, kRequestLength> frame{};
  int resends = 0;
  bool store = true;
  ExchangeDone done;
};
std::optional<Pending> g_pending;
std::uint64_t g_lastId = 0;
std::deque<std::function<void()>> g_jobs;
bool g_draining = false;

// A job may end its exchange before it returns, as with the default Start, and Finish then calls
// Drain again. The flag turns that inner call away and the outer loop takes the next job, in
// order. The loop stops while an exchange is pending; Finish resumes it.
void Drain() {
  if (g_draining) return;
  g_draining = true;
  // Clears the flag even when a job throws; otherwise no queued job would run again.
  struct Reset {
    ~Reset() { g_draining = false; }
  } reset;
  while (!g_pending && !g_jobs.empty()) {
    std::function<void()> job = std::move(g_jobs.front());
    g_jobs.pop_front();
    job();
  }
}

void OnLinkEvent(std::uint64_t id, const LinkEvent& e);

void SendPending() {
  const std::uint64_t id = g_pending->id;
  // Start may report the reply before it returns, and Finish then empties g_pending, so the
  // transport gets the bytes of a local copy.
  const auto frame = g_pending->frame;
  Transport().Start(LoggerAddress, LoggerPort, frame.data(), frame.size(), kReplyTimeoutMs,
                    [id](const LinkEvent& e) { OnLinkEvent(id, e); });
}

void Finish(ExchangeResult result) {
  Transport().Cancel();
  Pending p = std::move(*g_pending);
  // Emptied before done runs, so done can start another exchange at once; queued jobs then wait
  // for that one too.
  g_pending.reset();
  if (p.store) NoteRequestDone(p.frame[3], p.resends, result == ExchangeResult::Stored);
  if (p.done) p.done(result);
  Drain();
}

// A probe's reply is checked, never stored.
DecodeOutcome CheckOnly(int block) {
  if (CheckReply() != ReplyCheck::Ok) return DecodeOutcome::Rejected;
  return ReplyArea[3] == block ? DecodeOutcome::Stored : DecodeOutcome::Ignored;
}

void OnLinkEvent(std::uint64_t id, const LinkEvent& e) {
  if (!g_pending || g_pending->id != id) return;  // an ended exchange's straggler
  DecodeOutcome decoded = DecodeOutcome::Ignored;
  if (e.kind == LinkEventKind::Datagram && e.fromLogger) {
    // Bytes beyond 255 cannot be described by the length byte; they are dropped.
    const int kept = std::min(int(e.size), kReplyAreaSize);
    std::copy_n(e.data, kept, ReplyArea.begin());
    ReplyReceived = kept;
    decoded = g_pending->store ? DecodeReply() : CheckOnly(g_pending->frame[3]);
  }
  const StepDecision d = DecideStep(e.kind, e.fromLogger, decoded, g_pending->resends);
  if (d.connectionFailed) ConnectionFailed();
  if (!g_pending || g_pending->id != id) return;  // the failure hook dropped it
  switch (d.action) {
    case StepAction::KeepWaiting: return;
    case StepAction::SendAgain:
      // Counted before sending, because the next reply may already be decided on inside
      // SendPending.
      ++g_pending->resends;
      SendPending();
      return;
    case StepAction::Finish: Finish(d.result); return;
  }
}
}  // namespace

// The sink runs once, before this returns; the bytes it gets lie in a local buffer and are gone
// afterwards.
void DatagramTransport::Start(const std::string& host, std::uint16_t port, const std::uint8_t* data,
                              std::size_t size, int timeoutMs, LinkEventSink sink) {
  try {
    Send(host, port, data, size);
  } catch (const LinkError&) {
    sink({LinkEventKind::SendError});
    return;
  }
  std::array<std::uint8_t, kReceiveBufferSize> buffer{};
  int received = 0;
  try {
    received = Receive(buffer.data(), buffer.size(), timeoutMs);
  } catch (const LinkError&) {
    sink({LinkEventKind::SocketError});
    return;
  }
  if (received <= 0) {
    sink({LinkEventKind::TimeOut});
    return;
  }
  sink({LinkEventKind::Datagram, true, buffer.data(), std::size_t(received)});
}

DatagramTransport& Transport() {
  static UdpClient udp;
  return g_transport ? *g_transport : udp;
}

void SetTransport(DatagramTransport* transport) {
  // Ended before the swap, so that Finish cancels it on the transport that carries it.
  if (g_pending) DropPendingExchange();
  g_transport = transport;
}

void ConnectionFailed() {
  ++ConnectionFailures;
  if (ConnectionFailedHook) ConnectionFailedHook();
}

// Call it only while no exchange is pending, as in a job of RunOnLink: a pending one would be
// overwritten and its done never called.
void StartExchange(bool store, ExchangeDone done) {
  g_pending = Pending{++g_lastId, RequestFrame, 0, store, std::move(done)};
  SendPending();
}

void SendRequest(ExchangeDone done) {
  // The frame length byte places the checksum; requests are always 6 bytes.
  RequestFrame[2] = kRequestLength;
  // Comes after the length byte is set, because the sum covers that byte too.
  RequestFrame[kRequestLength - 1] = Sum8(RequestFrame.data(), kRequestLength - 1);
  StartExchange(true, std::move(done));
}

bool ExchangePending() { return g_pending.has_value(); }

void DropPendingExchange() {
  if (g_pending) Finish(ExchangeResult::NoAnswer);
}

void RunOnLink(std::function<void()> job) {
  g_jobs.push_back(std::move(job));
  Drain();
}

std::size_t LinkJobsWaiting() { return g_jobs.size(); }

ExchangeResult SendRequestAndWait() {
  std::optional<ExchangeResult> result;
  QEventLoop loop;
  RunOnLink([&] {
    SendRequest([&](ExchangeResult r) {
      result = r;
      loop.quit();
    });
  });
  // A transport that answers at once has already set the result; quit() before exec() has no
  // effect, so exec would wait for a quit that is past.
  if (!result) loop.exec();
  return *result;
}
