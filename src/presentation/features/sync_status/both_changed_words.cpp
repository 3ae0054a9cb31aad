/*
 * Puts values that two devices both changed into words, in English or Persian. bothChangedChoices
 * first gathers the waiting values into choices, and bothChangedAct and bothChangedFields then
 * read one choice at a time. Both lean on readsAsVisitMove, so a visit's status columns are told
 * as one move and left out of the field names. Moments go through bothChangedMoment, which works
 * in the clinic's zone.
 */
#include "presentation/features/sync_status/both_changed_words.h"

#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/digits.h"
#include "core/utils/sync_date.h"
#include "core/utils/text_helpers.h"
#include "domain/entities/status_codes.h"
#include "presentation/features/sync_status/sync_status_texts.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

namespace qiv {
namespace {

using both_changed::WaitingValue;

const Json& sideOf(const WaitingValue& value, bool mine) { return mine ? value.mine : value.theirs; }

const WaitingValue* columnOf(const std::vector<WaitingValue>& choice, const char16_t* column) {
  for (const WaitingValue& value : choice)
    if (value.column == column) return &value;
  return nullptr;
}

// A visit's code, its older display word and the arrival its move clears or
// sets are written together by one move: the column that names the move,
// none where the choice is no visit's move.
const WaitingValue* visitStatusOf(const std::vector<WaitingValue>& choice) {
  // The first value's table stands for the whole choice, since bothChangedChoices puts values of
  // one table together. The emptiness test has to come before front().
  if (choice.empty() || choice.front().table != u"appointments") return nullptr;
  if (const WaitingValue* code = columnOf(choice, u"visit_status")) return code;
  return columnOf(choice, u"status");
}

// An arrived_at with no status column beside it is not a move: visitStatusOf finds nothing, and
// the arrival is told as an ordinary field.
bool readsAsVisitMove(const std::vector<WaitingValue>& choice, const WaitingValue& value) {
  return visitStatusOf(choice) &&
         (value.column == u"visit_status" || value.column == u"status" || value.column == u"arrived_at");
}

// A visit moved to `status`, as the desk's own buttons name the move.
QString visitMove(const QString& status, bool fa) {
  struct Move {
    const QString* status;
    const char16_t* en;
    const char16_t* fa;
  };
  static const Move moves[] = {
      {&VisitStatus::scheduled, u"Set back to scheduled", u"به نوبت زمان‌بندی‌شده برگشت"},
      {&VisitStatus::confirmed, u"Marked confirmed", u"تأیید شد"},
      {&VisitStatus::arrived, u"Checked in", u"پذیرش شد"},
      {&VisitStatus::inChair, u"Seated in chair", u"روی یونیت نشست"},
      {&VisitStatus::completed, u"Marked completed", u"تکمیل شد"},
      {&VisitStatus::checkedOut, u"Checked out", u"ترخیص شد"},
      {&VisitStatus::noShow, u"Marked no-show", u"نوبت ازدست‌رفته ثبت شد"},
      {&VisitStatus::cancelled, u"Cancelled", u"لغو شد"},
  };
  const QString code = VisitStatus::normalize(status);
  for (const Move& move : moves)
    if (*move.status == code) return pick(fa, move.en, move.fa);
  return VisitStatus::label(code, fa);
}

// A column's value as a field shows it: an instant in the clinic's zone, a
// fee as money, anything else as the fields read it, in the screen's digits.
QString valueText(const QString& column, const Json& value, bool fa) {
  // Anchored at the start alone, so seconds and a zone may follow the minutes. A bare date such as
  // 2024-05-01 does not match and, like text that fails to parse, is shown as a plain field value.
  static const QRegularExpression instant(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}"));
  if (value.is_string())
    if (const QString text = value.get<QString>(); instant.match(text).hasMatch())
      if (const std::optional<DateTime> at = SyncDate::parse(text)) return bothChangedMoment(*at, fa);
  return syncFieldValueText(fa, column, value);
}

}  // namespace

std::vector<std::vector<WaitingValue>> bothChangedChoices(const std::vector<WaitingValue>& values) {
  std::vector<std::vector<WaitingValue>> out;
  for (const WaitingValue& value : values) {
    // A linear search that keeps choices in order of first appearance. front() is valid here
    // because a choice is created with its first value already in it.
    auto same = std::find_if(out.begin(), out.end(), [&value](const std::vector<WaitingValue>& choice) {
      const WaitingValue& first = choice.front();
      return first.table == value.table && first.rowId == value.rowId && first.notedAt == value.notedAt;
    });
    if (same == out.end()) out.push_back({value});
    else same->push_back(value);
  }
  return out;
}

QString bothChangedMoment(const DateTime& at, bool fa) {
  QString time = ClinicClock::timeOf(at).toString(QStringLiteral("HH:mm"));
  if (fa) time = faDigits(time);
  // Both days are the clinic's, so an act at 23:50 read at 00:10 carries its day although twenty
  // minutes have passed.
  if (ClinicClock::dayOf(at) == ClinicClock::dayOf(ClinicClock::now())) return time;
  return joinParts({AppDate::formatAtFor(at, fa), time}, fa);
}

QString bothChangedRecord(const WaitingValue& value, bool fa) {
  take_backs::TakenBack named;
  named.procedureCode = value.procedureCode;
  named.procedureDescription = value.procedureDescription;
  named.tooth = value.tooth;
  return syncTakenBackRecord(fa, named);
}

DateTime bothChangedOwnMoment(const DateTime& notedAt) {
  // A desk clock three minutes ahead has an offset of +3 min, so 10:45 becomes 10:42. With no
  // offset known the desk's own time stands.
  const std::optional<Micros> offset = ClinicClock::serverOffset();
  return offset ? notedAt.subtract(*offset) : notedAt;
}

QStringList bothChangedFields(const std::vector<WaitingValue>& choice, bool fa) {
  QStringList out;
  for (const WaitingValue& value : choice)
    if (!readsAsVisitMove(choice, value)) out.append(syncFieldLabel(fa, value.table, value.column));
  return out;
}

QString bothChangedAct(const std::vector<WaitingValue>& choice, bool mine, bool fa, const std::optional<DateTime>& at) {
  QStringList parts;
  // The move goes first wherever its column stands in the choice, so visit_status and arrived_at
  // together give just “Checked in at 10:43”.
  if (const WaitingValue* status = visitStatusOf(choice)) {
    const Json& code = sideOf(*status, mine);
    parts.append(visitMove(code.is_string() ? code.get<QString>() : QString(), fa));
  }
  for (const WaitingValue& value : choice) {
    if (readsAsVisitMove(choice, value)) continue;
    const QString field = syncFieldLabel(fa, value.table, value.column);
    const QString shown = isolatedText(valueText(value.column, sideOf(value, mine), fa));
    // Both texts go in through one arg() call, so a value that itself holds %1 or %2 is not filled
    // in again.
    parts.append(fa ? QStringLiteral("%1: «%2»").arg(field, shown)
                    : QStringLiteral("%1 set to “%2”").arg(field, shown));
  }
  QString act = parts.join(fa ? QStringLiteral("؛ ") : QStringLiteral("; "));
  if (at)
    act = fa ? QStringLiteral("%1، ساعت %2").arg(act, bothChangedMoment(*at, fa))
             : QStringLiteral("%1 at %2").arg(act, bothChangedMoment(*at, fa));
  return act;
}

}  // namespace qiv
