#pragma once

// The radiology page's state holder over the real store and real files, as
// its tests build it: a store, a patient's films, the pages' shared hub, and
// the member's right to write films (or a check that fails).

#include "presentation/features/radiology/radiology_cubit.h"

#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "data/capture/hot_folder_watcher.h"
#include "data/imaging/object_file_store.h"
#include "data/imaging/offline_radiograph_repository.h"
#include "data/imaging/radiograph_storage.h"
#include "data/local/local_data_generation.h"
#include "data/patients/offline_patient_repository.h"
#include "data/settings/radiology_prefs.h"
#include "presentation/features/radiology/radiology_intake_hub.h"
#include "support/chart_store_fixture.h"
#include "support/dicom_film.h"
#include "support/temp_preferences.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

namespace qiv::test {

inline QByteArray intakePng(int width = 40, int height = 30) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::darkGray);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return out;
}

inline QByteArray intakeDicom() {
  return nativeDicomFilm(8, 6, [](int x, int y) { return std::uint16_t((x + y) * 100); });
}

inline int filmFiles() { return int(QDir(RadiographStorage::folder()).entryList(QDir::Files).size()); }

inline bool logHas(const QString& text) {
  for (const QString& line : AppLogger::recentLines())
    if (line.contains(text)) return true;
  return false;
}

class RadiologyCubitTest : public ChartStoreFixture {
 protected:
  void SetUp() override {
    ChartStoreFixture::SetUp();
    films_ = std::make_unique<OfflineRadiographRepository>(*db_, *engine_, session_, *permissions_);
    // The program's support folder outlives a test: a received object one
    // test left waiting would be filed, or counted, by the next.
    QDir(RadiographStorage::folder()).removeRecursively();
    QDir(RadiographStorage::incomingFolder()).removeRecursively();
  }
  void TearDown() override {
    for (auto& cubit : cubits_)
      if (!cubit->closed()) runTask(cubit->close());
    cubits_.clear();
    runTask(hub_.disposeSharedDicom());
    watcher_.reset();
    closeStore();
    films_.reset();
    patients_.reset();
    QFile::remove(RadiographStorage::folder());  // a test's blocked folder
    LocalDataGeneration::instance().resetForTesting();
    ChartStoreFixture::TearDown();
  }
  RadiologyCubit& open(const QString& patientId = QStringLiteral("patient-1")) {
    cubits_.push_back(std::make_unique<RadiologyCubit>(
        patientId, RadiologyDeps{*films_, radiologyPrefs_, hub_,
                                 [this](QString) -> QCoro::Task<std::optional<FilmWriteRefused>> {
                                   if (blockerFails_) throw AppException(QStringLiteral("scope unreadable"));
                                   co_return blocker_;
                                 },
                                 patients_.get(), objects_, watcher_.get(), dicomFactory()}));
    return *cubits_.back();
  }
  // A page with the further services a test gives it.
  RadiologyCubit& openWith(const std::function<void(RadiologyDeps&)>& give,
                           const QString& patientId = QStringLiteral("patient-1")) {
    RadiologyDeps deps{*films_,
                       radiologyPrefs_,
                       hub_,
                       [this](QString) -> QCoro::Task<std::optional<FilmWriteRefused>> {
                         if (blockerFails_) throw AppException(QStringLiteral("scope unreadable"));
                         co_return blocker_;
                       },
                       patients_.get(),
                       objects_,
                       watcher_.get(),
                       dicomFactory()};
    give(deps);
    cubits_.push_back(std::make_unique<RadiologyCubit>(patientId, std::move(deps)));
    return *cubits_.back();
  }
  // The film folder made unwritable: a plain file stands where it should be.
  void blockFilmFolder() {
    QDir().mkpath(QFileInfo(RadiographStorage::folder()).path());
    QFile file(RadiographStorage::folder());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  // Receivers of the tests listen on the loopback address only.
  static DicomReceiverFactory dicomFactory() {
    return [](const QString& folder, const QString& aeTitle, int port) {
      return std::make_unique<DicomScpServer>(folder, aeTitle, port, DicomScpLimits{},
                                              QHostAddress(QHostAddress::LocalHost));
    };
  }
  // A patient of the store, for the DICOM header's match.
  void savePatient(const QString& id, const QString& first, const QString& last, const DateTime& born,
                   const std::optional<QString>& nationalId = std::nullopt) {
    if (!patients_) patients_ = std::make_unique<OfflinePatientRepository>(*db_, *engine_, session_, *permissions_);
    Patient p;
    p.id = id;
    p.firstName = first;
    p.lastName = last;
    p.dateOfBirth = born;
    p.nationalId = nationalId;
    p.createdAt = DateTime::fromMillisecondsSinceEpoch(DateTime::now().secondsSinceEpoch() * 1000);
    runTask(patients_->savePatient(p, false));
  }
  PendingArrival arrival(const QString& path, QSet<QString> declinedBy = {}) {
    return {path, CaptureOrigin::folder, Clock::now(), std::move(declinedBy), intakePng(), std::nullopt};
  }

  TempPreferences prefStore_;
  RadiologyPrefs radiologyPrefs_{prefStore_.prefs(), [](const QString& p) { return p; }};
  RadiologyIntakeHub hub_;
  std::optional<FilmWriteRefused> blocker_;
  bool blockerFails_ = false;
  std::unique_ptr<OfflineRadiographRepository> films_;
  std::unique_ptr<OfflinePatientRepository> patients_;  // none unless a test needs the page's patient
  ObjectFileStore* objects_ = nullptr;                  // no upload unless a test gives one
  std::unique_ptr<HotFolderWatcher> watcher_;           // none unless a test watches a folder
  std::vector<std::unique_ptr<RadiologyCubit>> cubits_;
};

// Object storage that answers a new address for each upload, after running
// what a test wants to happen while the upload is under way.
class IntakeObjectStore : public ObjectFileStore {
 public:
  QCoro::Task<std::optional<QString>> signedDownloadUrl(QString) override { co_return std::nullopt; }
  QCoro::Task<QString> uploadBytes(QByteArray bytes, QString extension) override {
    uploads.append(extension);
    if (duringUpload) duringUpload();
    co_return QStringLiteral("https://files.test/") + QString::number(bytes.size()) + extension;
  }
  QStringList uploads;
  std::function<void()> duringUpload;
};

}  // namespace qiv::test
