// Request heads of the web view: what is accepted, what is refused with
// which status, and where the size limits lie. No sockets.
#include <gtest/gtest.h>

#include <string>

#include "HttpRequest.h"

namespace {
// Feeds byte strings to ParseRequestHead and checks the HttpParse that comes back. A table covers
// the verdict and the refusal status; separate tests then look into the parsed request for
// decoding, field names, keep-alive and the body flag. The limit tests build heads of an exact
// length from kMaxRequestLine and kMaxRequestHead, to stand on a limit and one byte past it. Calls
// share no state: each gets the whole buffer so far, so a request still arriving is simply a
// shorter string.
struct HeadCase {
  const char* name;
  std::string bytes;
  HttpParse::Outcome outcome;
  int status;  // Refused
};

// Near neighbours in the table mark the borders. HTTP/1.0 may lack Host, while 1.1 needs exactly
// one. A version in lower case is malformed and gets 400, a well-formed but unsupported one gets
// 505. A bare line feed ends a line as well as CR LF does. In the last row the space after \x01
// ends the hex escape, so the target holds one control byte.
const HeadCase kCases[] = {
    {"Get", "GET / HTTP/1.1\r\nHost: a\r\n\r\n", HttpParse::Complete, 0},
    {"BareLineFeeds", "GET / HTTP/1.1\nHost: a\n\n", HttpParse::Complete, 0},
    {"Http10WithoutHost", "GET / HTTP/1.0\r\n\r\n", HttpParse::Complete, 0},
    {"LeadingBlankLine", "\r\nGET / HTTP/1.1\r\nHost: a\r\n\r\n", HttpParse::Complete, 0},
    {"OtherMethodIsParsed", "DELETE /x HTTP/1.1\r\nHost: a\r\n\r\n", HttpParse::Complete, 0},
    {"OptionsStar", "OPTIONS * HTTP/1.1\r\nHost: a\r\n\r\n", HttpParse::Complete, 0},
    {"NoEmptyLineYet", "GET / HTTP/1.1\r\nHost: a\r\n", HttpParse::Incomplete, 0},
    {"HalfRequestLine", "GET /vi", HttpParse::Incomplete, 0},
    {"Nothing", "", HttpParse::Incomplete, 0},
    {"MissingHost", "GET / HTTP/1.1\r\n\r\n", HttpParse::Refused, 400},
    {"TwoHosts", "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", HttpParse::Refused, 400},
    {"NoVersion", "GET /\r\n\r\n", HttpParse::Refused, 400},
    {"DoubleSpace", "GET  / HTTP/1.1\r\nHost: a\r\n\r\n", HttpParse::Refused, 400},
    {"LowerCaseVersion", "GET / http/1.1\r\nHost: a\r\n\r\n", HttpParse::Refused, 400},
    {"Http2", "GET / HTTP/2.0\r\nHost: a\r\n\r\n", HttpParse::Refused, 505},
    {"Http09Style", "GET / HTTP/0.9\r\nHost: a\r\n\r\n", HttpParse::Refused, 505},
    {"RelativeTarget", "GET view/1.png HTTP/1.1\r\nHost: a\r\n\r\n", HttpParse::Refused, 400},
    {"AbsoluteTarget", "GET http://a/ HTTP/1.1\r\nHost: a\r\n\r\n", HttpParse::Refused, 400},
    {"BadEscape", "GET /%zz HTTP/1.1\r\nHost: a\r\n\r\n", HttpParse::Refused, 400},
    {"NulEscape", "GET /a%00b HTTP/1.1\r\nHost: a\r\n\r\n", HttpParse::Refused, 400},
    {"CutEscape", "GET /a% HTTP/1.1\r\nHost: a\r\n\r\n", HttpParse::Refused, 400},
    {"BadQueryEscape", "GET /?a=%4 HTTP/1.1\r\nHost: a\r\n\r\n", HttpParse::Refused, 400},
    {"FieldWithoutColon", "GET / HTTP/1.1\r\nHost: a\r\nBroken\r\n\r\n", HttpParse::Refused, 400},
    {"SpaceBeforeColon", "GET / HTTP/1.1\r\nHost : a\r\n\r\n", HttpParse::Refused, 400},
    {"FoldedField", "GET / HTTP/1.1\r\nHost: a\r\nX: 1\r\n  2\r\n\r\n", HttpParse::Refused, 400},
    {"BadContentLength", "GET / HTTP/1.1\r\nHost: a\r\nContent-Length: -1\r\n\r\n", HttpParse::Refused, 400},
    {"ConflictingLengths", "GET / HTTP/1.1\r\nHost: a\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n",
     HttpParse::Refused, 400},
    {"MethodWithSlash", "G/T / HTTP/1.1\r\nHost: a\r\n\r\n", HttpParse::Refused, 400},
    {"ControlInTarget", std::string("GET /a\x01 HTTP/1.1\r\nHost: a\r\n\r\n"), HttpParse::Refused, 400},
};

class HeadTable : public ::testing::TestWithParam<HeadCase> {};

TEST_P(HeadTable, OutcomeAndStatus) {
  const HeadCase& c = GetParam();
  const HttpParse p = ParseRequestHead(c.bytes);
  EXPECT_EQ(p.outcome, c.outcome);
  // The status counts for refusals only; the other rows carry 0 as a filler. A refusal must also
  // give a reason.
  if (c.outcome == HttpParse::Refused) {
    EXPECT_EQ(p.status, c.status);
    EXPECT_FALSE(p.reason.empty());
  }
  if (c.outcome == HttpParse::Complete) {
    // No complete row has bytes after its empty line, so the whole input must be used up. In
    // LeadingBlankLine that includes the two bytes before the request line.
    EXPECT_EQ(p.consumed, c.bytes.size());
  }
}

// The row names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Heads, HeadTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One head with many small traps: in the query both %20 and + become a space, the empty piece
// between && does no harm, and a name without = gets an empty value. Field names are looked up in
// lower case, values lose their outer spaces, and "Close" counts in any case.
TEST(HttpRequestRobustTest, PathQueryAndFields) {
  const std::string head =
      "GET /archive/minutes.csv?date=2026-06-01&inverter=3&x=a%20b+c&&flag HTTP/1.1\r\n"
      "Host: example\r\nX-Thing:   spaced value  \r\nCONNECTION: Close\r\n\r\nGET /next";
  const HttpParse p = ParseRequestHead(head);
  ASSERT_EQ(p.outcome, HttpParse::Complete);
  const HttpRequest& r = p.request;
  EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(r.path, "/archive/minutes.csv");
  EXPECT_EQ(r.query.at("date"), "2026-06-01");
  EXPECT_EQ(r.query.at("inverter"), "3");
  EXPECT_EQ(r.query.at("x"), "a b c");
  EXPECT_EQ(r.query.at("flag"), "");
  EXPECT_EQ(r.headers.at("x-thing"), "spaced value");
  EXPECT_FALSE(r.keepAlive);
  // The pipelined next request stays in the buffer.
  EXPECT_EQ(head.substr(p.consumed), "GET /next");
}

// %2E and %2e both decode to a dot, so hex digits may have either case. A + means a space in the
// query only.
TEST(HttpRequestRobustTest, PathIsDecodedButPlusStaysInPath) {
  const HttpParse p = ParseRequestHead("GET /a%2E%2e/b+c HTTP/1.1\r\nHost: a\r\n\r\n");
  ASSERT_EQ(p.outcome, HttpParse::Complete);
  EXPECT_EQ(p.request.path, "/a../b+c");
}

// The version sets the default, open for 1.1 and closed for 1.0, and the Connection field
// overrides it. In a list that names both, close wins.
TEST(HttpRequestRobustTest, KeepAliveByVersionAndConnectionField) {
  struct Case {
    const char* head;
    bool keepAlive;
  } cases[] = {
      {"GET / HTTP/1.1\r\nHost: a\r\n\r\n", true},
      {"GET / HTTP/1.1\r\nHost: a\r\nConnection: keep-alive, close\r\n\r\n", false},
      {"GET / HTTP/1.0\r\n\r\n", false},
      {"GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head);
    const HttpParse p = ParseRequestHead(c.head);
    ASSERT_EQ(p.outcome, HttpParse::Complete);
    EXPECT_EQ(p.request.keepAlive, c.keepAlive);
  }
}

// The flag comes from the fields, not from bytes that follow: the chunked head has no body bytes
// yet and still counts, while a Content-Length of 0 does not.
TEST(HttpRequestRobustTest, BodyIsNoticed) {
  EXPECT_TRUE(ParseRequestHead("POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\n\r\nhello").request.hasBody);
  EXPECT_TRUE(ParseRequestHead("POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n").request.hasBody);
  EXPECT_FALSE(ParseRequestHead("GET / HTTP/1.1\r\nHost: a\r\nContent-Length: 0\r\n\r\n").request.hasBody);
}

// The request line may be 8 KiB; one byte more is 414, also before its end has come.
TEST(HttpRequestRobustTest, RequestLineLimit) {
  // Builds a request line of exactly `length` bytes without its line end. The fixed parts take 14,
  // so 8192 gives 8178 letters; a length under 14 would wrap the unsigned subtraction.
  auto line = [](std::size_t length) {
    const std::string start = "GET /", end = " HTTP/1.1";
    return start + std::string(length - start.size() - end.size(), 'a') + end;
  };
  EXPECT_EQ(ParseRequestHead(line(kMaxRequestLine) + "\r\nHost: a\r\n\r\n").outcome, HttpParse::Complete);
  const HttpParse over = ParseRequestHead(line(kMaxRequestLine + 1) + "\r\nHost: a\r\n\r\n");
  EXPECT_EQ(over.outcome, HttpParse::Refused);
  EXPECT_EQ(over.status, 414);
  // 5 bytes more than the limit with no line end in sight: no later byte could make this line
  // acceptable, so the parser must not go on waiting.
  const HttpParse unfinished = ParseRequestHead("GET /" + std::string(kMaxRequestLine, 'a'));
  EXPECT_EQ(unfinished.outcome, HttpParse::Refused);
  EXPECT_EQ(unfinished.status, 414);
  // 5 bytes short of the limit, so the line may still end in time and the parser asks for more.
  EXPECT_EQ(ParseRequestHead("GET /" + std::string(kMaxRequestLine - 10, 'a')).outcome, HttpParse::Incomplete);
}

// The whole head may be 16 KiB, empty line included; more is 431, also unfinished.
TEST(HttpRequestRobustTest, RequestHeadLimit) {
  // Builds a complete head of exactly `length` bytes by padding field X; the 4 taken off are the
  // closing "\r\n\r\n".
  auto head = [](std::size_t length) {
    const std::string start = "GET / HTTP/1.1\r\nHost: a\r\nX: ";
    return start + std::string(length - start.size() - 4, 'v') + "\r\n\r\n";
  };
  // Checks the builder itself first, as a wrong length here would move both limit checks below.
  ASSERT_EQ(head(kMaxRequestHead).size(), kMaxRequestHead);
  EXPECT_EQ(ParseRequestHead(head(kMaxRequestHead)).outcome, HttpParse::Complete);
  const HttpParse over = ParseRequestHead(head(kMaxRequestHead + 1));
  EXPECT_EQ(over.outcome, HttpParse::Refused);
  EXPECT_EQ(over.status, 431);
  // Starts at 25 bytes and grows by 22 a line, so with 16384 as the limit it stops at 16393. Each
  // line is short and the empty line never comes, which leaves the total size as the ground for
  // refusal.
  std::string endless = "GET / HTTP/1.1\r\nHost: a\r\n";
  while (endless.size() <= kMaxRequestHead) endless += "X-Filler: 0123456789\r\n";
  const HttpParse unfinished = ParseRequestHead(endless);
  EXPECT_EQ(unfinished.outcome, HttpParse::Refused);
  EXPECT_EQ(unfinished.status, 431);
}
}  // namespace
