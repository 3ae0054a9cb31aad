#pragma once

#include "core/utils/date_time.h"
#include "core/utils/value_watch.h"
#include "domain/charting/clinical_record_repository.h"
#include "domain/entities/radiograph.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace qiv {

// A patient's films. Reads skip soft-deleted films. After its first save a
// film is written column by column: each change writes and queues only the
// columns it owns, so that two devices editing different properties of one
// film (a note here, a measurement there) both keep their edit. Every write
// commits the row, its queued change and its audit entry as one unit, and
// checks inside it that the member may change the film's patient's films
// (AccessRefused): deleting and restoring need the imaging delete right,
// every other write the imaging write right.
class RadiographRepository {
 public:
  static constexpr const char* kRemoteTable = "radiographs";
  virtual ~RadiographRepository() = default;

  // The film, or none when it is missing or deleted.
  virtual QCoro::Task<std::optional<Radiograph>> getRadiograph(QString id) = 0;
  // Live films, newest capture first.
  virtual QCoro::Task<QList<Radiograph>> getRadiographsForPatient(QString patientId) = 0;
  // The same list, read again after every change of the table; a read that
  // fails is delivered as its error.
  virtual std::unique_ptr<ValueWatch<Watched<Radiograph>>> watchRadiographsForPatient(QString patientId) = 0;

  // Inserts each film or replaces its columns (a deleted film comes back);
  // the creator, the note's author and time and the last move stay as
  // stored. All in one unit and in their order: a run of new films costs one
  // commit. When one of them is refused none is saved, and the caller may
  // save them one by one to keep the others. The films' ids must differ
  // (std::invalid_argument).
  virtual QCoro::Task<> saveRadiographs(QList<Radiograph> films) = 0;
  // One film, as `saveRadiographs` saves it.
  QCoro::Task<> saveRadiograph(Radiograph radiograph) { co_await saveRadiographs({std::move(radiograph)}); }

  // Column writes: true when the film's row was written, false when no live
  // film has that id (delete and restore also write a deleted one). A null
  // argument stores null.
  // The note, trimmed (blank: none), with its author and time.
  virtual QCoro::Task<bool> saveNote(QString id, std::optional<QString> note) = 0;
  // Without millimetres there is no calibration source either.
  virtual QCoro::Task<bool> saveCalibration(QString id, std::optional<double> mmPerPixel,
                                            std::optional<QString> source) = 0;
  virtual QCoro::Task<bool> saveImageEdits(QString id, std::optional<QString> editsJson) = 0;
  virtual QCoro::Task<bool> saveAnnotations(QString id, std::optional<QString> annotationsJson) = 0;
  virtual QCoro::Task<bool> saveRemoteUrl(QString id, std::optional<QString> remoteUrl) = 0;
  virtual QCoro::Task<bool> saveAiFindings(QString id, std::optional<QString> findingsJson) = 0;
  virtual QCoro::Task<bool> saveCaptureDate(QString id, DateTime captureDate) = 0;
  // A null argument leaves its column alone (both null: nothing written, true);
  // an empty tooth text clears the teeth.
  virtual QCoro::Task<bool> saveTags(QString id, std::optional<QString> toothNumbers,
                                     std::optional<RadiographType> type) = 0;
  virtual QCoro::Task<bool> deleteRadiograph(QString id) = 0;
  virtual QCoro::Task<bool> restoreRadiograph(QString id) = 0;
  // Moves a live film to another patient (the member must be allowed to
  // change both patients' films); each move is stamped at least one second
  // after the one before, so the later move wins on every device.
  virtual QCoro::Task<bool> movePatient(QString id, QString newPatientId) = 0;

  // Removes, through `deleteFile`, the files of films deleted before
  // `olderThan` whose picture reached the cloud and that no other film
  // names; answers how many went.
  using FileDeleter = std::function<QCoro::Task<>(QString path)>;
  virtual QCoro::Task<int> purgeDeletedFiles(FileDeleter deleteFile, DateTime olderThan) = 0;
};

}  // namespace qiv
