#pragma once

#include "core/utils/value_watch.h"
#include "domain/entities/appointment.h"

#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace qiv {

class AppointmentRepository;

// One clinic day of the schedule: loading, its current visits, or the failure of its watch.
struct CalendarState {
  enum class Kind { initial, loading, loaded, error };
  Kind kind = Kind::initial;
  DateTime date;  // the day loaded or failed (local midnight)
  QList<Appointment> appointments;
  QString error;  // what the failed watch said
  friend bool operator==(const CalendarState&, const CalendarState&) = default;
};

// Loads one day of visits and keeps watching it: a local save, a status
// change or a pulled change of another device reaches the page through the
// repository's watched query, without a reload. A list of a day the page has
// left is dropped.
class CalendarBloc : public QObject {
  Q_OBJECT
 public:
  explicit CalendarBloc(AppointmentRepository& repository, QObject* parent = nullptr);
  ~CalendarBloc() override;

  const CalendarState& state() const { return state_; }
  const DateTime& day() const { return day_; }
  bool watching() const { return watch_ != nullptr; }

  // The same day, still watched and not failed, changes nothing.
  void loadAppointmentsForDate(const DateTime& date);
  // The watch of `date` failed: the day shows the failure until it is loaded again.
  void dayStreamFailed(const DateTime& date, const QString& error);
  // Ends the watch; nothing arrives after it.
  void close();

 Q_SIGNALS:
  void stateChanged(const qiv::CalendarState& state);

 private:
  void dayAppointmentsUpdated(const DateTime& date, const QList<Appointment>& appointments);
  void emitState(CalendarState state);

  AppointmentRepository& repository_;
  DateTime day_;
  std::unique_ptr<ValueWatch<QList<Appointment>>> watch_;
  CalendarState state_;
};

}  // namespace qiv
