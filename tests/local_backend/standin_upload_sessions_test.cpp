// An upload address serves only while the session it was signed for does:
// signed out, reset from Team, turned off or on a removed device, a member's
// address signed a moment before uploads nothing, over HTTP as a desk sends
// it; an address of a session that goes on still uploads.

#include "support/backend/backend_fixture.h"
#include "support/backend/raw_http.h"
#include "support/qstring_printer.h"

#include <QUrl>
#include <functional>

namespace qiv::test {
namespace {

// Drives the local backend with hand-written HTTP requests and checks whether a signed upload
// address still works after something happens to its member or her session. Each case makes a
// member, signs her in, has an address signed with her token, runs the case's step and only then
// PUTs the bytes. The PUT bears no token, so the state of the session can reach the answer only
// through the address. send() carries the requests; post(), tokenOf() and uploadAddress() build on
// it, while owner_ and standIn_ come from the fixture.
class StandInUploadSessionsTest : public BackendFixture {
 protected:
  RawHttpAnswer send(const QByteArray& method, const QByteArray& target, const QByteArray& body,
                     const QString& bearer = {}, const QByteArray& type = "application/json") const {
    QByteArray out = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + standIn_->anonKey().toUtf8() +
                     "\r\nContent-Type: " + type + "\r\n";
    // An empty bearer leaves the header out altogether, which is how the sign-in and the upload
    // itself go.
    if (!bearer.isEmpty()) out += "Authorization: Bearer " + bearer.toUtf8() + "\r\n";
    // The length counts the body's bytes, 4 for "film", and the blank line after it ends the
    // headers.
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    RawHttpConnection connection(standIn_->port());
    return connection.exchange(out);
  }
  RawHttpAnswer post(const QByteArray& target, const Json& body, const QString& bearer = {}) const {
    return send("POST", target, toJsonText(body).toUtf8(), bearer);
  }
  // Signs in afresh on each call, so two calls for one account give two sessions; the case that
  // ends another session of hers rests on this.
  QString tokenOf(const BackendStandIn::Account& a) const {
    const RawHttpAnswer answer =
        post("/auth/v1/token?grant_type=password", Json{{"email", a.email}, {"password", a.password}});
    // EXPECT and not ASSERT, since ASSERT returns without a value and can't stand in a function
    // that gives one back.
    EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
    return jsonString(Json::parse(answer.body.toStdString(), nullptr, false), "access_token");
  }
  // The path and query of an upload address signed for the session.
  QByteArray uploadAddress(const QString& token, const QString& filename) const {
    // The type and size signed here are those the test sends later: image/png and the 4 bytes of
    // "film".
    const RawHttpAnswer answer =
        post("/functions/v1/generate-r2-upload-url",
             Json{{"filename", filename}, {"contentType", "image/png"}, {"size", 4}, {"purpose", "record"}}, token);
    EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
    const QUrl url(jsonString(Json::parse(answer.body.toStdString(), nullptr, false), "uploadUrl"));
    // Scheme and host are dropped because send() connects by port itself; the rest stays encoded,
    // ready for the request line.
    return url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
  }
};

TEST_F(StandInUploadSessionsTest, AnAddressSignedBeforeItsSessionEndedUploadsNothing) {
  const QString deviceSecret(40, u's');
  // The steps return void because ASSERT needs it. An ASSERT that fails in a step ends only that
  // step, and the loop still goes on to the upload.
  const struct {
    const char* name;
    // What happens between the signing and the upload, given the member
    // and her token; whether the address still serves after it.
    std::function<void(const BackendStandIn::Account&, const QString&)> meanwhile;
    bool serves;
  } cases[] = {
      {"her session goes on", [](const BackendStandIn::Account&, const QString&) {}, true},
      {"another session of hers ends",
       [&](const BackendStandIn::Account& member, const QString&) {
         // tokenOf() signs her in a second time and the local scope ends just that session, so the
         // one that had the address signed goes on.
         ASSERT_EQ(post("/auth/v1/logout?scope=local", Json::object(), tokenOf(member)).status, 204);
       },
       true},
      {"she signed out",
       [&](const BackendStandIn::Account&, const QString& token) {
         // The same call, now with the token the address was signed under, ends that very session.
         ASSERT_EQ(post("/auth/v1/logout?scope=local", Json::object(), token).status, 204);
       },
       false},
      {"her password was reset from Team",
       [&](const BackendStandIn::Account& member, const QString&) {
         ASSERT_EQ(
             post("/functions/v1/admin-reset-member-password", Json{{"member_id", member.memberId}}, tokenOf(owner_))
                 .status,
             200);
       },
       false},
      {"she was turned off",
       [&](const BackendStandIn::Account& member, const QString&) {
         ASSERT_EQ(post("/functions/v1/manage-member", Json{{"action", "disable"}, {"member_id", member.memberId}},
                        tokenOf(owner_))
                       .status,
                   200);
       },
       false},
      {"her device was removed",
       [&](const BackendStandIn::Account&, const QString& token) {
         // The device is registered with the token that had the address signed, so removing it
         // bears on that session. The owner then revokes it by the row id in the answer, not by
         // "desk-2".
         const RawHttpAnswer registered =
             post("/rest/v1/rpc/register_clinic_device",
                  Json{{"p_device_id", "desk-2"}, {"p_device_secret", deviceSecret}, {"p_platform", "linux"}}, token);
         ASSERT_EQ(registered.status, 200) << registered.body.toStdString();
         const QString row = jsonString(Json::parse(registered.body.toStdString(), nullptr, false), "id");
         ASSERT_EQ(post("/rest/v1/rpc/revoke_clinic_device", Json{{"p_device_row", row}}, tokenOf(owner_)).status, 200);
       },
       false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ++n;
    const BackendStandIn::Account member =
        standIn_->addMember(owner_.clinicId, QStringLiteral("desk%1@clinic.test").arg(n),
                            QStringLiteral("desk-molar-canal-%1").arg(n), QStringLiteral("receptionist"));
    const QString token = tokenOf(member);
    const QString filename = QStringLiteral("film-%1.png").arg(n);
    const QByteArray address = uploadAddress(token, filename);
    ASSERT_FALSE(address.isEmpty());
    c.meanwhile(member, token);
    const RawHttpAnswer upload = send("PUT", address, "film", {}, "image/png");
    EXPECT_EQ(upload.status, c.serves ? 200 : 403) << upload.body.toStdString();
    // The status alone doesn't show that nothing was written, so the store is read too. The path
    // joins the clinic, the "record" purpose given at signing and the file name.
    EXPECT_EQ(standIn_->storedObject(QStringLiteral("/storage/v1/object/") + owner_.clinicId +
                                     QStringLiteral("/record/") + filename),
              c.serves ? QByteArray("film") : QByteArray());
  }
}

}  // namespace
}  // namespace qiv::test
