#pragma once

#include "domain/entities/radiograph_type.h"

#include <QList>
#include <QString>

namespace qiv {

// One place of a mount template: the film type and the teeth it expects.
struct MountSlot {
  int index = 0;  // the key under which a mount stores the film of this slot
  int column = 0;
  int row = 0;
  int columnSpan = 1;
  int rowSpan = 1;
  RadiographType type = RadiographType::other;
  QList<int> teeth;  // FDI, in display order; empty for free places and the panoramic
  QString label;
  QString labelFa;

  // The form in which a film captured into this slot is tagged: "18,17,16".
  QString teethText() const;

  friend bool operator==(const MountSlot&, const MountSlot&) = default;
};

// A fixed grid of film places, like a film holder.
struct MountTemplate {
  QString id;
  int columns = 1;
  int rows = 1;
  QList<MountSlot> slotList;
  QString nameEn;
  QString nameFa;

  QString name(bool fa) const { return fa ? nameFa : nameEn; }
  const MountSlot* slotAt(int index) const;

  friend bool operator==(const MountTemplate&, const MountTemplate&) = default;
};

// The seven built-in templates in the order the layout picker lists them.
const QList<MountTemplate>& builtInMountTemplates();
// By exact (case-sensitive) id; nullptr for any other id.
const MountTemplate* mountTemplateById(const QString& id);

}  // namespace qiv
