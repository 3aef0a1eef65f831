#pragma once
// One attempt to hand a message over: an e-mail to an SMTP server or a push
// POST to an HTTP server, through libcurl. Blocking: the notifier's own
// thread calls these. At most 10 s to connect, 60 s in all; `stop` ends an
// attempt at once.

#include <atomic>
#include <string>
#include <vector>

struct MailServer {
  std::string host;
  int port = 25;
  bool smtps = false;        // TLS from the start; else STARTTLS
  bool requireTls = true;    // STARTTLS required (false only on loopback)
  std::string user, password;
  std::string caFile;
  std::string from;
  std::vector<std::string> to;
};

struct PushServer {
  std::string url;
  std::string token;   // empty: no Authorization header
  std::string caFile;
};

struct PushMessage {
  std::string title;   // UTF-8
  std::string body;    // UTF-8
  bool urgent = false;
  std::string tags;
};

// Empty when the server accepted the message, else the reason in plain words.
std::string SendMail(const MailServer& server, const std::string& message, const std::atomic<bool>& stop);
std::string SendPush(const PushServer& server, const PushMessage& message, const std::atomic<bool>& stop);
