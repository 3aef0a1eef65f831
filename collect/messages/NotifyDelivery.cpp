/*
 * Makes one blocking libcurl transfer for each call and turns its outcome into an empty string or
 * a readable reason. SendMail and SendPush each build an Easy, which sets the limits and the stop
 * check common to both, add their own options to its handle and run Perform. Lists and buffers
 * handed to libcurl by pointer have to live until Perform has returned.
 */
#include "NotifyDelivery.h"

#include <curl/curl.h>

#include <cstring>
#include <mutex>

#include "MailFormat.h"

namespace {
constexpr long kConnectTimeoutS = 10;
constexpr long kTotalTimeoutS = 60;

// Run once for the whole process, also when the delivery thread and a caller of SendNow make their
// first transfers together.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The read position in a message that SendMail's caller owns.
struct Upload {
  const std::string* data;
  std::size_t at = 0;
};

// Hands out the next piece, at most size * count bytes. A message of 20000 bytes read through a
// 16384-byte buffer goes as 16384, then 3616, then 0, which tells libcurl that the data has ended.
std::size_t ReadUpload(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto* u = static_cast<Upload*>(user);
  const std::size_t n = std::min(size * count, u->data->size() - u->at);
  std::memcpy(buffer, u->data->data() + u->at, n);
  u->at += n;
  return n;
}

// Claims every byte as handled: a smaller number would make libcurl abort, and without a callback
// it would write the answer to stdout.
std::size_t Discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// A non-zero result makes libcurl abort the transfer with CURLE_ABORTED_BY_CALLBACK, which Perform
// reports as "stopped".
int Progress(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::atomic<bool>*>(stop)->load() ? 1 : 0;
}

// Owns one curl handle. The handle keeps pointers to error_ and to the caller's stop flag, so the
// object is not copyable and the flag must outlive it.
class Easy {
 public:
  explicit Easy(const std::atomic<bool>& stop) : curl_((GlobalInit(), curl_easy_init())) {
    if (!curl_) return;
    // Keeps libcurl from using signals for its timeouts, which would not suit a program with
    // several threads.
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutS);
    curl_easy_setopt(curl_, CURLOPT_TIMEOUT, kTotalTimeoutS);
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, error_);
    // Despite its name this must be 0, or libcurl never calls Progress and a stop would go
    // unnoticed until the transfer ends.
    curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(&stop));
    curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "smtp,smtps,http,https");
    // A redirect is not followed, so its 3xx status reaches SendPush and is reported as a failure.
    curl_easy_setopt(curl_, CURLOPT_FOLLOWLOCATION, 0L);
  }
  ~Easy() {
    if (curl_) curl_easy_cleanup(curl_);
  }
  Easy(const Easy&) = delete;
  Easy& operator=(const Easy&) = delete;
  CURL* get() const { return curl_; }

  // Empty on success, else curl's reason with its detail.
  std::string Perform() {
    if (!curl_) return "libcurl could not start";
    // Emptied first, so that a detail left from before cannot be added to this reason.
    error_[0] = 0;
    const CURLcode code = curl_easy_perform(curl_);
    if (code == CURLE_OK) return {};
    if (code == CURLE_ABORTED_BY_CALLBACK) return "stopped";
    if (code == CURLE_LOGIN_DENIED) return "the server refused the login";
    if (code == CURLE_USE_SSL_FAILED) return "the server offers no encryption (STARTTLS); nothing was sent in the clear";
    std::string reason = curl_easy_strerror(code);
    if (error_[0]) reason += std::string(": ") + error_;
    return reason;
  }

 private:
  CURL* curl_;
  char error_[CURL_ERROR_SIZE]{};
};

// An IPv6 address needs brackets to set its colons apart from the port's: "::1" becomes "[::1]".
std::string Bracketed(const std::string& host) { return host.find(':') != std::string::npos ? "[" + host + "]" : host; }
}  // namespace

std::string SendMail(const MailServer& server, const std::string& message, const std::atomic<bool>& stop) {
  Easy easy(stop);
  CURL* c = easy.get();
  if (!c) return "libcurl could not start";
  const std::string url =
      std::string(server.smtps ? "smtps://" : "smtp://") + Bracketed(server.host) + ":" + std::to_string(server.port);
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  // With CURLUSESSL_ALL a server without STARTTLS fails the attempt as CURLE_USE_SSL_FAILED. An
  // smtps URL is encrypted from the start and needs no such option.
  if (!server.smtps) curl_easy_setopt(c, CURLOPT_USE_SSL, server.requireTls ? long(CURLUSESSL_ALL) : long(CURLUSESSL_TRY));
  if (!server.caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, server.caFile.c_str());
  if (!server.user.empty()) {
    curl_easy_setopt(c, CURLOPT_USERNAME, server.user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, server.password.c_str());
  }
  const std::string from = "<" + server.from + ">";
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
  // libcurl copies string options but not lists: this one may be freed only after Perform.
  curl_slist* recipients = nullptr;
  for (const std::string& to : server.to) recipients = curl_slist_append(recipients, ("<" + to + ">").c_str());
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients);
  Upload upload{&message};
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadUpload);
  curl_easy_setopt(c, CURLOPT_READDATA, &upload);
  curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
  std::string reason = easy.Perform();
  curl_slist_free_all(recipients);
  return reason.empty() ? reason : "e-mail through " + url + ": " + reason;
}

std::string SendPush(const PushServer& server, const PushMessage& m, const std::atomic<bool>& stop) {
  Easy easy(stop);
  CURL* c = easy.get();
  if (!c) return "libcurl could not start";
  curl_easy_setopt(c, CURLOPT_URL, server.url.c_str());
  if (!server.caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, server.caFile.c_str());
  curl_slist* headers = nullptr;
  const auto add = [&headers](const std::string& h) { headers = curl_slist_append(headers, h.c_str()); };
  add("Content-Type: text/plain; charset=utf-8");
  add("Title: " + EncodedHeaderText(m.title));
  add(std::string("Priority: ") + (m.urgent ? "high" : "default"));
  if (!m.tags.empty()) add("Tags: " + m.tags);
  if (!server.token.empty()) add("Authorization: Bearer " + server.token);
  // A header without a value removes the one libcurl might add itself, which would make it wait
  // for the server's go-ahead before sending a larger body.
  add("Expect:");
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(c, CURLOPT_POST, 1L);
  // The body is not copied, so m must stay unchanged until Perform returns.
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, m.body.data());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m.body.size()));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Discard);
  std::string reason = easy.Perform();
  // libcurl counts any complete HTTP answer as success, so the status decides: 204 is accepted,
  // 404 becomes "the server answered HTTP 404".
  if (reason.empty()) {
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) reason = "the server answered HTTP " + std::to_string(status);
  }
  curl_slist_free_all(headers);
  // The URL may carry a secret topic name: the reason names the host only.
  if (reason.empty()) return reason;
  char* host = nullptr;
  CURLU* u = curl_url();
  std::string where = "the push server";
  if (curl_url_set(u, CURLUPART_URL, server.url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
    where = std::string("the push server ") + host;
    curl_free(host);
  }
  curl_url_cleanup(u);
  return "push to " + where + ": " + reason;
}
