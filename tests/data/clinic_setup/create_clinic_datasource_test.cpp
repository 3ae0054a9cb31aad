// Creating and joining a clinic through the backend's functions: the codes
// of every failure, against the local backend and its faults.
#include "data/clinic_setup/create_clinic_datasource.h"
#include "core/errors/backend_errors.h"
#include "core/utils/app_logger.h"
#include "support/backend/backend_fixture.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

class CreateClinicDatasourceTest : public BackendFixture {
 protected:
  BackendClient& newcomer() {
    const QString email = QStringLiteral("new%1@clinic.test").arg(++accounts_);
    standIn_->createUser(email, QStringLiteral("new-pass-12"), QStringLiteral("New"));
    BackendStandIn::Account a;
    a.email = email;
    a.password = QStringLiteral("new-pass-12");
    return signedInClient(a);
  }
  // Only CreateClinicException is turned into a code. Another exception leaves the helper and
  // fails the test, which holds create() to reporting its failures through that one type.
  QString createCode(CreateClinicDatasource& clinics, const QString& name = QStringLiteral("Rose")) {
    try {
      runTask(clinics.create(name, QStringLiteral("voze")));
      return QStringLiteral("ok");
    } catch (const CreateClinicException& e) {
      return e.code();
    }
  }
  // Unlike createCode, this also accepts exceptions of other kinds and names them "passed on". The
  // specific handler stands first so that a JoinClinicException keeps its code.
  QString joinCode(CreateClinicDatasource& clinics, const QString& code) {
    try {
      runTask(clinics.joinWithCode(code));
      return QStringLiteral("ok");
    } catch (const JoinClinicException& e) {
      return e.code();
    } catch (const std::exception&) {
      return QStringLiteral("passed on");
    }
  }
  int accounts_ = 0;
};

// A fault replaces the server's answer, so each row pairs a status and body with the code create()
// must give. The error text wins over the status: 400 with " rate_limited " is trimmed and reads
// like a bare 429. A 200 still fails as "error" unless clinic_id is a string with something in it.
TEST_F(CreateClinicDatasourceTest, CreateFailuresBecomeTheirCodes) {
  const struct {
    const char* what;
    std::optional<StandInFault> fault;
    const char* code;
  } cases[] = {
      {"created", std::nullopt, "ok"},
      {"429 without a body", StandInFault{.path = "/functions/v1/create-clinic", .status = 429}, "rate_limited"},
      {"400 naming the rate",
       StandInFault{.path = "/functions/v1/create-clinic", .status = 400, .body = Json{{"error", " rate_limited "}}},
       "rate_limited"},
      {"409", StandInFault{.path = "/functions/v1/create-clinic", .status = 409}, "already_in_clinic"},
      {"500", StandInFault{.path = "/functions/v1/create-clinic", .status = 500}, "error"},
      {"no clinic id", StandInFault{.path = "/functions/v1/create-clinic", .status = 200, .body = Json{{"ok", true}}},
       "error"},
      {"an empty clinic id",
       StandInFault{.path = "/functions/v1/create-clinic", .status = 200, .body = Json{{"clinic_id", ""}}}, "error"},
      {"a number for an id",
       StandInFault{.path = "/functions/v1/create-clinic",
                    .status = 200,
                    .body = Json{{"clinic_id", 7}, {"patient", "Sara Karimi"}}},
       "error"},
      {"connection dropped",
       StandInFault{.path = "/functions/v1/create-clinic", .times = -1, .action = StandInFault::Action::drop},
       "offline"},
  };
  for (const auto& c : cases) {
    // Faults outlive a case, so the last one is removed before the next is set. The "created" row
    // needs a server with none.
    standIn_->clearFaults();
    if (c.fault) standIn_->addFault(*c.fault);
    CreateClinicDatasource clinics(newcomer());
    EXPECT_EQ(createCode(clinics), QString::fromLatin1(c.code)) << c.what;
  }
  // The answer's values never reach the log: only its keys.
  const QString logged = AppLogger::recentLines().join(u'\n');
  EXPECT_TRUE(logged.contains(u"keys [clinic_id, patient]")) << logged.right(2000).toStdString();
  EXPECT_FALSE(logged.contains(u"Sara"));
  // The last row's drop has times -1 and would still be active, turning the owner's request into
  // "offline" before the server could refuse it.
  standIn_->clearFaults();
  CreateClinicDatasource owner(signedInClient(owner_));
  EXPECT_EQ(createCode(owner), u"already_in_clinic") << "the server's own refusal";
}

TEST_F(CreateClinicDatasourceTest, AServerThatNeverAnswersTimesOut) {
  standIn_->addFault(StandInFault{.path = "/functions/v1/create-clinic", .action = StandInFault::Action::noReply});
  // The short limit is passed in so the silent server costs the test 200 ms rather than the
  // default wait.
  CreateClinicDatasource clinics(newcomer(), std::chrono::milliseconds(200));
  EXPECT_EQ(createCode(clinics), u"timeout");
  // The code alone decides the kind of failure: a timeout and a refusal are expected ones, while
  // the general "error" maps to none.
  EXPECT_EQ(CreateClinicException(QStringLiteral("timeout")).expectedFailure(), ExpectedFailure::timedOut);
  EXPECT_EQ(CreateClinicException(QStringLiteral("rate_limited")).expectedFailure(), ExpectedFailure::refused);
  EXPECT_EQ(CreateClinicException(QStringLiteral("error")).expectedFailure(), std::nullopt);
}

