// The prescriptions page and the orphaned-drafts page over the real stores,
// driven by events: who sees which actions, signing from a card, and the
// drafts left by staff whose access ended.

#include "data/patients/offline_patient_repository.h"
#include "presentation/features/prescription/orphaned_rx_drafts_page.h"
#include "presentation/features/prescription/prescription_card.h"
#include "presentation/features/prescription/prescription_page.h"
#include "presentation/features/prescription/rx_dialogs.h"
#include "presentation/features/prescription/rx_sign_dialog.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/rx_device_fixture.h"
#include "support/store_work_back.h"
#include "support/test_gate.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/feedback/error_view.h"
#include "uikit/fields/text_editing_controller.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/lists/record_list_view.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QTest>
#include "core/errors/app_exception.h"

namespace qiv::test {
namespace {

// The defaults describe a dentist: may write and sign, inside the scope, with no provider name,
// for a patient who is not pregnant. Tests lean on this through page({}). The rows below fill the
// fields by position, so {true, false, true, {}} reads as writes, does not sign, outside the
// scope, no name; a new field belongs at the end, with a default.
struct PageMember {
  bool chartWrite = true;
  bool sign = true;
  bool outsideScope = false;
  std::optional<QString> providerName;
  bool pregnant = false;
};

// Turns a member into the rules a page asks. The closures copy the member, because the rules live
// on in the page after the caller's PageMember is gone; changing the member later does not change
// a page already built.
RxRules pageRules(const PageMember& m) {
  RxRules r;
  r.chartWrite = [m] { return m.chartWrite; };
  r.sign = [m] { return m.sign; };
  // A QCoro task starts running at the call and this body awaits nothing, so the answer is ready
  // as soon as the task is returned. nullopt means the scope does not refuse.
  r.chartScopeRefusal = [m](QString) -> QCoro::Task<std::optional<DoctorScopeRefused>> {
    if (m.outsideScope) co_return DoctorScopeRefused();
    co_return std::nullopt;
  };
  // The id here and the list below both hang on providerName, so a member has prov-1 in both or in
  // neither.
  r.providerId = [m]() -> std::optional<QString> {
    return m.providerName ? std::optional(QStringLiteral("prov-1")) : std::nullopt;
  };
  r.providers = [m]() -> QCoro::Task<QList<Provider>> {
    QList<Provider> out;
    if (m.providerName) out.append(Provider{.id = QStringLiteral("prov-1"), .name = *m.providerName});
    co_return out;
  };
  // Differs from the "Dr Draft" that store() writes, so a name seen in the sign dialog tells which
  // source it came from.
  r.clinicDoctorName = [] { return QStringLiteral("Dr Clinic"); };
  r.safety = [m](QString, bool) -> QCoro::Task<RxPatientSafety> {
    RxPatientSafety s;
    s.pregnant = m.pregnant;
    co_return s;
  };
  return r;
}

// Counts the sign dialogs on screen and returns the last one found, or null when there is none, so
// the result can serve as a wait condition. Hidden dialogs are skipped, since a closed one may
// still be among the top-level widgets. The count starts again from zero at each call.
RxSignDialog* shownSignDialogs(int* count) {
  RxSignDialog* last = nullptr;
  *count = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<RxSignDialog*>(w); d && d->isVisible()) {
      ++*count;
      last = d;
    }
  return last;
}

// The painted action buttons of a card.
bool offers(const PrescriptionPage* page, const char* id, const char* action) {
  // The buttons are painted, so there is no widget to look up: an empty rectangle is the sign that
  // an action is not offered. Wait for the card's own rectangle before expecting false here.
  return !page->actionRect(QString::fromLatin1(id), QString::fromLatin1(action)).isEmpty();
}
// Returns void because ASSERT_FALSE needs it. A failure leaves this helper without clicking, but
// the calling test goes on to its next line.
void tapAction(PrescriptionPage* page, const char* id, const char* action) {
  const QRect button = page->actionRect(QString::fromLatin1(id), QString::fromLatin1(action));
  ASSERT_FALSE(button.isEmpty()) << id << " " << action;
  // An item view takes its mouse events on the viewport, so the click is sent there and not to the
  // list itself.
  QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, button.center());
}

