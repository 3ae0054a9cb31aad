// The patient import page as a clinic moving in meets it, shown offscreen
// over the release build:
// - picking a workbook of 20,000 people to the review of its first plan,
//   against inflating the same file and scanning its XML: within 3 times and
//   under 2 s, the event loop never held over 50 ms (the spinner turns); the
//   same with the clinic's 20,000 patients stored: under 2 s;
// - picking a CSV of nearly 20 MiB (seven columns, as a practice exports its
//   patients) to its first plan, against decoding and parsing it: under 3 s,
//   the loop never held over 50 ms; then its file-number switch turned off,
//   the review planned again: likewise;
// - writing the 20,000 ready rows in 100 slices of 200, the progress bar
//   moving after each, against the same slices saved straight through the
//   store: within 1.2 times;
// - a filter chip on the 20,000-row review, refiltered and painted, against
//   painting the page alone: under 16 ms.
// A quarter of the people are the stored clinic's patients, so a clinic with
// its roster sees 5,000 duplicates.
#include "bench_goal.h"
#include "bench_patients.h"
#include "bench_workbook.h"

#include "core/utils/csv_table.h"
#include "core/utils/text_decoding.h"
#include "domain/patients/import/patient_import_plan.h"
#include "presentation/features/patients/import/import_review_model.h"
#include "presentation/features/patients/import/import_row_views.h"
#include "presentation/features/patients/import/patient_import_page.h"
#include "uikit/components/orvane_button.h"
#include "uikit/empty/empty_state.h"

#include <QCheckBox>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QLocale>
#include <QProgressBar>
#include <memory>

namespace qiv::bench {
namespace {

constexpr int kPeople = 20000;
constexpr qint64 kCsvBytes = 20LL * 1024 * 1024 - 4096;

// Every fourth person is the stored patient "r-<i>"; the others are new.
Patient personAt(int i) {
  return i % 4 == 0 ? benchPatientAt(i, QStringLiteral("r-")) : benchPatientAt(kPeople + i, QStringLiteral("n-"));
}

QByteArray xmlText(const QString& text) { return text.toHtmlEscaped().toUtf8(); }

// Names and phones as shared strings, birthdays as dated serial numbers.
QByteArray peopleWorkbook() {
  QByteArray strings = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
  QByteArray sheet = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
  int next = 0;
  auto cell = [&](const char* column, const QByteArray& row, const QString& text) {
    strings += "<si><t>" + xmlText(text) + "</t></si>";
    sheet += "<c r=\"" + QByteArray(column) + row + "\" t=\"s\"><v>" + QByteArray::number(next++) + "</v></c>";
  };
  sheet += "<row r=\"1\">";
  cell("A", "1", QStringLiteral("First name"));
  cell("B", "1", QStringLiteral("Last name"));
  cell("C", "1", QStringLiteral("Mobile"));
  cell("D", "1", QStringLiteral("Date of birth"));
  sheet += "</row>";
  const QDate excelDayZero(1899, 12, 30);
  for (int i = 0; i < kPeople; ++i) {
    const Patient p = personAt(i);
    const QByteArray r = QByteArray::number(i + 2);
    sheet += "<row r=\"" + r + "\">";
    cell("A", r, p.firstName);
    cell("B", r, p.lastName);
    cell("C", r, *p.phoneNumber);
    const DateTime& dob = *p.dateOfBirth;
    sheet += "<c r=\"D" + r + "\" s=\"1\"><v>" +
             QByteArray::number(excelDayZero.daysTo(QDate(dob.year(), dob.month(), dob.day()))) + "</v></c></row>";
  }
  sheet += "</sheetData></worksheet>";
  strings += "</sst>";
  return xlsxPackage(strings, sheet);
}

// As a practice's export writes it: the columns the import fills, and an
// address and a note the review offers to keep in the notes.
QByteArray peopleCsv() {
  QByteArray csv = "First name,Last name,Mobile,Date of birth,Email,Address,Notes\r\n";
  csv.reserve(kCsvBytes + 256);
  for (int i = 0;; ++i) {
    const Patient p = personAt(i);
    const DateTime& dob = *p.dateOfBirth;
    const QByteArray line = p.firstName.toUtf8() + ',' + p.lastName.toUtf8() + ',' + p.phoneNumber->toUtf8() + ',' +
                            QDate(dob.year(), dob.month(), dob.day()).toString(Qt::ISODate).toUtf8() + ',' +
                            p.email.value_or(QString()).toUtf8() + ",\"Apt " + QByteArray::number(i % 40 + 1) + ", " +
                            QByteArray::number(i % 300 + 1) +
                            " Valiasr Street, Tehran\",\"Prefers morning visits; allergic to penicillin\"\r\n";
    if (csv.size() + line.size() > kCsvBytes) break;
    csv += line;
  }
  return csv;
}

QString written(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) qFatal("cannot write the picked file");
  return path;
}

QByteArray readBack(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) qFatal("cannot read the picked file");
  return file.readAll();
}

// The page over one device, always picking `path`.
struct ImportScreen {
  std::unique_ptr<PatientImportPage> page;

