// The patient's phone link on the local backend, met as a client and a
// phone meet it: where the link and its code go, what the code reopens, what
// the phone's session may ask of the form, an emergency it tells, and the
// link's end.

#include "core/utils/json.h"
#include "domain/interview/interview_page.h"
#include "domain/interview/interview_records.h"
#include "local_backend/patient_link_page.h"
#include "support/backend/local_backend.h"
#include "support/backend/raw_http.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace qiv::test {
namespace {

// One answer in the shapes the tests read. `status` is 0 when no HTTP answer came. `json` is
// parsed without exceptions, so for a body that is not JSON, such as the link's HTML page, it is a
// discarded value; read `body` there, since nlohmann's `value()` throws on anything but an object.
struct LinkCall {
  int status = 0;
  Json json;
  QByteArray body;
  QByteArray setCookie;
};

// A clinic with its owner and three patients of link interviews: one with a
// mobile, one with an e-mail only, one with neither.
class LinkBackend {
 public:
  // Seeds everything through the running backend, so each test that builds its own LinkBackend
  // starts from the same rows and shares no state with another. `backend_` is built from
  // `dir_.path()`, which needs `dir_` to be declared before it.
  LinkBackend() : backend_(dir_.path() + QStringLiteral("/standin")) {
    // A throw, because GoogleTest's fatal assertions return from the function and cannot be used
    // in a constructor; the exception fails the test before any call goes to a dead server.
    if (!backend_.start()) throw std::runtime_error("backend did not start");
    // What went to the patient (the backend keeps the message with its link and code masked).
    QObject::connect(&backend_, &BackendStandIn::patientMessageRecorded,
                     [this](const QString&, const QString&, const QString& text) { delivered_ = text; });
    owner_ = backend_.seedClinic(QStringLiteral("Lotus"), QStringLiteral("owner@lotus.test"),
                                 QStringLiteral("owner-pass-1"));
    const Json stamp = "2025-01-02T08:00:00.000Z";
    // Stores a patient and one interview together. The interview's id is the patient's with "iv-"
    // in front, so `patient("mobile", ...)` makes "iv-mobile", the name the tests use. An empty
    // phone or e-mail stands for a contact the clinic does not have.
    const auto patient = [&](const char* id, const char* phone, const char* email) {
      backend_.putRow(QStringLiteral("patients"), Json{{"id", id},
                                                       {"clinic_id", owner_.clinicId},
                                                       {"first_name", "Sara"},
                                                       {"phone_number", phone},
                                                       {"email", email},
                                                       {"updated_at", stamp},
                                                       {"deleted", false}});
      // `flags_json` and `context_snapshot_json` hold JSON as text, not nested objects. The flags
      // start empty, which lets the lock test compare the whole list, and the language is English,
      // as are the page and the reply texts the tests expect.
      backend_.putRow(QStringLiteral("interviews"), Json{{"id", QStringLiteral("iv-") + QLatin1String(id)},
                                                         {"clinic_id", owner_.clinicId},
                                                         {"patient_id", id},
                                                         {"channel", "link"},
                                                         {"flags_json", "[]"},
                                                         {"context_snapshot_json", "{\"lang\":\"en\"}"},
                                                         {"started_at", stamp},
                                                         {"created_at", stamp},
                                                         {"updated_at", stamp},
                                                         {"deleted", false}});
    };
    patient("mobile", "09121234567", "");
    patient("mail", "", "sara@example.test");
    patient("none", "", "");
    // Staff sign in by the password route, and the token is kept for `issue()`. With no
    // `access_token` in the answer the token stays empty, `call()` then sends no Authorization
    // header, and the first `issue()` shows the failure.
    const auto signedIn = call("POST", QStringLiteral("/auth/v1/token?grant_type=password"), {},
                               Json{{"email", owner_.email}, {"password", owner_.password}});
    token_ = QString::fromStdString(signedIn.json.value("access_token", std::string()));
  }

