// The intake page's "Send pre-visit intake" over the real patient and
// household stores: hidden on this build's SMS channel and without the
// contact right; with an e-mail channel, who the link goes to (the demo and
// archived patients never, a patient without an address never, a minor
// through the household's head), the one notice each answer gives, and the
// call's body with the interface's language.

#include "support/chart_store_fixture.h"
#include "support/shown_notice.h"
#include "support/ui_test_helpers.h"

#include "core/errors/backend_errors.h"
#include "data/forms/intake_link_sender.h"
#include "data/forms/offline_intake_form_repository.h"
#include "data/patients/offline_family_repository.h"
#include "data/patients/offline_patient_repository.h"
#include "domain/forms/intake_link.h"
#include "presentation/features/intake/intake_form_page.h"
#include "uikit/components/icon_button.h"

#include <QTest>

namespace qiv::test {
namespace {

// Fixture that puts the intake page on real repositories seeded with seven patients and replaces
// only the network call. A test chooses the outcome through contactRight_, answerStatus_ and
// answerBody_, builds the page with open(), clicks through send(), then compares the notice and
// the recorded bodies_.
class IntakeLink : public ChartStoreFixture {
 protected:
  void SetUp() override {
    ChartStoreFixture::SetUp();
    // The role is written straight into the session, so its revision is bumped by hand. Both come
    // before the seeding below, which saves the household and the patients under this role.
    session_.role = UserRole::owner;
    session_.bumpRevision();
    intakes_ = std::make_unique<OfflineIntakeFormRepository>(*db_, *engine_, session_, *permissions_);
    patients_ = std::make_unique<OfflinePatientRepository>(*db_, *engine_, session_, *permissions_);
    families_ = std::make_unique<OfflineFamilyRepository>(*db_, *engine_, session_, *permissions_);
    Family household;
    household.id = QStringLiteral("family-1");
    // The household names its head by id before that patient is saved; "head" follows a few lines
    // down under the same id.
    household.headOfHouseholdPatientId = QStringLiteral("head");
    household.createdAt = DateTime::local(2024, 1, 1);
    runTask(families_->saveFamily(household));
    patient("adult", QStringLiteral("  sara@example.com "), DateTime::local(1990, 4, 2));
    patient("no-address", std::nullopt, DateTime::local(1990, 4, 2));
    patient("head", QStringLiteral("reza@example.com"), DateTime::local(1980, 1, 1), QStringLiteral("family-1"),
            QStringLiteral("Reza"), QStringLiteral("Karimi"));
    // Born in June 2016, this patient is 10 on the recipient test's fixed day, 1 December 2026,
    // and "grown-child", born in June 1999, is 27. Both share the household and lack an address,
    // so only age separates them.
    patient("minor", std::nullopt, DateTime::local(2016, 6, 1), QStringLiteral("family-1"));
    patient("grown-child", std::nullopt, DateTime::local(1999, 6, 1), QStringLiteral("family-1"));
    // This patient has an address, so a missing recipient comes from the archived status and not
    // from a missing e-mail.
    patient("archived", QStringLiteral("old@example.com"), DateTime::local(1970, 1, 1), std::nullopt, "Old", "Patient",
            PatientStatus::archived);
    // Active and with an address, like "adult": it is the id that makes this the demo patient.
    patient("demo-patient", QStringLiteral("demo@example.com"), DateTime::local(1990, 1, 1));
  }
  void TearDown() override {
    // The page holds raw pointers to the three repositories, so it goes first. The store is closed
    // while the repositories still exist, and the base fixture, which owns what they refer to, is
    // torn down last.
    page_.reset();
    closeStore();
    families_.reset();
    patients_.reset();
    intakes_.reset();
    ChartStoreFixture::TearDown();
  }
  void patient(const QString& id, std::optional<QString> email, const DateTime& born,
               std::optional<QString> family = std::nullopt, const QString& first = QStringLiteral("Sara"),
               const QString& last = QStringLiteral("Karimi"), const QString& status = PatientStatus::active) {
    Patient p;
    p.id = id;
    p.firstName = first;
    p.lastName = last;
    p.email = std::move(email);
    p.dateOfBirth = born;
    p.familyId = std::move(family);
    p.status = status;
    p.createdAt = DateTime::local(2024, 1, 1);
    runTask(patients_->savePatient(p, false));
  }
  // Each call replaces page_ and destroys the page before it, so a reference from an earlier
  // open() dangles after the next one. Set contactRight_ and the answer fields before the page
  // needs them.
  IntakeFormPage& open(const QString& patientId, PatientChannel channel = PatientChannel::email, bool fa = false) {
    IntakePageDeps deps;
    deps.intakes = intakes_.get();
    deps.permissions = permissions_.get();
    deps.patients = patients_.get();
    deps.families = families_.get();
    deps.channel = channel;
    // Reads the member at the time of the call, not a copy taken when the page is built.
    deps.mayContactPatients = [this] { return contactRight_; };
    // The strings come by value because a coroutine copies its parameters into its frame, where
    // they survive a suspension. The captured this lives in the closure instead, which is moved
    // into the page with its deps.
    deps.sendLink = [this](QString patientId, QString email, QString lang) -> QCoro::Task<IntakeLinkSent> {
      // Recorded before the answer is decided, so a call that fails leaves its body too. An empty
      // bodies_ therefore proves that no call was made.
      bodies_.push_back(intakeLinkBody(patientId, email, lang));
      // The page's flag is up while the call runs.
      flagDuringCall_ = page_ && page_->sending() && page_->sendButton()->busy();
      co_return co_await sendIntakeLink(
          [this](QString, Json) -> QCoro::Task<FunctionResponse> {
            // A status other than 200 becomes an exception carrying answerBody_; with 0 and
            // "connection refused" the same path plays a call that never got a reply.
            if (answerStatus_ != 200) throw FunctionCallException(answerStatus_, answerBody_);
            co_return FunctionResponse{200, Json()};
          },
          patientId, email, lang);
    };
    page_ = std::make_unique<IntakeFormPage>(patientId, std::move(deps));
    applyLook(page_.get(), fa, false);
    page_->resize(900, 700);
    // isVisible() is false for a child while its window is hidden, so the visibility checks need
    // the page shown.
    page_->show();
    return *page_;
  }
  // A click on the action, and the notice it ends with.
  QString send(IntakeFormPage& page) {
    const bool wasShowing = page.sendButton()->isVisible();
    EXPECT_TRUE(wasShowing);
    QTest::mouseClick(page.sendButton(), Qt::LeftButton);
    // The wait ends on the first non-empty notice, so the page must not show one already; the
    // tests open a new page for each send. Once the notice can be read, both busy signs must be
    // down.
    EXPECT_TRUE(waitUntil([&] { return !noticeText(&page).isEmpty(); }));
    EXPECT_FALSE(page.sending());
    EXPECT_FALSE(page.sendButton()->busy());
    return noticeText(&page);
  }

