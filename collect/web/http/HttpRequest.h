#pragma once
// HTTP/1.1 request heads as the web view reads them: the request line, the
// header fields and the limits, as pure code over the bytes received so far.
// No sockets here; the server feeds its buffer in and acts on the outcome.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

inline constexpr std::size_t kMaxRequestLine = 8 * 1024;   // longer: 414
inline constexpr std::size_t kMaxRequestHead = 16 * 1024;  // longer: 431

struct HttpRequest {
  std::string method;                         // as sent, case kept ("GET", "HEAD", ...)
  std::string target;                         // the raw request target
  std::string path;                           // percent-decoded path of the target
  std::map<std::string, std::string> query;   // decoded query parameters (last one wins)
  std::map<std::string, std::string> headers; // field names in lower case
  int versionMinor = 1;                       // HTTP/1.0 or HTTP/1.1
  bool keepAlive = true;                      // the client lets the connection stay open
  bool hasBody = false;                       // Content-Length > 0 or Transfer-Encoding

  bool IsHead() const { return method == "HEAD"; }
};

struct HttpParse {
  enum Outcome { Incomplete, Complete, Refused };
  Outcome outcome = Incomplete;
  HttpRequest request;     // Complete: the request
  std::size_t consumed = 0;  // Complete: bytes of the head, CR LF CR LF included
  int status = 0;          // Refused: 400, 414, 431 or 505
  std::string reason;      // Refused: what was wrong, for the body of the answer
};

// Reads one request head from the start of `buffer`. Incomplete while the
// head may still become valid with more bytes; Refused as soon as it cannot.
HttpParse ParseRequestHead(std::string_view buffer);

// Percent-decodes text ('+' as a blank when `plusIsSpace`); false for a bad
// escape or a NUL byte.
bool PercentDecode(std::string_view text, std::string& out, bool plusIsSpace);
