#pragma once

#include "core/utils/date_time.h"
#include "domain/clinical_notes/visit_note_kind.h"

#include <QList>
#include <QString>
#include <optional>

namespace qiv {

// A short note written during or after a visit, hanging off its visit record.
struct VisitNote {
  QString id;
  QString patientId;
  QString recordId;
  VisitNoteKind kind = VisitNoteKind::narrative;
  DateTime writtenAt;
  QString body;
  QString requestId;  // the request the note answers
  QString answerKey;  // the predefined answer it was made from
  QList<int> teeth;
  QList<QString> replaces;  // ids of the notes this one replaces
  bool bySigner = false;
  std::optional<QString> createdBy;
  DateTime createdAt;
  DateTime updatedAt;
  bool deleted = false;
  // Refused under its record, signed on another device first: withdrawn on
  // this device only, its words kept for its member to file again.
  bool setAside = false;

  // Made by tapping a predefined answer rather than typing.
  bool isTap() const { return !answerKey.isEmpty(); }

  // `replaces_json`: the non-empty texts of the array.
  static QList<QString> decodeIds(const QString& text);
  // `teeth_json`: the numbers of the array, truncated; one that no integer
  // holds is left out, nothing else is checked.
  static QList<int> decodeTeeth(const QString& text);
  // Whether every number of a `teeth_json` text fits an integer once
  // truncated (text that is no array has none that does not).
  static bool teethFit(const QString& text);

  friend bool operator==(const VisitNote&, const VisitNote&) = default;
};

}  // namespace qiv
