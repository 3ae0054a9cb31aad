// What the perio screens wait for on the real encrypted store:
// - a tooth saved from the editor (the crossing key waits for it): the state
//   holder's save writes the row, retires a duplicate row of the same tooth
//   and queues both with their audit entries. Baseline: one plain synced
//   write of the same row. Goals: a median under 16 ms and at most 1.5 times
//   the baseline.
// - the newest charted exam, which the chart's perio layer opens with, over
//   30 exams of 32 teeth whose 29 newest hold only zeros (the worst case: all
//   are read). Baseline: one plain read of the same 960 rows. Goal: under 16 ms.
// And what the perio screens draw, on the same store (offscreen windows):
// - a digit key of a whole-mouth pass in the tooth editor's sheet, from the
//   key's event to the sheet repainted with the cursor moved, over the 192
//   depth keys (the crossings apart). Baseline: the same key events into a
//   plain line field in a sheet of the same size. Goal: the slowest key
//   under 16 ms.
// - the key that crosses to the next tooth: the save through the state
//   holder into the store, the next tooth loaded and drawn. Baseline: a plain
//   synced write of the same row. Goal: at most one frame (16.7 ms) over it.
// - a 32-tooth exam opened with a previous exam to compare with (tiles or
//   table, the summary, the badges), drawn. Baseline: a plain read of its
//   rows. Goal: at most 16 ms over it, for the arches and for the table.
// - the PDF of a 52-tooth mixed exam. Baseline: the benchmarks' plain table
//   PDF of the same rows. Goal: under 1 s.
#include "backend/backend_client.h"
#include "bench_goal.h"
#include "bench_patients.h"
#include "bench_pdf.h"
#include "data/access/permissions.h"
#include "data/local/app_database.h"
#include "data/local/tables/perio_exams_table.h"
#include "data/local/tables/perio_measurements_table.h"
#include "data/perio/offline_perio_exam_repository.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_engine.h"
#include "domain/perio/perio_probing_order.h"
#include "presentation/features/perio/perio_chart_view.h"
#include "presentation/features/perio/perio_cubit.h"
#include "presentation/features/perio/perio_page.h"
#include "presentation/features/perio/perio_pdf.h"
#include "presentation/features/perio/perio_tooth_editor.h"
#include "support/backend/run_task.h"
#include "uikit/pdf/pdf_document.h"
#include "uikit/theme/glass_sheet.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace qiv::bench {
namespace {

const QString kPerioClinic = QStringLiteral("bench-clinic");
const QString kPerioPatient = QStringLiteral("bench-patient");

// The shared device with a dentist signed in and the perio store.
struct PerioBenchDevice : BenchDevice {
  std::unique_ptr<OfflinePerioExamRepository> perio;

