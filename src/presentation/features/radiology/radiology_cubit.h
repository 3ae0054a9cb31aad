#pragma once

#include "core/utils/completer.h"
#include "core/utils/date_time.h"
#include "core/utils/serial_tasks.h"
#include "data/capture/dicom/dicom_scp_server.h"
#include "data/local/local_data_generation.h"
#include "domain/capture/folder_candidate.h"
#include "domain/entities/capture_device.h"
#include "domain/imaging/film_labels.h"
#include "domain/imaging/film_named_person.h"
#include "presentation/features/radiology/radiology_intake_dialogs.h"
#include "presentation/features/radiology/radiology_state.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

namespace qiv {

class RadiographAiService;
class RadiographMountRepository;
class RadiographRenderer;
class SensorCaptureService;
class SyncTimer;
class SyncTimers;
class UsbDeviceProbe;
class HotFolderDiscovery;
class HotFolderWatcher;
class ObjectFileStore;
class PatientRepository;
class RadiographRepository;
class RadiologyIntakeHub;
class RadiologyPrefs;
class ValueWatchBase;

// Whether the signed-in member may change the patient's films: none, or why not.
using FilmWriteBlocker = std::function<QCoro::Task<std::optional<FilmWriteRefused>>(QString patientId)>;

struct RadiologyDeps {
  RadiographRepository& films;
  RadiologyPrefs& prefs;
  RadiologyIntakeHub& hub;
  FilmWriteBlocker writeBlocker;
  // Without one the page's patient stays none.
  PatientRepository* patients = nullptr;
  // Without one new films wait on this device for the pending-upload retrier.
  ObjectFileStore* objects = nullptr;
  // The one watcher of the sensor's export folder, shared by every page.
  HotFolderWatcher* watcher = nullptr;
  // Makes the DICOM receiver the pages share; none: nothing is received.
  DicomReceiverFactory dicomServer{};
  // The system's file and folder dialogs; none: nothing is chosen.
  FileDialogs* dialogs = nullptr;
  // Finds the folders sensor software exports into; none: no candidates.
  HotFolderDiscovery* discovery = nullptr;
  // TWAIN sources and capture; none: no device on this computer.
  SensorCaptureService* capture = nullptr;
  // The present USB devices; none: no hint when one is plugged in.
  UsbDeviceProbe* usb = nullptr;
  // The mounts capture sequences fill; none: no sequence starts.
  RadiographMountRepository* mounts = nullptr;
  // Automatic reading of new films; none or unavailable: no reading.
  RadiographAiService* ai = nullptr;
  // Renders a film for reading; none: a renderer of the page's own.
  RadiographRenderer* renderer = nullptr;
  ImagePicker* picker = nullptr;
  // The computer's system and the running version, for the diagnostics;
  // none: not known.
  std::optional<QString> platform{};
  std::optional<QString> appVersion{};
  // The USB poll's timer; none: Qt's.
  std::shared_ptr<SyncTimers> timers{};
  // Writes an entry of the clinic's audit log about the page's patient: the
  // step's name and what it concerned. None: the step is only logged.
  std::function<QCoro::Task<>(QString patientId, QString operation, QString summary)> audit{};
};

// Everything the intake is told about one arrival besides its bytes.
struct IngestRequest {
  std::optional<QString> name{};  // the file's name, the detail of a refusal
  bool skipPatientCheck = false;
  std::optional<QString> sourcePath{};
  std::optional<FileStamp> stamp{};
  std::optional<DateTime> takenHint{};  // when the content carries no capture time
  // Filed over the name of another person its file gives: who that was, as
  // the film keeps it (FilmNamedPerson's text).
  std::optional<QString> namedInFile{};
  // Completed once the film's record is queued (its file written) or the
  // intake ended without one: an arrival queue moves on to the next arrival
  // then, while this record is written.
  std::optional<Completer<bool>> turnEnded{};
};

// The state holder of one patient's radiology page, and the one road by
// which films enter the patient's record. It follows the patient's films,
// takes each arrival through the intake (refusing what is no film, holding
// DICOM objects naming someone else, writing the file and the record), keeps
// a film whose save failed in memory for a retry, and shares the automatic
// arrivals with the other open pages through the hub: the newest open page
// takes them. It starts with automatic intake suspended; `resumeIntake`
// lifts that once the member may write the patient's films.
class RadiologyCubit : public QObject {
  Q_OBJECT

 public:
  static inline const QString kTag = QStringLiteral("Radiology");
  // Budgets on outside bytes: one film's file, and a capture date's lead on now.
  static constexpr qint64 kMaxFilmBytes = kMaxFilmFileBytes;  // the receiver takes no more either
  static constexpr qint64 kCaptureDateLeadSeconds = 300;

  RadiologyCubit(QString patientId, RadiologyDeps deps, QObject* parent = nullptr);
  ~RadiologyCubit() override;

