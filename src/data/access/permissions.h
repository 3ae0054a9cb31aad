#pragma once

// The signed-in member's rights, and the one check of every write.
//
// Screens and gates ask `permissions.can(Capability::schedulingWrite)` (with
// `{.providerId = id}` for a patient of that provider, `{.ignoreScope = true}`
// for "for at least some patients") and listen to `revisionChanged`.
//
// A repository checks each write inside the database unit that writes it, so
// the doctor-scope read and the write share one transaction:
//
//   const WriteCheck check = permissions_.writeCheck();     // on the caller's thread
//   co_await sync_.enqueueUpsert("notes", id, payload, [check, row, patientId](Connection& c) {
//     check.require(c, Capability::clinicalChartWrite, patientId);  // throws AccessRefused
//     c.insertOrUpdate(row);
//   });
//
// `require` throws `AccessRefused` before anything is written; the unit's
// transaction rolls back, so neither the row nor its outbox entry stays.

#include "domain/access/access_refused.h"
#include "domain/access/permission_catalog.h"

#include <QObject>
#include <QStringList>
#include <optional>

namespace qiv {

class ClinicSession;
class Connection;

struct CanOptions {
  // Whether the member holds it for at least some patients.
  bool ignoreScope = false;
  // The provider (dentist) whose patient is concerned; absent: no particular one.
  std::optional<QString> providerId;
};

// The member's rights as they stood when read from the session: a plain
// value that may travel to the database thread. The default value holds nothing.
class MemberRights {
 public:
  MemberRights() = default;
  static MemberRights of(const ClinicSession& session);

  // Only an active member of a real clinic holds anything.
  bool can(Capability capability, const CanOptions& options = {}) const;
  // Whether the doctor scope admits a patient of this provider. An unscoped
  // member is always admitted; a scoped one only for a provider id, trimmed,
  // among the assigned dentists; one whose scope was never read, never.
  bool scopeAllows(const std::optional<QString>& providerId) const;
  // Holds the capability for some patients but not for all: only then does
  // a write need the patient's providers.
  bool narrowedByDoctorScope(Capability capability = Capability::clinicalChartWrite) const;
  const QString& clinicId() const { return clinicId_; }
  // Whether the member's doctor scope has been read at all.
  bool scopeKnown() const { return scopeKnown_; }
  // An assistant who is limited to the patients of some dentists, or whose
  // scope has not been read yet.
  bool limitedAssistant() const;

 private:
  QString clinicId_;
  UserRole role_ = UserRole::none;
  MemberStatus status_ = MemberStatus::invited;
  bool isOwner_ = false;
  bool isProvider_ = false;
  CapabilityMap personal_;
  std::optional<CapabilityMap> roleMatrix_;
  bool scopeKnown_ = false;
  bool hasDoctorLinks_ = false;
  QStringList assignedDoctorIds_;
};

// The write check of the repositories: a copy of the member's rights taken
// when the write was asked for.
class WriteCheck {
 public:
  explicit WriteCheck(MemberRights rights = {}) : rights_(std::move(rights)) {}

  // Runs on the database thread inside the writing unit. Throws
  // AccessRefused when the member does not hold `capability`, or holds it
  // only within a doctor scope that does not include the patient (a patient
  // is inside when one of the providers of the patient's appointments in
  // this clinic is admitted). No patient given for a scoped capability: refused.
  // When the scope has not been read yet, or the patient's providers cannot
  // be read, the write is refused too, as retryable, and a warning is logged.
  void require(Connection& c, Capability capability, const QString& patientId = {}) const;
  // `require`, and for an assistant limited to some dentists also the
  // patient's place in that scope, whether or not `capability` itself is
  // scoped: what follows a patient's care (reminders) stays with the
  // dentists the assistant works for. No patient: the capability alone.
  // Refused in the same ways as `require`.
  void requireWithinDoctorScope(Connection& c, Capability capability, const QString& patientId) const;
  // The chart write right for the patient of the rows written. A member
  // limited to some dentists is refused, as retryable, while the patient
  // cannot be named: the write may be tried again, but never lets a row of an
  // unknown patient through.
  void requireChartPatient(Connection& c, const QString& patientId) const;
  const MemberRights& rights() const { return rights_; }

 private:
  MemberRights rights_;
};

// Whether a clinic member holds the capability named (built-in role
// defaults and personal exceptions, scope ignored; an unknown name: no). The
// member rule of MemberRoster::providerMaySign and of other members' rights.
bool memberHoldsNamed(const ClinicMember& member, const QString& capability);

// The signed-in member's rights, read from the session at each call.
class Permissions : public QObject {
  Q_OBJECT

 public:
  explicit Permissions(ClinicSession& session, QObject* parent = nullptr);

  bool can(Capability capability, const CanOptions& options = {}) const;
  bool narrowedByDoctorScope(Capability capability = Capability::clinicalChartWrite) const;
  MemberRights rights() const;
  WriteCheck writeCheck() const { return WriteCheck(rights()); }
  // The session's revision: it changes whenever the member's role, flags,
  // exceptions, role settings or doctor scope change.
  int revision() const;
  ClinicSession& session() const { return session_; }

 Q_SIGNALS:
  void revisionChanged(int revision);

 private:
  ClinicSession& session_;
};

}  // namespace qiv
