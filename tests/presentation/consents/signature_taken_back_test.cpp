// The signer is told, on the screen she signed on. Two desks over the local
// backend: the front desk corrects a draft (a dose, a consent's text) and
// syncs; the signing desk, before its next pull, signs the draft from its
// page as it holds it. When the signature goes up it is refused, and the page
// tells the signer it was not kept and shows the draft as it now stands, to
// be signed again over what is shown.

#include "data/consents/offline_consent_repository.h"
#include "data/prescriptions/offline_prescription_repository.h"
#include "presentation/features/consents/consent_page.h"
#include "presentation/features/prescription/prescription_page.h"
#include "presentation/features/prescription/rx_sign_dialog.h"
#include "support/patient_fixture.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/list_row.h"
#include "uikit/components/orvane_button.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/lists/record_list_view.h"
#include "uikit/signature/signature_pad.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTest>

namespace qiv::test {
namespace {

// A patient device with prescription and consent repositories on top. Both desks are of this type,
// so each has its own store and session over the same backend.
class SignDesk : public PatientDevice {
 public:
  SignDesk(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member, UserRole role)
      : PatientDevice(storePath, standIn, member, role) {
    // The session is given its provider flag and rights before the repositories are built over it.
    // The capability map is edited in place, so the revision is raised by hand afterwards.
    session.isProvider = true;
    for (const char* right : {"clinicalChartWrite", "rxSign", "patientRecordsWrite"})
      session.capabilities.insert(QString::fromLatin1(right), true);
    session.bumpRevision();
    prescriptions = std::make_unique<OfflinePrescriptionRepository>(*db, *engine, session);
    consents = std::make_unique<OfflineConsentRepository>(*db, *engine, session, *permissions);
  }
  // stop() runs while both repositories still exist. They then go in reverse order of
  // construction, ahead of the inherited database and engine they were built on.
  ~SignDesk() override {
    stop();
    consents.reset();
    prescriptions.reset();
  }
  // The device owns the repositories and pages get raw pointers to them. A page must therefore be
  // gone before its device, which holds here because pages are locals of the test body and devices
  // go in TearDown.
  std::unique_ptr<OfflinePrescriptionRepository> prescriptions;
  std::unique_ptr<OfflineConsentRepository> consents;
};

// device_ from the base fixture is the signing desk and front_ is the desk that makes the
// corrections.
class SignatureTakenBackTest : public SyncedDeviceFixture<SignDesk> {
 protected:
  void SetUp() override {
    SyncedDeviceFixture::SetUp();
    applyLook(nullptr, false, false);
    // The second member joins the owner's clinic, so what one desk sends up is there for the other
    // to pull.
    const auto member = standIn_->addMember(owner_.clinicId, QStringLiteral("front@clinic.test"),
                                            QStringLiteral("front-pass-1"), QStringLiteral("dentist"));
    front_ = newDevice(QStringLiteral("front"), member, UserRole::dentist);
    Patient p;
    p.id = QStringLiteral("p1");
    p.firstName = QStringLiteral("Sara");
    p.lastName = QStringLiteral("Zand");
    p.phoneNumber = QStringLiteral("09120000001");
    p.createdAt = DateTime::utc(2025, 3, 1, 9, 0);
    // The patient is saved at the front desk alone. The first front_->sync() in a test sends her
    // up, and the device_->sync() after it brings her to the signing desk.
    runTask(front_->patients->savePatient(p, false));
  }
  // Dialogs left open by a failed assertion are rejected and pending events run while the devices
  // still exist. front_ then goes before the base fixture takes down the backend it talks to.
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
    QApplication::processEvents();
    front_.reset();
    SyncedDeviceFixture::TearDown();
  }
  // Whether the window's notice says this now; notices ahead of it are closed.
  static bool noticeShown(QWidget* w, const QString& text) {
    // One look, meant to be polled. It has a side effect: a notice with another text is closed so
    // that the next can come forward, and the call returns false. The text must match exactly. No
    // host, or no current notice, is simply "not yet".
    SnackBarHost* host = SnackBarHost::of(w->window());
    if (!host || !host->current()) return false;
    if (host->current()->request().message == text) return true;
    host->current()->close(false);
    return false;
  }
  std::unique_ptr<SignDesk> front_;
};

// Builds the one-medicine list both for saving and for the expected value, so the stored text must
// come back character for character. The dose is inserted as it is, without JSON escaping, so it
// must hold no quotes or backslashes.
QString lines(const char* dose) {
  return QStringLiteral(R"([{"name":"Amoxicillin 500 mg","dose":"%1"}])").arg(QLatin1String(dose));
}

TEST_F(SignatureTakenBackTest, APrescriptionSignedOverAnotherDesksCorrectionIsShownAsTheDraftItNowIs) {
  Prescription draft;
  draft.id = QStringLiteral("rx-1");
  draft.patientId = QStringLiteral("p1");
  draft.date = DateTime::utc(2025, 3, 4, 9, 0);
  draft.medicationsJson = lines("1 capsule");
  draft.doctorName = QStringLiteral("Dr Front");
  draft.status = QStringLiteral("draft");
  runTask(front_->prescriptions->savePrescription(draft));
  // The order matters: the front desk sends the draft up before the signing desk pulls, or the
  // page below would have no row to sign.
  front_->sync();
  device_->sync();

  PrescriptionPageDeps deps;
  deps.prescriptions = device_->prescriptions.get();
  deps.patients = device_->patients.get();
  // Rights, safety, scope and provider questions get fixed, permissive or empty answers, so that
  // the other desk's correction is what decides the signature's fate.
  deps.rules.chartWrite = [] { return true; };
  deps.rules.sign = [] { return true; };
  deps.rules.clinicDoctorName = [] { return QStringLiteral("Dr Clinic"); };
  deps.rules.safety = [](QString, bool) -> QCoro::Task<RxPatientSafety> { co_return RxPatientSafety{}; };
  deps.rules.chartScopeRefusal = [](QString) -> QCoro::Task<std::optional<DoctorScopeRefused>> {
    co_return std::nullopt;
  };
  deps.rules.providerId = []() -> std::optional<QString> { return std::nullopt; };
  deps.rules.providers = []() -> QCoro::Task<QList<Provider>> { co_return QList<Provider>{}; };
  PrescriptionPage page(QStringLiteral("p1"), deps);
  page.resize(900, 700);
  page.show();
  // The page loads its list asynchronously. The rectangle stays empty until the row with its sign
  // action is there, and clicking earlier would hit nothing.
  ASSERT_TRUE(waitUntil([&] { return !page.actionRect(draft.id, QStringLiteral("sign")).isEmpty(); }));

  // The front desk corrects the dose, and it is on the server before this
  // desk, which has not pulled it, signs.
  Prescription corrected = *runTask(front_->prescriptions->getPrescriptionById(draft.id));
  // The edit is saved together with the prescription as it was opened, so this copy has to be
  // taken before the dose changes; afterwards both would read "2 capsules".
  const Prescription opened = corrected;
  corrected.medicationsJson = lines("2 capsules");
  runTask(front_->prescriptions->savePrescriptionEdit(corrected, opened));
  // From here the server holds "2 capsules" while the signing desk still holds and shows "1
  // capsule". Without this sync the signature would meet no correction and there would be nothing
  // to refuse.
  front_->sync();
  // The action is an area within the list and not a widget of its own, so the click goes to the
  // viewport at the centre of that area.
  const QRect sign = page.actionRect(draft.id, QStringLiteral("sign"));
  QTest::mouseClick(page.list()->viewport(), Qt::LeftButton, {}, sign.center());
  // The page does not hand out its dialog, so it is looked for among the application's visible
  // top-level windows until it appears.
  RxSignDialog* dialog = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<RxSignDialog*>(w); d && d->isVisible()) dialog = d;
    return dialog != nullptr;
  }));
  QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
  // The signature is first kept locally: the row reads "signed" before any sync, and that is the
  // state the refusal has to undo.
  ASSERT_TRUE(waitUntil([&] {
    const auto& list = page.bloc()->state().prescriptions;
    return list.size() == 1 && list.first().status == u"signed";
  }));

  device_->sync();
  const QString told = QStringLiteral(
      "A signature was not kept: the prescription changed on another device before it reached the clinic. It is a "
      "draft again, as it now stands: review it and sign again.");
  // The notice and the reloaded list may arrive in either order, and the notice may be gone again
  // by the time the list is right. Once seen it stays counted: told on the first poll and draft on
  // the third still passes.
  bool toldShown = false;
  ASSERT_TRUE(waitUntil([&] {
    toldShown = toldShown || noticeShown(&page, told);
    const auto& list = page.bloc()->state().prescriptions;
    return toldShown && list.size() == 1 && list.first().status == u"draft";
  })) << "told: "
      << toldShown;
  EXPECT_EQ(page.bloc()->state().prescriptions.first().medicationsJson, lines("2 capsules"));
  EXPECT_FALSE(page.actionRect(draft.id, QStringLiteral("sign")).isEmpty()) << "to be signed again";
  // The server's own row is checked too, since the page could show a draft while the signature had
  // been stored there.
  EXPECT_EQ(standIn_->row(QStringLiteral("prescriptions"), draft.id)->value("status", Json()), Json("draft"));
}

