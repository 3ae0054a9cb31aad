// A patient's prescriptions page opened over 5,000 prescriptions (half of
// them signed, one to three medications each with their dose, frequency and
// duration, every fourth with notes): read through the prescription store's
// watch, listed by its model and painted with its first screenful of cards
// measured (the rest are measured from the event loop, and the check waits
// for the last), against a plain read of the same rows. Goal: under 100 ms,
// every prescription listed. Before the cards were painted by a delegate the page
// built a widget per prescription (an opening took over a minute).
#include "bench_record_lists.h"

#include "data/local/tables/prescriptions_table.h"
#include "data/prescriptions/offline_prescription_repository.h"
#include "presentation/features/prescription/prescription_page.h"

#include <chrono>

namespace qiv::bench {
namespace {

constexpr int kPrescriptions = 5000;
const QString kRxPatient = QStringLiteral("r-7");

QString rxMedicationsAt(int i) {
  static const char* const names[] = {"Amoxicillin 500 mg", "Ibuprofen 400 mg", "Chlorhexidine 0.12%",
                                      "Metronidazole 250 mg", "Paracetamol 500 mg"};
  QList<Medication> lines;
  for (int k = 0; k <= i % 3; ++k) {
    Medication m;
    m.name = QString::fromLatin1(names[(i + k) % 5]);
    m.dose = QStringLiteral("1 tablet");
    m.frequency = QStringLiteral("Three times daily");
    m.duration = QStringLiteral("%1 days").arg(3 + (i + k) % 5);
    m.quantity = QString::number(10 + k);
    lines.append(m);
  }
  return encodeMedications(lines);
}

void prescriptionsPageOpening() {
  RecordListBench bench;
  BenchDevice& device = bench.device;
  bench.writePrescriptions(kPrescriptions, [](int i, PrescriptionsCompanion& row) {
    row.patientId = kRxPatient;
    row.medicationsJson = rxMedicationsAt(i);
    row.doctorName = QStringLiteral("Dr Karimi");
    const bool signedRx = i % 2 == 0;
    row.status = signedRx ? QStringLiteral("signed") : QStringLiteral("draft");
    if (signedRx) row.signedAt = std::optional<DateTime>(row.date.value());
    if (i % 4 == 0) row.notes = std::optional<QString>(QStringLiteral("Take after meals; rinse twice a day."));
  });
  OfflinePrescriptionRepository prescriptions(*device.db, *device.engine, device.session);
  const qsizetype stored =
      runTask(prescriptions.getPrescriptionsForPatient(kRxPatient), std::chrono::minutes(2)).size();
  const QString last = QStringLiteral("rx-%1").arg(kPrescriptions - 1);
  bool steady = stored == kPrescriptions;
  qint64 sink = 0;
  const Paired paired = interleaveSpans(
      9,
      [&] {
        return RecordListBench::secondsToPaintedPage<PrescriptionPage>(
            [&prescriptions, &device] {
              PrescriptionPageDeps deps;
              deps.prescriptions = &prescriptions;
              deps.patients = device.patients.get();
              deps.rules.chartWrite = [] { return true; };
              deps.rules.sign = [] { return true; };
              return std::make_unique<PrescriptionPage>(kRxPatient, std::move(deps));
            },
            [](const PrescriptionPage& page) {
              return page.shownIds().size() == kPrescriptions && !page.cardRect(QStringLiteral("rx-0")).isEmpty();
            },
            [&](const PrescriptionPage& page) {
              // The rest of the cards are measured from the event loop, untimed: every one is listed.
              if (!spinUntil([&] { return !page.cardRect(last).isEmpty(); })) steady = false;
              qsizetype listed = 0;
              for (int i = 0; i < kPrescriptions; i += 7)
                listed += page.cardRect(QStringLiteral("rx-%1").arg(i)).isEmpty() ? 0 : 1;
              steady = steady && page.shownIds().size() == kPrescriptions && listed == (kPrescriptions + 6) / 7;
            });
      },
      [&] {
        sink += bench.plainRead(
            QStringLiteral("SELECT * FROM prescriptions WHERE deleted = 0 AND patient_id = 'r-7' ORDER BY date DESC"));
      },
      [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); });
  report({QStringLiteral("a patient's prescriptions page opened over 5,000 prescriptions"), millis(paired.subject),
          millis(paired.baseline), ratioText(paired.ratio), QStringLiteral("< 100 ms, every prescription listed"),
          steady && sink > 0 && paired.subject.median < 0.1});
  bench.stop();
}
QIV_BENCH_GOAL(prescriptionsPageOpening);

}  // namespace
}  // namespace qiv::bench
