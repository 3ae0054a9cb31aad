// The mount editor over the real store and renderer, at 1920 x 1080:
// - opening a full full-mouth series (18 films of 1600 x 1200 on disk) until
//   every slot shows its picture, against the renderer drawing the same 18
//   films at the same edges (each round with empty caches); goal: <= 1.3x;
// - a placement from the picker until the board is drawn again with the film
//   in its slot (the write follows), against a repaint of the unchanged
//   board; goal: <= 16 ms.
#include "bench_goal.h"
#include "bench_patients.h"
#include "core/utils/app_support_dir.h"
#include "data/imaging/offline_radiograph_mount_repository.h"
#include "data/imaging/offline_radiograph_repository.h"
#include "data/imaging/radiograph_renderer.h"
#include "data/imaging/radiograph_storage.h"
#include "presentation/features/radiology/mounts/mount_board.h"
#include "presentation/features/radiology/mounts/mount_editor_page.h"
#include "presentation/features/radiology/radiograph_thumbnail.h"
#include "uikit/pdf/pdf_export.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>

namespace {

using namespace qiv;
using namespace qiv::bench;

// Draws the same picture for a seed on every run. The seeds used, 0 to 18, shift the pattern by 0
// to 234 grey levels, so no two films share their pixels.
QByteArray benchFilmPng(int seed) {
  QImage image(1600, 1200, QImage::Format_Grayscale8);
  for (int y = 0; y < image.height(); ++y) {
    uchar* line = image.scanLine(y);
    // The sum can pass 255 and is cut to its low byte. With seed 2, x 70 and y 50 it is 10 + 10 +
    // 26 + 15 = 61.
    for (int x = 0; x < image.width(); ++x) line[x] = uchar((x / 7 + y / 5 + seed * 13 + (x * y) % 17) & 0xff);
  }
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  // For PNG the quality only sets the compression: 100 means the least, and the pixels are kept
  // exactly either way.
  image.save(&buffer, "PNG", 100);
  return out;
}

// The dentist's device with a full-mouth series whose 18 slots hold films.
struct MountBench {
  // Declared before the device, so the folder is removed only after the device is gone.
  QTemporaryDir support;
  BenchDevice device;
  std::unique_ptr<OfflineRadiographRepository> films;
  std::unique_ptr<OfflineRadiographMountRepository> mounts;
  std::vector<Radiograph> placed;
  Radiograph spare;

