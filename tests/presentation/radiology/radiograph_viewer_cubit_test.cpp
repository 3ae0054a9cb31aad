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
#include "data/settings/radiology_prefs.h"
#include "data/sync/pulled_rows.h"
#include "data/sync/sync_clock.h"
#include "support/chart_store_fixture.h"
#include "support/dicom_film.h"
#include "support/sync/virtual_timers.h"
#include "support/temp_preferences.h"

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
  // A length drawn with the tool, from `a` to `b`.
  static void drawLength(RadiographViewerCubit& viewer, NPoint a, NPoint b) {
    viewer.setTool(ViewerTool::length);
    viewer.dragStart(a);
    viewer.dragUpdate(b);
    viewer.dragEnd(4);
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
  // Another device's change as the server stamps it: later than every copy pulled before.
  void pullChange(const std::function<void(Json&)>& change) {
    Json wire = row()->toWire();
    DateTime at = row()->updatedAt;
    if (lastPulled_ && lastPulled_->isAfter(at)) at = *lastPulled_;
    lastPulled_ = at.add(std::chrono::seconds(30));
    wire["updated_at"] = SyncDate::toIso(*lastPulled_);
    change(wire);
    runTask(db_->transaction([this, wire](Connection& c) {
      applyUnlessPending(c, *engine_->handlerFor(QStringLiteral("radiographs")), wire);
    }));
  }

  std::optional<DateTime> lastPulled_;
  RadiographRenderer renderer_{nullptr};
  std::shared_ptr<VirtualTimers> timers_ = std::make_shared<VirtualTimers>(DateTime::utc(2024, 6, 1, 9, 0));
  std::unique_ptr<OfflineRadiographRepository> films_;
  std::vector<std::unique_ptr<RadiographViewerCubit>> cubits_;
};