TEST_F(CreateClinicDatasourceTest, JoinFailuresBecomeTheServersCodes) {
  // The server holds the bare eight characters, while the cases send them with the QIV prefix and
  // dashes.
  standIn_->addInvite(QStringLiteral("7K3M9PQ1"), owner_.clinicId, QStringLiteral("receptionist"));
  // The joining row stands last, so the rows before it run while the invite is still unused. A
  // code the server names is handed on even when the app has no meaning for it, as with
  // clinic_closed; a refusal naming none becomes "error".
  const struct {
    const char* what;
    std::optional<StandInFault> fault;
    const char* code;
    const char* typed;
  } cases[] = {
      {"a code nobody made", std::nullopt, "invalid_or_expired", "QIV-ZZZZ-9999"},
      {"a refusal without a code", StandInFault{.path = "/functions/v1/accept-invitation", .status = 403}, "error",
       "QIV-7K3M-9PQ1"},
      {"a refusal the app does not know",
       StandInFault{.path = "/functions/v1/accept-invitation", .status = 400, .body = Json{{"error", "clinic_closed"}}},
       "clinic_closed", "QIV-7K3M-9PQ1"},
      {"connection dropped",
       StandInFault{.path = "/functions/v1/accept-invitation", .times = -1, .action = StandInFault::Action::drop},
       "offline", "QIV-7K3M-9PQ1"},
      {"an answer without a clinic",
       StandInFault{.path = "/functions/v1/accept-invitation", .status = 200, .body = Json{{"ok", true}}}, "passed on",
       "QIV-7K3M-9PQ1"},
      {"joined, typed with Persian digits", std::nullopt, "ok", "QIV-۷K۳M-۹PQ۱"},
  };
  for (const auto& c : cases) {
    standIn_->clearFaults();
    if (c.fault) standIn_->addFault(*c.fault);
    CreateClinicDatasource clinics(newcomer());
    // The typed text holds Persian digits, which take several bytes each, so it is read as UTF-8;
    // Latin-1 would split them into other characters. Folding comes before the join, as
    // joinWithCode is given the folded form.
    EXPECT_EQ(joinCode(clinics, foldInviteCode(QString::fromUtf8(c.typed))), QString::fromLatin1(c.code)) << c.what;
  }
  EXPECT_EQ(JoinClinicException(QStringLiteral("already_member")).expectedFailure(), ExpectedFailure::refused);
  EXPECT_EQ(JoinClinicException(QStringLiteral("offline")).expectedFailure(), ExpectedFailure::offline);
  // An unknown server code survives as text but counts as no expected failure.
  EXPECT_EQ(JoinClinicException(QStringLiteral("clinic_closed")).expectedFailure(), std::nullopt);
  // Folding trims the ends, raises the letters and turns ۷ and ۳ into 7 and 3, leaving the dashes
  // in place.
  EXPECT_EQ(foldInviteCode(QStringLiteral("  qiv-۷k۳m-9pq1 ")), u"QIV-7K3M-9PQ1");
}

// The server founds the clinic (or admits the newcomer) and the connection
// closes before its answer; the network layer sends the request again. The
// step is taken once and reads as done: the resend is not refused as a
// member who already has a clinic, or as a code already used.
TEST_F(CreateClinicDatasourceTest, AStepWhoseAnswerWasLostIsDoneOnce) {
  standIn_->addInvite(QStringLiteral("7K3M9PQ1"), owner_.clinicId, QStringLiteral("receptionist"));
  for (const char* function : {"create-clinic", "accept-invitation"}) {
    SCOPED_TRACE(function);
    const QString path = QStringLiteral("/functions/v1/") + QString::fromLatin1(function);
    standIn_->clearFaults();
    // The fault is left at its default count, so it spoils the first answer and lets the resend
    // through.
    standIn_->addFault(StandInFault{.path = path, .action = StandInFault::Action::applyThenDrop});
    // Both counts are taken inside the loop, after earlier passes have added to them, so the
    // checks below measure this pass alone.
    const int clinicsBefore = int(standIn_->rows(QStringLiteral("clinics")).size());
    const int sent = standIn_->requestCount(path);
    CreateClinicDatasource clinics(newcomer());
    // Comparing through string_view compares the text; two plain char pointers would compare
    // addresses.
    const bool create = function == std::string_view("create-clinic");
    EXPECT_EQ(create ? createCode(clinics) : joinCode(clinics, QStringLiteral("QIV-7K3M-9PQ1")), u"ok");
    EXPECT_EQ(standIn_->requestCount(path), sent + 2) << "sent again";
    // Two requests arrived, yet creating adds one clinic, not two, and joining adds none.
    EXPECT_EQ(int(standIn_->rows(QStringLiteral("clinics")).size()), clinicsBefore + (create ? 1 : 0));
  }
}

}  // namespace
}  // namespace qiv::test