  const RadiologyState& state() const { return state_; }
  const QString& patientId() const { return patientId_; }
  bool closed() const { return closed_; }
  bool closing() const { return closing_; }
  bool intakeSuspended() const { return intakeSuspended_; }
  HotFolderWatcher* watcher() const { return deps_.watcher; }

  // Subscribes (again) to the patient's films and looks the patient up.
  void load();
  void clearError();
  void suspendIntake();
  // Resumes automatic intake when the member may write the patient's films;
  // a refusal, or a check that failed, keeps it suspended.
  QCoro::Task<> resumeIntake();
  // Once, when the page goes away: passes its waiting arrivals on, writes
  // unsaved films to disk, and waits for the work it started.
  QCoro::Task<> close();

  // The intake road: every film enters the patient's record through it.
  QCoro::Task<IngestResult> ingest(QByteArray bytes, QString extension, CaptureOrigin origin, RadiographType type,
                                   IngestRequest request = {});
  // True when the film and its record are now saved; a written file is not written again.
  QCoro::Task<bool> retryUnsaved(UnsavedCapture capture);
  // The file already written at its path stays on disk.
  void discardUnsaved(const UnsavedCapture& capture);

  QCoro::Task<bool> setCaptureDate(Radiograph radiograph, DateTime date);
  // Failures reach the caller.
  QCoro::Task<> deleteFilm(Radiograph radiograph);
  QCoro::Task<> restoreFilm(Radiograph radiograph);

  // The patient, looked up once for every caller; a none result is looked up again.
  QCoro::Task<std::optional<Patient>> openPatient();
  // True when the member may not write the patient's films, or that could not be checked.
  QCoro::Task<bool> refuseFilmWrite();

  // Arrivals a closing page hands on: merged into this page's waiting ones,
  // except those this patient declined, which go to the hub's unfiled list.
  void adopt(const QList<PendingArrival>& arrivals);
  // Takes the same film (path and version) out of the arrivals waiting here.
  void withdrawOffer(const PendingArrival& film);
  // Takes every arrival and held object of the path out of this page.
  void dropWaiting(const QString& path);
  // Every image waiting to be filed in the app, and the discard of one of
  // them for good (its file deleted when asked and it is the app's own);
  // true when its file is gone.
  QList<WaitingFilm> waitingFilms() const;
  bool discardWaiting(const QString& path, bool removeFile);
  // The sensor set-up's test file stays out of every page.
  void ignoreSetupTestFile(const QString& path);

  // The watched export folder, one watcher for every page: its settled files
  // go to the newest page using it. False when the folder does not exist.
  QCoro::Task<bool> startWatching(QString folder, RadiographType type);
  // Claims what waits unfiled, then watches the remembered folder when switched on.
  QCoro::Task<> resumeWatchIfConfigured();
  QCoro::Task<bool> resumeWatch(RadiographType type);
  QCoro::Task<> pickAndWatchFolder(RadiographType type);
  QCoro::Task<QList<FolderCandidate>> discoverFolders();
  // Stops watching and switches the watch off; the folder stays remembered.
  QCoro::Task<> stopWatching();
  // The type watched-folder films get: the remembered one, else periapical.
  RadiographType watchType();
  void setWatchType(RadiographType type);
  std::optional<QString> rememberedWatchFolder() const;
  // Takes in, in order, every waiting arrival whose DICOM header names this
  // page's patient; the others (a picture that names nobody, an object of
  // another or an unknown patient) wait to be filed one by one. One that
  // went missing is reported and skipped.
  QCoro::Task<> importPendingArrivals();
  // The one arrival the user chose for this patient, having seen its facts;
  // true when it was saved. One whose sender names someone else is not
  // filed this way (false): that takes fileNamingSomeoneElse. One not read
  // yet is filed only as far as its own header allows.
  QCoro::Task<bool> importPendingArrival(PendingArrival arrival);
  // The arrival whose sender names someone else, filed here after the user
  // confirmed it over both names; the step goes into the audit log.
  QCoro::Task<bool> fileNamingSomeoneElse(PendingArrival arrival);
  // That one arrival only, as dismissPendingArrivals does. Taken by value:
  // callers pass an element of the state, which the first new state frees.
  void dismissPendingArrival(PendingArrival arrival, bool notThisPatient = true);
  // "Not this patient" offers them to other patients' pages only; "later"
  // returns them to this page when its intake resumes.
  void dismissPendingArrivals(bool notThisPatient = true);
  // The watcher's calls, on the newest page using it.
  QCoro::Task<> onFolderArrival(QString path, QByteArray bytes);
  void onFolderGaveUp(const QString& path, const QString& error);
  void onWatchEnded(const std::optional<QString>& error);

