/*
 * Builds short text answers and writes an answer's head as bytes. ResponseHead takes the status
 * text from ReasonPhrase and uses the body only for its length, so the caller appends the body
 * itself.
 */
#include "HttpResponse.h"

HttpResponse TextResponse(int status, const std::string& text) {
  HttpResponse r;
  r.status = status;
  // Replaces the default no-cache, so caches do not keep these texts.
  r.cacheControl = "no-store";
  r.body = QByteArray::fromStdString(text + "\n");
  return r;
}

const char* ReasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 414: return "URI Too Long";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    // Keeps the status line well formed for a status not listed here.
    default: return "Unknown";
  }
}

QByteArray ResponseHead(const HttpResponse& response, bool keepAlive) {
  QByteArray head;
  head.reserve(256);
  head += "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + ReasonPhrase(response.status) + "\r\n";
  head += "Content-Type: " + QByteArray::fromStdString(response.contentType) + "\r\n";
  head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
  head += "Cache-Control: " + QByteArray::fromStdString(response.cacheControl) + "\r\n";
  head += "X-Content-Type-Options: nosniff\r\n";
  // These follow the fixed fields without replacing them; a name already written above would be
  // sent twice.
  for (const auto& [name, value] : response.headers)
    head += QByteArray::fromStdString(name) + ": " + QByteArray::fromStdString(value) + "\r\n";
  head += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
  return head;
}
