#pragma once
// The two frames of the logger protocol and what happens to a received reply.
//
// Request (6 bytes): FF F8 06 <block> 00 <sum of bytes 0..4>
// Reply:  <hdr> <hdr> <L> <block> <word 0 hi> <word 0 lo> ... <sum of bytes 0..L-2 at L-1>

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::uint16_t kLoggerPort = 5432;
inline constexpr int kRequestLength = 6;
inline constexpr int kReplyAreaSize = 255;     // a reply's length byte cannot describe more
inline constexpr int kReceiveBufferSize = 300;
inline constexpr int kDataReplyLength = 205;   // 4 header bytes, 100 words, checksum
inline constexpr int kSyncReplyLength = 9;     // 4 header bytes, 4 payload bytes, checksum
inline constexpr int kReplyDataOffset = 4;     // first payload byte
inline constexpr int kMaxResends = 3;          // consecutive resends after bad replies
inline constexpr std::uint8_t kStartByte0 = 0xFF;
inline constexpr std::uint8_t kStartByte1 = 0xF8;

// 8-bit additive checksum of a byte run, wrapping modulo 256.
constexpr std::uint8_t Sum8(const std::uint8_t* bytes, std::size_t count) {
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum = std::uint8_t(sum + bytes[i]);
  return sum;
}

// A complete request frame for one block, checksum included.
std::array<std::uint8_t, kRequestLength> MakeRequest(int block);

// The request being sent; callers fill bytes 0..4, SendRequest the checksum.
extern std::array<std::uint8_t, kRequestLength> RequestFrame;
// The latest datagram, byte i at position i. Never cleared: bytes beyond the
// latest datagram keep what earlier ones left there.
extern std::array<std::uint8_t, kReplyAreaSize> ReplyArea;
// Number of bytes the latest datagram placed into ReplyArea (0..255).
extern int ReplyReceived;

// The checks a reply passes, in this order. Only Ok is decoded.
enum class ReplyCheck {
  Ok,
  LengthZero,          // L = 0 leaves no place for a checksum
  LongerThanDatagram,  // L exceeds the bytes received
  BadChecksum,
  Incomplete,          // L too short for what the decoder takes (9 for block 1, 205 for data)
};
const char* ReplyCheckName(ReplyCheck check);

ReplyCheck CheckReply();
bool ReplyChecksumOk();

enum class DecodeOutcome { Stored, Ignored, Rejected };
// Stores the block in ReplyArea into PlantData. Rejected means the reply failed
// its checks and the same request is to go out again.
DecodeOutcome DecodeReply();

// Word w (big-endian) of the reply in ReplyArea.
std::uint16_t ReplyWord(int w);
