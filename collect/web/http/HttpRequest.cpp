/*
 * Turns the bytes received so far into one parsed request head, or into a refusal with its status.
 * ParseRequestHead cuts the buffer into lines with LineEnd, gives the first to ParseRequestLine
 * and each later one to ParseField, and at the empty line lets ApplyFields derive connection
 * handling and body presence from the collected fields. ApplyFields has to come last, as it needs
 * the version and the complete header map. Nothing is kept between calls: after Incomplete the
 * next call starts again at the buffer's first byte.
 */
#include "HttpRequest.h"

#include <algorithm>
#include <cctype>

namespace {
bool IsTokenChar(unsigned char c) {
  if (std::isalnum(c)) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(char(c)) != std::string_view::npos;
}

bool IsToken(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return IsTokenChar((unsigned char)c); });
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower((unsigned char)c));
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The -1 for a character that is no hex digit is what PercentDecode also uses for a digit cut off
// by the end of the text.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A line of the head without its line end; npos when no line end has come yet.
std::size_t LineEnd(std::string_view buffer, std::size_t from, std::size_t& next) {
  const std::size_t lf = buffer.find('\n', from);
  if (lf == std::string_view::npos) return lf;
  next = lf + 1;
  // A bare LF ends a line too. For "GET / HTTP/1.1" with CR LF and from 0, lf is 15, the result 14
  // and next 16. Without lf > from, an LF at from would look at the byte before the line.
  return lf > from && buffer[lf - 1] == '\r' ? lf - 1 : lf;
}

HttpParse Refuse(int status, std::string reason) {
  HttpParse p;
  p.outcome = HttpParse::Refused;
  p.status = status;
  p.reason = std::move(reason);
  return p;
}

bool ParseQuery(std::string_view text, std::map<std::string, std::string>& query) {
  while (!text.empty()) {
    const std::size_t amp = text.find('&');
    // Splitting comes before decoding, so an escaped & or = stays part of its name or value. With
    // no & left, amp is npos and substr takes the whole rest.
    const std::string_view item = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
    if (item.empty()) continue;
    const std::size_t eq = item.find('=');
    std::string name, value;
    if (!PercentDecode(item.substr(0, eq), name, true)) return false;
    // A name without = is kept with an empty value; in "a=b=c" only the first = separates, giving
    // "b=c".
    if (eq != std::string_view::npos && !PercentDecode(item.substr(eq + 1), value, true)) return false;
    query[name] = value;
  }
  return true;
}

// Method, target and version of the request line into `r`; 0 or the refusal's status.
int ParseRequestLine(std::string_view line, HttpRequest& r, std::string& reason) {
  const std::size_t sp1 = line.find(' ');
  const std::size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
  // Exactly two blanks are allowed, so a doubled blank between method and target is refused.
  if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos) {
    reason = "malformed request line";
    return 400;
  }
  const std::string_view method = line.substr(0, sp1), target = line.substr(sp1 + 1, sp2 - sp1 - 1),
                         version = line.substr(sp2 + 1);
  if (!IsToken(method)) {
    reason = "malformed method";
    return 400;
  }
  // The length test comes first and makes the indexes 5 to 7 valid.
  if (version.size() != 8 || version.substr(0, 5) != "HTTP/" || !std::isdigit((unsigned char)version[5]) ||
      version[6] != '.' || !std::isdigit((unsigned char)version[7])) {
    reason = "malformed protocol version";
    return 400;
  }
  // A well-formed version of another kind, such as HTTP/2.0, gets 505 instead of 400.
  if (version[5] != '1' || (version[7] != '0' && version[7] != '1')) {
    reason = "only HTTP/1.0 and HTTP/1.1 are spoken here";
    return 505;
  }
  r.method = std::string(method);
  r.versionMinor = version[7] - '0';
  r.target = std::string(target);
  if (target == "*") return 0;  // OPTIONS *: refused by method later
  // This looks at the raw target, before decoding: a literal blank is refused, while %20 passes
  // and becomes a blank in the path.
  if (target.empty() || target.front() != '/' ||
      std::any_of(target.begin(), target.end(), [](char c) { return (unsigned char)c <= 0x20 || c == 0x7f || c == '#'; })) {
    reason = "malformed request target";
    return 400;
  }
  const std::size_t q = target.find('?');
  // A + stays a plus in the path but means a blank in the query.
  if (!PercentDecode(target.substr(0, q), r.path, false) ||
      (q != std::string_view::npos && !ParseQuery(target.substr(q + 1), r.query))) {
    reason = "bad percent escape in the request target";
    return 400;
  }
  return 0;
}

