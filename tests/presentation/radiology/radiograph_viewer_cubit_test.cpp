// The viewer's state holder over the real store, the real renderer and real
// files, its save delays in virtual time: loading and why a film cannot be
// shown, the newest render winning, one write per burst of changes, closing
// that still saves, other devices' changes followed (held off while a local
// change waits, measurements merged), and a film gone elsewhere or a refused
// write turning it view-only.

#include "presentation/features/radiology/viewer/radiograph_viewer_cubit.h"

#include "core/imaging/gray16_raster.h"
#include "data/imaging/offline_radiograph_repository.h"
#include "data/imaging/radiograph_renderer.h"
#include "data/imaging/radiograph_storage.h"
#include "data/local/tables/radiographs_table.h"
#include "data/sync/pulled_rows.h"
#include "data/sync/sync_clock.h"
#include "support/chart_store_fixture.h"
#include "support/dicom_film.h"
#include "support/sync/virtual_timers.h"

#include <QBuffer>

namespace qiv::test {
namespace {

using std::chrono::milliseconds;

ImageAdjustments decodedAdjustmentsOf(const std::optional<QString>& text) {
  return ImageAdjustments::decode(text.value_or(QString())).normalized();
}

QByteArray viewerPng(QColor colour, int width = 80, int height = 60) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return out;
}

class ViewerTest : public ChartStoreFixture {
 protected:
  void SetUp() override {
    ChartStoreFixture::SetUp();
    films_ = std::make_unique<OfflineRadiographRepository>(*db_, *engine_, session_, *permissions_);
  }
  void TearDown() override {
    for (auto& cubit : cubits_)
      if (!cubit->closed()) runTask(cubit->close());
    cubits_.clear();
    closeStore();
    films_.reset();
    ChartStoreFixture::TearDown();
  }
  Radiograph stored(const QByteArray& bytes, const QString& id = QStringLiteral("film-1"),
                    const QString& source = QStringLiteral("import")) {
    Radiograph film;
    film.id = id;
    film.patientId = QStringLiteral("patient-1");
    film.source = source;
    film.captureDate = DateTime::utc(2024, 5, 1, 9, 0);
    if (!bytes.isNull())
      film.localPath =
          RadiographStorage().saveBytes(bytes, source == u"dicom" ? QStringLiteral("dcm") : QStringLiteral("png"));
    runTask(films_->saveRadiograph(film));
    sql(QStringLiteral("DELETE FROM outbox_entries"));  // as if pushed
    return *runTask(films_->getRadiograph(id));
  }
  RadiographViewerCubit& open(const Radiograph& film, bool writable = true) {
    cubits_.push_back(std::make_unique<RadiographViewerCubit>(writable, film,
                                                              RadiographViewerDeps{renderer_, *films_, timers_, true}));
    return *cubits_.back();
  }
  void advance(milliseconds by) {
    timers_->advance(by, [] { settleEvents(); });
  }
  // The viewer has seen the film's row in the watched list.
  void waitForRow(RadiographViewerCubit& viewer) {
    pullChange([](Json& w) { w["note"] = "seen"; });
    ASSERT_TRUE(waitUntil([&] { return viewer.state().radiograph.note == QStringLiteral("seen"); }));
  }
  std::vector<Json> editsWrites() {
    std::vector<Json> out;
    for (const Json& p : queued(QStringLiteral("radiographs")))
      if (p.contains("image_edits")) out.push_back(p);
    return out;
  }
  std::optional<RadiographRow> row(const QString& id = QStringLiteral("film-1")) {
    return runTask(
        db_->run([id](Connection& c) { return c.selectOne<RadiographsTable>(QStringLiteral("WHERE id = ?"), {id}); }));
  }
  // Another device's change of the film, as a pull applies it.
  void pullChange(const std::function<void(Json&)>& change) {
    Json wire = row()->toWire();
    wire["updated_at"] = SyncDate::toIso(row()->updatedAt.add(std::chrono::seconds(30)));
    change(wire);
    runTask(db_->transaction([this, wire](Connection& c) {
      applyUnlessPending(c, *engine_->handlerFor(QStringLiteral("radiographs")), wire);
    }));
  }

