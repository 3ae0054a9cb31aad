#pragma once

// What the wrap-up holder's sources share.

#include "domain/entities/visit_note.h"

#include <QList>
#include <QString>

namespace qiv {

inline const QString kWrapupTag = QStringLiteral("VisitWrapup");

// The notes with the note of the same id put in its place, else appended.
inline QList<VisitNote> withNote(QList<VisitNote> notes, const VisitNote& note) {
  for (VisitNote& n : notes)
    if (n.id == note.id) {
      n = note;
      return notes;
    }
  notes.append(note);
  return notes;
}

}  // namespace qiv