  PerioBenchDevice() {
    session.clinicId = kPerioClinic;
    session.userId = QStringLiteral("bench-dentist");
    session.role = UserRole::dentist;
    session.isProvider = true;
    session.bumpRevision();
    perio = std::make_unique<OfflinePerioExamRepository>(*db, *engine, session, *permissions);
  }
  ~PerioBenchDevice() {
    stop();
    perio.reset();
  }
};

PerioMeasurementRow benchRow(const QString& id, const QString& examId, int tooth, int depth) {
  PerioMeasurementRow row;
  row.id = id;
  row.examId = examId;
  row.toothNumber = tooth;
  row.probingDepthsJson = OfflinePerioExamRepository::siteText(QList<int>(6, depth));
  row.bleedingSitesJson = OfflinePerioExamRepository::siteText(QList<bool>(6, false));
  row.suppurationSitesJson = row.bleedingSitesJson;
  row.recessionSitesJson = OfflinePerioExamRepository::siteText(QList<int>(6, 0));
  row.clinicId = kPerioClinic;
  row.updatedAt = SyncClock::now();
  return row;
}

void toothSave() {
  PerioBenchDevice device;
  PerioCubitDeps deps{*device.perio, nullptr, {}, &device.session, {}, {}};
  PerioCubit cubit(kPerioPatient, deps);
  test::runTask(cubit.load());
  test::runTask(cubit.createExam());
  const QString examId = *cubit.state().selectedExamId;
  auto entry = [](int depth) {
    return PerioToothEntry{
        16,           QList<int>(6, depth), QList<int>(6, 1), QList<bool>(6, false), QList<bool>(6, false),
        std::nullopt, std::nullopt};
  };
  test::runTask(cubit.saveMeasurement(entry(3)));  // the exam's own row is written with the first tooth
  // Each round the tooth has a second live row, as another device may leave one.
  int duplicate = 0;
  auto plantDuplicate = [&] {
    device.run([row = benchRow(QStringLiteral("dup-%1").arg(++duplicate), examId, 16, 9)](Connection& c) {
      c.insertOrUpdate(row);
    });
    device.clearOutbox();
  };
  plantDuplicate();
  int depth = 0;
  int saved = 0;
  int plain = 0;
  int calls = 0;
  const Paired paired = interleave(
      41,
      [&] {
        ++calls;
        saved += test::runTask(cubit.saveMeasurement(entry(1 + ++depth % 8))).kind == PerioWriteKind::saved;
      },
      [&] {
        PerioMeasurementRow row = benchRow(QStringLiteral("plain"), examId, 26, 1 + ++plain % 8);
        test::runTask(device.engine->enqueueUpsert(QStringLiteral("perio_measurements"), row.id, row.toWire(),
                                                   [row](Connection& c) { c.insertOrUpdate(row); }));
      },
      plantDuplicate);
  // Every save retired its duplicate: one live row of the tooth is left.
  const qint64 live = device.run([examId](Connection& c) {
    return c
        .scalar(QStringLiteral("SELECT COUNT(*) FROM perio_measurements WHERE exam_id = ? AND tooth_number = 16"
                               " AND deleted = 0"),
                {examId})
        .toInteger();
  });
  const bool allSaved =
      calls > 0 && saved == calls && live == 2;  // the saved tooth and the duplicate planted after the last round
  report({QStringLiteral("perio tooth save with a duplicate retired, real store"), millis(paired.subject),
          millis(paired.baseline), ratioText(paired.ratio), QStringLiteral("< 16 ms and <= 1.5x a plain synced write"),
          allSaved && paired.subject.median < 0.016 && paired.ratio.median <= 1.5});
}
QIV_BENCH_GOAL(toothSave);

void latestChartedExam() {
  PerioBenchDevice device;
  const DateTime first = DateTime::local(2024, 1, 1, 9);
  device.run([first](Connection& c) {
    for (int e = 0; e < 30; ++e) {
      PerioExamRow exam;
      exam.id = QStringLiteral("exam-%1").arg(e, 2, 10, QChar(u'0'));
      exam.patientId = kPerioPatient;
      exam.dateRecorded = first.add(std::chrono::hours(24 * 30 * e));
      exam.clinicId = kPerioClinic;
      exam.updatedAt = exam.dateRecorded;
      c.insertOrUpdate(exam);
      int t = 0;
      for (int quadrant = 1; quadrant <= 4; ++quadrant)
        for (int unit = 1; unit <= 8; ++unit)
          // Only the oldest exam holds values; the 29 after it only zeros.
          c.insertOrUpdate(
              benchRow(QStringLiteral("m-%1-%2").arg(e).arg(++t), exam.id, quadrant * 10 + unit, e == 0 ? 3 : 0));
    }
  });
  int found = 0;
  int calls = 0;
  qint64 plainRows = 0;
  const Paired paired = interleave(
      41,
      [&] {
        ++calls;
        const auto exam = test::runTask(device.perio->getLatestChartedExam(kPerioPatient));
        found += exam && exam->id == u"exam-00";
      },
      [&] {
        plainRows += device.run([](Connection& c) {
          return qint64(c.selectRows<PerioMeasurementsTable>(
                             QStringLiteral("WHERE exam_id IN (SELECT id FROM perio_exams WHERE patient_id = ?)"),
                             {kPerioPatient})
                            .size());
        });
      });
  report({QStringLiteral("newest charted perio exam, 30 exams of 32 teeth, 29 empty"), millis(paired.subject),
          millis(paired.baseline), ratioText(paired.ratio), QStringLiteral("< 16 ms"),
          calls > 0 && found == calls && plainRows == qint64(calls) * 960 && paired.subject.median < 0.016});
}
QIV_BENCH_GOAL(latestChartedExam);

// ---------------------------------------------------------------- screens

// A key typed into a widget, and what it set off drawn.
void typeInto(QWidget* target, int key, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(target, &release);
  QApplication::processEvents();
}

// The tooth editor of a new exam in its sheet over a window, and a plain line
// field in a sheet of the same size beside it.
struct EditorBench {
  PerioBenchDevice device;
  PerioCubit cubit{kPerioPatient, PerioCubitDeps{*device.perio, nullptr, {}, &device.session, {}, {}}};
  QWidget window;
  GlassSheet* sheet = nullptr;
  PerioToothEditor* editor = nullptr;
  GlassSheet* plainSheet = nullptr;
  QLineEdit* field = nullptr;

