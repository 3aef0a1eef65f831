#pragma once
// The logger's side of the link frames: reading a request and building the
// reply for a block of an image, as the simulator and the relay answer.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "PlantData.h"

// The block a request asks for: 6 bytes FF F8 06 B 00 sum, with the sum right
// and B in 1..31; nullopt for anything else.
std::optional<int> ParseRequest(const std::uint8_t* data, std::size_t size);

// Block B of `image` as one reply datagram: 205 bytes for blocks 2..31 (100
// big-endian words), 9 for block 1 (the four sync bytes); the last byte is the
// 8-bit sum of all before it.
std::vector<std::uint8_t> BuildReply(const PlantDataImage& image, int block);
