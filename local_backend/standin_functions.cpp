// The stand-in's server functions (accounts, clinic sign-up, SMS codes,
// recovery codes, storage signing and removal) and its signed-URL object
// storage.

#include "local_backend/standin_filters.h"
#include "local_backend/standin_impl.h"

#include "core/utils/digits.h"

#include <sodium.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>
#include <cctype>
#include <cstring>
#include <functional>

namespace qiv::local_backend {
namespace {

StandInResponse refuse(int status, const QString& code) { return jsonResponse(status, Json{{"error", code}}); }

// A new password the app's rule refuses: "weak_password" with the rule's
// reason, so that the app says why (which of the owner's names it is too
// close to, or its length): each road weighs the owner's names only once
// the caller has shown she may know them.
std::optional<StandInResponse> weakPasswordRefusal(const QString& password, const VozePasswordOwner& owner = {}) {
  const auto problem = vozePasswordProblem(password, owner);
  if (!problem) return std::nullopt;
  return jsonResponse(400, Json{{"error", "weak_password"}, {"reason", vozePasswordProblemCode(*problem)}});
}

QString digits(int count) {
  QString out;
  for (int i = 0; i < count; ++i) out.append(QChar(u'0' + QRandomGenerator::system()->bounded(10)));
  return out;
}

// "09121234567", "+989121234567", "989121234567" -> "09121234567".
QString normalizeMobile(QString text) {
  text = text.trimmed();
  if (text.startsWith(QLatin1String("+98"))) text = u'0' + text.mid(3);
  else if (text.startsWith(QLatin1String("98")) && text.size() == 12) text = u'0' + text.mid(2);
  static const QRegularExpression shape(QStringLiteral("^09\\d{9}$"));
  return shape.match(text).hasMatch() ? text : QString();
}

constexpr qint64 kResendWaitSeconds = 60;
// Numbers waiting for their code at once, at most.
constexpr size_t kSmsCodesKept = 10000;
constexpr qint64 kTicketLifeSeconds = 1800;

// The session an upload address was signed for, by the digest of its
// token: the address serves only while that session does.
const QString kUploadSessionPrefix = QStringLiteral("upload_session/");

QString uploadTokenDigest(const QString& token) {
  return QString::fromLatin1(QCryptographicHash::hash(token.toLatin1(), QCryptographicHash::Sha256).toHex());
}

void noteUploadSession(BackendStandIn::Impl& d, const StandInCaller& caller, const QString& query) {
  const QString token = QUrlQuery(query).queryItemValue(QStringLiteral("token"));
  if (token.isEmpty()) return;
  d.store.setValue(kUploadSessionPrefix + uploadTokenDigest(token),
                   QByteArray::fromStdString(Json{{"user", caller.userId}, {"session", caller.sessionId}}.dump()));
}

// An address outlives no end of the session it was signed for: signed
// out, a reset that ended its sessions, its member turned off or out of
// the clinic the object is kept for, its device held back or removed.
// An address whose session this server never noted serves nobody.
bool uploadSessionStillServes(BackendStandIn::Impl& d, const QString& token, const QString& key) {
  const auto kept = token.isEmpty() ? std::nullopt : d.store.value(kUploadSessionPrefix + uploadTokenDigest(token));
  if (!kept) return false;
  const Json noted = Json::parse(kept->constData(), kept->constData() + kept->size(), nullptr, false);
  StandInCaller caller;
  caller.anon = false;
  caller.userId = jsonString(noted, "user");
  caller.sessionId = jsonString(noted, "session");
  if (caller.userId.isEmpty() || caller.sessionId.isEmpty()) return false;
  if (d.tokenRetired(Json{{"session_id", caller.sessionId}})) return false;
  const auto member = d.membershipOf(caller.userId);
  if (!member || memberStatusFromString(jsonString(*member, "status")) != MemberStatus::active ||
      userRoleFromString(jsonString(*member, "role")) == UserRole::none ||
      userRoleFromString(jsonString(*member, "role")) == UserRole::lab ||
      jsonString(*member, "clinic_id") != key.section(u'/', 0, 0))
    return false;
  return !d.boundDeviceHeld(caller);
}

}  // namespace

std::optional<StandInCaller> BackendStandIn::Impl::uploaderOf(const QString& key) {
  const Json* meta = objects.find(key);
  const QString digest = meta ? jsonString(*meta, "token") : QString();
  const auto kept = digest.isEmpty() ? std::nullopt : store.value(kUploadSessionPrefix + digest);
  if (!kept) return std::nullopt;
  const Json noted = Json::parse(kept->constData(), kept->constData() + kept->size(), nullptr, false);
  StandInCaller uploader;
  uploader.anon = false;
  uploader.userId = jsonString(noted, "user");
  uploader.sessionId = jsonString(noted, "session");
  if (uploader.userId.isEmpty() || uploader.sessionId.isEmpty()) return std::nullopt;
  return uploader;
}

namespace {

// Every signed field as its length and its bytes, under the scheme's name:
// no two lists of fields sign alike, whatever characters a key or a type holds.
QByteArray storageSignature(const QByteArray& secret, const QString& kind, const QString& key, const QString& type,
                            qint64 maxBytes, qint64 expires) {
  QByteArray message;
  for (const QByteArray& field : {QByteArrayLiteral("qiv-storage-2"), kind.toUtf8(), key.toUtf8(), type.toUtf8(),
                                  QByteArray::number(maxBytes), QByteArray::number(expires)})
    message += QByteArray::number(field.size()) + ':' + field;
  return QMessageAuthenticationCode::hash(message, secret, QCryptographicHash::Sha256).toHex();
}

// A count as a signed address carries it: digits only.
std::optional<qint64> countOf(const QString& text) {
  if (text.isEmpty() || text.size() > 18) return std::nullopt;
  for (const QChar c : text)
    if (c < u'0' || c > u'9') return std::nullopt;
  return text.toLongLong();
}

}  // namespace

bool storableType(const QString& type) { return storedTypes().contains(type); }

const QSet<QString>& storedTypes() {
  // Pictures, films, documents, sound, 3D scans and archives of the clinic's
  // records: never a page, a script or a program, which a browser or the
  // desktop would run from the clinic's storage.
  static const QSet<QString> types = {
      QStringLiteral("image/jpeg"),
      QStringLiteral("image/png"),
      QStringLiteral("image/gif"),
      QStringLiteral("image/webp"),
      QStringLiteral("image/bmp"),
      QStringLiteral("image/tiff"),
      QStringLiteral("image/heic"),
      QStringLiteral("image/heif"),
      QStringLiteral("application/dicom"),
      QStringLiteral("application/pdf"),
      QStringLiteral("text/plain"),
      QStringLiteral("text/csv"),
      QStringLiteral("application/rtf"),
      QStringLiteral("text/rtf"),
      QStringLiteral("application/msword"),
      QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document"),
      QStringLiteral("application/vnd.ms-excel"),
      QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"),
      QStringLiteral("application/vnd.ms-powerpoint"),
      QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.presentation"),
      QStringLiteral("application/vnd.oasis.opendocument.text"),
      QStringLiteral("application/vnd.oasis.opendocument.spreadsheet"),
      QStringLiteral("application/vnd.oasis.opendocument.presentation"),
      QStringLiteral("application/zip"),
      QStringLiteral("model/stl"),
      QStringLiteral("application/sla"),
      QStringLiteral("model/obj"),
      QStringLiteral("audio/wav"),
      QStringLiteral("audio/x-wav"),
      QStringLiteral("audio/mpeg"),
      QStringLiteral("audio/ogg"),
      QStringLiteral("audio/webm"),
      QStringLiteral("audio/mp4"),
      QStringLiteral("video/mp4"),
      QStringLiteral("application/json"),
      QStringLiteral("application/octet-stream")};
  return types;
}

// As the hosted service's signed addresses: the signature covers the use,
// the key, an upload's type and size bound, and the moment the address
// stops serving.
QString BackendStandIn::Impl::signedQuery(const QString& key, const QString& kind, qint64 expires, const QString& type,
                                          qint64 maxBytes) const {
  QString query = QStringLiteral("token=") +
                  QString::fromLatin1(storageSignature(secret, kind, key, type, maxBytes, expires)) +
                  QStringLiteral("&expires=") + QString::number(expires);
  if (kind == u"upload")
    query += QStringLiteral("&type=") + QString::fromLatin1(QUrl::toPercentEncoding(type)) + QStringLiteral("&max=") +
             QString::number(maxBytes);
  return query;
}

bool BackendStandIn::Impl::signatureValid(const StandInRequest& request, const QString& key,
                                          const QString& kind) const {
  const auto expires = countOf(request.queryValue(QStringLiteral("expires")));
  // An address serves minutes at most, whatever it claims.
  const qint64 now = nowSeconds();
  if (!expires || *expires < now || *expires > now + kSignedUrlLifeSeconds) return false;
  const bool upload = kind == u"upload";
  const QString type = upload ? request.queryValue(QStringLiteral("type")) : QString();
  const auto maxBytes = upload ? countOf(request.queryValue(QStringLiteral("max"))) : std::optional<qint64>(0);
  if (!maxBytes || (upload && !storableType(type))) return false;
  const QByteArray token = request.queryValue(QStringLiteral("token")).toLatin1();
  const QByteArray expected = storageSignature(secret, kind, key, type, *maxBytes, *expires);
  return token.size() == expected.size() &&
         sodium_memcmp(token.constData(), expected.constData(), size_t(expected.size())) == 0;
}

namespace {

// An object's key begins with its clinic's id.
QString clinicOfObject(const QString& key) { return key.section(u'/', 0, 0); }

qint64 sizeOf(const Json* meta) { return meta ? meta->value("size", qint64(0)) : 0; }

}  // namespace

qint64 BackendStandIn::Impl::clinicStoredBytes(const QString& key) const {
  return storedBytes.value(clinicOfObject(key)) - sizeOf(objects.find(key));
}

void BackendStandIn::Impl::keepObject(const QString& key, Json meta) {
  qint64& held = storedBytes[clinicOfObject(key)];
  held += sizeOf(&meta) - sizeOf(objects.find(key));
  objects.put(store, key, std::move(meta));
}

void BackendStandIn::Impl::dropObject(const QString& key) {
  storedBytes[clinicOfObject(key)] -= sizeOf(objects.find(key));
  objects.eraseIf(store, [&key](const QString& k, const Json&) { return k == key; });
}

const Json* BackendStandIn::Impl::liveObject(const QString& key) const {
  const Json* meta = objects.find(key);
  return meta && !jsonBool(*meta, "removed") ? meta : nullptr;
}

void BackendStandIn::Impl::countStoredBytes() {
  storedBytes.clear();
  for (const auto& [key, meta] : objects.entries()) storedBytes[clinicOfObject(key)] += sizeOf(&meta);
}

StandInResponse BackendStandIn::Impl::function(const StandInRequest& request, const QString& name) {
  if (request.method != "POST") return refuse(405, QStringLiteral("method_not_allowed"));
  // Functions take any valid token of the project, the public key included.
  StandInCaller caller;
  try {
    caller = callerOf(request);
  } catch (const StandInRefusal&) {
    return jsonResponse(401, Json{{"code", 401}, {"message", "Invalid JWT"}});
  }
  const auto parsed = readClientJson(request.body);
  if (!parsed && !request.body.trimmed().isEmpty()) return refuse(400, QStringLiteral("invalid_input"));
  const Json body = parsed.value_or(Json::object());
  if (!body.is_object()) return refuse(400, QStringLiteral("invalid_input"));
  const qint64 now = nowSeconds();

  const auto newCodes = [&](StandInUser& user) {
    const QStringList plain = mintRecoveryCodes();
    user.recoveryHashes.clear();
    for (const QString& code : plain) user.recoveryHashes.append(hashSecret(code));
    issuedCodes[user.id] = plain;
    forgetCodeTries(QStringLiteral("recovery:") + user.username);
    q->scheduleSave();
    Json array = Json::array();
    for (const QString& c : plain) array.push_back(c);
    return array;
  };

  if (name == u"resolve-username") {
    StandInUser* user = userByUsername(jsonString(body, "username").trimmed());
    if (!user) return refuse(400, QStringLiteral("not_found"));
    return jsonResponse(200, Json{{"synthetic_email", user->email}});
  }

  if (name == u"recovery-code-reset") {
    const QString username = jsonString(body, "username").trimmed().toLower();
    const QString code = jsonString(body, "code").trimmed();
    const QString password = jsonString(body, "new_password");
    if (username.isEmpty() || code.isEmpty() || password.isEmpty()) return refuse(400, QStringLiteral("invalid_input"));
    if (auto refused = weakPasswordRefusal(password)) return *refused;
    StandInUser* user = userByUsername(username);
    if (!user) return refuse(400, QStringLiteral("wrong_code"));
    // As the SMS codes: a few wrong codes, then a wait of a code's life, for
    // the address that sent them: a stranger's guesses never lock the owner out.
    const QString triesKey = codeTriesKey(request, QStringLiteral("recovery:") + username, {user});
    if (codeTriesSpent(triesKey)) return refuse(429, QStringLiteral("too_many_attempts"));
    const qsizetype used = recoveryCodeIndex(*user, code);
    if (used < 0) {
      noteWrongCode(triesKey);
      return refuse(400, QStringLiteral("wrong_code"));
    }
    // Only the holder of a right code learns what the account is named: its
    // own names are weighed once the code holds, and the code stays unspent.
    if (auto refused = weakPasswordRefusal(password, passwordOwnerOf(*user))) return *refused;
    user->recoveryHashes.removeAt(used);
    codeTries.erase(triesKey);
    setPassword(*user, password);
    endSessionsOf(user->id, {}, kPasswordChanged);
    noteResetBy(request, *user);
    return jsonResponse(200, Json{{"ok", true}});
  }

  if (name == u"sms-otp") {
    const QString action = jsonString(body, "action");
    const QString mobile = normalizeMobile(jsonString(body, "mobile"));
    if (mobile.isEmpty()) return refuse(400, QStringLiteral("invalid_mobile"));
    const auto usersWithMobile = [&] {
      QList<StandInUser*> list;
      for (auto& [id, user] : users) {
        if (user.mobile == mobile) list.append(&user);
      }
      return list;
    };
    const auto accountsOfMobile = [&] {
      QList<const StandInUser*> accounts;
      for (const StandInUser* user : usersWithMobile()) accounts.append(user);
      return accounts;
    };
    const CodeClient client = codeClientOf(request, accountsOfMobile());
    const QString subject = QStringLiteral("sms:") + mobile;
    const QString codeKey = smsCodeKey(mobile, client);
    // The code asked for, used up.
    const auto spendCode = [&] {
      smsCodes.erase(store, codeKey);
      codeTries.erase(codeTriesKey(request, subject, accountsOfMobile()));
    };
    // Checks the code the caller asked for `purpose`; empty when it is right,
    // and then spent unless `spend` is false (spendCode later).
    // A wrong code counts against whoever typed it and never spends the code:
    // a code serves only the install that asked for it, so nobody else's
    // tries reach the code the member was sent.
    const auto checkCode = [&](const QString& purpose, bool spend = true) -> QString {
      const QString key = codeTriesKey(request, subject, accountsOfMobile());
      if (codeTriesSpent(key, false)) return QStringLiteral("code_too_many");
      const Json* entry = smsCodes.find(codeKey);
      if (!entry || jsonString(*entry, "purpose") != purpose) {
        // A code typed where none was asked for is a guess all the same.
        if (!jsonString(body, "code").trimmed().isEmpty()) noteWrongCode(key);
        return QStringLiteral("code_none");
      }
      if (now - jsonInt(*entry, "sent_at") > kCodeLifeSeconds) return QStringLiteral("code_expired");
      const QByteArray typed = latinDigits(jsonString(body, "code").trimmed()).toUtf8();
      const QByteArray kept = jsonString(*entry, "code").toUtf8();
      // A number without an account has a code nobody was sent: none serves.
      if (!jsonBool(*entry, "sent", true) || typed.size() != kept.size() ||
          sodium_memcmp(typed.constData(), kept.constData(), size_t(kept.size())) != 0) {
        noteWrongCode(key);
        return QStringLiteral("code_wrong");
      }
      if (spend) spendCode();
      return {};
    };
    if (action == u"send") {
      const QString purpose = jsonString(body, "purpose");
      if (purpose != u"signup" && purpose != u"reset") return refuse(400, QStringLiteral("invalid_input"));
      if (const Json* entry = smsCodes.find(codeKey)) {
        const qint64 waited = now - jsonInt(*entry, "sent_at");
        if (waited < kResendWaitSeconds)
          return jsonResponse(429, Json{{"error", "wait"}, {"retry_after_sec", kResendWaitSeconds - waited}});
      }
      if (codeSendThrottled(request, subject, accountsOfMobile()))
        return jsonResponse(429, Json{{"error", "ip_limit"}, {"retry_after_sec", kResendWaitSeconds}});
      // Codes past their life serve nobody; a stranger's numbers fill no more than the bound.
      if (smsCodes.size() >= kSmsCodesKept)
        smsCodes.eraseIf(
            store, [now](const QString&, const Json& e) { return now - jsonInt(e, "sent_at") > kCodeLifeSeconds; });
      if (smsCodes.size() >= kSmsCodesKept)
        return jsonResponse(429, Json{{"error", "wait"}, {"retry_after_sec", kResendWaitSeconds}});
      noteCodeSend(request, subject, accountsOfMobile());
      // Neither step tells whether the number has an account: a sign-up's
      // code goes to a number that has one too (its verification then tells
      // the holder of the code alone), and a reset for a number without one
      // keeps a code that is sent to nobody, so every later step answers as
      // it would for a number with an account.
      const bool sent = purpose == u"signup" || !usersWithMobile().isEmpty();
      const QString code = digits(6);
      smsCodes.put(store, codeKey, Json{{"code", code}, {"sent_at", now}, {"purpose", purpose}, {"sent", sent}});
      if (sent) lastSmsCodes.insert(mobile, code);
      else lastSmsCodes.remove(mobile);
      if (sent) Q_EMIT q->smsCodeRecorded(mobile, purpose, code);
      return jsonResponse(200, Json{{"ok", true}});
    }
    if (action == u"verify") {
      if (const QString wrong = checkCode(QStringLiteral("signup")); !wrong.isEmpty())
        return refuse(wrong == u"code_too_many" ? 429 : 400, wrong);
      // Only the holder of the number's code learns that it has an account.
      if (!usersWithMobile().isEmpty()) return refuse(409, QStringLiteral("mobile_used"));
      const QString ticket = QUuid::createUuid().toString(QUuid::WithoutBraces);
      tickets.eraseIf(store,
                      [now](const QString&, const Json& e) { return now - jsonInt(e, "at") > kTicketLifeSeconds; });
      tickets.put(store, ticketKey(ticket), Json{{"mobile", mobile}, {"at", now}});
      return jsonResponse(200, Json{{"ticket", ticket}});
    }
    if (action == u"reset") {
      const QString password = jsonString(body, "password");
      // The number is the caller's own words: weighed before the code.
      if (auto refused = weakPasswordRefusal(password, VozePasswordOwner{{}, {}, {}, mobile})) return *refused;
      if (const QString wrong = checkCode(QStringLiteral("reset"), false); !wrong.isEmpty())
        return refuse(wrong == u"code_too_many" ? 429 : 400, wrong);
      QList<StandInUser*> accounts = usersWithMobile();
      const QString username = jsonString(body, "username").trimmed().toLower();
      if (accounts.isEmpty()) return refuse(400, QStringLiteral("reset_failed"));
      StandInUser* target = nullptr;
      if (!username.isEmpty()) {
        for (StandInUser* u : accounts) {
          if (u->username == username) target = u;
        }
        if (!target) return refuse(400, QStringLiteral("username_wrong"));
      } else if (accounts.size() > 1) {
        return refuse(400, QStringLiteral("username_required"));
      } else {
        target = accounts.first();
      }
      // The account's own names, told only to the holder of its right code, who keeps the code.
      if (auto refused = weakPasswordRefusal(password, passwordOwnerOf(*target))) return *refused;
      spendCode();
      setPassword(*target, password);
      endSessionsOf(target->id, {}, kPasswordChanged);
      noteResetBy(request, *target);
      return jsonResponse(200, Json{{"ok", true}, {"username", target->username}});
    }
    return refuse(400, QStringLiteral("invalid_input"));
  }

  if (name == u"create-clinic") {
    const bool self = jsonBool(body, "self_signup");
    const bool invite = jsonBool(body, "invite_signup");
    // Without a sign-up: a signed-in account founds a clinic.
    if (!self && !invite) return *onboardingFunction(caller, name, body);
    const QString username = jsonString(body, "username").trimmed().toLower();
    const QString password = jsonString(body, "password");
    const QString displayName = jsonString(body, "display_name").trimmed();
    static const QRegularExpression usernameShape(QStringLiteral("^[a-z][a-z0-9_.]{2,29}$"));
    if (invite && invitationOf(jsonString(body, "invite_code")) == invites.end())
      return refuse(400, QStringLiteral("invalid_or_expired"));
    if (!usernameShape.match(username).hasMatch()) return refuse(400, QStringLiteral("invalid_username"));
    {
      // What the sign-up itself names: the clinic, the person, the user
      // name, the mobile (the one the ticket proves, or the one typed).
      VozePasswordOwner owner{jsonString(body, "name"), displayName, username, jsonString(body, "contact_phone")};
      if (invite) {
        const auto invitation = invitationOf(jsonString(body, "invite_code"));
        if (const auto clinic = storedRow(QStringLiteral("clinics"), jsonString(invitation->second, "clinic_id")))
          owner.clinicName = jsonString(*clinic, "name");
      }
      if (const Json* kept = tickets.find(ticketKey(jsonString(body, "mobile_ticket"))))
        owner.mobile = jsonString(*kept, "mobile");
      if (auto refused = weakPasswordRefusal(password, owner)) return *refused;
    }
    if (displayName.isEmpty()) return refuse(400, QStringLiteral("invalid_name"));
    if (self && jsonString(body, "name").trimmed().isEmpty()) return refuse(400, QStringLiteral("invalid_clinic_name"));
    if (userByUsername(username)) return refuse(409, QStringLiteral("username_taken"));
    // Strangers' sign-ups share a budget by the hour; one the clinic invited
    // (its code checked above) is neither held by it nor counted in it.
    if (!invite && signUpThrottled(request)) return refuse(429, QStringLiteral("rate_limited"));
    QString mobile;
    const QString ticket = jsonString(body, "mobile_ticket");
    if (!ticket.isEmpty()) {
      const Json* kept = tickets.find(ticketKey(ticket));
      if (!kept || now - jsonInt(*kept, "at") > kTicketLifeSeconds)
        return refuse(400, QStringLiteral("ticket_invalid"));
      mobile = jsonString(*kept, "mobile");
      for (auto& [id, user] : users) {
        if (user.mobile == mobile) return refuse(409, QStringLiteral("mobile_used"));
      }
      tickets.erase(store, ticketKey(ticket));
    } else if (q->requireMobileTicket_) {
      return refuse(400, QStringLiteral("mobile_unverified"));
    }
    const QString email = username + q->syntheticDomain();
    if (!invite) noteSignUp(request);
    QString clinicId;
    QString userId;
    if (self) {
      const BackendStandIn::Account account =
          q->seedClinic(jsonString(body, "name").trimmed(), email, password, displayName);
      // Signed up through the app: the clinic's setup lies ahead.
      const Json settings{{"id", account.clinicId},
                          {"clinic_name", jsonString(body, "name").trimmed()},
                          {"updated_at", nowIso()},
                          {"deleted", false}};
      writeRow(QStringLiteral("clinic_settings"), settings, QStringLiteral("UPDATE"),
               storedRow(QStringLiteral("clinic_settings"), account.clinicId).value_or(Json()));
      clinicId = account.clinicId;
      userId = account.userId;
    } else {
      const auto invitation = invitationOf(jsonString(body, "invite_code"));
      clinicId = jsonString(invitation->second, "clinic_id");
      userId = q->createUser(email, password, displayName, true);
      admitInvitee(userId, invitation, displayName);
    }
    StandInUser& user = users[userId];
    user.username = username;
    user.mobile = mobile;
    user.metadata["display_name"] = displayName;
    Json codes = newCodes(user);
    return jsonResponse(200, Json{{"recovery_codes", codes}, {"clinic_id", clinicId}});
  }

  if (name == u"regenerate-recovery-codes") {
    if (caller.anon) return refuse(401, QStringLiteral("unauthorized"));
    auto it = users.find(caller.userId);
    if (it == users.end()) return refuse(401, QStringLiteral("unauthorized"));
    return jsonResponse(200, Json{{"codes", newCodes(it->second)}});
  }

  if (name == u"generate-r2-upload-url") {
    // A lab seat keeps no record of the clinic's; a held device reaches nothing.
    if (caller.anon || caller.clinicId.isEmpty() || caller.deviceHeld)
      return refuse(401, QStringLiteral("unauthorized"));
    if (caller.lab) return refuse(403, QStringLiteral("unauthorized"));
    // Anchored at the text's very end: a "$" would let a final newline through.
    static const QRegularExpression safeName(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9][A-Za-z0-9_-]{0,127}(\\.[A-Za-z0-9]{1,16})?")));
    const QString filename = jsonString(body, "filename");
    const QString purpose = jsonString(body, "purpose", QStringLiteral("record"));
    // The type signed with the address is the one the object is served with,
    // whatever the upload itself claims.
    const QString type = jsonString(body, "contentType");
    if (!safeName.match(filename).hasMatch() || (purpose != u"record" && purpose != u"support") || type.isEmpty())
      return refuse(400, QStringLiteral("invalid_input"));
    if (!storableType(type)) return refuse(415, QStringLiteral("unsupported_content_type"));
    const Json size = body.value("size", Json());
    if (!size.is_null() && (!size.is_number_integer() || size.get<qint64>() < 0))
      return refuse(400, QStringLiteral("invalid_input"));
    if (size.is_number_integer() && size.get<qint64>() > q->maxObjectBytes_)
      return jsonResponse(413, Json{{"error", "too_large"}, {"limit", q->maxObjectBytes_}});
    const QString key = caller.clinicId + u'/' + purpose + u'/' + filename;
    // A stored object keeps its bytes: an address never overwrites one.
    if (objects.contains(key)) return refuse(409, QStringLiteral("object_exists"));
    const QString base = q->baseUrl().toString();
    const QString query =
        signedQuery(key, QStringLiteral("upload"), now + kSignedUrlLifeSeconds, type, q->maxObjectBytes_);
    noteUploadAddress(caller, query);
    noteUploadSession(*this, caller, query);
    return jsonResponse(200, Json{{"uploadUrl", base + QStringLiteral("/storage/v1/upload/") + key + u'?' + query},
                                  {"publicUrl", base + QStringLiteral("/storage/v1/object/") + key}});
  }

  if (name == u"generate-r2-download-url") {
    if (caller.anon || caller.clinicId.isEmpty() || caller.deviceHeld)
      return refuse(401, QStringLiteral("unauthorized"));
    const QString url = jsonString(body, "url");
    const QString marker = QStringLiteral("/storage/v1/object/");
    const int at = url.indexOf(marker);
    const QString key = at < 0 ? QString() : QUrl(url).path().mid(marker.size());
    // Another clinic's file answers as one that does not exist; a lab seat's
    // cases hold no files of the clinic.
    if (caller.lab || key.isEmpty() || !key.startsWith(caller.clinicId + u'/') || !liveObject(key))
      return refuse(404, QStringLiteral("not_found"));
    return jsonResponse(200,
                        Json{{"url", q->baseUrl().toString() + marker + key + u'?' +
                                         signedQuery(key, QStringLiteral("download"), now + kSignedUrlLifeSeconds)}});
  }

  if (name == u"delete-r2-object") {
    // As the signers: a held device and a lab seat reach none of the
    // clinic's files, and only the clinic's own records can go.
    if (caller.anon || caller.clinicId.isEmpty() || caller.deviceHeld)
      return refuse(401, QStringLiteral("unauthorized"));
    if (caller.lab) return refuse(403, QStringLiteral("unauthorized"));
    const QString url = jsonString(body, "url");
    const QString marker = QStringLiteral("/storage/v1/object/");
    const QString key = url.indexOf(marker) < 0 ? QString() : QUrl(url).path().mid(marker.size());
    // Another clinic's object answers as one that does not exist.
    if (key.isEmpty() || !key.startsWith(caller.clinicId + QStringLiteral("/record/")) || !liveObject(key))
      return refuse(404, QStringLiteral("not_found"));
    if (!mayRemoveObject(caller, key)) return refuse(403, QStringLiteral("unauthorized"));
    // The name stays taken: bytes a dentist's film named never come back
    // as other bytes under it.
    keepObject(key, Json{{"removed", true}, {"size", 0}});
    QFile::remove(q->dataDir_ + QStringLiteral("/objects/") + QString::fromLatin1(QUrl::toPercentEncoding(key)));
    return jsonResponse(200, Json{{"deleted", true}});
  }

  if (auto answer = messageFunction(caller, name, body)) return *answer;
  if (auto answer = intakeFunction(caller, name, body)) return *answer;
  if (auto answer = filingFunction(caller, name, body)) return *answer;
  if (auto answer = teamFunction(caller, name, body)) return *answer;
  if (auto answer = onboardingFunction(caller, name, body)) return *answer;
  if (auto answer = interviewFunction(caller, name, body)) return *answer;

  return jsonResponse(404, Json{{"code", "NOT_FOUND"}, {"message", "Requested function was not found"}});
}

const QStringList& BackendStandIn::Impl::objectNamerTables() {
  // The tables whose rows name stored objects (films, documents, scripts'
  // and cases' pictures, forms' signatures, photos, the clinic's logo).
  static const QStringList tables = {QStringLiteral("radiographs"),    QStringLiteral("patient_documents"),
                                     QStringLiteral("prescriptions"),  QStringLiteral("pathology_cases"),
                                     QStringLiteral("etiology_cases"), QStringLiteral("consents"),
                                     QStringLiteral("intake_forms"),   QStringLiteral("form_submissions"),
                                     QStringLiteral("patients"),       QStringLiteral("clinic_settings")};
  return tables;
}

namespace {

// The record objects a row's text names, each as "<clinic>/record/<name>":
// any text of it (nested JSON text too) holding "<clinic>/record/" and a name.
QStringList objectsNamedBy(const QString& clinic, const Json& row) {
  QStringList keys;
  if (clinic.isEmpty()) return keys;
  const std::string marker = clinic.toStdString() + "/record/";
  const std::function<void(const Json&)> visit = [&](const Json& value) {
    if (value.is_structured()) {
      for (const Json& inner : value) visit(inner);
      return;
    }
    if (!value.is_string()) return;
    const std::string& text = value.get_ref<const std::string&>();
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
      size_t end = at + marker.size();
      while (end < text.size() && (std::isalnum(uchar(text[end])) || std::strchr("_-.", text[end]) != nullptr)) ++end;
      if (end > at + marker.size()) keys.append(QString::fromStdString(text.substr(at, end - at)));
    }
  };
  visit(row);
  keys.removeDuplicates();
  return keys;
}

}  // namespace

