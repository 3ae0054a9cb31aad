#pragma once

// One patient with a full visit in the local store, as the wrap-up meets it:
// the appointment (the patient arrived, a treatment session of the plan's
// first visit), plan lines planned, done and open with the done line's
// charge, prescriptions, films, chart records, a consent, a lab case, a
// consult, clinical notes and an alert of that day and of earlier days, the
// visit's interview (answered the evening before, its analysis built) and an
// earlier signed visit with its rows and the problem it opened. The wrap-up
// tests read, check and sign this visit.

#include "core/utils/date_time.h"
#include "domain/entities/visit_record.h"

#include <QString>

namespace qiv {
class Connection;
}

namespace qiv::test {

struct WrapupVisitSeed {
  static inline const QString patient = QStringLiteral("wv-patient");
  static inline const QString appointment = QStringLiteral("wv-appt");
  static inline const QString provider = QStringLiteral("wv-dentist");
  static inline const QString plan = QStringLiteral("wv-plan");
  static inline const QString fillingLine = QStringLiteral("wv-line-filling");  // D2391 on 36, planned today
  static inline const QString pulpotomyLine =
      QStringLiteral("wv-line-pulpotomy");                                  // D3220 on 46, completed in the visit
  static inline const QString crownLine = QStringLiteral("wv-line-crown");  // D2740 on 36, the plan's next visit
  static inline const QString oldPlan = QStringLiteral("wv-plan-old");
  static inline const QString oldLine = QStringLiteral("wv-line-old");  // of the old plan, completed a year before
  static inline const QString declinedLine = QStringLiteral("wv-line-declined");
  static inline const QString charge = QStringLiteral("tp-wv-line-pulpotomy");
  static inline const QString rxToday = QStringLiteral("wv-rx-today");
  static inline const QString rxOld = QStringLiteral("wv-rx-old");
  static inline const QString filmToday = QStringLiteral("wv-film-today");
  static inline const QString filmOld = QStringLiteral("wv-film-old");
  static inline const QString chartToday = QStringLiteral("wv-chart-caries");
  static inline const QString chartMissing = QStringLiteral("wv-chart-missing");
  static inline const QString consentToday = QStringLiteral("wv-consent");
  static inline const QString labOld = QStringLiteral("wv-lab");
  static inline const QString pathologyToday = QStringLiteral("wv-patho");
  static inline const QString noteToday = QStringLiteral("wv-note-today");
  static inline const QString noteOld = QStringLiteral("wv-note-old");
  static inline const QString alert = QStringLiteral("wv-alert");
  static inline const QString interview = QStringLiteral("wv-interview");
  static inline const QString earlierRecord = QStringLiteral("wv-earlier-record");
  static inline const QString earlierAppointment = QStringLiteral("wv-earlier-appt");
  static inline const QString problem = QStringLiteral("wv-problem");

  // The visit's day, its appointment and the patient's arrival, in local time.
  static DateTime day() { return DateTime::local(2025, 2, 28); }
  static DateTime start() { return DateTime::local(2025, 2, 28, 10, 0); }
  static DateTime end() { return DateTime::local(2025, 2, 28, 10, 45); }
  static DateTime arrived() { return DateTime::local(2025, 2, 28, 9, 55); }
  static DateTime inVisit(int minutes) { return start().add(std::chrono::minutes(minutes)); }
  static DateTime earlierVisit() { return DateTime::local(2024, 8, 1, 11, 0); }

  // Writes every row under the clinic, in one unit of the caller's.
  static void write(Connection& c, const QString& clinicId);
  // The visit's draft record, as opening its wrap-up makes it.
  static VisitRecord draft();
};

}  // namespace qiv::test
