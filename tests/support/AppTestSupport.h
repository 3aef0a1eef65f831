#pragma once
// Helpers of the program-level suites: an in-memory logger in place of the UDP
// client, a temporary current directory, and whole-file reads and writes.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <string>
#include <vector>

#include "FakeTransport.h"
#include "LinkFrames.h"
#include "UdpExchange.h"

// Word w of data block b as FakeLogger serves it.
inline std::uint16_t FakeWord(int block, int word) { return std::uint16_t(block * 100 + word); }

// A logger in memory that answers by the block asked for: records every
// request and answers as told. Installed as the transport while it lives.
class FakeLogger final : public DatagramTransport {
 public:
  FakeLogger() { SetTransport(this); }
  ~FakeLogger() override { SetTransport(nullptr); }
  FakeLogger(const FakeLogger&) = delete;
  FakeLogger& operator=(const FakeLogger&) = delete;

  std::vector<int> requested;  // block number of every request, in order
  std::vector<std::string> hosts;
  bool answerSync = false;  // block-1 requests get their reply
  bool answerData = false;  // data requests get a 205-byte reply of FakeWord values
  bool failSend = false;

  void Send(const std::string& host, std::uint16_t, const std::uint8_t* data, std::size_t) override {
    if (failSend) throw LinkError("network unreachable");
    const int block = data[3];
    requested.push_back(block);
    hosts.push_back(host);
    pending_.clear();
    if (block == 1 && answerSync) pending_ = MakeReply(1, {0x12, 0x34, 0x56, 0x78});
    if (block >= 2 && block <= 31 && answerData) {
      std::vector<std::uint16_t> words;
      for (int w = 0; w < 100; ++w) words.push_back(FakeWord(block, w));
      pending_ = MakeReply(block, words);
    }
  }

  int Receive(std::uint8_t* buffer, std::size_t capacity, int) override {
    const std::size_t n = std::min(capacity, pending_.size());
    std::copy_n(pending_.begin(), n, buffer);
    pending_.clear();
    return int(n);
  }

 private:
  std::vector<std::uint8_t> pending_;
};

// A fresh empty folder as the current directory while it lives.
class TempCurrentDir {
 public:
  TempCurrentDir() : previous_(QDir::currentPath()) { QDir::setCurrent(dir_.path()); }
  ~TempCurrentDir() { QDir::setCurrent(previous_); }
  TempCurrentDir(const TempCurrentDir&) = delete;
  TempCurrentDir& operator=(const TempCurrentDir&) = delete;
  QString Path(const QString& name) const { return dir_.filePath(name); }

 private:
  QTemporaryDir dir_;
  QString previous_;
};

inline QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  file.open(QIODevice::WriteOnly | QIODevice::Truncate);
  file.write(bytes);
}
