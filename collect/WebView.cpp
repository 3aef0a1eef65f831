#include "WebView.h"

// This build serves no web view.
std::unique_ptr<WebView> MakeWebView(CollectService&) { return nullptr; }
