// The local backend's first-run functions as a client meets them: an account
// without a clinic founds one, or joins one with an invite code.

#include "support/backend/local_backend.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>

namespace qiv::test {
namespace {

// Posts requests to the local backend over HTTP as a client would, then checks both the answers
// and the rows the backend stored. The fixture starts a fresh backend for each test and seeds one
// clinic; a test then makes an account, signs it in for a token and posts with that token.
// Requests all pass through call, which packs status and body into this struct. Order matters: an
// account must exist before its token can be fetched, and an invite must be added before its code
// can be accepted.
struct OnboardingAnswer {
  int status = 0;
  Json json;
  // Gives an empty string when the answer carries no "error" key, so a success compares unequal to
  // any error name. The body must be a JSON object: value() throws on anything else, including a
  // body that did not parse.
  QString error() const { return QString::fromStdString(json.value("error", std::string())); }
};

// A clinic "Lotus" with its owner and a dentist who is a provider, and
// accounts that belong to no clinic yet.
class OnboardingBackend : public ::testing::Test {
 protected:
  OnboardingBackend() : backend_(dir_.path() + QStringLiteral("/standin")) {
    // Throws because GoogleTest's ASSERT macros cannot be used in a constructor; the exception
    // fails the test before its body runs.
    if (!backend_.start()) throw std::runtime_error("backend did not start");
    owner_ = backend_.seedClinic(QStringLiteral("Lotus"), QStringLiteral("owner@lotus.test"),
                                 QStringLiteral("owner-pass-1"));
    dentist_ = backend_.addMember(owner_.clinicId, QStringLiteral("dentist@lotus.test"),
                                  QStringLiteral("dentist-pass-1"), QStringLiteral("dentist"));
    // The invites in the tests name this provider by its id, "prov-1". The row needs the clinic's
    // id, so it comes after seedClinic.
    backend_.putRow(QStringLiteral("providers"), Json{{"id", "prov-1"},
                                                      {"clinic_id", owner_.clinicId},
                                                      {"name", "Dr Rahimi"},
                                                      {"updated_at", "2025-01-01T08:00:00.000Z"},
                                                      {"deleted", false}});
  }

  // Returns the user id, which memberOf takes. The address is built from the name, and
  // newcomerToken rebuilds the same one, so a test needs to remember only the name; the password
  // here must stay equal to kPassword.
  QString newcomer(const QString& name) {
    const QString email = name + QStringLiteral("@new.test");
    return backend_.createUser(email, QStringLiteral("newcomer-pass-1"), name);
  }
  // Signs in with no bearer token, since this call is what obtains one. A refusal throws, because
  // a function that returns a value cannot use ASSERT.
  QString tokenOf(const QString& email, const QString& password) {
    const OnboardingAnswer a =
        call(QStringLiteral("/auth/v1/token?grant_type=password"), {}, Json{{"email", email}, {"password", password}});
    if (a.status != 200) throw std::runtime_error("sign-in failed");
    return QString::fromStdString(a.json.value("access_token", std::string()));
  }
  QString newcomerToken(const QString& name) { return tokenOf(name + QStringLiteral("@new.test"), kPassword); }

  OnboardingAnswer call(const QString& path, const QString& token, const Json& body) {
    // The path is joined as text before the URL is parsed, so a "?grant_type=password" in it
    // becomes a query rather than part of the path.
    QNetworkRequest request(QUrl(backend_.baseUrl().toString() + path));
    request.setRawHeader("apikey", backend_.anonKey().toLatin1());
    // An empty token leaves the header out altogether, which is how the tests act as a client that
    // is not signed in.
    if (!token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    QNetworkReply* reply = network_.post(request, QByteArray::fromStdString(body.dump()));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // If the reply has already finished, its signal will not come again and the loop would wait
    // forever, hence the check before exec.
    if (!reply->isFinished()) loop.exec();
    const QByteArray bytes = reply->readAll();
    // Refusals such as 409 carry a body too, so it is read whatever the status. With no HTTP
    // response at all the status is 0, and the final false makes the parser return a discarded
    // value instead of throwing on bad JSON.
    OnboardingAnswer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                            Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false)};
    // Qt leaves deleting the reply to the caller; the bytes were copied out above, so the answer
    // does not depend on it.
    reply->deleteLater();
    return answer;
  }
  OnboardingAnswer accept(const QString& token, const Json& body) {
    return call(QStringLiteral("/functions/v1/accept-invitation"), token, body);
  }
  OnboardingAnswer create(const QString& token, const QString& name) {
    return call(QStringLiteral("/functions/v1/create-clinic"), token, Json{{"name", name}, {"region", "voze"}});
  }
  // Returns a copy of the first row for this user, or nothing if there is none. It is a snapshot:
  // call it again after a request that may change the membership.
  std::optional<Json> memberOf(const QString& userId) const {
    for (const Json& row : backend_.rows(QStringLiteral("clinic_members")))
      if (QString::fromStdString(row.value("user_id", std::string())) == userId) return row;
    return std::nullopt;
  }

