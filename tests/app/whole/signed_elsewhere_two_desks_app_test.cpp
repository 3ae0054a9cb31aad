// A record's editor is open on this desk while it is a draft; another desk of
// the clinic signs (completes) it, and this desk pulls that before its member
// signs, completes or saves from the editor still open. Through the app's own
// wiring (the composition root, the route table, the real store) and a second
// desk over the local backend on 127.0.0.1: the member is told it was signed on
// another device and is taken to the record as it now stands; nothing of the
// old draft is sent, and the other desk's signature is what both keep.

#include "core/di/service_registry.h"
#include "core/utils/clock.h"
#include "data/forms/offline_intake_form_repository.h"
#include "data/sync/sync_engine.h"
#include "domain/forms/intake_form_repository.h"
#include "domain/patients/patient_repository.h"
#include "domain/prescriptions/drug_catalog.h"
#include "domain/prescriptions/prescription_repository.h"
#include "presentation/features/intake/intake_editor_page.h"
#include "presentation/features/intake/intake_form_page.h"
#include "presentation/features/intake/intake_view_page.h"
#include "presentation/features/prescription/prescription_card.h"
#include "presentation/features/prescription/prescription_editor_page.h"
#include "presentation/features/prescription/prescription_page.h"
#include "presentation/features/prescription/rx_signing.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/rx_device_fixture.h"
#include "support/shown_notice.h"
#include "uikit/components/list_row.h"
#include "uikit/components/orvane_button.h"
#include "uikit/lists/record_list_view.h"
#include "uikit/signature/signature_pad.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

namespace qiv::test {
namespace {

class SigningDesk : public RxDevice {
 public:
  SigningDesk(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member)
      : RxDevice(storePath, standIn, member, UserRole::dentist) {
    intakes = std::make_unique<OfflineIntakeFormRepository>(*db, *engine, session, *permissions);
  }
  ~SigningDesk() override {
    stop();
    intakes.reset();
  }
  std::unique_ptr<OfflineIntakeFormRepository> intakes;
};

QString rxLine(const char* dose) {
  Medication m = DrugCatalog::builtIn().byId(QStringLiteral("ibuprofen"))->toMedication(false);
  m.dose = QString::fromLatin1(dose);
  return encodeMedications({m});
}

void press(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center()); }

// One road to a signature. `draft` stores a draft here; `open` opens its
// editor on this desk; `signThere` is the other desk's change and signature;
// `signedHere` says this desk's store holds it signed; `act` is what the
// member does from the editor still open; `told` is what she must read (in
// either language); `shown` says the screen now shows the record as signed;
// `theirs` says a stored copy is the other desk's signed one.
struct SignRoad {
  const char* name;
  const char* table;
  std::function<QString(ServiceRegistry&, const QString& patientId)> draft;
  std::function<QWidget*(AppHarness&, const QString& patientId, const QString& id)> open;
  std::function<void(SigningDesk&, const QString& id)> signThere;
  std::function<bool(ServiceRegistry&, const QString& id)> signedHere;
  std::function<void(AppHarness&, QWidget* editor)> act;
  QStringList told;
  std::function<bool(AppHarness&, const QString& id)> shown;
  std::function<bool(const Json& row)> theirs;
};

void PrintTo(const SignRoad& road, std::ostream* os) { *os << road.name; }

Prescription rxDraft(const QString& patientId) {
  Prescription draft;
  draft.id = QStringLiteral("rx-signed-elsewhere");
  draft.patientId = patientId;
  draft.date = DateTime::now().truncatedToSeconds();
  draft.doctorName = QStringLiteral("Dr Demo");
  draft.status = QStringLiteral("draft");
  draft.medicationsJson = rxLine("1 tablet");
  return draft;
}

SignRoad prescriptionRoad(const char* name, bool sign) {
  SignRoad road;
  road.name = name;
  road.table = "prescriptions";
  road.draft = [](ServiceRegistry& registry, const QString& patientId) {
    const Prescription draft = rxDraft(patientId);
    runTask(registry.get<PrescriptionRepository>().savePrescription(draft));
    return draft.id;
  };
  road.open = [](AppHarness& app, const QString& patientId, const QString& id) -> QWidget* {
    if (!app.go(QStringLiteral("/patients/") + patientId + QStringLiteral("/prescriptions"))) return nullptr;
    PrescriptionPage* page = nullptr;
    if (!AppHarness::waitUntil([&] {
          page = app.pageAs<PrescriptionPage>();
          return page && !page->actionRect(id, QStringLiteral("edit")).isEmpty();
        }))
      return nullptr;
    QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      page->actionRect(id, QStringLiteral("edit")).center());
    PrescriptionEditorPage* editor = nullptr;
    AppHarness::waitUntil([&] { return (editor = app.pageAs<PrescriptionEditorPage>()) && editor->safetyLoaded(); });
    return editor;
  };
  road.signThere = [](SigningDesk& desk, const QString& id) {
    const std::optional<Prescription> there = runTask(desk.prescriptions->getPrescriptionById(id));
    ASSERT_TRUE(there);
    Prescription signedThere = *there;
    signedThere.medicationsJson = rxLine("2 tablets");
    signedThere.doctorName = QStringLiteral("Dr Surgery");
    signedThere.status = QStringLiteral("signed");
    signedThere.signedAt = DateTime::now().truncatedToSeconds();
    runTask(desk.prescriptions->savePrescriptionEdit(signedThere, *there));
  };
  road.signedHere = [](ServiceRegistry& registry, const QString& id) {
    const auto here = runTask(registry.get<PrescriptionRepository>().getPrescriptionById(id));
    return here && here->status == u"signed";
  };
  road.act = [sign](AppHarness&, QWidget* editor) {
    auto* rx = static_cast<PrescriptionEditorPage*>(editor);
    rx->notesText()->setText(QStringLiteral("After meals"));
    press(sign ? rx->signButton() : rx->draftButton());
  };
  road.told = {rxWriteOutcomeText(RxWriteOutcome::alreadySigned, false),
               rxWriteOutcomeText(RxWriteOutcome::alreadySigned, true)};
  road.shown = [](AppHarness& app, const QString& id) {
    PrescriptionPage* page = app.pageAs<PrescriptionPage>();
    if (!page) return false;
    const RxTile* tile = page->tileFor(id);
    return tile && tile->prescription.status == u"signed" &&
           tile->prescription.medicationsJson == rxLine("2 tablets") &&
           page->actionRect(id, QStringLiteral("edit")).isEmpty();
  };
  road.theirs = [](const Json& row) {
    return row.value("status", Json()) == Json("signed") &&
           row.value("medications_json", Json()) == Json(rxLine("2 tablets").toStdString()) &&
           row.value("doctor_name", Json()) == Json("Dr Surgery") && row.value("notes", Json()).is_null();
  };
  return road;
}

