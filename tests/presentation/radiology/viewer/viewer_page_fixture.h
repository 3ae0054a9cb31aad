/*
 * Gives each viewer test a chart store, a film repository, a renderer, a write check and a clock
 * that the test moves by hand. A test stores a film, opens a page on it, acts, calls advance to
 * let timed saves come due, then reads the row back to see what was saved. The pages work with the
 * repository and the check that the fixture owns, so teardown drops the pages first.
 */
#pragma once

// A viewer page over the real store, renderer and files, its saves in virtual time.

#include "data/imaging/film_write_check.h"
#include "data/imaging/offline_radiograph_repository.h"
#include "data/imaging/radiograph_renderer.h"
#include "data/imaging/radiograph_storage.h"
#include "presentation/features/radiology/viewer/radiograph_viewer_page.h"
#include "support/chart_store_fixture.h"
#include "support/dicom_film.h"
#include "support/sync/virtual_timers.h"
#include "support/ui_test_helpers.h"

#include <QBuffer>
#include <QImage>

namespace qiv::test {

inline QByteArray plainFilmPng(QColor colour, int width = 80, int height = 60) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return out;
}

// Samples rise by 9 a column and 5 a row, the row part starting again every 40 rows. At the
// default size the largest is 200 + 299 * 9 + 39 * 5 = 3086, well inside 16 bits.
inline QByteArray gradientDicom(int width = 300, int height = 200) {
  return nativeDicomFilm(width, height, [](int x, int y) { return std::uint16_t(200 + x * 9 + (y % 40) * 5); });
}

class ViewerPageFixture : public ChartStoreFixture {
 protected:
  void SetUp() override {
    ChartStoreFixture::SetUp();
    applyLook(nullptr, false, false);
    films_ = std::make_unique<OfflineRadiographRepository>(*db_, *engine_, session_, *permissions_);
    check_ = std::make_unique<FilmWriteCheck>(*permissions_, db_.get());
  }
  // The order matters: pages were built on films_ and check_, so they go before both, and events
  // they leave behind are settled while the store is still open.
  void TearDown() override {
    pages_.clear();
    settleEvents();
    closeStore();
    check_.reset();
    films_.reset();
    ChartStoreFixture::TearDown();
  }
  Radiograph storedFilm(const QByteArray& bytes, const QString& id = QStringLiteral("film-1"),
                        const QString& source = QStringLiteral("dicom")) {
    Radiograph film;
    film.id = id;
    film.patientId = QStringLiteral("patient-1");
    film.source = source;
    film.type = RadiographType::bitewing;
    film.toothNumbers = QStringLiteral("11, 12");
    film.captureDate = DateTime::utc(2024, 5, 1, 9, 0);
    // Null bytes leave localPath unset, a film without a file; bytes that are empty but not null
    // are still saved.
    if (!bytes.isNull())
      film.localPath =
          RadiographStorage().saveBytes(bytes, source == u"dicom" ? QStringLiteral("dcm") : QStringLiteral("png"));
    runTask(films_->saveRadiograph(film));
    return *runTask(films_->getRadiograph(id));
  }
  RadiographViewerPage& openPage(const Radiograph& film, QSize size = {1200, 800}) {
    RadiographViewerPageDeps deps{.renderer = renderer_, .films = *films_, .writeCheck = *check_};
    deps.timers = timers_;
    pages_.push_back(std::make_unique<RadiographViewerPage>(film, deps));
    RadiographViewerPage& page = *pages_.back();
    page.resize(size);
    page.show();
    // Waits for a frame or the unavailable state. A timeout marks the test failed without stopping
    // it, so the caller still gets the page.
    EXPECT_TRUE(waitUntil([&] { return !page.cubit().state().frame.isNull() || page.cubit().state().unavailable; }));
    settleEvents();
    return page;
  }
  void advance(std::chrono::milliseconds by) {
    timers_->advance(by, [] { settleEvents(); });
  }
  std::optional<Radiograph> storedRow(const QString& id = QStringLiteral("film-1")) {
    return runTask(films_->getRadiograph(id));
  }

  RadiographRenderer renderer_{nullptr};
  std::shared_ptr<VirtualTimers> timers_ = std::make_shared<VirtualTimers>(DateTime::utc(2024, 6, 1, 9, 0));
  std::unique_ptr<OfflineRadiographRepository> films_;
  std::unique_ptr<FilmWriteCheck> check_;
  std::vector<std::unique_ptr<RadiographViewerPage>> pages_;
};

}  // namespace qiv::test
