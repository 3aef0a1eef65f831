// Fuzz target: arbitrary bytes as the head of a request to the web view,
// through the parser and, when it takes them, the routes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "HttpRequest.h"
#include "WebRoutes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const HttpParse parse = ParseRequestHead(std::string_view(reinterpret_cast<const char*>(data), size));
  if (parse.outcome == HttpParse::Complete) RouteOf(parse.request.path, parse.request.query);
  return 0;
}