SignRoad intakeRoad(const char* name, bool complete) {
  SignRoad road;
  road.name = name;
  road.table = "intake_forms";
  road.draft = [](ServiceRegistry& registry, const QString& patientId) {
    IntakeForm draft;
    draft.id = QStringLiteral("intake-signed-elsewhere");
    draft.patientId = patientId;
    draft.chiefComplaint = QStringLiteral("Loose filling");
    draft.allergies = QStringLiteral("Latex");
    draft.status = QStringLiteral("draft");
    draft.createdAt = DateTime::now().truncatedToSeconds();
    runTask(registry.get<IntakeFormRepository>().saveForm(draft));
    return draft.id;
  };
  road.open = [](AppHarness& app, const QString& patientId, const QString& id) -> QWidget* {
    if (!app.go(QStringLiteral("/patients/") + patientId + QStringLiteral("/intake"))) return nullptr;
    IntakeFormPage* list = app.pageAs<IntakeFormPage>();
    if (!list || !AppHarness::waitUntil([&] { return !list->loading() && list->rowOf(id); })) return nullptr;
    app.click(list->rowOf(id));
    IntakeEditorPage* editor = nullptr;
    AppHarness::waitUntil([&] { return (editor = app.pageAs<IntakeEditorPage>()) != nullptr; });
    return editor;
  };
  road.signThere = [](SigningDesk& desk, const QString& id) {
    const auto there = runTask(desk.intakes->getFormById(id));
    ASSERT_TRUE(there);
    IntakeForm done = *there;
    done.allergies = QStringLiteral("Latex, penicillin");
    done.status = QStringLiteral("completed");
    done.signerName = QStringLiteral("Sara Karimi");
    done.signedAt = DateTime::now().truncatedToSeconds();
    runTask(desk.intakes->saveIntakeEdit(done, *there));
  };
  road.signedHere = [](ServiceRegistry& registry, const QString& id) {
    const auto here = runTask(registry.get<IntakeFormRepository>().getFormById(id));
    return here && here->status == u"completed";
  };
  road.act = [complete](AppHarness& app, QWidget* editor) {
    auto* intake = static_cast<IntakeEditorPage*>(editor);
    app.click(intake->conditionChip(QStringLiteral("diabetes")));
    if (complete) {
      intake->signature()->startStroke({20, 20});
      intake->signature()->appendPoint({140, 60});
    }
    app.click(complete ? intake->completeButton() : intake->draftButton());
  };
  road.told = {
      QStringLiteral("This intake was completed and signed on another device, so your changes were not saved. To "
                     "update the answers, open it and start a new form from it."),
      QStringLiteral(u"این فرم پذیرش در دستگاه دیگری تکمیل و امضا شده است و تغییرهای شما ذخیره نشد. برای "
                     u"به‌روزرسانی پاسخ‌ها، آن را باز کنید و از روی آن فرم تازه‌ای بسازید.")};
  road.shown = [](AppHarness& app, const QString& id) {
    IntakeFormPage* list = app.pageAs<IntakeFormPage>();
    if (!list || !list->rowOf(id)) return false;
    // A completed intake opens read-only.
    app.click(list->rowOf(id));
    return AppHarness::waitUntil([&] { return app.pageAs<IntakeViewPage>() != nullptr; });
  };
  road.theirs = [](const Json& row) {
    return row.value("status", Json()) == Json("completed") &&
           row.value("allergies", Json()) == Json("Latex, penicillin") &&
           row.value("conditions_json", std::string()).find("diabetes") == std::string::npos;
  };
  return road;
}