  MountBench() {
    // The resolver is set for the whole process, so it comes before the first film is saved and
    // the destructor takes it back. Two of these benches must not be alive at once.
    AppSupportDir::setResolver([path = support.path()] { return path; });
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    device.session.role = UserRole::dentist;
    device.session.isProvider = true;
    device.session.bumpRevision();
    films =
        std::make_unique<OfflineRadiographRepository>(*device.db, *device.engine, device.session, *device.permissions);
    mounts = std::make_unique<OfflineRadiographMountRepository>(*device.db, *device.engine, device.session,
                                                                *device.permissions);
    RadiographMount mount;
    mount.id = QStringLiteral("bench-mount");
    mount.patientId = QStringLiteral("bench-patient");
    mount.templateId = QStringLiteral("fmx18");
    mount.createdAt = DateTime::now().truncatedToSeconds();
    // Makes 19 films: 0 to 17 go into the slots, and film 18 stays out of the mount as the spare.
    for (int i = 0; i <= 18; ++i) {
      Radiograph film;
      film.id = QStringLiteral("bench-film-%1").arg(i);
      film.patientId = mount.patientId;
      film.type = RadiographType::periapical;
      film.captureDate = mount.createdAt;
      // The bytes go to disk first, because the saved record carries the path this returns.
      film.localPath = RadiographStorage().saveBytes(benchFilmPng(i), QStringLiteral("png"));
      runTask(films->saveRadiograph(film));
      if (i < 18) {
        mount.slotMap.insert(i, film.id);
        // Pushed in slot order, so placed[i] is the film of slot i. Both benches count on that.
        placed.push_back(film);
      } else {
        spare = film;
      }
    }
    // Saved last, when every film its slots name is already stored.
    runTask(mounts->saveMount(mount));
  }
  ~MountBench() {
    // The engine is wound down while the repositories built on it still exist.
    runTask(device.engine->dispose());
    mounts.reset();
    films.reset();
    AppSupportDir::resetResolver();
  }
  // The page gets a bare pointer to the renderer, so callers declare the renderer before the page
  // and it is destroyed after it.
  MountScreenDeps deps(RadiographRenderer& renderer) {
    return MountScreenDeps{.mounts = *mounts, .films = *films, .renderer = &renderer};
  }
  // Can be polled from the moment the page is shown: a hidden board, a slot without a view or a
  // thumbnail without a picture just counts as not yet.
  static bool allShown(MountEditorPage& page) {
    if (!page.board()->isVisible()) return false;
    for (int i = 0; i < 18; ++i) {
      MountSlotView* slot = page.board()->slotView(i);
      if (!slot || !slot->thumbnail() || !slot->thumbnail()->hasPicture()) return false;
    }
    return true;
  }
};

void mountEditorOpens() {
  MountBench bench;
  // The edge each slot asks of the renderer, read off a first opening.
  std::vector<std::optional<int>> edges;
  {
    RadiographRenderer renderer(nullptr);
    MountEditorPage page(QStringLiteral("bench-mount"), bench.deps(renderer), nullptr);
    page.resize(1920, 1080);
    page.show();
    spinUntil([&] { return MountBench::allShown(page); });
    for (int i = 0; i < 18; ++i) edges.push_back(page.board()->slotView(i)->thumbnail()->renderEdge());
  }
  // Set by a round of either side that never finished, so that its time cannot pass the goal.
  bool failed = false;
  const Paired timing = interleave(
      5,
      [&] {
        RadiographRenderer renderer(nullptr);
        MountEditorPage page(QStringLiteral("bench-mount"), bench.deps(renderer), nullptr);
        page.resize(1920, 1080);
        page.show();
        if (!spinUntil([&] { return MountBench::allShown(page); })) failed = true;
      },
      [&] {
        RadiographRenderer renderer(nullptr);
        int done = 0;
        // A task starts running when it is called, so all 18 renders are under way before the wait
        // below. The vector goes before the counter and the renderer that the tasks refer to.
        std::vector<QCoro::Task<>> renders;
        for (int i = 0; i < 18; ++i)
          renders.push_back(
              [](RadiographRenderer& r, Radiograph film, std::optional<int> edge, int& count) -> QCoro::Task<> {
                // The film and edge are coroutine parameters, not captures: they are copied into
                // the coroutine's frame, while the lambda itself is gone after the call. A slot
                // that gave no edge is drawn as a plain thumbnail.
                if (edge) co_await r.renderSized(film, *edge);
                else co_await r.thumbnail(film);
                ++count;
              }(renderer, bench.placed[std::size_t(i)], edges[std::size_t(i)], done));
        if (!spinUntil([&] { return done == 18; })) failed = true;
      });
  const bool pass = !failed && timing.ratio.median <= 1.3;
  report({QStringLiteral("mount editor, full-mouth series of 18 films shown at 1920 x 1080"), millis(timing.subject),
          millis(timing.baseline), ratioText(timing.ratio), QStringLiteral("<= 1.3x the renderer alone"), pass});
}
QIV_BENCH_GOAL(mountEditorOpens);

void mountPlacement() {
  MountBench bench;
  RadiographRenderer renderer(nullptr);
  MountEditorPage page(QStringLiteral("bench-mount"), bench.deps(renderer), nullptr);
  page.resize(1920, 1080);
  page.show();
  spinUntil([&] { return MountBench::allShown(page); });
  int round = 0;
  bool failed = false;
  // Holds the placements whose writes are still running when the clock stops.
  std::vector<QCoro::Task<>> writes;
  const Paired timing = interleaveSpans(
      20,
      [&] {
        // Back and forth between the spare film and the slot's own.
        const int slot = round % 18;
        // Rounds 0 to 17 put the spare into slots 0 to 17, and round 18 gives slot 0 its own film
        // back. A slot thus gets a different film each time its turn returns.
        const Radiograph film = (round / 18) % 2 == 0 ? bench.spare : bench.placed[std::size_t(slot)];
        ++round;
        QElapsedTimer clock;
        clock.start();
        // Not awaited: the check below needs the film in the slot as soon as this call returns,
        // without a turn of the event loop.
        writes.push_back(page.cubit().place(slot, film));
        MountSlotView* view = page.board()->slotView(slot);
        if (!view->film() || view->film()->id != film.id) failed = true;
        // Unlike update(), repaint() paints before it returns, so the span includes the drawing.
        page.board()->repaint();
        const double seconds = clock.nsecsElapsed() / 1e9;
        return seconds;
      },
      [&] { page.board()->repaint(); },
      [&] {
        // Finishes the round's write outside the timed span, before the outbox is cleared, so no
        // entry of it arrives later.
        for (auto& write : writes) runTask(std::move(write));
        writes.clear();
        bench.device.clearOutbox();
      });
  // Only the placement's median time decides. The ratio to the plain repaint is reported but has
  // no limit.
  const bool pass = !failed && timing.subject.median <= 0.016;
  report({QStringLiteral("mount placement to the board drawn again, full-mouth series at 1920 x 1080"),
          millis(timing.subject), millis(timing.baseline), ratioText(timing.ratio), QStringLiteral("<= 16 ms"), pass});
}
QIV_BENCH_GOAL(mountPlacement);

}  // namespace