void BackendStandIn::Impl::reindexObjectNamer(const QString& table, const QString& id, const Json* row) {
  if (!objectNamers.built || !objectNamerTables().contains(table)) return;
  const QString name = table + u'\n' + id;
  for (const QString& key : objectNamers.keysOfRow.take(name)) {
    auto rows = objectNamers.rowsOfKey.find(key);
    if (rows != objectNamers.rowsOfKey.end() && (rows->remove(name), rows->isEmpty()))
      objectNamers.rowsOfKey.erase(rows);
  }
  if (!row) return;
  const QStringList keys = objectsNamedBy(clinicOfRow(table, *row), *row);
  if (keys.isEmpty()) return;
  for (const QString& key : keys) objectNamers.rowsOfKey[key].insert(name);
  objectNamers.keysOfRow.insert(name, keys);
}

std::vector<std::pair<QString, Json>> BackendStandIn::Impl::rowsNamingObject(const QString& key) {
  if (objectNamers.built && objectNamers.rollbacks != store.rollbacks()) objectNamers = {};
  if (!objectNamers.built) {
    objectNamers.built = true;
    objectNamers.rollbacks = store.rollbacks();
    for (const QString& table : objectNamerTables())
      eachRow(table, std::nullopt, [&](const QString& id, const Json& row) {
        reindexObjectNamer(table, id, &row);
        return true;
      });
  }
  std::vector<std::pair<QString, Json>> rows;
  const QString clinic = key.section(u'/', 0, 0);
  for (const QString& name : objectNamers.rowsOfKey.value(key)) {
    const QString table = name.section(u'\n', 0, 0);
    if (auto row = storedRow(table, name.section(u'\n', 1)); row && clinicOfRow(table, *row) == clinic)
      rows.emplace_back(table, std::move(*row));
  }
  return rows;
}