  static inline const QString kPassword = QStringLiteral("newcomer-pass-1");
  // Declared before backend_ because members are built in this order and the backend's path lies
  // inside the directory. Destruction runs in reverse, so the directory is removed last.
  QTemporaryDir dir_;
  BackendStandIn backend_;
  QNetworkAccessManager network_;
  BackendStandIn::Account owner_, dentist_;
};

TEST_F(OnboardingBackend, AnAccountWithoutAClinicFoundsOneAndIsItsOwner) {
  const QString user = newcomer(QStringLiteral("nika"));
  const QString token = newcomerToken(QStringLiteral("nika"));
  // A name of spaces alone counts as no name. The refusal must leave the account without a clinic,
  // or the creation below would fail.
  EXPECT_EQ(create(token, QStringLiteral("   ")).error(), u"bad_request");
  EXPECT_EQ(create({}, QStringLiteral("Nika Dental")).status, 401);

  const OnboardingAnswer made = create(token, QStringLiteral("  Nika Dental "));
  ASSERT_EQ(made.status, 200) << made.json.dump();
  const QString clinicId = QString::fromStdString(made.json.value("clinic_id", std::string()));
  ASSERT_FALSE(clinicId.isEmpty());
  const auto member = memberOf(user);
  ASSERT_TRUE(member);
  EXPECT_EQ(member->value("clinic_id", std::string()), clinicId.toStdString());
  EXPECT_EQ(member->value("role", std::string()), "owner");
  // The fallback is the opposite of what is expected, so a missing field fails the check as a
  // wrong value does.
  EXPECT_TRUE(member->value("is_owner", false));
  const auto settings = backend_.row(QStringLiteral("clinic_settings"), clinicId);
  ASSERT_TRUE(settings);
  // The name was sent as "  Nika Dental " and is stored without the outer spaces.
  EXPECT_EQ(settings->value("clinic_name", std::string()), "Nika Dental");
  EXPECT_FALSE(settings->contains("onboarding_json")) << "the setup lies ahead";

  const OnboardingAnswer again = create(token, QStringLiteral("Second"));
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(again.error(), u"already_in_clinic");
}

TEST_F(OnboardingBackend, ClinicsAnAccountCreatesAreCountedPerDay) {
  backend_.setClinicsPerDay(1);
  const QString user = newcomer(QStringLiteral("sara"));
  const QString token = newcomerToken(QStringLiteral("sara"));
  ASSERT_EQ(create(token, QStringLiteral("First")).status, 200);
  // The account leaves that clinic; a second clinic the same day is refused.
  Json profile = *backend_.row(QStringLiteral("profiles"), user);
  // A null clinic makes the profile read as belonging nowhere. Without this step the second
  // request would be expected to stop at already_in_clinic, as in the test above, and never show
  // the daily count.
  profile["clinic_id"] = Json();
  backend_.putRow(QStringLiteral("profiles"), profile);
  const OnboardingAnswer second = create(token, QStringLiteral("Second"));
  EXPECT_EQ(second.status, 429);
  EXPECT_EQ(second.error(), u"rate_limited");
}

TEST_F(OnboardingBackend, AnInviteCodeJoinsItsClinicWithTheInvitationsRoleProviderAndDoctor) {
  BackendStandIn::Invite invite;
  invite.role = QStringLiteral("assistant");
  invite.isProvider = true;
  invite.providerId = QStringLiteral("prov-1");
  invite.doctorMemberId = dentist_.memberId;
  backend_.addInvite(QStringLiteral("7K3M9PQ1"), owner_.clinicId, invite);
  const QString user = newcomer(QStringLiteral("mina"));
  const QString token = newcomerToken(QStringLiteral("mina"));

  // Pasted with look-alikes and the prefix; the role the caller names counts for nothing.
  const OnboardingAnswer joined =
      accept(token, Json{{"code", "qlv-7k3m-9pql"}, {"role", "manager"}, {"provider_id", Json()}});
  ASSERT_EQ(joined.status, 200) << joined.json.dump();
  EXPECT_EQ(joined.json.value("clinic_id", std::string()), owner_.clinicId.toStdString());
  const auto member = memberOf(user);
  ASSERT_TRUE(member);
  EXPECT_EQ(member->value("role", std::string()), "assistant");
  EXPECT_EQ(member->value("provider_id", std::string()), "prov-1");
  EXPECT_TRUE(member->value("is_provider", false));
  // Falls back to true, so a row that lacks is_owner fails here.
  EXPECT_FALSE(member->value("is_owner", true));
  // The link to the doctor is a row of its own, tied to the id of the membership row and not to
  // the user id. Other links may exist; one match is enough.
  bool linked = false;
  for (const Json& link : backend_.rows(QStringLiteral("member_doctor_links")))
    linked |= link.value("member_id", Json()) == member->value("id", Json()) &&
              link.value("doctor_member_id", std::string()) == dentist_.memberId.toStdString();
  EXPECT_TRUE(linked);

  // Used once: a second account is refused; the member asking again is told so.
  newcomer(QStringLiteral("omid"));
  EXPECT_EQ(accept(newcomerToken(QStringLiteral("omid")), Json{{"code", "QIV-7K3M-9PQ1"}}).error(),
            u"invalid_or_expired");
  // A fresh, unused code for the same clinic, so the refusal can come only from the membership and
  // not from the code.
  backend_.addInvite(QStringLiteral("AAAA2222"), owner_.clinicId, QStringLiteral("receptionist"));
  const OnboardingAnswer member2 = accept(token, Json{{"code", "QIV-AAAA-2222"}});
  EXPECT_EQ(member2.status, 409);
  EXPECT_EQ(member2.error(), u"already_member");
  // A second clinic is needed to tell the two refusals apart: already_member for a code of one's
  // own clinic, already_in_clinic for a code of another.
  const auto cedar =
      backend_.seedClinic(QStringLiteral("Cedar"), QStringLiteral("o@cedar.test"), QStringLiteral("cedar-pass-1"));
  backend_.addInvite(QStringLiteral("CCCC3333"), cedar.clinicId, QStringLiteral("receptionist"));
  EXPECT_EQ(accept(token, Json{{"code", "QIV-CCCC-3333"}}).error(), u"already_in_clinic");
}

TEST_F(OnboardingBackend, ExpiredRevokedAndMalformedCodesAreRefusedAndASixthWrongCodeWaits) {
  BackendStandIn::Invite stale;
  // A negative lifetime makes the invitation expired from the moment it is added.
  stale.expiresIn = -1;
  backend_.addInvite(QStringLiteral("EEEE4444"), owner_.clinicId, stale);
  backend_.addInvite(QStringLiteral("RRRR5555"), owner_.clinicId, QStringLiteral("receptionist"));
  backend_.addInvite(QStringLiteral("GGGG6666"), owner_.clinicId, QStringLiteral("receptionist"));
  // The owner revokes one through the team's call.
  const QString ownerToken = tokenOf(owner_.email, owner_.password);
  const OnboardingAnswer pending =
      call(QStringLiteral("/functions/v1/manage-member"), ownerToken, Json{{"action", "list_pending"}});
  for (const Json& entry : pending.json.value("invitations", Json::array())) {
    const OnboardingAnswer revoked = call(QStringLiteral("/functions/v1/manage-member"), ownerToken,
                                          Json{{"action", "revoke_invitation"}, {"invitation_id", entry["id"]}});
    ASSERT_EQ(revoked.status, 200);
    // Only the first listed invitation is revoked. The test does not rely on the order of the
    // list, so the checks below must hold whichever one it was.
    break;
  }
  newcomer(QStringLiteral("leila"));
  const QString token = newcomerToken(QStringLiteral("leila"));
  // Requests without a text code are turned away before they count as attempts. Were these two
  // counted, the fourth row of the table below would already be the sixth attempt and get 429
  // instead of 400.
  EXPECT_EQ(accept(token, Json{{"code", 42}}).error(), u"bad_request");
  EXPECT_EQ(accept(token, Json::object()).error(), u"bad_request");

  // The number of rows matters: these five use up the wrong codes an account may try, so the next
  // request is the sixth. Adding or removing a row moves the point where the limit is expected.
  const struct {
    const char* code;
    int status;
    const char* error;
  } wrong[] = {
      {"QIV-EEEE-4444", 400, "invalid_or_expired"},  // expired
      {"QIV-ZZZZ-9999", 400, "invalid_or_expired"},  // never made
      {"QIV-ZZZZ", 400, "invalid_or_expired"},       // not a whole code
      {"QIV-ZZZZ-8888", 400, "invalid_or_expired"}, {"QIV-ZZZZ-7777", 400, "invalid_or_expired"},
  };
  for (const auto& w : wrong) {
    const OnboardingAnswer a = accept(token, Json{{"code", w.code}});
    EXPECT_EQ(a.status, w.status) << w.code;
    EXPECT_EQ(a.error(), QString::fromLatin1(w.error)) << w.code;
  }
  // The revoked one is one of the two live codes; both are refused now, the right one included.
  const OnboardingAnswer sixth = accept(token, Json{{"code", "QIV-RRRR-5555"}});
  EXPECT_EQ(sixth.status, 429);
  EXPECT_EQ(sixth.error(), u"too_many_attempts");

  // Another account, another count: of the two codes one was revoked.
  newcomer(QStringLiteral("reza"));
  const QString other = newcomerToken(QStringLiteral("reza"));
  // The sum does not depend on which code was revoked: 0 + 1 if it was the first, 1 + 0 if it was
  // the second.
  const int joined = int(accept(other, Json{{"code", "QIV-RRRR-5555"}}).status == 200) +
                     int(accept(other, Json{{"code", "QIV-GGGG-6666"}}).status == 200);
  EXPECT_EQ(joined, 1);
}

TEST_F(OnboardingBackend, AnInviteSignUpReadsTheCodeAsTypedAndTakesTheInvitationsProvider) {
  BackendStandIn::Invite invite;
  invite.role = QStringLiteral("dentist");
  invite.isProvider = true;
  invite.providerId = QStringLiteral("prov-1");
  backend_.addInvite(QStringLiteral("HHHH7777"), owner_.clinicId, invite);
  // Sent without a token: with invite_signup the same function makes the account and joins it to
  // the inviting clinic in one request.
  const OnboardingAnswer made = call(QStringLiteral("/functions/v1/create-clinic"), {},
                                     Json{{"invite_signup", true},
                                          {"invite_code", "qiv-hhhh-7777"},
                                          {"username", "dr.pour"},
                                          {"password", "pour-pass-12"},
                                          {"display_name", "Dr Pour"}});
  ASSERT_EQ(made.status, 200) << made.json.dump();
  // The sign-up is not asked for a user id here, so the row is found by display name instead of
  // through memberOf.
  std::optional<Json> member;
  for (const Json& row : backend_.rows(QStringLiteral("clinic_members")))
    if (row.value("display_name", std::string()) == "Dr Pour") member = row;
  ASSERT_TRUE(member);
  EXPECT_EQ(member->value("role", std::string()), "dentist");
  EXPECT_EQ(member->value("provider_id", std::string()), "prov-1");
  // A different username and display name, so the refusal comes from the used code and not from a
  // name already taken.
  EXPECT_EQ(call(QStringLiteral("/functions/v1/create-clinic"), {},
                 Json{{"invite_signup", true},
                      {"invite_code", "QIV-HHHH-7777"},
                      {"username", "dr.second"},
                      {"password", "pour-pass-12"},
                      {"display_name", "Dr Second"}})
                .error(),
            u"invalid_or_expired");
}

}  // namespace
}  // namespace qiv::test
