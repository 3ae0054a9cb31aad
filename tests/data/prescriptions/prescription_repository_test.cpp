// The prescription store on the real encrypted store, and between two devices
// of one clinic through the local backend on 127.0.0.1.

#include "core/utils/sync_date.h"
#include "data/local/connection.h"
#include "data/local/tables/prescriptions_table.h"
#include "data/sync/sync_clock.h"
#include "domain/access/access_refused.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/rx_device_fixture.h"
#include "support/store_unit.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

Prescription rxScript(const char* id, const char* status = "draft", DateTime date = DateTime::utc(2024, 5, 1)) {
  Prescription p;
  p.id = QString::fromUtf8(id);
  p.patientId = QStringLiteral("p1");
  p.date = date;
  p.medicationsJson = QStringLiteral(R"([{"name":"Ibuprofen","dosage":"400 mg"}])");
  p.doctorName = QStringLiteral("Dr Owner");
  p.status = QString::fromUtf8(status);
  p.createdBy = std::nullopt;
  return p;
}

std::optional<PrescriptionRow> rxStored(RxDevice& d, const QString& id) {
  return onStore(*d.db,
                 [id](Connection& c) { return c.selectOne<PrescriptionsTable>(QStringLiteral("WHERE id = ?"), {id}); });
}

using PrescriptionStoreTest = RxStoreFixture;

TEST_F(PrescriptionStoreTest, StatusesAreNormalisedAndTheFirstSaverStaysTheCreator) {
  struct Case {
    const char* given;
    const char* stored;
  };
  const Case cases[] = {{" Signed ", "signed"}, {"final", "draft"}, {"DRAFT ", "draft"}, {"", "draft"}};
  int n = 0;
  for (const Case& c : cases) {
    const QString id = QStringLiteral("rx-status-%1").arg(++n);
    Prescription p = rxScript("x", c.given);
    p.id = id;
    runTask(device_->prescriptions->savePrescription(p));
    EXPECT_EQ(rxStored(*device_, id)->status, QString::fromUtf8(c.stored)) << c.given;
  }

  // A new script records the signed-in member; a later save without a
  // creator keeps it, whoever saves.
  runTask(device_->prescriptions->savePrescription(rxScript("rx1")));
  EXPECT_EQ(rxStored(*device_, "rx1")->createdBy, owner_.userId);
  device_->session.userId = QStringLiteral("someone-else");
  Prescription edited = rxScript("rx1");
  edited.notes = QStringLiteral("after meals");
  runTask(device_->prescriptions->savePrescription(edited));
  EXPECT_EQ(rxStored(*device_, "rx1")->createdBy, owner_.userId);
  EXPECT_EQ(rxStored(*device_, "rx1")->notes, QStringLiteral("after meals"));
  // The whole row is written: notes taken away are gone.
  runTask(device_->prescriptions->savePrescription(rxScript("rx1")));
  EXPECT_EQ(rxStored(*device_, "rx1")->notes, std::nullopt);
}

TEST_F(PrescriptionStoreTest, ListsNewestFirstAndDeletedOnesLeave) {
  runTask(device_->prescriptions->savePrescription(rxScript("may", "draft", DateTime::utc(2024, 5, 1))));
  runTask(device_->prescriptions->savePrescription(rxScript("june", "draft", DateTime::utc(2024, 6, 1))));
  runTask(device_->prescriptions->savePrescription(rxScript("gone", "draft", DateTime::utc(2024, 7, 1))));
  runTask(device_->prescriptions->deletePrescription(QStringLiteral("gone")));
  runTask(device_->prescriptions->deletePrescription(QStringLiteral("unknown")));
  QStringList ids;
  for (const Prescription& p : runTask(device_->prescriptions->getPrescriptionsForPatient(QStringLiteral("p1"))))
    ids.append(p.id);
  EXPECT_EQ(ids, (QStringList{QStringLiteral("june"), QStringLiteral("may")}));
  EXPECT_TRUE(rxStored(*device_, "gone")->deleted);
  // Saving it again brings it back.
  runTask(device_->prescriptions->savePrescription(rxScript("gone", "draft", DateTime::utc(2024, 7, 1))));
  EXPECT_EQ(runTask(device_->prescriptions->getPrescriptionsForPatient(QStringLiteral("p1"))).size(), 3);
}