// Adds one patient, p1, and page and draft helpers to the device fixture. The pages get plain
// pointers to the repositories held here, so a page has to be gone before TearDown; as a local of
// the test body it is.
class PrescriptionPagesTest : public RxStoreFixture {
 protected:
  void SetUp() override {
    RxStoreFixture::SetUp();
    // The look is shared by the whole application. English and light are set again here, so that
    // the texts compared below do not depend on what an earlier test left.
    applyLook(nullptr, false, false);
    patients_ = std::make_unique<OfflinePatientRepository>(*device_->db, *device_->engine, device_->session,
                                                           *device_->permissions);
    Patient p;
    p.id = QStringLiteral("p1");
    p.firstName = QStringLiteral("Sara");
    p.lastName = QStringLiteral("Ahmadi");
    // Born on 1 January of last year, the patient is one year old on whatever day the test runs:
    // just turned one on 1 January, still one on 31 December. The caption check counts on "1 yr".
    p.dateOfBirth = DateTime::local(QDate::currentDate().year() - 1, 1, 1);
    p.createdAt = DateTime::now();
    runTask(patients_->savePatient(p, false));
  }
  void TearDown() override {
    // Released before the base fixture tears down, because the repository was built on the
    // device's database, engine and permissions.
    patients_.reset();
    RxStoreFixture::TearDown();
  }

  // Opens the page for p1 and waits until the progress is gone and the title is filled. The wait
  // does not cover the cards, so tests wait for those themselves. It is an EXPECT since a function
  // that returns a value cannot use ASSERT; after a timeout the test still gets the page.
  std::unique_ptr<PrescriptionPage> page(const PageMember& m) {
    PrescriptionPageDeps deps;
    deps.prescriptions = device_->prescriptions.get();
    deps.patients = patients_.get();
    deps.rules = pageRules(m);
    auto shown = std::make_unique<PrescriptionPage>(QStringLiteral("p1"), deps);
    shown->resize(900, 700);
    shown->show();
    EXPECT_TRUE(
        waitUntil([&] { return !shown->showsProgress() && !shown->titleLine().isEmpty(); }, std::chrono::seconds(5)));
    return shown;
  }

  // Saves a prescription for p1 and returns once the save has ended. The medications are passed as
  // raw JSON, which lets a test store a blank name. Without an author createdBy stays unset; the
  // orphaned-drafts tests pass one.
  void store(const char* id, const char* meds, const char* status = "draft", const char* author = nullptr) {
    Prescription p;
    p.id = QString::fromUtf8(id);
    p.patientId = QStringLiteral("p1");
    p.date = DateTime::utc(2025, 3, 1);
    p.medicationsJson = QString::fromUtf8(meds);
    p.doctorName = QStringLiteral("Dr Draft");
    p.status = QString::fromUtf8(status);
    if (author) p.createdBy = QString::fromUtf8(author);
    runTask(device_->prescriptions->savePrescription(p));
  }

  std::unique_ptr<OfflinePatientRepository> patients_;
};

