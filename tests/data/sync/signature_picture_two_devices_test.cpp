// Two desks of a clinic over the local backend. The chair desk has the
// patient sign a consent (or complete an intake or a clinic form) from the
// copy it holds, apart from the server; meanwhile the front desk signs the
// same record first, or changes what it says. The server refuses the chair
// desk's signing and the desk takes the record back. Its patient's picture
// is uploaded all the same, its upload ending before the signing was sent or
// after the record came back: its link reaches the record neither on the
// server nor on either desk, and the picture the record keeps is the one of
// the signing that stands.

#include "core/utils/sync_date.h"
#include "data/consents/offline_consent_repository.h"
#include "data/forms/offline_form_submission_repository.h"
#include "data/forms/offline_intake_form_repository.h"
#include "data/imaging/r2_storage_datasource.h"
#include "support/patient_fixture.h"
#include "support/qstring_printer.h"

#include <QBuffer>
#include <QImage>

namespace qiv::test {
namespace {

// The makers file their records under this id, and the consent and clinic form steps list by it,
// so the patient saved in the test has to carry it.
const QString kSigningPatient = QStringLiteral("p-1");

class PictureDevice : public PatientDevice {
 public:
  // The storage is built over the device's client, apart from the store and engine the three
  // repositories share, so an upload does not pass through a repository.
  PictureDevice(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member, UserRole role)
      : PatientDevice(storePath, standIn, member, role) {
    consents = std::make_unique<OfflineConsentRepository>(*db, *engine, session, *permissions);
    intakes = std::make_unique<OfflineIntakeFormRepository>(*db, *engine, session, *permissions);
    forms = std::make_unique<OfflineFormSubmissionRepository>(*db, *engine, session, *permissions);
    storage = std::make_unique<R2StorageDatasource>(*client);
  }
  // stop() comes first, while the storage and repositories still exist; they are then released in
  // the reverse of the order they were made, before the base part of the device goes.
  ~PictureDevice() override {
    stop();
    storage.reset();
    forms.reset();
    intakes.reset();
    consents.reset();
  }