// One header field into `r`; false when the line is no field.
bool ParseField(std::string_view line, HttpRequest& r) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || !IsToken(line.substr(0, colon))) return false;
  const std::string_view value = Trim(line.substr(colon + 1));
  // LineEnd strips only the one CR before the LF, so a CR elsewhere in the value can still turn up
  // here.
  if (std::any_of(value.begin(), value.end(), [](char c) { return c == '\0' || c == '\r' || c == '\n'; })) return false;
  const std::string name = Lower(line.substr(0, colon));
  auto [it, fresh] = r.headers.emplace(name, std::string(value));
  // emplace leaves an existing entry alone, so a repeated field is joined to it: "a" then "b"
  // gives "a, b". Content-Length and Host may repeat only with the same value.
  if (!fresh) {
    if (name == "content-length" || name == "host") return it->second == value;  // conflicting copies
    it->second += ", ";
    it->second += value;
  }
  return true;
}

// Connection handling and body presence from the fields; false for a bad Content-Length.
bool ApplyFields(HttpRequest& r) {
  const std::string connection = r.headers.count("connection") ? Lower(r.headers["connection"]) : std::string();
  // Compares whole list items, so "keep-alive, close" contains close but "closed" does not.
  auto hasToken = [&](std::string_view token) {
    std::string_view rest = connection;
    while (!rest.empty()) {
      const std::size_t comma = rest.find(',');
      if (Trim(rest.substr(0, comma)) == token) return true;
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    return false;
  };
  // HTTP/1.1 stays open unless told to close; HTTP/1.0 closes unless asked to stay open.
  r.keepAlive = r.versionMinor == 1 ? !hasToken("close") : hasToken("keep-alive");
  if (const auto cl = r.headers.find("content-length"); cl != r.headers.end()) {
    const std::string& v = cl->second;
    // Eighteen digits always fit a 64-bit number, so stoll below can neither overflow nor meet
    // text it cannot read.
    if (v.empty() || v.size() > 18 || !std::all_of(v.begin(), v.end(), [](char c) { return std::isdigit((unsigned char)c); }))
      return false;
    r.hasBody = std::stoll(v) > 0;
  }
  // Overrides a Content-Length of 0 as well.
  if (r.headers.count("transfer-encoding")) r.hasBody = true;
  return true;
}
}  // namespace

// Decodes in a single pass: "%2541" becomes "%41" and is not decoded again. After a failure, out
// holds the part decoded so far.
bool PercentDecode(std::string_view text, std::string& out, bool plusIsSpace) {
  out.clear();
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      const int hi = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
      const int lo = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
      if (hi < 0 || lo < 0) return false;
      c = char(hi * 16 + lo);
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      c = ' ';
    }
    // Checked after decoding, so %00 is refused like a raw NUL.
    if (c == '\0') return false;
    out.push_back(c);
  }
  return true;
}

HttpParse ParseRequestHead(std::string_view buffer) {
  // Blank lines before a request are tolerated (a client's stray CR LF after a body).
  std::size_t start = 0;
  while (start < buffer.size() && (buffer[start] == '\r' || buffer[start] == '\n') && start < kMaxRequestLine) ++start;

  std::size_t next = 0;
  const std::size_t lineEnd = LineEnd(buffer, start, next);
  if (lineEnd == std::string_view::npos) {
    // Without a line end, refusing waits until the limit is passed; up to then more bytes may
    // still complete the line.
    if (buffer.size() - start > kMaxRequestLine) return Refuse(414, "request line longer than 8 KiB");
    return {};
  }
  if (lineEnd - start > kMaxRequestLine) return Refuse(414, "request line longer than 8 KiB");

  HttpParse parse;
  HttpRequest& r = parse.request;
  std::string reason;
  if (const int status = ParseRequestLine(buffer.substr(start, lineEnd - start), r, reason)) return Refuse(status, reason);

  for (;;) {
    const std::size_t from = next;
    const std::size_t end = LineEnd(buffer, from, next);
    if (end == std::string_view::npos) {
      if (buffer.size() - start > kMaxRequestHead) return Refuse(431, "request head larger than 16 KiB");
      return {};
    }
    // The limit counts from start, so skipped blank lines are free. It is tested again here
    // because a line that arrived whole can also cross it.
    if (next - start > kMaxRequestHead) return Refuse(431, "request head larger than 16 KiB");
    // Leaving here also guarantees that line.front() below has a character to read.
    if (end == from) break;  // the empty line ends the head
    const std::string_view line = buffer.substr(from, end - from);
    if (line.front() == ' ' || line.front() == '\t') return Refuse(400, "folded header lines are not accepted");
    if (!ParseField(line, r)) return Refuse(400, "malformed header field");
  }
  if (!ApplyFields(r)) return Refuse(400, "malformed Content-Length");
  if (r.versionMinor == 1 && !r.headers.count("host")) return Refuse(400, "Host header missing");
  parse.outcome = HttpParse::Complete;
  // next is an index into the whole buffer, so the skipped blank lines are included and the caller
  // can remove exactly this many bytes.
  parse.consumed = next;
  return parse;
}