std::vector<SignRoad> signRoads() {
  return {prescriptionRoad("PrescriptionSigned", true), prescriptionRoad("PrescriptionDraftSaved", false),
          intakeRoad("IntakeCompleted", true), intakeRoad("IntakeDraftSaved", false)};
}

class WholeAppSignedElsewhere : public ::testing::TestWithParam<SignRoad> {};

TEST_P(WholeAppSignedElsewhere, TheMemberIsToldAndShownTheSignedRecordAndNothingIsSentOverIt) {
  const SignRoad& road = GetParam();
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("dentist")));
  ASSERT_TRUE(app.waitForSplashDone());
  ServiceRegistry& registry = app.registry();
  SyncEngine& sync = registry.get<SyncEngine>();
  Patient patient;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const Patient& p : runTask(registry.get<PatientRepository>().getAllPatients()))
      if (p.status == u"active" && patient.id.isEmpty()) patient = p;
    return !patient.id.isEmpty();
  }));
  const QString table = QString::fromLatin1(road.table);
  const QString id = road.draft(registry, patient.id);
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    return app.backend().row(table, id).has_value();
  }));
  QTemporaryDir deskHome;
  const auto member = app.backend().addMember(app.demoClinicId(), QStringLiteral("surgery@clinic.test"),
                                              QStringLiteral("surgery-pass-1"), QStringLiteral("dentist"));
  SigningDesk desk(QDir(deskHome.path()).filePath(QStringLiteral("desk.db")), app.backend(), member);
  desk.sync();

  QWidget* editor = road.open(app, patient.id, id);
  ASSERT_TRUE(editor);
  // Signed on the other desk, and pulled here while the editor stays open.
  road.signThere(desk, id);
  desk.sync();
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    return road.signedHere(registry, id);
  }));
  ASSERT_EQ(app.page(), editor);

  clearNotices(editor);
  road.act(app, editor);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return road.told.contains(noticeText(app.appWindow())); }))
      << noticeText(app.appWindow()).toStdString();
  EXPECT_TRUE(AppHarness::waitUntil([&] { return app.page() != editor; })) << "the editor stayed on the draft";
  EXPECT_TRUE(AppHarness::waitUntil([&] { return road.shown(app, id); })) << "the signed record is not shown";

  runTask(sync.syncNow());
  const auto server = app.backend().row(table, id);
  ASSERT_TRUE(server);
  EXPECT_TRUE(road.theirs(*server)) << server->dump();
  desk.sync();
  EXPECT_TRUE(road.signedHere(registry, id));
}

INSTANTIATE_TEST_SUITE_P(Roads, WholeAppSignedElsewhere, ::testing::ValuesIn(signRoads()),
                         [](const ::testing::TestParamInfo<SignRoad>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qiv::test