  // TWAIN: whether capture is possible, the sources and the one in use.
  QCoro::Task<> probeDevice();
  QCoro::Task<> refreshTwainSources();
  // Opens the TWAIN chooser; true when a source was picked.
  QCoro::Task<bool> selectSource();
  void chooseTwainSource(const QString& name);
  // One capture at a time; a timeout shows "capture_timeout", a cancel nothing,
  // anything else "device_unavailable".
  QCoro::Task<> captureFromDevice(RadiographType type);
  void cancelDeviceCapture();
  // While no folder is watched, a USB device plugged in shows a hint (polled every 6 s).
  QCoro::Task<> startUsbDetection();
  void dismissUsbHint();
  QCoro::Task<> pollUsb();

  // The user's own files and pictures, each taken in after the one before.
  QCoro::Task<> importFiles(RadiographType type);
  QCoro::Task<> importDicom();
  QCoro::Task<> pickFromGallery(RadiographType type);
  QCoro::Task<> captureFromCamera(RadiographType type);

  // Filling a mount slot after slot; false when the mount is missing or
  // films may not be written.
  QCoro::Task<bool> startCaptureSequence(QString mountId);
  QCoro::Task<> refreshSequence();
  void stopCaptureSequence();
  void skipSequenceSlot();

  // The report staff copy for support.
  QCoro::Task<QString> collectDiagnostics();

  // Automatic AI reading of new films, offered while a reading service is there.
  bool aiReadingAvailable() const;
  bool autoAnalyzeOnImport() const;
  void setAutoAnalyzeOnImport(bool on);
  void clearAutoAnalyzeError();

  // The DICOM receiver all pages share: started, or joined when it runs.
  QCoro::Task<bool> startDicomListener();
  // Claims what waits unfiled, then starts the receiver when it is switched on.
  QCoro::Task<> resumeDicomIfConfigured();
  // Stops the receiver and leaves it switched on (the set-up screen tests the port).
  QCoro::Task<> releaseDicomPort();
  // Stops the receiver and switches it off.
  QCoro::Task<> stopDicomListener();
  // A file the receiver wrote, routed here as the top page: taken in after
  // the automatic arrivals queued before it.
  void onDicomArrival(const QString& path);
  // A held object filed to this patient anyway, once the user confirmed it
  // over both names; true when saved. The film keeps who its file named, and
  // the step goes into the audit log.
  QCoro::Task<bool> fileHeldDicom(HeldDicom held);
  // Not this patient's: a pushed or folder object is offered to other patients' pages.
  void dismissHeldDicom(const HeldDicom& held);

 Q_SIGNALS:
  void stateChanged(const RadiologyState& state);
  void patientLookupEnded();
  void backgroundEnded();

