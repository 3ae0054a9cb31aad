#pragma once

// Rows of a clinic written straight into a real store, for the operations
// service's tests and benchmarks: one row at a time with the columns a case
// cares about, or a whole seeded clinic of a given size.

#include "core/utils/date_time.h"

#include <QString>
#include <optional>
#include <utility>

namespace qiv {
class Connection;
}

namespace qiv::test {

inline const QString kSeedClinic = QStringLiteral("clinic-1");

struct SeedPatient {
  SeedPatient(QString id, QString first, QString last, QString status = QStringLiteral("active"),
              DateTime createdAt = DateTime::utc(2020, 1, 1), std::optional<DateTime> dateOfBirth = std::nullopt,
              std::optional<QString> phone = std::nullopt, std::optional<QString> familyId = std::nullopt,
              bool deleted = false)
      : id(std::move(id)),
        first(std::move(first)),
        last(std::move(last)),
        status(std::move(status)),
        createdAt(createdAt),
        dateOfBirth(dateOfBirth),
        phone(std::move(phone)),
        familyId(std::move(familyId)),
        deleted(deleted) {}

  QString id;
  QString first;
  QString last;
  QString status;
  DateTime createdAt;
  std::optional<DateTime> dateOfBirth;
  std::optional<QString> phone;
  std::optional<QString> familyId;
  bool deleted;
};

struct SeedVisit {
  SeedVisit(QString id, QString patientId, DateTime start)
      : id(std::move(id)), patientId(std::move(patientId)), start(start) {}

  QString id;
  QString patientId;
  DateTime start;
  QString status = QStringLiteral("Scheduled");
  QString visitStatus = QStringLiteral("scheduled");
  QString confirmation = QStringLiteral("unconfirmed");
  std::optional<QString> providerId;
  std::optional<QString> planId;
  std::optional<qint64> visitNumber;
  std::optional<QString> typeCode;
  QString operatory = QStringLiteral("chair-1");
  bool deleted = false;
};

// Writes rows through the tables' own change sets.
class OperationsSeed {
 public:
  explicit OperationsSeed(Connection& c) : c_(c) {}

  void patient(const SeedPatient& p);
  void visit(const SeedVisit& v);
  void ledger(const QString& id, const QString& patientId, const QString& type, double amount, const DateTime& date,
              bool deleted = false);
  void plan(const QString& id, const QString& patientId, const QString& status);
  void planItem(const QString& id, const QString& planId, double fee, const QString& status, const QString& acceptance,
                qint64 visitNumber);
  void request(const QString& id, const QString& patientId, const QString& priority = QStringLiteral("normal"),
               const QString& source = QStringLiteral("staff"), const QString& contactName = {},
               const QString& reason = {}, std::optional<DateTime> preferredDate = std::nullopt,
               const QString& status = QStringLiteral("waiting"));
  void reminder(const QString& id, const QString& patientId, const DateTime& due, const QString& type,
                const QString& channel = QStringLiteral("notification"),
                std::optional<DateTime> emailSentAt = std::nullopt, const QString& status = QStringLiteral("pending"));
  void labCase(const QString& id, const QString& patientId, const DateTime& expectedReturn, const QString& status);
  void coverage(const QString& id, const QString& patientId, const QString& payerId, std::optional<DateTime> expiry,
                bool coversFamily = false, const QString& kind = QStringLiteral("basic"), bool active = true);
  void family(const QString& id, const std::optional<QString>& head);
  void stock(const QString& id, qint64 quantity, qint64 reorderLevel);
  void visitRecord(const QString& id, const QString& patientId, const std::optional<QString>& appointmentId,
                   const DateTime& occurredAt, const QString& status, const QString& narrative = {});
  void provider(const QString& id, const QString& name);
  void member(const QString& id, const QString& userId, const QString& role, const std::optional<QString>& providerId,
              const QString& status = QStringLiteral("active"));
  void tag(const QString& id, const QString& patientId, const QString& label);

 private:
  Connection& c_;
};

// A whole clinic: patients with visits over the last years and the months
// ahead, ledger entries (charges, payments, reversal pairs), plans, coverages
// and requests. The same seed always gives the same rows.
struct SeedSizes {
  int patients = 20'000;
  int appointments = 250'000;
  int ledgerEntries = 500'000;
  // Recall reminders (not e-mails but one in ten), due from a year back to
  // three months ahead, about half of them answered.
  int recallReminders = 0;
};
void seedClinic(Connection& c, const SeedSizes& sizes, const DateTime& now, quint32 seed = 51);

}  // namespace qiv::test
