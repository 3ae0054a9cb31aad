#pragma once

#include "core/utils/date_time.h"
#include "domain/entities/radiograph_type.h"

#include <QList>
#include <QMap>
#include <QString>
#include <optional>

namespace qiv {

struct MountTemplate;

// One radiograph or intraoral photo of a patient. The adjustments,
// annotations and AI reading are JSON texts owned by the imaging features.
struct Radiograph {
  QString id;
  QString patientId;
  RadiographType type = RadiographType::other;
  std::optional<QString> toothNumbers;  // the teeth shown, as written
  std::optional<QString> localPath;
  std::optional<QString> remoteUrl;
  QString source = QStringLiteral("import");
  DateTime captureDate;
  std::optional<QString> note;
  std::optional<QString> noteBy;
  std::optional<DateTime> noteAt;
  std::optional<QString> aiFindings;
  std::optional<QString> imageEdits;
  std::optional<QString> annotations;
  std::optional<double> pixelSpacingMm;  // once calibrated
  std::optional<QString> calibrationSource;
  // Who the file's sender named, when the film was filed into this patient
  // over that name (JSON, read by FilmNamedPerson); none otherwise.
  std::optional<QString> namedInFile;
  std::optional<QString> createdBy;

  // The FDI numbers read from `toothNumbers`.
  QList<int> teeth() const;

  friend bool operator==(const Radiograph&, const Radiograph&) = default;
};

// Films arranged in the slots of a mount template. A radiograph stands in
// at most one slot.
struct RadiographMount {
  QString id;
  QString patientId;
  QString templateId;
  std::optional<QString> name;
  QMap<int, QString> slotMap;  // slot number to radiograph id ("slots" is a Qt keyword)
  DateTime createdAt;
  DateTime updatedAt;

  // The built-in template of `templateId`, or nullptr.
  const MountTemplate* mountTemplate() const;

  // Blank, damaged or non-object text gives no slots; keys that are not whole
  // numbers and values that are not non-empty texts are skipped.
  static QMap<int, QString> decodeSlots(const QString& text);
  // Keys in ascending numeric order.
  static QString encodeSlots(const QMap<int, QString>& placed);
  // Puts the radiograph into the slot (out of any other), or clears the slot.
  RadiographMount withSlot(int slot, const std::optional<QString>& radiographId) const;

  friend bool operator==(const RadiographMount&, const RadiographMount&) = default;
};

}  // namespace qiv
