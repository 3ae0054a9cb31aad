// Painting the whole 32-tooth chart with 200 findings at 1920x1080 against
// filling the same area with the background in the same run. The goal: the
// chart paints in under one frame (16 ms) on one core.
#include "presentation/features/chart/arch_chart.h"

#include <benchmark/benchmark.h>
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

void BM_FillBackground(benchmark::State& state) {
  QImage target(kScreen, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter p(&target);
    p.fillRect(target.rect(), kBackground);
    benchmark::DoNotOptimize(target.constBits());
  }
}
BENCHMARK(BM_FillBackground)->Unit(benchmark::kMillisecond);

// The page's own work per frame: build the tooth plans and paint every tooth,
// fitted to the width as on a wide window.
void BM_PaintFullChart(benchmark::State& state) {
  QImage target(kScreen, QImage::Format_ARGB32_Premultiplied);
  const ArchPaintInput in = input();
  const ArchLayout layout = ArchLayout::of(kUpper, kLower, ArchLayout::Size::wide);
  const double scale =
      std::min(kScreen.width() / layout.naturalSize.width(), kScreen.height() / layout.naturalSize.height());
  for (auto _ : state) {
    QPainter p(&target);
    p.fillRect(target.rect(), kBackground);
    p.scale(scale, scale);
    paintArches(p, layout, in, plansOf(layout, in));
    benchmark::DoNotOptimize(target.constBits());
  }
}
BENCHMARK(BM_PaintFullChart)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qiv::bench
