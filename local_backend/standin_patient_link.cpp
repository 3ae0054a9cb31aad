// The patient's phone link: "patient-link" issues a link that lives a day
// and sends it, with a one-time code, to the contact on the patient's file
// (recorded as a message to the patient, which the program prints). The link
// opens a page of this server ("/interview-link/<token>") on which the
// patient proves the code and answers the interview's base health form, as
// the kiosk would (standin_link_form.cpp). A link whose interview ended, that expired, was replaced,
// locked by wrong codes or never existed answers a plain page saying so.

#include "domain/interview/interview_records.h"
#include "local_backend/interview_engine_rules.h"
#include "local_backend/patient_link_page.h"
#include "local_backend/standin_client_json.h"
#include "local_backend/standin_impl.h"

#include <sodium.h>
#include <QRandomGenerator>
#include <algorithm>

namespace qiv::local_backend {

namespace {

constexpr qint64 kLinkLifeSeconds = 24 * 3600;
// Wrong codes a link takes before it is locked for good: a guess of six
// digits then succeeds once in 200,000 links.
constexpr int kCodeTries = 5;
// The name of the cookie that keeps a browser's session of one link.
const QByteArray kSessionCookie = QByteArrayLiteral("qiv_link");

StandInResponse linkRefusal(int status, const char* code) { return jsonResponse(status, Json{{"error", code}}); }

QString digitsIn(bool fa, QString text) {
  if (!fa) return text;
  for (QChar& c : text)
    if (c >= u'0' && c <= u'9') c = QChar(0x06F0 + (c.unicode() - u'0'));
  return text;
}

// The code as typed: Persian and Arabic-Indic digits read as Latin, blanks dropped.
QString typedCode(const QString& text) {
  QString out;
  for (const QChar c : text) {
    if (c >= QChar(0x06F0) && c <= QChar(0x06F9)) out += QChar(u'0' + (c.unicode() - 0x06F0));
    else if (c >= QChar(0x0660) && c <= QChar(0x0669)) out += QChar(u'0' + (c.unicode() - 0x0660));
    else if (!c.isSpace()) out += c;
  }
  return out;
}

bool sameSecret(const QString& a, const QString& b) {
  const QByteArray x = a.toLatin1(), y = b.toLatin1();
  return x.size() == y.size() && sodium_memcmp(x.constData(), y.constData(), size_t(x.size())) == 0;
}

// What a link's page says when it opens nothing, in the patient's language
// when the link names it, else in both.
enum class Closed { unknown, expired, answered, locked };

StandInResponse closedPage(Closed why, std::optional<bool> fa) {
  struct Words {
    const char16_t* title;
    const char16_t* body;
  };
  const auto words = [why](bool persian) -> Words {
    switch (why) {
      case Closed::expired:
        return persian ? Words{u"این لینک منقضی شده است", u"برای گرفتن لینک تازه با مطب تماس بگیرید."}
                       : Words{u"This link has expired", u"Please ask the clinic for a new link."};
      case Closed::answered:
        return persian
                   ? Words{u"این پرسش‌ها پاسخ داده شده‌اند",
                           u"این لینک دیگر کار نمی‌کند. از پاسخ‌هایتان سپاسگزاریم."}
                   : Words{u"These questions have been answered",
                           u"This link no longer works. Thank you for your answers."};
      case Closed::locked:
        return persian ? Words{u"این لینک قفل شده است",
                               u"کد چند بار اشتباه وارد شد. برای گرفتن لینک تازه با مطب تماس بگیرید."}
                       : Words{u"This link is locked",
                               u"The code was entered wrongly too many times. Please ask the clinic for a new link."};
      case Closed::unknown: break;
    }
    return persian ? Words{u"این لینک معتبر نیست", u"نشانی را بررسی کنید یا از مطب لینک تازه بخواهید."}
                   : Words{u"This link is not valid", u"Check the address, or ask the clinic for a new link."};
  };
  QStringList languages;
  if (!fa || !*fa) languages << QStringLiteral("en");
  if (!fa || *fa) languages << QStringLiteral("fa");
  QString sections;
  for (const QString& language : languages) {
    const bool persian = language == u"fa";
    const Words w = words(persian);
    sections += QStringLiteral("<section lang=\"%1\" dir=\"%2\"><h1>%3</h1><p>%4</p></section>")
                    .arg(language, persian ? QStringLiteral("rtl") : QStringLiteral("ltr"), QString::fromUtf16(w.title),
                         QString::fromUtf16(w.body));
  }
  const QString nonce = randomUrlText(18);
  return patientLinkHtml(why == Closed::unknown ? 404 : 410, closedLinkPage(sections, nonce), nonce);
}

}  // namespace

namespace {

// The interview's flags with "link_locked" set or cleared; none when they stay as they are.
std::optional<QString> lockFlags(const Json& interview, bool locked) {
  std::vector<QString> flags = readStoredTextList(jsonString(interview, "flags_json"));
  const auto at = std::find(flags.begin(), flags.end(), QStringLiteral("link_locked"));
  if ((at != flags.end()) == locked) return std::nullopt;
  if (locked) flags.push_back(QStringLiteral("link_locked"));
  else flags.erase(at);
  std::sort(flags.begin(), flags.end());
  return writeStoredTextList(flags);
}

}  // namespace

void BackendStandIn::Impl::markLinkLocked(const Json& interview, bool locked) {
  // Staff see a locked link on the interview's badge until a new link is sent.
  const std::optional<QString> flags = lockFlags(interview, locked);
  if (!flags) return;
  Json row = interview;
  row["flags_json"] = *flags;
  row["updated_at"] = nowIso();
  writeRow(QStringLiteral("interviews"), row, QStringLiteral("UPDATE"), interview);
}

StandInResponse BackendStandIn::Impl::issuePatientLink(const StandInCaller& caller, const Json& interview,
                                                       const QString& action) {
  if (action != u"issue") return linkRefusal(400, "invalid_action");
  if (jsonString(interview, "channel") != u"link") return linkRefusal(409, "not_a_link_interview");
  if (!interview.value("ended_at", Json()).is_null() || interviewErased(QStringLiteral("interviews"), interview))
    return linkRefusal(409, "interview_ended");
  const auto patient = storedRow(QStringLiteral("patients"), jsonString(interview, "patient_id"));
  if (!patient || jsonString(*patient, "clinic_id") != caller.clinicId) return linkRefusal(404, "not_found");
  const QString mobile = jsonString(*patient, "phone_number").trimmed();
  const QString email = jsonString(*patient, "email").trimmed();
  if (mobile.isEmpty() && email.isEmpty()) return jsonResponse(200, Json{{"error", "no_contact"}, {"channel", "sms"}});
  const QString interviewId = jsonString(interview, "id");
  // One live link per interview: a new one ends the one before.
  patientLinks.eraseIf(
      store, [&](const QString&, const Json& link) { return jsonString(link, "interview_id") == interviewId; });
  markLinkLocked(interview, false);
  const QString token = randomUrlText(24);
  const QString code = QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1'000'000), 6, 10, QChar(u'0'));
  patientLinks.put(store, refreshKey(token),
                   Json{{"interview_id", interviewId},
                        {"clinic_id", caller.clinicId},
                        {"expires", nowSeconds() + kLinkLifeSeconds},
                        {"code", refreshKey(token + u':' + code)},
                        {"wrong", 0}});
  const QString url = q->baseUrl().toString() + QStringLiteral("/interview-link/") + token;
  // By SMS to the mobile, else by e-mail; with SMS switched off for the
  // clinic the link goes by e-mail when there is one, else staff hand it on
  // with its code.
  const bool smsOff = smsOffClinics.contains(caller.clinicId);
  const bool bySms = !mobile.isEmpty() && !smsOff;
  const bool sent = bySms || !email.isEmpty();
  const QString channel = bySms || email.isEmpty() ? QStringLiteral("sms") : QStringLiteral("email");
  if (!sent) return jsonResponse(200, Json{{"url", url}, {"channel", channel}, {"hint", code}, {"sent", false}});
  const QString to = bySms ? mobile : email;
  const bool fa = engineInPersian(interview);
  const auto settings = storedRow(QStringLiteral("clinic_settings"), caller.clinicId);
  const QString clinic = settings ? jsonString(*settings, "clinic_name").trimmed() : QString();
  const QString lead = clinic.isEmpty() ? QString() : clinic + QStringLiteral(": ");
  const QString text =
      fa ? lead + QStringLiteral("لطفاً پیش از مراجعه به چند پرسش پاسخ دهید: ") + url + QStringLiteral(" کد ورود: ") +
               digitsIn(true, code) +
               QStringLiteral(
                   ". این لینک ۲۴ ساعت کار می‌کند و کد را به کسی ندهید.")
         : lead + QStringLiteral("Please answer a few questions before your visit: ") + url +
               QStringLiteral(" Your code: ") + code +
               QStringLiteral(". The link works for 24 hours; do not share the code.");
  recordMessage(QStringLiteral("patient-link"), caller.clinicId, to, text, QStringLiteral("interview_link"),
                {token, code, digitsIn(true, code)});
  const QString hint =
      bySms ? QStringLiteral("••••") + to.right(4) : to.left(1) + QStringLiteral("•••") + to.mid(to.indexOf(u'@'));
  return jsonResponse(200, Json{{"url", url}, {"channel", channel}, {"hint", hint}, {"sent", true}});
}