TEST_F(PrescriptionPagesTest, WhoSeesWhichActions) {
  store("draft", R"([{"name":"Ibuprofen"}])");
  store("signed", R"([{"name":"Naproxen"}])", "signed");
  // The last four fields are what the page should show. The notice is for someone who may write
  // but is outside the scope: the third case expects it, while the fourth, also outside the scope
  // but without the right to write, does not.
  struct Case {
    const char* name;
    PageMember member;
    bool notice, newShown, edit, sign;
  };
  const Case cases[] = {
      {"a dentist", {true, true, false, {}}, false, true, true, true},
      {"an assistant of the patient's dentist", {true, false, false, {}}, false, true, true, false},
      {"an assistant outside the scope", {true, false, true, {}}, true, false, false, false},
      {"a member with neither right", {false, false, true, {}}, false, false, false, false},
  };
  for (const Case& c : cases) {
    auto p = page(c.member);
    // The scope's answer reaches the page through a task, so a card on screen is not enough.
    // Waiting for viewOnly to match keeps the checks below from reading the page before that
    // answer is in.
    ASSERT_TRUE(waitUntil(
        [&] { return !p->cardRect(QStringLiteral("draft")).isEmpty() && p->viewOnly() == c.member.outsideScope; },
        std::chrono::seconds(5)))
        << c.name;
    EXPECT_EQ(p->readOnlyNotice()->isVisibleTo(p.get()), c.notice) << c.name;
    EXPECT_EQ(p->newButton()->isVisibleTo(p.get()), c.newShown) << c.name;
    EXPECT_TRUE(offers(p.get(), "draft", "print")) << c.name;
    EXPECT_EQ(offers(p.get(), "draft", "edit"), c.edit) << c.name;
    // Delete goes with edit, so one expected value serves both.
    EXPECT_EQ(offers(p.get(), "draft", "delete"), c.edit) << c.name;
    EXPECT_EQ(offers(p.get(), "draft", "sign"), c.sign) << c.name;
    // A signed script only prints.
    EXPECT_TRUE(offers(p.get(), "signed", "print")) << c.name;
    EXPECT_FALSE(offers(p.get(), "signed", "edit")) << c.name;
    EXPECT_FALSE(offers(p.get(), "signed", "sign")) << c.name;
  }
  auto dentist = page({true, true, false, {}, true});
  EXPECT_EQ(dentist->titleLine(), QStringLiteral("Sara Ahmadi"));
  // The pregnancy comes from the safety task, which page() does not wait for, and the caption
  // compared next includes it.
  ASSERT_TRUE(waitUntil([&] { return dentist->pregnant(); }, std::chrono::seconds(5)));
  EXPECT_EQ(dentist->captionLine(), QStringLiteral("Prescriptions · 1 yr · Pregnant"));
  // The first callback puts a look on the page, the second names the texts to expect in it. The
  // patient's name is stored data and stays as it is in both languages; the button's label is
  // translated.
  shootAndCheckEveryLook(
      QStringLiteral("prescription"), QStringLiteral("rx_page_cards"), dentist.get(),
      [&](bool fa, bool dark) { applyLook(dentist.get(), fa, dark); },
      [](bool fa) {
        return QStringList{QStringLiteral("Sara Ahmadi"),
                           fa ? QStringLiteral("نسخهٔ جدید") : QStringLiteral("New prescription")};
      });
  // In Persian the painted cards speak Persian, their buttons from the other edge.
  applyLook(dentist.get(), true, false);
  ASSERT_TRUE(
      waitUntil([&] { return dentist->tileFor(QStringLiteral("draft"))->texts().status == u"پیش‌نویس"; },
                std::chrono::seconds(5)));
  ASSERT_TRUE(waitUntil([&] { return offers(dentist.get(), "draft", "sign"); }, std::chrono::seconds(5)));
  const QRect card = dentist->cardRect(QStringLiteral("draft"));
  // The layout is mirrored in Persian, so Sign, at the end of the row, lies left of the card's
  // middle.
  EXPECT_LT(dentist->actionRect(QStringLiteral("draft"), QStringLiteral("sign")).center().x(), card.center().x());
  // Puts the application's look back to English and light.
  applyLook(nullptr, false, false);
}