// Presses at (60, 90), makes twenty moves to x = 260 and releases there. The height is 90 + x % 40
// - 20, so x = 70 gives 100 and x = 80 gives 70: a zigzag with real extent, not a dot or a flat
// line.
void drawSignature(SignaturePad* pad) {
  QTest::mousePress(pad, Qt::LeftButton, {}, QPoint(60, 90));
  for (int x = 70; x <= 260; x += 10) {
    // The move is built by hand so that it carries the left button as held down, which makes it
    // part of a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(x, 90 + (x % 40) - 20), pad->mapToGlobal(QPointF(x, 90)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pad, &move);
  }
  QTest::mouseRelease(pad, Qt::LeftButton, {}, QPoint(260, 90));
}

TEST_F(SignatureTakenBackTest, AConsentSignedOverTextAnotherDeskChangedIsShownWithTheTextAsItNowStands) {
  const QString before = QStringLiteral("Removal of tooth 38.");
  const QString after = QStringLiteral("Removal of teeth 38 and 48, with sedation.");
  Consent draft{.id = QStringLiteral("consent-1"),
                .patientId = QStringLiteral("p1"),
                .type = ConsentType::treatment,
                .title = QStringLiteral("Extraction consent"),
                .body = before,
                .status = QStringLiteral("draft"),
                .createdAt = DateTime::utc(2025, 3, 4, 9, 0)};
  // The second argument is the consent as it stood before the change. A new one has none, while
  // later saves pass the draft.
  runTask(front_->consents->saveConsent(draft, std::nullopt));
  front_->sync();
  device_->sync();

  ConsentDeps deps;
  deps.repository = device_->consents.get();
  deps.patients = device_->patients.get();
  // The clock is fixed, so the signing time does not depend on when the test runs.
  deps.now = [] { return DateTime::utc(2025, 3, 4, 10, 30); };
  ConsentPage page(QStringLiteral("p1"), std::move(deps));
  page.resize(1000, 760);
  page.show();
  ASSERT_TRUE(waitUntil([&] { return page.rowOf(draft.id) != nullptr; }));
  QTest::mouseClick(page.rowOf(draft.id), Qt::LeftButton);
  // The sign view may not exist yet, so the pointer is tested before its visibility.
  ASSERT_TRUE(waitUntil([&] { return page.signView() && page.signView()->isVisible(); }));
  ConsentSignView* view = page.signView();
  EXPECT_EQ(view->textView()->text(), before) << "the draft's own text is the one signed";

  // The front desk rewrites the text; this desk has not pulled it, and the
  // patient signs what she was shown.
  Consent rewritten = draft;
  // draft itself stays untouched because it is passed below as the earlier version. The open sign
  // view still shows the old text, as its desk has not pulled.
  rewritten.body = after;
  runTask(front_->consents->saveConsent(rewritten, draft));
  front_->sync();
  drawSignature(view->pad());
  view->saveButton()->click();
  // The page is back at its list and the consent is signed locally, over the old text. The list is
  // optional until loaded, so it is tested before it is read.
  ASSERT_TRUE(waitUntil([&] {
    const auto& list = page.cubit().state().consents;
    return page.showsList() && list && list->size() == 1 && list->first().isSigned();
  }));

  // This sync takes the signature up to a server whose text has changed meanwhile, and brings back
  // the draft with the new text.
  device_->sync();
  const QString told = QStringLiteral(
      "A signature was not kept: the consent's text changed on another device before it reached the clinic. Show the "
      "patient the text as it stands now and sign again.");
  bool toldShown = false;
  ASSERT_TRUE(waitUntil([&] {
    toldShown = toldShown || noticeShown(&page, told);
    const auto& list = page.cubit().state().consents;
    return toldShown && list && list->size() == 1 && !list->first().isSigned();
  })) << "told: "
      << toldShown;
  EXPECT_EQ(page.cubit().state().consents->first().body, after);
  // Opened again, it is the text as it stands that the patient signs.
  QTest::mouseClick(page.rowOf(draft.id), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return page.signView() && page.signView()->isVisible(); }));
  EXPECT_EQ(page.signView()->textView()->text(), after);
  // Checked as well as the page: the row must still be a draft and carry the front desk's text,
  // untouched by the refused signature.
  const std::optional<Json> server = standIn_->row(QStringLiteral("consents"), draft.id);
  ASSERT_TRUE(server);
  EXPECT_EQ(server->value("status", Json()), Json("draft"));
  EXPECT_EQ(server->value("body", Json()), Json(after.toStdString()));
}

