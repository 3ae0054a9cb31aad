// The interactive 3D chart on one core, through the view a user drives: an
// orbiting mouse move to its blitted frame, a hover move onto another tooth
// (the pick, the appearance re-keyed, the frame) with the pick alone, the
// frames of a 380 ms flight with the chart page's preference listener against
// the same without it (and no store write), and the switch to 3D (200
// findings, the scene cached) to its first frame. Each is interleaved with a
// plain QPainter fill of the same 1280 x 800 canvas.
#include "core/settings/preferences.h"
#include "domain/dental3d/render/scene_picker.h"
#include "presentation/features/chart/three_d/chart_3d_controller.h"
#include "presentation/features/chart/three_d/chart_3d_view.h"
#include "presentation/features/chart/three_d/chart_view_prefs.h"

#include "bench_goal.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>

namespace {

using qiv::dental3d::DentalScene;

// Returns a shared list that its holders can't change, so handing it to a view passes a pointer
// and not 200 records. Fields follow from i: 22 is a completed FRACTURE on "O", while 23, like
// every sixth from 5 on, is a CROWN on the whole tooth.
std::shared_ptr<const std::vector<qiv::ClinicalRecord>> viewFindings() {
  const char* surfaces[] = {"M", "D", "O", "B", "L"};
  const char* codes[] = {"CARIES", "COMPOSITE", "AMALGAM", "SEALANT", "FRACTURE"};
  const char* statuses[] = {"EXISTING", "PLANNED", "COMPLETED", "WATCH"};
  auto records = std::make_shared<std::vector<qiv::ClinicalRecord>>();
  const auto& teeth = DentalScene::of(false)->teeth();
  for (int i = 0; i < 200; ++i) {
    qiv::ClinicalRecord r;
    r.id = QStringLiteral("view-%1").arg(i);
    r.patientId = QStringLiteral("view-p");
    r.toothNumber = teeth[std::size_t(i % 32)].tooth;
    const bool whole = i % 6 == 5;
    r.surfaceId = whole ? QStringLiteral("WHOLE") : QString::fromLatin1(surfaces[i % 5]);
    r.conditionCode = whole ? QStringLiteral("CROWN") : QString::fromLatin1(codes[(i / 5) % 5]);
    r.status = QString::fromLatin1(statuses[i % 4]);
    r.dateRecorded = qiv::DateTime::utc(2024, 1, 1).add(qiv::Micros(qint64(i) * 3600 * 1000000));
    records->push_back(r);
  }
  return records;
}

// The chart page's view: 1280 x 800, the findings, labels on, keyboard on.
struct ViewBench {
  // Declared before the view, which is given its address: members are destroyed in reverse order,
  // so the view goes first and never outlives its controller.
  qiv::Chart3DController controller;
  std::unique_ptr<qiv::Chart3DView> view;
  QImage canvas{1280, 800, QImage::Format_ARGB32_Premultiplied};