  EditorBench() {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    test::runTask(cubit.load());
    test::runTask(cubit.createExam());
    window.resize(1280, 800);
    window.show();
    GlassSheetOptions options;
    options.enableDrag = false;
    options.isScrollControlled = true;
    sheet = new GlassSheet(&window, options);
    PerioToothEditorInputs in;
    in.tooth = 18;
    editor = new PerioToothEditor(cubit, in, sheet);
    sheet->setContent(editor);
    sheet->place();
    sheet->show();
    plainSheet = new GlassSheet(&window, options);
    auto* plain = new QWidget;
    plain->setMinimumSize(editor->sizeHint());
    plain->setMaximumWidth(editor->maximumWidth());
    auto* column = new QVBoxLayout(plain);
    field = new QLineEdit(plain);
    column->addWidget(field);
    column->addStretch(1);
    plainSheet->setContent(plain);
    plainSheet->place();
    plainSheet->show();
    spinUntil([&] { return editor->isVisible() && field->isVisible(); });
    QApplication::processEvents();
  }
  ~EditorBench() {
    delete sheet;
    delete plainSheet;
    cubit.close();
  }
  // The editor's next depth: the probing order's value for the site.
  static int depthFor(int tooth, int step) { return (tooth + step) % 7 + 1; }
};

void editorDigitKey() {
  EditorBench b;
  int keys = 0, moved = 0;
  double slowest = 0;
  const Paired paired = interleaveSpans(
      191,
      [&] {
        // A tooth done: on to the next one, untimed.
        if (b.editor->model().cursor().step > 5) test::runTask(b.editor->saveAndNext());
        const int tooth = b.editor->model().tooth();
        const int step = b.editor->model().cursor().step;
        const int d = EditorBench::depthFor(tooth, step);
        QElapsedTimer t;
        t.start();
        typeInto(b.editor, Qt::Key_0 + d, QString::number(d));
        const double seconds = double(t.nsecsElapsed()) / 1e9;
        ++keys;
        moved += b.editor->model().cursor().step == step + 1 &&
                 b.editor->model().depths()[size_t(PerioProbingOrder::siteAt(tooth, step))] == d;
        slowest = std::max(slowest, seconds);
        return seconds;
      },
      [&] { typeInto(b.field, Qt::Key_5, QStringLiteral("5")); });
  // Every key landed on its site and moved the cursor, tooth after tooth
  // (the whole mouth, 192 keys, unless a short run was asked for).
  const PerioProbingOrder order = PerioProbingOrder::fullMouth(false);
  const bool whole = keys > 0 && moved == keys && b.editor->model().tooth() == order.teeth().value((keys - 1) / 6);
  report({QStringLiteral("perio editor digit key to the sheet repainted, 192 depth keys of a whole mouth"),
          millis(paired.subject) + QStringLiteral(", slowest %1 ms").arg(slowest * 1000, 0, 'f', 2),
          millis(paired.baseline), ratioText(paired.ratio), QStringLiteral("slowest key < 16 ms"),
          whole && paired.subject.max < 0.016});
}
QIV_BENCH_GOAL(editorDigitKey);

void editorCrossingKey() {
  EditorBench b;
  int crossed = 0, calls = 0, plain = 0;
  const QString examId = *b.cubit.state().selectedExamId;
  const Paired paired = interleaveSpans(
      30,
      [&] {
        // Six depths typed, untimed; then the seventh digit crosses.
        const int tooth = b.editor->model().tooth();
        for (int step = b.editor->model().cursor().step; step < 6; ++step)
          typeInto(b.editor, Qt::Key_0 + EditorBench::depthFor(tooth, step));
        const std::optional<int> next = b.editor->model().order().nextTooth(tooth);
        QElapsedTimer t;
        t.start();
        typeInto(b.editor, Qt::Key_4, QStringLiteral("4"));
        spinUntil([&] { return b.editor->model().tooth() == next && !b.editor->model().saving(); });
        QApplication::processEvents();
        const double seconds = double(t.nsecsElapsed()) / 1e9;
        ++calls;
        crossed += b.editor->model().tooth() == next &&
                   b.editor->model().depths()[size_t(PerioProbingOrder::siteAt(*next, 0))] == 4;
        return seconds;
      },
      [&] {
        PerioMeasurementRow row = benchRow(QStringLiteral("plain"), examId, 26, 1 + ++plain % 8);
        test::runTask(b.device.engine->enqueueUpsert(QStringLiteral("perio_measurements"), row.id, row.toWire(),
                                                     [row](Connection& c) { c.insertOrUpdate(row); }));
      });
  const qint64 stored = qint64(test::runTask(b.device.perio->getMeasurementsForExam(examId)).size());
  const double over = paired.subject.median - paired.baseline.median;
  report({QStringLiteral("perio editor crossing key: tooth saved, next loaded and drawn"), millis(paired.subject),
          millis(paired.baseline), ratioText(paired.ratio) + QStringLiteral(", %1 ms over").arg(over * 1000, 0, 'f', 2),
          QStringLiteral("<= 16.7 ms over a plain synced write"),
          calls > 0 && crossed == calls && stored >= calls && over <= 0.0167});
}
QIV_BENCH_GOAL(editorCrossingKey);

// Two exams of the 32 permanent teeth, the newer to open, the older to compare with.
void fillTwoExams(PerioBenchDevice& device) {
  device.run([](Connection& c) {
    for (int e = 0; e < 2; ++e) {
      PerioExamRow exam;
      exam.id = QStringLiteral("open-%1").arg(e);
      exam.patientId = kPerioPatient;
      exam.dateRecorded = DateTime::local(2025, 1 + e * 6, 1, 9);
      exam.clinicId = kPerioClinic;
      exam.updatedAt = exam.dateRecorded;
      c.insertOrUpdate(exam);
      for (int quadrant = 1; quadrant <= 4; ++quadrant)
        for (int unit = 1; unit <= 8; ++unit) {
          PerioMeasurementRow row = benchRow(QStringLiteral("o-%1-%2%3").arg(e).arg(quadrant).arg(unit), exam.id,
                                             quadrant * 10 + unit, 2 + (quadrant + unit + e * 3) % 6);
          row.bleedingSitesJson = OfflinePerioExamRepository::siteText(
              QList<bool>{unit % 3 == 0, false, false, false, unit % 4 == 0, false});
          c.insertOrUpdate(row);
        }
    }
  });
}

void examOpened(bool grid) {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  PerioBenchDevice device;
  fillTwoExams(device);
  PerioPageDeps deps;
  deps.exams = device.perio.get();
  deps.session = &device.session;
  QWidget window;
  window.resize(1280, 800);
  auto* page = new PerioPage(kPerioPatient, deps, &window);
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(page);
  window.show();
  spinUntil([&] { return !page->cubit().state().loading; });
  page->setGridView(grid);
  int opened = 0, calls = 0;
  qint64 plainRows = 0;
  const Paired paired = interleave(
      41,
      [&] {
        ++calls;
        test::runTask(page->cubit().selectExam(QStringLiteral("open-1")));
        QApplication::processEvents();
        const PerioState& s = page->cubit().state();
        opened += s.chartedTeethCount() == 32 && s.previousMeasurements.size() == 32 &&
                  page->chartView()->isVisible() && page->chartView()->showsGrid() == grid;
      },
      [&] {
        plainRows += device.run([](Connection& c) {
          return qint64(
              c.selectRows<PerioMeasurementsTable>(QStringLiteral("WHERE exam_id = ?"), {QStringLiteral("open-1")})
                  .size());
        });
      },
      [&] {
        page->cubit().clearSelection();
        QApplication::processEvents();
      });
  const double over = paired.subject.median - paired.baseline.median;
  report({QStringLiteral("perio exam of 32 teeth opened and drawn with its comparison, ") +
              (grid ? QStringLiteral("table") : QStringLiteral("arches")),
          millis(paired.subject), millis(paired.baseline),
          ratioText(paired.ratio) + QStringLiteral(", %1 ms over").arg(over * 1000, 0, 'f', 2),
          QStringLiteral("<= 16 ms over a plain read of its rows"),
          calls > 0 && opened == calls && plainRows == qint64(calls) * 32 && over <= 0.016});
  page->cubit().close();
}

void examOpenedArches() { examOpened(false); }
QIV_BENCH_GOAL(examOpenedArches);
void examOpenedTable() { examOpened(true); }
QIV_BENCH_GOAL(examOpenedTable);

void mixedExamPdf() {
  // 32 permanent and 20 primary teeth, every site probed, some bleeding.
  QList<PerioMeasurement> teeth;
  for (int quadrant = 1; quadrant <= 8; ++quadrant)
    for (int unit = 1; unit <= (quadrant <= 4 ? 8 : 5); ++unit) {
      PerioMeasurement m;
      m.toothNumber = quadrant * 10 + unit;
      for (int site = 0; site < 6; ++site) {
        m.probingDepths << 1 + (unit + site) % 7;
        m.bleeding << ((unit + site) % 4 == 0);
        m.suppuration << false;
      }
      m.recession = {0, 1, -1, 0, 2, 0};
      m.mobility = unit % 3 == 0 ? std::optional<int>(1) : std::nullopt;
      teeth << m;
    }
  const PerioPdfInput input{DateTime::local(2025, 6, 1, 9),
                            false,
                            QStringLiteral("1042"),
                            QStringLiteral("Bench Patient"),
                            QStringLiteral("BOP 25% · 40 sites ≥ 4 mm"),
                            ToothNumberingSystem::fdi,
                            teeth};
  QList<QStringList> rows{PerioPdf::headers(false, true)};
  for (const PerioMeasurement& m : teeth) rows << PerioPdf::row(m, ToothNumberingSystem::fdi, false);
  qsizetype pages = 0, bytes = 0;
  const Paired paired = interleave(
      9,
      [&] {
        const auto rendered = PerioPdf::buildDocument(input, std::nullopt)->render();
        pages = rendered.pageCount;
        bytes = rendered.bytes.size();
      },
      [&] { benchmark::DoNotOptimize(plainTablePdf(rows, 10, false)); });
  report({QStringLiteral("perio PDF of a 52-tooth mixed exam"), millis(paired.subject), millis(paired.baseline),
          ratioText(paired.ratio), QStringLiteral("< 1 s"), pages >= 1 && bytes > 1000 && paired.subject.median < 1.0});
}
QIV_BENCH_GOAL(mixedExamPdf);

}  // namespace
}  // namespace qiv::bench
