/*
 * Builds the data of a reminder email; a blank patient name or absent start time leaves its key
 * out instead of writing an empty value.
 */
#include "domain/messaging/comms_template.h"

#include "core/utils/sync_date.h"

namespace qiv {

Json reminderEmailTemplate(ReminderType kind, const QString& message, const QString& patientName,
                           const std::optional<DateTime>& startTime) {
  Json t = Json::object();
  t["kind"] = code(kind);
  t["message"] = message.trimmed();
  if (const QString name = patientName.trimmed(); !name.isEmpty()) t["patientName"] = name;
  if (startTime) t["startTime"] = SyncDate::toIso(*startTime);
  return t;
}

}  // namespace qiv
