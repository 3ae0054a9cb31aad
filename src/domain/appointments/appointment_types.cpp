/*
 * Computes the visit types a clinic works with by laying its stored rows over a fixed library, and
 * picks a type or kind for a booking. resolveAppointmentTypes first reduces the rows to one per
 * code, then puts out the library codes in fixed order and the clinic's own types after them. The
 * lookups return the first match, so their result depends on the order of the list they are given.
 * The library tables are built once, on first use, and handed out by reference.
 */
#include "domain/appointments/appointment_types.h"

#include <QHash>
#include <algorithm>

namespace qiv {

namespace {

// The code and English name are read as Latin-1, so Persian text has to come in as a QString.
AppointmentType libraryEntry(const char* code, AppointmentKind kind, const char* nameEn, const QString& nameFa,
                             quint32 color, int minutes, bool interview) {
  AppointmentType t;
  t.code = QString::fromLatin1(code);
  t.id = AppointmentType::builtInId(t.code);
  t.kind = kind;
  t.nameEn = QString::fromLatin1(nameEn);
  t.nameFa = nameFa;
  t.color = color;
  t.defaultMinutes = minutes;
  t.suggestInterview = interview;
  t.builtIn = true;
  t.active = true;
  return t;
}

// Whether `candidate` should replace `kept` as the one row of their code.
bool newer(const AppointmentType& candidate, const AppointmentType& kept) {
  // Later keys count only on a tie, so the winner does not depend on row order as long as ids
  // differ. A row without an update stamp loses to one that has it.
  if (const int c = compareStamps(candidate.updatedAt, kept.updatedAt); c != 0) return c > 0;
  if (const int c = compareStamps(candidate.createdAt, kept.createdAt); c != 0) return c > 0;
  return QString::compare(candidate.id, kept.id, Qt::CaseSensitive) > 0;
}

}  // namespace

const QList<AppointmentType>& AppointmentTypeLibrary::entries() {
  // The position in this list becomes the type's sort order when the clinic's list is resolved.
  static const QList<AppointmentType> library = {
      libraryEntry("exam", AppointmentKind::exam, "Exam / new problem", QStringLiteral("معاینه / مشکل تازه"),
                   0xFF1E6FD9u, 30, true),
      libraryEntry("treatment", AppointmentKind::treatment, "Treatment session", QStringLiteral("جلسهٔ درمان"),
                   0xFF0E8A7Eu, 60, true),
      libraryEntry("post_op", AppointmentKind::postOp, "Post-op check", QStringLiteral("کنترل پس از درمان"),
                   0xFFC2620Au, 15, true),
      libraryEntry("recall", AppointmentKind::recall, "Check-up / cleaning",
                   QStringLiteral("معاینهٔ دوره‌ای / جرم‌گیری"), 0xFF2E7D32u, 45, false),
      libraryEntry("emergency", AppointmentKind::emergency, "Emergency", QStringLiteral("اورژانس"), 0xFFC62828u, 30,
                   true),
      libraryEntry("other", AppointmentKind::other, "Other", QStringLiteral("سایر"), 0xFF6B7280u, 30, false),
  };
  return library;
}

const QStringList& AppointmentTypeLibrary::codes() {
  // Derived from the entries, so the two lists cannot drift apart.
  static const QStringList codes = [] {
    QStringList list;
    for (const AppointmentType& t : entries()) list.append(t.code);
    return list;
  }();
  return codes;
}

bool AppointmentTypeLibrary::isLibraryCode(const QString& code) { return codes().contains(code); }

int compareStamps(const std::optional<DateTime>& a, const std::optional<DateTime>& b) {
  // Two missing stamps are equal, which lets newer() go on to its next key.
  if (!a && !b) return 0;
  if (!a) return -1;
  if (!b) return 1;
  if (a->isBefore(*b)) return -1;
  if (a->isAfter(*b)) return 1;
  return 0;
}

QList<AppointmentType> resolveAppointmentTypes(const QList<AppointmentType>& stored) {
  QList<AppointmentType> kept;
  // Maps a code to its index in `kept`, so a newer row replaces the older one in place.
  QHash<QString, qsizetype> byCode;
  for (const AppointmentType& row : stored) {
    const auto at = byCode.constFind(row.code);
    if (at == byCode.constEnd()) {
      byCode.insert(row.code, kept.size());
      kept.append(row);
    } else if (newer(row, kept[*at])) {
      kept[*at] = row;
    }
  }

  QList<AppointmentType> resolved;
  const QList<AppointmentType>& library = AppointmentTypeLibrary::entries();
  for (qsizetype i = 0; i < library.size(); ++i) {
    const AppointmentType& entry = library[i];
    const auto at = byCode.constFind(entry.code);
    // The stored row brings its names, colour, minutes and active flag, so a hidden library type
    // stays hidden. The next lines then force the rest: a stored "recall" row with sort order 9
    // comes out with kind recall and sort order 3.
    AppointmentType type = at == byCode.constEnd() ? entry : kept[*at];
    type.kind = entry.kind;
    type.builtIn = true;
    type.sortOrder = int(i);
    resolved.append(type);
  }

  QList<AppointmentType> custom;
  for (const AppointmentType& row : kept) {
    // Rows with library codes were placed above; taking them again would list them twice.
    if (AppointmentTypeLibrary::isLibraryCode(row.code)) continue;
    AppointmentType type = row;
    type.builtIn = false;
    custom.append(type);
  }
  // A custom sort order ranks only among the clinic's own types: one with 0 still follows "other".
  std::stable_sort(custom.begin(), custom.end(), [](const AppointmentType& a, const AppointmentType& b) {
    if (a.sortOrder != b.sortOrder) return a.sortOrder < b.sortOrder;
    return QString::compare(a.nameEn, b.nameEn, Qt::CaseSensitive) < 0;
  });
  resolved.append(custom);
  return resolved;
}

std::optional<AppointmentType> appointmentTypeFor(const std::optional<QString>& code,
                                                  const QList<AppointmentType>& types) {
  if (!code || code->isEmpty()) return std::nullopt;
  // The active flag is not looked at, so an appointment whose type was hidden since still finds
  // it.
  for (const AppointmentType& t : types) {
    if (t.code == *code) return t;
  }
  return std::nullopt;
}

std::optional<AppointmentType> defaultTypeFor(const QList<AppointmentType>& types, AppointmentKind kind) {
  for (const AppointmentType& t : types) {
    if (t.active && t.kind == kind) return t;
  }
  // With every recall type hidden, a recall request gets the first active type, such as "exam".
  for (const AppointmentType& t : types) {
    if (t.active) return t;
  }
  return std::nullopt;
}

AppointmentKind defaultKindForBooking(const std::optional<QString>& planId, std::optional<AppointmentKind> kind) {
  // The plan wins even over a kind given explicitly; an empty plan id counts as no plan.
  if (planId && !planId->isEmpty()) return AppointmentKind::treatment;
  return kind.value_or(AppointmentKind::exam);
}

}  // namespace qiv