TEST_F(ViewerTest, AFilmLoadsOnceForEveryCallerOrSaysWhyItCannotBeShown) {
  // Large enough that the second call comes while the first decode runs.
  RadiographViewerCubit& viewer = open(stored(viewerPng(Qt::gray, 2400, 1800)));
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

// With a screen's room, a 16-bit film's window step shows first at the size
// the film fits into it (turns swap its sides), then the full frame follows;
// a sharpened film renders whole, and without room no screen frame is made.
TEST_F(ViewerTest, AScreensRoomGetsFramesOfItsSizeFirstAndTheFullFrameFollows) {
  const QByteArray dicom = nativeDicomFilm(600, 400, [](int x, int y) { return std::uint16_t(200 + x * 5 + y * 3); });
  RadiographViewerCubit& viewer = open(stored(dicom, QStringLiteral("film-1"), QStringLiteral("dicom")));
  runTask(viewer.load());
  ASSERT_TRUE(viewer.isSixteenBit());
  EXPECT_TRUE(viewer.state().screenFrame.isNull());

  viewer.setScreenSpace(QSize(300, 300));
  ASSERT_TRUE(waitUntil([&] { return viewer.state().screenFrameIsNewest(); }));
  EXPECT_EQ(viewer.state().screenFrame.size(), QSize(300, 200));
  EXPECT_EQ(viewer.state().frame.size(), QSize(600, 400));

  viewer.setWindow(800, 2000);
  ASSERT_TRUE(waitUntil([&] {
    const auto& shown = viewer.state().screenFrameAdjustments;
    return shown && shown->windowLow == 800 && viewer.state().screenFrameIsNewest();
  }));
  ASSERT_TRUE(waitUntil([&] {
    const auto& full = viewer.state().frameAdjustments;
    return full && full->windowLow == 800;
  }));
  EXPECT_EQ(viewer.state().frameOrder, viewer.state().screenFrameOrder);  // one request, both pictures

  viewer.rotateClockwise();
  ASSERT_TRUE(waitUntil([&] {
    const auto& shown = viewer.state().screenFrameAdjustments;
    return shown && shown->rotation == ImageRotation::r90;
  }));
  EXPECT_EQ(viewer.state().screenFrame.size(), QSize(200, 300));

  // Sharpening reads the film at its own scale: the full frame is the newest.
  viewer.setSharpen(0.5);
  ASSERT_TRUE(waitUntil([&] { return viewer.state().frameAdjustments == viewer.state().adjustments.normalized(); }));
  EXPECT_FALSE(viewer.state().screenFrameIsNewest());

  // Zoomed in, the screen gives no room: a change renders the full frame only.
  viewer.setSharpen(0);
  ASSERT_TRUE(waitUntil(
      [&] { return viewer.state().screenFrameIsNewest() && viewer.state().screenFrameAdjustments->sharpen == 0; }));
  viewer.setScreenSpace(QSize());
  const int screenOrder = viewer.state().screenFrameOrder;
  viewer.setWindow(900, 2100);
  ASSERT_TRUE(waitUntil([&] {
    const auto& full = viewer.state().frameAdjustments;
    return full && full->windowLow == 900;
  }));
  EXPECT_EQ(viewer.state().screenFrameOrder, screenOrder);
}

TEST_F(ViewerTest, ClosingSavesWhatWaitsOnBothTimers) {
  RadiographViewerCubit& viewer = open(stored(viewerPng(Qt::gray)));
  runTask(viewer.load());
  ImageAdjustments a;
  a.invert = true;
  viewer.setAdjustments(a);
  drawLength(viewer, {0.1, 0.1}, {0.5, 0.5});
  ASSERT_EQ(viewer.state().annotations.size(), 1);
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
  drawLength(viewer, {0.4, 0.4}, {0.6, 0.6});
  pullChange([&](Json& w) { w["annotations"] = *encodeAnnotations({angle}); });
  advance(milliseconds(600));
  ASSERT_TRUE(waitUntil([&] {
    return decodeAnnotations(row()->annotations).size() == 2 && viewer.state().annotations.size() == 2;
  })) << row()->annotations.value_or("none").toStdString()
      << " / " << viewer.state().annotations.size() << " / " << queued(QStringLiteral("radiographs")).size();
}

// The watch's read and the store's writes run on connections of their own: a
// read that began before this device's save of a length can be handed over
// after the save went in. Taken as another device's row, it deleted the
// length on screen until the save's echo came (a report printed then listed
// no measurement). The echo and a later row without the length are followed.
TEST_F(ViewerTest, ARowReadBeforeItsOwnSaveLandedTakesNothingAway) {
  const Radiograph before = stored(viewerPng(Qt::gray));
  // The rows are handed over by the test, in the order the watch could.
  cubits_.push_back(
      std::make_unique<RadiographViewerCubit>(true, before, RadiographViewerDeps{renderer_, *films_, timers_, false}));
  RadiographViewerCubit& viewer = *cubits_.back();
  runTask(viewer.load());
  drawLength(viewer, {0.2, 0.2}, {0.6, 0.2});
  advance(milliseconds(600));
  ASSERT_TRUE(waitUntil([&] { return decodeAnnotations(row()->annotations).size() == 1; }));
  const Radiograph echo = *runTask(films_->getRadiograph(before.id));

  viewer.takeRowForTesting(before);
  EXPECT_EQ(viewer.state().annotations.size(), 1) << "a row read before the save";
  viewer.takeRowForTesting(echo);
  EXPECT_EQ(viewer.state().annotations.size(), 1) << "the save's echo";
  viewer.takeRowForTesting(before);
  EXPECT_TRUE(viewer.state().annotations.isEmpty()) << "after the echo, a row without the length: deleted elsewhere";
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

TEST_F(ViewerTest, TheDrawingToolsMakeMeasurementsAndNotesAndTheirUndo) {
  RadiographViewerCubit& viewer = open(stored(viewerPng(Qt::gray)));  // 80 x 60 source pixels
  runTask(viewer.load());

  // A drag shorter than the minimum is a click: nothing added, the drawing ends.
  viewer.setTool(ViewerTool::length);
  viewer.dragStart({0.5, 0.5});
  viewer.dragUpdate({0.52, 0.5});  // 1.6 source pixels
  viewer.dragEnd(4);
  EXPECT_TRUE(viewer.state().annotations.isEmpty());
  EXPECT_TRUE(viewer.state().draft.isEmpty());
  // Points off the film are clamped to its edge.
  viewer.dragStart({-0.5, 1.5});
  EXPECT_EQ(viewer.state().draft.first(), (NPoint{0, 1}));
  viewer.dragUpdate({0.5, 0.5});
  viewer.dragEnd(4);
  ASSERT_EQ(viewer.state().annotations.size(), 1);
  EXPECT_EQ(viewer.state().selectedId, viewer.state().annotations.at(0).id);

  // Three clicks make an angle in click order; a fourth starts the next one.
  viewer.setTool(ViewerTool::angle);
  for (NPoint p : {NPoint{0.1, 0.1}, NPoint{0.2, 0.3}, NPoint{0.4, 0.1}}) viewer.tapAt(p);
  ASSERT_EQ(viewer.state().annotations.size(), 2);
  const ImageAnnotation angle = viewer.state().annotations.at(1);
  EXPECT_EQ(angle.kind, AnnotationKind::angle);
  EXPECT_EQ(angle.points, (QList<NPoint>{{0.1, 0.1}, {0.2, 0.3}, {0.4, 0.1}}));
  viewer.tapAt({0.9, 0.9});
  EXPECT_EQ(viewer.state().draft.size(), 1);
  viewer.cancelDraft();

  // Notes: a blank one is none; emptying a note deletes it, emptying an arrow's caption keeps the arrow.
  viewer.setTool(ViewerTool::text);
  viewer.tapAt({0.3, 0.3});
  ASSERT_TRUE(viewer.state().request);
  EXPECT_EQ(std::get<TextRequest>(*viewer.state().request).at, (NPoint{0.3, 0.3}));
  viewer.clearRequest();
  viewer.addText({0.3, 0.3}, QStringLiteral("   "));
  EXPECT_EQ(viewer.state().annotations.size(), 2);
  viewer.addText({0.3, 0.3}, QStringLiteral(" cyst "));
  const QString note = viewer.state().annotations.last().id;
  EXPECT_EQ(viewer.state().annotations.last().text, "cyst");
  viewer.setTool(ViewerTool::arrow);
  viewer.dragStart({0.6, 0.6});
  viewer.dragUpdate({0.8, 0.8});
  viewer.dragEnd(4);
  const QString arrow = viewer.state().annotations.last().id;
  viewer.updateText(arrow, QStringLiteral("look here"));
  viewer.updateText(arrow, QString());
  viewer.updateText(note, QStringLiteral("  "));
  ASSERT_EQ(viewer.state().annotations.size(), 3);
  EXPECT_EQ(viewer.state().annotations.last().kind, AnnotationKind::arrow);
  EXPECT_EQ(viewer.state().annotations.last().text, std::nullopt);

  // A calibration line asks for its real length.
  viewer.setTool(ViewerTool::calibrate);
  viewer.dragStart({0, 0});
  viewer.dragUpdate({0.5, 0});
  viewer.dragEnd(4);
  ASSERT_TRUE(viewer.state().request);
  EXPECT_EQ(std::get<CalibrationRequest>(*viewer.state().request).lengthPx, 40);

  // Deleting and putting back: the place is clamped, an id already there changes nothing.
  const auto removed = viewer.deleteAnnotation(angle.id);
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->second, 1);
  runTask(viewer.restoreAnnotation(removed->first, 99));
  ASSERT_EQ(viewer.state().annotations.size(), 3);
  EXPECT_EQ(viewer.state().annotations.last().id, angle.id);
  runTask(viewer.restoreAnnotation(removed->first, 0));
  EXPECT_EQ(viewer.state().annotations.size(), 3);
  const QList<ImageAnnotation> cleared = viewer.clearAnnotations();
  EXPECT_EQ(cleared.size(), 3);
  runTask(viewer.restoreAnnotations(cleared));
  EXPECT_EQ(viewer.state().annotations, cleared);
  viewer.selectAnnotation(std::nullopt);
  EXPECT_FALSE(viewer.deleteSelected());

  // Closed: an undo still reaches the row.
  const auto gone = viewer.deleteAnnotation(angle.id);
  ASSERT_TRUE(gone);
  runTask(viewer.close());
  EXPECT_EQ(decodeAnnotations(row()->annotations).size(), 2);
  runTask(viewer.restoreAnnotation(gone->first, gone->second));
  EXPECT_EQ(decodeAnnotations(row()->annotations).size(), 3);
}

TEST_F(ViewerTest, AReadOnlyFilmTakesNoDrawing) {
  RadiographViewerCubit& viewer = open(stored(viewerPng(Qt::gray)), false);
  runTask(viewer.load());
  viewer.setTool(ViewerTool::length);
  EXPECT_EQ(viewer.state().tool, ViewerTool::pan);
  viewer.setTool(ViewerTool::pan);
  EXPECT_EQ(viewer.state().tool, ViewerTool::pan);
  viewer.addText({0.5, 0.5}, QStringLiteral("x"));
  EXPECT_TRUE(viewer.state().annotations.isEmpty());
  EXPECT_FALSE(viewer.deleteAnnotation(QStringLiteral("any")));
  EXPECT_TRUE(viewer.clearAnnotations().isEmpty());
  // Adjustments show but are never saved.
  ImageAdjustments a;
  a.invert = true;
  viewer.setAdjustments(a);
  EXPECT_TRUE(viewer.state().adjustments.invert);
  advance(milliseconds(600));
  runTask(viewer.close());
  EXPECT_TRUE(editsWrites().empty());
}

TEST_F(ViewerTest, AdjustmentOperationsAndTheUndoOfAToneReset) {
  RadiographViewerCubit& viewer = open(stored(viewerPng(Qt::gray)));
  runTask(viewer.load());
  struct Case {
    const char* name;
    std::function<void(RadiographViewerCubit&)> act;
    std::function<bool(const ImageAdjustments&)> holds;
  };
  const std::vector<Case> cases = {
      {"brightness", [](auto& v) { v.setBrightness(0.3); }, [](const auto& a) { return a.brightness == 0.3; }},
      {"contrast is clamped", [](auto& v) { v.setContrast(10); }, [](const auto& a) { return a.contrast == 4; }},
      {"gamma", [](auto& v) { v.setGamma(2); }, [](const auto& a) { return a.gamma == 2; }},
      {"sharpen", [](auto& v) { v.setSharpen(0.5); }, [](const auto& a) { return a.sharpen == 0.5; }},
      {"invert", [](auto& v) { v.toggleInvert(); }, [](const auto& a) { return a.invert; }},
      {"equalize", [](auto& v) { v.toggleEqualize(); }, [](const auto& a) { return a.equalize; }},
      {"flips",
       [](auto& v) {
         v.flipHorizontal();
         v.flipVertical();
       },
       [](const auto& a) { return a.flipH && a.flipV; }},
      {"a turn back", [](auto& v) { v.rotateCounterClockwise(); },
       [](const auto& a) { return a.rotation == ImageRotation::r270; }},
  };
  for (const Case& c : cases) {
    c.act(viewer);
    EXPECT_TRUE(c.holds(viewer.state().adjustments)) << c.name;
  }
  const ImageAdjustments before = viewer.state().adjustments;
  viewer.applyPreset(ImageAdjustmentPreset::caries);
  EXPECT_EQ(viewer.state().adjustments, before.withPreset(ImageAdjustmentPreset::caries).normalized());

  // A reset of the tone can be undone while the tone stays as the reset left it.
  const auto previous = viewer.resetTone();
  ASSERT_TRUE(previous);
  runTask(viewer.undoResetTone(*previous));
  EXPECT_EQ(viewer.state().adjustments, previous->normalized());
  const auto again = viewer.resetTone();
  viewer.setBrightness(-0.2);  // changed since: the undo leaves it
  runTask(viewer.undoResetTone(*again));
  EXPECT_EQ(viewer.state().adjustments.brightness, -0.2);

  // Only a turn: nothing to reset.
  viewer.setAdjustments(ImageAdjustments{.rotation = ImageRotation::r90});
  EXPECT_FALSE(viewer.resetTone());

  // Closed, the undo writes the row when it still holds the reset.
  viewer.setBrightness(0.5);
  const auto last = viewer.resetTone();
  ASSERT_TRUE(last);
  runTask(viewer.close());
  runTask(viewer.undoResetTone(*last));
  EXPECT_EQ(decodedAdjustmentsOf(row()->imageEdits).brightness, 0.5);
}

TEST_F(ViewerTest, TheFilmsRecordCalibrationAndDelete) {
  RadiographViewerCubit& viewer = open(stored(viewerPng(Qt::gray)));
  runTask(viewer.load());
  const DateTime now = timers_->now();
  EXPECT_FALSE(runTask(viewer.saveCaptureDate(now.add(std::chrono::minutes(4)))));
  const auto refused = runTask(viewer.saveCaptureDate(now.add(std::chrono::minutes(6))));
  ASSERT_TRUE(refused);
  EXPECT_TRUE(std::holds_alternative<CaptureDateRefused>(*refused));
  EXPECT_EQ(row()->captureDate, now.add(std::chrono::minutes(4)).truncatedToSeconds().toLocal());

  EXPECT_FALSE(runTask(viewer.saveNote(QStringLiteral("  "))));
  EXPECT_EQ(viewer.state().radiograph.note, std::nullopt);
  EXPECT_EQ(row()->note, std::nullopt);
  EXPECT_FALSE(runTask(viewer.saveTags(QStringLiteral("36"), RadiographType::bitewing)));
  EXPECT_EQ(viewer.state().radiograph.type, RadiographType::bitewing);
  EXPECT_EQ(row()->toothNumbers, "36");

  viewer.calibrate(10, false, 200);
  EXPECT_EQ(viewer.state().calibration.pixelSpacingMm, 0.05);
  ASSERT_TRUE(waitUntil([&] { return row()->pixelSpacingMm == 0.05; }));
  EXPECT_EQ(row()->calibrationSource, "manual");
  EXPECT_FALSE(viewer.applySensorCalibration());  // no device preferences here
  viewer.clearCalibration();
  ASSERT_TRUE(waitUntil([&] { return !row()->pixelSpacingMm; }));
  EXPECT_EQ(row()->calibrationSource, std::nullopt);

  // The viewer's own delete is not news from elsewhere; a date for a deleted film is refused as such.
  const auto deleted = runTask(viewer.deleteFilm());
  ASSERT_TRUE(deleted);
  EXPECT_EQ(deleted->id, QStringLiteral("film-1"));
  EXPECT_TRUE(row()->deleted);
  const auto late = runTask(viewer.saveCaptureDate(now));
  ASSERT_TRUE(late);
  EXPECT_TRUE(std::holds_alternative<FilmDeletedMeanwhile>(*late));
  EXPECT_FALSE(viewer.state().gone);
}

// A sensor pitch remembered while reading one film is there on the next run:
// the viewer of another film of that sensor calibrates it from the pitch.
TEST_F(ViewerTest, ARememberedSensorPitchIsReadBackAfterARestart) {
  const struct {
    const char* what;
    std::function<void(RadiographViewerCubit&)> remember;
    double microns;
  } cases[] = {
      {"a 10 mm reference over 200 px", [](RadiographViewerCubit& v) { v.calibrate(10, true, 200); }, 50},
      {"the sensor's pitch typed", [](RadiographViewerCubit& v) { v.setSensorPixelPitch(18.5); }, 18.5},
  };
  int films = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempPreferences store;
    const auto samePath = [](const QString& path) { return path; };
    {
      RadiologyPrefs prefs{store.prefs(), samePath};
      auto viewer = std::make_unique<RadiographViewerCubit>(
          true, stored(viewerPng(Qt::gray), QStringLiteral("film-%1").arg(++films), QStringLiteral("folder")),
          RadiographViewerDeps{renderer_, *films_, timers_, true, &prefs});
      runTask(viewer->load());
      c.remember(*viewer);
      runTask(viewer->close());
    }
    RadiologyPrefs next{store.reopen(), samePath};
    ASSERT_TRUE(next.sensorPixelPitchMicrons());
    EXPECT_NEAR(*next.sensorPixelPitchMicrons(), c.microns, 1e-9);
    const QString other = QStringLiteral("film-%1").arg(++films);
    auto viewer =
        std::make_unique<RadiographViewerCubit>(true, stored(viewerPng(Qt::gray), other, QStringLiteral("folder")),
                                                RadiographViewerDeps{renderer_, *films_, timers_, true, &next});
    runTask(viewer->load());
    ASSERT_TRUE(viewer->applySensorCalibration());
    ASSERT_TRUE(viewer->state().calibration.pixelSpacingMm);
    EXPECT_NEAR(*viewer->state().calibration.pixelSpacingMm, c.microns / 1000, 1e-12);
    EXPECT_TRUE(waitUntil([&] {
      const auto spacing = row(other)->pixelSpacingMm;
      return spacing && std::abs(*spacing - c.microns / 1000) < 1e-12;
    })) << "the film keeps the pitch it was calibrated from";
    runTask(viewer->close());
  }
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
