#pragma once

// The one way into a visit's wrap-up: it makes sure the appointment's visit
// record exists (the same id on every device, so the first draft wins) and
// opens its wrap-up page; after a signature it offers the next of today's
// visits still without a signed wrap-up.

#include "data/analytics/operations_rows.h"
#include "domain/entities/appointment.h"
#include "domain/wrapup/wrapup_catalog.h"
#include "presentation/shared/visits/day_wrapups.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace qiv {

class VisitNoteRepository;
class VisitWrapupRepository;

// What a note between visits starts with (all may be empty).
struct BetweenVisits {
  QString narrative;
  QList<DraftProblem> problems;
  QString sourceNote;
  // The record's id when it stands for something (a follow-up's result); a
  // record of that id already there is opened as it is.
  std::optional<QString> recordId{};
};

// Today's due visits other than the one just wrapped up, in their order.
QList<WrapupDue> todaysWrapupsLeft(const QList<WrapupDue>& due, const QString& currentRecordId, const DateTime& today);
// The visit happening now among the patient's (the walk-in just booked): not
// cancelled or missed, starting at most 30 minutes from now, not ended; the
// one made last.
std::optional<Appointment> walkInVisit(const QList<Appointment>& appointments, const DateTime& now);
// "1 more visit of today has no wrap-up." in the UI language.
QString wrapupsLeftText(qsizetype count, bool fa);

class WrapupLauncher : public VisitWrapups {
 public:
  struct Deps {
    VisitWrapupRepository* wrapups = nullptr;
    std::function<QCoro::Task<WrapupCatalog>()> catalog;
    // The clinic's appointment types; a failure falls back to the built-in ones.
    std::function<QCoro::Task<QList<AppointmentType>>()> types;
    std::function<QCoro::Task<QList<Appointment>>(QString patientId)> appointmentsOf;
    // The member's visits due for a wrap-up; none: not available on this build.
    std::function<QCoro::Task<QList<WrapupDue>>()> backlog;
    std::function<DateTime()> now;
    // The member may open wrap-ups ("patients.wrapup").
    std::function<bool()> mayOpen;
    // What decides whether the member owes a visit's wrap-up: the member's
    // visit-sign right and provider, and whether the visit's provider may
    // sign (none while the staff roster is not read yet).
    std::function<bool()> maySign;
    std::function<std::optional<QString>()> memberProviderId;
    std::function<std::optional<bool>(const std::optional<QString>& providerId)> providerMaySign;
    // The clinic's visit types, watched from the first chip on.
    std::function<std::unique_ptr<ValueWatch<QList<AppointmentType>>>()> watchTypes;
    // Where a note between visits keeps the member's narrative, and the member signed in.
    VisitNoteRepository* notes = nullptr;
    std::function<std::optional<QString>()> userId;
  };

  explicit WrapupLauncher(Deps deps);

  QCoro::Task<QString> ensureVisitRecord(Appointment appointment);
  // Opens the appointment's wrap-up page; ends when that page is closed.
  QCoro::Task<> openVisitWrapup(QWidget* context, Appointment appointment);
  // The same for an appointment known by its id; nothing when it is gone.
  QCoro::Task<> openWrapupOfVisit(QWidget* context, QString appointmentId, QString patientId);
  QCoro::Task<> openAssist(QWidget* context, QString appointmentId, QString patientId);
  // A patient who came without a visit: the booking form opens for them,
  // starting now; once a visit is booked, the assist of the visit happening
  // now opens.
  QCoro::Task<> openAssistWalkIn(QWidget* context, QString patientId);
  QCoro::Task<> showNextWrapup(QWidget* context, QString currentRecordId);
  // Makes a record of work or decisions between visits and opens its wrap-up.
  QCoro::Task<> openBetweenVisits(QWidget* context, QString patientId, BetweenVisits start = {});
  // The record a new appointment's wrap-up starts as.
  static VisitRecord draftFor(const Appointment& appointment, const WrapupCatalog& catalog,
                              const std::optional<AppointmentType>& type);
  // A new record between visits, made now; the narrative goes into the record
  // only when nobody is signed in (else into the member's own line).
  static VisitRecord betweenRecordFor(const QString& patientId, const BetweenVisits& start,
                                      const WrapupCatalog& catalog, const DateTime& now, bool memberSignedIn);

  // ---- what day views show and open
  std::unique_ptr<ValueWatch<QList<VisitRecord>>> watchRecordsForVisits(QStringList appointmentIds) override;
  std::optional<WrapupChipLook> chipFor(const Appointment& appointment, const std::optional<VisitRecord>& record,
                                        bool fa) const override;
  void open(QWidget* context, const Appointment& appointment) override;
  // The chip's state of a visit; none when the member sees no chip.
  std::optional<WrapupChipState> chipStateFor(const Appointment& appointment,
                                              const std::optional<VisitRecord>& record) const;

 private:
  Deps deps_;
  mutable std::unique_ptr<ValueWatch<QList<AppointmentType>>> types_;
};

}  // namespace qiv