TEST_F(PrescriptionPagesTest, ACardIsAsTallAsItsLinesAndKeepsItsButtonsInside) {
  store("one", R"([{"name":"Ibuprofen"}])");
  store("three",
        R"([{"name":"Ibuprofen","dose":"1 tablet","frequency":"Three times daily"},{"name":"Naproxen"},)"
        R"({"name":"Paracetamol with a very long name that wraps onto another line of the card at this width"}])");
  auto p = page({});
  ASSERT_TRUE(waitUntil(
      [&] { return !p->cardRect(QStringLiteral("three")).isEmpty() && !p->cardRect(QStringLiteral("one")).isEmpty(); },
      std::chrono::seconds(5)));
  // Both rectangles are taken after the wait has seen both cards, as an empty one would make the
  // height and overlap checks meaningless.
  const QRect one = p->cardRect(QStringLiteral("one")), three = p->cardRect(QStringLiteral("three"));
  EXPECT_GT(three.height(), one.height() + 60) << "three lines, one wrapped";
  EXPECT_FALSE(one.intersects(three)) << "cards never overlap";
  // The default member may write and sign, so four actions are expected on each draft.
  // QRect::contains is false for a null rectangle, so a button that is missing fails here too, not
  // just one that sticks out.
  for (const char* id : {"one", "three"})
    for (const char* action : {"print", "edit", "delete", "sign"})
      EXPECT_TRUE(p->cardRect(QString::fromLatin1(id))
                      .contains(p->actionRect(QString::fromLatin1(id), QString::fromLatin1(action))))
          << id << " " << action;
  // A narrow window breaks the actions onto another row, inside the card still.
  p->resize(420, 700);
  // The resize has to reach the card before its buttons are measured; a card narrower than 400 px
  // shows that the 420 px layout is in place.
  ASSERT_TRUE(waitUntil([&] { return p->cardRect(QStringLiteral("one")).width() < 400; }, std::chrono::seconds(5)));
  const QRect print = p->actionRect(QStringLiteral("one"), QStringLiteral("print"));
  const QRect sign = p->actionRect(QStringLiteral("one"), QStringLiteral("sign"));
  // QRect::bottom() is the last pixel row inside the rectangle. If Sign starts at 100 and is 32
  // high, its bottom is 131 and Print passes from 132 on, which means a row of its own.
  EXPECT_GT(print.top(), sign.bottom()) << "the row broke: the first actions go under, Sign stays at the end";
  EXPECT_TRUE(p->cardRect(QStringLiteral("one")).contains(print));
}

