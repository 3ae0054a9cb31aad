/*
 * Fills the local store with clinic data in two ways, both through a Connection. The
 * OperationsSeed methods each insert one row whose telling fields the test chooses, with fixed
 * values for the rest. seedClinic() writes a whole clinic in bulk from a seeded generator, tying
 * rows together by ids computed from loop counters, such as "p12" or "plan3".
 */
#include "support/operations_seed.h"

#include "data/local/connection.h"
#include "data/local/tables/appointment_requests_table.h"
#include "data/local/tables/appointments_table.h"
#include "data/local/tables/clinic_members_table.h"
#include "data/local/tables/families_table.h"
#include "data/local/tables/inventory_items_table.h"
#include "data/local/tables/lab_cases_table.h"
#include "data/local/tables/ledger_entries_table.h"
#include "data/local/tables/patient_coverages_table.h"
#include "data/local/tables/patient_tags_table.h"
#include "data/local/tables/patients_table.h"
#include "data/local/tables/providers_table.h"
#include "data/local/tables/reminders_table.h"
#include "data/local/tables/treatment_plan_items_table.h"
#include "data/local/tables/treatment_plans_table.h"
#include "data/local/tables/visit_records_table.h"

#include <QRandomGenerator>
#include <chrono>

namespace qiv::test {
namespace {

// Stands for the times a test doesn't choose, such as updated_at. Being constant, it keeps the
// rows independent of the clock.
const DateTime kStamp = DateTime::utc(2020, 1, 1);

}  // namespace

// The companion's insert() takes the required columns, and the rest are set on the row before it
// is stored; the other methods follow the same pattern. The creation time is the test's own, while
// the update time is kStamp.
void OperationsSeed::patient(const SeedPatient& p) {
  auto row = PatientsCompanion::insert(p.id, p.first, p.last, kSeedClinic, p.createdAt, kStamp);
  row.status = p.status;
  row.dateOfBirth = p.dateOfBirth;
  row.phoneNumber = p.phone;
  row.familyId = p.familyId;
  row.deleted = p.deleted;
  c_.insert(row);
}

// The end is derived: a visit starting at 9:00 ends at 9:30. Tests that need overlapping or
// adjoining visits must place their starts with that length in mind.
void OperationsSeed::visit(const SeedVisit& v) {
  auto row = AppointmentsCompanion::insert(v.id, v.patientId, v.start, v.start.add(std::chrono::minutes(30)),
                                           v.operatory, kSeedClinic, kStamp, kStamp);
  row.status = v.status;
  row.visitStatus = v.visitStatus;
  row.confirmationStatus = v.confirmation;
  row.providerId = v.providerId;
  row.planId = v.planId;
  row.visitNumber = v.visitNumber;
  row.typeCode = v.typeCode;
  row.deleted = v.deleted;
  c_.insert(row);
}

// The amount is stored just as given and no sign is derived from the type, so a payment or an
// adjustment has whatever sign the caller passes. The description is left empty.
void OperationsSeed::ledger(const QString& id, const QString& patientId, const QString& type, double amount,
                            const DateTime& date, bool deleted) {
  auto row = LedgerEntriesCompanion::insert(id, patientId, type, amount, date, QString(), kSeedClinic, kStamp);
  row.deleted = deleted;
  c_.insert(row);
}

void OperationsSeed::plan(const QString& id, const QString& patientId, const QString& status) {
  auto row = TreatmentPlansCompanion::insert(id, patientId, kStamp, kStamp, kSeedClinic, kStamp);
  row.status = status;
  c_.insert(row);
}

// Procedure and description are the same for each item, so tests tell items apart by id, fee,
// status, acceptance or visit number.
void OperationsSeed::planItem(const QString& id, const QString& planId, double fee, const QString& status,
                              const QString& acceptance, qint64 visitNumber) {
  auto row = TreatmentPlanItemsCompanion::insert(id, planId, QStringLiteral("D2391"), QStringLiteral("Filling"),
                                                 kSeedClinic, kStamp);
  row.fee = fee;
  row.status = status;
  row.acceptance = acceptance;
  row.visitNumber = visitNumber;
  c_.insert(row);
}

// The creation time is kStamp for each request, so requests made here can't be told apart by age.
// Without a preferredDate the column gets no date.
void OperationsSeed::request(const QString& id, const QString& patientId, const QString& priority,
                             const QString& source, const QString& contactName, const QString& reason,
                             std::optional<DateTime> preferredDate, const QString& status) {
  auto row = AppointmentRequestsCompanion::insert(id, patientId, kStamp, kSeedClinic, kStamp);
  row.priority = priority;
  row.source = source;
  row.contactName = contactName;
  row.reason = reason;
  row.preferredDate = preferredDate;
  row.status = status;
  c_.insert(row);
}

// The patient is set on the row after insert(), which doesn't ask for one. An empty emailSentAt
// leaves the reminder without a sending time, whatever its channel.
void OperationsSeed::reminder(const QString& id, const QString& patientId, const DateTime& due, const QString& type,
                              const QString& channel, std::optional<DateTime> emailSentAt, const QString& status) {
  auto row = RemindersCompanion::insert(id, QStringLiteral("Reminder"), due, kSeedClinic, kStamp);
  row.patientId = patientId;
  row.type = type;
  row.channel = channel;
  row.emailSentAt = emailSentAt;
  row.status = status;
  c_.insert(row);
}

// Of the dates only expectedReturn is the caller's; the others are kStamp. Whether a case counts
// as late thus rests on that date and the status.
void OperationsSeed::labCase(const QString& id, const QString& patientId, const DateTime& expectedReturn,
                             const QString& status) {
  auto row = LabCasesCompanion::insert(id, patientId, QStringLiteral("Lab"), kStamp, expectedReturn, kStamp,
                                       kSeedClinic, kStamp);
  row.status = status;
  c_.insert(row);
}

// An empty expiry stores no end date, which is a different case from a date in the past; active is
// set separately and isn't derived from the expiry.
void OperationsSeed::coverage(const QString& id, const QString& patientId, const QString& payerId,
                              std::optional<DateTime> expiry, bool coversFamily, const QString& kind, bool active) {
  auto row = PatientCoveragesCompanion::insert(id, patientId, payerId, kSeedClinic, kStamp);
  row.expiryDate = expiry;
  row.coversFamily = coversFamily;
  row.kind = kind;
  row.active = active;
  c_.insert(row);
}

void OperationsSeed::family(const QString& id, const std::optional<QString>& head) {
  auto row = FamiliesCompanion::insert(id, kStamp, kSeedClinic, kStamp);
  row.headOfHouseholdPatientId = head;
  c_.insert(row);
}

// The two numbers are stored without being compared, so a test picks them on either side of each
// other, or equal, to reach the case it wants.
void OperationsSeed::stock(const QString& id, qint64 quantity, qint64 reorderLevel) {
  auto row = InventoryItemsCompanion::insert(id, QStringLiteral("Gloves"), kSeedClinic, kStamp);
  row.quantity = quantity;
  row.reorderLevel = reorderLevel;
  c_.insert(row);
}

// An empty appointmentId gives a record that belongs to no appointment. Only occurredAt is the
// test's own time.
void OperationsSeed::visitRecord(const QString& id, const QString& patientId,
                                 const std::optional<QString>& appointmentId, const DateTime& occurredAt,
                                 const QString& status, const QString& narrative) {
  auto row = VisitRecordsCompanion::insert(id, patientId, occurredAt, kStamp, kSeedClinic, kStamp);
  row.appointmentId = appointmentId;
  row.status = status;
  row.narrative = narrative;
  c_.insert(row);
}

void OperationsSeed::provider(const QString& id, const QString& name) {
  c_.insert(ProvidersCompanion::insert(id, name, kSeedClinic, kStamp));
}

void OperationsSeed::member(const QString& id, const QString& userId, const QString& role,
                            const std::optional<QString>& providerId, const QString& status) {
  auto row = ClinicMembersCompanion::insert(id, kSeedClinic, userId, kStamp);
  row.role = role;
  // Derived from providerId, so the flag and the id can't disagree: a member without a provider id
  // is never marked as a provider.
  row.isProvider = providerId.has_value();
  row.providerId = providerId;
  row.status = status;
  c_.insert(row);
}

void OperationsSeed::tag(const QString& id, const QString& patientId, const QString& label) {
  c_.insert(PatientTagsCompanion::insert(id, patientId, label, kStamp, kSeedClinic, kStamp));
}

// The same sizes, now and seed give the same rows, as the values come from this one generator or
// from the counters. An added, removed or moved random draw shifts the values of the rows after
// it. With recallReminders above zero there must be at least one patient, since the recall loop
// takes a remainder by that count.
void seedClinic(Connection& c, const SeedSizes& sizes, const DateTime& now, quint32 seed) {
  QRandomGenerator random(seed);
  const qint64 nowSeconds = now.secondsSinceEpoch();
  constexpr qint64 kDay = 86'400;
  const qint64 stamp = kStamp.secondsSinceEpoch();
  static const char* const kStatuses[] = {"Completed", "Completed", "Completed", "Checked Out", "No Show", "Cancelled"};
  // One transaction spans all the loops, so the clinic is committed as a whole and not row by row.
  c.transaction([&](Connection& t) {
    for (int i = 0; i < sizes.patients; ++i) {
      // The test for 50 comes first and wins where both hold: patient 97 is archived, but 4850, a
      // multiple of both, is inactive. Patient 0 is inactive too.
      const QString status = i % 50 == 0   ? QStringLiteral("inactive")
                             : i % 97 == 0 ? QStringLiteral("archived")
                                           : QStringLiteral("active");
      // Times are bound as whole epoch seconds. The phone number pads the counter to seven digits,
      // so patient 42 gets 09120000042. First and last names repeat at different lengths, 700 and
      // 1300, so a full name comes back only after 9100 patients.
      t.execute(QStringLiteral("INSERT INTO patients (id, first_name, last_name, status, phone_number, "
                               "date_of_birth, clinic_id, created_at, updated_at) VALUES (?,?,?,?,?,?,?,?,?)"),
                {QStringLiteral("p%1").arg(i), QStringLiteral("First%1").arg(i % 700),
                 QStringLiteral("Last%1").arg(i % 1300), status, QStringLiteral("0912%1").arg(i, 7, 10, QChar('0')),
                 nowSeconds - qint64(random.bounded(25'000)) * kDay, kSeedClinic,
                 nowSeconds - qint64(random.bounded(2'000)) * kDay, stamp});
    }
    // Most visits lie in the last three years; one in twelve in the next three months.
    for (int i = 0; i < sizes.appointments; ++i) {
      const bool ahead = i % 12 == 0;
      // Coming visits start 0 to 2159 hours from now. Past ones start 1 to 26,280 hours ago; the
      // extra 3600 seconds make sure that even the latest of them, half an hour long, has ended
      // before now.
      const qint64 start = ahead ? nowSeconds + qint64(random.bounded(90 * 24)) * 3600
                                 : nowSeconds - qint64(random.bounded(3 * 365 * 24)) * 3600 - 3600;
      // Coming visits are all Scheduled. For past ones the repeated entries in kStatuses act as
      // weights: three of six draws give Completed, and one each gives the other three.
      const QString status = ahead ? QStringLiteral("Scheduled") : QString::fromLatin1(kStatuses[random.bounded(6)]);
      // Each twentieth visit belongs to a plan. With 100 patients, visit 40 gets plan2, from 40 /
      // 20, and visit number 2, from 1 + 40 % 3. The number stays within 1 to 3, as do those of
      // the plan items below. The other visits bind an empty SqlValue in both columns.
      const bool planned = i % 20 == 0;
      t.execute(QStringLiteral("INSERT INTO appointments (id, patient_id, start_time, end_time, operatory_id, status, "
                               "visit_status, confirmation_status, plan_id, visit_number, clinic_id, created_at, "
                               "updated_at) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                {QStringLiteral("a%1").arg(i), QStringLiteral("p%1").arg(random.bounded(sizes.patients)), start,
                 start + 1800, QStringLiteral("chair-%1").arg(i % 20), status, QStringLiteral("scheduled"),
                 i % 7 == 0 ? QStringLiteral("declined") : QStringLiteral("unconfirmed"),
                 planned ? SqlValue(QStringLiteral("plan%1").arg((i / 20) % (sizes.patients / 2 + 1))) : SqlValue(),
                 planned ? SqlValue(qint64(1 + i % 3)) : SqlValue(), kSeedClinic, stamp, stamp});
    }
    // Ledger entries: charges and payments, with one reversal pair in fifty.
    for (int i = 0; i < sizes.ledgerEntries; ++i) {
      const QString patient = QStringLiteral("p%1").arg(random.bounded(sizes.patients));
      const qint64 date = nowSeconds - qint64(random.bounded(2 * 365)) * kDay;
      // Two entries in three are charges and the third is a payment. Amounts run from 1.00 to
      // 4999.99, whole part and cents being drawn apart.
      const bool charge = i % 3 != 2;
      const double amount = double(random.bounded(1, 5000)) + double(random.bounded(100)) / 100.0;
      const QString id = QStringLiteral("l%1").arg(i);
      const char* sql =
          "INSERT INTO ledger_entries (id, patient_id, type, amount, date, description, clinic_id, updated_at) "
          "VALUES (?,?,?,?,?,'',?,?)";
      t.execute(QString::fromLatin1(sql), {id, patient, charge ? QStringLiteral("Charge") : QStringLiteral("Payment"),
                                           amount, date, kSeedClinic, stamp});
      // A reversal takes up a counter step of its own, so the total stays at ledgerEntries: after
      // l0 comes rev-l0, and the next entry is l2. It repeats the charge's patient and amount,
      // dated a day later. Entry 50 is a payment and gets none, while 100 is a charge and does.
      // When the charge is the last entry allowed, the reversal is left out.
      if (i % 50 == 0 && charge && ++i < sizes.ledgerEntries)
        t.execute(QString::fromLatin1(sql), {QStringLiteral("rev-") + id, patient, QStringLiteral("Adjustment"), amount,
                                             date + kDay, kSeedClinic, stamp});
    }
    static const char* const kRecallStatuses[] = {"pending", "done", "done", "dismissed", "pending", "done"};
    // The draw runs from -90 to 364 and is subtracted, so due dates reach from 364 days ago to 90
    // days ahead. Patients are taken in turn, starting over at p0 when there are more reminders
    // than patients. One in ten goes by email, and half of the status entries are "done".
    for (int i = 0; i < sizes.recallReminders; ++i)
      t.execute(QStringLiteral("INSERT INTO reminders (id, title, due_date, patient_id, type, channel, status, "
                               "clinic_id, updated_at) VALUES (?,'Recall',?,?,'recall',?,?,?,?)"),
                {QStringLiteral("recall%1").arg(i), nowSeconds - qint64(random.bounded(-90, 365)) * kDay,
                 QStringLiteral("p%1").arg(i % sizes.patients),
                 i % 10 == 0 ? QStringLiteral("email") : QStringLiteral("notification"),
                 QString::fromLatin1(kRecallStatuses[random.bounded(6)]), kSeedClinic, stamp});
    // There is one plan for every two patients, but its patient is drawn at random, so a patient
    // may have several plans or none. Each third plan, from plan0 on, is Accepted.
    for (int i = 0; i < sizes.patients / 2; ++i) {
      t.execute(QStringLiteral("INSERT INTO treatment_plans (id, patient_id, plan_date, status, created_at, "
                               "clinic_id, updated_at) VALUES (?,?,?,?,?,?,?)"),
                {QStringLiteral("plan%1").arg(i), QStringLiteral("p%1").arg(random.bounded(sizes.patients)),
                 nowSeconds - qint64(random.bounded(700)) * kDay,
                 i % 3 == 0 ? QStringLiteral("Accepted") : QStringLiteral("Proposed"), stamp, kSeedClinic, stamp});
      // Each plan gets the same three items, for visits 1, 2 and 3: the first accepted but still
      // planned, the second undecided and planned, the third completed though undecided. Plan 4
      // thus has item4-0 to item4-2. Fees are whole amounts from 50 to 899.
      for (int k = 0; k < 3; ++k)
        t.execute(
            QStringLiteral("INSERT INTO treatment_plan_items (id, plan_id, procedure_code, description, fee, "
                           "status, acceptance, visit_number, clinic_id, updated_at) "
                           "VALUES (?,?,'D2391','Filling',?,?,?,?,?,?)"),
            {QStringLiteral("item%1-%2").arg(i).arg(k), QStringLiteral("plan%1").arg(i),
             double(random.bounded(50, 900)), k == 2 ? QStringLiteral("Completed") : QStringLiteral("Planned"),
             k == 0 ? QStringLiteral("Accepted") : QStringLiteral("Undecided"), qint64(k + 1), kSeedClinic, stamp});
    }
    // Each tenth patient gets one coverage: 1000 patients give cov0 to cov99, for p0 to p990.
    // Expiry lies between 100 days ago and 299 days ahead, so about a quarter have run out by now.
    for (int i = 0; i < sizes.patients / 10; ++i)
      t.execute(
          QStringLiteral("INSERT INTO patient_coverages (id, patient_id, payer_id, kind, expiry_date, "
                         "clinic_id, updated_at) VALUES (?,?,?,?,?,?,?)"),
          {QStringLiteral("cov%1").arg(i), QStringLiteral("p%1").arg(i * 10), QStringLiteral("payer%1").arg(i % 5),
           i % 2 ? QStringLiteral("basic") : QStringLiteral("supplementary"),
           nowSeconds + (qint64(random.bounded(400)) - 100) * kDay, kSeedClinic, stamp});
    // Patient and source hang on the same remainder, so they agree: requests 0, 3, 6 and so on are
    // public and name no patient, and the others come from staff with one. Urgency follows a
    // remainder by 4, so request 0 is both public and urgent, and request 4 is urgent from staff.
    // Fewer than 100 patients give no requests.
    for (int i = 0; i < sizes.patients / 100; ++i)
      t.execute(QStringLiteral("INSERT INTO appointment_requests (id, patient_id, priority, source, contact_name, "
                               "reason, created_at, clinic_id, updated_at) VALUES (?,?,?,?,?,?,?,?,?)"),
                {QStringLiteral("req%1").arg(i), i % 3 ? QStringLiteral("p%1").arg(i * 7) : QString(),
                 i % 4 ? QStringLiteral("normal") : QStringLiteral("urgent"),
                 i % 3 ? QStringLiteral("staff") : QStringLiteral("public"), QStringLiteral("Caller %1").arg(i),
                 QStringLiteral("Toothache"), stamp, kSeedClinic, stamp});
  });
}

}  // namespace qiv::test
