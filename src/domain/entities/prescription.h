#pragma once

#include "core/utils/date_time.h"
#include "core/utils/json.h"

#include <QList>
#include <QString>
#include <optional>

namespace qiv {

// One medication line of a prescription or template (`medications_json`).
// Every field is the empty text when not given.
struct Medication {
  QString name;
  QString dosage;
  QString frequency;
  QString duration;
  QString dose;      // amount per intake
  QString quantity;  // amount dispensed
  QString form;      // dosage form
  QString code;      // drug catalog code

  // Text is taken as it is, absent or null is empty, any other value gives
  // its text form (a number 2 reads as "2").
  static Medication fromJson(const Json& object);
  // "name", "dosage", "frequency", "duration" always; the other four only when set.
  Json toJson() const;

  friend bool operator==(const Medication&, const Medication&) = default;
};

QList<Medication> decodeMedications(const QString& text);
QString encodeMedications(const QList<Medication>& list);

// A photo or scan attached to a prescription (`images_json`). A text field
// counts as set when present and not empty.
struct RxImage {
  std::optional<QString> id;
  std::optional<QString> url;   // the stored object once uploaded
  std::optional<QString> path;  // the file on this device
  QString caption;

  bool hasId() const { return id && !id->isEmpty(); }
  bool hasUrl() const { return url && !url->isEmpty(); }
  bool hasPath() const { return path && !path->isEmpty(); }
  bool isUsable() const { return hasUrl() || hasPath() || hasId(); }
  bool isShown() const { return hasUrl() || hasPath(); }
  bool awaitsLink() const { return !hasUrl(); }

  // A non-text "id" is left out; a non-text "url", "path" or "caption"
  // throws JsonShapeError for the enclosing decoder.
  static RxImage fromJson(const Json& object);
  Json toJson() const;

  friend bool operator==(const RxImage&, const RxImage&) = default;
};

// The usable images (URL, path or id set); damaged text gives none.
QList<RxImage> decodeRxImages(const std::optional<QString>& text);
QString encodeRxImages(const QList<RxImage>& list);
// What other devices receive: never a local path; images without URL or id
// are left out.
QString encodeRxImagesForSync(const QList<RxImage>& list);
// The images text to store when a prescription row arrives: the incoming
// images without any path they carry, each given back the local path this
// device's stored row holds for it (matched by id, else by URL) when that path
// lies in the app's own file folders.
QString mergeRxImagePaths(const std::optional<QString>& incoming, const std::optional<QString>& local);
// The images text of a whole script saved from a copy read earlier: each of
// its images still without a URL takes the URL this device's stored row has
// recorded for it since (matched by id, else by path), so that a photo's link
// written meanwhile is kept. Images the copy no longer lists stay out.
QString keepRxImageLinks(const QString& saved, const std::optional<QString>& stored);
// After an upload: the first image at `localPath` without a URL gets `url`.
// Nothing when no image waits there or the URL is empty.
std::optional<QString> fillRxImageLink(const QString& imagesJson, const QString& localPath, const QString& url);

struct Prescription {
  QString id;
  QString patientId;
  DateTime date;
  QString medicationsJson;
  std::optional<QString> notes;
  QString doctorName;  // as printed
  std::optional<QString> createdBy;
  QString imagesJson = QStringLiteral("[]");
  // Prescriptions written before drafts existed have no status and read as signed.
  QString status = QStringLiteral("signed");
  std::optional<DateTime> signedAt;
  // The member who signed it (the server's record of the signing write).
  std::optional<QString> signedBy;

  // "draft" or "signed".
  QString statusKey() const;
  // The attached images that can be shown (URL or local path).
  QList<RxImage> images() const;
  // The copy made when a dentist signs a draft.
  Prescription copyWith(const QString& signer, const std::optional<QString>& medications,
                        const DateTime& signingTime) const;

  friend bool operator==(const Prescription&, const Prescription&) = default;
};

struct RxTemplate {
  QString id;
  QString name;
  QString medicationsJson = QStringLiteral("[]");
  QString notes;
  DateTime createdAt;

  friend bool operator==(const RxTemplate&, const RxTemplate&) = default;
};

}  // namespace qiv
