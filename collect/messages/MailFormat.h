#pragma once
// The e-mail as it goes over the wire: headers (Date, From, To, Message-ID,
// Subject), a UTF-8 text part and an optional PNG. Pure code.

#include <cstdint>
#include <string>
#include <vector>

// A header text as it may stand in a mail or push header: ASCII unchanged,
// anything else as RFC 2047 encoded words (UTF-8, base64) of at most 75
// characters each, never splitting a character. Line ends become spaces.
std::string EncodedHeaderText(const std::string& utf8);

std::string Base64(const std::string& bytes);

// "Tue, 16 Dec 2026 15:27:42 +0000" for seconds since 1970 (UTC).
std::string MailDate(std::int64_t unixSeconds);

struct MailParts {
  std::string from;
  std::vector<std::string> to;
  std::string subject;  // UTF-8
  std::string body;     // UTF-8, lines ended by \n
  std::string messageId;  // without the brackets: "unique@host"
  std::int64_t date = 0;  // seconds since 1970
  std::string attachmentName;  // a PNG when not empty
  std::string attachment;
};

// The whole message, lines ended by CRLF.
std::string ComposeMail(const MailParts& parts);