  // Ends by drawing one frame, so that the timings that follow start from a view already shown and
  // painted.
  ViewBench() {
    view = std::make_unique<qiv::Chart3DView>(&controller);
    qiv::Chart3DViewInputs in;
    in.records = viewFindings();
    in.aspectRatio = 1.6;
    in.keyboard = true;
    view->setInputs(in);
    view->resize(1280, 800);
    view->show();
    frame();
  }
  // What a turn of the loop shows: the pending paint, blitted.
  void frame() { (void)view->grab(); }
  void plainFill() {
    QPainter p(&canvas);
    p.fillRect(QRect(0, 0, 1280, 800), QColor(0xF6F3EE));
  }
  // sendEvent delivers directly, without the event queue, so the view has handled the move when
  // this returns and the caller can check the controller or grab the frame at once. The buttons
  // argument tells a drag from a hover.
  void move(QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent e(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &e);
  }
  // Points over crowns of two different teeth.
  std::pair<QPointF, QPointF> twoTeeth() {
    // Scans rows from the top in steps of 10 pixels, keeps the first hit on tooth 11 and on tooth
    // 21, and stops once both are found.
    std::optional<QPointF> a, b;
    for (int y = 200; y < 600 && !(a && b); y += 10)
      for (int x = 200; x < 1080 && !(a && b); x += 10)
        if (const auto hit = view->pickAt(QPointF(x, y))) {
          if (!a && hit->tooth == 11) a = QPointF(x, y);
          if (!b && hit->tooth == 21) b = QPointF(x, y);
        }
    // The fixed points stand in when a tooth was not hit. The hover bench checks which tooth is
    // reported, so a point that misses fails its goal instead of timing the wrong thing.
    return {a.value_or(QPointF(600, 400)), b.value_or(QPointF(680, 400))};
  }
};

// The press and the first long move put the view into a drag before timing begins, so each timed
// turn is a plain continuation of it.
void orbitToFrame() {
  ViewBench b;
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(640, 400), b.view->mapToGlobal(QPointF(640, 400)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(b.view.get(), &press);
  b.move(QPointF(660, 400), Qt::LeftButton);  // past the slop: a drag
  double x = 660;
  const int before = b.view->framesRendered();
  const auto paired = qiv::bench::interleave(
      31,
      [&] {
        // A new position each turn, so the camera has to change and no earlier frame will do.
        // Steps of 3 pixels stay well inside the view: 40 turns would only reach x = 780.
        x += 3;
        b.move(QPointF(x, 400), Qt::LeftButton);
        b.frame();
      },
      [&] { b.plainFill(); });
  // Guards against timing moves that draw nothing: the median counts only if the view really
  // rendered at least 32 frames since the drag began.
  const int frames = b.view->framesRendered() - before;
  qiv::bench::report({QStringLiteral("3D chart: an orbiting mouse move to its frame, 200 findings"),
                      qiv::bench::millis(paired.subject), qiv::bench::millis(paired.baseline),
                      qiv::bench::ratioText(paired.ratio), QStringLiteral("<= 16 ms on one core"),
                      frames >= 32 && paired.subject.median <= 0.016});
}
QIV_BENCH_GOAL(orbitToFrame);

// Alternates between two teeth, because resting on one would leave the hovered tooth unchanged and
// skip the work to be measured. The first turn goes to 21, the next to 11.
void hoverOntoAnotherTooth() {
  ViewBench b;
  const auto [on11, on21] = b.twoTeeth();
  bool flip = false;
  bool named = true;
  const auto paired = qiv::bench::interleave(
      31,
      [&] {
        flip = !flip;
        b.move(flip ? on21 : on11, Qt::NoButton);
        // Once false it stays false, so a single turn with the wrong tooth fails the goal.
        named = named && b.controller.hovered() == (flip ? 21 : 11);
        b.frame();
      },
      [&] { b.plainFill(); });
  qiv::bench::report({QStringLiteral("3D chart: a hover move onto another tooth (pick, appearance, frame)"),
                      qiv::bench::millis(paired.subject), qiv::bench::millis(paired.baseline),
                      qiv::bench::ratioText(paired.ratio), QStringLiteral("<= 16 ms on one core"),
                      named && paired.subject.median <= 0.016});
  // Judged by its maximum, unlike the frame above, which is judged by its median.
  const auto pick = qiv::bench::timeEach(31, [&] { (void)b.view->pickAt(on21); });
  qiv::bench::report({QStringLiteral("  the hover's pick alone"), qiv::bench::millis(pick), QStringLiteral("-"),
                      QStringLiteral("-"), QStringLiteral("<= 2 ms at the slowest"), pick.max <= 0.002});
}
QIV_BENCH_GOAL(hoverOntoAnotherTooth);

// Counts what reaches the store.
class CountedPreferences : public qiv::Preferences {
 public:
  // Keeps only a reference, so the wrapped store must outlive this object.
  explicit CountedPreferences(qiv::Preferences& inner) : inner_(inner) {}
  std::optional<QVariant> value(const QString& key) const override { return inner_.value(key); }
  bool setValue(const QString& key, const QVariant& value) override {
    // Counted before the call is passed on, so a write that the store refuses counts as well.
    // Removals are not counted.
    ++writes;
    return inner_.setValue(key, value);
  }
  bool remove(const QString& key) override { return inner_.remove(key); }
  int writes = 0;

 private:
  qiv::Preferences& inner_;
};

// Both sides fly the same path with the same connection in place; only the listening flag differs,
// so the ratio shows what remember costs during a flight.
void flightWithPreferences() {
  ViewBench b;
  QTemporaryDir dir;
  qiv::SettingsPreferences store(dir.filePath(QStringLiteral("prefs.ini")));
  CountedPreferences counted(store);
  qiv::ChartViewPrefs prefs(counted);
  prefs.remember(b.controller);  // the page's first notice stores what it shows
  // Taken after the first remember, so its writes are left out of the count below.
  const int writesBefore = counted.writes;
  bool listening = false;
  QObject::connect(&b.controller, &qiv::Chart3DController::changed, [&] {
    if (listening) prefs.remember(b.controller);
  });
  // A copy, so the start stays fixed while setCamera moves the controller's own camera.
  const qiv::dental3d::OrbitCamera from = *b.controller.camera();
  const qiv::dental3d::OrbitCamera to = qiv::dental3d::ChartViews(*DentalScene::of(false))
                                            .preset(qiv::dental3d::ChartViewPreset::upperOcclusal, 1.6)
                                            .camera;
  // A 380 ms flight at 60 frames a second: 23 frames of the camera and the view.
  const auto fly = [&](bool withListener) {
    // 380 ms at 60 frames a second is 22.8, rounded up to 23. Steps run from 1/23 to exactly 1,
    // and the divisor is 23.0 because integer division would give 0 for all but the last. Each
    // flight begins again near the start, wherever the previous one ended.
    listening = withListener;
    for (int i = 1; i <= 23; ++i) {
      b.controller.setCamera(qiv::Chart3DController::lerp(from, to, i / 23.0));
      b.frame();
    }
    listening = false;
  };
  const auto paired = qiv::bench::interleave(
      11, [&] { fly(true); }, [&] { fly(false); });
  // Covers all listening flights together, so one write in any of them fails the goal.
  const int writes = counted.writes - writesBefore;
  qiv::bench::report({QStringLiteral("3D chart: a 380 ms flight's 23 frames with the page's preference listener "
                                     "(%1 store writes)")
                          .arg(writes),
                      qiv::bench::millis(paired.subject), qiv::bench::millis(paired.baseline),
                      qiv::bench::ratioText(paired.ratio), QStringLiteral("<= 1.05 x the same without it, no write"),
                      writes == 0 && paired.ratio.median <= 1.05});
}
QIV_BENCH_GOAL(flightWithPreferences);

void switchTo3D() {
  // Made outside the timed part, so that a switch is charged for the view and not for creating its
  // findings.
  const auto records = viewFindings();
  (void)DentalScene::of(false);  // cached, as on a page opened before
  QImage canvas(1280, 800, QImage::Format_ARGB32_Premultiplied);
  int frames = 0;
  const auto paired = qiv::bench::interleave(
      11,
      [&] {
        // Controller and view are new each turn, so nothing they hold carries over from the last
        // switch. Their destruction at the end of the block falls within the timed work too.
        qiv::Chart3DController controller;
        qiv::Chart3DView view(&controller);
        qiv::Chart3DViewInputs in;
        in.records = records;
        in.aspectRatio = 1.6;
        in.keyboard = true;
        view.setInputs(in);
        view.resize(1280, 800);
        view.show();
        (void)view.grab();
        // Read while the view still exists. The goal expects exactly 12 in total although 11
        // rounds are asked for, so it depends on how many turns interleave really takes and must
        // follow if that changes. A view that rendered twice, or not at all, would break the sum.
        frames += view.framesRendered();
      },
      [&] {
        QPainter p(&canvas);
        p.fillRect(QRect(0, 0, 1280, 800), QColor(0xF6F3EE));
      });
  qiv::bench::report({QStringLiteral("3D chart: the switch to 3D to its first frame, 200 findings, scene cached"),
                      qiv::bench::millis(paired.subject), qiv::bench::millis(paired.baseline),
                      qiv::bench::ratioText(paired.ratio), QStringLiteral("<= 33 ms on one core"),
                      frames == 12 && paired.subject.median <= 0.033});
}
QIV_BENCH_GOAL(switchTo3D);

}  // namespace
