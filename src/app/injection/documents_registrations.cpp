// A patient's documents and consents: their pages, the purge of what
// deleted documents leave on this device, and how their files are opened.
// Files stay in the app's own folders under the application support folder.

#include "app/injection/setup_injection.h"
#include "app/routing/page_registry.h"
#include "app/session/session_services.h"
#include "core/di/service_registry.h"
#include "core/errors/app_exception.h"
#include "core/utils/app_support_dir.h"
#include "data/access/doctor_scope.h"
#include "data/access/permissions.h"
#include "data/imaging/film_write_check.h"
#include "data/imaging/r2_storage_datasource.h"
#include "data/imaging/radiograph_storage.h"
#include "data/imaging/storage_removals.h"
#include "data/lifecycle/set_aside_files.h"
#include "data/local/app_database.h"
#include "data/local/tables/storage_removals_table.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "data/sync/pending_upload_retrier.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_engine.h"
#include "data/sync/upload_targets.h"
#include "domain/charting/clinical_record_repository.h"
#include "domain/consents/consent_repository.h"
#include "domain/documents/patient_document_repository.h"
#include "domain/forms/form_submission_repository.h"
#include "domain/forms/intake_form_repository.h"
#include "domain/imaging/radiograph_repository.h"
#include "domain/patients/patient_repository.h"
#include "domain/prescriptions/prescription_repository.h"
#include "presentation/features/consents/consent_page.h"
#include "presentation/features/documents/deleted_document_files.h"
#include "presentation/features/documents/document_files.h"
#include "presentation/features/documents/patient_documents_page.h"
#include "presentation/features/documents/stored_files.h"
#include "uikit/files/file_dialogs.h"
#include "uikit/files/file_handover.h"
#include "uikit/pdf/pdf_export.h"
#include "uikit/pdf/pdf_letterhead.h"
#include "uikit/remote/r2_image.h"

#include <QDir>
#include <QStandardPaths>

namespace qiv {

namespace {

ObjectFileStore* objectStore(ServiceRegistry& registry) {
  return registry.isRegistered<ObjectFileStore>() ? &registry.get<ObjectFileStore>() : nullptr;
}

// Stored images (avatars, the documents viewer, consent signatures) load
// through the storage client's signed download addresses. The client is
// looked up at each image, so a replaced registration is the one used.
class StoredImageSigner : public SignedUrlSource {
 public:
  explicit StoredImageSigner(ServiceRegistry& registry) : registry_(registry) {}
  QCoro::Task<std::optional<QString>> signedDownloadUrl(QString reference) override {
    ObjectFileStore* store = objectStore(registry_);
    if (!store) co_return std::nullopt;
    co_return co_await store->signedDownloadUrl(reference);
  }

