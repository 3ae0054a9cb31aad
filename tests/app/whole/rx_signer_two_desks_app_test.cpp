// A dentist writes a draft prescription on her desk; the owner signs it on
// another, through the app's own editor. The card names the owner as the one
// who signed it, on her desk and, after a pull, in the row the dentist's desk
// holds, as the server recorded the signing write.

#include "core/di/service_registry.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"
#include "domain/patients/patient_repository.h"
#include "domain/prescriptions/drug_catalog.h"
#include "domain/prescriptions/prescription_repository.h"
#include "presentation/features/prescription/prescription_card.h"
#include "presentation/features/prescription/prescription_editor_page.h"
#include "presentation/features/prescription/prescription_page.h"
#include "presentation/shared/records/staff_names_scope.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/rx_device_fixture.h"
#include "uikit/lists/record_list_view.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace qiv::test {
namespace {

TEST(WholeAppRxSigner, TheOwnerWhoSignsADentistsDraftIsNamedOnItsCardAndOnTheDentistsDesk) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSplashDone());
  ServiceRegistry& registry = app.registry();
  SyncEngine& sync = registry.get<SyncEngine>();
  // An optional because a session may hold no user. The assert below makes later dereferences of
  // it valid, and the same value is what the signer is compared with in the app, on the server and
  // on the desk.
  const std::optional<QString> owner = registry.get<ClinicSession>().userId;
  ASSERT_TRUE(owner);
  Patient patient;
  // Polls until the store has patients. The isEmpty test keeps the first active one, so later
  // matches in the same pass do not overwrite it.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const Patient& p : runTask(registry.get<PatientRepository>().getAllPatients()))
      if (p.status == u"active" && patient.id.isEmpty()) patient = p;
    return !patient.id.isEmpty();
  }));

  // Declared before the desk so that it is destroyed after it: the desk's database file lives in
  // this directory and must not lose it while in use.
  QTemporaryDir deskHome;
  const auto dentist = app.backend().addMember(app.demoClinicId(), QStringLiteral("surgery@clinic.test"),
                                               QStringLiteral("surgery-pass-1"), QStringLiteral("dentist"));
  // The second desk has its own database file but shares the app's backend, so a row crosses
  // between the two only when both sides sync.
  RxDevice desk(QDir(deskHome.path()).filePath(QStringLiteral("desk.db")), app.backend(), dentist, UserRole::dentist);
  desk.sync();
  // Neither createdBy nor signedBy is set here; the checks at the end expect the first to be the
  // dentist and the second the owner.
  Prescription draft;
  draft.id = QStringLiteral("rx-dentists-draft");
  draft.patientId = patient.id;
  draft.date = DateTime::now().truncatedToSeconds();
  draft.doctorName = QStringLiteral("Dr Surgery");
  draft.status = QStringLiteral("draft");
  draft.medicationsJson =
      encodeMedications({DrugCatalog::builtIn().byId(QStringLiteral("ibuprofen"))->toMedication(false)});
  runTask(desk.prescriptions->savePrescription(draft));
  // Sends the draft to the backend; without it the polling below would have nothing to pull into
  // the app.
  desk.sync();

  PrescriptionRepository& prescriptions = registry.get<PrescriptionRepository>();
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    return runTask(prescriptions.getPrescriptionById(draft.id)).has_value();
  }));
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient.id + QStringLiteral("/prescriptions")));
  PrescriptionPage* page = nullptr;
  // The rectangle stays empty until the draft's tile and its edit action exist, and the click
  // further down needs its centre.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    page = app.pageAs<PrescriptionPage>();
    return page && !page->actionRect(draft.id, QStringLiteral("edit")).isEmpty();
  }));
  // Whose name the card gives: the two members are told apart on this desk.
  const std::optional<QString> byOwner = StaffByContext::staffBy(page, owner);
  const std::optional<QString> byDentist = StaffByContext::staffBy(page, dentist.userId);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->tileFor(draft.id)->staffBy == byDentist; }))
      << "the draft is not shown as the dentist's";
  ASSERT_TRUE(byOwner);
  // If both members had the same label, the check after signing would pass even with the dentist
  // still shown.
  ASSERT_NE(byOwner, byDentist);

  QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, Qt::NoModifier,
                    page->actionRect(draft.id, QStringLiteral("edit")).center());
  PrescriptionEditorPage* editor = nullptr;
  // The page is fetched and tested in one expression, and signing waits until the editor has its
  // safety data.
  ASSERT_TRUE(
      AppHarness::waitUntil([&] { return (editor = app.pageAs<PrescriptionEditorPage>()) && editor->safetyLoaded(); }));
  QWidget* sign = editor->signButton();
  QTest::mouseClick(sign, Qt::LeftButton, Qt::NoModifier, sign->rect().center());
  // Page and tile are looked up afresh on each poll, since the editor took the page's place and
  // the earlier pointer may be stale.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    page = app.pageAs<PrescriptionPage>();
    const RxTile* tile = page ? page->tileFor(draft.id) : nullptr;
    return tile && tile->prescription.status == u"signed";
  })) << "the draft was not signed";
  const RxTile* tile = page->tileFor(draft.id);
  EXPECT_EQ(tile->staffBy, byOwner);
  EXPECT_TRUE(tile->texts().meta.contains(*byOwner)) << tile->texts().meta.toStdString();
  EXPECT_EQ(tile->prescription.createdBy, dentist.userId) << "the draft's author stays hers";

  // Pushes the signing write first, as the server row is read directly next.
  runTask(sync.syncNow());
  const auto server = app.backend().row(QStringLiteral("prescriptions"), draft.id);
  ASSERT_TRUE(server);
  // A row without the field gives a null Json, which differs from the owner's id and so fails with
  // the row printed.
  EXPECT_EQ(server->value("signed_by", Json()), Json(owner->toStdString())) << server->dump();
  // Pulled back here and on the dentist's desk, the signer stays the owner.
  EXPECT_EQ(runTask(prescriptions.getPrescriptionById(draft.id))->signedBy, owner);
  // Until this sync the desk's store still holds the unsigned draft it saved itself.
  desk.sync();
  const std::optional<Prescription> there = runTask(desk.prescriptions->getPrescriptionById(draft.id));
  ASSERT_TRUE(there);
  EXPECT_EQ(there->status, u"signed");
  EXPECT_EQ(there->signedBy, owner);
  EXPECT_EQ(there->createdBy, dentist.userId);
}

}  // namespace
}  // namespace qiv::test
