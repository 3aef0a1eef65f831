#pragma once
// The service's read-only web view (--http HOST:PORT). It reads the service's
// state (CollectService::State(), the figures of the latest sequence), draws
// the pages from PlantData and the archive on request, and reloads its page
// after each sequence (CollectService::refreshed).

#include <QString>
#include <cstdint>
#include <memory>
#include <string>

class CollectService;

class WebView {
 public:
  virtual ~WebView() = default;
  // Listens on host:port only; false with *error when it cannot.
  virtual bool Listen(const std::string& host, std::uint16_t port, QString* error) = 0;
};

// The web view of this build over a running service; null when this build
// has none.
std::unique_ptr<WebView> MakeWebView(CollectService& service);
