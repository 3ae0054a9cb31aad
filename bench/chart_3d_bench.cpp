// The 3D chart's frame on one core: render plus paint of the permanent
// dentition with 200 findings, gums, labels and a perio exam from the front
// (normal and x-ray look), each interleaved with a plain QPainter fill of the
// same 1280 x 800 image; the same triangles as flat QPainter polygons print
// beside, without a goal. A hover pick at 100 positions over teeth and empty
// space; the 1600-pixel share picture against encoding the same drawn picture
// with the same writer (what drawing adds to the encode).
#include "domain/dental3d/render/scene_picker.h"
#include "presentation/features/chart/three_d/chart_3d_painter.h"
#include "presentation/features/chart/three_d/chart_3d_snapshot.h"

#include "bench_goal.h"

#include <benchmark/benchmark.h>
#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

namespace {

using qiv::dental3d::DentalScene;

// Builds the same 200 records on each call, since each field is derived from the index i alone.
// The 32 teeth take turns, so the first eight in scene order get seven findings and the others
// six. The indexing relies on teeth() having at least 32 entries.
std::vector<qiv::ClinicalRecord> twoHundredFindings() {
  const char* surfaces[] = {"M", "D", "O", "B", "L"};
  const char* surfaceCodes[] = {"CARIES", "COMPOSITE", "AMALGAM", "SEALANT", "FRACTURE"};
  const char* statuses[] = {"EXISTING", "PLANNED", "COMPLETED", "WATCH"};
  const char* wholeCodes[] = {"CROWN", "RCT", "BONE_LOSS", "PERIAPICAL", "VENEER"};
  std::vector<qiv::ClinicalRecord> records;
  const auto& teeth = DentalScene::of(false)->teeth();
  for (int i = 0; i < 200; ++i) {
    qiv::ClinicalRecord r;
    r.id = QStringLiteral("bench-%1").arg(i);
    r.patientId = QStringLiteral("bench-p");
    r.toothNumber = teeth[std::size_t(i % 32)].tooth;
    // Every sixth record covers the whole tooth: i = 5, 11, ... 197, 33 in all. Dividing by 6
    // below then steps through wholeCodes, so i = 5 is a CROWN and i = 11 an RCT.
    const bool whole = i % 6 == 5;
    r.surfaceId = whole ? QStringLiteral("WHOLE") : QString::fromLatin1(surfaces[i % 5]);
    // The surface changes with each i but its code only after five, so the two don't move in
    // lockstep. With i % 5 for both, "M" would only ever carry CARIES. For example i = 7 gives "O"
    // with COMPOSITE.
    r.conditionCode = QString::fromLatin1(whole ? wholeCodes[(i / 6) % 5] : surfaceCodes[(i / 5) % 5]);
    r.status = QString::fromLatin1(statuses[i % 4]);
    // Records lie one hour apart, the last at 199 hours, 9 January 07:00 UTC. The cast comes first
    // so that the product is computed in 64 bits; 3600 * 1000000 alone exceeds a 32-bit int.
    r.dateRecorded = qiv::DateTime::utc(2024, 1, 1).add(qiv::Micros(qint64(i) * 3600 * 1000000));
    records.push_back(r);
  }
  return records;
}

// Six sites per tooth, shifted by the tooth's index k so that neighbours differ. Depths run from 2
// to 7 and recession from -1 to 1: k = 3 gives depths 5, 6, 7, 2, 3, 4 and recession -1, 0, 1, -1,
// 0, 1.
qiv::PerioByTooth fullExam() {
  qiv::PerioByTooth exam;
  int k = 0;
  for (const auto& t : DentalScene::of(false)->teeth()) {
    qiv::dental3d::PerioToothData d;
    for (int s = 0; s < 6; ++s) {
      d.depths.push_back(2 + (k + s) % 6);
      d.bleeding.push_back((k + s) % 4 == 0);
      d.suppuration.push_back((k + s) % 9 == 0);
      d.recession.push_back((k + s) % 3 - 1);
    }
    // Only every fifth tooth gets a mobility: k = 0 gives 1, k = 5 gives 3, k = 10 gives 2. The
    // others keep the field's default.
    if (k % 5 == 0) d.mobility = 1 + k % 3;
    exam[t.tooth] = d;
    ++k;
  }
  return exam;
}

// All a paint needs, prepared before any timing starts. The inputs point into this same object
// through textCache, so a copied or moved ChartFrame would still refer to the cache of the first
// one; build it in place.
struct ChartFrame {
  qiv::Chart3DTextCache cache;
  qiv::Chart3DPainterInputs in;

