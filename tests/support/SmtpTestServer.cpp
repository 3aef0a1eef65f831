/*
 * Runs a Python mail server as a child process and reads what it did from the files it leaves in a
 * mail folder. Start() makes a self-signed certificate once and waits for the script to report
 * that it is ready. Messages and logins are counted from the folder, so they can still be read
 * after Stop(). DecodedHeader() stands apart and turns a raw header back into text.
 */
#include "SmtpTestServer.h"

#include <QDir>
#include <QRegularExpression>

SmtpTestServer::SmtpTestServer(QString host, int port, Mode mode, QString user, QString password)
    : host_(std::move(host)), port_(port), mode_(mode), user_(std::move(user)), password_(std::move(password)) {
  QDir(dir_.path()).mkdir("mail");
}

SmtpTestServer::~SmtpTestServer() { Stop(); }

bool SmtpTestServer::Start(QString* error) {
  // A later start reuses the certificate, so a client that was given the CA file can go on using
  // it.
  if (!QFile::exists(CaFile())) {
    QProcess openssl;
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=" + host_,
                              "-addext", "subjectAltName=IP:" + host_, "-keyout", dir_.filePath("key.pem"), "-out",
                              CaFile()});
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
      *error = "openssl: " + QString::fromUtf8(openssl.readAllStandardError());
      return false;
    }
  }
  process_ = std::make_unique<QProcess>();
  // The script's errors appear in the test's own stderr, which leaves stdout for the ready
  // message.
  process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_->start("/usr/bin/python3",
                  {"-W", "ignore", QStringLiteral(QUORVAN_TESTS_DIR "/support/smtp_test_server.py"), "--host", host_, "--port",
                   QString::number(port_), "--mode", mode_ == Mode::StartTls ? "starttls" : "smtps", "--cert",
                   CaFile(), "--key", dir_.filePath("key.pem"), "--user", user_, "--password", password_,
                   "--maildir", dir_.filePath("mail")});
  // The 30 seconds apply to each wait for output, not to the whole start. If the script quits, the
  // wait fails and the loop ends.
  while (process_->waitForReadyRead(30000))
    if (process_->readAll().contains("ready")) return true;
  *error = "the mail server did not start";
  return false;
}

void SmtpTestServer::Stop() {
  if (!process_ || process_->state() == QProcess::NotRunning) return;
  process_->terminate();
  if (!process_->waitForFinished(5000)) {
    process_->kill();
    process_->waitForFinished(5000);
  }
}

QStringList SmtpTestServer::MessageFiles() const {
  QStringList files = QDir(dir_.filePath("mail")).entryList({"*.eml"}, QDir::Files, QDir::Name);
  for (QString& f : files) f = dir_.filePath("mail/" + f);
  return files;
}

int SmtpTestServer::Logins() const {
  return int(QDir(dir_.filePath("mail")).entryList({"*.login"}, QDir::Files).size());
}

QByteArray SmtpTestServer::Message(int i) const {
  // An index out of range gives an empty file name, which does not open, so the result is an empty
  // array.
  QFile f(MessageFiles().value(i));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString DecodedHeader(const QByteArray& message, const char* name) {
  // Latin-1 maps each byte to one character, so no byte is lost before decoding.
  const QString text = QString::fromLatin1(message);
  // A folded header goes on in lines that start with white space.
  const QRegularExpression header(QStringLiteral("^%1: ([^\\r\\n]*(?:\\r\\n[ \\t][^\\r\\n]*)*)").arg(name),
                                  QRegularExpression::MultilineOption);
  const QRegularExpressionMatch m = header.match(text);
  if (!m.hasMatch()) return {};
  QString value = m.captured(1).remove(QStringLiteral("\r\n"));
  // White space between two encoded words is not part of the text, so a space is swallowed when
  // another word follows. "=?UTF-8?B?SGk=?= =?UTF-8?B?IQ==?= x" gives "Hi", "!" and " x", together
  // "Hi! x".
  const QRegularExpression word(QStringLiteral("=\\?UTF-8\\?B\\?([A-Za-z0-9+/=]*)\\?=( (?==\\?))?"));
  // Collected as bytes and read as UTF-8 only at the end, so a character split over two words
  // comes out whole.
  QByteArray decoded;
  int at = 0;
  for (auto it = word.globalMatch(value); it.hasNext();) {
    const auto w = it.next();
    decoded += value.mid(at, w.capturedStart() - at).toUtf8();
    decoded += QByteArray::fromBase64(w.captured(1).toLatin1());
    at = w.capturedEnd();
  }
  // The plain text after the last word; a header without encoded words passes through here
  // entirely.
  decoded += value.mid(at).toUtf8();
  return QString::fromUtf8(decoded);
}
