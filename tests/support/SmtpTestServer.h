#pragma once
// A real mail server on loopback for the notifier's suites: Debian's aiosmtpd
// run by Debian's own python3, with a certificate made for the address (the
// client trusts it through its CA file) and one login.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class SmtpTestServer {
 public:
  enum class Mode { StartTls, Smtps };
  SmtpTestServer(QString host, int port, Mode mode, QString user, QString password);
  ~SmtpTestServer();

  bool Start(QString* error);
  void Stop();
  // The certificate the client must trust.
  QString CaFile() const { return dir_.filePath("cert.pem"); }
  // The messages accepted so far, raw, in order.
  QStringList MessageFiles() const;
  QByteArray Message(int i) const;
  // The logins tried so far, right or wrong, over every start.
  int Logins() const;

 private:
  QString host_;
  int port_;
  Mode mode_;
  QString user_, password_;
  QTemporaryDir dir_;
  std::unique_ptr<QProcess> process_;
};

// The decoded text of an RFC 2047 header value (UTF-8, base64 words).
QString DecodedHeader(const QByteArray& message, const char* name);