  std::unique_ptr<OfflineConsentRepository> consents;
  std::unique_ptr<OfflineIntakeFormRepository> intakes;
  std::unique_ptr<OfflineFormSubmissionRepository> forms;
  std::unique_ptr<R2StorageDatasource> storage;
};

// Reads the whole row as JSON keyed by column name. Values that are not null are turned into text,
// so a number comes back as a string, while null stays JSON null and can be told from an empty
// text. No row gives nullopt. The table name is joined into the SQL and must be a fixed one; the
// id is bound.
std::optional<Json> localRowOf(PictureDevice& device, const QString& table, const QString& id) {
  return device.run([table, id](Connection& c) {
    std::optional<Json> out;
    c.query(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE id = ?"), {id},
            [&out](const ResultRow& r) {
              Json j = Json::object();
              for (int i = 0; i < r.columnCount(); ++i)
                j[r.columnNames().at(i).toStdString()] = r.isNull(i) ? Json() : Json(r.value(i).toText().toStdString());
              out = std::move(j);
            });
    return out;
  });
}

template <typename Record>
Record recordOn(const QList<Record>& records, const QString& id) {
  // Returns a copy that outlives the list, and throws when the id is absent, so that a step never
  // signs or changes a blank record.
  for (const Record& r : records)
    if (r.id == id) return r;
  throw std::runtime_error("no such record on this desk");
}

// A patient's signature as the pad exports it: a small PNG, kept in the
// desk's folder until it goes up.
QString drawnSignature(const QString& path, QRgb ink) {
  // The whole picture is filled with one colour. The test passes a different ink for each
  // signature, so the three files differ in content as well as in path.
  QImage picture(64, 24, QImage::Format_ARGB32);
  picture.fill(ink);
  // save() reports failure only by its result, so it is checked here; otherwise the fault would
  // first show at the upload, far from its cause.
  if (!picture.save(path, "PNG")) throw std::runtime_error("the signature was not written");
  return path;
}

// One record a patient signs: how the front desk makes and changes it, how a
// desk signs it with a picture, and how a desk records the picture's link.
struct PictureRoad {
  const char* name;
  const char* table;
  // The steps are coroutines, so the id, picture and link are taken by value and live in the
  // coroutine's own frame. The device is a reference and must outlive the task; the test runs each
  // task to its end with runTask while both desks exist.
  std::function<QCoro::Task<>(PictureDevice&, QString id)> make;
  std::function<QCoro::Task<>(PictureDevice&, QString id)> change;
  std::function<QCoro::Task<>(PictureDevice&, QString id, QString picture, DateTime at)> sign;
  // Names the picture as well as the record, so that a link can be matched to the signing it
  // belongs to. The test depends on this when it offers the link of a refused signing.
  std::function<QCoro::Task<>(PictureDevice&, QString id, QString picture, QString link)> link;
  // The status sign leaves on the record: "signed" for a consent, "completed" for the two forms.
  Json signedStatus;
};

std::vector<PictureRoad> pictureRoads() {
  return {
      {"a consent", "consents",
       [](PictureDevice& d, QString id) -> QCoro::Task<> {
         co_await d.consents->saveConsent(Consent{.id = id,
                                                  .patientId = kSigningPatient,
                                                  .type = ConsentType::treatment,
                                                  .title = QStringLiteral("Extraction consent"),
                                                  .body = QStringLiteral("Removal of tooth 38."),
                                                  .status = QStringLiteral("draft"),
                                                  .createdAt = DateTime::utc(2025, 3, 4, 9, 0)},
                                          std::nullopt);
       },
       [](PictureDevice& d, QString id) -> QCoro::Task<> {
         // Each step reads the record anew from the desk it is given. A desk that has not pulled
         // therefore starts from its old copy, and this is what sets the two desks' edits against
         // each other.
         const Consent shown = recordOn(co_await d.consents->getConsentsForPatient(kSigningPatient), id);
         Consent c = shown;
         // Alters the text the patient would be signing, not a side detail, so a signature given
         // over the old body does not cover the new one.
         c.body = QStringLiteral("Removal of teeth 38 and 48, with sedation.");
         co_await d.consents->saveConsent(c, shown);
       },
       [](PictureDevice& d, QString id, QString picture, DateTime at) -> QCoro::Task<> {
         const Consent shown = recordOn(co_await d.consents->getConsentsForPatient(kSigningPatient), id);
         Consent c = shown;
         c.status = QStringLiteral("signed");
         c.signedAt = at;
         c.signerName = QStringLiteral("Sara Zand");
         c.signaturePath = picture;
         // A new picture has no link yet. Clearing the field keeps a link left by an earlier
         // signing from being saved beside the new picture.
         c.signatureUrl.reset();
         co_await d.consents->saveConsent(c, shown);
       },
       [](PictureDevice& d, QString id, QString picture, QString link) -> QCoro::Task<> {
         co_await d.consents->saveSignatureUrl(id, picture, link);
       },
       Json("signed")},
      {"an intake form", "intake_forms",
       [](PictureDevice& d, QString id) -> QCoro::Task<> {
         // No status is set, so the form keeps its type's default until sign completes it.
         IntakeForm f;
         f.id = id;
         f.patientId = kSigningPatient;
         f.chiefComplaint = QStringLiteral("Pain on the lower left");
         f.allergies = QStringLiteral("None");
         f.createdAt = DateTime::utc(2025, 3, 4, 9, 0);
         co_await d.intakes->saveForm(f);
       },
       [](PictureDevice& d, QString id) -> QCoro::Task<> {
         // The lookup by id gives an optional, so absence is checked here by hand, where the other
         // two records rely on recordOn to throw.
         const std::optional<IntakeForm> opened = co_await d.intakes->getFormById(id);
         if (!opened) throw std::runtime_error("no intake form");
         IntakeForm edited = *opened;
         edited.allergies = QStringLiteral("Penicillin");
         // The edited form and the one opened go in together, in that order; swapping them would
         // present the old state as the wanted one.
         co_await d.intakes->saveIntakeEdit(edited, *opened);
       },
       [](PictureDevice& d, QString id, QString picture, DateTime at) -> QCoro::Task<> {
         const std::optional<IntakeForm> opened = co_await d.intakes->getFormById(id);
         if (!opened) throw std::runtime_error("no intake form");
         IntakeForm edited = *opened;
         edited.status = QStringLiteral("completed");
         edited.signedAt = at;
         edited.signerName = QStringLiteral("Sara Zand");
         // The picture is set by its path alone; its link arrives later through saveSignatureUrl.
         edited.signaturePath = picture;
         co_await d.intakes->saveIntakeEdit(edited, *opened);
       },
       [](PictureDevice& d, QString id, QString picture, QString link) -> QCoro::Task<> {
         co_await d.intakes->saveSignatureUrl(id, picture, link);
       },
       Json("completed")},
      {"a clinic form", "form_submissions",
       [](PictureDevice& d, QString id) -> QCoro::Task<> {
         FormSubmission s;
         s.id = id;
         s.patientId = kSigningPatient;
         s.templateId = QStringLiteral("tpl-sedation");
         s.templateCode = QStringLiteral("sedation");
         s.titleEn = QStringLiteral("Sedation questions");
         s.answers = Json{{"fasting", "since 8 am"}};
         // Marks the form as one that needs a signature, as this test completes it with a picture.
         s.requiresSignature = true;
         s.createdAt = DateTime::utc(2025, 3, 4, 9, 0);
         co_await d.forms->saveSubmission(s, std::nullopt);
       },
       [](PictureDevice& d, QString id) -> QCoro::Task<> {
         const FormSubmission shown = recordOn(co_await d.forms->getSubmissionsForPatient(kSigningPatient), id);
         FormSubmission s = shown;
         s.answers = Json{{"fasting", "since midnight"}};
         co_await d.forms->saveSubmission(s, shown);
       },
       [](PictureDevice& d, QString id, QString picture, DateTime at) -> QCoro::Task<> {
         const FormSubmission shown = recordOn(co_await d.forms->getSubmissionsForPatient(kSigningPatient), id);
         // withSignature gives a copy carrying the picture, and shown stays as it was read, to be
         // handed over below as the former state.
         FormSubmission s = shown.withSignature(picture);
         s.status = QStringLiteral("completed");
         s.signedAt = at;
         s.signerName = QStringLiteral("Sara Zand");
         co_await d.forms->saveSubmission(s, shown);
       },
       [](PictureDevice& d, QString id, QString picture, QString link) -> QCoro::Task<> {
         co_await d.forms->saveSignatureUrl(id, picture, link);
       },
       Json("completed")},
  };
}

// What the front desk did while the chair desk signed apart.
enum class FrontDesk { signedFirst, changedIt };
// When the chair desk's picture finished its upload.
enum class UploadEnded { beforeTheSigningWent, afterTheRecordCameBack };

using PictureCase = std::tuple<size_t, FrontDesk, UploadEnded>;

class SignaturePictureTwoDevicesTest : public SyncedDeviceFixture<PictureDevice>,
                                       public ::testing::WithParamInterface<PictureCase> {
 protected:
  // Sends only the file's bytes and extension and returns the link. The record is not named, so an
  // upload by itself changes nothing on it; the link gets there only if the road's link step puts
  // it there.
  QString uploaded(PictureDevice& d, const QString& picture) {
    QFile file(picture);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("no picture");
    return runTask(d.storage->uploadBytes(file.readAll(), QStringLiteral(".png")));
  }
};

// Runs in two rounds. In the first the chair desk's signing is refused and its link offered, and
// the server must hold no link. In the second the signing that stands gets its link, and the
// server and both desks must agree on it.
TEST_P(SignaturePictureTwoDevicesTest, ARefusedSigningsPictureNeverReachesTheRecord) {
  // A copy, because the list pictureRoads() returns is gone at the end of this line.
  const PictureRoad road = pictureRoads().at(std::get<0>(GetParam()));
  const FrontDesk front = std::get<1>(GetParam());
  const UploadEnded ended = std::get<2>(GetParam());
  auto chair = newDevice(QStringLiteral("chair"),
                         standIn_->addMember(owner_.clinicId, QStringLiteral("dentist@clinic.test"),
                                             QStringLiteral("dentist-pass-1"), QStringLiteral("dentist")),
                         UserRole::dentist);
  // The front desk is the fixture's own device; the chair desk is the member added above.
  PictureDevice& desk = *device_;
  Patient sara;
  sara.id = kSigningPatient;
  sara.firstName = QStringLiteral("Sara");
  sara.lastName = QStringLiteral("Zand");
  sara.phoneNumber = QStringLiteral("09120000001");
  sara.createdAt = DateTime::utc(2025, 3, 1, 9, 0);
  runTask(desk.patients->savePatient(sara, false));
  const QString table = QString::fromLatin1(road.table);
  const QString id = table + QStringLiteral("-1");
  runTask(road.make(desk, id));
  // The front desk's sync has to come first: it sends up the patient and the record that the chair
  // desk's sync then brings down.
  desk.sync();
  chair->sync();
  ASSERT_TRUE(localRowOf(*chair, table, id)) << "the chair desk holds the record";

  // The chair desk signs apart; the front desk signs first (its own
  // picture's link still to come) or changes the record.
  const QString chairPicture = drawnSignature(dir_.filePath(QStringLiteral("chair-signature.png")), qRgb(0, 0, 90));
  // No sync follows, so this signing waits on the chair desk while the front desk acts.
  runTask(road.sign(*chair, id, chairPicture, DateTime::utc(2025, 3, 4, 10, 30)));
  const QString frontPicture = drawnSignature(dir_.filePath(QStringLiteral("front-signature.png")), qRgb(90, 0, 0));
  // The front desk's signing bears the time 10:20 and the chair desk's 10:30, though the chair
  // desk's was saved first. What decides here is which one reaches the server first.
  if (front == FrontDesk::signedFirst) runTask(road.sign(desk, id, frontPicture, DateTime::utc(2025, 3, 4, 10, 20)));
  else runTask(road.change(desk, id));
  // The front desk must reach the server before the chair desk syncs, or the chair desk's signing
  // would be the one to stand.
  desk.sync();

  // The chair desk's picture goes up all the same, and its link is offered
  // to the record before the signing went, or once the record came back.
  if (ended == UploadEnded::afterTheRecordCameBack) chair->sync();
  const QString chairLink = uploaded(*chair, chairPicture);
  runTask(road.link(*chair, id, chairPicture, chairLink));
  chair->sync();
  std::optional<Json> server = standIn_->row(table, id);
  ASSERT_TRUE(server);
  EXPECT_NE(server->value("signature_url", Json()), Json(chairLink.toStdString())) << server->dump();
  // Stricter than the check above: there must be no link at all. That holds for signedFirst too,
  // because the front desk has signed but its picture has not been uploaded yet. A missing field
  // also reads as null here.
  EXPECT_EQ(server->value("signature_url", Json()), Json())
      << "no picture before its signing's own: " << server->dump();

  // The signing that stands gets its own picture, once.
  QString kept;
  // Which desk supplies the lasting picture depends on whose signing stands. If the front desk
  // signed first, it is the front desk's; if it only changed the record, nobody's signing stands
  // yet and the chair desk must sign again.
  if (front == FrontDesk::signedFirst) {
    kept = uploaded(desk, frontPicture);
    runTask(road.link(desk, id, frontPicture, kept));
  } else {
    // The chair desk signs again over what it now shows.
    const QString again = drawnSignature(dir_.filePath(QStringLiteral("chair-again.png")), qRgb(0, 90, 0));
    // By now the chair desk has synced, so sign reads the changed record and this signing rests on
    // what the server holds. It is sent before its picture is uploaded, so the link follows a
    // signing that already went.
    runTask(road.sign(*chair, id, again, DateTime::utc(2025, 3, 4, 10, 40)));
    chair->sync();
    kept = uploaded(*chair, again);
    runTask(road.link(*chair, id, again, kept));
  }
  // Three syncs cover both branches. After signedFirst the front desk's sync sends the link and
  // the chair desk's brings it down. After changedIt the chair desk's sync sends it, and the front
  // desk's second one brings it down.
  desk.sync();
  chair->sync();
  desk.sync();

  // Read again, since the earlier copy was taken before the lasting link was sent.
  server = standIn_->row(table, id);
  ASSERT_TRUE(server);
  EXPECT_EQ(server->value("status", Json()), road.signedStatus) << server->dump();
  EXPECT_EQ(server->value("signature_url", Json()), Json(kept.toStdString())) << server->dump();
  for (PictureDevice* d : {&desk, chair.get()}) {
    SCOPED_TRACE(d == &desk ? "the front desk" : "the chair desk");
    const std::optional<Json> here = localRowOf(*d, table, id);
    ASSERT_TRUE(here);
    EXPECT_EQ(here->value("signature_url", Json()), Json(kept.toStdString())) << here->dump();
    // Checks the local path as well as the link: a desk could have the right link and still point
    // at the refused signing's file.
    EXPECT_NE(here->value("signature_path", Json()), Json(chairPicture.toStdString()))
        << "the refused signing's picture stays off the record: " << here->dump();
    // Nothing for this table may still wait to be sent, which would include the refused signing or
    // its link.
    EXPECT_EQ(d->queued(table).size(), 0u);
  }
}

// Test names may not contain spaces, so these labels stand in for the roads' own names and must
// keep the order of pictureRoads(). For example, (1, signedFirst, beforeTheSigningWent) gives
// "IntakeFormSignedFirstElsewhereUploadBeforeItsSigningWent".
std::string pictureCaseName(const ::testing::TestParamInfo<PictureCase>& info) {
  static const char* const kRoads[] = {"Consent", "IntakeForm", "ClinicForm"};
  return std::string(kRoads[std::get<0>(info.param)]) +
         (std::get<1>(info.param) == FrontDesk::signedFirst ? "SignedFirstElsewhere" : "ChangedElsewhere") +
         (std::get<2>(info.param) == UploadEnded::beforeTheSigningWent ? "UploadBeforeItsSigningWent"
                                                                       : "UploadAfterItCameBack");
}

// Three records, two acts of the front desk and two upload times make twelve cases. A road added
// to pictureRoads() is picked up here by itself, but pictureCaseName needs a label for it.
INSTANTIATE_TEST_SUITE_P(EveryRecord, SignaturePictureTwoDevicesTest,
                         ::testing::Combine(::testing::Range<size_t>(0, pictureRoads().size()),
                                            ::testing::Values(FrontDesk::signedFirst, FrontDesk::changedIt),
                                            ::testing::Values(UploadEnded::beforeTheSigningWent,
                                                              UploadEnded::afterTheRecordCameBack)),
                         &pictureCaseName);

}  // namespace
}  // namespace qiv::test