// The other desk's patient signs the same draft first, over a text it
// corrected. Whether this desk pulled that before its own "Sign & save", or
// only after its signature went up, the member is told the consent was
// signed elsewhere and is shown it as it was signed there: never a "try
// again" that can never succeed, never a second signature the server
// refuses without a word.
TEST_F(SignatureTakenBackTest, AConsentSignedFirstOnAnotherDeskIsShownAsSignedThereAndTold) {
  // The two orders in which the other desk's signature can become known here: before this desk
  // saves its own, or only once its own has gone up.
  enum class Pulled { whileThePadIsOpen, afterSigning };
  const struct {
    const char* name;
    Pulled pulled;
  } cases[] = {
      {"pulled while the pad is open", Pulled::whileThePadIsOpen},
      {"pulled only after this desk's signature went up", Pulled::afterSigning},
  };
  const QString before = QStringLiteral("Removal of tooth 38.");
  const QString after = QStringLiteral("Removal of teeth 38 and 48, with sedation.");
  const QString toldOpen = QStringLiteral("This consent was signed on another device. It is shown as it was signed.");
  const QString toldAfter = QStringLiteral(
      "A signature was not kept: the consent had been signed on another device first. It is shown as it was signed "
      "there.");
  // Both cases run over the same stores, so each gets its own id, consent-1 and then consent-2.
  // With one id the second case would begin on a consent already signed.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Consent draft{.id = QStringLiteral("consent-%1").arg(++n),
                  .patientId = QStringLiteral("p1"),
                  .type = ConsentType::treatment,
                  .title = QStringLiteral("Extraction consent"),
                  .body = before,
                  .status = QStringLiteral("draft"),
                  .createdAt = DateTime::utc(2025, 3, 4, 9, 0)};
    runTask(front_->consents->saveConsent(draft, std::nullopt));
    front_->sync();
    device_->sync();

    ConsentDeps deps;
    deps.repository = device_->consents.get();
    deps.patients = device_->patients.get();
    deps.now = [] { return DateTime::utc(2025, 3, 4, 10, 30); };
    ConsentPage page(QStringLiteral("p1"), std::move(deps));
    page.resize(1000, 760);
    page.show();
    ASSERT_TRUE(waitUntil([&] { return page.rowOf(draft.id) != nullptr; }));
    QTest::mouseClick(page.rowOf(draft.id), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page.signView() && page.signView()->isVisible(); }));
    ConsentSignView* view = page.signView();
    // The strokes are drawn but not saved, so both cases start from a signature in progress on the
    // old text.
    drawSignature(view->pad());

    // At the front desk the patient signs the corrected text first.
    Consent signedThere = draft;
    // The corrected text and the signature are saved in one step, timed at 10:20, ten minutes
    // before this desk's fixed clock.
    signedThere.body = after;
    signedThere.status = QStringLiteral("signed");
    signedThere.signedAt = DateTime::utc(2025, 3, 4, 10, 20);
    signedThere.signerName = QStringLiteral("Sara Zand");
    runTask(front_->consents->saveConsent(signedThere, draft));
    front_->sync();

    // In this case the save button is never clicked: the pull alone has to make the page leave the
    // pad and show the signed consent.
    if (c.pulled == Pulled::whileThePadIsOpen) device_->sync();
    else {
      // Here the signature is first stored locally over the old text, and the page returns to its
      // list. The sync then sends it up, too late, and it is refused.
      view->saveButton()->click();
      ASSERT_TRUE(waitUntil([&] { return page.showsList(); }));
      device_->sync();
    }
    const bool open = c.pulled == Pulled::whileThePadIsOpen;
    bool toldShown = false;
    // The two cases expect different wording. With the pad open, the signed consent must also have
    // taken its place on screen; after signing, the notice is enough here and the list is checked
    // below.
    ASSERT_TRUE(waitUntil([&] {
      toldShown = toldShown || noticeShown(&page, open ? toldOpen : toldAfter);
      return toldShown && (!open || (page.consentView() && page.consentView()->isVisible()));
    })) << "told: "
        << toldShown;
    const auto& list = page.cubit().state().consents;
    // The row may settle after the notice, so this waits too. It is found by id because in the
    // second case the list can also hold the first case's consent, and a list not yet loaded
    // counts as empty.
    ASSERT_TRUE(waitUntil([&] {
      for (const Consent& shown : list.value_or(QList<Consent>{}))
        if (shown.id == draft.id) return shown.isSigned() && shown.body == after;
      return false;
    }));
    const std::optional<Json> server = standIn_->row(QStringLiteral("consents"), draft.id);
    ASSERT_TRUE(server);
    EXPECT_EQ(server->value("status", Json()), Json("signed"));
    // The body tells which signature stands: this desk signed over the old text, so the corrected
    // one shows that the first signature was not overwritten.
    EXPECT_EQ(server->value("body", Json()), Json(after.toStdString()));
    EXPECT_EQ(server->value("signer_name", Json()), Json("Sara Zand"));
  }
}

}  // namespace
}  // namespace qiv::test