  // Sends one request and waits for its answer, so the tests read as a straight sequence. An empty
  // bearer or cookie leaves its header out, and a null body is sent as no bytes. `keyed` is false
  // for the phone's calls: a patient's browser has no project key.
  LinkCall call(const QByteArray& method, const QString& path, const QString& bearer, const Json& body,
                bool keyed = true, const QByteArray& cookie = {}) {
    QNetworkRequest request(QUrl(backend_.baseUrl().toString() + path));
    // Cookies only as a call names them: each call is its own browser.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    // Without manual saving and loading, the shared network manager would keep the session cookie
    // that a proven code sets and add it to later calls, and the checks that a call without a
    // session gets 401 would no longer test that.
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    if (!cookie.isEmpty()) request.setRawHeader("Cookie", cookie);
    if (keyed) request.setRawHeader("apikey", backend_.anonKey().toLatin1());
    if (!bearer.isEmpty()) request.setRawHeader("Authorization", "Bearer " + bearer.toLatin1());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    QNetworkReply* reply = network_.sendCustomRequest(
        request, method, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished does not signal again, so entering the loop then would
    // wait for ever.
    if (!reply->isFinished()) loop.exec();
    LinkCall answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    answer.setCookie = reply->rawHeader("Set-Cookie");
    answer.json = Json::parse(answer.body.constData(), answer.body.constData() + answer.body.size(), nullptr, false);
    // The reply is released only after its status, body and headers are copied out;
    // `deleteLater()` leaves the deletion to the event loop instead of destroying the object while
    // its signal may still be on the stack.
    reply->deleteLater();
    return answer;
  }
  // Issues a link as the clinic's owner. When a message goes out, its unmasked text lands in
  // `delivered_`, replacing the one before, so read the code from there before issuing another
  // link.
  LinkCall issue(const char* interview) {
    return call("POST", QStringLiteral("/functions/v1/patient-link"), token_,
                Json{{"action", "issue"}, {"interviewId", interview}});
  }
  // The link's own path, from its address.
  static QString pathOf(const LinkCall& issued) {
    // Drops scheme and host, leaving a path that `call()` can append to the backend's address. Its
    // last segment is the link's token, and the code and form steps hang below it as "/code" and
    // "/form". An answer without a url gives an empty path.
    return QUrl(QString::fromStdString(issued.json.value("url", std::string()))).path();
  }
  // The code is the only proof sent here: no key, no bearer and no cookie. A right one answers
  // with a session, which `form()` then needs.
  LinkCall prove(const QString& path, const QString& code) {
    return call("POST", path + QStringLiteral("/code"), {}, Json{{"code", code.toStdString()}}, false);
  }
  // The session can travel as the bearer or inside the cookie; an empty `session` leaves the
  // bearer out, so a test can try the cookie alone.
  LinkCall form(const QString& path, const QString& session, Json body, const QByteArray& cookie = {}) {
    return call("POST", path + QStringLiteral("/form"), session, body, false, cookie);
  }
  // Reads the stored row afresh on each call and returns a copy, so a copy taken earlier does not
  // follow later writes. It is empty when no row has the id; callers that dereference it directly
  // rely on the seeded rows.
  std::optional<Json> row(const QString& table, const QString& id) const {
    for (const Json& r : backend_.rows(table))
      if (jsonString(r, "id") == id) return r;
    return std::nullopt;
  }

  // Members are destroyed in reverse order, so the backend is gone before the temporary directory
  // that holds its store is removed.
  QTemporaryDir dir_;
  BackendStandIn backend_;
  QNetworkAccessManager network_;
  BackendStandIn::Account owner_;
  QString token_;
  // The text of the latest message as the patient got it. It is needed because the backend's own
  // record of the message is masked and no longer shows the code.
  QString delivered_;
};

// Takes the first run of exactly six digits. The look-arounds refuse part of a longer number:
// "code 482913" gives 482913, while an eleven-digit mobile number gives nothing. Without a match
// the result is empty, which callers should check before indexing into it.
QString codeIn(const QString& message) {
  const auto match = QRegularExpression(QStringLiteral("(?<![0-9])([0-9]{6})(?![0-9])")).match(message);
  return match.hasMatch() ? match.captured(1) : QString();
}

// Each case checks who is given the code. "iv-mobile" has a number but SMS is off and it has no
// e-mail, so nothing is sent and the hint itself is the six-digit code for staff to pass on.
// "iv-mail" is sent its message, and staff see only a masked address.
TEST(StandInPatientLink, TheLinkGoesWithItsCodeToTheContactOnFileOrToStaffWhenNoneTakesIt) {
  LinkBackend b;
  b.backend_.setSmsOff(b.owner_.clinicId);
  struct Case {
    const char* interview;
    bool sent;
    const char* to;
    const char* hint;  // a regular expression
  };
  // With SMS switched off, the mobile's link goes by e-mail where there is one.
  const Case cases[] = {{"iv-mobile", false, nullptr, "^[0-9]{6}$"},
                        {"iv-mail", true, "sara@example.test", "^s•••@example\\.test$"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.interview);
    // The count before the call shows whether this call sent a message: it grows by one for the
    // e-mail and by none when staff get the code.
    const qsizetype before = b.backend_.sentMessages().size();
    const LinkCall issued = b.issue(c.interview);
    ASSERT_EQ(issued.status, 200) << issued.body.toStdString();
    EXPECT_EQ(issued.json.value("sent", Json()), Json(c.sent));
    const QString hint = QString::fromStdString(issued.json.value("hint", std::string()));
    EXPECT_TRUE(hint.contains(QRegularExpression(QString::fromUtf8(c.hint)))) << hint.toStdString();
    const QList<Json> messages = b.backend_.sentMessages();
    ASSERT_EQ(messages.size(), before + (c.sent ? 1 : 0));
    QString code = c.sent ? codeIn(b.delivered_) : hint;
    if (c.sent) {
      EXPECT_EQ(jsonString(messages.last(), "to"), QString::fromUtf8(c.to));
      EXPECT_TRUE(b.delivered_.contains(jsonString(issued.json, "url")));
      // Kept masked: neither the link's token nor its code stays in the store.
      const QString kept = jsonString(messages.last(), "text");
      // The last path segment is the token, which opens the link's address; finding it or the code
      // in the stored text would mean the masking missed it.
      EXPECT_FALSE(kept.contains(LinkBackend::pathOf(issued).section(u'/', -1))) << kept.toStdString();
      EXPECT_FALSE(kept.contains(code)) << kept.toStdString();
      EXPECT_TRUE(kept.contains(QStringLiteral("/interview-link/•••"))) << kept.toStdString();
    }
    // Whichever way the code went, it opens the link.
    EXPECT_EQ(b.prove(LinkBackend::pathOf(issued), code).status, 200);
  }
  // With SMS back on, the same interview's link goes to the mobile, and the hint keeps only the
  // last four digits: 09121234567 reads as ••••4567.
  b.backend_.setSmsOff(b.owner_.clinicId, false);
  const LinkCall bySms = b.issue("iv-mobile");
  EXPECT_EQ(bySms.json.value("hint", std::string()), "••••4567");
  EXPECT_EQ(jsonString(b.backend_.sentMessages().last(), "to"), u"09121234567");
  // Having no contact at all is an error, unlike a contact that no channel can reach just now:
  // there the link is still issued and staff get the code.
  const LinkCall none = b.issue("iv-none");
  EXPECT_EQ(none.json.value("error", std::string()), "no_contact");
}

// The steps build on one link's state and must stay in this order: one wrong code, the proof, the
// base page, the second proof, then the closing page that ends the interview.
TEST(StandInPatientLink, TheCodeReopensTheLinkUntilItsAnswersAreSentAndItsSessionAsksTheFormOnly) {
  LinkBackend b;
  const LinkCall issued = b.issue("iv-mobile");
  ASSERT_EQ(issued.status, 200) << issued.body.toStdString();
  const QString path = LinkBackend::pathOf(issued);
  const QString code = codeIn(b.delivered_);
  ASSERT_FALSE(code.isEmpty());
  QString wrong = code;
  // Changes one digit to another digit, so the wrong code is still six digits and is refused for
  // its value, not its form: 482913 becomes 182913, and 182913 becomes 282913.
  wrong[0] = code[0] == u'1' ? u'2' : u'1';

  // The page itself: the interview's page, kept out of caches and frames.
  const LinkCall page = b.call("GET", path, {}, Json(), false);
  EXPECT_EQ(page.status, 200);
  EXPECT_TRUE(page.body.contains("<html lang=\"en\" dir=\"ltr\">"));
  EXPECT_FALSE(page.body.contains(code.toLatin1())) << "the page never holds the code";

  // Five wrong codes lock a link, so the first one leaves four.
  const LinkCall first = b.prove(path, wrong);
  EXPECT_EQ(first.status, 403);
  EXPECT_EQ(first.json.value("left", 0), 4);
  // Persian digits are the same code.
  QString persian;
  // U+06F0 is the Persian zero and the ten digits follow it in order, so '7' becomes U+06F7. The
  // server has to read them as the same number for this proof to pass.
  for (const QChar c : code) persian += QChar(0x06F0 + (c.unicode() - u'0'));
  const LinkCall proven = b.prove(path, persian);
  ASSERT_EQ(proven.status, 200) << proven.body.toStdString();
  const QString session = QString::fromStdString(proven.json.value("session", std::string()));
  ASSERT_FALSE(session.isEmpty());
  // The browser's session keeps it, for this link alone, out of the page's script.
  EXPECT_TRUE(proven.setCookie.startsWith("qiv_link=" + session.toLatin1() + ";")) << proven.setCookie.toStdString();
  EXPECT_TRUE(proven.setCookie.contains("; Path=" + path.toLatin1() + ";")) << proven.setCookie.toStdString();
  EXPECT_TRUE(proven.setCookie.contains("HttpOnly")) << proven.setCookie.toStdString();
  EXPECT_FALSE(proven.setCookie.contains("Max-Age") || proven.setCookie.contains("Expires"));

  // Neither a missing session nor an invented one reaches the form: both get 401, whereas the
  // actions below, sent with a valid session, are refused with 400 for what they ask.
  EXPECT_EQ(b.form(path, QString(), Json{{"action", "current"}}).status, 401);
  EXPECT_EQ(b.form(path, QStringLiteral("guessed"), Json{{"action", "current"}}).status, 401);
  for (const char* notThePatients : {"structure", "staff", "stop", "start"})
    EXPECT_EQ(b.form(path, session, Json{{"action", notThePatients}, {"op", "end_now"}}).status, 400) << notThePatients;
  const LinkCall started = b.form(path, session, Json{{"action", "current"}});
  ASSERT_EQ(started.status, 200) << started.body.toStdString();
  EXPECT_EQ(started.json["reply"].value("step", std::string()), "page");
  EXPECT_EQ(started.json["reply"]["page"].value("id", std::string()), "base");
  // Another interview's id in the body asks this link's interview all the same.
  const LinkCall again = b.form(path, session, Json{{"action", "current"}, {"interviewId", "iv-mail"}});
  EXPECT_EQ(again.json, started.json);

  // A page without its needed answers is refused and stays.
  EXPECT_EQ(b.form(path, session, Json{{"action", "answers"}, {"page", "base"}, {"answers", Json::array()}})
                .json.value("error", std::string()),
            "incomplete");
  // The smallest answer the base page accepts: the main complaint alone. The same page with an
  // empty list was just refused as incomplete.
  const Json reason = Json::array({Json{{"q", "complaint.main"}, {"text", "A check-up"}}});
  const LinkCall sentBase = b.form(path, session, Json{{"action", "answers"}, {"page", "base"}, {"answers", reason}});
  ASSERT_EQ(sentBase.status, 200) << sentBase.body.toStdString();
  EXPECT_EQ(sentBase.json["reply"]["page"].value("id", std::string()), "closing");
  // A page sent twice (a reload in between) is not taken again.
  EXPECT_EQ(b.form(path, session, Json{{"action", "answers"}, {"page", "base"}, {"answers", reason}})
                .json.value("error", std::string()),
            "unknown_page");

  // The code again, on this phone or another: the patient is back where they
  // stopped, and the session before gives way.
  const LinkCall reopened = b.prove(path, code);
  ASSERT_EQ(reopened.status, 200);
  const QString second = QString::fromStdString(reopened.json.value("session", std::string()));
  EXPECT_EQ(b.form(path, session, Json{{"action", "current"}}).status, 401);
  // The new session lands on the closing page, so the progress belongs to the interview and not to
  // the session that made it.
  EXPECT_EQ(b.form(path, second, Json{{"action", "current"}}).json["reply"]["page"].value("id", std::string()),
            "closing");
  EXPECT_EQ(b.form(path, QString(), Json{{"action", "current"}}, "qiv_link=" + second.toLatin1())
                .json["reply"]["page"]
                .value("id", std::string()),
            "closing")
      << "the cookie alone resumes it";

  // The answers sent: the interview ends, and the link opens nothing more.
  const LinkCall done = b.form(path, second,
                               Json{{"action", "answers"},
                                    {"page", "closing"},
                                    {"answers", Json::array({Json{{"q", "closing.note"}, {"text", "No"}}})}});
  ASSERT_EQ(done.status, 200) << done.body.toStdString();
  EXPECT_EQ(done.json["reply"].value("step", std::string()), "thanks");
  const auto ended = b.row(QStringLiteral("interviews"), QStringLiteral("iv-mobile"));
  ASSERT_TRUE(ended);
  EXPECT_EQ(jsonString(*ended, "end_reason"), u"covered");
  EXPECT_TRUE(jsonString(*ended, "flags_json").contains(u"form_only"));
  EXPECT_EQ(jsonString(*ended, "urgency", QStringLiteral("none")), u"none");
  // A session that was valid a moment ago is told the link is used. The code and the page answer
  // 410 as well, so no way back into the interview is left.
  EXPECT_EQ(b.form(path, second, Json{{"action", "current"}}).json.value("error", std::string()), "link_used");
  EXPECT_EQ(b.prove(path, code).status, 410);
  EXPECT_EQ(b.call("GET", path, {}, Json(), false).status, 410);
}

// An emergency told on the phone is the interview's on the server at once:
// its tier, the reason the clinic's alert names, and its end.
TEST(StandInPatientLink, AnEmergencyToldOnThePhoneMarksTheInterviewOnTheServer) {
  LinkBackend b;
  const LinkCall issued = b.issue("iv-mail");
  const QString path = LinkBackend::pathOf(issued);
  const LinkCall proven = b.prove(path, codeIn(b.delivered_));
  const QString session = QString::fromStdString(proven.json.value("session", std::string()));
  ASSERT_FALSE(session.isEmpty());
  // The complaint the page needs goes along with the "yes", so the page is complete and the
  // emergency is the one reason it does not move on to the closing page.
  const Json answers = Json::array({Json{{"q", "complaint.main"}, {"text", "A check-up"}},
                                    Json{{"q", "safety.breathing"}, {"selected", Json::array({"yes"})}}});
  const LinkCall told = b.form(path, session, Json{{"action", "answers"}, {"page", "base"}, {"answers", answers}});
  ASSERT_EQ(told.status, 200) << told.body.toStdString();
  EXPECT_EQ(told.json["reply"].value("step", std::string()), "emergency");
  EXPECT_EQ(told.json["reply"].value("firstAid", std::string()), "If breathing gets harder, call 115 now.");
  // At home, not at the clinic's desk.
  EXPECT_EQ(told.json["reply"].value("title", std::string()), "Please call the clinic now");
  const auto row = b.row(QStringLiteral("interviews"), QStringLiteral("iv-mail"));
  ASSERT_TRUE(row);
  EXPECT_EQ(jsonString(*row, "urgency"), u"emergency");
  EXPECT_EQ(jsonString(*row, "end_reason"), u"urgency");
  EXPECT_FALSE(row->value("ended_at", Json()).is_null());
  bool event = false;
  // The payload is JSON kept as text and has to be parsed. Each matching urgency turn overwrites
  // `event`, so with several of them the last one decides; its rules must be exactly ["airway"].
  for (const Json& turn : b.backend_.rows(QStringLiteral("interview_turns"))) {
    const Json payload = Json::parse(jsonString(turn, "payload_json").toStdString(), nullptr, false);
    if (jsonString(turn, "interview_id") == u"iv-mail" && jsonString(payload, "event") == u"urgency")
      event = payload.value("tier", std::string()) == "emergency" &&
              payload.value("rules", Json()) == Json::array({"airway"});
  }
  EXPECT_TRUE(event) << "the reason goes with it";
}

// The phone's answers raise the interview's tier and never lower it: an
// interview another road marked an emergency stays one when the phone's
// swelling "Yes" alone calls only for today.
TEST(StandInPatientLink, ThePhoneNeverLowersTheTierAnotherRoadRaised) {
  LinkBackend b;
  // Copies the seeded row and changes one column, so the rest of the interview is put back as it
  // was. This happens before the link is issued, as if another road had raised the tier first.
  Json stored = *b.row(QStringLiteral("interviews"), QStringLiteral("iv-mail"));
  stored["urgency"] = "emergency";
  b.backend_.putRow(QStringLiteral("interviews"), stored);
  const LinkCall issued = b.issue("iv-mail");
  const QString path = LinkBackend::pathOf(issued);
  const LinkCall proven = b.prove(path, codeIn(b.delivered_));
  const QString session = QString::fromStdString(proven.json.value("session", std::string()));
  ASSERT_FALSE(session.isEmpty());
  const Json answers = Json::array({Json{{"q", "complaint.main"}, {"text", "A check-up"}},
                                    Json{{"q", "safety.swelling"}, {"selected", Json::array({"yes"})}},
                                    Json{{"q", "safety.swelling.spreading"}, {"selected", Json::array({"no"})}}});
  const LinkCall told = b.form(path, session, Json{{"action", "answers"}, {"page", "base"}, {"answers", answers}});
  ASSERT_EQ(told.status, 200) << told.body.toStdString();
  const auto row = b.row(QStringLiteral("interviews"), QStringLiteral("iv-mail"));
  ASSERT_TRUE(row);
  EXPECT_EQ(jsonString(*row, "urgency"), u"emergency");
  // The phone is told the stored tier, not the lower one its own answers would give.
  EXPECT_EQ(told.json["reply"].value("urgency", std::string()), "emergency");
}

// A lock belongs to one link: it outlasts the right code, and only a newly issued link clears it
// from the interview.
TEST(StandInPatientLink, FiveWrongCodesLockTheLinkAndANewLinkEndsTheOneBefore) {
  LinkBackend b;
  const LinkCall issued = b.issue("iv-mobile");
  const QString path = LinkBackend::pathOf(issued);
  const QString code = codeIn(b.delivered_);
  QString wrong = code;
  wrong[5] = code[5] == u'1' ? u'2' : u'1';
  // Four wrong codes count down 4, 3, 2, 1; the fifth, below, gets the lock error instead of a
  // count.
  for (int left = 4; left >= 1; --left) EXPECT_EQ(b.prove(path, wrong).json.value("left", 0), left);
  EXPECT_EQ(b.prove(path, wrong).json.value("error", std::string()), "link_locked");
  EXPECT_EQ(b.prove(path, code).status, 410) << "the right code comes too late";
  EXPECT_EQ(b.call("GET", path, {}, Json(), false).status, 410);
  // Staff see it: the interview carries the lock until a new link goes out.
  const auto lockedFlags = [&] {
    // Reads the row on every call, so the same helper sees the flag before the new link and its
    // absence after.
    return readStoredTextList(
        jsonString(*b.row(QStringLiteral("interviews"), QStringLiteral("iv-mobile")), "flags_json"));
  };
  EXPECT_EQ(lockedFlags(), std::vector<QString>{QStringLiteral("link_locked")});

  const LinkCall renewed = b.issue("iv-mobile");
  EXPECT_TRUE(lockedFlags().empty()) << "a new link lifts the lock";
  // A replaced link is unknown (404), whereas a locked, used or expired one is still known but
  // closed (410).
  EXPECT_EQ(b.call("GET", path, {}, Json(), false).status, 404) << "the earlier link is gone";
  EXPECT_EQ(b.call("GET", LinkBackend::pathOf(renewed), {}, Json(), false).status, 200);
  // A day later the new one has expired.
  b.backend_.setClockOffsetSeconds(24 * 3600 + 1);
  // The clock is moved to 24 hours and one second. `delivered_` now holds the renewed link's code,
  // so the right code is refused for its age alone.
  EXPECT_EQ(b.call("GET", LinkBackend::pathOf(renewed), {}, Json(), false).status, 410);
  EXPECT_EQ(b.prove(LinkBackend::pathOf(renewed), codeIn(b.delivered_)).json.value("error", std::string()),
            "link_expired");
}

// A stranger who has the link's address types wrong codes from another
// computer, over raw connections as any client may send them: the code is
// locked, but the session the patient opened with it answers the form and
// its page until the answers are sent. The patient's own typos before the
// right code count for nothing after it.
TEST(StandInPatientLink, AStrangersWrongCodesLeaveThePatientsOpenSessionWorking) {
  LinkBackend b;
  const LinkCall issued = b.issue("iv-mobile");
  const QByteArray path = LinkBackend::pathOf(issued).toLatin1();
  const QString code = codeIn(b.delivered_);
  ASSERT_FALSE(code.isEmpty());
  QString wrong = code;
  wrong[0] = code[0] == u'1' ? u'2' : u'1';
  // Writes the request by hand so that it can leave from a chosen address, on a new connection
  // each time. `more` is placed among the headers and must end with its own line break;
  // Content-Length counts the bytes of the encoded body.
  const auto post = [&](const QHostAddress& from, const QByteArray& step, const Json& body,
                        const QByteArray& more = {}) {
    const QByteArray text = QByteArray::fromStdString(body.dump());
    RawHttpConnection connection(b.backend_.port(), from);
    return connection.exchange("POST " + path + '/' + step + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + more +
                               "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(text.size()) +
                               "\r\n\r\n" + text);
  };
  const QHostAddress phone(QStringLiteral("127.0.0.1"));
  const QHostAddress stranger(QStringLiteral("127.0.0.2"));
  const auto prove = [&](const QHostAddress& from, const QString& typed) {
    return post(from, "code", Json{{"code", typed}});
  };

  // Four wrong codes are one short of the lock, so the right one still opens the link. If that
  // success did not reset the count, the typo after it would be the fifth and lock the link
  // instead of leaving four.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(prove(phone, wrong).status, 403);
  const RawHttpAnswer opened = prove(phone, code);
  ASSERT_EQ(opened.status, 200) << opened.body.toStdString();
  const QByteArray session =
      QByteArray::fromStdString(jsonObjectOrEmpty(QString::fromUtf8(opened.body)).value("session", std::string()));
  ASSERT_FALSE(session.isEmpty());
  const RawHttpAnswer typo = prove(phone, wrong);
  EXPECT_EQ(typo.status, 403);
  EXPECT_EQ(jsonObjectOrEmpty(QString::fromUtf8(typo.body)).value("left", 0), 4) << "the count started again";

  // The count is the link's, not the caller's: the phone's typo and these three make four, so the
  // stranger's next wrong code is the fifth and locks it.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(prove(stranger, wrong).status, 403);
  EXPECT_EQ(prove(stranger, wrong).status, 410);
  EXPECT_EQ(prove(stranger, code).status, 410) << "the code is locked for whoever types it";

  const QByteArray bearer = "Authorization: Bearer " + session + "\r\n";
  const RawHttpAnswer current = post(phone, "form", Json{{"action", "current"}}, bearer);
  EXPECT_EQ(current.status, 200) << current.body.toStdString();
  RawHttpConnection reload(b.backend_.port(), phone);
  const RawHttpAnswer page =
      reload.exchange("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: qiv_link=" + session + "\r\n\r\n");
  EXPECT_EQ(page.status, 200) << "a reload of the page keeps the patient's form";
  // The stranger asks for the same page without the cookie and gets 410, so it is the session that
  // keeps the page open after the lock, not the address.
  RawHttpConnection strangersPage(b.backend_.port(), stranger);
  EXPECT_EQ(strangersPage.exchange("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").status, 410);
}

// The phone answers in the tablet's words, "I don't know" among them, and a
// needed question answered so is taken.
TEST(StandInPatientLink, ThePhoneAnswersInTheTabletsWordsAndMayAnswerIDontKnow) {
  for (const bool fa : {false, true}) {
    const QString page = QString::fromUtf8(patientLinkPage(fa, QStringLiteral("Clinic"), QStringLiteral("n0nce")));
    // The page carries its words as JSON in a script element. In this pattern the dot does not
    // match a line break, so the configuration has to stay on one line for the test to find it.
    const auto cfg =
        QRegularExpression(QStringLiteral("<script type=\"application/json\" id=\"cfg\">(.*?)</script>")).match(page);
    ASSERT_TRUE(cfg.hasMatch());
    const Json words = Json::parse(cfg.captured(1).toStdString()).value("words", Json::object());
    EXPECT_EQ(jsonString(words, "yes"), patientYesNoWord(true, fa));
    EXPECT_EQ(jsonString(words, "no"), patientYesNoWord(false, fa));
    EXPECT_EQ(jsonString(words, "dontKnow"), generalAnswerWord(GeneralAnswer::dontKnow, fa));
    EXPECT_TRUE(page.contains(QStringLiteral("general: 'dont_know'"))) << "the page sends it as the tablet does";
  }
  // The loop compares the page with the shared word functions; this fixes one of those words
  // itself, so a change of the function is noticed too.
  EXPECT_EQ(patientYesNoWord(false, true), QStringLiteral("خیر"));

  LinkBackend b;
  const LinkCall issued = b.issue("iv-mobile");
  ASSERT_EQ(issued.status, 200) << issued.body.toStdString();
  const QString path = LinkBackend::pathOf(issued);
  const LinkCall proven = b.prove(path, codeIn(b.delivered_));
  ASSERT_EQ(proven.status, 200) << proven.body.toStdString();
  const QString session = QString::fromStdString(proven.json.value("session", std::string()));
  ASSERT_EQ(b.form(path, session, Json{{"action", "current"}}).json["reply"]["page"].value("id", std::string()),
            "base");
  // The answer carries `general` in place of `text`. Reaching the closing page shows that it
  // satisfies the needed question, since an unanswered one would be refused as incomplete.
  const Json unknown = Json::array({Json{{"q", "complaint.main"}, {"general", "dont_know"}}});
  const LinkCall sent = b.form(path, session, Json{{"action", "answers"}, {"page", "base"}, {"answers", unknown}});
  ASSERT_EQ(sent.status, 200) << sent.body.toStdString();
  EXPECT_EQ(sent.json["reply"]["page"].value("id", std::string()), "closing") << sent.body.toStdString();
}

}  // namespace
}  // namespace qiv::test
