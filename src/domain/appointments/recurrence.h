#pragma once

#include "core/utils/date_time.h"

#include <QList>
#include <QString>
#include <optional>

namespace qiv {

// How a series repeats: "daily", "weekly" or "monthly".
struct SeriesFrequency {
  static inline const QString daily = QStringLiteral("daily");
  static inline const QString weekly = QStringLiteral("weekly");
  static inline const QString monthly = QStringLiteral("monthly");
  // Anything else, an empty value included, is weekly.
  static QString normalize(const std::optional<QString>& value);
};

// A recurring series of visits (`appointment_series`); its visits are ordinary appointments naming it.
struct AppointmentSeries {
  QString id;
  QString patientId;
  QString operatoryId;
  std::optional<QString> providerId;
  QString frequency = SeriesFrequency::weekly;
  int recurInterval = 1;
  int occurrenceCount = 1;
  DateTime startDate;  // the first visit's start
  int durationMinutes = 60;
  std::optional<QString> notes;
  DateTime createdAt;
  friend bool operator==(const AppointmentSeries&, const AppointmentSeries&) = default;
};

// The start of each occurrence (1 to 60 of them), on the minute. Every
// occurrence keeps the first one's hour on the clinic's wall clock, across
// daylight-saving changes of the clinic's zone. Monthly series step in Jalali
// months when `jalali` (the Persian interface), and a day past a month's end
// becomes its last day, each occurrence counted from the first one's day.
QList<DateTime> seriesOccurrences(int count, const std::optional<QString>& frequency, int interval, bool jalali,
                                  const DateTime& start);
inline QList<DateTime> occurrencesForSeries(const AppointmentSeries& s, bool jalali) {
  return seriesOccurrences(s.occurrenceCount, s.frequency, s.recurInterval, jalali, s.startDate);
}

}  // namespace qiv