TEST_F(PrescriptionPagesTest, SigningFromACard) {
  // A name made of spaces counts as no medication, which is what the first check relies on.
  store("blank", R"([{"name":"  "}])");
  store("draft", R"([{"name":"Ibuprofen"}])");
  auto p = page({});
  ASSERT_TRUE(waitUntil([&] { return !p->cardRect(QStringLiteral("draft")).isEmpty(); }, std::chrono::seconds(5)));
  // Nothing named to sign: told, and no dialog.
  waitFor(p->signDraft(*runTask(device_->prescriptions->getPrescriptionById(QStringLiteral("blank")))));
  int shown = 0;
  // signDraft has been waited for to its end, so a count of zero means that no dialog came, not
  // that it is still on its way.
  shownSignDialogs(&shown);
  EXPECT_EQ(shown, 0);
  EXPECT_EQ(SnackBarHost::of(p->window())->current()->request().message,
            QStringLiteral("Add at least one medication."));

  // Two taps on Sign open one dialog; cancelling frees the draft again.
  tapAction(p.get(), "draft", "sign");
  // Sent straight after the first tap, without waiting for its dialog, so it arrives while the
  // first signing is still under way.
  tapAction(p.get(), "draft", "sign");
  RxSignDialog* dialog = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (dialog = shownSignDialogs(&shown)) != nullptr; }, std::chrono::seconds(5)));
  ASSERT_TRUE(waitForStoreWorkBack(*device_->db));  // the second tap's work has ended
  // Counted again because the wait above ends at the first dialog; a second one could have opened
  // until the second tap's work was over.
  shownSignDialogs(&shown);
  EXPECT_EQ(shown, 1);
  // No provider name of the signer's own: the prescriber can be changed, from the draft's.
  ASSERT_TRUE(dialog->prescriberField());
  EXPECT_EQ(dialog->prescriberText()->text(), QStringLiteral("Dr Draft"));
  QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
  // The dialog must be off the screen before the next tap, or the wait after that tap could pick
  // up the cancelled one.
  ASSERT_TRUE(waitUntil([&] { return !shownSignDialogs(&shown); }, std::chrono::seconds(5)));
  EXPECT_EQ(runTask(device_->prescriptions->getPrescriptionById(QStringLiteral("draft")))->status,
            QStringLiteral("draft"));
  // Opening a dialog once more proves that the cancel released the draft, which had turned away
  // the second tap.
  tapAction(p.get(), "draft", "sign");
  ASSERT_TRUE(waitUntil([&] { return (dialog = shownSignDialogs(&shown)) != nullptr; }, std::chrono::seconds(5)));
  dialog->prescriberText()->setText(QStringLiteral("Dr Typed"));
  QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
  // Signing goes on after the click, so the stored row is read again and again until its status
  // changes. The store is asked, not the page, because the saved status is what counts.
  ASSERT_TRUE(waitUntil(
      [&] {
        return runTask(device_->prescriptions->getPrescriptionById(QStringLiteral("draft")))->status == u"signed";
      },
      std::chrono::seconds(5)));
  const auto signedRx = runTask(device_->prescriptions->getPrescriptionById(QStringLiteral("draft")));
  EXPECT_EQ(signedRx->doctorName, QStringLiteral("Dr Typed"));
  // Nothing to acknowledge: the lines stay as they were.
  EXPECT_EQ(signedRx->medicationsJson, QStringLiteral(R"([{"name":"Ibuprofen"}])"));

  // A signer who is a provider signs under her own name, fixed.
  store("second", R"([{"name":"Paracetamol"}])");
  // A second page for the same patient, with a member who has a provider name; the first page
  // stays open beside it.
  auto own = page({true, true, false, QStringLiteral("Dr Own")});
  ASSERT_TRUE(waitUntil([&] { return !own->cardRect(QStringLiteral("second")).isEmpty(); }, std::chrono::seconds(5)));
  tapAction(own.get(), "second", "sign");
  ASSERT_TRUE(waitUntil([&] { return (dialog = shownSignDialogs(&shown)) != nullptr; }, std::chrono::seconds(5)));
  EXPECT_FALSE(dialog->prescriberField());
  // The text is there even without a field to edit it, so the name that will be signed can be read
  // the same way in both cases.
  EXPECT_EQ(dialog->prescriberText()->text(), QStringLiteral("Dr Own"));
  // Closes the dialog without signing, so that it is not left open when the test ends.
  dialog->reject();
}

TEST_F(PrescriptionPagesTest, DeletingADraftAsksFirst) {
  store("draft", R"([{"name":"Ibuprofen"}])");
  auto p = page({});
  ASSERT_TRUE(waitUntil([&] { return !p->cardRect(QStringLiteral("draft")).isEmpty(); }, std::chrono::seconds(5)));
  tapAction(p.get(), "draft", "delete");
  // The question opens some time after the tap, so it is looked up afresh at each try and checked
  // for null before its visibility is read.
  ASSERT_TRUE(waitUntil([] { return openRxQuestion() && openRxQuestion()->isVisible(); }, std::chrono::seconds(5)));
  // The buttons are found by object name, which does not change with the language as a label
  // would.
  QTest::mouseClick(openRxQuestion()->findChild<OrvaneButton*>(QStringLiteral("cancel")), Qt::LeftButton);
  // The cancelled question has to be gone before the next tap; otherwise the wait for the second
  // question could find the first.
  ASSERT_TRUE(waitUntil([] { return !openRxQuestion(); }, std::chrono::seconds(5)));
  EXPECT_TRUE(runTask(device_->prescriptions->getPrescriptionById(QStringLiteral("draft"))));
  tapAction(p.get(), "draft", "delete");
  ASSERT_TRUE(waitUntil([] { return openRxQuestion() && openRxQuestion()->isVisible(); }, std::chrono::seconds(5)));
  QTest::mouseClick(openRxQuestion()->findChild<OrvaneButton*>(QStringLiteral("delete")), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return p->bloc()->state().prescriptions.isEmpty(); }, std::chrono::seconds(5)));
  // The list may empty a turn before the notice shows: wait for the notice itself.
  ASSERT_TRUE(waitUntil(
      [&] {
        // current() may still be null here, so it is tested before the message is read.
        const auto* shown = SnackBarHost::of(p->window())->current();
        return shown && shown->request().message == u"Draft deleted.";
      },
      std::chrono::seconds(5)));
  EXPECT_TRUE(p->emptyState()->isVisibleTo(p.get()));
  // The default member may write, so the empty page offers a button as well as its text.
  EXPECT_TRUE(p->emptyState()->primaryButton());
}