  explicit ChartFrame(bool xray) {
    in.scene = DentalScene::of(false);
    in.settings.width = 1280;
    in.settings.height = 800;
    const auto view = qiv::dental3d::ChartViews(*in.scene).preset(qiv::dental3d::ChartViewPreset::facial, 1.6);
    in.settings.camera = view.camera;
    in.settings.jawOpeningDeg = 8;
    in.settings.xray = xray;
    // The style is worked out once here, so the timed frames don't include turning findings and
    // exam into colours.
    in.style = std::make_shared<qiv::Chart3DStyle>(qiv::chart3DStyle(
        qiv::Chart3DPalette::light(), {.perio = fullExam(), .records = twoHundredFindings(), .selected = 36}));
    auto labels = std::make_shared<std::map<int, QString>>();
    for (const auto& t : in.scene->teeth()) (*labels)[t.tooth] = QString::number(t.tooth);
    in.labels = labels;
    in.labelFont.setPixelSize(15);
    in.labelColor = QColor(0x1F2933);
    // The alpha of 219 out of 255 leaves the label background about 86 % opaque. The colours given
    // as a single hex number are fully opaque.
    in.labelBackground = QColor(0xF6, 0xF3, 0xEE, 219);
    in.socketColor = QColor(0x6B7280);
    in.haloColor = xray ? QColor(0x151A22) : QColor(0xF6F3EE);
    in.textCache = &cache;
  }
};

void paintTheFrontView(bool xray) {
  ChartFrame frame(xray);
  QImage image(1280, 800, QImage::Format_ARGB32_Premultiplied);
  // An untimed render that supplies the triangle and perio line counts for the report and the
  // batches for the flat polygons further down. The timed paint goes through Chart3DPainter
  // instead.
  const qiv::dental3d::RenderedFrame drawn =
      qiv::dental3d::SceneRenderer().render(*frame.in.scene, frame.in.settings, frame.in.style->sceneStyle);
  std::size_t triangles = 0;
  for (const auto& b : drawn.batches) triangles += b.indices.size() / 3;
  qiv::bench::MatchCounts found;
  const auto paired = qiv::bench::interleave(
      31,
      [&] {
        // Both sides draw into the same image, so each turn first wipes it to the halo colour. A
        // differing pixel at (640, 300) was therefore painted in this very turn, which keeps a
        // fast but empty frame from meeting the goal.
        image.fill(frame.in.haloColor);
        qiv::Chart3DPainter(frame.in).paintInto(image);
        found.add(QStringLiteral("teeth pixels"), image.pixel(640, 300) != frame.in.haloColor.rgba());
      },
      [&] {
        QPainter p(&image);
        p.fillRect(QRect(0, 0, 1280, 800), frame.in.haloColor);
      });
  qiv::bench::report(
      {QStringLiteral("3D chart frame, %1, 200 findings, perio, labels (%2 triangles, %3 perio lines)")
           .arg(xray ? QStringLiteral("x-ray look") : QStringLiteral("front view"))
           .arg(triangles)
           .arg(drawn.perio.size()),
       qiv::bench::millis(paired.subject), qiv::bench::millis(paired.baseline), qiv::bench::ratioText(paired.ratio),
       QStringLiteral("<= 16 ms on one core"),
       found.are({{QStringLiteral("teeth pixels"), 1}}) && triangles > 8000 && paired.subject.median <= 0.016});

  // The same triangles as flat QPainter polygons, for comparison only.
  const auto flat = qiv::bench::timeEach(11, [&] {
    image.fill(frame.in.haloColor);
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    // Each run of three indices is one triangle, and t + 2 < size skips an incomplete run at the
    // end.
    for (const auto& b : drawn.batches)
      for (std::size_t t = 0; t + 2 < b.indices.size(); t += 3) {
        // Positions are stored as x, y pairs, so vertex i = 5 is read from entries 10 and 11.
        const auto at = [&](std::size_t k) {
          const auto i = std::size_t(b.indices[t + k]);
          return QPointF(b.positions[2 * i], b.positions[2 * i + 1]);
        };
        // The whole triangle takes the colour of its first corner; nothing is blended between
        // corners.
        p.setBrush(QColor::fromRgba(b.colors[b.indices[t]]));
        const QPointF corners[3] = {at(0), at(1), at(2)};
        p.drawConvexPolygon(corners, 3);
      }
  });
  qiv::bench::report({QStringLiteral("  the same triangles as flat QPainter polygons"), qiv::bench::millis(flat),
                      QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("(no goal)"), true});
}

void paintTheChartFrame() { paintTheFrontView(false); }
QIV_BENCH_GOAL(paintTheChartFrame);
void paintTheXrayFrame() { paintTheFrontView(true); }
QIV_BENCH_GOAL(paintTheXrayFrame);

// The grid spans x from 240 to 960 and y from 150 to 645. The goal wants more than 10 and fewer
// than 100 hits, so that both outcomes of a pick, a tooth and nothing, are among the timings.
void pickUnderTheHover() {
  ChartFrame frame(false);
  std::vector<QPointF> positions;
  for (int i = 0; i < 10; ++i)
    for (int j = 0; j < 10; ++j) positions.emplace_back(240 + 80 * i, 150 + 55 * j);
  double slowest = 0;
  int hits = 0;
  std::vector<double> all;
  for (int round = 0; round < 5; ++round) {
    int roundHits = 0;
    for (const QPointF& p : positions) {
      const double s = qiv::bench::secondsOf([&] {
        const auto hit = qiv::dental3d::ScenePicker::pick(*frame.in.scene, frame.in.settings,
                                                          frame.in.style->sceneStyle, p.x(), p.y());
        roundHits += hit.has_value();
      });
      // The first round only warms up; the other four give 400 samples.
      if (round > 0) {
        slowest = std::max(slowest, s);
        all.push_back(s);
      }
    }
    // Overwritten each round, so the report shows hits out of 100 positions and not a sum over
    // five rounds.
    hits = roundHits;
  }
  const auto spread = qiv::bench::spreadOf(all);
  qiv::bench::report({QStringLiteral("3D chart hover pick, 100 positions (%1 over a tooth)").arg(hits),
                      qiv::bench::millis(spread), QStringLiteral("-"), QStringLiteral("-"),
                      QStringLiteral("<= 2 ms at the slowest"), hits > 10 && hits < 100 && slowest <= 0.002});
}
QIV_BENCH_GOAL(pickUnderTheHover);

// The subject draws and encodes while the baseline only encodes, so the gap between their medians
// is the price of drawing. Equal byte counts are part of the goal: if the two sides stopped
// encoding alike, the subtraction would mean nothing.
void snapshotToShare() {
  const std::vector<qiv::ClinicalRecord> records = twoHundredFindings();
  const qiv::Chart3DSnapshotOptions options{.width = 1600, .height = 1000};
  // The same picture, already drawn, in the form the snapshot hands its writer.
  const QImage drawn = qiv::Chart3DSnapshot::picture(records, qiv::ToothNumberingSystem::fdi, options)
                           .convertToFormat(QImage::Format_RGB32);
  qsizetype bytes = 0, baselineBytes = 0;
  const auto paired = qiv::bench::interleave(
      11, [&] { bytes = qiv::Chart3DSnapshot::png(records, qiv::ToothNumberingSystem::fdi, options).size(); },
      [&] {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter(&buffer, "png").write(drawn);
        baselineBytes = png.size();
      });
  // In seconds, as the medians are: 0.050 against 0.040 leaves 0.010, reported as 10.0 ms.
  const double over = paired.subject.median - paired.baseline.median;
  qiv::bench::report({QStringLiteral("3D chart share picture, 1600 x 1000 PNG (%1 KB; %2 ms over encoding it)")
                          .arg(bytes / 1024)
                          .arg(over * 1000, 0, 'f', 1),
                      qiv::bench::millis(paired.subject), qiv::bench::millis(paired.baseline),
                      qiv::bench::ratioText(paired.ratio), QStringLiteral("<= 16.7 ms over encoding the drawn picture"),
                      bytes > 10000 && bytes == baselineBytes && over <= 0.0167});
}
QIV_BENCH_GOAL(snapshotToShare);

}  // namespace