TEST_F(PrescriptionStoreTest, ThePayloadNeverCarriesTheCreatorOrALocalPath) {
  Prescription p = rxScript("rx1");
  p.imagesJson = QStringLiteral(R"([{"id":"i1","path":"/home/me/a.jpg"},{"path":"/home/me/b.jpg"},)"
                                R"({"id":"i3","url":"r2://x","path":"/home/me/c.jpg"}])");
  runTask(device_->prescriptions->savePrescription(p));
  const std::vector<Json> queued = device_->queued(QStringLiteral("prescriptions"));
  ASSERT_EQ(queued.size(), 1u);
  const Json& payload = queued.front();
  EXPECT_FALSE(payload.contains("created_by"));
  const QString images = jsonString(payload, "images_json");
  EXPECT_FALSE(images.contains(QStringLiteral("path")));
  EXPECT_EQ(tryParseJson(images), tryParseJson(QStringLiteral(R"([{"id":"i1"},{"id":"i3","url":"r2://x"}])")));
  std::vector<std::string> keys;
  for (auto it = payload.begin(); it != payload.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys,
            (std::vector<std::string>{"id", "patient_id", "date", "medications_json", "notes", "doctor_name",
                                      "images_json", "status", "signed_at", "clinic_id", "updated_at", "deleted"}));
}

TEST_F(PrescriptionStoreTest, ASignedScriptIsNeverChangedHereButStillTakesItsPhotoLinks) {
  Prescription signedRx = rxScript("rx1", "signed");
  signedRx.signedAt = DateTime::utc(2024, 5, 1, 10);
  signedRx.imagesJson = QStringLiteral(R"([{"id":"i1","path":"/tmp/a.jpg"}])");
  runTask(device_->prescriptions->savePrescription(signedRx));
  const auto before = rxStored(*device_, "rx1");
  const auto queuedBefore = device_->queued(QStringLiteral("prescriptions")).size();
  EXPECT_THROW(runTask(device_->prescriptions->savePrescription(rxScript("rx1", "draft"))), SignedPrescriptionRefused);
  EXPECT_THROW(runTask(device_->prescriptions->savePrescription(signedRx)), SignedPrescriptionRefused);
  EXPECT_THROW(runTask(device_->prescriptions->deletePrescription(QStringLiteral("rx1"))), SignedPrescriptionRefused);
  EXPECT_EQ(rxStored(*device_, "rx1"), before);
  EXPECT_EQ(device_->queued(QStringLiteral("prescriptions")).size(), queuedBefore);

  // A link for no listed photo, or an empty one, writes nothing.
  runTask(device_->prescriptions->saveImageUrl(QStringLiteral("rx1"), QStringLiteral("/tmp/other.jpg"),
                                               QStringLiteral("r2://b")));
  runTask(device_->prescriptions->saveImageUrl(QStringLiteral("rx1"), QStringLiteral("/tmp/a.jpg"), QString()));
  EXPECT_EQ(rxStored(*device_, "rx1"), before);
  runTask(device_->prescriptions->saveImageUrl(QStringLiteral("rx1"), QStringLiteral("/tmp/a.jpg"),
                                               QStringLiteral("r2://a")));
  const auto after = rxStored(*device_, "rx1");
  EXPECT_TRUE(after->imagesJson.contains(QStringLiteral("r2://a")));
  EXPECT_EQ(after->status, QStringLiteral("signed"));
  EXPECT_TRUE(jsonString(device_->queued(QStringLiteral("prescriptions")).back(), "images_json")
                  .contains(QStringLiteral("r2://a")));
}

// A photo's link is written while another write of the script runs: both
// were derived from the row as it stood before either landed. Whichever
// commits second finds the row moved under it and is derived again, so the
// link stays with the other write's change, in the store and in the change
// queued last (a write over the row it first read would drop one of them,
// here and on the server).
TEST_F(PrescriptionStoreTest, AWriteDerivedBeforeAPhotosLinkLandedKeepsTheLink) {
  struct Case {
    const char* name;
    const char* status;  // of the script when both start
    std::function<QCoro::Task<>(PrescriptionRepository&, const Prescription&)> other;
    QStringList links;  // that the row and the change queued last hold
  };
  const Case cases[] = {
      {"the second photo's link",
       "signed",
       [](PrescriptionRepository& r, const Prescription& read) {
         return r.saveImageUrl(read.id, QStringLiteral("/tmp/b.jpg"), QStringLiteral("r2://b"));
       },
       {QStringLiteral("r2://a"), QStringLiteral("r2://b")}},
      {"the signature, saved from the copy read before the link",
       "draft",
       [](PrescriptionRepository& r, const Prescription& read) {
         Prescription signedCopy = read;
         signedCopy.status = QStringLiteral("signed");
         signedCopy.signedAt = DateTime::utc(2024, 5, 1, 10);
         return r.savePrescription(signedCopy);
       },
       {QStringLiteral("r2://a")}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Prescription rx = rxScript("rx1", c.status);
    rx.id = QStringLiteral("rx-link-%1").arg(++n);
    if (QString::fromUtf8(c.status) == u"signed") rx.signedAt = DateTime::utc(2024, 5, 1, 10);
    rx.imagesJson = QStringLiteral(R"([{"id":"i1","path":"/tmp/a.jpg"},{"id":"i2","path":"/tmp/b.jpg"}])");
    runTask(device_->prescriptions->savePrescription(rx));
    // The link reads the row first, the other write second; the link commits first.
    QCoro::Task<> link =
        device_->prescriptions->saveImageUrl(rx.id, QStringLiteral("/tmp/a.jpg"), QStringLiteral("r2://a"));
    QCoro::Task<> other = c.other(*device_->prescriptions, rx);
    runTask(std::move(link));
    runTask(std::move(other));
    const auto stored = rxStored(*device_, rx.id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->status, QStringLiteral("signed"));
    const QString queued = jsonString(device_->queued(QStringLiteral("prescriptions")).back(), "images_json");
    for (const QString& link : c.links) {
      EXPECT_TRUE(stored->imagesJson.contains(link))
          << link.toStdString() << " in " << stored->imagesJson.toStdString();
      EXPECT_TRUE(queued.contains(link)) << link.toStdString() << " in " << queued.toStdString();
    }
  }
}

TEST_F(PrescriptionStoreTest, PulledRows) {
  const DateTime local = DateTime::utc(2024, 5, 1, 12);
  const auto wire = [&](const char* id, DateTime stamp, const char* status) {
    Json row{{"id", id},
             {"patient_id", "p1"},
             {"date", "2024-05-01T00:00:00.000Z"},
             {"doctor_name", "Dr"},
             {"clinic_id", owner_.clinicId},
             {"updated_at", SyncDate::toIso(stamp)}};
    if (status) row["status"] = status;
    return row;
  };
  // Defaults of a row that names little: signed without a status, "[]" without lines.
  device_->pull(wire("legacy", local, nullptr));
  EXPECT_EQ(rxStored(*device_, "legacy")->status, QStringLiteral("signed"));
  EXPECT_EQ(rxStored(*device_, "legacy")->medicationsJson, QStringLiteral("[]"));
  device_->pull(wire("void", local, "void"));
  EXPECT_EQ(rxStored(*device_, "void")->status, QStringLiteral("draft"));

  // The newer stamp wins; an equal one lets the pulled row through.
  Json older = wire("void", local.subtract(std::chrono::seconds(1)), "draft");
  older["doctor_name"] = "Older";
  device_->pull(older);
  EXPECT_EQ(rxStored(*device_, "void")->doctorName, QStringLiteral("Dr"));
  Json equal = wire("void", local, "draft");
  equal["doctor_name"] = "Equal";
  device_->pull(equal);
  EXPECT_EQ(rxStored(*device_, "void")->doctorName, QStringLiteral("Equal"));

  // A row without a readable stamp or date is skipped, never stamped here.
  Json unstamped = wire("nostamp", local, "draft");
  unstamped.erase("updated_at");
  device_->pull(unstamped);
  Json undated = wire("nodate", local, "draft");
  undated.erase("date");
  device_->pull(undated);
  EXPECT_FALSE(rxStored(*device_, "nostamp"));
  EXPECT_FALSE(rxStored(*device_, "nodate"));

  // A newer draft or deletion never un-signs a signed script here.
  device_->pull(wire("signed", local, "signed"));
  device_->pull(wire("signed", local.add(std::chrono::hours(1)), "draft"));
  Json deletion = wire("signed", local.add(std::chrono::hours(2)), "signed");
  deletion["deleted"] = true;
  device_->pull(deletion);
  EXPECT_EQ(rxStored(*device_, "signed")->status, QStringLiteral("signed"));
  EXPECT_FALSE(rxStored(*device_, "signed")->deleted);

  // The server's tombstone removes the row for good, even a soft-deleted one.
  runTask(device_->prescriptions->savePrescription(rxScript("soft")));
  runTask(device_->prescriptions->deletePrescription(QStringLiteral("soft")));
  device_->pull(Json{{"id", "soft"}, {"__deleted", true}});
  EXPECT_FALSE(rxStored(*device_, "soft"));
}

TEST_F(PrescriptionStoreTest, ASignedScriptReachesTheOtherDeviceAndAStaleDraftCannotUnsignIt) {
  const auto dentist = standIn_->addMember(owner_.clinicId, QStringLiteral("dentist@clinic.test"),
                                           QStringLiteral("dentist-pass-1"), QStringLiteral("dentist"));
  auto other = newDevice(QStringLiteral("dentist"), dentist, UserRole::dentist);
  // Both devices hold the draft.
  runTask(device_->prescriptions->savePrescription(rxScript("rx1")));
  device_->sync();
  other->sync();
  ASSERT_TRUE(rxStored(*other, "rx1"));
  EXPECT_EQ(rxStored(*other, "rx1")->createdBy, owner_.userId);

  // The owner, who signs by a grant of her own, signs; the dentist, offline,
  // edits the old draft meanwhile.
  Json ownerMember = *standIn_->row(QStringLiteral("clinic_members"), owner_.memberId);
  ownerMember["capabilities"] = Json{{"rxSign", true}};
  standIn_->putRow(QStringLiteral("clinic_members"), ownerMember);
  Prescription signedRx = rxScript("rx1", "signed");
  signedRx.signedAt = DateTime::utc(2024, 5, 2, 9);
  signedRx.medicationsJson = QStringLiteral(R"([{"name":"Ibuprofen","ack":[{"kind":"unchecked","by":"u1"}]}])");
  runTask(device_->prescriptions->savePrescription(signedRx));
  device_->sync();
  Prescription stale = rxScript("rx1");
  stale.notes = QStringLiteral("stale edit");
  runTask(other->prescriptions->savePrescription(stale));

  // The backend refuses the stale draft for its content and keeps the signed
  // script; the stale device takes it, keeps no draft of its own, and is told.
  other->sync();
  const auto server = standIn_->row(QStringLiteral("prescriptions"), QStringLiteral("rx1"));
  ASSERT_TRUE(server);
  EXPECT_EQ(jsonString(*server, "status"), QStringLiteral("signed"));
  EXPECT_EQ(server->value("notes", Json()), Json());
  EXPECT_EQ(other->count(QStringLiteral("SELECT COUNT(*) FROM outbox_entries WHERE row_id = 'rx1'")), 0);
  const auto there = rxStored(*other, "rx1");
  ASSERT_TRUE(there);
  EXPECT_EQ(there->status, QStringLiteral("signed"));
  EXPECT_EQ(other->engine->snapshot().takenBack, 1);

  // A device of the clinic receives the signed script with what was acknowledged.
  auto third = newDevice(QStringLiteral("third"), owner_);
  third->sync();
  const auto arrived = rxStored(*third, "rx1");
  ASSERT_TRUE(arrived);
  EXPECT_EQ(arrived->status, QStringLiteral("signed"));
  EXPECT_EQ(arrived->medicationsJson, signedRx.medicationsJson);
  ASSERT_TRUE(arrived->signedAt);
  EXPECT_TRUE(arrived->signedAt->isAtSameMomentAs(*signedRx.signedAt));
  EXPECT_EQ(arrived->createdBy, owner_.userId);
  third.reset();
  other.reset();
}

TEST_F(PrescriptionStoreTest, TemplatesSortInByteOrderAndSync) {
  const auto tmpl = [](const char* id, const char* name) {
    return RxTemplate{QString::fromUtf8(id), QString::fromUtf8(name), QStringLiteral("[]"), QString(),
                      DateTime::utc(2024, 1, 1)};
  };
  runTask(device_->templates->saveTemplate(tmpl("t1", "pain")));
  runTask(device_->templates->saveTemplate(tmpl("t2", "Antibiotic")));
  runTask(device_->templates->saveTemplate(tmpl("t3", "آنتی‌بیوتیک")));
  runTask(device_->templates->saveTemplate(tmpl("t4", "gone")));
  runTask(device_->templates->deleteTemplate(QStringLiteral("t4")));
  runTask(device_->templates->deleteTemplate(QStringLiteral("unknown")));
  QStringList names;
  for (const RxTemplate& t : runTask(device_->templates->getTemplates())) names.append(t.name);
  EXPECT_EQ(names, (QStringList{QStringLiteral("Antibiotic"), QStringLiteral("pain"),
                                QStringLiteral("آنتی‌بیوتیک")}));
  runTask(device_->templates->saveTemplate(tmpl("t4", "gone")));
  EXPECT_EQ(runTask(device_->templates->getTemplates()).size(), 4);

  // Pulled: defaults for what a row lacks; a row stamped before this device's
  // own save replaces it, a copy older than the one taken does not; a
  // tombstone removes.
  device_->pull(Json{{"__table", "rx_templates"},
                     {"id", "t9"},
                     {"name", "Pulled"},
                     {"created_at", "2024-01-01T00:00:00.000Z"},
                     {"clinic_id", owner_.clinicId},
                     {"updated_at", "2024-01-02T00:00:00.000Z"}});
  auto pulled = runTask(device_->templates->getTemplates());
  const auto found = std::find_if(pulled.begin(), pulled.end(), [](const RxTemplate& t) { return t.id == u"t9"; });
  ASSERT_NE(found, pulled.end());
  EXPECT_EQ(found->notes, QString());
  EXPECT_EQ(found->medicationsJson, QStringLiteral("[]"));
  device_->pull(Json{{"__table", "rx_templates"},
                     {"id", "t1"},
                     {"name", "Old"},
                     {"created_at", "2024-01-01T00:00:00.000Z"},
                     {"clinic_id", owner_.clinicId},
                     {"updated_at", "2024-01-01T23:59:00.000Z"}});
  device_->pull(Json{{"__table", "rx_templates"},
                     {"id", "t1"},
                     {"name", "Older"},
                     {"created_at", "2024-01-01T00:00:00.000Z"},
                     {"clinic_id", owner_.clinicId},
                     {"updated_at", "2024-01-01T23:58:59.999Z"}});
  device_->pull(Json{{"__table", "rx_templates"}, {"id", "t2"}, {"__deleted", true}});
  names.clear();
  for (const RxTemplate& t : runTask(device_->templates->getTemplates())) names.append(t.name);
  EXPECT_TRUE(names.contains(QStringLiteral("Old")));
  EXPECT_FALSE(names.contains(QStringLiteral("pain")));
  EXPECT_FALSE(names.contains(QStringLiteral("Older")));
  EXPECT_FALSE(names.contains(QStringLiteral("Antibiotic")));

  // Another device of the clinic receives them.
  device_->sync();
  auto other = newDevice(QStringLiteral("second"), owner_);
  other->sync();
  names.clear();
  for (const RxTemplate& t : runTask(other->templates->getTemplates())) names.append(t.name);
  EXPECT_TRUE(names.contains(QStringLiteral("آنتی‌بیوتیک")));
  EXPECT_TRUE(names.contains(QStringLiteral("gone")));
  other.reset();
}

}  // namespace
}  // namespace qiv::test

namespace qiv::test {
namespace {

// Who may write: the chart write right (within a dentist scope) or the
// signing right; a signed script only with the signing right; a script
// never moves to another patient.
TEST_F(PrescriptionStoreTest, WritesAskTheMembersRightsWhereTheyCommit) {
  struct Case {
    const char* name;
    UserRole role;
    bool provider;
    QStringList assigned;  // a scoped assistant's dentists
    const char* status;
    std::optional<AccessRefusal> refusal;
  };
  const Case cases[] = {
      {"a receptionist writes no script", UserRole::receptionist, false, {}, "draft", AccessRefusal::notHeld},
      {"an assistant drafts for any patient", UserRole::assistant, false, {}, "draft", std::nullopt},
      {"an assistant signs nothing", UserRole::assistant, false, {}, "signed", AccessRefusal::notHeld},
      {"a scoped assistant stays with her dentists' patients",
       UserRole::assistant,
       false,
       {"prov-1"},
       "draft",
       AccessRefusal::outsideScope},
      {"a dentist signs", UserRole::dentist, true, {}, "signed", std::nullopt},
  };
  int n = 0;
  for (const Case& c : cases) {
    device_->session.role = c.role;
    device_->session.isOwner = false;
    device_->session.isProvider = c.provider;
    device_->session.capabilities.clear();
    device_->session.assignedDoctorIds = c.assigned;
    device_->session.hasDoctorLinks = !c.assigned.isEmpty();
    Prescription p = rxScript("x", c.status);
    p.id = QStringLiteral("rx-rights-%1").arg(++n);
    try {
      runTask(device_->prescriptions->savePrescription(p));
      EXPECT_FALSE(c.refusal) << c.name;
    } catch (const AccessRefused& e) {
      ASSERT_TRUE(c.refusal) << c.name;
      EXPECT_EQ(e.reason(), *c.refusal) << c.name;
    }
    // A refused write leaves neither the row nor its outbox entry.
    EXPECT_EQ(rxStored(*device_, p.id).has_value(), !c.refusal) << c.name;
    EXPECT_EQ(device_->count(QStringLiteral("SELECT COUNT(*) FROM outbox_entries WHERE row_id = ?"), {p.id}),
              c.refusal ? 0 : 1)
        << c.name;
  }

  // The receptionist cannot delete a draft either.
  device_->session.role = UserRole::receptionist;
  EXPECT_THROW(runTask(device_->prescriptions->deletePrescription(QStringLiteral("rx-rights-2"))), AccessRefused);
  EXPECT_TRUE(runTask(device_->prescriptions->getPrescriptionById(QStringLiteral("rx-rights-2"))));

  // Read back by id whatever the patient; a save never moves it to another.
  device_->session.role = UserRole::dentist;
  device_->session.isProvider = true;
  Prescription moved = rxScript("rx-rights-2");
  moved.patientId = QStringLiteral("p2");
  EXPECT_THROW(runTask(device_->prescriptions->savePrescription(moved)), PrescriptionPatientChangeRefused);
  EXPECT_EQ(runTask(device_->prescriptions->getPrescriptionById(QStringLiteral("rx-rights-2")))->patientId,
            QStringLiteral("p1"));
  EXPECT_FALSE(runTask(device_->prescriptions->getPrescriptionById(QStringLiteral("no-such"))));
}

}  // namespace
}  // namespace qiv::test
