#pragma once
// An answer of the web view and its head as sent on the wire. Pure code.

#include <QByteArray>
#include <string>
#include <utility>
#include <vector>

struct HttpResponse {
  int status = 200;
  std::string contentType = "text/plain; charset=utf-8";
  std::string cacheControl = "no-cache";
  std::vector<std::pair<std::string, std::string>> headers;  // further fields, e.g. Allow
  QByteArray body;  // shared, so cached pictures are not copied per answer
};

// A short plain-text answer, e.g. 404 with "Nicht gefunden".
HttpResponse TextResponse(int status, const std::string& text);
const char* ReasonPhrase(int status);

// Status line and header fields up to the empty line. Content-Length is the
// body's length also for HEAD, whose answer then leaves the body out.
QByteArray ResponseHead(const HttpResponse& response, bool keepAlive);