  ImportScreen(BenchDevice& device, const QString& path) {
    PatientImportDeps deps;
    deps.patients = device.patients.get();
    deps.session = &device.session;
    deps.pickFile = [path](QWidget*) { return std::optional<QString>(path); };
    page = std::make_unique<PatientImportPage>(std::move(deps));
    page->resize(900, 700);
    page->show();
    QCoreApplication::processEvents();
  }
  bool reviewed() const {
    const PatientImportState& s = page->state();
    return s.stage == PatientImportStage::review && s.plan && !s.planning;
  }
  // From the chooser's button to the first plan's review painted; the loop's longest gap meanwhile.
  double pick(double& gap) {
    double seconds = 0;
    gap = longestLoopGap([&] {
      QElapsedTimer clock;
      clock.start();
      page->chooser()->primaryButton()->click();
      if (!spinUntil([&] { return reviewed() || page->state().fileError; }))
        qFatal("the pick never reached its review");
      page->repaint();
      seconds = clock.nsecsElapsed() / 1e9;
    });
    return seconds;
  }
};

struct PickFigures {
  std::vector<double> gaps;
  bool steady = true;
  // With `replan`, the file-number switch turned off after each pick: the
  // review planned again, its seconds and longest loop gap.
  bool replan = false;
  std::vector<double> replans;
  std::vector<double> replanGaps;
};

// One picked file to its first plan, against `baseline`, on `device`.
Paired timePicks(BenchDevice& device, const QString& path, int rounds, int readyRows, int duplicates,
                 const std::function<qint64()>& baseline, PickFigures& figures) {
  qint64 sink = 0;
  const Paired paired = interleaveSpans(
      rounds,
      [&] {
        ImportScreen screen(device, path);
        double gap = 0;
        const double seconds = screen.pick(gap);
        figures.gaps.push_back(gap);
        const PatientImportState& s = screen.page->state();
        figures.steady = figures.steady && screen.reviewed() && s.plan->readyCount() == readyRows &&
                         s.plan->duplicateCount() == duplicates;
        if (figures.replan) {
          double replanned = 0;
          figures.replanGaps.push_back(longestLoopGap([&] {
            QElapsedTimer clock;
            clock.start();
            screen.page->giveFileNumbers()->click();
            if (!spinUntil([&] { return screen.reviewed() && !screen.page->state().giveFileNumbers; }))
              qFatal("the review was never planned again");
            screen.page->repaint();
            replanned = clock.nsecsElapsed() / 1e9;
          }));
          figures.replans.push_back(replanned);
          figures.steady = figures.steady && screen.page->state().plan->fileNumbersGiven() == 0;
        }
        return seconds;
      },
      [&] { sink += baseline(); });
  figures.steady = figures.steady && sink > 0;
  return paired;
}

QString gapText(const std::vector<double>& gaps) {
  return QStringLiteral("longest loop gap ") + millis(spreadOf(gaps));
}

void pickWorkbook() {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  QTemporaryDir files;
  const QString path = written(files.filePath(QStringLiteral("patients.xlsx")), peopleWorkbook());
  const auto scan = [&path] { return inflateAndScan(readBack(path)); };
  {
    BenchDevice fresh;
    PickFigures f;
    const Paired paired = timePicks(fresh, path, 5, kPeople, 0, scan, f);
    const Spread gaps = spreadOf(f.gaps);
    report({QStringLiteral("pick a workbook of 20,000 people to its first plan, fresh clinic"),
            millis(paired.subject) + QStringLiteral("; ") + gapText(f.gaps), millis(paired.baseline),
            ratioText(paired.ratio), QStringLiteral("<= 3 times inflating and scanning it, < 2 s, loop gap <= 50 ms"),
            f.steady && paired.ratio.median <= 3 && paired.subject.median < 2 && gaps.median <= 0.05});
    fresh.stop();
  }
  BenchDevice stocked;
  stocked.fillRoster(kPeople);
  PickFigures f;
  const Paired paired = timePicks(stocked, path, 5, kPeople * 3 / 4, kPeople / 4, scan, f);
  report({QStringLiteral("pick a workbook of 20,000 people to its first plan, 20,000 patients stored"),
          millis(paired.subject) + QStringLiteral("; ") + gapText(f.gaps), millis(paired.baseline),
          ratioText(paired.ratio), QStringLiteral("< 2 s, loop gap <= 50 ms"),
          f.steady && paired.subject.median < 2 && spreadOf(f.gaps).median <= 0.05});
  stocked.stop();
}
QIV_BENCH_GOAL(pickWorkbook);