TEST_F(PrescriptionPagesTest, TheOrphanedDraftsPageFollowsTheScopeAndTheSigningRight) {
  const QString clinic = device_->session.clinicId;
  // Makes u-here an active member of the clinic. The draft stored below is by u-gone, for whom
  // this test adds no membership, and that draft is the one the page should list.
  device_->exec(QStringLiteral("INSERT INTO clinic_members (id, clinic_id, user_id, role, status, updated_at) VALUES "
                               "('m1', ?, 'u-here', 'dentist', 'active', 1)"),
                {clinic});
  // The appointment ties p1 to prov-1. The scope functions below are asked with provider ids: one
  // that admits prov-1 lets the draft through, one that looks for prov-9 does not.
  device_->exec(QStringLiteral("INSERT INTO appointments (id, patient_id, start_time, end_time, operatory_id, "
                               "provider_id, clinic_id, created_at, updated_at) VALUES ('a1', 'p1', 1, 2, 'o1', "
                               "'prov-1', ?, 1, 1)"),
                {clinic});
  store("left", R"([{"name":"Ibuprofen"}])", "draft", "u-gone");
  // Builds the page for a member and a scope. An empty scope function puts no limit on what is
  // listed, as the reader below shows.
  const auto make = [&](PageMember m, std::function<bool(const QStringList&)> scope) {
    OrphanedRxDraftsDeps deps;
    // The page gets a factory and not a source. The clinic id is copied into it, because the
    // closure outlives this call.
    deps.source = [this, clinic] {
      return std::make_unique<OrphanedRxDraftsSource>(*device_->db, [clinic] { return clinic; });
    };
    deps.prescriptions = device_->prescriptions.get();
    deps.rules = pageRules(m);
    deps.scopeAdmits = std::move(scope);
    auto page = std::make_unique<OrphanedRxDraftsPage>(deps);
    page->resize(800, 600);
    page->show();
    // shown() has no value until the first load is done, which tells "nothing to list" from "not
    // loaded yet". Without this wait the empty list expected for the first member would prove
    // nothing.
    EXPECT_TRUE(waitUntil([&] { return page->shown().has_value(); }, std::chrono::seconds(5)));
    return page;
  };
  // A scoped member whose dentists are others does not see it.
  auto others = make({true, false, false, {}}, [](const QStringList& ids) { return ids.contains(u"prov-9"); });
  EXPECT_TRUE(others->shown()->isEmpty());
  EXPECT_TRUE(others->emptyState()->isVisibleTo(others.get()));
  // A member who does not sign reads it, with the notice, and cannot act.
  auto reader = make({true, false, false, {}}, {});
  ASSERT_EQ(reader->shown()->size(), 1);
  EXPECT_FALSE(reader->actionsOffered());
  EXPECT_TRUE(reader->notSignerNotice()->isVisibleTo(reader.get()));
  EXPECT_EQ(reader->shownIds(), QStringList{QStringLiteral("left")});
  EXPECT_TRUE(reader->deleteRect(QStringLiteral("left")).isNull());
  // The third text of a card is its medications. U+2068 and U+2069 isolate the text's direction,
  // so a Latin name keeps its order inside a Persian line. value(2) gives an empty string if the
  // text is missing, so the check fails instead of reading past the end.
  EXPECT_EQ(reader->shownTexts(QStringLiteral("left")).value(2), QStringLiteral("\u2068Ibuprofen\u2069"));
  // A signer deletes it; a second tap while asking opens no second question.
  auto signer = make({}, [](const QStringList& ids) { return ids.contains(u"prov-1"); });
  ASSERT_EQ(signer->shown()->size(), 1);
  ASSERT_TRUE(signer->cardRect(QStringLiteral("left")).contains(signer->deleteRect(QStringLiteral("left"))));
  // The painted button asks; a second tap while asking opens no second question.
  QTest::mouseClick(signer->list()->viewport(), Qt::LeftButton, {},
                    signer->deleteRect(QStringLiteral("left")).center());
  // Calls remove() directly and before waiting, so it comes in while the first question may not be
  // on screen yet.
  auto second = signer->remove(QStringLiteral("left"));
  ASSERT_TRUE(waitUntil([] { return openRxQuestion() && openRxQuestion()->isVisible(); }, std::chrono::seconds(5)));
  int questions = 0;
  // openRxQuestion() gives back one question at most, so a second one would go unseen; the
  // top-level widgets are counted by object name instead.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == u"rxQuestion" && w->isVisible()) ++questions;
  EXPECT_EQ(questions, 1);
  QTest::mouseClick(openRxQuestion()->findChild<OrvaneButton*>(QStringLiteral("delete")), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return signer->shown()->isEmpty(); }, std::chrono::seconds(5)));
  // The list emptied on the page; this checks that the draft has left the store as well.
  EXPECT_FALSE(runTask(device_->prescriptions->getPrescriptionById(QStringLiteral("left"))));
}

