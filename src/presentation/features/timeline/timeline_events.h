#pragma once

#include "domain/charting/tooth_numbering.h"
#include "presentation/features/timeline/timeline_cubit.h"

#include <functional>
#include <optional>
#include <utility>

namespace qiv {

class MemberRoster;

enum class TimelineCategory { clinical, billing, paperwork, messages };

// The picture in a row's disc; each source keeps its own.
enum class TimelineGlyph {
  visit,
  note,
  medication,
  radiograph,
  perio,
  chartWork,
  plan,
  consent,
  form,
  intake,
  interview,
  wrapupSigned,
  wrapupDraft,
  document,
  ledger,
  email,
  telegram,
  sms,
  notification,
  pathology,
  etiology,
};

// The colour role of a row's glyph.
enum class TimelineTint { brand, accent, secondaryInk, mutedInk, warning, danger };

// What a tap on a row opens: a route pushed over the timeline, a note's
// view, or an appointment or completed form through its feature's opener.
struct TimelineTap {
  enum class Kind { path, note, appointment, form };
  Kind kind = Kind::path;
  QString path;
  QString id;
  friend bool operator==(const TimelineTap&, const TimelineTap&) = default;
};

struct TimelineEvent {
  QString key;  // source and record id, unique in one timeline
  DateTime at;
  TimelineGlyph glyph = TimelineGlyph::visit;
  TimelineTint tint = TimelineTint::brand;
  QString title;
  TimelineCategory category = TimelineCategory::clinical;
  QString subtitle;
  // The subtitle is typed text, laid out in its own writing direction.
  bool ownDirection = false;
  std::optional<TimelineTap> tap;
  std::optional<QString> byline;
  bool muted = false;
  // A cancelled or no-show visit: the status whose icon and colour (the
  // clinic's, else the theme's) the row takes instead of its glyph and tint.
  std::optional<QString> visitStatus;
  friend bool operator==(const TimelineEvent&, const TimelineEvent&) = default;
};

// What the rows are built for: the language, the patient, the member's
// screens, names the state does not hold, and the clinic's conventions.
struct TimelineContext {
  bool fa = false;
  QString patientId;
  std::function<bool(const QString& path)> may;  // none: every screen
  // The member's rights alone for a screen, whether or not this build has its
  // page: a record of a screen still to come is listed, without a way there.
  std::function<bool(const QString& path)> permits;  // none: every screen
  const MemberRoster* roster = nullptr;              // names of users no member row names
  ToothNumberingSystem numbering = ToothNumberingSystem::fdi;
  bool canOpenAppointments = false;  // an appointment opener is there
  bool canOpenForms = false;         // a completed-form viewer is there
};

// Completed work charted on one tooth, of one condition, on one clinic day, by one member.
struct CompletedWork {
  QList<ClinicalRecord> records;  // earliest first
  // The surfaces, once each (ignoring case), mesial-occlusal-distal-buccal-lingual first.
  QStringList surfaces() const;
  bool whole() const;
};

QList<CompletedWork> groupCompletedWork(const QList<ClinicalRecord>& records);

// The rows of a timeline state, in source order, unsorted and unfiltered.
QList<TimelineEvent> timelineEvents(const TimelineState& state, const TimelineContext& context);

// Items after `now` are upcoming (soonest first), the rest history (newest first).
template <typename T, typename MomentOf>
std::pair<QList<T>, QList<T>> splitAtNow(const QList<T>& items, MomentOf momentOf, const DateTime& now) {
  QList<T> history, upcoming;
  for (const T& item : items) (momentOf(item).isAfter(now) ? upcoming : history).append(item);
  std::stable_sort(upcoming.begin(), upcoming.end(),
                   [&](const T& a, const T& b) { return momentOf(b).isAfter(momentOf(a)); });
  std::stable_sort(history.begin(), history.end(),
                   [&](const T& a, const T& b) { return momentOf(a).isAfter(momentOf(b)); });
  return {history, upcoming};
}

QString timelineCategoryLabel(TimelineCategory category, bool fa);
// The first 90 characters of a one-line form of the text, with "…" when cut.
QString timelineClip(const QString& text);

}  // namespace qiv
