/*
 * Turns the parts of a message into mail text, with body and attachment in base64. ComposeMail()
 * sends the subject through EncodedHeaderText() and then FoldedHeader(), which breaks lines at the
 * spaces between encoded words. Base64() adds no line breaks itself, so encoded words and the
 * boundary can use it as well as Base64Lines(). Addresses, message id and attachment name are
 * inserted as given, so they must already be fit for a header.
 */
#include "MailFormat.h"

#include <ctime>

namespace {
constexpr const char* kCrlf = "\r\n";

// Accepts space to tilde; control characters count as not plain, and an empty text is plain.
bool PlainAscii(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20 || c > 0x7e) return false;
  return true;
}

// Folds base64 into lines of 76 characters.
std::string Base64Lines(const std::string& bytes) {
  // A full line holds 57 bytes: 100 bytes give 136 characters, in lines of 76 and 60. Empty input
  // gives no line.
  const std::string b = Base64(bytes);
  std::string out;
  for (std::size_t i = 0; i < b.size(); i += 76) out += b.substr(i, 76) + kCrlf;
  return out;
}
// A header line folded before 76 characters where its text has a space (RFC
// 5322): encoded words stand between spaces, so a long subject never makes
// one overlong line.
std::string FoldedHeader(const std::string& name, const std::string& value) {
  constexpr std::size_t kFold = 76;
  std::string out = name + ":";
  std::size_t lineLength = out.size();
  std::size_t at = 0;
  // The "<=" lets an empty value pass once, which still writes the header name and a space.
  while (at <= value.size()) {
    std::size_t end = value.find(' ', at);
    if (end == std::string::npos) end = value.size();
    const std::string word = value.substr(at, end - at);
    // The second condition keeps the first word beside the header name, however long it is. With
    // "Subject:" a word of 64 characters brings the line to 73; a second one would make 138 and is
    // folded.
    if (lineLength + 1 + word.size() > kFold && lineLength > name.size() + 1) {
      out += kCrlf;
      lineLength = 0;
    }
    // After a fold this space also opens the new line, which marks it as a continuation of the
    // header.
    out += " " + word;
    lineLength += 1 + word.size();
    at = end + 1;
  }
  return out + kCrlf;
}
}  // namespace

std::string Base64(const std::string& bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // The casts to an unsigned byte stop values above 127 from being sign-extended into the other
    // bits. "Man" becomes "TWFu".
    const unsigned v = unsigned(std::uint8_t(bytes[i])) << 16 | unsigned(std::uint8_t(bytes[i + 1])) << 8 |
                       std::uint8_t(bytes[i + 2]);
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], kAlphabet[v & 63]};
  }
  // Leftover bytes are padded to four characters: "M" gives "TQ==" and "Ma" gives "TWE=".
  if (i + 1 == bytes.size()) {
    const unsigned v = unsigned(std::uint8_t(bytes[i])) << 16;
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    const unsigned v = unsigned(std::uint8_t(bytes[i])) << 16 | unsigned(std::uint8_t(bytes[i + 1])) << 8;
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], '='};
  }
  return out;
}

std::string EncodedHeaderText(const std::string& utf8) {
  std::string text = utf8;
  // Done before the ASCII check, so a line end neither forces encoding nor starts a new header
  // line.
  for (char& c : text)
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  if (PlainAscii(text)) return text;
  // "=?UTF-8?B?" + base64 + "?=": 39 bytes of text make a word of 64
  // characters, within 75, and "Subject: " with the first word within the 76
  // of a folded line.
  constexpr std::size_t kChunk = 39;
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t end = std::min(text.size(), i + kChunk);
    // Back up to the start of a character (never past i: a lone byte is sent as it is).
    while (end < text.size() && end > i + 1 && (std::uint8_t(text[end]) & 0xC0) == 0x80) --end;
    // Mail readers drop the space between two encoded words, so the text joins up again without a
    // gap.
    if (!out.empty()) out += ' ';
    out += "=?UTF-8?B?" + Base64(text.substr(i, end - i)) + "?=";
    i = end;
  }
  return out;
}

std::string MailDate(std::int64_t unixSeconds) {
  const std::time_t t = std::time_t(unixSeconds);
  std::tm tm{};
  // UTC, to agree with the fixed "+0000" below. The names come from the tables, so they stay
  // English in any locale.
  gmtime_r(&t, &tm);
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0000", kDays[tm.tm_wday], tm.tm_mday,
                kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

std::string ComposeMail(const MailParts& p) {
  std::string to;
  for (const std::string& a : p.to) to += (to.empty() ? "" : ", ") + a;
  std::string m;
  m += "Date: " + MailDate(p.date) + kCrlf;
  m += "From: " + p.from + kCrlf;
  m += "To: " + to + kCrlf;
  m += "Message-ID: <" + p.messageId + ">" + kCrlf;
  m += FoldedHeader("Subject", EncodedHeaderText(p.subject));
  m += std::string("MIME-Version: 1.0") + kCrlf;
  // The part carries its own headers, so it can end a simple mail or stand as the first part of a
  // multipart one.
  const std::string text = std::string("Content-Type: text/plain; charset=utf-8") + kCrlf +
                           "Content-Transfer-Encoding: base64" + kCrlf + kCrlf + Base64Lines(p.body);
  if (p.attachmentName.empty()) return m + text;
  // Base64 has no hyphen, so no encoded content line can equal this boundary. It may contain "/",
  // "+" or "=", hence the quotes around it in the header.
  const std::string boundary = "quorvan-" + Base64(p.messageId).substr(0, 24) + "-part";
  m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"" + kCrlf + kCrlf;
  m += "--" + boundary + kCrlf + text;
  m += "--" + boundary + kCrlf;
  m += "Content-Type: image/png; name=\"" + p.attachmentName + "\"" + kCrlf;
  m += "Content-Disposition: attachment; filename=\"" + p.attachmentName + "\"" + kCrlf;
  m += std::string("Content-Transfer-Encoding: base64") + kCrlf + kCrlf + Base64Lines(p.attachment);
  // The two trailing hyphens mark the end of the last part.
  m += "--" + boundary + "--" + kCrlf;
  return m;
}