TEST_F(PrescriptionPagesTest, AnOrphanedDraftsMedicationsStopAtTwoLinesCutShort) {
  const QString clinic = device_->session.clinicId;
  device_->exec(QStringLiteral("INSERT INTO clinic_members (id, clinic_id, user_id, role, status, updated_at) VALUES "
                               "('m1', ?, 'u-here', 'dentist', 'active', 1)"),
                {clinic});
  QStringList meds;
  // Numbers 0 to 15. The checks below look for number 0 on the first line and for the absence of
  // number 15 on the last.
  for (int i = 0; i < 16; ++i) meds << QStringLiteral(R"({"name":"Medicine number %1"})").arg(i);
  // The UTF-8 bytes are a temporary that lives until the end of this statement, long enough
  // because store() copies them and finishes its save before it returns.
  store("long", ("[" + meds.join(u',') + "]").toUtf8().constData(), "draft", "u-gone");
  store("short", R"([{"name":"Ibuprofen"}])", "draft", "u-gone");
  OrphanedRxDraftsDeps deps;
  deps.source = [this, clinic] {
    return std::make_unique<OrphanedRxDraftsSource>(*device_->db, [clinic] { return clinic; });
  };
  deps.prescriptions = device_->prescriptions.get();
  deps.rules = pageRules({});
  OrphanedRxDraftsPage page(deps);
  // Sixteen names do not fit on two lines at this width, so the cut is certain to happen.
  page.resize(520, 600);
  page.show();
  ASSERT_TRUE(waitUntil([&] { return page.shownIds().size() == 2; }, std::chrono::seconds(5)));
  const QStringList cut = page.shownTexts(QStringLiteral("long")).value(2).split(u'\n');
  // An ASSERT, because the next checks index both lines and a shorter list has to stop the test
  // first.
  ASSERT_EQ(cut.size(), 2) << cut.join(u'|').toStdString();
  EXPECT_TRUE(cut[0].contains(u"Medicine number 0")) << cut[0].toStdString();
  // The ellipsis shows that the text was cut, and the missing last name that the cut dropped
  // something.
  EXPECT_TRUE(cut[1].contains(u'\u2026') && !cut[1].contains(u"Medicine number 15")) << cut[1].toStdString();
  EXPECT_EQ(page.shownTexts(QStringLiteral("short")).value(2), QStringLiteral("\u2068Ibuprofen\u2069"));
  // Every card is as tall as the others, its delete button inside it.
  EXPECT_EQ(page.cardRect(QStringLiteral("long")).height(), page.cardRect(QStringLiteral("short")).height());
  EXPECT_TRUE(page.cardRect(QStringLiteral("long")).contains(page.deleteRect(QStringLiteral("long"))));
  // The texts are worked out when first painted: in Persian the cards speak Persian, not what they first said.
  EXPECT_TRUE(page.shownTexts(QStringLiteral("short")).value(1).contains(u"Prepared by"));
  applyLook(&page, true, false);
  ASSERT_TRUE(
      waitUntil([&] { return page.shownTexts(QStringLiteral("short")).value(1).contains(u"تهیه‌کننده"); },
                std::chrono::seconds(5)))
      << page.shownTexts(QStringLiteral("short")).value(1).toStdString();
  applyLook(nullptr, false, false);
}

}  // namespace
}  // namespace qiv::test

