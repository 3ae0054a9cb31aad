#pragma once

#include "domain/entities/radiograph.h"
#include "domain/imaging/mount_templates.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <optional>

namespace qiv {

// The placements whose film still exists (all when liveIds is nothing).
QMap<int, QString> liveSlots(const QMap<int, QString>& slots, const std::optional<QSet<QString>>& liveIds);

// New placements for the mount's empty slots from the patient's films not
// yet in it: slots with teeth take the film of their type that shares the
// most of their teeth, slots without take the newest film of their type.
// Returns only the new placements, in the order they were made.
QList<QPair<int, QString>> autoFillMount(const MountTemplate& mountTemplate, const QMap<int, QString>& slots,
                                         const QList<Radiograph>& films);

// The first slot by index that is neither filled nor skipped.
const MountSlot* nextEmptySlot(const MountTemplate& mountTemplate, const QMap<int, QString>& slots,
                               const std::optional<QSet<QString>>& liveIds, const QSet<int>& skipped);

// A mount being filled slot by slot from a sensor or scanner.
struct CaptureSequence {
  QString mountId;
  QString title;
  MountTemplate mountTemplate;
  QMap<int, QString> slots;
  QSet<int> skipped;
  std::optional<QSet<QString>> liveIds;

  int total() const { return int(mountTemplate.slotList.size()); }
  int filled() const { return int(liveSlots(slots, liveIds).size()); }
  const MountSlot* next() const { return nextEmptySlot(mountTemplate, slots, liveIds, skipped); }
  CaptureSequence skipCurrent() const;
  bool operator==(const CaptureSequence&) const = default;
};

}  // namespace qiv
