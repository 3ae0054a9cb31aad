// Painting the whole 32-tooth chart with 200 findings at 1920x1080 against
// filling the same area with the background, interleaved in the same run:
// a repaint, and a first paint that draws every tooth.
#include "presentation/features/chart/arch_chart.h"

#include "bench_goal.h"

#include <sched.h>
#include <QDir>
#include <QImage>
#include <QPainter>

namespace qiv::bench {
namespace {

const std::vector<int> kUpper{18, 17, 16, 15, 14, 13, 12, 11, 21, 22, 23, 24, 25, 26, 27, 28};
const std::vector<int> kLower{48, 47, 46, 45, 44, 43, 42, 41, 31, 32, 33, 34, 35, 36, 37, 38};
const QSize kScreen(1920, 1080);
const QColor kBackground(0xfa, 0xf8, 0xf5);

ArchPaintInput input() {
  static const char* surfaces[] = {"M", "D", "O", "B", "L", "WHOLE"};
  static const char* surfaceCodes[] = {"CARIES", "COMPOSITE", "AMALGAM"};
  static const char* wholeCodes[] = {"CROWN", "RCT", "EXTRACT", "PERIAPICAL"};
  static const char* statuses[] = {"EXISTING", "PLANNED", "COMPLETED", "WATCH", "IN_PROGRESS"};
  std::vector<ClinicalRecord> findings;
  for (int i = 0; i < 200; ++i) {
    ClinicalRecord r;
    r.id = QStringLiteral("f%1").arg(i);
    r.toothNumber = (i % 2 ? kUpper : kLower)[(i * 7) % 16];
    r.surfaceId = QString::fromLatin1(surfaces[i % 6]);
    r.conditionCode = QString::fromLatin1(i % 6 == 5 ? wholeCodes[(i / 6) % 4] : surfaceCodes[i % 3]);
    r.status = QString::fromLatin1(statuses[(i / 3) % 5]);
    r.dateRecorded = DateTime::utc(2025, 1 + i % 12, 1 + i % 28);
    findings.push_back(r);
  }
  ArchPaintInput in;
  in.findingsByTooth = findingsByTooth(findings);
  in.colors = {QColor(0x79, 0x74, 0x6e), kBackground};
  in.onSurface = QColor(0x1d, 0x1b, 0x19);
  in.onSurfaceVariant = QColor(0x4a, 0x46, 0x42);
  in.primary = QColor(0x1e, 0x6b, 0x5c);
  in.divider = QColor(0xd0, 0xcb, 0xc5);
  in.selected = 16;
  return in;
}

// Every thread of the process on the given cores (the raster engine's pool
// threads too), or on all of the machine's when `cores` is empty.
void pinProcess(const std::vector<int>& cores) {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (cores.empty())
    for (int c = 0; c < CPU_SETSIZE; ++c) CPU_SET(c, &set);
  else
    for (int c : cores) CPU_SET(c, &set);
  for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    sched_setaffinity(pid_t(task.toInt()), sizeof(set), &set);
}

struct Frame {
  QImage target{kScreen, QImage::Format_ARGB32_Premultiplied};
  ArchPaintInput in = input();
  const ArchLayout layout = ArchLayout::of(kUpper, kLower, ArchLayout::Size::wide);
  const double scale =
      std::min(kScreen.width() / layout.naturalSize.width(), kScreen.height() / layout.naturalSize.height());

