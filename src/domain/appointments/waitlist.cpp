#include "domain/appointments/waitlist.h"

#include "core/utils/clinic_clock.h"
#include "core/utils/digits.h"
#include "domain/entities/status_codes.h"

#include <QRegularExpression>
#include <algorithm>

namespace qiv {

namespace {

// Outside text is cut before any pattern reads it, so no input can make a pattern run long.
constexpr qsizetype kContactLimit = 256;

const QRegularExpression& emailPattern() {
  static const QRegularExpression re(QStringLiteral(R"([^\s@]+@[^\s@]+\.[^\s@]+)"));
  return re;
}
const QRegularExpression& phoneRunPattern() {
  // Every blank separates groups, the no-break space of a pasted number included.
  static const QRegularExpression re(QStringLiteral(R"(\+?[0-9(][0-9\s\-.()]*[0-9])"),
                                     QRegularExpression::UseUnicodePropertiesOption);
  return re;
}

bool cancelled(const std::optional<QString>& status) {
  return VisitStatus::normalize(status) == VisitStatus::cancelled;
}

}  // namespace

QString windowOfTime(const DateTime& wallTime) {
  const int h = wallTime.hour();
  if (h < 12) return QStringLiteral("morning");
  if (h < 17) return QStringLiteral("afternoon");
  return QStringLiteral("evening");
}

bool phoneRunIsUsable(const QString& run) {
  const bool plus = run.trimmed().startsWith(u'+');
  const QString digits = digitsOnly(run);
  if (digits.size() < 7) return false;
  QString national;
  const auto fromCountry = [](QString rest) {
    if (rest.startsWith(u'0')) rest.remove(0, 1);
    return u'0' + rest;
  };
  if (digits.startsWith(u"09")) national = digits;
  else if (digits.startsWith(u"0098")) national = fromCountry(digits.mid(4));
  else if (plus && digits.startsWith(u"98")) national = fromCountry(digits.mid(2));
  if (national.startsWith(u"09")) return national.size() == 11;
  return true;
}

bool contactIsUsable(const QString& contact) {
  const QString text = contact.left(kContactLimit);
  if (emailPattern().match(text).hasMatch()) return true;
  const QString cleaned = storedPhone(text).value_or(QString());
  auto it = phoneRunPattern().globalMatch(cleaned);
  while (it.hasNext())
    if (phoneRunIsUsable(it.next().captured(0))) return true;
  return false;
}

bool requestIsReachable(const AppointmentRequest& r) {
  if (!r.isPublic() || !r.patientId.isEmpty()) return true;
  return contactIsUsable(r.contactInfo);
}

DateTime requestedDay(const DateTime& preferredDate) {
  const DateTime utc = preferredDate.toUtc();
  const bool utcMidnight = utc.hour() == 0 && utc.minute() == 0 && utc.second() == 0 && utc.millisecond() == 0;
  const DateTime d = utcMidnight ? utc : preferredDate.toLocal();
  return DateTime::local(d.year(), d.month(), d.day());
}

std::optional<DateTime> bookingDayFor(const std::optional<DateTime>& preferredDate, const DateTime& now) {
  if (!preferredDate) return std::nullopt;
  const DateTime day = requestedDay(*preferredDate);
  const DateTime today = ClinicClock::today(now);
  return day.isBefore(today) ? today : day;
}

QList<WaitlistMatch> matchWaitlistToSlot(const QList<AppointmentRequest>& requests, const DateTime& slotStart) {
  const DateTime wall = ClinicClock::wall(slotStart);
  const QString window = windowOfTime(wall);
  const DateTime slotDay = DateTime::local(wall.year(), wall.month(), wall.day());
  QList<WaitlistMatch> out;
  for (const auto& r : requests) {
    if (!r.isWaiting()) continue;
    WaitlistMatch m{.request = r};
    if (r.isUrgent()) {
      m.score += 1000;
      m.reasons << WaitlistMatchReason::urgent;
    }
    if (r.preferredWindow == window) {
      m.score += 100;
      m.reasons << WaitlistMatchReason::windowMatches;
      m.windowFits = true;
    } else if (r.preferredWindow == u"any") {
      m.score += 50;
      m.reasons << WaitlistMatchReason::windowAny;
      m.windowFits = true;
    } else {
      m.reasons << WaitlistMatchReason::windowMismatch;
    }
    if (r.preferredDate) {
      const DateTime day = requestedDay(*r.preferredDate);
      if (slotDay == day) {
        m.score += 40;
        m.reasons << WaitlistMatchReason::sameDay;
      } else if (slotDay.isBefore(day)) {
        m.score -= 10;
        m.reasons << WaitlistMatchReason::earlierThanRequested;
      }
    }
    m.reachable = requestIsReachable(r);
    if (!m.reachable) m.reasons << WaitlistMatchReason::noContact;
    out << m;
  }
  std::stable_sort(out.begin(), out.end(), [](const WaitlistMatch& a, const WaitlistMatch& b) {
    if (a.reachable != b.reachable) return a.reachable;
    if (a.windowFits != b.windowFits) return a.windowFits;
    if (a.score != b.score) return a.score > b.score;
    if (a.request.createdAt != b.request.createdAt) return a.request.createdAt < b.request.createdAt;
    return a.request.id < b.request.id;
  });
  int fitting = 0;
  qsizetype longest = -1;
  for (qsizetype i = 0; i < out.size(); ++i) {
    if (!out[i].reachable || !out[i].windowFits) continue;
    ++fitting;
    // Of equal earliest times, the last in the order.
    if (longest < 0 || out[i].request.createdAt <= out[longest].request.createdAt) longest = i;
  }
  if (fitting >= 2) out[longest].reasons << WaitlistMatchReason::longestWaiting;
  return out;
}

std::optional<std::pair<QString, QString>> linkedRequestMove(const std::optional<QString>& before,
                                                             const QString& after) {
  if (!before) return std::nullopt;
  if (!cancelled(before) && cancelled(after)) return std::pair(QStringLiteral("scheduled"), QStringLiteral("waiting"));
  if (cancelled(before) && !cancelled(after)) return std::pair(QStringLiteral("waiting"), QStringLiteral("scheduled"));
  return std::nullopt;
}

}  // namespace qiv
