// A consent's pad and a clinic form open on one desk while another desk
// corrects what they say, or removes them, and this desk pulls it. The page
// follows the stored row: it shows the change, clears a signature drawn over
// what it said before and says so, and a signature given again, through the
// window's own hit testing, covers the corrected record. A removed record's
// page closes and says so; nothing of it comes back.

#include "data/consents/offline_consent_repository.h"
#include "data/forms/offline_form_submission_repository.h"
#include "data/imaging/radiograph_storage.h"
#include "presentation/features/consents/consent_page.h"
#include "presentation/features/forms/form_field_inputs.h"
#include "presentation/features/forms/form_fill_page.h"
#include "support/patient_fixture.h"
#include "support/qstring_printer.h"
#include "support/shown_notice.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/list_row.h"
#include "uikit/components/orvane_button.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/signature/signature_pad.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>

namespace qiv::test {
namespace {

// A device with the consent and form stores added, working on the same database, session and sync
// engine as its patients. In the tests below one such desk has the page open and the other belongs
// to the colleague who changes the record.
class FormsDesk : public PatientDevice {
 public:
  FormsDesk(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member, UserRole role)
      : PatientDevice(storePath, standIn, member, role) {
    consents = std::make_unique<OfflineConsentRepository>(*db, *engine, session, *permissions);
    forms = std::make_unique<OfflineFormSubmissionRepository>(*db, *engine, session, *permissions);
  }
  ~FormsDesk() override {
    // stop() comes first and the two stores next, all before the base destructor takes down what
    // they were built over.
    stop();
    forms.reset();
    consents.reset();
  }
  std::unique_ptr<OfflineConsentRepository> consents;
  std::unique_ptr<OfflineFormSubmissionRepository> forms;
};

// What the other desk does while this desk's page stands open.
enum class OtherDesk { corrects, retitles, removes };

// Two desks of one clinic, device_ with the page and front_ at the other end, meet only at
// standIn_. A change reaches the page by front_->sync() and then device_->sync(); in the other
// order the pull would find nothing new.
class ShownFormsPagesTest : public SyncedDeviceFixture<FormsDesk> {
 protected:
  void SetUp() override {
    SyncedDeviceFixture::SetUp();
    applyLook(nullptr, false, false);
    front_ = newDevice(QStringLiteral("front"),
                       standIn_->addMember(owner_.clinicId, QStringLiteral("front@clinic.test"),
                                           QStringLiteral("front-pass-1"), QStringLiteral("dentist")),
                       UserRole::dentist);
    Patient p;
    p.id = QStringLiteral("p1");
    p.firstName = QStringLiteral("Sara");
    p.lastName = QStringLiteral("Zand");
    p.createdAt = DateTime::utc(2025, 3, 1, 9, 0);
    runTask(front_->patients->savePatient(p, false));
  }
  void TearDown() override {
    // A test that stops at a failed ASSERT may leave a dialog open, which would still stand there
    // in the next test.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
    QApplication::processEvents();
    // Clears every PNG directly in the storage folder, so no picture from one test is there for
    // the next.
    for (const QString& path : QDir(RadiographStorage::folder()).entryList({"*.png"}, QDir::Files))
      QFile::remove(RadiographStorage::folder() + u'/' + path);
    front_.reset();
    SyncedDeviceFixture::TearDown();
  }
  // Whether the window's notice says this now; notices ahead of it are closed.
  static bool noticeShown(QWidget* w, const QString& text) {
    const QString shown = noticeText(w);
    if (shown == text) return true;
    // Closing the current notice lets a waiting one come up, which the next poll of waitUntil
    // reads. A call therefore has a side effect, and callers stop calling once it has said true.
    if (SnackBarHost* host = SnackBarHost::of(w->window()); host && host->current()) host->current()->close(false);
    return false;
  }
  // Presses, moves from x 50 to 220 in steps of ten, and releases. y zigzags through 40, 50, 60
  // and 70: x 70 gives 60 + 30 - 20 = 70, and x 80 gives 60 + 0 - 20 = 40. The moves are built by
  // hand so that they carry the left button as held.
  static void drawOn(SignaturePad* pad) {
    QTest::mousePress(pad, Qt::LeftButton, {}, QPoint(40, 60));
    for (int x = 50; x <= 220; x += 10) {
      QMouseEvent move(QEvent::MouseMove, QPointF(x, 60 + (x % 40) - 20), pad->mapToGlobal(QPointF(x, 60)),
                       Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(pad, &move);
    }
    QTest::mouseRelease(pad, Qt::LeftButton, {}, QPoint(220, 60));
  }
  std::unique_ptr<FormsDesk> front_;
};

// Each case runs the same path: save on front_, sync both desks, open the consent here, sign, let
// front_ change or delete it, sync again, and see what the page did. The signature drawn before
// the change must not end up on the record.
TEST_F(ShownFormsPagesTest, AConsentPadShowsAnotherDesksCorrectionOrRemovalBeforeAnythingIsSigned) {
  const QString before = QStringLiteral("Removal of tooth 38.");
  const QString after = QStringLiteral("Removal of teeth 38 and 48, with sedation.");
  const QString own = QStringLiteral(" The patient asked to keep the tooth.");
  const struct {
    const char* name;
    OtherDesk other;
    // The member's own rewording, made before the patient signs.
    bool rewords;
  } cases[] = {
      {"the text corrected", OtherDesk::corrects, false},
      {"the title changed while the member reworded the text", OtherDesk::retitles, true},
      {"removed", OtherDesk::removes, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const OtherDesk other = c.other;
    const Consent draft{.id = QStringLiteral("consent-%1").arg(++n),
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
    clickWhereShown(page.rowOf(draft.id));
    ASSERT_TRUE(waitUntil([&] { return page.signView() && page.signView()->isVisible(); }));
    // A QPointer turns null when the view is destroyed, which the removal case waits for; a plain
    // pointer would dangle there.
    QPointer<ConsentSignView> view = page.signView();
    ASSERT_EQ(view->textView()->text(), before);
    if (c.rewords) {
      clickWhereShown(view->editButton());
      ASSERT_TRUE(view->textEditor()->isVisible());
      view->textEditor()->moveCursor(QTextCursor::End);
      QTest::keyClicks(view->textEditor(), own);
    }
    drawOn(view->pad());
    ASSERT_FALSE(view->signature()->isEmpty());
    // What the pad has to show afterwards. Corrected: front_'s new text. Retitled: the member's
    // own wording, before + own, since front_ left the body as it was. The removed case leaves the
    // loop before this is used.
    const QString shownText = c.rewords ? before + own : other == OtherDesk::corrects ? after : before;
    const QString title =
        other == OtherDesk::retitles ? QStringLiteral("Extraction and sedation consent") : draft.title;

    if (other != OtherDesk::removes) {
      Consent corrected = draft;
      corrected.body = other == OtherDesk::corrects ? after : before;
      corrected.title = title;
      runTask(front_->consents->saveConsent(corrected, draft));
    } else {
      runTask(front_->consents->deleteConsent(draft.id));
    }
    front_->sync();
    device_->sync();

    if (other == OtherDesk::removes) {
      // Remembers that the notice was seen. The notice and the change of the page need not come in
      // the same poll, and once this is true noticeShown() is not called again, so it closes
      // nothing more.
      bool told = false;
      ASSERT_TRUE(waitUntil([&] {
        told = told || noticeShown(&page, "This consent was removed on another device. Nothing was signed.");
        return told && page.showsList() && !view;
      })) << "told: "
          << told;
      EXPECT_EQ(page.rowOf(draft.id), nullptr);
      // An empty queue shows that this desk has no consent write of its own waiting, so none can
      // bring the consent back at the next sync. The server keeps the row and marks it deleted.
      EXPECT_EQ(device_->queued(QStringLiteral("consents")).size(), 0u);
      EXPECT_EQ(standIn_->row(QStringLiteral("consents"), draft.id)->value("deleted", Json()), Json(true));
      continue;
    }
    // The pad shows the text as it stands, with the signature drawn over the
    // old one gone, and says so.
    bool told = false;
    ASSERT_TRUE(waitUntil([&] {
      told = told ||
             noticeShown(&page, other == OtherDesk::corrects
                                    ? "The text changed on another device. Show the patient the text as it stands now "
                                      "and sign again."
                                    : "The consent's title changed on another device. Show the patient the consent as "
                                      "it stands now and sign again.");
      return told && view && view->textView()->text() == shownText;
    })) << "told: "
        << told;
    EXPECT_TRUE(view->signature()->isEmpty()) << "a signature over the old text is not one over this text";

    // Signed again, through the window, the signature covers the correction.
    clearNotices(&page);
    drawOn(view->pad());
    clickWhereShown(view->saveButton());
    ASSERT_TRUE(waitUntil([&] {
      const auto& list = page.cubit().state().consents;
      return page.showsList() && list && !list->isEmpty() && list->first().isSigned();
    }));
    // The signed consent is on this desk only until this sync sends it to the server, where the
    // checks below read it.
    device_->sync();
    const std::optional<Json> server = standIn_->row(QStringLiteral("consents"), draft.id);
    ASSERT_TRUE(server);
    EXPECT_EQ(server->value("status", Json()), Json("signed"));
    // In the reworded case the record joins both desks' work: the body is the member's, the title
    // is front_'s "Extraction and sedation consent".
    EXPECT_EQ(server->value("body", Json()), Json(shownText.toStdString())) << "her own wording stands, as shown";
    EXPECT_EQ(server->value("title", Json()), Json(title.toStdString()));
  }
}

// Makes a required short text. Its key names both the answer in the stored JSON and the input box
// on the page, so fasting is found as text_fasting.
FormFieldDef shownQuestion(const char* key, const char* en, const char16_t* fa) {
  FormFieldDef f;
  f.key = QString::fromLatin1(key);
  f.type = FormFieldType::shortText;
  f.labelEn = QString::fromLatin1(en);
  f.labelFa = QString::fromUtf16(fa);
  f.required = true;
  return f;
}

// The two desks work on different questions of one draft: front_ corrects fasting while the member
// here fills in escort. The page must end up with both answers, or close if the draft was deleted.
TEST_F(ShownFormsPagesTest, AClinicFormBeingFilledShowsAnotherDesksAnswerOrRemovalAndAsksAgain) {
  FormTemplate tpl;
  tpl.id = QStringLiteral("builtin:sedation");
  tpl.code = QStringLiteral("sedation");
  tpl.titleEn = QStringLiteral("Sedation questions");
  tpl.titleFa = QStringLiteral(u"پرسش‌های آرام‌بخشی");
  tpl.requiresSignature = true;
  tpl.fields = {shownQuestion("fasting", "Fasting", u"ناشتایی"),
                shownQuestion("escort", "Who takes you home", u"همراه بازگشت")};
  // inputs and files are handed to the page as pointers, so they are declared outside the loop and
  // outlive every page made in it.
  const FormFieldInputs inputs =
      makeFormFieldInputs({[] { return QStringLiteral("$"); }, [] { return DateTime::now(); }});
  RadiographStorage files;
  int n = 0;
  for (const OtherDesk other : {OtherDesk::corrects, OtherDesk::removes}) {
    SCOPED_TRACE(other == OtherDesk::corrects ? "corrected" : "removed");
    const QString id = QStringLiteral("form-%1").arg(++n);
    runTask(front_->forms->saveSubmission(
        FormSubmission::fromTemplate(tpl, id, QStringLiteral("p1"), Json{{"fasting", "since 8 am"}},
                                     DateTime::utc(2025, 3, 4, 9, 0)),
        std::nullopt));
    front_->sync();
    device_->sync();

    // The desk resumes the stored draft, as the patient's forms page does.
    FormSubmission stored;
    for (const FormSubmission& s : runTask(device_->forms->getSubmissionsForPatient(QStringLiteral("p1"))))
      if (s.id == id) stored = s;
    ASSERT_EQ(stored.id, id);
    FormFillRequest request;
    // Both start as the same record, the one just read, since nothing has been edited on this page
    // yet.
    request.submission = stored;
    request.stored = stored;
    FormFillPageDeps deps;
    deps.fill = {device_->forms.get(), &files, nullptr, [] { return DateTime::utc(2025, 3, 4, 10, 30); }};
    deps.inputs = &inputs;
    FormFillPage page(std::move(request), std::move(deps));
    page.resize(900, 1400);
    page.show();
    settleEvents();
    QSignalSpy finished(&page, &FormFillPage::finished);
    auto* fasting = page.findChild<AppTextField*>(QStringLiteral("text_fasting"));
    auto* escort = page.findChild<AppTextField*>(QStringLiteral("text_escort"));
    ASSERT_TRUE(fasting && escort);
    ASSERT_EQ(fasting->lineEdit()->text(), "since 8 am");
    // The member answers a question of her own and the patient signs.
    escort->lineEdit()->setFocus();
    QTest::keyClicks(escort->lineEdit(), QStringLiteral("her sister"));
    QTest::keyClicks(page.signerField()->lineEdit(), QStringLiteral("Sara Zand"));
    // The click goes to the place in the window where the chip shows, so a chip scrolled out of
    // sight must be brought in first.
    page.scroller()->ensureWidgetVisible(page.relationChip(FormSignerRelation::self));
    clickWhereShown(page.relationChip(FormSignerRelation::self));
    drawOn(page.pad());
    ASSERT_FALSE(page.signature()->isEmpty());

    if (other == OtherDesk::corrects) {
      FormSubmission corrected;
      for (const FormSubmission& s : runTask(front_->forms->getSubmissionsForPatient(QStringLiteral("p1"))))
        if (s.id == id) corrected = s;
      // Copied before the answer changes, because the save takes the form as it was along with the
      // form as it is now.
      const FormSubmission shownThere = corrected;
      corrected.answers["fasting"] = "ate at 11 am";
      runTask(front_->forms->saveSubmission(corrected, shownThere));
    } else {
      runTask(front_->forms->deleteSubmission(id));
    }
    front_->sync();
    device_->sync();

    if (other == OtherDesk::removes) {
      bool told = false;
      ASSERT_TRUE(waitUntil([&] {
        told = told || noticeShown(&page, "This form was removed on another device, so your changes were not saved.");
        return told && finished.size() == 1;
      })) << "told: "
          << told;
      // finished carries false when the page closes over a removed form and true once the form is
      // completed. The empty queue means the member's typed answers were not left waiting to be
      // sent.
      EXPECT_EQ(finished.first().first(), QVariant(false));
      EXPECT_EQ(device_->queued(QStringLiteral("form_submissions")).size(), 0u);
      EXPECT_EQ(standIn_->row(QStringLiteral("form_submissions"), id)->value("deleted", Json()), Json(true));
      continue;
    }
    // The corrected answer shows in its box, her own answer stays, the
    // signature drawn over the old answers is gone, and the page says so.
    bool told = false;
    ASSERT_TRUE(waitUntil([&] {
      told = told || noticeShown(&page,
                                 "This form was changed on another device (Fasting). It now shows the form as it "
                                 "stands: check it with the patient and sign again.");
      return told && fasting->lineEdit()->text() == u"ate at 11 am";
    })) << "told: "
        << told;
    // front_'s change touched fasting only, so what the member typed in the other box has to
    // survive it.
    EXPECT_EQ(escort->lineEdit()->text(), "her sister");
    EXPECT_TRUE(page.signature()->isEmpty());

    // Signed again through the window, the form is completed over the correction.
    clearNotices(&page);
    page.scroller()->ensureWidgetVisible(page.pad());
    drawOn(page.pad());
    clickWhereShown(page.completeButton());
    // On a timeout the message helps tell why: the notice on show, the number of the blocking
    // reason or -1 for none, and whether there was an error.
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 1; }))
        << noticeText(&page).toStdString() << " blocked "
        << (page.cubit().state().blocked ? int(*page.cubit().state().blocked) : -1) << " error "
        << bool(page.cubit().state().error);
    EXPECT_EQ(finished.first().first(), QVariant(true));
    device_->sync();
    const std::optional<Json> server = standIn_->row(QStringLiteral("form_submissions"), id);
    ASSERT_TRUE(server);
    EXPECT_EQ(server->value("status", Json()), Json("completed"));
    // answers_json holds the answers as a string of JSON inside the row, hence the second parse.
    // Both desks' answers must be in it; a save of the whole set as either desk alone knew it
    // would lose one.
    const Json answers = Json::parse(server->value("answers_json", std::string("{}")));
    EXPECT_EQ(answers.value("fasting", Json()), Json("ate at 11 am")) << server->dump();
    EXPECT_EQ(answers.value("escort", Json()), Json("her sister")) << server->dump();
  }
}

}  // namespace
}  // namespace qiv::test