 private:
  ServiceRegistry& registry_;
};

// Held by the registry: images stop signing when the registry that wired
// them is torn down.
struct StoredImageSigning {
  explicit StoredImageSigning(ServiceRegistry& registry) : signer(std::make_shared<StoredImageSigner>(registry)) {
    R2Image::setSignedUrlSource(signer);
  }
  ~StoredImageSigning() { R2Image::setSignedUrlSource(nullptr); }
  StoredImageSigning(const StoredImageSigning&) = delete;
  StoredImageSigning& operator=(const StoredImageSigning&) = delete;
  std::shared_ptr<StoredImageSigner> signer;
};

// Films go up like documents, linked only while the member may change the
// film's patient's films; the files of films deleted five minutes ago whose
// picture is up leave the device (only from the app's film folders).
PendingUploadTarget filmUploads(ServiceRegistry& registry) {
  RadiographRepository* films = &registry.get<RadiographRepository>();
  FilmWriteCheck* check = &registry.get<FilmWriteCheck>();
  PendingUploadTarget target = UploadTargets::pathUrl(
      QString::fromLatin1(RadiographRepository::kRemoteTable), QStringLiteral("local_path"),
      QStringLiteral("remote_url"),
      [films](LocalFileRecord file, QString link) -> QCoro::Task<> { co_await films->saveRemoteUrl(file.id, link); });
  target.writeCheck = [check](LocalFileRecord file) -> QCoro::Task<bool> {
    co_return !(co_await check->blockerForPatient(file.patientId)).has_value();
  };
  target.purge = [films]() -> QCoro::Task<int> {
    co_return co_await films->purgeDeletedFiles(
        [](QString path) -> QCoro::Task<> {
          RadiographStorage().deleteFile(path);
          co_return;
        },
        SyncClock::now().subtract(std::chrono::seconds(300)));
  };
  return target;
}

// The removals from storage that deletions here still owe (the pictures of
// deleted consult cases) are asked again with every pass: when the
// connection returns and after each sync. A deletion's queued removal starts
// a pass at once; the pass asks only what is due, so its own bookkeeping
// never starts another that asks again.
PendingUploadTarget storageRemovals(ServiceRegistry& registry) {
  PendingUploadTarget target;
  target.table = StorageRemovalsTable::info().sqlName();
  target.purge = [&registry]() -> QCoro::Task<int> {
    ObjectFileStore* store = objectStore(registry);
    if (!store) co_return 0;
    co_return co_await StorageRemovals::removeDue(registry.get<AppDatabase>(), *store, PendingUploadRetrier::kTag);
  };
  return target;
}

}  // namespace

void registerDocuments(ServiceRegistry& registry) {
  registry.registerSingleton<StoredImageSigning>(std::make_unique<StoredImageSigning>(registry));
  registry.registerLazySingleton<DeletedDocumentFiles>(
      [&registry] { return std::make_unique<DeletedDocumentFiles>(registry.get<PatientDocumentRepository>()); });
  registry.registerLazySingleton<DocumentFiles>([&registry] {
    // The handover's opener and its save dialog, so documents open and are
    // saved the way every other file is.
    const std::shared_ptr<FileHandover> handover = registeredHandover(registry);
    return std::make_unique<DocumentFiles>(
        objectStore(registry), handover->sharedOpener(),
        [handover](const QString& suggested) { return handover->chooseTarget(suggested); });
  });

  // Files saved on this device first (documents, consent signatures) go up
  // after syncs and on their retry times; each link is recorded through the
  // repository of its row. Other kinds of files add their targets here when
  // their features exist.
  registry.registerLazySingleton<PendingUploadRetrier>([&registry] {
    std::vector<PendingUploadTarget> targets{UploadTargets::patientDocuments(registry.get<PatientDocumentRepository>()),
                                             UploadTargets::consents(registry.get<ConsentRepository>())};
    // The signatures of intake forms and filled forms; the intake's link is
    // recorded only while the form still holds the file that went up.
    if (registry.isRegistered<IntakeFormRepository>()) {
      IntakeFormRepository* intakes = &registry.get<IntakeFormRepository>();
      targets.push_back(UploadTargets::pathUrl(QString::fromLatin1(IntakeFormRepository::kRemoteTable),
                                               QStringLiteral("signature_path"), QStringLiteral("signature_url"),
                                               [intakes](LocalFileRecord file, QString link) -> QCoro::Task<> {
                                                 co_await intakes->saveSignatureUrl(file.id, file.path, link);
                                               }));
    }
    if (registry.isRegistered<FormSubmissionRepository>()) {
      FormSubmissionRepository* forms = &registry.get<FormSubmissionRepository>();
      targets.push_back(UploadTargets::pathUrl(QString::fromLatin1(FormSubmissionRepository::kRemoteTable),
                                               QStringLiteral("signature_path"), QStringLiteral("signature_url"),
                                               [forms](LocalFileRecord file, QString link) -> QCoro::Task<> {
                                                 co_await forms->saveSignatureUrl(file.id, file.path, link);
                                               }));
    }
    if (registry.isRegistered<PrescriptionRepository>()) {
      Permissions* rights = &registry.get<Permissions>();
      Database* db = &registry.get<AppDatabase>();
      targets.push_back(UploadTargets::prescriptionPhotos(
          registry.get<AppDatabase>(), registry.get<PrescriptionRepository>(),
          [rights] { return rights->can(Capability::rxSign); },
          [rights, db](LocalFileRecord file) -> QCoro::Task<bool> {
            if (!rights->can(Capability::clinicalChartWrite, {.ignoreScope = true})) co_return false;
            try {
              co_return !(co_await clinicalScopeRefusal(*db, *rights, file.patientId, file.clinicId)).has_value();
            } catch (const std::exception&) {
              // An unanswered scope question links nothing; the next pass asks again.
              co_return false;
            }
          }));
    }
    if (registry.isRegistered<RadiographRepository>()) targets.push_back(filmUploads(registry));
    targets.push_back(storageRemovals(registry));
    PendingUploadRetrier::Hooks hooks;
    hooks.clinicId = [&registry]() -> std::optional<QString> {
      const ClinicSession& session = registry.get<ClinicSession>();
      if (session.role == UserRole::lab || !session.hasRealClinic()) return std::nullopt;
      return session.clinicId;
    };
    // The folders under the application support folder, never names the
    // working directory would resolve.
    const QDir support(AppSupportDir::get());
    for (const QString& name : SetAsideFiles::fileRoots()) hooks.fileRoots.append(support.filePath(name));
    // Deadlines grow with the file, and with each time-out of the same file.
    hooks.uploadDeadlineFor = [](qint64 size) { return Micros(R2StorageDatasource::uploadDeadlineFor(size)); };
    hooks.uploadInFlight = [] { return R2StorageDatasource::activeUploads() > 0; };
    PendingUploadRetrier::Uploader upload = [&registry](std::shared_ptr<QIODevice> file, QString extension,
                                                        int deadlineFactor) -> QCoro::Task<QString> {
      ObjectFileStore* store = objectStore(registry);
      if (!store) throw AppException(QStringLiteral("No file storage on this device."));
      if (auto* storage = dynamic_cast<R2StorageDatasource*>(store)) {
        const std::shared_ptr<R2StorageDatasource> widened = storage->forDeadlineFactor(deadlineFactor);
        co_return co_await widened->uploadStream(std::move(file), std::move(extension));
      }
      co_return co_await store->uploadFile(std::move(file), std::move(extension));
    };
    return std::make_unique<PendingUploadRetrier>(registry.get<AppDatabase>(), registry.get<SyncEngine>(),
                                                  std::move(targets), std::move(upload), std::move(hooks));
  });

  // After each completed sync of a member who is not lab staff, deleted
  // documents' files go and files waiting on this device go up; the
  // following ends with the session.
  if (registry.isRegistered<SessionServices>()) {
    SessionServices& services = registry.get<SessionServices>();
    // Only what was built is told to stop: a sign-out builds nothing.
    auto built = std::make_shared<bool>(false);
    QObject::connect(&services, &SessionServices::started, &services, [&registry, built] {
      if (registry.get<ClinicSession>().role == UserRole::lab) return;
      *built = true;
      registry.get<DeletedDocumentFiles>().follow(registry.get<SyncEngine>().status());
      registry.get<PendingUploadRetrier>().start();
    });
    QObject::connect(&services, &SessionServices::stopped, &services, [&registry, built] {
      if (!*built) return;
      registry.get<DeletedDocumentFiles>().unfollow();
      registry.get<PendingUploadRetrier>().stop();
    });
  }

  PageRegistry& pages = registry.get<PageRegistry>();
  pages.add(QStringLiteral("PatientDocumentsPage"), [&registry](const PageRequest& r) -> QWidget* {
    DocumentsDeps deps;
    deps.repository = &registry.get<PatientDocumentRepository>();
    deps.files = &registry.get<DocumentFiles>();
    deps.purge = &registry.get<DeletedDocumentFiles>();
    deps.now = [] { return SyncClock::now(); };
    if (registry.isRegistered<PatientRepository>()) deps.patients = &registry.get<PatientRepository>();
    deps.pickFile = [](QWidget* parent) -> std::optional<QString> {
      // The user's documents, not the folder the program happens to run in.
      return AppFileDialog::openFile(parent, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    };
    return new PatientDocumentsPage(r.args.value(QStringLiteral("patientId")).toString(), std::move(deps));
  });
  pages.add(QStringLiteral("ConsentPage"), [&registry](const PageRequest& r) -> QWidget* {
    ConsentDeps deps;
    deps.repository = &registry.get<ConsentRepository>();
    if (registry.isRegistered<PatientRepository>()) deps.patients = &registry.get<PatientRepository>();
    deps.files = objectStore(registry);
    deps.now = [] { return SyncClock::now(); };
    deps.pdf.patients = deps.patients;
    if (registry.isRegistered<ClinicalRecordRepository>()) deps.pdf.chart = &registry.get<ClinicalRecordRepository>();
    deps.pdf.files = deps.files;
    deps.pdf.numbering = [] { return ClinicConfig::instance().toothNumbering; };
    deps.pdf.clinicName = []() -> std::optional<QString> {
      const QString name = ClinicConfig::instance().documentClinicName();
      return name.isEmpty() ? std::nullopt : std::optional<QString>(name);
    };
    deps.pdf.logo = [] { return PdfLetterhead::documentLogoBytes(); };
    deps.exporter = std::make_shared<PdfExport>(registeredHandover(registry));
    return new ConsentPage(r.args.value(QStringLiteral("patientId")).toString(), std::move(deps));
  });
}

}  // namespace qiv
