#pragma once

#include "data/local/table.h"

#include <QList>
#include <QStringList>
#include <optional>
#include <vector>

namespace qiv {

// The messages of the support threads; `seen` is kept on this device only.
#define QIV_SUPPORT_MESSAGES_COLUMNS(C)                     \
  C(QString, id, "id", col.key())                           \
  C(QString, clinicId, "clinic_id", col)                    \
  C(QString, ticketId, "ticket_id", col)                    \
  C(QString, side, "side", col.def("clinic"))               \
  C(std::optional<QString>, authorId, "author_id", col)     \
  C(std::optional<QString>, authorName, "author_name", col) \
  C(QString, body, "body", col)                             \
  C(bool, redacted, "redacted", col.def(false))             \
  C(QString, attachments, "attachments", col.def("[]"))     \
  C(bool, seen, "seen", col.def(true))                      \
  C(DateTime, createdAt, "created_at", col)                 \
  C(DateTime, updatedAt, "updated_at", col)                 \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(
    SupportMessagesTable, "support_messages", SupportMessageRow, SupportMessagesCompanion,
    QIV_SUPPORT_MESSAGES_COLUMNS, /* The change set of a new row: the required columns; the others stay absent. */
    static SupportMessagesCompanion insert(
        QString id, QString clinicId, QString ticketId, QString body, DateTime createdAt,
        DateTime updatedAt); /* A copy with `seen` replaced and every other value as it was. */
    SupportMessagesCompanion copyWith(::qiv::Value<bool> seenValue) const;)

// The screenshot references of a message's attachments text: trimmed, empty,
// repeated and non-text entries dropped; anything but a JSON array is none.
QStringList supportAttachments(const QString& attachmentsJson);

}  // namespace qiv
