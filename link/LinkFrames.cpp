/*
 * Builds request frames, and checks and decodes the reply held in globals. ReplyArea and
 * ReplyReceived must both describe the same datagram before a check or decode is called.
 * DecodeReply runs CheckReply first and, on Ok, copies the payload of a known block into PlantData
 * and notes the block in the link health.
 */
#include "LinkFrames.h"

#include "AcquisitionState.h"
#include "LinkHealth.h"
#include "PlantData.h"

std::array<std::uint8_t, kRequestLength> RequestFrame{};
std::array<std::uint8_t, kReplyAreaSize> ReplyArea{};
int ReplyReceived = 0;

std::array<std::uint8_t, kRequestLength> MakeRequest(int block) {
  std::array<std::uint8_t, kRequestLength> frame{kStartByte0, kStartByte1, kRequestLength,
                                                 std::uint8_t(block), 0, 0};
  // For block 2 the sum is FF + F8 + 06 + 02 + 00 = 1FF, which wraps to FF.
  frame[5] = Sum8(frame.data(), 5);
  return frame;
}

const char* ReplyCheckName(ReplyCheck check) {
  switch (check) {
    case ReplyCheck::Ok: return "ok";
    case ReplyCheck::LengthZero: return "length zero";
    case ReplyCheck::LongerThanDatagram: return "length beyond datagram";
    case ReplyCheck::BadChecksum: return "bad checksum";
    case ReplyCheck::Incomplete: return "incomplete";
  }
  return "?";
}

ReplyCheck CheckReply() {
  const int length = ReplyArea[2];
  if (length == 0) return ReplyCheck::LengthZero;
  // Must precede the checksum: bytes past ReplyReceived are left from earlier datagrams and would
  // enter the sum.
  if (length > ReplyReceived) return ReplyCheck::LongerThanDatagram;
  if (Sum8(ReplyArea.data(), std::size_t(length - 1)) != ReplyArea[std::size_t(length - 1)])
    return ReplyCheck::BadChecksum;
  const int block = ReplyArea[3];
  // Only blocks that get decoded have a minimum length; any other number passes as Ok and
  // DecodeReply ignores it.
  if (block == 1 && length < kSyncReplyLength) return ReplyCheck::Incomplete;
  if (block >= 2 && block <= kLastBlock && length < kDataReplyLength) return ReplyCheck::Incomplete;
  return ReplyCheck::Ok;
}

bool ReplyChecksumOk() { return CheckReply() == ReplyCheck::Ok; }

std::uint16_t ReplyWord(int w) {
  // Word 0 is at bytes 4 and 5, word 99 at bytes 202 and 203, just before the checksum of a data
  // reply at 204.
  return std::uint16_t(ReplyArea[std::size_t(kReplyDataOffset + 2 * w)] << 8 |
                       ReplyArea[std::size_t(kReplyDataOffset + 2 * w + 1)]);
}

DecodeOutcome DecodeReply() {
  if (!ReplyChecksumOk()) return DecodeOutcome::Rejected;
  const int block = ReplyArea[3];
  if (block == 1) {
    for (int i = 0; i < 4; ++i) PlantData.SyncBytes[std::size_t(i)] = ReplyArea[std::size_t(kReplyDataOffset + i)];
    SyncReceived = true;
    CycleSecond = 2;
    NoteBlockStored(1);
    return DecodeOutcome::Stored;
  }
  if (block < 2 || block > kLastBlock) return DecodeOutcome::Ignored;
  for (int w = 0; w < kWordsPerBlock; ++w) PlantData.SetWord(block, w, ReplyWord(w));
  NoteBlockStored(block);
  return DecodeOutcome::Stored;
}
