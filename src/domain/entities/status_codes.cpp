/*
 * Folds free-text appointment and tooth statuses to fixed codes and answers questions about them.
 * Text is first brought to one case and one separator by `fold`, then looked up in a table of
 * accepted spellings, with a default code when no row matches. The predicates, labels and flow
 * steps call `normalize` themselves, so callers may pass raw stored text or none at all. Nothing
 * here changes stored data, and the only lasting state is the constant tables.
 */
#include "domain/entities/status_codes.h"

#include <array>

namespace qiv {

namespace {

// Trimmed, case-folded, with hyphens and spaces turned into underscores.
QString fold(const std::optional<QString>& text, bool upper) {
  // No text gives an empty string, which matches no spelling, so the caller's default code
  // applies.
  if (!text) return {};
  QString s = text->trimmed();
  s = upper ? s.toUpper() : s.toLower();
  // Lets "No-Show" and "no show" both match "no_show". Each character is replaced singly, so two
  // spaces inside a word become two underscores and match nothing.
  s.replace(u'-', u'_');
  s.replace(u' ', u'_');
  return s;
}

// Points at the code constant rather than copying it, so several spellings can share one code.
struct Spelling {
  const char16_t* spelling;
  const QString* code;
};

}  // namespace

QString VisitStatus::normalize(const std::optional<QString>& text) {
  // The size must equal the number of rows, as a spare slot would hold null pointers. "scheduled"
  // needs no row because it is the default.
  static const std::array<Spelling, 13> table{{
      {u"confirmed", &confirmed},
      {u"arrived", &arrived},
      {u"checked_in", &arrived},
      {u"in_chair", &inChair},
      {u"seated", &inChair},
      {u"completed", &completed},
      {u"complete", &completed},
      {u"checked_out", &checkedOut},
      {u"checkout", &checkedOut},
      {u"no_show", &noShow},
      {u"noshow", &noShow},
      {u"cancelled", &cancelled},
      {u"canceled", &cancelled},
  }};
  const QString folded = fold(text, false);
  for (const Spelling& s : table)
    if (folded == QStringView(s.spelling)) return *s.code;
  return scheduled;
}

bool VisitStatus::hasArrived(const std::optional<QString>& text) {
  const QString s = normalize(text);
  return s == arrived || s == inChair || s == completed || s == checkedOut;
}

// "completed" is terminal here although `next` still leads from it to "checked_out".
bool VisitStatus::isTerminal(const std::optional<QString>& text) {
  const QString s = normalize(text);
  return s == completed || s == checkedOut || s == noShow || s == cancelled;
}

bool VisitStatus::countsAsCompleted(const std::optional<QString>& text) {
  const QString s = normalize(text);
  return s == completed || s == checkedOut;
}

std::optional<QString> VisitStatus::next(const std::optional<QString>& text) {
  QString s = normalize(text);
  // "confirmed" has no place in the flow below; without this step it would have no successor. As
  // it is, "confirmed" becomes "scheduled" and yields "arrived".
  if (s == confirmed) s = scheduled;
  const std::array<const QString*, 5> flow{&scheduled, &arrived, &inChair, &completed, &checkedOut};
  // Stops one short of the end, so "checked_out" is only ever a successor and falls through to
  // none.
  for (size_t i = 0; i + 1 < flow.size(); ++i)
    if (*flow[i] == s) return *flow[i + 1];
  return std::nullopt;
}

// Each word written here folds back to its own code: "Seated" reads as "in_chair" and "No-Show" as
// "no_show". Keep that true when changing a word.
QString VisitStatus::toLegacy(const std::optional<QString>& text) {
  const QString s = normalize(text);
  if (s == confirmed) return QStringLiteral("Confirmed");
  if (s == arrived) return QStringLiteral("Arrived");
  if (s == inChair) return QStringLiteral("Seated");
  if (s == completed) return QStringLiteral("Completed");
  if (s == checkedOut) return QStringLiteral("Checked Out");
  if (s == noShow) return QStringLiteral("No-Show");
  if (s == cancelled) return QStringLiteral("Cancelled");
  return QStringLiteral("Scheduled");
}

// For display only: `normalize` knows no Persian label, so a stored one would read back as
// "scheduled".
QString VisitStatus::label(const std::optional<QString>& text, bool persian) {
  const QString s = normalize(text);
  if (s == confirmed) return persian ? QStringLiteral("تأییدشده") : QStringLiteral("Confirmed");
  if (s == arrived) return persian ? QStringLiteral("مراجعه‌کرده") : QStringLiteral("Arrived");
  if (s == inChair) return persian ? QStringLiteral("روی یونیت") : QStringLiteral("In chair");
  if (s == completed) return persian ? QStringLiteral("تکمیل شد") : QStringLiteral("Completed");
  if (s == checkedOut) return persian ? QStringLiteral("ترخیص‌شده") : QStringLiteral("Checked out");
  if (s == noShow) return persian ? QStringLiteral("نوبت ازدست‌رفته") : QStringLiteral("No-show");
  if (s == cancelled) return persian ? QStringLiteral("لغوشده") : QStringLiteral("Cancelled");
  return persian ? QStringLiteral("زمان‌بندی‌شده") : QStringLiteral("Scheduled");
}

int waitMinutes(const std::optional<DateTime>& since, const DateTime& now) {
  if (!since) return 0;
  // Division drops the part minute: 119 seconds give 1.
  const qint64 minutes = now.difference(*since).count() / 60'000'000;
  return minutes < 0 ? 0 : int(minutes);
}

QString ToothStatus::normalize(const std::optional<QString>& text) {
  static const std::array<Spelling, 11> table{{
      {u"PLANNED", &planned},
      {u"PROPOSED", &planned},
      {u"DIAGNOSED", &planned},
      {u"IN_PROGRESS", &inProgress},
      {u"INPROGRESS", &inProgress},
      {u"ACCEPTED", &inProgress},
      {u"COMPLETED", &completed},
      {u"COMPLETE", &completed},
      {u"DONE", &completed},
      {u"REFERRED", &referred},
      {u"WATCH", &watch},
  }};
  const QString folded = fold(text, true);
  for (const Spelling& s : table)
    if (folded == QStringView(s.spelling)) return *s.code;
  // Unknown or missing text becomes "EXISTING", which `isEstablished` then counts as established
  // with priority 1.
  return existing;
}

bool ToothStatus::isEstablished(const std::optional<QString>& text) { return establishedPriority(text) > 0; }

int ToothStatus::establishedPriority(const std::optional<QString>& text) {
  const QString s = normalize(text);
  if (s == completed) return 3;
  if (s == inProgress) return 2;
  if (s == existing) return 1;
  return 0;
}

QString ToothStatus::label(const std::optional<QString>& text, bool persian) {
  const QString s = normalize(text);
  if (s == planned) return persian ? QStringLiteral("برنامه‌ریزی‌شده") : QStringLiteral("Planned");
  if (s == inProgress) return persian ? QStringLiteral("در حال انجام") : QStringLiteral("In progress");
  if (s == completed) return persian ? QStringLiteral("انجام‌شده") : QStringLiteral("Completed");
  if (s == referred) return persian ? QStringLiteral("ارجاع‌شده") : QStringLiteral("Referred");
  if (s == watch) return persian ? QStringLiteral("تحت نظر") : QStringLiteral("Watch");
  return persian ? QStringLiteral("موجود") : QStringLiteral("Existing");
}

}  // namespace qiv
