/*
 * Defines the support messages table, assembles and alters its change sets, and reads the
 * screenshot references out of a message's attachments text.
 */
#include "data/local/tables/support_messages_table.h"

#include "core/utils/json.h"

namespace qiv {

QIV_DEFINE_TABLE(SupportMessagesTable, QIV_SUPPORT_MESSAGES_COLUMNS)

SupportMessagesCompanion SupportMessagesCompanion::insert(QString id, QString clinicId, QString ticketId, QString body,
                                                          DateTime createdAt, DateTime updatedAt) {
  SupportMessagesCompanion c;
  c.id = std::move(id);
  c.clinicId = std::move(clinicId);
  c.ticketId = std::move(ticketId);
  c.body = std::move(body);
  c.createdAt = std::move(createdAt);
  c.updatedAt = std::move(updatedAt);
  return c;
}

SupportMessagesCompanion SupportMessagesCompanion::copyWith(Value<bool> seenValue) const {
  // The copy leaves the original change set untouched; an absent seenValue makes `seen` absent in
  // it.
  SupportMessagesCompanion copy = *this;
  copy.seen = std::move(seenValue);
  return copy;
}

QStringList supportAttachments(const QString& attachmentsJson) {
  QStringList out;
  for (const auto& entry : jsonArrayOrEmpty(attachmentsJson)) {
    // Reading a string from another JSON type would throw, so the type is tested first.
    if (!entry.is_string()) continue;
    const QString ref = QString::fromStdString(entry.get<std::string>()).trimmed();
    // Compared after trimming and kept in first-seen order: [" a ", 3, "b", "a", ""] gives "a",
    // "b".
    if (!ref.isEmpty() && !out.contains(ref)) out << ref;
  }
  return out;
}

}  // namespace qiv
