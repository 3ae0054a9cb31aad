/*
 * Chooses the words that cards, dialogs and bookings show for an appointment request, in English
 * or Persian by `fa`. Outside text goes through one path: it is cut, then stripped of bidi
 * controls, and only then isolated for display. An empty name or contact means there is nothing to
 * show, so each title-like text falls from patient to contact to a fixed phrase. The subtitle and
 * the notes gather their parts in order and leave the joining to joinParts.
 */
#include "presentation/features/waitlist/waitlist_text.h"

#include "core/utils/app_date.h"
#include "core/utils/digits.h"
#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"

#include <QRegularExpression>

namespace qiv {

namespace {

// The cut comes first, so the strip reads at most 256 characters. A text of 300 with two controls
// among its first 256 comes out 254 long.
QString outside(const QString& text) { return withoutBidiControls(QStringView(text).left(kOutsideTextLimit)); }

// Empty when no patient is linked, which sends the callers on to the contact name.
QString patientName(const AppointmentRequest& r) {
  if (!r.patient) return {};
  return withoutBidiControls(QString(r.patient->firstName + u' ' + r.patient->lastName));
}

}  // namespace

bool looksLikePhone(const QString& text) {
  // Static, so the pattern is compiled once. The anchors make the whole text fit: "12-34 (5)"
  // passes, "12 ext 3" does not.
  static const QRegularExpression shape(QStringLiteral("^\\+?[0-9\\s\\-().]+$"),
                                        QRegularExpression::UseUnicodePropertiesOption);
  const QString latin = latinDigits(QStringView(text).left(kOutsideTextLimit));
  // \s with Unicode properties takes every blank, the no-break space of a pasted number included;
  // \d would take every script's digits, hence [0-9] after the digits were made Latin.
  return shape.match(latin).hasMatch() && !digitsOnly(latin).isEmpty();
}

QString contactText(const QString& text, bool isolate) {
  const QString plain = outside(text);
  if (plain.isEmpty()) return {};
  // Digits become Latin for a phone number alone; other text keeps its own. `isolate` plays no
  // part in this branch.
  if (looksLikePhone(plain)) return ClinicConfig::instance().isolatedPhone(latinDigits(plain));
  return isolate ? isolatedText(plain) : plain;
}

QString windowLabel(const QString& window, bool fa) {
  // The comparison is exact and case-sensitive, so "Morning" or an empty value ends at "Any time".
  if (window == u"morning") return pick(fa, u"Morning", u"صبح");
  if (window == u"afternoon") return pick(fa, u"Afternoon", u"بعدازظهر");
  if (window == u"evening") return pick(fa, u"Evening", u"عصر");
  return pick(fa, u"Any time", u"هر زمان");
}

std::optional<QString> matchReasonText(const WaitlistMatch& match, bool fa) {
  if (!match.reachable) return std::nullopt;
  // The order of the tests is the priority. A poor time fit hides every good reason: an urgent
  // request outside its window reads "outside the time they asked for", not "urgent".
  if (!match.windowFits) return pick(fa, u"outside the time they asked for", u"خارج از بازهٔ زمانی درخواستی");
  const auto has = [&match](WaitlistMatchReason r) { return match.reasons.contains(r); };
  if (has(WaitlistMatchReason::urgent)) return pick(fa, u"urgent", u"فوری");
  if (has(WaitlistMatchReason::sameDay)) return pick(fa, u"asked for this day", u"همین روز را خواسته بود");
  if (has(WaitlistMatchReason::windowMatches))
    return pick(fa, u"suits their time of day", u"با بازهٔ زمانی دلخواهش می‌خواند");
  if (has(WaitlistMatchReason::longestWaiting)) return pick(fa, u"waiting longest", u"بیشترین انتظار");
  return std::nullopt;
}

QString requestTitle(const AppointmentRequest& request, bool fa) {
  const QString name = patientName(request);
  if (!name.isEmpty()) return name;
  const QString contact = isolatedText(outside(request.contactName));
  if (!contact.isEmpty()) return contact;
  return unknownPatientText(fa);
}

// The same choice as requestTitle, but without isolation or a fallback phrase, so a caller can
// test for empty and add its own, as requestLabel does.
QString requestPlainName(const AppointmentRequest& request) {
  const QString name = patientName(request);
  return name.isEmpty() ? outside(request.contactName) : name;
}

QString requestLabel(const AppointmentRequest& request, bool fa) {
  const QString name = requestPlainName(request);
  const QString shown = name.isEmpty() ? unknownPatientText(fa) : isolatedText(name);
  return joinParts({shown, isolatedText(outside(request.reason))}, fa);
}

QString requestSubtitle(const AppointmentRequest& request, const WaitlistMatch* match, bool fa) {
  QList<std::optional<QString>> parts;
  if (request.isPublic()) parts << contactText(request.contactInfo);
  // Only an online request's reason is cut and isolated; one entered by staff is shown at full
  // length.
  parts << (request.isPublic() ? isolatedText(outside(request.reason)) : withoutBidiControls(request.reason));
  parts << windowLabel(request.preferredWindow, fa);
  if (request.preferredDate) parts << AppDate::formatFor(requestedDay(*request.preferredDate), fa);
  if (match) parts << matchReasonText(*match, fa);
  return joinParts(parts, fa);
}

// The contact goes in as it was written, not through contactText, so the stored parts carry no
// isolation marks of their own.
std::optional<QString> waitlistBookingNotes(const AppointmentRequest& request, bool fa) {
  QList<std::optional<QString>> parts{outside(request.reason)};
  if (request.isPublic()) parts << outside(request.contactName) << outside(request.contactInfo);
  const QString notes = joinParts(parts, fa);
  if (notes.isEmpty()) return std::nullopt;
  return notes;
}

QString unknownPatientText(bool fa) { return pick(fa, u"Unknown patient", u"بیمار نامشخص"); }

QString requestGoneText(bool fa) {
  return pick(fa, u"This request was deleted on another device.", u"این درخواست در دستگاه دیگری حذف شده است.");
}

// One text serves both ways of leaving the waiting state, so callers need not tell booked from
// cancelled.
QString requestNotWaitingText(bool fa) {
  return pick(fa, u"This request is no longer waiting: it was booked or cancelled on another device.",
              u"این درخواست دیگر در انتظار نیست: در دستگاه دیگری برایش نوبت گرفته یا لغوشده است.");
}

QString requestNotUndoneText(bool fa) {
  return pick(fa, u"Not undone: this request has changed since", u"واگرد نشد: این درخواست از آن زمان تغییر کرده است");
}

}  // namespace qiv
