#include "domain/follow_ups/follow_up_catalog.h"

#include "core/utils/calendar_date.h"
#include "domain/procedures/procedure_catalog.h"

#include <QDate>

namespace qiv {

// Each field read alone converts the instant again: they are read together.

DateTime dayFromDate(const QDate& date) { return DateTime::local(date.year(), date.month(), date.day()); }

DateTime dayOf(const DateTime& date) {
  const DateTime::Fields f = date.fields();
  return DateTime::local(f.year, f.month, f.day);
}

DateTime addDays(const DateTime& date, int n) { return dayFromDate(calendarDate(date).addDays(n)); }

namespace FollowUpCatalog {

// Written by the thousand (a line of a long record each): the digits are
// placed directly for the years of four digits.
QString dayKey(const DateTime& day) {
  const DateTime::Fields f = day.fields();
  if (f.year < 0 || f.year > 9999)
    return QStringLiteral("%1-%2-%3")
        .arg(f.year, 4, 10, QLatin1Char('0'))
        .arg(f.month, 2, 10, QLatin1Char('0'))
        .arg(f.day, 2, 10, QLatin1Char('0'));
  const auto digit = [](int n) { return QChar(char16_t(u'0' + n % 10)); };
  const QChar text[10] = {digit(f.year / 1000), digit(f.year / 100), digit(f.year / 10), digit(f.year),
                          QChar(u'-'),          digit(f.month / 10), digit(f.month),     QChar(u'-'),
                          digit(f.day / 10),    digit(f.day)};
  return QString(text, 10);
}

std::optional<DateTime> parseDayKey(const QString& value) {
  const QString text = value.trimmed();
  if (text.size() != 10 || text[4] != u'-' || text[7] != u'-') return std::nullopt;
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (text[i] < u'0' || text[i] > u'9') return std::nullopt;
  const int year = text.left(4).toInt();
  const int month = text.mid(5, 2).toInt();
  const int day = text.mid(8, 2).toInt();
  // Month 0 is December of the year before, month 13 January after, and a day
  // past the month's end runs on into the next month, as the stored keys of
  // other devices were made.
  const QDate first = QDate(year, 1, 1).addMonths(month - 1);
  if (!first.isValid()) return std::nullopt;
  const QDate date = first.addDays(day - 1);
  if (!date.isValid()) return std::nullopt;
  return dayFromDate(date);
}

bool needsCheckIn(const QString& procedureCode, const ProcedureCatalog& catalog) {
  if (procedureCode == u"D4210" || procedureCode == u"D4249") return true;
  const auto procedure = catalog.byCode(procedureCode);
  if (!procedure) return false;
  return procedure->category == ProcedureCategory::surgery || procedure->category == ProcedureCategory::implant ||
         procedure->category == ProcedureCategory::endo;
}

}  // namespace FollowUpCatalog
}  // namespace qiv
