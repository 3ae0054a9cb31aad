#pragma once

// What one patient's radiology page shows, and the records it keeps of films
// that arrived but are not (yet) in the patient's record.

#include "core/imaging/dicom/dicom_header.h"
#include "core/utils/date_time.h"
#include "data/capture/file_stamp.h"
#include "data/capture/waiting_pushes.h"
#include "domain/capture/sensor_capture_stage.h"
#include "domain/entities/patient.h"
#include "domain/entities/radiograph.h"
#include "domain/imaging/mount_filling.h"
#include "domain/imaging/radiograph_ai.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace qiv {

// Where a film came from; it decides the intake's checks, source and calibration.
enum class CaptureOrigin { camera, device, dicomFile, dicomPush, file, folder, gallery };

// What became of one arrival at the intake.
enum class IngestOutcome { saved, refused, held, unsaved };

struct IngestResult {
  IngestOutcome outcome = IngestOutcome::saved;
  std::optional<QString> code;    // the refusal code
  std::optional<QString> detail;  // the file's name for a refusal
  friend bool operator==(const IngestResult&, const IngestResult&) = default;
};

// An automatic arrival (watched folder, DICOM push) waiting for a page's
// answer. A DICOM push keeps no bytes: it is read again from its path.
struct PendingArrival {
  QString sourcePath;
  CaptureOrigin origin = CaptureOrigin::folder;
  DateTime arrivedAt;
  QSet<QString> declinedBy;
  std::optional<QByteArray> bytes;
  std::optional<FileStamp> stamp;
  // A push's header read (`described`): the patient it names, if any. A page
  // is offered a push only once it is read, so that it goes to its patient.
  bool described = false;
  std::optional<SenderPatient> sender = std::nullopt;

  // The same path and the same version of its file.
  bool isSameFilm(const PendingArrival& other) const;
  // This arrival's path and origin, the earlier arrival, every decliner, and
  // the bytes, stamp and sender of this one when it has them.
  PendingArrival mergedWith(const PendingArrival& other) const;
  PendingArrival declinedAlsoBy(const QString& patientId) const;
};

// Both carry bytes: the same bytes. Otherwise equal stamps, or a stamp unknown.
bool sameFileVersion(const std::optional<QByteArray>& bytesA, const std::optional<QByteArray>& bytesB,
                     const std::optional<FileStamp>& stampA, const std::optional<FileStamp>& stampB);

// `list` with each arrival of `added` merged into the first entry of the same
// film, or appended when none is.
QList<PendingArrival> mergeArrivals(QList<PendingArrival> list, const QList<PendingArrival>& added);

// The patient as a DICOM header's patient is compared with it.
DicomPatientFacts dicomFactsOf(const Patient& patient);

// What a waiting arrival says of itself, shown beside it so that each one is
// filed by a person who saw it: a small picture and, for a DICOM object, the
// sender's patient and how it compares with the page's patient.
struct WaitingFacts {
  QImage thumbnail;  // none when the file gives no picture
  bool dicom = false;
  std::optional<QString> patientName;
  std::optional<QString> patientId;
  std::optional<DateTime> birthDate;
  std::optional<DateTime> capturedAt;
  DicomPatientMatch match = DicomPatientMatch::unknown;
  friend bool operator==(const WaitingFacts&, const WaitingFacts&) = default;

  // A DICOM object whose sender names a person (by name or id) not known to
  // be the page's patient: filing it here is a step of its own.
  bool namesSomeoneElse() const;
};

// One image that arrived and waits to be filed, wherever it waits (on a
// page, held on one, or for the next page), as the list of waiting images
// shows it.
struct WaitingFilm {
  QString sourcePath;
  CaptureOrigin origin = CaptureOrigin::dicomPush;
  DateTime arrivedAt;
  // Who its file names, when it was read and names someone.
  std::optional<QString> patientName;
  std::optional<QString> patientId;
  // Its file is the app's own (a received object in the incoming folder):
  // it may be deleted with the image; a watched folder's file is the sensor
  // software's and stays.
  bool fileIsOurs = false;
};

// A DICOM object naming another patient, waiting for the user's decision.
struct HeldDicom {
  QString id;
  QByteArray bytes;
  DicomHeader header;
  RadiographType type = RadiographType::other;
  CaptureOrigin origin = CaptureOrigin::dicomPush;
  std::optional<QString> sourcePath;
  std::optional<FileStamp> stamp;

  std::optional<QString> patientName() const { return header.displayPatientName(); }
  std::optional<QString> patientId() const { return header.patientId; }
  // Its file names a person (a name, an id or a birth date): filing it here
  // is filing another person's film. One naming nobody waits only because
  // nobody chose it.
  bool namesSomeone() const;
};

// A film whose file or record could not be written, kept in memory so that
// nothing is lost: the user retries or discards it, and closing the page
// writes its bytes to disk.
struct UnsavedCapture {
  QString unsavedId;  // stable across retries
  QByteArray bytes;
  QString extension;  // with its dot: ".png", ".dcm"
  Radiograph radiograph;
  std::optional<QString> localPath;  // the file was written, the record failed
  QString reason;                    // "disk_write_failed" or "save_failed"
};

// One published state of a radiology page. The holder replaces it whole.
struct RadiologyState {
  bool loading = true;
  bool busy = false;
  QList<Radiograph> items;
  std::optional<QString> watchingPath;
  bool deviceAvailable = false;
  int autoAnalyzing = 0;
  bool usbDeviceDetected = false;
  QStringList twainSources;
  std::optional<QString> activeTwainSource;
  std::optional<SensorCaptureStage> captureStage;  // of the running device capture
  bool dicomListening = false;
  std::optional<int> dicomPort;
  std::optional<CaptureSequence> sequence;  // the mount being filled, slot after slot
  std::optional<QString> error;
  std::optional<QString> errorDetail;
  std::optional<Patient> patient;
  QList<UnsavedCapture> unsaved;
  QList<HeldDicom> heldDicom;
  QList<PendingArrival> pendingArrivals;
  // By source path, once read; an arrival without them is still being read.
  QHash<QString, WaitingFacts> waitingFacts;
  std::optional<AiFailure> autoAnalyzeError;  // the last automatic reading that failed

  // Several sources and none chosen: the user picks one before capturing.
  bool needsTwainChoice() const { return twainSources.size() > 1 && !activeTwainSource; }
};

}  // namespace qiv
