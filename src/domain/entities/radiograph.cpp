/*
 * Labels radiographs, maps modality codes to types and keeps the slots of a mount. The slots live
 * as a map from slot number to radiograph id and are stored as a JSON object; withSlot returns a
 * changed copy and leaves the mount itself alone. Tooth numbers and the mount's template are
 * worked out on each call from the stored text and template id.
 */
#include "domain/entities/radiograph.h"

#include "core/utils/json.h"
#include "domain/imaging/mount_templates.h"
#include "domain/imaging/tooth_list.h"

namespace qiv {

QString radiographTypeLabel(RadiographType type, bool persian) {
  switch (type) {
    case RadiographType::periapical:
      return persian ? QStringLiteral("پری‌اپیکال") : QStringLiteral("Periapical");
    case RadiographType::bitewing: return persian ? QStringLiteral("بایت‌وینگ") : QStringLiteral("Bitewing");
    case RadiographType::panoramic: return persian ? QStringLiteral("پانورامیک") : QStringLiteral("Panoramic");
    case RadiographType::cbct: return persian ? QStringLiteral("سی‌بی‌سی‌تی") : QStringLiteral("CBCT");
    case RadiographType::intraoralPhoto:
      return persian ? QStringLiteral("عکس داخل‌دهانی") : QStringLiteral("Intraoral photo");
    case RadiographType::other: break;
  }
  return persian ? QStringLiteral("سایر") : QStringLiteral("Other");
}

QList<int> Radiograph::teeth() const { return parseToothList(toothNumbers); }

const MountTemplate* RadiographMount::mountTemplate() const { return mountTemplateById(templateId); }

QMap<int, QString> RadiographMount::decodeSlots(const QString& text) {
  QMap<int, QString> placed;
  // Slots come from other devices; no mount holds a text of this size.
  if (text.size() > 64 * 1024) return placed;
  const Json object = jsonObjectOrEmpty(text);
  for (auto it = object.begin(); it != object.end(); ++it) {
    bool ok = false;
    // Keys are text in JSON: " 3 " reads as slot 3, "x" is skipped. Should two keys give the same
    // number, the one visited last wins.
    const int slot = QString::fromStdString(it.key()).trimmed().toInt(&ok);
    if (!ok || !it->is_string()) continue;
    const QString id = QString::fromStdString(it->get<std::string>());
    if (!id.isEmpty()) placed.insert(slot, id);
  }
  return placed;
}

QString RadiographMount::encodeSlots(const QMap<int, QString>& placed) {
  Json object = Json::object();
  for (auto it = placed.begin(); it != placed.end(); ++it) object[QString::number(it.key()).toStdString()] = it.value();
  return toJsonText(object);
}

RadiographMount RadiographMount::withSlot(int slot, const std::optional<QString>& radiographId) const {
  RadiographMount copy = *this;
  if (!radiographId) {
    copy.slotMap.remove(slot);
    return copy;
  }
  // Removing the id first keeps a radiograph in one slot at most. With {1: a, 2: b}, placing a in
  // slot 2 gives {2: a}: slot 1 is emptied and b loses its place.
  copy.slotMap.removeIf([&](const auto& entry) { return entry.value() == *radiographId; });
  copy.slotMap.insert(slot, *radiographId);
  return copy;
}

std::optional<RadiographType> radiographTypeForModality(const QString& modality) {
  const QString code = modality.trimmed().toUpper();
  if (code == QLatin1String("PX")) return RadiographType::panoramic;
  if (code == QLatin1String("IO")) return RadiographType::periapical;
  if (code == QLatin1String("CT")) return RadiographType::cbct;
  if (code == QLatin1String("XC")) return RadiographType::intraoralPhoto;
  // No value rather than other, so the caller can tell an unmapped code from a known type.
  return std::nullopt;
}

}  // namespace qiv