StandInResponse BackendStandIn::Impl::openPatientLink(const QString& token) {
  const Json* link = token.isEmpty() ? nullptr : patientLinks.find(refreshKey(token));
  if (!link || jsonInt(*link, "expires") < nowSeconds() || jsonInt(*link, "wrong") >= kCodeTries)
    return linkRefusal(404, "link_invalid");
  const auto interview = storedRow(QStringLiteral("interviews"), jsonString(*link, "interview_id"));
  if (!interview || jsonBool(*interview, "deleted") || !interview->value("ended_at", Json()).is_null() ||
      interviewErased(QStringLiteral("interviews"), *interview))
    return linkRefusal(410, "link_ended");
  return jsonResponse(
      200, Json{{"interviewId", jsonString(*interview, "id")}, {"lang", engineInPersian(*interview) ? "fa" : "en"}});
}

namespace {

// The session a request carries: its bearer token, else the cookie the code set.
QString sessionOf(const StandInRequest& request) {
  const QString bearer = QString::fromLatin1(request.header("authorization")).section(u' ', 1);
  if (!bearer.isEmpty()) return bearer;
  for (const QByteArray& part : request.header("cookie").split(';')) {
    const QByteArray pair = part.trimmed();
    if (pair.startsWith(kSessionCookie + '=')) return QString::fromLatin1(pair.mid(kSessionCookie.size() + 1));
  }
  return {};
}

}  // namespace

