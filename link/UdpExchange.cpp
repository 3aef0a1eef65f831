#include "UdpExchange.h"

#include <algorithm>
#include <array>

#include "LinkFrames.h"
#include "UdpClient.h"

std::string LoggerAddress;
std::uint16_t LoggerPort = kLoggerPort;
std::function<void()> ConnectionFailedHook;
int ConnectionFailures = 0;

namespace {
DatagramTransport* g_transport = nullptr;
}  // namespace

DatagramTransport& Transport() {
  static UdpClient udp;
  return g_transport ? *g_transport : udp;
}

void SetTransport(DatagramTransport* transport) { g_transport = transport; }

void ConnectionFailed() {
  ++ConnectionFailures;
  if (ConnectionFailedHook) ConnectionFailedHook();
}

ExchangeResult ExchangeBlock() {
  DatagramTransport& transport = Transport();
  const std::array<std::uint8_t, kRequestLength> sendBuffer = RequestFrame;
  try {
    transport.Send(LoggerAddress, LoggerPort, sendBuffer.data(), sendBuffer.size());
  } catch (const LinkError&) {
    ConnectionFailed();  // the receive step still runs
  }

  std::array<std::uint8_t, kReceiveBufferSize> receiveBuffer{};
  int received = 0;
  try {
    received = transport.Receive(receiveBuffer.data(), receiveBuffer.size(), kReplyTimeoutMs);
  } catch (const LinkError&) {
    ConnectionFailed();
    return ExchangeResult::ReceiveFailed;
  }
  if (received <= 0) return ExchangeResult::NoAnswer;

  // Bytes beyond 255 cannot be described by the length byte; they are dropped.
  const int kept = std::min(received, kReplyAreaSize);
  std::copy_n(receiveBuffer.begin(), kept, ReplyArea.begin());
  ReplyReceived = kept;
  switch (DecodeReply()) {
    case DecodeOutcome::Stored: return ExchangeResult::Stored;
    case DecodeOutcome::Ignored: return ExchangeResult::Ignored;
    case DecodeOutcome::Rejected: return ExchangeResult::Rejected;
  }
  return ExchangeResult::Ignored;
}
