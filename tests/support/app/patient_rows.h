#pragma once

// Patients and their visits put on the local backend as another device would
// have synced them, for the whole-app tests.

#include "core/utils/date_time.h"
#include "core/utils/json.h"

#include <QDate>
#include <QString>
#include <optional>

namespace qiv::test {

// An instant as the backend's rows carry it.
inline QString backendInstant(const DateTime& t) { return t.toUtc().truncatedToSeconds().toIso8601String(); }

// An active patient's row; the phone, birth date and family only when given.
inline Json backendPatientRow(const QString& id, const QString& clinic, const QString& first, const QString& last,
                              std::optional<QString> phone, std::optional<QDate> born = std::nullopt,
                              std::optional<QString> family = std::nullopt) {
  Json row{{"id", id},
           {"clinic_id", clinic},
           {"first_name", first},
           {"last_name", last},
           {"status", "active"},
           {"created_at", backendInstant(DateTime::utc(2024, 1, 1))},
           {"updated_at", backendInstant(DateTime::now())},
           {"deleted", false}};
  if (phone) row["phone_number"] = *phone;
  if (born) row["date_of_birth"] = born->toString(Qt::ISODate);
  if (family) row["family_id"] = *family;
  return row;
}

// A household's row with its head.
inline Json backendFamilyRow(const QString& id, const QString& clinic, const QString& head) {
  const QString stamp = backendInstant(DateTime::now());
  return Json{{"id", id},
              {"clinic_id", clinic},
              {"head_of_household_patient_id", head},
              {"created_at", stamp},
              {"updated_at", stamp},
              {"deleted", false}};
}

// A visit's row; a "completed" visit has the completed status, any other is
// scheduled.
inline Json backendVisitRow(const QString& id, const QString& clinic, const QString& patient, const DateTime& start,
                            const QString& visitStatus, const QString& chair = QStringLiteral("Chair 1"),
                            int minutes = 30, const QString& confirmation = QStringLiteral("unconfirmed")) {
  const QString stamp = backendInstant(DateTime::now());
  return Json{{"id", id},
              {"clinic_id", clinic},
              {"patient_id", patient},
              {"operatory_id", chair},
              {"start_time", backendInstant(start)},
              {"end_time", backendInstant(start.add(std::chrono::minutes(minutes)))},
              {"status", visitStatus == u"completed" ? "Completed" : "Scheduled"},
              {"visit_status", visitStatus},
              {"confirmation_status", confirmation},
              {"created_at", stamp},
              {"updated_at", stamp},
              {"deleted", false}};
}

}  // namespace qiv::test
