// What the forms and intake features wait for, on the release build:
// - the intake that counts for the prescription checks, the strip and the
//   summary (`getLatestForPatient`): 40 versions of one patient's intake in a
//   store of 20,000 patients and 60,000 intake forms. Baseline: a plain read
//   of the same patient's rows. Goals: under 5 ms and under 2 times it.
// - a pulled page of 500 filled forms of 80 questions through the pull
//   handler (its checks of the stored row included). Baseline: the raw insert
//   of the same rows. Goal: at least half the raw rate.
// - a keystroke in the form picker over 19 library and 300 clinic templates,
//   from the typed query to the rows laid out in the list. Baseline: a plain
//   contains over the titles. Goal: under 4 ms.
// - an answer typed into an 80-question form, from setAnswer to the fill
//   screen updated in place (progress, counts, each input given its answer).
//   Baseline: the state copy alone. Goal: within one frame (16 ms).
// - the fill screen opened on an 80-question form of all ten kinds, built,
//   laid out and painted at 1920x1080. Baseline: as many plain labels and
//   line edits built and painted. Goals: under 100 ms and under 3 times it.
// - the PDF of an 80-question Persian form with its signature. Baseline: the
//   plain floor of the same texts (bench_pdf.h). Goals: under 300 ms and under
//   4 times it.
#include "bench_forms.h"
#include "bench_goal.h"
#include "bench_patients.h"
#include "bench_pdf.h"
#include "data/forms/offline_form_submission_repository.h"
#include "data/forms/offline_intake_form_repository.h"
#include "data/local/tables/form_submissions_table.h"
#include "data/local/tables/intake_forms_table.h"
#include "data/sync/sync_clock.h"
#include "presentation/features/forms/form_field_inputs.h"
#include "presentation/features/forms/form_fill_page.h"
#include "presentation/features/forms/form_pdf.h"
#include "presentation/features/forms/form_picker_page.h"
#include "uikit/pdf/pdf_document.h"
#include "uikit/pdf/pdf_fonts.h"

#include <benchmark/benchmark.h>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QVBoxLayout>

