#include "local_backend/standin_signature_pictures.h"

#include "domain/entities/prescription.h"
#include "domain/prescriptions/rx_status.h"
#include "local_backend/standin_filters.h"
#include "local_backend/standin_impl.h"
#include "local_backend/standin_row_terms.h"

#include <QHash>

namespace qiv::local_backend {
namespace {

// Where the session whose write signed a row is noted, under the row's table and id.
const QString kSigningSessionPrefix = QStringLiteral("signing_session/");

// Where a stored object is named in a link: the server's own address, then the object's key.
const QString kObjectPath = QStringLiteral("/storage/v1/object/");

// Whether the row is in the status in which its signature picture is the signer's.
bool isFinal(const QString& table, const Json& row) {
  if (table == u"consents") return isSignedConsent(row);
  if (table == u"intake_forms" || table == u"form_submissions") return isCompletedForm(row);
  return false;
}

bool takesPicture(const QString& table) {
  return table == u"consents" || table == u"intake_forms" || table == u"form_submissions";
}

// A row's picture as written: none for no value or an empty text, any other
// value as it is, so that only the exact link ever compares equal.
std::optional<Json> pictureOf(const Json& row) {
  const Json value = valueOf(row, "signature_url");
  if (value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty())) return std::nullopt;
  return value;
}

// As the app reads a script: a row without a status predates drafts and is signed.
bool isSignedScript(const Json& row) {
  const auto status = row.find("status");
  const std::optional<QString> text =
      status != row.end() && status->is_string() ? std::optional(jsonText(*status)) : std::nullopt;
  return RxStatus::normalizeLegacy(text) == RxStatus::signedStatus;
}

QList<RxImage> imagesOf(const Json& row) {
  const auto images = row.find("images_json");
  if (images == row.end() || images->is_null()) return {};
  return decodeRxImages(jsonText(*images));
}

// An image is known by its id, or by its link where it has none.
QString identityOf(const RxImage& image) {
  if (image.hasId()) return QStringLiteral("id:") + *image.id;
  return image.hasUrl() ? QStringLiteral("url:") + *image.url : QString();
}

// A signed script's photos stay the ones it was signed with: only the link
// of one still waiting for its upload is filled in.
bool onlyLinksFilled(const QList<RxImage>& before, const QList<RxImage>& after) {
  if (before.size() != after.size()) return false;
  QHash<QString, const RxImage*> now;
  for (const RxImage& image : after) {
    const QString key = identityOf(image);
    if (key.isEmpty() || now.contains(key)) return false;
    now.insert(key, &image);
  }
  for (const RxImage& was : before) {
    const RxImage* is = now.value(identityOf(was));
    if (!is || is->caption != was.caption) return false;
    // A photo without a link keeps waiting for it, or takes one.
    if (was.hasUrl() && is->url != was.url) return false;
  }
  return true;
}

StandInRefusal pictureRefusal(const QString& table) {
  return constraintRefusal(table, "signature_picture_of_its_signing");
}

QString signingKey(const QString& table, const Json& row) {
  return kSigningSessionPrefix + table + u'/' + jsonText(valueOf(row, "id"));
}

// The member and session whose write signed the row, as noted then; none
// for a row signed before this server kept the note.
std::optional<StandInCaller> signingOf(BackendStandIn::Impl& d, const QString& table, const Json& row) {
  const auto kept = d.store.value(signingKey(table, row));
  if (!kept) return std::nullopt;
  const Json noted = Json::parse(kept->constData(), kept->constData() + kept->size(), nullptr, false);
  StandInCaller signer;
  signer.anon = false;
  signer.userId = jsonString(noted, "user");
  signer.sessionId = jsonString(noted, "session");
  return signer;
}

// The signing's own session links its picture. Once that session has ended
// (its member signed out before the upload went), the picture the signing
// desk still holds goes up under the member's next session: it is the same
// member's, and the row would otherwise never get it.
bool isTheSigningsSession(BackendStandIn::Impl& d, const StandInCaller& signer, const StandInCaller& caller) {
  if (caller.userId != signer.userId) return false;
  if (signer.sessionId.isEmpty()) return true;
  if (!caller.sessionId.isEmpty() && caller.sessionId == signer.sessionId) return true;
  return d.tokenRetired(Json{{"session_id", signer.sessionId}});
}

// The object a link names when it is, to the character, the address this
// server answered for one of the clinic's records; none for any other text.
std::optional<QString> objectOfLink(BackendStandIn::Impl& d, const Json& link, const QString& clinic) {
  if (!link.is_string() || clinic.isEmpty()) return std::nullopt;
  const QString text = jsonText(link);
  const QString prefix = d.q->baseUrl().toString() + kObjectPath;
  if (!text.startsWith(prefix)) return std::nullopt;
  const QString key = text.mid(prefix.size());
  const QString records = clinic + QStringLiteral("/record/");
  if (!key.startsWith(records) || key.size() == records.size()) return std::nullopt;
  if (!d.liveObject(key)) return std::nullopt;
  return key;
}

// Whether the stored object is a picture the caller's own session uploaded,
// and no other row names it.
bool isOwnPictureOf(BackendStandIn::Impl& d, const StandInCaller& caller, const QString& key, const QString& table,
                    const Json& row) {
  const Json* meta = d.liveObject(key);
  if (!meta || !jsonString(*meta, "content_type").startsWith(QStringLiteral("image/"))) return false;
  const auto uploader = d.uploaderOf(key);
  if (!uploader || uploader->userId != caller.userId || uploader->sessionId != caller.sessionId) return false;
  const QString id = jsonText(valueOf(row, "id"));
  for (const auto& [namingTable, naming] : d.rowsNamingObject(key))
    if (namingTable != table || jsonText(valueOf(naming, "id")) != id) return false;
  return true;
}

void checkPicture(BackendStandIn::Impl& d, const StandInCaller& caller, const QString& table,
                  const std::optional<Json>& existing, const Json& merged, bool signs) {
  const std::optional<Json> before = existing ? pictureOf(*existing) : std::nullopt;
  const std::optional<Json> after = pictureOf(merged);
  // The same link again (a lost answer sent again, a whole row as stored) is taken.
  if (before == after) return;
  // A signed row's picture is filled in once, never replaced nor cleared.
  if (existing && isFinal(table, *existing) && before) throw pictureRefusal(table);
  if (!after) return;
  // A row that stays unsigned takes none: a picture is its signing's.
  if (!isFinal(table, merged)) throw pictureRefusal(table);
  // Its signing's session gives it; a row signed before the signing's
  // session was noted takes one from any member who may write it.
  if (!signs)
    if (const auto signer = signingOf(d, table, merged); signer && !isTheSigningsSession(d, *signer, caller))
      throw refusedBy(table, caller.anon);
  const auto key = objectOfLink(d, *after, d.clinicOfRow(table, merged));
  if (!key || !isOwnPictureOf(d, caller, *key, table, merged)) throw pictureRefusal(table);
}

}  // namespace

void checkSignaturePicture(BackendStandIn::Impl& d, const StandInCaller& caller, const QString& table,
                           const std::optional<Json>& existing, const Json& merged) {
  if (table == u"prescriptions") {
    if (existing && isSignedScript(*existing) && !onlyLinksFilled(imagesOf(*existing), imagesOf(merged)))
      throw pictureRefusal(table);
    return;
  }
  if (!takesPicture(table)) return;
  const bool signs = isFinal(table, merged) && !(existing && isFinal(table, *existing));
  checkPicture(d, caller, table, existing, merged, signs);
  // Noted only once the write is judged here: a signing refused by a later
  // rule leaves the row unsigned, and the row's next signing notes its own.
  if (signs && !caller.anon)
    d.store.setValue(signingKey(table, merged),
                     QByteArray::fromStdString(Json{{"user", caller.userId}, {"session", caller.sessionId}}.dump()));
}

}  // namespace qiv::local_backend
