#pragma once

#include "data/local/table.h"
#include "domain/entities/sign_up_columns.h"

#include <QList>
#include <QStringList>
#include <optional>
#include <vector>

namespace qiv {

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