  // The page's own work per frame: build the tooth plans and paint every
  // tooth, fitted to the width as on a wide window.
  void paintChart(double zoom = 1) {
    QPainter p(&target);
    p.fillRect(target.rect(), kBackground);
    p.scale(scale * zoom, scale * zoom);
    paintArches(p, layout, in, plansOf(layout, in));
  }
  void fillBackground() {
    QPainter p(&target);
    p.fillRect(target.rect(), kBackground);
  }
};

// The full chart on one core against filling the frame with the background.
// Goal: under 8 ms (half a frame, so a hover repaint never drops one).
void paintOnOneCore() {
  Frame frame;
  pinProcess({0});
  const bench::Paired paired = bench::interleave(
      61, [&] { frame.paintChart(); }, [&] { frame.fillBackground(); });
  pinProcess({});
  bench::report({QStringLiteral("chart paint, 32 teeth, 200 findings, 1920x1080"), bench::millis(paired.subject),
                 bench::millis(paired.baseline) + QStringLiteral(" (fill)"), bench::ratioText(paired.ratio),
                 QStringLiteral("< 8 ms on one core"), paired.subject.median < 0.008});
}
QIV_BENCH_GOAL(paintOnOneCore);

// The chart keeps each tooth's drawing between paints, so the figure above is
// a repaint. A new patient's chart or a theme switch draws every tooth anew:
// here each turn changes the outline colour, so no kept drawing is used (the
// shapes' coverage kept for this size is). Goal: under 12 ms (measured 3.01 ms,
// 2.76-15.2, and in a second run 5.43 ms, 5.02-5.69, release, load about 21-23
// on 15 cores: 4 and 2.2 times those).
void paintEveryToothNew() {
  Frame frame;
  pinProcess({0});
  int turn = 0;
  const bench::Paired paired = bench::interleave(
      61,
      [&] {
        frame.in.colors.outline = QColor(0x79, 0x74, 0x6e + (++turn % 2));
        frame.paintChart();
      },
      [&] { frame.fillBackground(); });
  pinProcess({});
  bench::report({QStringLiteral("chart first paint, every tooth drawn"), bench::millis(paired.subject),
                 bench::millis(paired.baseline) + QStringLiteral(" (fill)"), bench::ratioText(paired.ratio),
                 QStringLiteral("< 12 ms on one core"), paired.subject.median < 0.012});
}
QIV_BENCH_GOAL(paintEveryToothNew);

// A new patient's chart with every core free against one core, turn by turn.
// Goal: no slower (within 5 %).
void paintUnpinned() {
  Frame frame;
  int turn = 0;
  const bench::Paired paired = bench::interleave(
      61,
      [&] {
        pinProcess({});
        frame.in.colors.outline = QColor(0x79, 0x74, 0x6e + (++turn % 2));
        frame.paintChart();
      },
      [&] {
        pinProcess({0});
        frame.in.colors.outline = QColor(0x79, 0x74, 0x6e + (++turn % 2));
        frame.paintChart();
      });
  pinProcess({});
  bench::report({QStringLiteral("chart paint on all cores"), bench::millis(paired.subject),
                 bench::millis(paired.baseline) + QStringLiteral(" (one core)"), bench::ratioText(paired.ratio),
                 QStringLiteral("<= 1.05 times one core"), paired.ratio.median <= 1.05});
}
QIV_BENCH_GOAL(paintUnpinned);

// The first paint at a window size (or zoom) the chart has not drawn at:
// each turn takes a slightly smaller scale, so nothing kept is used and every
// shape is rasterised anew. Goal: under 33 ms on one core, as a new patient's.
void paintAtNewSize() {
  Frame frame;
  pinProcess({0});
  int turn = 0;
  const bench::Paired paired = bench::interleave(
      61, [&] { frame.paintChart(1 - 1e-4 * ++turn); }, [&] { frame.fillBackground(); });
  pinProcess({});
  bench::report({QStringLiteral("chart paint at a new size, nothing kept"), bench::millis(paired.subject),
                 bench::millis(paired.baseline) + QStringLiteral(" (fill)"), bench::ratioText(paired.ratio),
                 QStringLiteral("< 33 ms on one core"), paired.subject.median < 0.033});
}
QIV_BENCH_GOAL(paintAtNewSize);

// The same with every core free against one core, turn by turn. Rasterising
// goes through Qt's raster engine, which hands each fill of many spans to its
// global thread pool and waits. Goal: no slower (within 5 %).
void paintAtNewSizeUnpinned() {
  Frame frame;
  int turn = 0;
  const bench::Paired paired = bench::interleave(
      61,
      [&] {
        pinProcess({});
        frame.paintChart(1 - 1e-4 * ++turn);
      },
      [&] {
        pinProcess({0});
        frame.paintChart(1 - 1e-4 * ++turn);
      });
  pinProcess({});
  bench::report({QStringLiteral("chart paint at a new size on all cores"), bench::millis(paired.subject),
                 bench::millis(paired.baseline) + QStringLiteral(" (one core)"), bench::ratioText(paired.ratio),
                 QStringLiteral("<= 1.05 times one core"), paired.ratio.median <= 1.05});
}
QIV_BENCH_GOAL(paintAtNewSizeUnpinned);

}  // namespace
}  // namespace qiv::bench
