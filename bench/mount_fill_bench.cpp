// A mount page opening: an empty full-mouth series filled from a patient's
// 1,000 tagged films, against a plain pass parsing the same 1,000 tooth lists
// (most of what the fill reads), interleaved. Goal: at most 5 ms and at most
// 3x the plain pass.
#include "domain/imaging/mount_filling.h"
#include "domain/imaging/tooth_list.h"

#include "bench_goal.h"

#include <benchmark/benchmark.h>

namespace {

QList<qiv::Radiograph> taggedFilms() {
  const QList<int> teeth = {18, 17, 16, 15, 14, 13, 12, 11, 21, 22, 23, 24, 25, 26, 27, 28,
                            48, 47, 46, 45, 44, 43, 42, 41, 31, 32, 33, 34, 35, 36, 37, 38};
  QList<qiv::Radiograph> films;
  for (int i = 0; i < 1000; ++i) {
    qiv::Radiograph r;
    r.id = QStringLiteral("film-%1").arg(i, 4, 10, QLatin1Char('0'));
    r.type = i % 5 == 0 ? qiv::RadiographType::bitewing : qiv::RadiographType::periapical;
    QStringList tagged;
    for (int k = 0; k < 1 + i % 3; ++k) tagged << QString::number(teeth[(i * 7 + k) % teeth.size()]);
    r.toothNumbers = tagged.join(QStringLiteral(", "));
    r.captureDate = qiv::DateTime::utc(2020, 1, 1).add(qiv::Micros(qint64(i) * 3600 * 1000000));
    films.append(r);
  }
  return films;
}

void fillAnEmptyFullMouthSeries() {
  const QList<qiv::Radiograph> films = taggedFilms();
  const qiv::MountTemplate& fmx = *qiv::mountTemplateById(QStringLiteral("fmx18"));
  QList<QPair<int, QString>> placed;
  const auto paired = qiv::bench::interleave(
      21, [&] { placed = qiv::autoFillMount(fmx, {}, films); },
      [&] {
        qsizetype teeth = 0;
        for (const auto& f : films) teeth += qiv::parseToothList(f.toothNumbers).size();
        benchmark::DoNotOptimize(teeth);
      });
  qiv::bench::report({QStringLiteral("mount auto-fill, fmx18 from 1,000 tagged films (%1 placed)").arg(placed.size()),
                      qiv::bench::millis(paired.subject), qiv::bench::millis(paired.baseline),
                      qiv::bench::ratioText(paired.ratio), QStringLiteral("<= 5 ms and <= 3x parsing the lists"),
                      placed.size() == 18 && paired.subject.median <= 0.005 && paired.ratio.median <= 3.0});
}
QIV_BENCH_GOAL(fillAnEmptyFullMouthSeries);

}  // namespace