  RadiographRenderer renderer_{nullptr};
  std::shared_ptr<VirtualTimers> timers_ = std::make_shared<VirtualTimers>(DateTime::utc(2024, 6, 1, 9, 0));
  std::unique_ptr<OfflineRadiographRepository> films_;
  std::vector<std::unique_ptr<RadiographViewerCubit>> cubits_;
};

TEST_F(ViewerTest, AFilmLoadsOnceForEveryCallerOrSaysWhyItCannotBeShown) {
  RadiographViewerCubit& viewer = open(stored(viewerPng(Qt::gray)));
  auto first = viewer.load();
  auto second = viewer.load();
  runTask(std::move(first));
  runTask(std::move(second));
  EXPECT_FALSE(viewer.state().loading);
  EXPECT_FALSE(viewer.state().unavailable);
  ASSERT_TRUE(viewer.state().source);
  EXPECT_FALSE(viewer.isSixteenBit());
  ASSERT_TRUE(waitUntil([&] { return !viewer.state().frame.isNull(); }));
  EXPECT_EQ(viewer.rendersStarted(), 1);

  struct Case {
    const char* name;
    Radiograph film;
    FilmGap gap;
  };
  Radiograph gone = stored(QByteArray(), QStringLiteral("gone"));
  gone.localPath = RadiographStorage::folder() + QStringLiteral("/0e9c2a1e-0000-4000-8000-00000000beef.png");
  const std::vector<Case> cases = {
      {"a damaged file", stored("not a picture", QStringLiteral("bad")), FilmGap::unreadable},
      {"a file that has gone", gone, FilmGap::missing},
      {"only on the device that took it", stored(QByteArray(), QStringLiteral("elsewhere")), FilmGap::waitingForUpload},
  };
  for (const Case& c : cases) {
    RadiographViewerCubit& v = open(c.film);
    runTask(v.load());
    EXPECT_TRUE(v.state().unavailable) << c.name;
    EXPECT_EQ(v.state().gap, c.gap) << c.name;
    EXPECT_FALSE(v.state().loading) << c.name;
  }
}

TEST_F(ViewerTest, QuickChangesDuringARenderMakeOneMoreRenderAndOneWrite) {
  // Large enough that a render outlasts the three calls made during it.
  RadiographViewerCubit& viewer = open(stored(viewerPng(Qt::gray, 2400, 1800)));
  runTask(viewer.load());
  ASSERT_TRUE(waitUntil([&] { return !viewer.state().frame.isNull(); }));
  const int before = viewer.rendersStarted();
  ImageAdjustments a = viewer.state().adjustments;
  for (double b : {0.1, 0.2, 0.3}) {
    a.brightness = b;
    viewer.setAdjustments(a);
  }
  ASSERT_TRUE(waitUntil([&] { return viewer.state().frameAdjustments == a.normalized(); }));
  EXPECT_EQ(viewer.rendersStarted(), before + 2);  // the first change's, then only the last one waiting

  // Ten changes within the delay: one write, of the last value, 600 ms after it.
  for (int i = 1; i <= 10; ++i) {
    advance(milliseconds(50));
    a.contrast = 1 + i * 0.05;
    viewer.setAdjustments(a);
  }
  advance(milliseconds(599));
  settleEvents();
  EXPECT_TRUE(editsWrites().empty());
  EXPECT_EQ(timers_->activeTimers(), 1);
  advance(milliseconds(1));
  ASSERT_TRUE(waitUntil([&] { return editsWrites().size() == 1; }));
  EXPECT_EQ(decodedAdjustmentsOf(row()->imageEdits), a.normalized());

  // Four turns come back to the start: the identity is written as none.
  ImageAdjustments plain;
  viewer.setAdjustments(plain);
  for (int i = 0; i < 4; ++i) viewer.rotateClockwise();
  advance(milliseconds(600));
  ASSERT_TRUE(waitUntil([&] { return editsWrites().size() == 2; }));
  EXPECT_EQ(row()->imageEdits, std::nullopt);
}

TEST_F(ViewerTest, TheWindowIsForSixteenBitFilmsAndIsClamped) {
  RadiographViewerCubit& eight = open(stored(viewerPng(Qt::gray)));
  runTask(eight.load());
  eight.setWindow(100, 200);
  EXPECT_FALSE(eight.state().adjustments.hasWindow());

  const QByteArray dicom = nativeDicomFilm(64, 48, [](int x, int y) { return std::uint16_t(200 + x * 50 + y * 10); });
  RadiographViewerCubit& sixteen = open(stored(dicom, QStringLiteral("dcm"), QStringLiteral("dicom")));
  runTask(sixteen.load());
  ASSERT_TRUE(sixteen.isSixteenBit());
  sixteen.setWindow(-5, 70000);
  EXPECT_EQ(sixteen.state().adjustments.windowLow, 0);
  EXPECT_EQ(sixteen.state().adjustments.windowHigh, 65535);
}

TEST_F(ViewerTest, ClosingSavesWhatWaitsOnBothTimers) {
  RadiographViewerCubit& viewer = open(stored(viewerPng(Qt::gray)));
  runTask(viewer.load());
  ImageAdjustments a;
  a.invert = true;
  viewer.setAdjustments(a);
  viewer.setAnnotations({ImageAnnotation::length(QStringLiteral("L1"), {0.1, 0.1}, {0.5, 0.5})});
  runTask(viewer.close());
  EXPECT_TRUE(viewer.closed());
  EXPECT_TRUE(viewer.state().frame.isNull());
  EXPECT_EQ(decodedAdjustmentsOf(row()->imageEdits), a);
  EXPECT_EQ(decodeAnnotations(row()->annotations).size(), 1);
}

TEST_F(ViewerTest, OtherDevicesChangesAreFollowedMergedAndHeldOffWhileALocalOneWaits) {
  RadiographViewerCubit& viewer = open(stored(viewerPng(Qt::gray)));
  runTask(viewer.load());

  // Their note and calibration show at once.
  pullChange([](Json& w) {
    w["note"] = "from the chair";
    w["pixel_spacing_mm"] = 0.05;
    w["calibration_source"] = "manual";
  });
  ASSERT_TRUE(waitUntil([&] { return viewer.state().radiograph.note == QStringLiteral("from the chair"); }));
  EXPECT_EQ(viewer.state().calibration.pixelSpacingMm, 0.05);

  // A local adjustment waits on its timer: their edits do not replace it on screen.
  ImageAdjustments mine;
  mine.brightness = 0.4;
  viewer.setAdjustments(mine);
  pullChange([](Json& w) { w["image_edits"] = "{\"b\":-0.5}"; });
  ASSERT_TRUE(waitUntil([&] { return viewer.state().radiograph.imageEdits == QStringLiteral("{\"b\":-0.5}"); }));
  EXPECT_EQ(viewer.state().adjustments, mine.normalized());
  advance(milliseconds(600));
  ASSERT_TRUE(waitUntil(
      [&] { return editsWrites().size() == 1 && viewer.state().radiograph.imageEdits == mine.normalized().encode(); }));
  EXPECT_EQ(viewer.state().adjustments, mine.normalized());
  EXPECT_EQ(decodedAdjustmentsOf(row()->imageEdits), mine.normalized());  // screen and row agree
  sql(QStringLiteral("DELETE FROM outbox_entries"));

  // With nothing waiting here, their edits are taken.
  pullChange([](Json& w) { w["image_edits"] = "{\"inv\":true}"; });
  ASSERT_TRUE(waitUntil([&] { return viewer.state().adjustments.invert; }));

  // A length drawn here while they drew an angle: both stay, here and in the row.
  const ImageAnnotation angle = ImageAnnotation::angle(QStringLiteral("A1"), {0.1, 0.1}, {0.2, 0.2}, {0.3, 0.1});
  const ImageAnnotation length = ImageAnnotation::length(QStringLiteral("L1"), {0.4, 0.4}, {0.6, 0.6});
  viewer.setAnnotations({length});
  pullChange([&](Json& w) { w["annotations"] = *encodeAnnotations({angle}); });
  advance(milliseconds(600));
  ASSERT_TRUE(waitUntil([&] {
    return decodeAnnotations(row()->annotations).size() == 2 && viewer.state().annotations.size() == 2;
  })) << row()->annotations.value_or("none").toStdString()
      << " / " << viewer.state().annotations.size() << " / " << queued(QStringLiteral("radiographs")).size();
}

TEST_F(ViewerTest, AFilmGoneElsewhereOrARefusedWriteTurnsTheViewerViewOnly) {
  stored(viewerPng(Qt::gray), QStringLiteral("other"));  // the patient keeps another film in the list
  RadiographViewerCubit& viewer = open(stored(viewerPng(Qt::gray)));
  runTask(viewer.load());
  waitForRow(viewer);
  ASSERT_TRUE(viewer.state().canWrite);

  pullChange([](Json& w) { w["deleted"] = true; });
  ASSERT_TRUE(waitUntil([&] { return viewer.state().gone == FilmGone::deleted; }));
  EXPECT_FALSE(viewer.state().canWrite);
  EXPECT_EQ(viewer.state().tool, ViewerTool::pan);
  pullChange([](Json& w) { w["deleted"] = false; });
  ASSERT_TRUE(waitUntil([&] { return !viewer.state().gone; }));
  EXPECT_TRUE(viewer.state().canWrite);

  pullChange([](Json& w) {
    w["patient_id"] = "patient-2";
    w["patient_moved_at"] = "2030-01-01T00:00:00.000Z";
  });
  ASSERT_TRUE(waitUntil([&] { return viewer.state().gone == FilmGone::moved; }));
  pullChange([](Json& w) {
    w["patient_id"] = "patient-1";
    w["patient_moved_at"] = "2030-01-01T00:00:05.000Z";
  });
  ASSERT_TRUE(waitUntil([&] { return !viewer.state().gone && viewer.state().canWrite; }));

  // The member loses the right meanwhile: the store refuses, and the viewer says view only.
  signInAs(UserRole::receptionist);
  ImageAdjustments a;
  a.gamma = 1.5;
  viewer.setAdjustments(a);
  advance(milliseconds(600));
  ASSERT_TRUE(waitUntil([&] { return !viewer.state().canWrite; }));
  EXPECT_TRUE(editsWrites().empty());
  viewer.setWriteAccess(true);  // the screen's gate grants it again
  EXPECT_TRUE(viewer.state().canWrite);
}

TEST_F(ViewerTest, AFilmThatGetsItsFileLoadsAgain) {
  Radiograph film = stored(QByteArray());
  RadiographViewerCubit& viewer = open(film);
  runTask(viewer.load());
  ASSERT_TRUE(viewer.state().unavailable);
  EXPECT_EQ(viewer.state().gap, FilmGap::waitingForUpload);
  film.localPath = RadiographStorage().saveBytes(viewerPng(Qt::white), QStringLiteral("png"));
  runTask(films_->saveRadiograph(film));
  ASSERT_TRUE(waitUntil([&] { return !viewer.state().unavailable && viewer.state().source; }));
  EXPECT_EQ(viewer.state().gap, std::nullopt);
}

}  // namespace
}  // namespace qiv::test
