#include "backend/backend_failure.h"
#include "core/errors/backend_errors.h"
#include "core/monitoring/expected_failure.h"
#include "support/backend/backend_fixture.h"

#include <QFile>
#include <QTemporaryDir>

namespace qiv::test {
namespace {

using FunctionsTest = BackendFixture;

// Turns an expected refusal into a value, so that its fields can be checked in one expression. If
// the call succeeds, the test is marked failed and status -1 is returned, which is no HTTP status,
// so the caller's own checks fail as well. Exceptions of other types pass through.
FunctionCallException functionFailure(QCoro::Task<FunctionResponse> task) {
  try {
    runTask(std::move(task));
  } catch (const FunctionCallException& e) {
    return e;
  }
  ADD_FAILURE() << "the function answered with success";
  return FunctionCallException(-1, Json());
}

// The steps depend on each other: the SMS code yields a ticket, the ticket a clinic with ten
// recovery codes, and the user name an address to sign in with. Only then can the codes be renewed
// and one of them used.
TEST_F(FunctionsTest, ClinicSignUpBySmsCodeThenSignInAndRecovery) {
  BackendClient& client = newClient();
  FunctionsClient& fn = client.functions();
  // Makes create-clinic insist on a verified mobile; the mobile_unverified check below relies on
  // it.
  standIn_->setRequireMobileTicket(true);
  const QString mobile = QStringLiteral("09121234567");
  runTask(fn.invoke(QStringLiteral("sms-otp"),
                    Json{{"action", "send"}, {"purpose", "signup"}, {"mobile", mobile}, {"platform", "windows"}}));
  // A second code within the minute is refused with the wait.
  const FunctionCallException wait = functionFailure(
      fn.invoke(QStringLiteral("sms-otp"),
                Json{{"action", "send"}, {"purpose", "signup"}, {"mobile", mobile}, {"platform", "windows"}}));
  EXPECT_EQ(wait.status(), 429);
  EXPECT_EQ(wait.errorCode(), QStringLiteral("wait"));
  // Only the sign is checked, since the remaining wait depends on how much time has passed.
  EXPECT_GT(jsonInt(wait.body(), "retry_after_sec"), 0);

  // The wrong attempt must not use up the real code, which the next call still verifies.
  EXPECT_EQ(functionFailure(
                fn.invoke(QStringLiteral("sms-otp"),
                          Json{{"action", "verify"}, {"purpose", "signup"}, {"mobile", mobile}, {"code", "000000x"}}))
                .errorCode(),
            QStringLiteral("code_wrong"));
  const FunctionResponse verified = runTask(fn.invoke(
      QStringLiteral("sms-otp"),
      Json{{"action", "verify"}, {"purpose", "signup"}, {"mobile", mobile}, {"code", standIn_->lastSmsCode(mobile)}}));
  // The ticket is the proof of the verified number that create-clinic asks for.
  const QString ticket = jsonString(verified.data, "ticket");
  ASSERT_FALSE(ticket.isEmpty());

  // Sent first without a ticket and then with one, so the ticket is the only difference between
  // refusal and success.
  Json body = {{"self_signup", true},    {"username", "dr.sara"}, {"password", "sara-pass-1"},
               {"display_name", "Sara"}, {"name", "Sara Dental"}, {"contact_phone", "021555"},
               {"platform", "windows"}};
  EXPECT_EQ(functionFailure(fn.invoke(QStringLiteral("create-clinic"), body)).errorCode(),
            QStringLiteral("mobile_unverified"));
  body["mobile_ticket"] = ticket;
  const FunctionResponse created = runTask(fn.invoke(QStringLiteral("create-clinic"), body));
  ASSERT_EQ(created.data["recovery_codes"].size(), 10u);
  const QString clinicId = jsonString(created.data, "clinic_id");
  EXPECT_FALSE(clinicId.isEmpty());
  // Repeats the successful request unchanged. The answer has to name the user name, not the
  // ticket, as the cause.
  body["mobile_ticket"] = ticket;
  const FunctionCallException taken = functionFailure(fn.invoke(QStringLiteral("create-clinic"), body));
  EXPECT_EQ(taken.status(), 409);
  EXPECT_EQ(taken.errorCode(), QStringLiteral("username_taken"));

  // The user name leads to the sign-in address.
  const FunctionResponse resolved =
      runTask(fn.invoke(QStringLiteral("resolve-username"), Json{{"username", "dr.sara"}}));
  // Accounts sign in by address, so the user name has to be resolved to one first.
  const QString email = jsonString(resolved.data, "synthetic_email");
  EXPECT_TRUE(email.endsWith(standIn_->syntheticDomain()));
  EXPECT_EQ(functionFailure(fn.invoke(QStringLiteral("resolve-username"), Json{{"username", "nobody"}})).status(), 400);
  runTask(client.auth().signInWithPassword(email, QStringLiteral("sara-pass-1")));
  // Runs under the session just opened, and exactly one row, the new clinic, may come back.
  const Json clinics =
      runTask(client.rest().select(RestQuery(QStringLiteral("clinics")).select(QStringLiteral("name, region"))));
  ASSERT_EQ(clinics.size(), 1u);
  EXPECT_EQ(jsonString(clinics[0], "name"), QStringLiteral("Sara Dental"));

  // New codes need a bearer of a separate sign-in; the old ones stop working.
  const Json oldCode = created.data["recovery_codes"][0];
  // The side client signs in on its own, and its token is passed by hand in the header of a single
  // call.
  auto side = client.sideAuthClient();
  const AuthResponse sideSession = runTask(side->signInWithPassword(email, QStringLiteral("sara-pass-1")));
  FunctionOptions bearer;
  // The session is read without a check because a refused sign-in would already have thrown in
  // runTask.
  bearer.headers.append({"Authorization", "Bearer " + sideSession.session->accessToken.toUtf8()});
  const FunctionResponse renewed =
      runTask(fn.invoke(QStringLiteral("regenerate-recovery-codes"), Json::object(), bearer));
  ASSERT_EQ(renewed.data["codes"].size(), 10u);
  EXPECT_EQ(
      functionFailure(fn.invoke(QStringLiteral("recovery-code-reset"),
                                Json{{"username", "dr.sara"}, {"code", oldCode}, {"new_password", "sara-pass-2"}}))
          .errorCode(),
      QStringLiteral("wrong_code"));
  // The code is valid here and only the password is too short. The call below succeeds with the
  // same code, so this refusal must not consume it.
  EXPECT_EQ(functionFailure(
                fn.invoke(QStringLiteral("recovery-code-reset"),
                          Json{{"username", "dr.sara"}, {"code", renewed.data["codes"][0]}, {"new_password", "short"}}))
                .errorCode(),
            QStringLiteral("weak_password"));
  const FunctionResponse reset = runTask(
      fn.invoke(QStringLiteral("recovery-code-reset"),
                Json{{"username", "dr.sara"}, {"code", renewed.data["codes"][0]}, {"new_password", "sara-pass-2"}}));
  EXPECT_TRUE(jsonBool(reset.data, "ok"));
  // Signs in with a fresh client, so no earlier session can stand in for the new password.
  runTask(newClient().auth().signInWithPassword(email, QStringLiteral("sara-pass-2")));
  // The anonymous key alone gets no new codes.
  EXPECT_EQ(functionFailure(newClient().functions().invoke(QStringLiteral("regenerate-recovery-codes"), Json::object()))
                .status(),
            401);
}

// Covers the two ways in that create no clinic: a password reset proved by an SMS code, and a
// sign-up that joins the clinic of an invite.
TEST_F(FunctionsTest, SmsPasswordResetAndAnInvitedSignUp) {
  BackendClient& client = newClient();
  FunctionsClient& fn = client.functions();
  const QString mobile = QStringLiteral("09351112233");
  // The account is stored with its mobile in local form, while the reset below is requested in
  // international form.
  standIn_->createUser(QStringLiteral("ali") + standIn_->syntheticDomain(), QStringLiteral("ali-pass-1"), {}, true,
                       QStringLiteral("ali"), mobile);
  // A reset code for a number without an account is accepted and never sent.
  runTask(
      fn.invoke(QStringLiteral("sms-otp"),
                Json{{"action", "send"}, {"purpose", "reset"}, {"mobile", "09990000000"}, {"platform", "windows"}}));
  // The call itself succeeds, so the answer does not tell the caller whether the number has an
  // account; only the empty outbox shows that nothing was sent.
  EXPECT_TRUE(standIn_->lastSmsCode(QStringLiteral("09990000000")).isEmpty());
  // +98935... and 0935... are the same number: the country code replaces the leading zero. The
  // code is then found under the local form, so both must be normalised alike.
  runTask(
      fn.invoke(QStringLiteral("sms-otp"),
                Json{{"action", "send"}, {"purpose", "reset"}, {"mobile", "+989351112233"}, {"platform", "windows"}}));
  // Code and new password travel in one call, without a separate verify step. The answer returns
  // the user name, which the caller has not sent.
  const FunctionResponse reset =
      runTask(fn.invoke(QStringLiteral("sms-otp"), Json{{"action", "reset"},
                                                        {"mobile", mobile},
                                                        {"code", standIn_->lastSmsCode(mobile)},
                                                        {"password", "ali-pass-2"}}));
  EXPECT_EQ(jsonString(reset.data, "username"), QStringLiteral("ali"));
  runTask(client.auth().signInWithPassword(QStringLiteral("ali") + standIn_->syntheticDomain(),
                                           QStringLiteral("ali-pass-2")));
  EXPECT_EQ(functionFailure(
                fn.invoke(QStringLiteral("sms-otp"), Json{{"action", "send"}, {"purpose", "signup"}, {"mobile", "12"}}))
                .errorCode(),
            QStringLiteral("invalid_mobile"));

  // The invite is tied to the owner's clinic and a role.
  standIn_->addInvite(QStringLiteral("QIV-7K3M-9PQ1"), owner_.clinicId, QStringLiteral("assistant"));
  // The first attempt differs from the stored invite code only in its last character, 9 in place
  // of 1, and must be refused.
  Json invite = {{"invite_signup", true},      {"invite_code", "QIV-7K3M-9PQ9"}, {"username", "nurse1"},
                 {"password", "nurse-pass-1"}, {"display_name", "Nurse"},        {"contact_phone", "0912"}};
  EXPECT_EQ(functionFailure(fn.invoke(QStringLiteral("create-clinic"), invite)).errorCode(),
            QStringLiteral("invalid_or_expired"));
  invite["invite_code"] = "QIV-7K3M-9PQ1";
  const FunctionResponse joined = runTask(fn.invoke(QStringLiteral("create-clinic"), invite));
  // The new user lands in the inviting clinic, not in one of their own.
  EXPECT_EQ(jsonString(joined.data, "clinic_id"), owner_.clinicId);
}

// A call without an answer has status 0 in both cases; transportTimedOut tells a server that stays
// silent from one that cannot be reached.
TEST_F(FunctionsTest, NoAnswerIsStatusZeroAndExpected) {
  BackendConfig c = config();
  // Kept short because the test waits out the whole timeout.
  c.functionTimeout = std::chrono::milliseconds(200);
  BackendClient& client = newClient(c);
  StandInFault hang;
  hang.path = QStringLiteral("/functions/v1/resolve-username");
  hang.action = StandInFault::Action::noReply;
  // The fault is bound to one path, that of the function called next.
  standIn_->addFault(hang);
  const FunctionCallException timedOut =
      functionFailure(client.functions().invoke(QStringLiteral("resolve-username"), Json{{"username", "x"}}));
  EXPECT_EQ(timedOut.status(), 0);
  EXPECT_TRUE(timedOut.transportTimedOut());
  EXPECT_EQ(expectedFailureOf(timedOut), ExpectedFailure::timedOut);
  EXPECT_EQ(classifySyncError(timedOut), SyncErrorKind::network);

  BackendConfig gone = config();
  // Nothing is expected to listen on this local port, so the connection fails at once and does not
  // run into the timeout.
  gone.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:1"));
  const FunctionCallException offline =
      functionFailure(newClient(gone).functions().invoke(QStringLiteral("resolve-username"), Json{{"username", "x"}}));
  EXPECT_EQ(offline.status(), 0);
  EXPECT_FALSE(offline.transportTimedOut());
  EXPECT_EQ(expectedFailureOf(offline), ExpectedFailure::offline);
}

TEST_F(FunctionsTest, AMultipartCallSendsItsFieldsAndFilesUnderOneBoundary) {
  std::optional<StandInRequest> seen;
  // Installed before the client signs in, so the path filter is needed to keep only the function
  // call.
  standIn_->watchRequests([&seen](const StandInRequest& r) {
    if (r.path == u"/functions/v1/speech-to-text") seen = r;
  });
  // The length is given because the data starts with a zero byte, at which a plain C string would
  // end. It counts 2 leading bytes, 16 for the dashes and text, 2 for the line break and 1 for the
  // last byte, 21 in all. Dashes and a line break inside the data must not be taken for a part's
  // end.
  const QByteArray audio("\x00\x01--not-a-boundary\r\n\xff", 21);
  BackendClient& client = signedInClient(owner_);
  // The stand-in has no such function; what it was sent is what counts here.
  functionFailure(client.functions().invokeMultipart(
      QStringLiteral("speech-to-text"),
      {{"action", "transcribe", {}, {}}, {"audio", audio, QStringLiteral("clip.m4a"), "audio/mp4"}}));
  ASSERT_TRUE(seen);
  const QByteArray type = seen->header("content-type");
  ASSERT_TRUE(type.startsWith("multipart/form-data; boundary=qiv-"));
  // Skips the nine characters of "boundary=" to get the value the client chose for this request.
  const QByteArray boundary = type.mid(type.indexOf("boundary=") + 9);
  // Rebuilds the body with that boundary, so the comparison is exact although the boundary is not
  // known beforehand.
  EXPECT_EQ(seen->body, FunctionsClient::multipartBody({{"action", "transcribe", {}, {}},
                                                        {"audio", audio, QStringLiteral("clip.m4a"), "audio/mp4"}},
                                                       boundary));
  // The line break after the audio belongs to the delimiter, so the data's own bytes stay
  // untouched. The two dashes after the boundary close the body.
  EXPECT_TRUE(
      seen->body.contains("Content-Disposition: form-data; name=\"audio\"; filename=\"clip.m4a\"\r\n"
                          "Content-Type: audio/mp4\r\n\r\n" +
                          audio + "\r\n--" + boundary + "--\r\n"));
  EXPECT_TRUE(seen->header("authorization").startsWith("Bearer "));
  // A name cannot end its header early.
  EXPECT_TRUE(FunctionsClient::multipartBody({{"a\"\r\nX-Evil: 1", "v", {}, {}}}, "b")
                  .startsWith("--b\r\nContent-Disposition: form-data; name=\"a%22%0D%0AX-Evil: 1\"\r\n\r\nv\r\n"));
}

// The function only hands out addresses; the bytes themselves travel through the storage client.
// An upload answer holds two: uploadUrl for sending and publicUrl, which names the stored object
// afterwards.
TEST_F(FunctionsTest, FilesGoUpAndComeBackThroughSignedAddresses) {
  BackendClient& client = signedInClient(owner_);
  // 100010 bytes, and the same length is declared when the address is requested.
  const QByteArray bytes = QByteArray("PNG-bytes-") + QByteArray(100000, 'x');
  const FunctionResponse signedUpload = runTask(client.functions().invoke(
      QStringLiteral("generate-r2-upload-url"),
      Json{{"filename", "c2a8.png"}, {"contentType", "image/png"}, {"size", bytes.size()}, {"purpose", "record"}}));
  const QUrl uploadUrl(jsonString(signedUpload.data, "uploadUrl"));
  const QString publicUrl = jsonString(signedUpload.data, "publicUrl");
  ASSERT_TRUE(uploadUrl.isValid());
  runTask(client.storage().putSigned(uploadUrl, bytes, QStringLiteral("image/png"), std::chrono::seconds(5)));
  EXPECT_EQ(standIn_->storedObject(publicUrl), bytes);

  // Downloading needs a signed address of its own, obtained in exchange for the public one.
  const FunctionResponse signedDownload =
      runTask(client.functions().invoke(QStringLiteral("generate-r2-download-url"), Json{{"url", publicUrl}}));
  EXPECT_EQ(runTask(client.storage().download(QUrl(jsonString(signedDownload.data, "url")), std::chrono::seconds(5))),
            bytes);
  EXPECT_EQ(functionFailure(client.functions().invoke(QStringLiteral("generate-r2-download-url"),
                                                      Json{{"url", publicUrl + QStringLiteral("-missing")}}))
                .status(),
            404);

  // A tampered address is refused; a slow upload runs out of time.
  QUrl forged = uploadUrl;
  // Replaces the whole query and leaves the path alone, so the token is the only thing wrong.
  forged.setQuery(QStringLiteral("token=forged"));
  try {
    runTask(client.storage().putSigned(forged, bytes, QStringLiteral("image/png"), std::chrono::seconds(5)));
    // Reached only if the forged address was accepted; without it the test would pass when nothing
    // is thrown.
    FAIL();
  } catch (const StorageTransferException& e) {
    EXPECT_EQ(e.status(), 403);
    EXPECT_TRUE(e.text().startsWith(QStringLiteral("StorageTransferException(status: 403"))) << e.text().toStdString();
  }
  StandInFault slow;
  slow.path = QStringLiteral("/storage/v1/upload/");
  slow.action = StandInFault::Action::delay;
  // The server waits 1000 ms against a limit of 200 ms, so the client gives up well before the
  // answer comes.
  slow.delayMs = 1000;
  standIn_->addFault(slow);
  auto error = failureOf(
      client.storage().putSigned(uploadUrl, bytes, QStringLiteral("image/png"), std::chrono::milliseconds(200)));
  // Running out of time has its own exception type, distinct from the StorageTransferException of
  // a refused transfer.
  EXPECT_THROW(std::rethrow_exception(error), TimeoutException);
}

// A file goes up read from disk while it is sent, not held in memory first.
TEST_F(FunctionsTest, AFileIsStreamedToItsSignedAddress) {
  BackendClient& client = signedInClient(owner_);
  QTemporaryDir dir;
  // Shared ownership lets the upload keep the file open while it reads. The directory is declared
  // first, so it is removed only after this handle has been released.
  auto file = std::make_shared<QFile>(dir.filePath(QStringLiteral("scan.dcm")));
  ASSERT_TRUE(file->open(QIODevice::ReadWrite));
  QByteArray bytes;
  // 3 MiB of a pattern that runs through all 256 byte values, since 7 and 256 share no factor.
  // Bytes lost or shifted on the way therefore show up in the comparison.
  for (int i = 0; i < 3 * 1024 * 1024; ++i) bytes.append(char(i * 7));
  file->write(bytes);
  // Writing leaves the position at the end of the file, and reading from there would yield no
  // data.
  file->seek(0);
  const FunctionResponse signedUpload = runTask(
      client.functions().invoke(QStringLiteral("generate-r2-upload-url"), Json{{"filename", "scan.dcm"},
                                                                               {"contentType", "application/dicom"},
                                                                               {"size", bytes.size()},
                                                                               {"purpose", "record"}}));
  // This overload takes the open file in place of a byte array.
  runTask(client.storage().putSigned(QUrl(jsonString(signedUpload.data, "uploadUrl")), file,
                                     QStringLiteral("application/dicom"), std::chrono::seconds(10)));
  EXPECT_EQ(standIn_->storedObject(jsonString(signedUpload.data, "publicUrl")), bytes);
}

// What a storage server says about a refused transfer stays out of the
// text; its error code does not.
TEST(StorageTransferException, NamesTheStatusAndCodeOnly) {
  // The code is taken from the JSON field "error"; the message beside it may describe a patient's
  // file and is dropped.
  EXPECT_EQ(StorageTransferException(
                403, QStringLiteral(R"({"statusCode":"403","error":"AccessDenied","message":"scan of Sara Karimi"})"))
                .text(),
            QStringLiteral("StorageTransferException(status: 403, error: AccessDenied)"));
  // The same rule for an XML answer: Code is kept, while Key, which holds a file name, is not.
  EXPECT_EQ(
      StorageTransferException(404, QStringLiteral("<Error><Code>NoSuchKey</Code><Key>sara-karimi.png</Key></Error>"))
          .text(),
      QStringLiteral("StorageTransferException(status: 404, error: NoSuchKey)"));
  // A body in neither form yields no code, so only the status is left and none of the page's text
  // is quoted.
  EXPECT_EQ(StorageTransferException(502, QStringLiteral("<html>Sara Karimi</html>")).text(),
            QStringLiteral("StorageTransferException(status: 502)"));
}

}  // namespace
}  // namespace qiv::test
