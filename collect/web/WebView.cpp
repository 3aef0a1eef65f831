#include "WebView.h"

#include "CollectService.h"
#include "HttpServer.h"
#include "LinkHealth.h"
#include "WebHandler.h"

namespace {
// The web view over a running service: its state as the figures, its
// archive for the past days, its end of each sequence as the refresh.
class ServiceWebView final : public WebView {
 public:
  explicit ServiceWebView(CollectService& service) : handler_(SourcesOf(service)), server_(handler_) {
    QObject::connect(&service, &CollectService::refreshed, &handler_, [this] { handler_.SequenceEnded(); });
  }
  bool Listen(const std::string& host, std::uint16_t port, QString* error) override {
    return server_.Listen(host, port, error);
  }

 private:
  static WebSources SourcesOf(CollectService& service) {
    WebSources s;
    s.plant = service.Settings().plant;
    s.archive = service.Settings().archive.value_or(QString());
    s.fleet = service.Settings().fleet;
    s.state = [&service] {
      CollectState state = service.State();
      state.health = service.HealthNow();  // the newest ended sequence; the data's age as of now
      return state;
    };
    return s;
  }

  WebHandler handler_;
  HttpServer server_;
};
}  // namespace

std::unique_ptr<WebView> MakeWebView(CollectService& service) { return std::make_unique<ServiceWebView>(service); }
