/*
 * Queues a plant's messages in the `outgoing` table and records in `reported_problems` what was
 * last told of each problem. Keep writes both in one go, All and Reported read them back, and
 * Postpone and Remove change a queued row by its id and channel. Statements are bound to the
 * plant's name, which the SQL turns into the plant's id. Failures come back as false or an empty
 * optional, with the text passed through `error`.
 */
#include "OutgoingMessages.h"

#include "ArchiveTables.h"

namespace {
QVariant Ms(qint64 v) { return QVariant(v); }

// A null QString binds as NULL; the text columns are NOT NULL, and an empty
// text (a push has no attachment) is a value.
QString Text(const QString& s) { return s.isNull() ? QStringLiteral("") : s; }

// The values stand in the order of the placeholders: the plant's name feeds the subselect for
// plant_id, and the rest follow the column list. The attachment is stored as Base64 text, which
// All decodes again, so both sides must change together.
ArchiveConnection::Statement Insert(const QString& plant, const OutgoingMessage& m) {
  return {QStringLiteral("INSERT INTO outgoing (plant_id, id, channel, created_ms, subject, body, urgent, tags, "
                         "attachment_name, attachment, attempts, next_try_ms) "
                         "VALUES ((SELECT id FROM plants WHERE plant = ?), ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
          {plant, Text(m.id), Text(m.channel), Ms(m.createdMs), Text(m.subject), Text(m.body), m.urgent ? 1 : 0,
           Text(m.tags), Text(m.attachmentName), Text(QString::fromLatin1(m.attachment.toBase64())), m.attempts,
           Ms(m.nextTryMs)}};
}

// Replaces the problem's row by deleting and inserting it, so both statements have to run in this
// order and in the same Execute. Without the delete, an earlier state of the problem would still
// be there at the insert.
std::vector<ArchiveConnection::Statement> Told(const QString& plant, const QString& problem, const ReportedState& state) {
  // A missing time is bound as a null of the integer type, not as 0, which Reported would read
  // back as a real time in 1970.
  const QVariant sentAt = state.sentAtMs ? Ms(*state.sentAtMs) : QVariant(QMetaType::fromType<qlonglong>());
  return {{QStringLiteral("DELETE FROM reported_problems WHERE " ARCHIVE_PLANT_IS " AND problem = ?"), {plant, problem}},
          {QStringLiteral("INSERT INTO reported_problems (plant_id, problem, reported, sent_at_ms) "
                          "VALUES ((SELECT id FROM plants WHERE plant = ?), ?, ?, ?)"),
           {plant, problem, state.problem ? 1 : 0, sentAt}}};
}
}  // namespace

bool OutgoingMessages::Keep(const std::vector<OutgoingMessage>& rows,
                            const std::optional<std::pair<QString, ReportedState>>& told, QString* error) {
  // A message may come before the plant's first archived row: its plant row first.
  std::vector<ArchiveConnection::Statement> statements{
      {QStringLiteral("INSERT INTO plants (plant) VALUES (?) ON CONFLICT (plant) DO NOTHING"), {plant_}}};
  // One row per way of delivery: a message for mail and push that also tells of a problem makes 1
  // + 2 + 2 = 5 statements.
  for (const OutgoingMessage& m : rows) statements.push_back(Insert(plant_, m));
  if (told)
    for (ArchiveConnection::Statement& s : Told(plant_, told->first, told->second)) statements.push_back(std::move(s));
  // Just the plant's own insert is in the list, so there is nothing to keep: the call succeeds
  // without touching the archive or adding the plant.
  if (statements.size() == 1) return true;
  return store_.Connection().Execute(statements, nullptr, error);
}

std::optional<std::vector<OutgoingMessage>> OutgoingMessages::All(QString* error) {
  std::vector<QVariantList> rows;
  // The id follows the time in the order, so the rows of one message stay together even when
  // another message was created in the same millisecond. The columns are read below by position,
  // r[0] to r[10].
  if (!store_.Connection().Execute({{QStringLiteral("SELECT id, channel, created_ms, subject, body, urgent, tags, attachment_name, "
                                       "attachment, attempts, next_try_ms FROM outgoing WHERE " ARCHIVE_PLANT_IS " "
                                       "ORDER BY created_ms, id, channel"),
                        {plant_}}},
                      &rows, error))
    return std::nullopt;
  std::vector<OutgoingMessage> all;
  for (const QVariantList& r : rows) {
    OutgoingMessage m;
    m.id = r[0].toString();
    m.channel = r[1].toString();
    m.createdMs = r[2].toLongLong();
    m.subject = r[3].toString();
    m.body = r[4].toString();
    m.urgent = r[5].toInt() != 0;
    m.tags = r[6].toString();
    m.attachmentName = r[7].toString();
    m.attachment = QByteArray::fromBase64(r[8].toString().toLatin1());
    m.attempts = r[9].toInt();
    m.nextTryMs = r[10].toLongLong();
    all.push_back(std::move(m));
  }
  return all;
}

// Needs the channel as well as the id, since the ways of delivery share the id: removing the mail
// row leaves the push row waiting.
bool OutgoingMessages::Remove(const QString& id, const QString& channel, QString* error) {
  return store_.Connection().Execute(
      {{QStringLiteral("DELETE FROM outgoing WHERE " ARCHIVE_PLANT_IS " AND id = ? AND channel = ?"), {plant_, id, channel}}},
      nullptr, error);
}

// Stores `attempts` as given and does not add to it, so the caller passes the new total.
bool OutgoingMessages::Postpone(const QString& id, const QString& channel, int attempts, qint64 nextTryMs,
                                QString* error) {
  // The placeholders of SET come before those of WHERE, so the attempts and the time are bound
  // ahead of the plant.
  return store_.Connection().Execute({{QStringLiteral("UPDATE outgoing SET attempts = ?, next_try_ms = ? "
                                         "WHERE " ARCHIVE_PLANT_IS " AND id = ? AND channel = ?"),
                          {attempts, Ms(nextTryMs), plant_, id, channel}}},
                        nullptr, error);
}

// An empty map means that nothing has been told yet, an empty optional that the read failed.
std::optional<std::map<QString, ReportedState>> OutgoingMessages::Reported(QString* error) {
  std::vector<QVariantList> rows;
  if (!store_.Connection().Execute({{QStringLiteral("SELECT problem, reported, sent_at_ms FROM reported_problems WHERE " ARCHIVE_PLANT_IS),
                        {plant_}}},
                      &rows, error))
    return std::nullopt;
  std::map<QString, ReportedState> reported;
  for (const QVariantList& r : rows)
    reported[r[0].toString()] = {r[1].toInt() != 0,
                                 r[2].isNull() ? std::nullopt : std::optional<qint64>(r[2].toLongLong())};
  return reported;
}