namespace qiv::bench {
namespace {

IntakeFormRow intakeRow(const QString& id, const QString& patientId, const DateTime& createdAt, bool completed,
                        const QString& clinic) {
  IntakeFormRow row;
  row.id = id;
  row.patientId = patientId;
  row.chiefComplaint = QStringLiteral("Pain on chewing");
  row.conditionsJson = QStringLiteral("[\"diabetes\",\"anticoagulants\"]");
  row.medications = QStringLiteral("Metformin 500 mg");
  row.allergies = QStringLiteral("Penicillin");
  row.status = completed ? QStringLiteral("completed") : QStringLiteral("draft");
  row.createdAt = createdAt;
  row.clinicId = clinic;
  row.updatedAt = createdAt;
  return row;
}

void latestIntake() {
  BenchDevice device;
  device.fillRoster(20000);
  const QString clinic = device.session.clinicId;
  const QString target = QStringLiteral("r-777");
  device.run([clinic, target](Connection& c) {
    c.transaction([&](Connection& t) {
      const DateTime start = DateTime::local(2020, 1, 1, 9);
      // 40 versions of the target's intake, the rest of the 60,000 spread over the roster.
      for (int v = 0; v < 40; ++v)
        t.insert(intakeRow(QStringLiteral("t-%1").arg(v), target, start.add(std::chrono::hours(24 * v)), v % 3 == 0,
                           clinic));
      for (int i = 0; i < 60000 - 40; ++i)
        t.insert(intakeRow(QStringLiteral("f-%1").arg(i),
                           QStringLiteral("r-%1").arg(i % 20000 == 777 ? 778 : i % 20000),
                           start.add(std::chrono::hours(i % 5000)), i % 2 == 0, clinic));
    });
    return 0;
  });
  OfflineIntakeFormRepository intakes(*device.db, *device.engine, device.session, *device.permissions);
  std::optional<IntakeForm> latest;
  qsizetype rows = 0;
  const Paired paired = interleave(
      41, [&] { latest = runTask(intakes.getLatestForPatient(target)); },
      [&] {
        rows = device.run([target](Connection& c) {
          return qsizetype(
              c.selectRows<IntakeFormsTable>(
                   QStringLiteral("WHERE patient_id = ? AND deleted = 0 ORDER BY created_at DESC"), {target})
                  .size());
        });
      });
  const bool found = latest && latest->status == u"completed" && rows == 40;
  report({QStringLiteral("latest intake, 40 versions among 60,000 forms of 20,000 patients"), millis(paired.subject),
          millis(paired.baseline), ratioText(paired.ratio), QStringLiteral("< 5 ms and < 2x a plain read"),
          found && paired.subject.median < 0.005 && paired.ratio.median < 2.0});
}
QIV_BENCH_GOAL(latestIntake);

QList<FormFieldDef> eightyQuestions() {
  QList<FormFieldDef> fields;
  for (int i = 0; i < 80; ++i) {
    FormFieldDef f;
    f.key = QStringLiteral("q%1").arg(i);
    f.type = i % 10 == 0 ? FormFieldType::section : i % 5 == 1 ? FormFieldType::yesNo : FormFieldType::shortText;
    f.labelEn = QStringLiteral("Question %1 about the patient's health").arg(i);
    f.labelFa = QStringLiteral(u"پرسش %1 دربارهٔ سلامت بیمار").arg(i);
    f.required = i % 3 == 0;
    fields.append(f);
  }
  return fields;
}

Json answersOf(const QList<FormFieldDef>& fields) {
  Json answers = Json::object();
  for (const FormFieldDef& f : fields) {
    if (f.type == FormFieldType::yesNo) answers[f.key.toStdString()] = f.key.size() % 2 == 0;
    else if (f.type == FormFieldType::shortText)
      answers[f.key.toStdString()] = QStringLiteral(u"پاسخ بیمار به %1 با MTA").arg(f.key);
  }
  return answers;
}

void pulledForms() {
  BenchDevice device;
  OfflineFormSubmissionRepository forms(*device.db, *device.engine, device.session, *device.permissions);
  const QList<FormFieldDef> fields = eightyQuestions();
  const QString fieldsJson = encodeFormFields(fields);
  const QString answersJson = toJsonText(answersOf(fields));
  std::vector<Json> page;
  std::vector<FormSubmissionsCompanion> raw;
  for (int i = 0; i < 500; ++i) {
    const QString stamp =
        QStringLiteral("2025-03-01T08:%1:%2.000Z").arg(i / 60, 2, 10, QChar(u'0')).arg(i % 60, 2, 10, QChar(u'0'));
    page.push_back(Json{{"id", QStringLiteral("s-%1").arg(i)},
                        {"patient_id", QStringLiteral("r-%1").arg(i)},
                        {"template_id", "builtin:medical_history"},
                        {"template_code", "medical_history"},
                        {"category", "admission"},
                        {"title_en", "Medical history"},
                        {"title_fa", QStringLiteral(u"سابقهٔ پزشکی")},
                        {"fields_json", fieldsJson},
                        {"answers_json", answersJson},
                        {"requires_signature", true},
                        {"status", i % 2 ? "completed" : "draft"},
                        {"signed_locale", "fa"},
                        {"created_at", stamp},
                        {"clinic_id", device.session.clinicId},
                        {"updated_at", stamp},
                        {"deleted", false}});
    // The raw insert writes the same rows under ids of their own, beside the pulled ones.
    raw.push_back(FormSubmissionsCompanion::fromWire(page.back()));
    raw.back().id = QStringLiteral("raw-%1").arg(i);
  }
  const auto clear = [&] {
    device.run([](Connection& c) { return c.execute(QStringLiteral("DELETE FROM form_submissions")); });
  };
  qint64 stored = 0;
  const Paired paired = interleave(
      11,
      [&] {
        device.run([&page](Connection& c) {
          c.transaction([&page](Connection& t) {
            for (const Json& row : page) OfflineFormSubmissionRepository::applyRemote(t, row);
          });
          return 0;
        });
        stored = device.run([](Connection& c) {
          return c.scalar(QStringLiteral("SELECT COUNT(*) FROM form_submissions WHERE id LIKE 's-%'")).toInteger();
        });
      },
      [&] {
        device.run([&raw](Connection& c) {
          c.transaction([&raw](Connection& t) {
            for (const FormSubmissionsCompanion& row : raw) t.insert(row);
          });
          return 0;
        });
      },
      clear);
  // The rate is the inverse of the time: the handler's rate over the raw one.
  const double rate = paired.ratio.median > 0 ? 1.0 / paired.ratio.median : 0;
  report({QStringLiteral("pulled page of 500 filled forms of 80 questions"), millis(paired.subject),
          millis(paired.baseline), QStringLiteral("%1 of the raw rate").arg(rate, 0, 'f', 2),
          QStringLiteral(">= 0.5 of the raw insert's rate"), stored == 500 && rate >= 0.5});
}
QIV_BENCH_GOAL(pulledForms);

void formPdf() {
  PdfFonts::theme();  // faces registered once per process, as in the app
  FormPdfInput in;
  in.fa = true;
  in.patientName = QStringLiteral(u"سارا کریمی");
  in.clinicName = QStringLiteral(u"دندانپزشکی مهر");
  FormSubmission& s = in.submission;
  s.titleEn = QStringLiteral("Medical history");
  s.titleFa = QStringLiteral(u"سابقهٔ پزشکی");
  s.fields = eightyQuestions();
  s.answers = answersOf(s.fields);
  s.status = QStringLiteral("completed");
  s.signerName = QStringLiteral(u"سارا کریمی");
  s.signerRelation = FormSignerRelation::self;
  s.signedAt = DateTime::local(2025, 3, 1, 10, 0);
  s.createdAt = DateTime::local(2025, 3, 1, 9, 30);
  in.signature = signaturePng();
  QList<QStringList> rows;
  for (const FormFieldDef& f : s.fields) {
    const Json& answer = s.answers.contains(f.key.toStdString()) ? s.answers[f.key.toStdString()] : Json();
    rows.append({f.labelFa, answer.is_string() ? answer.get<QString>() : QString::fromStdString(answer.dump())});
  }
  qsizetype bytes = 0;
  const Paired paired = interleave(
      9, [&] { bytes = FormPdf::buildDocument(in)->toBytes().size(); },
      [&] { benchmark::DoNotOptimize(plainTablePdf(rows, 10, true)); });
  report({QStringLiteral("form PDF, 80 Persian questions and a signature"), millis(paired.subject),
          millis(paired.baseline), ratioText(paired.ratio), QStringLiteral("< 300 ms and < 4x the plain floor"),
          bytes > 0 && paired.subject.median < 0.300 && paired.ratio.median < 4.0});
}
QIV_BENCH_GOAL(formPdf);

void pickerKeystroke() {
  FormPickerInput input;
  const FormCategory categories[] = {FormCategory::admission,     FormCategory::agreement, FormCategory::consent,
                                     FormCategory::authorization, FormCategory::clinical,  FormCategory::custom};
  for (int i = 0; i < 319; ++i) {
    FormTemplate t;
    t.id = QStringLiteral("t-%1").arg(i);
    t.code = t.id;
    t.category = categories[i % 6];
    t.titleEn =
        QStringLiteral("%1 form number %2").arg(i < 19 ? QStringLiteral("Library") : QStringLiteral("Clinic")).arg(i);
    t.titleFa = QStringLiteral(u"فرم شمارهٔ %1").arg(i);
    t.descriptionEn = QStringLiteral("Consent and history of visit %1").arg(i % 40);
    input.templates.append(t);
    if (i % 25 == 0) input.outstanding.append(t);
  }
  FormPickerPage page(input);
  page.resize(900, 700);
  page.show();
  const QStringList queries{QStringLiteral("c"),
                            QStringLiteral("cl"),
                            QStringLiteral("cli"),
                            QStringLiteral("clinic 1"),
                            QStringLiteral(u"فرم"),
                            QStringLiteral("history of visit 3"),
                            QString()};
  int turn = 0;
  qsizetype shown = 0;
  int found = 0;
  const Paired paired = interleave(
      61,
      [&] {
        page.setQuery(queries[turn % queries.size()]);
        page.list()->doItemsLayout();  // every row measured and placed, as the next paint needs
        shown = page.shownRows().size();
      },
      [&] {
        const QString q = queries[turn % queries.size()].toLower();
        found = 0;
        for (const FormTemplate& t : input.templates)
          found += t.titleEn.toLower().contains(q) || t.titleFa.contains(q) || t.descriptionEn.toLower().contains(q);
        benchmark::DoNotOptimize(found);
      },
      [&] { ++turn; });
  report({QStringLiteral("form picker keystroke, 319 templates"), millis(paired.subject), millis(paired.baseline),
          ratioText(paired.ratio), QStringLiteral("< 4 ms"), shown > 0 && paired.subject.median < 0.004});
}
QIV_BENCH_GOAL(pickerKeystroke);

FormFillRequest fillRequest() {
  FormTemplate t;
  t.id = QStringLiteral("builtin:long");
  t.code = QStringLiteral("long");
  t.titleEn = QStringLiteral("Long history");
  t.fields = eightyQuestionsOfEveryKind();
  FormFillRequest request;
  request.submission = FormSubmission::fromTemplate(t, QStringLiteral("s"), QStringLiteral("p"), Json::object(),
                                                    DateTime::local(2024, 1, 1));
  return request;
}

void fillTyping() {
  const FormFieldInputs inputs =
      makeFormFieldInputs({[] { return QStringLiteral("$"); }, [] { return DateTime::now(); }});
  FormFillPage page(fillRequest(), {{}, &inputs});
  page.resize(1280, 900);
  page.show();
  QCoreApplication::processEvents();
  int turn = 0;
  FormFillState copy;
  const Paired paired = interleave(
      81,
      [&] {
        page.cubit().setAnswer(QStringLiteral("k2"), Json(QStringLiteral("typed %1").arg(turn)));
        benchmark::DoNotOptimize(page.progressText());
      },
      [&] {
        copy = page.cubit().state();
        copy.submission.answers["k2"] = QStringLiteral("typed %1").arg(turn).toStdString();
        benchmark::DoNotOptimize(copy);
      },
      [&] { ++turn; });
  const bool shown = page.cubit().state().submission.answers.contains("k2");
  report({QStringLiteral("an answer typed into an 80-question form"), millis(paired.subject), millis(paired.baseline),
          ratioText(paired.ratio), QStringLiteral("< 16 ms"), shown && paired.subject.median < 0.016});
}
QIV_BENCH_GOAL(fillTyping);

void fillOpening() {
  const FormFieldInputs inputs =
      makeFormFieldInputs({[] { return QStringLiteral("$"); }, [] { return DateTime::now(); }});
  const FormFillRequest request = fillRequest();
  const QList<FormFieldDef> fields = request.submission.fields;
  const Paired paired = interleave(
      15,
      [&] {
        FormFillPage page(request, {{}, &inputs});
        page.resize(1920, 1080);
        benchmark::DoNotOptimize(page.grab());
      },
      [&] {
        QWidget plain;
        auto* column = new QVBoxLayout(&plain);
        for (const FormFieldDef& f : fields) {
          column->addWidget(new QLabel(f.labelEn));
          column->addWidget(new QLineEdit);
        }
        plain.resize(1920, 1080);
        benchmark::DoNotOptimize(plain.grab());
      });
  report({QStringLiteral("the fill screen opened on 80 questions of ten kinds, 1920x1080"), millis(paired.subject),
          millis(paired.baseline), ratioText(paired.ratio), QStringLiteral("< 100 ms and < 3x plain labels and edits"),
          paired.subject.median < 0.100 && paired.ratio.median < 3.0});
}
QIV_BENCH_GOAL(fillOpening);

}  // namespace
}  // namespace qiv::bench
