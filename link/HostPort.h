#pragma once
// HOST[:PORT] as users write it: "name", "192.0.2.1:5432", "::1",
// "[::1]" or "[::1]:5432". Every program's address options go through here.

#include <cstdint>
#include <string>

// Splits text into host and port; port keeps its value when none is given.
// Throws std::invalid_argument naming the fault.
void SplitHostPort(const std::string& text, std::string& host, std::uint16_t& port);

// A host as a logger's address can be: an IPv4 or IPv6 address, or a host
// name (dot-separated labels of letters, digits, '-' and '_', at most 253
// characters, the last label not all digits).
bool IsHostNameOrAddress(const std::string& host);
