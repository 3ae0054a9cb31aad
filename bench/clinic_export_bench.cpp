// The whole-clinic export as the export card runs it (the records of 20,000
// patients, the files they name collected, every film packed into the ZIP
// and the two JSON entries written), over 2 GB of films on this device,
// against Info-ZIP's zip storing the same films (-0: the export stores them
// too) in the same run. Goals: at least 0.7 of zip's throughput, and the
// export's peak memory flat, under 200 MB, however large the films are.
// QIV_BENCH_EXPORT_MB sets the films' total (2,048 by default).
#include "data/export/clinic_data_export.h"

#include "bench_goal.h"
#include "bench_patients.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>

namespace {

using namespace qiv;
using namespace qiv::bench;

constexpr int kPatients = 20000;
constexpr qint64 kFilmBytes = 5LL * 1024 * 1024;

int filmCount() {
  bool ok = false;
  const int mb = qEnvironmentVariableIntValue("QIV_BENCH_EXPORT_MB", &ok);
  return int((ok && mb > 0 ? mb : 2048) * 1024LL * 1024 / kFilmBytes);
}

// Films that do not compress, as x-rays barely do.
void writeFilms(const QString& folder, int count) {
  QDir().mkpath(folder);
  QRandomGenerator random(7);
  QByteArray chunk(1024 * 1024, Qt::Uninitialized);
  for (int i = 0; i < count; ++i) {
    QFile film(QDir(folder).filePath(QStringLiteral("film-%1.dcm").arg(i)));
    if (!film.open(QIODevice::WriteOnly)) return;
    for (qint64 written = 0; written < kFilmBytes; written += chunk.size()) {
      random.fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
      film.write(chunk);
    }
  }
}

// The clinic's records and one radiograph row per film.
void fillClinic(BenchDevice& device, const QString& films, int count) {
  device.fillRoster(kPatients);
  const QString clinic = device.session.clinicId;
  device.run([clinic, films, count](Connection& c) {
    c.transaction([&](Connection& t) {
      for (int i = 0; i < count; ++i)
        t.execute(QStringLiteral("INSERT INTO radiographs (id, patient_id, capture_date, clinic_id, updated_at, "
                                 "local_path) VALUES (?, ?, 0, ?, 0, ?)"),
                  {QStringLiteral("rad-%1").arg(i), QStringLiteral("r-%1").arg(i % kPatients), clinic,
                   QDir(films).filePath(QStringLiteral("film-%1.dcm").arg(i))});
    });
    return 0;
  });
}

std::unique_ptr<ClinicDataExport> exporterOf(BenchDevice& device, const QString& films, const QString& out) {
  ClinicDataExport::Deps d;
  d.database = device.db.get();
  d.sync = device.engine.get();
  d.session = &device.session;
  d.permissions = device.permissions.get();
  d.signDownload = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
  // Where the finished archive lands, as the file handover would place it.
  d.placeProduced = [out](const QString& produced, const QString& name) {
    const QString target = QDir(out).filePath(name);
    QFile::remove(target);
    return QFile::rename(produced, target) ? target : QString();
  };
  d.scratchRoot = [out] { return QDir(out).filePath(QStringLiteral("share")); };
  d.appVersion = QStringLiteral("bench");
  d.localFileGate = [films](const QString& path) { return path.startsWith(films + u'/'); };
  return std::make_unique<ClinicDataExport>(std::move(d));
}

// One export; the archive's size, or -1 when it failed. The archive goes at once.
qint64 exportOnce(ClinicDataExport& exporter, int films) {
  try {
    const ClinicExportResult result = runTask(exporter.buildEverything({}, nullptr), std::chrono::minutes(20));
    const qint64 size = QFileInfo(result.path).size();
    const bool whole = result.report.fromDevice == films;
    QFile::remove(result.path);
    return whole ? size : -1;
  } catch (const std::exception& e) {
    qWarning("export failed: %s", e.what());
    return -1;
  }
}

void exportOfAWholeClinic() {
  const int films = filmCount();
  QTemporaryDir root;
  const QString filmFolder = QDir(root.path()).filePath(QStringLiteral("radiographs"));
  const QString out = QDir(root.path()).filePath(QStringLiteral("downloads"));
  QDir().mkpath(out);
  writeFilms(filmFolder, films);
  const qint64 filmBytes = qint64(films) * kFilmBytes;

  // First, while no worker thread of this process has started: the child of
  // the measure takes none of them along.
  std::unique_ptr<BenchDevice> childDevice;
  std::unique_ptr<ClinicDataExport> childExporter;
  const PeakMemory peak = peakMemoryOf(
      [&] {
        childDevice = std::make_unique<BenchDevice>();
        fillClinic(*childDevice, filmFolder, films);
        childExporter = exporterOf(*childDevice, filmFolder, out);
      },
      [&] { return exportOnce(*childExporter, films); });

  BenchDevice device;
  fillClinic(device, filmFolder, films);
  const auto exporter = exporterOf(device, filmFolder, out);
  const QString zipProgram = QStandardPaths::findExecutable(QStringLiteral("zip"));
  qint64 exported = 0;
  bool zipped = !zipProgram.isEmpty();
  const Paired paired = interleaveBothSpans(
      2,
      [&] {
        QElapsedTimer clock;
        clock.start();
        exported = exportOnce(*exporter, films);
        return clock.nsecsElapsed() / 1e9;
      },
      [&] {
        const QString target = QDir(out).filePath(QStringLiteral("plain.zip"));
        QElapsedTimer clock;
        clock.start();
        QProcess zip;
        zip.setWorkingDirectory(root.path());
        zip.start(zipProgram, {QStringLiteral("-q"), QStringLiteral("-0"), QStringLiteral("-r"), target,
                               QStringLiteral("radiographs")});
        zipped = zipped && zip.waitForFinished(test::safetyNetMs(20 * 60 * 1000)) && zip.exitCode() == 0;
        const double seconds = clock.nsecsElapsed() / 1e9;
        QFile::remove(target);
        return seconds;
      });
  device.stop();

  const double mb = filmBytes / 1e6;
  const double throughput = paired.subject.median > 0 ? mb / paired.subject.median : 0;
  const double zipThroughput = paired.baseline.median > 0 ? mb / paired.baseline.median : 0;
  const double share = zipThroughput > 0 ? throughput / zipThroughput : 0;
  report({QStringLiteral("export of %1 patients and %2 MB of films").arg(kPatients).arg(mb, 0, 'f', 0),
          QStringLiteral("%1 (%2 MB/s)").arg(millis(paired.subject)).arg(throughput, 0, 'f', 0),
          QStringLiteral("zip -0: %1 (%2 MB/s)").arg(millis(paired.baseline)).arg(zipThroughput, 0, 'f', 0),
          QStringLiteral("%1 of zip's throughput").arg(share, 0, 'f', 2), QStringLiteral(">= 0.70 of zip's"),
          zipped && exported > filmBytes && share >= 0.7});
  report({QStringLiteral("peak memory of that export"),
          QString::number(double(peak.grownBytes) / 1e6, 'f', 1) + QStringLiteral(" MB"), QStringLiteral("-"),
          QStringLiteral("archive of %1 MB").arg(double(peak.result) / 1e6, 0, 'f', 0), QStringLiteral("< 200 MB"),
          peak.grownBytes > 0 && peak.grownBytes < 200LL * 1000 * 1000 && peak.result > filmBytes});
}
QIV_BENCH_GOAL(exportOfAWholeClinic);

}  // namespace
