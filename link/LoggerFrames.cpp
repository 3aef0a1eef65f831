/*
 * Reads a request and builds its reply, the counterpart of MakeRequest and DecodeReply; a block
 * number that ParseRequest returns can go straight to BuildReply.
 */
#include "LoggerFrames.h"

#include "LinkFrames.h"

std::optional<int> ParseRequest(const std::uint8_t* data, std::size_t size) {
  // Tested first, since the checks below read up to index 5.
  if (size != kRequestLength) return std::nullopt;
  if (data[0] != kStartByte0 || data[1] != kStartByte1 || data[2] != kRequestLength || data[4] != 0)
    return std::nullopt;
  if (Sum8(data, kRequestLength - 1) != data[kRequestLength - 1]) return std::nullopt;
  const int block = data[3];
  if (block < kFirstBlock || block > kLastBlock) return std::nullopt;
  return block;
}

// block is not checked here: a number outside 1..31 gives a full-length data reply of zero words.
std::vector<std::uint8_t> BuildReply(const PlantDataImage& image, int block) {
  const int length = block == 1 ? kSyncReplyLength : kDataReplyLength;
  std::vector<std::uint8_t> reply(std::size_t(length), 0);
  reply[0] = kStartByte0;
  reply[1] = kStartByte1;
  reply[2] = std::uint8_t(length);
  reply[3] = std::uint8_t(block);
  if (block == 1) {
    for (std::size_t i = 0; i < image.SyncBytes.size(); ++i) reply[kReplyDataOffset + i] = image.SyncBytes[i];
  } else {
    for (int w = 0; w < kWordsPerBlock; ++w) {
      const std::uint32_t word = image.Word(block, w);
      // The casts keep the low 16 bits of the word: 0x00012345 goes out as 23 45.
      reply[std::size_t(kReplyDataOffset + 2 * w)] = std::uint8_t(word >> 8);
      reply[std::size_t(kReplyDataOffset + 2 * w + 1)] = std::uint8_t(word);
    }
  }
  reply.back() = Sum8(reply.data(), reply.size() - 1);
  return reply;
}
