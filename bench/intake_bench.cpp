// What the intake pages wait for, on the release build:
// - a pulled page of 500 pending intakes (five of them the open patient's)
//   while the patient's intake page is open: from the page applied to the
//   banner redrawn with them and the page painted. Baseline: the same page
//   pulled with no page open. Goals: under 2 times the pull alone, and the
//   banner redrawn once for the page.
// - the PDF of a completed Persian intake with its signature, built to bytes.
//   Baseline: the plain floor of the same texts (bench_pdf.h). Goals: under
//   200 ms and under 4 times it.
#include "bench_pdf.h"
#include "bench_record_lists.h"

#include "data/forms/offline_intake_form_repository.h"
#include "data/forms/offline_pending_intake_repository.h"
#include "domain/forms/intake_constants.h"
#include "presentation/features/intake/intake_form_page.h"
#include "presentation/features/intake/intake_pdf.h"
#include "uikit/pdf/pdf_document.h"
#include "uikit/pdf/pdf_fonts.h"

#include <benchmark/benchmark.h>
#include <QElapsedTimer>

namespace qiv::bench {
namespace {

constexpr int kPulledIntakes = 500;
const QString kIntakeOwner = QStringLiteral("r-7");

std::vector<Json> pendingPage(const QString& clinic) {
  std::vector<Json> page;
  for (int i = 0; i < kPulledIntakes; ++i) {
    const QString stamp =
        QStringLiteral("2025-03-01T%1:%2:00.000Z").arg(8 + i / 60, 2, 10, QChar(u'0')).arg(i % 60, 2, 10, QChar(u'0'));
    // Every hundredth for the open patient: five of the page.
    const QString patient = i % 100 == 0 ? kIntakeOwner : QStringLiteral("r-%1").arg(10 + i % 90);
    page.push_back(Json{{"id", QStringLiteral("pending-%1").arg(i)},
                        {"patient_id", patient},
                        {"chief_complaint", QStringLiteral("Pain on the lower left, for %1 days").arg(i % 9 + 1)},
                        {"conditions_json", "[\"diabetes\",\"asthma\"]"},
                        {"medications", "Metformin"},
                        {"allergies", "Penicillin"},
                        {"is_smoker", i % 4 == 0},
                        {"is_pregnant", false},
                        {"notes", ""},
                        {"submitted_at", stamp},
                        {"attached", false},
                        {"clinic_id", clinic},
                        {"updated_at", stamp},
                        {"deleted", false}});
  }
  return page;
}

void pendingIntakesPulled() {
  RecordListBench bench(100);
  BenchDevice& device = bench.device;
  OfflineIntakeFormRepository intakes(*device.db, *device.engine, device.session, *device.permissions);
  OfflinePendingIntakeRepository pending(*device.db, *device.engine, device.permissions.get());
  const std::vector<Json> page = pendingPage(device.session.clinicId);
  const auto pull = [&] {
    runTask(device.engine->applyPulledPage(QStringLiteral("pending_intakes"), page), std::chrono::minutes(1));
  };
  // Each side starts from no pending intakes.
  const auto clear = [&] {
    device.run([](Connection& c) { return c.execute(QStringLiteral("DELETE FROM pending_intakes")); });
  };
  bool steady = true;
  int extraRedraws = 0;
  const Paired paired = interleaveBothSpans(
      15,
      [&] {
        clear();
        IntakePageDeps deps;
        deps.intakes = &intakes;
        deps.pending = &pending;
        deps.permissions = device.permissions.get();
        IntakeFormPage shown(kIntakeOwner, deps);
        steady = RecordListBench::showUntil(shown, {1280, 900},
                                            [&] { return !shown.loading() && shown.pending().has_value(); }) &&
                 steady;
        const int before = shown.bannerRenders();
        const double seconds = RecordListBench::secondsUntil(
            pull, [&] { return shown.pending() && shown.pending()->size() == 5; }, steady, &shown);
        extraRedraws += shown.bannerRenders() - before - 1;
        return seconds;
      },
      [&] {
        clear();
        QElapsedTimer clock;
        clock.start();
        pull();
        return clock.nsecsElapsed() / 1e9;
      });
  report({QStringLiteral("pulled page of 500 pending intakes, the patient's intake page open"), millis(paired.subject),
          millis(paired.baseline), ratioText(paired.ratio),
          QStringLiteral("< 2x the pull alone, the banner redrawn once a page"),
          steady && extraRedraws == 0 && paired.ratio.median < 2.0});
  bench.stop();
}
QIV_BENCH_GOAL(pendingIntakesPulled);

void intakePdf() {
  PdfFonts::theme();  // faces registered once per process, as in the app
  IntakePdfInput in;
  in.fa = true;
  in.patientName = QStringLiteral(u"سارا کریمی");
  IntakeForm& f = in.form;
  f.id = QStringLiteral("intake-1");
  f.patientId = QStringLiteral("r-1");
  f.chiefComplaint = QStringLiteral(u"درد دندان آسیای پایین سمت چپ هنگام جویدن، از یک هفته پیش");
  for (int i = 0; i < IntakeConstants::conditions().size(); i += 3)
    f.conditions << IntakeConstants::conditions()[i].code;
  f.medications =
      QStringLiteral(u"متفورمین ۵۰۰ میلی‌گرم، روزی دو بار؛ آسپرین ۸۰");
  f.allergies = QStringLiteral(u"پنی‌سیلین (کهیر)، لاتکس");
  f.isSmoker = true;
  f.notes =
      QStringLiteral(u"بیمار از تزریق بی‌حسی نگران است و سابقهٔ غش دارد.");
  f.status = QStringLiteral("completed");
  f.signerName = QStringLiteral(u"سارا کریمی");
  f.signedAt = DateTime::local(2025, 3, 1, 10, 0);
  f.createdAt = DateTime::local(2025, 3, 1, 9, 30);
  f.signaturePath = QStringLiteral("signatures/intake-1.png");
  in.signature = signaturePng();
  QStringList conditions;
  for (const QString& code : f.conditions) conditions << IntakeConstants::label(code, true);
  const QList<QStringList> rows = {
      {QStringLiteral(u"پذیرش بیمار"), QString()},
      {QStringLiteral(u"بیمار"), in.patientName},
      {QStringLiteral(u"شکایت اصلی / علت مراجعه"), f.chiefComplaint},
      {QStringLiteral(u"بیماری‌های زمینه‌ای"), conditions.join(QStringLiteral(u"، "))},
      {QStringLiteral(u"داروهای مصرفی فعلی"), f.medications},
      {QStringLiteral(u"حساسیت‌ها"), f.allergies},
      {QStringLiteral(u"مصرف دخانیات"), QStringLiteral(u"بله")},
      {QStringLiteral(u"بارداری / شیردهی"), QStringLiteral(u"خیر")},
      {QStringLiteral(u"توضیحات تکمیلی"), f.notes},
      {QStringLiteral(u"نام امضاکننده"), *f.signerName},
  };
  qsizetype bytes = 0;
  const Paired paired = interleave(
      15, [&] { bytes = IntakePdf::buildDocument(in)->toBytes().size(); },
      [&] { benchmark::DoNotOptimize(plainTablePdf(rows, 11, true)); });
  report({QStringLiteral("intake PDF, a completed Persian intake with its signature"), millis(paired.subject),
          millis(paired.baseline), ratioText(paired.ratio), QStringLiteral("< 200 ms and < 4x the plain floor"),
          bytes > 0 && paired.subject.median < 0.200 && paired.ratio.median < 4.0});
}
QIV_BENCH_GOAL(intakePdf);

}  // namespace
}  // namespace qiv::bench