void pickCsv() {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  QTemporaryDir files;
  const QByteArray csv = peopleCsv();
  const QString path = written(files.filePath(QStringLiteral("patients.csv")), csv);
  const int people = int(csv.count('\n')) - 1;
  BenchDevice fresh;
  PickFigures f;
  f.replan = true;
  const Paired paired = timePicks(
      fresh, path, 3, people, 0,
      [&path] { return qint64(parseCsvTable(*decodeSpreadsheetText(readBack(path), true).text, false).rows.size()); },
      f);
  report({QStringLiteral("pick a CSV of 20 MiB (%1 people) to its first plan, fresh clinic").arg(people),
          millis(paired.subject) + QStringLiteral("; ") + gapText(f.gaps), millis(paired.baseline),
          ratioText(paired.ratio), QStringLiteral("< 3 s, loop gap <= 50 ms"),
          f.steady && paired.subject.median < 3 && spreadOf(f.gaps).median <= 0.05});
  // Its review planned again after a switch: the rows of the last plan go as the new one comes.
  const Spread replans = spreadOf(f.replans);
  report({QStringLiteral("the file-number switch on the review of that CSV, planned again"),
          millis(replans) + QStringLiteral("; ") + gapText(f.replanGaps), QStringLiteral("-"), QStringLiteral("-"),
          QStringLiteral("< 3 s, loop gap <= 50 ms"),
          f.steady && replans.median < 3 && spreadOf(f.replanGaps).median <= 0.05});
  fresh.stop();
}
QIV_BENCH_GOAL(pickCsv);

// A device of its own for each round of the write, the subject's picked and planned.
struct WriteRound {
  std::unique_ptr<BenchDevice> device = std::make_unique<BenchDevice>();
  std::unique_ptr<ImportScreen> screen;
  QList<PatientImportDraft> ready;

  WriteRound(const QString& path, bool picked) {
    if (!picked) return;
    screen = std::make_unique<ImportScreen>(*device, path);
    double gap = 0;
    screen->pick(gap);
    ready = screen->page->state().plan->ready();
  }
  ~WriteRound() {
    screen.reset();
    device->stop();
  }
};

void writeTwentyThousand() {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  QTemporaryDir files;
  const QString path = written(files.filePath(QStringLiteral("patients.xlsx")), peopleWorkbook());
  const QList<PatientImportDraft> drafts = WriteRound(path, true).ready;
  std::unique_ptr<WriteRound> subject, plain;
  const auto prepare = [&] {
    subject = std::make_unique<WriteRound>(path, true);
    plain = std::make_unique<WriteRound>(path, false);
  };
  prepare();
  bool steady = drafts.size() == kPeople;
  QString moves;
  const Paired paired = interleaveSpans(
      5,
      [&] {
        PatientImportPage& page = *subject->screen->page;
        int moved = 0;
        QObject::connect(page.progressBar(), &QProgressBar::valueChanged, [&moved] { ++moved; });
        QElapsedTimer clock;
        clock.start();
        page.importButton()->click();
        if (!spinUntil([&] { return page.state().stage == PatientImportStage::done; })) qFatal("the write never ended");
        const double seconds = clock.nsecsElapsed() / 1e9;
        steady = steady && page.state().created == kPeople && moved >= kPeople / PatientImportCubit::kSliceRows;
        moves = QString::number(moved);
        return seconds;
      },
      [&] {
        const DateTime createdAt = DateTime::now();
        for (qsizetype from = 0; from < drafts.size(); from += PatientImportCubit::kSliceRows) {
          QList<Patient> slice;
          for (const PatientImportDraft& row : drafts.mid(from, PatientImportCubit::kSliceRows))
            slice.append(importedPatient(row, createdAt));
          runTask(plain->device->patients->savePatients(std::move(slice), std::nullopt), std::chrono::minutes(2));
        }
      },
      prepare);
  subject.reset();
  plain.reset();
  report({QStringLiteral("write 20,000 imported patients in 100 slices, the bar moving (%1 moves)").arg(moves),
          millis(paired.subject), millis(paired.baseline), ratioText(paired.ratio),
          QStringLiteral("<= 1.2 times saving the same slices"), steady && paired.ratio.median <= 1.2});
}
QIV_BENCH_GOAL(writeTwentyThousand);

void filterChip() {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  QTemporaryDir files;
  const QString path = written(files.filePath(QStringLiteral("patients.xlsx")), peopleWorkbook());
  BenchDevice stocked;
  stocked.fillRoster(kPeople);
  {
    ImportScreen screen(stocked, path);
    double gap = 0;
    screen.pick(gap);
    PatientImportPage& page = *screen.page;
    OrvaneButton* ready = page.filterChip(ImportRowFilter::ready);
    OrvaneButton* duplicates = page.filterChip(ImportRowFilter::duplicates);
    if (!ready || !duplicates) qFatal("the review shows no ready or duplicate chip");
    int turn = 0;
    bool steady = true;
    const Paired paired = interleave(
        21,
        [&] {
          const bool toReady = turn++ % 2 == 0;
          (toReady ? ready : duplicates)->click();
          page.repaint();
          steady = steady && page.reviewRows()->model()->rowCount() == (toReady ? kPeople * 3 / 4 : kPeople / 4);
        },
        [&] { page.repaint(); });
    report({QStringLiteral("a filter chip on a review of 20,000 rows, refiltered and painted"), millis(paired.subject),
            millis(paired.baseline), ratioText(paired.ratio), QStringLiteral("< 16 ms"),
            steady && paired.subject.median < 0.016});
  }
  stocked.stop();
}
QIV_BENCH_GOAL(filterChip);

}  // namespace
}  // namespace qiv::bench