  std::unique_ptr<OfflineIntakeFormRepository> intakes_;
  std::unique_ptr<OfflinePatientRepository> patients_;
  std::unique_ptr<OfflineFamilyRepository> families_;
  // Declared after the repositories, so it is also destroyed before them, members being destroyed
  // in reverse order.
  std::unique_ptr<IntakeFormPage> page_;
  std::vector<Json> bodies_;
  bool contactRight_ = true;
  bool flagDuringCall_ = false;
  int answerStatus_ = 200;
  Json answerBody_;
};

TEST_F(IntakeLink, OfferedOnlyOnTheEmailChannelToAMemberWhoMayContactPatients) {
  struct Case {
    PatientChannel channel;
    bool contact;
    bool shown;
  };
  // Only the first row has both the e-mail channel and the contact right; each other row takes
  // away one of the two.
  const Case cases[] = {{PatientChannel::email, true, true},
                        {PatientChannel::email, false, false},
                        {PatientChannel::sms, true, false},
                        {PatientChannel::telegram, true, false}};
  for (const Case& c : cases) {
    contactRight_ = c.contact;
    // The same right goes to the rule here and to the page through contactRight_, so the two must
    // agree for each row.
    EXPECT_EQ(intakeLinkOffered(c.channel, c.contact), c.shown);
    IntakeFormPage& page = open(QStringLiteral("adult"), c.channel);
    EXPECT_EQ(page.sendButton()->isVisible(), c.shown) << int(c.channel) << " " << c.contact;
  }
  // This build's channel list makes SMS the active one: the action stays hidden.
  contactRight_ = true;
  IntakeFormPage& page = open(QStringLiteral("adult"), activePatientChannel(buildPatientChannels()));
  EXPECT_FALSE(page.sendButton()->isVisible());
}

TEST_F(IntakeLink, TheRecipientIsThePatientsOwnAddressOrAMinorsHeadOfHousehold) {
  // A fixed day keeps the patients' ages, and so who counts as a minor, independent of when the
  // test runs.
  const DateTime now = DateTime::local(2026, 12, 1, 9);
  struct Case {
    QString patient;
    PatientChannel channel;
    bool withFamilies;
    std::optional<QString> address;
    std::optional<QString> head;
  };
  // "adult" keeps the address on SMS too: the channel limits only the step to the head of
  // household, not the patient's own address.
  const Case cases[] = {
      {"adult", PatientChannel::email, true, "sara@example.com", std::nullopt},
      {"adult", PatientChannel::sms, true, "sara@example.com", std::nullopt},
      {"no-address", PatientChannel::email, true, std::nullopt, std::nullopt},
      {"minor", PatientChannel::email, true, "reza@example.com", "head"},
      // Without the household's store only the patient's own address counts.
      {"minor", PatientChannel::email, false, std::nullopt, std::nullopt},
      // On another channel the head never stands in.
      {"minor", PatientChannel::sms, true, std::nullopt, std::nullopt},
      {"grown-child", PatientChannel::email, true, std::nullopt, std::nullopt},
      {"archived", PatientChannel::email, true, std::nullopt, std::nullopt},
      {"demo-patient", PatientChannel::email, true, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // The result is dereferenced unchecked, so each id in the table must be one that SetUp()
    // saved.
    const Patient p = *runTask(patients_->getPatientById(c.patient));
    const auto recipient =
        runTask(intakeLinkRecipient(p, c.withFamilies ? families_.get() : nullptr, patients_.get(), c.channel, now));
    SCOPED_TRACE(c.patient.toStdString() + " " + std::to_string(int(c.channel)) + " " + std::to_string(c.withFamilies));
    // Has to be an ASSERT: once both sides agree and empty ones are skipped, *c.address below is
    // sure to hold a value.
    ASSERT_EQ(recipient.has_value(), c.address.has_value());
    if (!recipient) continue;
    EXPECT_EQ(recipient->address, *c.address) << "trimmed";
    EXPECT_EQ(recipient->head ? std::optional<QString>(recipient->head->id) : std::nullopt, c.head);
  }
}

TEST_F(IntakeLink, UnreachableOrAddresslessPatientsGetTheirNoticeAndNoCall) {
  // The channel defaults to e-mail, so the button is visible even for these patients; the refusal
  // comes after the click, as a notice.
  EXPECT_EQ(send(open(QStringLiteral("demo-patient"))), "This is the demo patient — nothing is sent to her.");
  EXPECT_EQ(send(open(QStringLiteral("archived"))), "This patient is archived — nothing is sent to them.");
  EXPECT_EQ(send(open(QStringLiteral("no-address"))), "No email on file for this patient");
  EXPECT_EQ(send(open(QStringLiteral("someone-gone"))), "No email on file for this patient")
      << "not found: no recipient";
  EXPECT_TRUE(bodies_.empty()) << "no call made";
}

TEST_F(IntakeLink, EachAnswerEndsInItsOneNotice) {
  struct Case {
    QString patient;
    int status;
    Json body;
    QString notice;
  };
  const Case cases[] = {
      {"adult", 200, Json(), "Intake link emailed to the patient"},
      {"minor", 200, Json(), QStringLiteral(u"Sent to \u2068Reza Karimi\u2069, head of household")},
      {"adult", 403, Json{{"error", " no_contact_permission "}},
       "You don't have permission to message patients. The owner can turn on Contact patients for you."},
      // The reply as the JSON text of an object reads the same.
      {"adult", 403, Json("{\"error\":\"no_contact_permission\"}"),
       "You don't have permission to message patients. The owner can turn on Contact patients for you."},
      {"adult", 400, Json{{"error", "recipient_not_patient"}}, "Couldn't send the intake link"},
      {"adult", 500, Json("oops"), "Couldn't send the intake link"},
      {"adult", 0, Json("connection refused"), "Couldn't send the intake link"},
  };
  for (const Case& c : cases) {
    answerStatus_ = c.status;
    answerBody_ = c.body;
    // Cleared for each case, or a true left by the case before would hide a call that ran without
    // the busy state.
    flagDuringCall_ = false;
    IntakeFormPage& page = open(c.patient);
    EXPECT_EQ(send(page), c.notice) << c.status << " " << c.body.dump();
    EXPECT_TRUE(flagDuringCall_) << "busy while the call runs";
  }
  ASSERT_FALSE(bodies_.empty());
  // bodies_ grows over the whole loop, so the first entry is from the first "adult" case and the
  // second from "minor", whose call carries the head's address.
  EXPECT_EQ(bodies_.front(), (Json{{"patientId", "adult"}, {"email", "sara@example.com"}, {"lang", "en"}}));
  EXPECT_EQ(bodies_[1].value("email", std::string()), "reza@example.com");
}

TEST_F(IntakeLink, TheLanguageIsTheStaffMembersInterfaceAndTheNoticeIsInIt) {
  // The last argument reaches the page through applyLook(), and the body's "lang" follows it: "fa"
  // here, "en" in the test above.
  IntakeFormPage& page = open(QStringLiteral("adult"), PatientChannel::email, true);
  EXPECT_EQ(send(page), QStringLiteral(u"پیوند فرم پذیرش برای بیمار ایمیل شد"));
  ASSERT_EQ(bodies_.size(), 1u);
  EXPECT_EQ(bodies_[0].value("lang", std::string()), "fa");
  EXPECT_EQ(page.sendButton()->toolTip(), QStringLiteral(u"ارسال فرم پیش از مراجعه"));
}

}  // namespace
}  // namespace qiv::test