StandInResponse BackendStandIn::Impl::storage(const StandInRequest& request) {
  const QString upload = QStringLiteral("/storage/v1/upload/");
  const QString object = QStringLiteral("/storage/v1/object/");
  const QString dir = q->dataDir_ + QStringLiteral("/objects/");
  if (request.method == "PUT" && request.path.startsWith(upload)) {
    const QString key = request.path.mid(upload.size());
    const QString type = request.queryValue(QStringLiteral("type"));
    if (!signatureValid(request, key, QStringLiteral("upload")))
      return jsonResponse(403, Json{{"message", "invalid signature"}});
    if (!uploadSessionStillServes(*this, request.queryValue(QStringLiteral("token")), key))
      return jsonResponse(403, Json{{"error", "session_ended"}, {"message", "the address's session has ended"}});
    const qint64 size = request.bodyFile ? request.bodyFile->size() : request.body.size();
    if (size > countOf(request.queryValue(QStringLiteral("max"))).value_or(0))
      return jsonResponse(413,
                          Json{{"error", "too_large"}, {"message", "the object is larger than its address allows"}});
    // The address serves one upload: a replay never replaces what it stored.
    const QByteArray token =
        QCryptographicHash::hash(request.queryValue(QStringLiteral("token")).toLatin1(), QCryptographicHash::Sha256)
            .toHex();
    if (const Json* stored = objects.find(key)) {
      if (jsonString(*stored, "token") == QString::fromLatin1(token) && stored->value("size", qint64(-1)) == size)
        return jsonResponse(200, Json{{"Key", key}});  // the client's resend of the upload it made
      return jsonResponse(409, Json{{"error", "object_exists"}, {"message", "the object is stored already"}});
    }
    if (storageQuota && clinicStoredBytes(key) + size > *storageQuota)
      return jsonResponse(507, Json{{"error", "StorageFull"}, {"message", "storage full"}});
    if (!objectsFolderMade) objectsFolderMade = QDir().mkpath(dir);
    const QString path = dir + QString::fromLatin1(QUrl::toPercentEncoding(key));
    const Json meta{{"content_type", type}, {"size", size}, {"token", QString::fromLatin1(token)}};
    if (!request.bodyFile) {
      QFile file(path);
      if (!file.open(QIODevice::WriteOnly)) return jsonResponse(500, Json{{"message", "cannot store"}});
      file.write(request.body);
      keepObject(key, meta);
      return jsonResponse(200, Json{{"Key", key}});
    }
    // A large upload arrived in a file of its own, moved into place off this
    // thread before the answer goes. The object is kept at once, so that a
    // second upload of the key meanwhile is told it is taken, and let go of
    // again if its file cannot be moved.
    keepObject(key, meta);
    StandInResponse response = jsonResponse(200, Json{{"Key", key}});
    response.moveFile = request.bodyFile;
    response.moveTarget = path;
    response.moveFailed = [this, key, token] {
      if (const Json* kept = objects.find(key); kept && jsonString(*kept, "token") == QString::fromLatin1(token))
        dropObject(key);
      return jsonResponse(500, Json{{"message", "cannot store"}});
    };
    return response;
  }
  if (request.method == "GET" && request.path.startsWith(object)) {
    const QString key = request.path.mid(object.size());
    if (!signatureValid(request, key, QStringLiteral("download")))
      return jsonResponse(403, Json{{"message", "invalid signature"}});
    const QFileInfo file(dir + QString::fromLatin1(QUrl::toPercentEncoding(key)));
    const Json* stored = liveObject(key);
    if (!stored || !file.isFile()) return jsonResponse(404, Json{{"message", "not found"}});
    // Sent from the file as the client takes it, read off this thread.
    StandInResponse response;
    response.bodyFile = file.filePath();
    response.bodyFileLength = file.size();
    // Served as a download of the signed type, never as a page of this
    // origin; a type a store of an older build kept that is none of the
    // allowed ones (or could break the head) goes as plain bytes.
    const QString type = jsonString(*stored, "content_type");
    response.headers.append(
        {"Content-Type", storableType(type) ? type.toLatin1() : QByteArrayLiteral("application/octet-stream")});
    response.headers.append({QByteArrayLiteral("Content-Disposition"), QByteArrayLiteral("attachment")});
    response.headers.append({QByteArrayLiteral("X-Content-Type-Options"), QByteArrayLiteral("nosniff")});
    return response;
  }
  return jsonResponse(404, Json{{"message", "no route"}});
}

}  // namespace qiv::local_backend