 private:
  void emitState(RadiologyState next);
  void fail(const QString& code, const std::optional<QString>& detail = std::nullopt);
  void track(QCoro::Task<> task);
  // Claims the unfiled arrivals this page offers (claimOffered), when it is
  // the top page and takes arrivals.
  void claimUnfiled();
  QCoro::Task<> claimOffered();
  void syncIntake();
  void passOn(const QList<PendingArrival>& arrivals);
  void hold(HeldDicom held);
  void addPending(const QString& path, CaptureOrigin origin, std::optional<QByteArray> bytes,
                  std::optional<FileStamp> stamp);
  void forgetOffers(const QString& path, const std::optional<QByteArray>& bytes, const std::optional<FileStamp>& stamp);
  void rememberDeclined(const PendingArrival& arrival);
  void publishDicom();
  // Reads the facts of waiting arrivals that have none yet; forgets those of
  // arrivals no longer waiting.
  void describeWaiting();
  QCoro::Task<> describe(PendingArrival arrival);
  QCoro::Task<IngestResult> fileArrival(PendingArrival arrival, bool chosen,
                                        std::optional<QString> namedInFile = std::nullopt);
  // Writes the audit log's entry of a film filed into this patient over the
  // name of another person its file gives.
  static QCoro::Task<> auditFiledForOther(std::function<QCoro::Task<>(QString, QString, QString)> audit,
                                          QString patientId, FilmNamedPerson named, QString fileName);
  QCoro::Task<bool> fileOneArrival(PendingArrival arrival, bool chosen, std::optional<WaitingFacts> confirmed);
  QCoro::Task<QStringList> openFiles(QList<FileDialogFilter> groups, std::optional<QString> initialDirectory);
  QCoro::Task<std::optional<QString>> pickImage(bool camera);
  QCoro::Task<> importPicked(QString path, RadiographType type, CaptureOrigin origin);
  QCoro::Task<> importEach(QStringList paths, RadiographType type, CaptureOrigin origin);
  void stopUsbDetection();
  void watchSequenceMount(const QString& mountId);
  QCoro::Task<Radiograph> placeInSequence(Radiograph radiograph);
  QCoro::Task<Radiograph> placeNow(Radiograph radiograph);
  QCoro::Task<> maybeAutoAnalyze(Radiograph radiograph, GenerationStamp stamp);
  void autoAnalyzeFailed(const std::exception& error);
  RadiographRenderer& renderer();
  // The ids of the patient's films; none when they cannot be read (every slot film then counts as live).
  QCoro::Task<std::optional<QSet<QString>>> liveFilmIds();
  void parkUnsavedOnClose();
  QCoro::Task<std::optional<Patient>> lookUpPatient();
  // `onDisk`: the file at `localPath` is on the disk already (a received
  // object the receiver flushed before announcing it), so its record waits
  // for no flush of its own.
  QCoro::Task<IngestResult> persistDraft(Radiograph radiograph, QByteArray bytes, QString extension,
                                         std::optional<QString> localPath, std::optional<QString> unsavedId,
                                         std::optional<Completer<bool>> queued = std::nullopt, bool onDisk = false);
  // An automatic arrival's intake, started in its turn of `serially_`: the
  // turn ends once the film's record is queued, and the rest of the intake
  // goes on in `intake`, for the arrival to await after its turn.
  using IntakeInFlight = std::shared_ptr<std::optional<QCoro::Task<IngestResult>>>;
  QCoro::Task<> startInTurn(IntakeInFlight intake, QByteArray bytes, QString extension, CaptureOrigin origin,
                            RadiographType type, IngestRequest request);
  // How a queued record's save ended, when it did not save.
  struct RecordFailure {
    QString code;  // "disk_write_failed" (its file could not be flushed) or "save_failed"
    QString text;
  };
  struct QueuedRecord {
    Radiograph film;
    Completer<std::optional<RecordFailure>> stored;
    bool onDisk = false;  // its file needs no flush, only to be there still
  };
  static inline const QString kDiskWriteFailed = QStringLiteral("disk_write_failed");
  static constexpr qsizetype kRecordsPerCommit = 100;
  QCoro::Task<> storeQueuedRecords();
  // Flushes the run's files (but those on the disk already), then saves its
  // records in one unit; when that is refused, one by one, so a refused
  // record does not take the others with it.
  static QCoro::Task<> storeRecordRun(RadiographRepository* films, QList<QueuedRecord> run);
  static QCoro::Task<std::optional<RecordFailure>> storeRecord(RadiographRepository* films, Radiograph film,
                                                               bool onDisk);
  void keepUnsaved(const UnsavedCapture& capture);
  QCoro::Task<> uploadBestEffort(Radiograph radiograph, QByteArray bytes, QString extension, GenerationStamp stamp);
  QCoro::Task<bool> heldForAnotherPatient(const DicomHeader& header, CaptureOrigin origin);
  QCoro::Task<IngestResult> ingestOnce(QByteArray bytes, QString extension, CaptureOrigin origin, RadiographType type,
                                       IngestRequest request);

  QString patientId_;
  RadiologyDeps deps_;
  RadiologyState state_;
  bool intakeSuspended_ = true;
  QSet<QString> describing_;  // waiting arrivals whose facts are being read
  bool claiming_ = false;
  bool claimAgain_ = false;
  bool closing_ = false;
  bool closed_ = false;
  std::unique_ptr<ValueWatchBase> filmWatch_;
  bool patientLookupRunning_ = false;
  QHash<QString, Radiograph> deletedFilms_;
  int running_ = 0;
  // This page's automatic arrivals (folder files, DICOM pushes), one at a time.
  SerialTasks serially_;
  std::optional<RadiographType> watchType_;
  // Films placed into the sequence's slots one at a time, so two never take one slot.
  SerialTasks placements_;
  // Film records waiting to be saved, in the order their files were written:
  // what queues while one run is saved is saved as the next run, its files
  // flushed together and its records in one unit.
  QList<QueuedRecord> queuedRecords_;
  bool storingRecords_ = false;
  std::unique_ptr<ValueWatchBase> sequenceWatch_;
  std::unique_ptr<SyncTimer> usbTimer_;
  QList<UsbDevice> knownUsb_;
  bool usbPolling_ = false;
  bool usbHintDismissed_ = false;
  std::optional<AiErrorKind> lastAiErrorKind_;
  DateTime lastAiErrorAt_;
  std::unique_ptr<RadiographRenderer> ownRenderer_;
};

// The page's error for a device capture that gave no image, from the capture
// service's last error code: none for a cancel, "capture_timeout" for a
// timeout, "device_unavailable" for anything else.
std::optional<QString> captureFailureCode(const std::optional<QString>& lastErrorCode);

// How a radiology page gets its holder: the composition root fills in the
// services, the page names its patient.
struct RadiologyCubitFactory {
  std::function<std::unique_ptr<RadiologyCubit>(QString patientId)> make;
};

}  // namespace qiv
