#pragma once
// The UDP transport: a socket connected to the logger's address and port, so
// a datagram from any other sender never reaches the exchange. A fresh socket
// is opened for every request, so a new address takes effect at once and a
// late answer to an earlier request is never taken for the current one.

#include "UdpExchange.h"

class UdpClient final : public DatagramTransport {
 public:
  UdpClient() = default;
  ~UdpClient() override;
  UdpClient(const UdpClient&) = delete;
  UdpClient& operator=(const UdpClient&) = delete;

  void Send(const std::string& host, std::uint16_t port, const std::uint8_t* data,
            std::size_t size) override;
  int Receive(std::uint8_t* buffer, std::size_t capacity, int timeoutMs) override;

 private:
  void Close();
  int fd_ = -1;
};