namespace qiv::test {
namespace {

// The page is built by hand here because page() sets no print function. The print below counts its
// calls and then waits at the gate, so the first print can be held open while a second is asked
// for.
TEST_F(PrescriptionPagesTest, APrintWhileTheFirstIsBuildingDoesNothing) {
  store("draft", R"([{"name":"Ibuprofen"}])");
  PrescriptionPageDeps deps;
  deps.prescriptions = device_->prescriptions.get();
  deps.patients = patients_.get();
  deps.rules = pageRules({});
  TestGate gate;  // holds the print until the test lets it finish
  int prints = 0;
  bool failNext = false;
  // Captures by reference, so the gate, the counter and the flag are declared before the page and
  // outlive it.
  deps.print = [&](Prescription, bool) -> QCoro::Task<> {
    // Counted before the wait, so a print that is held at the gate has already been counted.
    ++prints;
    // Thrown inside the coroutine, the exception reaches the page when it awaits the task. It
    // comes ahead of the gate, so the failing print does not need the gate opened a second time.
    if (failNext) throw AppException(QStringLiteral("no printer"));
    co_await qCoro(&gate, &TestGate::opened);
  };
  PrescriptionPage page(QStringLiteral("p1"), deps);
  page.resize(900, 700);
  page.show();
  ASSERT_TRUE(waitUntil([&] { return offers(&page, "draft", "print"); }, std::chrono::seconds(5)));
  tapAction(&page, "draft", "print");
  ASSERT_TRUE(waitUntil([&] { return page.printing(QStringLiteral("draft")); }, std::chrono::seconds(5)));
  const Prescription p = *runTask(device_->prescriptions->getPrescriptionById(QStringLiteral("draft")));
  // Returns although the gate is still shut: the second request is dropped, not queued behind the
  // first. The count of one confirms it.
  waitFor(page.exportPdf(p));
  EXPECT_EQ(prints, 1);
  gate.open();
  // The draft has to be free again before the next print, or that one would be dropped as well and
  // the failure not reached.
  ASSERT_TRUE(waitUntil([&] { return !page.printing(QStringLiteral("draft")); }, std::chrono::seconds(5)));
  // A failed print is told, and the button is free again.
  failNext = true;
  waitFor(page.exportPdf(p));
  EXPECT_EQ(prints, 2);
  EXPECT_EQ(SnackBarHost::of(page.window())->current()->request().message, QStringLiteral("Export failed"));
  EXPECT_FALSE(page.printing(QStringLiteral("draft")));
}

}  // namespace
}  // namespace qiv::test
