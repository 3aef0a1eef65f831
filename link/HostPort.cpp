/*
 * Splits an address text into host and port and tells whether a host is well formed, without
 * asking a name server. Splitting goes by brackets and the number of colons, then refuses an empty
 * host or one with colons that is no IPv6 address. The host test tries IPv4, then IPv6, then the
 * label rules for names. Both use the same numeric IPv6 check.
 */
#include "HostPort.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <stdexcept>

namespace {
// A numeric IPv6 address, with or without a scope ("fe80::1%eth0"); no look-up.
bool IsIpv6Address(const std::string& host) {
  // inet_pton, which serves for IPv4 below, takes no scope suffix, so getaddrinfo does the parsing
  // here.
  addrinfo hints{};
  hints.ai_family = AF_INET6;
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return false;
  ::freeaddrinfo(found);
  return true;
}

std::uint16_t PortNumber(const std::string& text) {
  long value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // from_chars stops at the first character it cannot use, so ptr != end catches "80x"; a number
  // too big for long sets ec instead.
  if (text.empty() || ec != std::errc() || ptr != end || value < 1 || value > 65535)
    throw std::invalid_argument("port must be a number from 1 to 65535, not \"" + text + "\"");
  return std::uint16_t(value);
}
}  // namespace

// host and port are assigned along the way, so after an exception they may already have changed.
void SplitHostPort(const std::string& text, std::string& host, std::uint16_t& port) {
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find(']');
    if (close == std::string::npos) throw std::invalid_argument("unclosed '[' in \"" + text + "\"");
    // In "[::1]:5432" close is 4: the host is the three characters from index 1, and the port text
    // starts at index 6.
    host = text.substr(1, close - 1);
    if (close + 1 < text.size()) {
      if (text[close + 1] != ':') throw std::invalid_argument("bad address \"" + text + "\"");
      port = PortNumber(text.substr(close + 2));
    }
  } else if (const auto colon = text.find(':'); colon != std::string::npos && text.find(':', colon + 1) == std::string::npos) {
    // Exactly one colon: "name:80" gives name and 80, while "::1" has two and stays whole as a
    // host.
    host = text.substr(0, colon);
    port = PortNumber(text.substr(colon + 1));
  } else {
    host = text;  // a name, an IPv4 address or a bare IPv6 address
  }
  if (host.empty()) throw std::invalid_argument("empty host in \"" + text + "\"");
  // A name never holds a colon: such a host must be an IPv6 address.
  if (host.find(':') != std::string::npos && !IsIpv6Address(host))
    throw std::invalid_argument("\"" + host + "\" is no IPv6 address (write [ADDRESS]:PORT for a port)");
}

bool IsHostNameOrAddress(const std::string& host) {
  in_addr v4{};
  if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) return true;
  if (host.find(':') != std::string::npos) return IsIpv6Address(host);
  if (host.empty() || host.size() > 253) return false;
  std::string_view rest(host);
  if (rest.back() == '.') rest.remove_suffix(1);  // a fully qualified name
  std::string_view last;
  for (;;) {
    const std::size_t dot = rest.find('.');
    // Without a further dot, find gives npos and substr takes all that is left as the last label.
    const std::string_view label = rest.substr(0, dot);
    const bool good = !label.empty() && label.size() <= 63 && label.front() != '-' && label.back() != '-' &&
                      std::all_of(label.begin(), label.end(), [](char c) {
                        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_';
                      });
    if (!good) return false;
    last = label;
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  // "192.168.1.300" is a mistyped address, not a name.
  return !std::all_of(last.begin(), last.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}
