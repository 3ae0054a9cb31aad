#include "local_backend/standin_signature_pictures.h"

#include "domain/entities/prescription.h"
#include "domain/prescriptions/rx_status.h"
#include "local_backend/standin_filters.h"
#include "local_backend/standin_impl.h"

#include <QHash>

namespace qiv::local_backend {
namespace {

// The status in which each table's signature picture is the signer's.
const QHash<QString, QString>& finalStatusOfPictureTables() {
  static const QHash<QString, QString> statuses = {{QStringLiteral("consents"), QStringLiteral("signed")},
                                                   {QStringLiteral("intake_forms"), QStringLiteral("completed")},
                                                   {QStringLiteral("form_submissions"), QStringLiteral("completed")}};
  return statuses;
}

QString pictureColumnText(const Json& row, const char* column) {
  const auto it = row.find(column);
  return it == row.end() ? QString() : jsonText(*it).trimmed();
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
  return StandInRefusal{
      400, restError(QStringLiteral("23514"), QStringLiteral("new row for relation \"%1\" violates check constraint "
                                                             "\"signature_picture_of_its_signing\"")
                                                  .arg(table))};
}

}  // namespace

void checkSignaturePicture(const QString& table, const std::optional<Json>& existing, const Json& merged) {
  if (table == u"prescriptions") {
    if (existing && isSignedScript(*existing) && !onlyLinksFilled(imagesOf(*existing), imagesOf(merged)))
      throw pictureRefusal(table);
    return;
  }
  const auto final = finalStatusOfPictureTables().constFind(table);
  if (final == finalStatusOfPictureTables().constEnd()) return;
  const QString before = existing ? pictureColumnText(*existing, "signature_url") : QString();
  const QString after = pictureColumnText(merged, "signature_url");
  if (after == before) return;
  // A signed row's picture is filled in once, never replaced nor cleared.
  if (existing && pictureColumnText(*existing, "status") == *final && !before.isEmpty()) throw pictureRefusal(table);
  // A row that stays unsigned takes none: a picture is its signing's.
  if (!after.isEmpty() && pictureColumnText(merged, "status") != *final) throw pictureRefusal(table);
}

}  // namespace qiv::local_backend
