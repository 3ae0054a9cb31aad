// The re-plan of a patient import after the user toggles one choice in the
// review (a row's "Add anyway"): 20,000 rows of a clinic's file against its
// 20,000 patients, on the worker as the state holder runs it, with names,
// phones, birthdays, national ids and file numbers, a quarter of the rows
// repeating a patient. Goal: under 0.5 s on two cores. The baseline,
// interleaved: one plain pass folding each row's and patient's two names once
// into one hash, with nothing else of the plan (the ratio is printed).
#include "bench_goal.h"
#include "bench_patients.h"
#include "core/utils/search_text.h"
#include "domain/patients/import/patient_import_plan.h"

#include <QHash>

namespace qiv::bench {
namespace {

constexpr int kPeople = 20000;

// A national id of ten digits whose check digit holds.
QString benchNationalId(int i) {
  const QString nine = QString::number(100000000 + i);
  int sum = 0;
  for (int d = 0; d < 9; ++d) sum += (nine[d].unicode() - u'0') * (10 - d);
  const int r = sum % 11;
  return nine + QString::number(r < 2 ? r : 11 - r);
}

QStringList rowOf(const Patient& p, int i) {
  const DateTime& dob = *p.dateOfBirth;
  // Half the birthdays as the Gregorian ISO form, half day first with slashes.
  const QString date = i % 2 ? QStringLiteral("%1-%2-%3").arg(dob.year()).arg(dob.month()).arg(dob.day())
                             : QStringLiteral("%1/%2/%3").arg(dob.day()).arg(dob.month()).arg(dob.year());
  return {p.firstName,
          p.lastName,
          p.phoneNumber.value_or(QString()),
          date,
          p.nationalId.value_or(QString()),
          i % 2 ? p.fileNumber.value_or(QString()) : QString(),
          p.email.value_or(QString())};
}

struct ImportWorld {
  PatientImportPlanJob job;
  ImportWorld() {
    for (int i = 0; i < kPeople; ++i) {
      Patient p = benchPatientAt(i, QStringLiteral("r-"));
      p.nationalId = benchNationalId(i);
      job.existing.append(p);
    }
    // Every fourth row repeats a patient; the others are new people.
    for (int i = 0; i < kPeople; ++i) {
      Patient p = i % 4 == 0 ? job.existing[i] : benchPatientAt(kPeople + i, QStringLiteral("n-"));
      if (i % 4) p.nationalId = benchNationalId(kPeople + i);
      job.rows.append(rowOf(p, i));
      job.rowNumbers.append(i + 2);
    }
    job.clinicId = QStringLiteral("clinic-bench");
    job.fileSha256 = QStringLiteral("ab").repeated(32);
    job.header = {"First name", "Last name", "Mobile", "Date of birth", "National ID", "File number", "Email"};
    using F = PatientImportField;
    job.mapping = {{F::firstName, 0},  {F::lastName, 1},   {F::phone, 2}, {F::dateOfBirth, 3},
                   {F::nationalId, 4}, {F::fileNumber, 5}, {F::email, 6}};
    job.giveFileNumbers = true;
    job.persianFirst = true;
    job.today = DateTime::local(2026, 6, 15);
  }
  // The floor: each row's and patient's two names folded once into one hash.
  qsizetype plainPass() const {
    QHash<QString, int> names;
    names.reserve(job.existing.size() + job.rows.size());
    for (const Patient& p : job.existing)
      names.insert(normalizeSearchText(p.firstName) + normalizeSearchText(p.lastName), 0);
    for (const QStringList& row : job.rows) names.insert(normalizeSearchText(row[0]) + normalizeSearchText(row[1]), 1);
    return names.size();
  }
};

void replanAfterAToggle() {
  ImportWorld w;
  int toggle = 0;
  PatientImportPlan plan;
  qsizetype sink = 0;
  bool steady = true;
  const Paired paired = interleave(
      9,
      [&] {
        // The state holder's job after the toggle: the same inputs, one row more or less imported anyway.
        PatientImportPlanJob job = w.job;
        if (toggle++ % 2 == 0) job.importAnyway.insert(6);
        plan = runTask(planOnWorker(std::move(job)), std::chrono::minutes(2));
        steady = steady && plan.rows.size() == kPeople && plan.duplicateCount() == kPeople / 4 &&
                 plan.readyCount() == kPeople * 3 / 4 && plan.fileNumbersGiven() > 0;
      },
      [&] { sink += w.plainPass(); });
  report({QStringLiteral("re-plan 20,000 rows against 20,000 patients after a toggle, on the worker"),
          millis(paired.subject), millis(paired.baseline), ratioText(paired.ratio),
          QStringLiteral("< 500 ms on two cores"), steady && sink > 0 && paired.subject.median < 0.5});
}
QIV_BENCH_GOAL(replanAfterAToggle);

}  // namespace
}  // namespace qiv::bench