StandInResponse BackendStandIn::Impl::patientLinkRoute(const StandInRequest& request) {
  const QStringList parts = request.path.mid(int(qstrlen("/interview-link/"))).split(u'/');
  const QString token = parts.value(0);
  const QString step = parts.size() == 2 ? parts[1] : QString();
  const bool page = parts.size() == 1 && (request.method == "GET" || request.method == "HEAD");
  if (!page && !(request.method == "POST" && (step == u"code" || step == u"form")))
    return jsonResponse(404, Json{{"message", "no route"}});
  const QString key = refreshKey(token);
  const Json* found = token.isEmpty() ? nullptr : patientLinks.find(key);
  std::optional<Json> interview;
  if (found) interview = storedRow(QStringLiteral("interviews"), jsonString(*found, "interview_id"));
  if (!found || !interview || jsonBool(*interview, "deleted") ||
      jsonString(*interview, "clinic_id") != jsonString(*found, "clinic_id"))
    return page ? closedPage(Closed::unknown, std::nullopt) : linkRefusal(404, "link_invalid");
  Json link = *found;
  const bool fa = engineInPersian(*interview);
  const bool ended =
      !interview->value("ended_at", Json()).is_null() || interviewErased(QStringLiteral("interviews"), *interview);
  const QString session = step == u"form" || page ? sessionOf(request) : QString();
  const bool proven = !session.isEmpty() && !jsonString(link, "session").isEmpty() &&
                      sameSecret(refreshKey(session), jsonString(link, "session"));
  // Wrong codes lock the code, never the session the right one opened: a
  // stranger who has the link's address does not end the patient's form.
  if (jsonInt(link, "wrong") >= kCodeTries && !proven)
    return page ? closedPage(Closed::locked, fa) : linkRefusal(410, "link_locked");
  if (ended) return page ? closedPage(Closed::answered, fa) : linkRefusal(410, "link_used");
  if (jsonInt(link, "expires") < nowSeconds())
    return page ? closedPage(Closed::expired, fa) : linkRefusal(410, "link_expired");

  if (page) {
    const auto settings = storedRow(QStringLiteral("clinic_settings"), jsonString(link, "clinic_id"));
    const QString clinic = settings ? jsonString(*settings, "clinic_name").trimmed() : QString();
    const QString nonce = randomUrlText(18);
    return patientLinkHtml(200, patientLinkPage(fa, clinic, nonce), nonce);
  }
  const auto body = readClientJson(request.body);
  if (!body || !body->is_object()) return linkRefusal(400, "invalid_input");

  if (step == u"code") {
    // The code opens the link until its answers are sent: the same patient
    // reopens it where they stopped; the session it opens replaces the one
    // before, so a second phone needs the code as the first did.
    if (!sameSecret(refreshKey(token + u':' + typedCode(jsonString(*body, "code"))), jsonString(link, "code"))) {
      const qint64 wrong = jsonInt(link, "wrong") + 1;
      link["wrong"] = wrong;
      patientLinks.put(store, key, link);
      if (wrong >= kCodeTries) {
        markLinkLocked(*interview, true);
        return linkRefusal(410, "link_locked");
      }
      return jsonResponse(403, Json{{"error", "wrong_code"}, {"left", kCodeTries - wrong}});
    }
    const QString opened = randomUrlText(30);
    link["session"] = refreshKey(opened);
    // The wrong codes before it were the patient's own typos: the count starts again.
    link["wrong"] = 0;
    patientLinks.put(store, key, link);
    StandInResponse answer = jsonResponse(200, Json{{"session", opened}});
    // The browser's session keeps it too (a reload, another tab), for this
    // link's path alone and out of the page's script.
    QByteArray cookie = kSessionCookie + '=' + opened.toLatin1() + "; Path=/interview-link/" + token.toLatin1() +
                        "; HttpOnly; SameSite=Strict";
    if (q->baseUrl().scheme() == u"https") cookie += "; Secure";
    answer.headers.append({QByteArrayLiteral("Set-Cookie"), cookie});
    return answer;
  }

  // A step of the patient's form, by the session the code opened.
  if (!proven) return linkRefusal(401, "link_session");
  return linkForm(jsonString(link, "clinic_id"), *interview, *body);
}

}  // namespace qiv::local_backend
