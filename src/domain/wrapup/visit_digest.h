#pragma once

#include "core/utils/date_time.h"
#include "domain/entities/clinical_entry.h"
#include "domain/entities/visit_note.h"
#include "domain/entities/visit_record.h"
#include "domain/entities/visit_wrapup_run.h"

#include <QList>
#include <QString>
#include <optional>

namespace qiv {

// The short paragraph that stands for a visit wherever visits are listed.
struct VisitDigest {
  QString text;
  DigestSource source = DigestSource::none;
  bool confirmed = false;  // the record is signed: the digest is final
  QString nextStep;        // "Next step: …", empty without a step
  bool stale = false;      // an AI digest exists but what it rests on changed

  bool isEmpty() const { return text.trimmed().isEmpty(); }
  friend bool operator==(const VisitDigest&, const VisitDigest&) = default;
};

inline constexpr qsizetype kDigestLength = 800;  // code points

// A signed record's stored digest; for a draft the dentist's digest note,
// else the plan stage's digest while its basis holds, else the assist
// session's account, else the rule-built template.
VisitDigest visitDigest(bool fa, const QList<VisitNote>& notes, const VisitRecord& record,
                        const QList<ClinicalEntry>& rows, const QList<VisitWrapupRun>& runs,
                        const QString& interviewLine = {});
// The complaint, what was found, done and decided per problem, and the
// outcome; the narrative when no row says anything.
QString digestTemplate(bool fa, const QString& narrativeText, const VisitRecord& record,
                       const QList<ClinicalEntry>& rows, const QString& interviewLine = {});
// Eight hex digits over the kept entry rows, the outcome and the problems,
// whatever their order.
QString digestBasis(const VisitRecord& record, const QList<ClinicalEntry>& rows);
// The newest assist run's account of the visit, with the narrative written
// since; none once a row or a note was changed after the run.
std::optional<QString> assistSoFar(const QList<VisitNote>& notes, const VisitRecord& record,
                                   const QList<ClinicalEntry>& rows, const QList<VisitWrapupRun>& runs);
QString nextStepOf(const QList<ClinicalEntry>& rows, bool fa);
// Trimmed, and at most `max` code points, its last "…" when cut.
QString digestCap(const QString& text, qsizetype max = kDigestLength);
QString digestWithAddendum(const QString& digest, const QString& line);

// The time a record stands for: a draft of a visit is at its appointment.
DateTime recordTime(const VisitRecord& record, const std::optional<DateTime>& appointmentStart);
// Whether a record's visit took place; the appointment's fields are absent
// when it has none or it was not found.
bool visitCounts(const VisitRecord& record, const std::optional<QString>& status, const DateTime& now,
                 const std::optional<DateTime>& start, const std::optional<QString>& visitStatus);

struct FoundRow {
  QList<EntryAttr> attrs;
  QString kind;
  QString site;
  friend bool operator==(const FoundRow&, const FoundRow&) = default;
};
// "test:<name>[:<result>]", "dx:<diagnosis>" or "site:<site>"; none otherwise.
std::optional<FoundRow> foundRowOf(const QString& key);

}  // namespace qiv
