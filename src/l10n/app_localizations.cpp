/*
 * Loads the two embedded language files into tables and answers text requests from them by
 * position. The key lists are macros, expanded here into name arrays and in the class into enums
 * in the same order, so an enum value doubles as the index of its text. lookupAppLocalizations
 * hands out one of two shared objects, whose text and message calls reach table(), which loads
 * both languages on first use. The named message methods pair arguments with placeholder names and
 * leave the plural form and the filling to message().
 */
#include "l10n/app_localizations.h"

#include "core/utils/text_helpers.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>

namespace qiv {

namespace {

// Expands the same macro as the Plain enum, so the name at position n belongs to the enumerator of
// value n. Building either list another way would shift texts onto the wrong keys.
const char* const kPlainNames[] = {
#define QIV_L10N_NAME(key) #key,
    QIV_L10N_PLAIN_KEYS(QIV_L10N_NAME)
#undef QIV_L10N_NAME
};

// Kept in step with the Message enum in the same way as the plain names.
const char* const kMessageNames[] = {
#define QIV_L10N_NAME(key) #key,
    QIV_L10N_MESSAGE_KEYS(QIV_L10N_NAME)
#undef QIV_L10N_NAME
};

// The plural variants of one message. An absent zero or one form stays unset, which message()
// treats as "use other"; other is required when loading.
struct Forms {
  std::optional<QString> zero, one;
  QString other;
};

}  // namespace

// Both vectors are filled in key order and indexed by enum value. The class declares this type
// publicly, which lets the free function loadTable return it.
struct AppLocalizations::Table {
  std::vector<QString> plain;
  std::vector<Forms> messages;
};

namespace {

// Any missing file or text ends the program through qFatal, so a returned table has an entry for
// each enum value and lookups need no bounds check.
AppLocalizations::Table loadTable(const QString& language) {
  QFile file(QStringLiteral(":/l10n/app_%1.json").arg(language));
  if (!file.open(QIODevice::ReadOnly)) qFatal("The %s texts are not embedded", qPrintable(language));
  // Malformed JSON gives an empty object here rather than an error; the first key looked up below
  // then reports itself missing.
  const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
  AppLocalizations::Table t;
  // The build checked that both files hold every key; a key missing here
  // means the embedded file is not the one the build checked.
  for (const char* name : kPlainNames) {
    const QJsonValue v = json.value(QLatin1String(name));
    if (!v.isString()) qFatal("Text %s missing from the %s texts", name, qPrintable(language));
    // Appending without ever skipping a key keeps the positions equal to the enum values.
    t.plain.push_back(v.toString());
  }
  for (const char* name : kMessageNames) {
    // A value that is not an object turns into an empty one, so it fails the check for "other"
    // just as a missing key does.
    const QJsonObject o = json.value(QLatin1String(name)).toObject();
    if (!o.value(QLatin1String("other")).isString())
      qFatal("Message %s missing from the %s texts", name, qPrintable(language));
    Forms f;
    f.other = o.value(QLatin1String("other")).toString();
    // Presence of the key decides, not its content: an empty "zero" text still counts as a form
    // and replaces other for a count of 0.
    if (o.contains(QLatin1String("zero"))) f.zero = o.value(QLatin1String("zero")).toString();
    if (o.contains(QLatin1String("one"))) f.one = o.value(QLatin1String("one")).toString();
    t.messages.push_back(std::move(f));
  }
  return t;
}

}  // namespace

AppLocalizations::AppLocalizations(bool persian)
    : persian_(persian), localeName_(persian ? QStringLiteral("fa") : QStringLiteral("en")) {}

const AppLocalizations::Table& AppLocalizations::table() const {
  // Function-local statics load once, on the first request for a text in either language, and live
  // until the program ends. Both files are read even if one language is used, so a fault in either
  // shows at once.
  static const Table en = loadTable(QStringLiteral("en"));
  static const Table fa = loadTable(QStringLiteral("fa"));
  return persian_ ? fa : en;
}

QString AppLocalizations::text(Plain key) const { return table().plain[size_t(key)]; }

QString AppLocalizations::number(qint64 value) const {
  // A new format per call: the locale object is cheap and keeps no state.
  return QLocale(persian_ ? QLocale::Persian : QLocale::English).toString(value);
}

QString AppLocalizations::message(Message key, std::optional<qint64> pluralCount,
                                  std::initializer_list<std::pair<const char*, QString>> args) const {
  // A reference into the static table; the chosen form is copied to out before filling, so the
  // table itself stays unchanged.
  const Forms& f = table().messages[size_t(key)];
  QString out = f.other;
  // With both special forms present, 0 takes zero, 1 takes one, and 2 or -1 takes other. Without a
  // zero form, 0 takes other as well. No count at all means other.
  if (pluralCount) {
    if (*pluralCount == 0 && f.zero) out = *f.zero;
    else if (*pluralCount == 1 && f.one) out = *f.one;
  }
  // One pass, so an argument that itself holds "{x}" is never re-expanded.
  QString result;
  result.reserve(out.size());
  for (qsizetype i = 0; i < out.size(); ++i) {
    if (out[i] == QLatin1Char('{')) {
      // The search starts at the opening brace. With no closing brace left it gives -1, the test
      // below fails and the brace is copied as ordinary text.
      const qsizetype close = out.indexOf(QLatin1Char('}'), i);
      if (close > i) {
        const QStringView name = QStringView(out).mid(i + 1, close - i - 1);
        bool found = false;
        // The first argument with a matching name wins; the comparison is exact, including case
        // and spaces inside the braces.
        for (const auto& [argName, value] : args) {
          if (name == QLatin1String(argName)) {
            result += value;
            found = true;
            break;
          }
        }
        if (found) {
          // Moves to the closing brace, and the loop's own increment then steps past it. For
          // "{count} left" i goes from 0 to 6, and copying resumes at the space at 7.
          i = close;
          continue;
        }
      }
    }
    // An unknown placeholder loses nothing: just its opening brace is copied here and the scan
    // goes on with the next character. In "{a{b}" the name "a{b" is unknown, yet "{b}" is still
    // filled when the scan reaches it.
    result += out[i];
  }
  return result;
}

// The count goes in twice: as a raw number to pick the plural form, and formatted for the
// placeholder. The other counted messages follow this pattern.
QString AppLocalizations::syncBannerOfflinePending(qint64 count) const {
  return message(Message::syncBannerOfflinePending, count, {{"count", number(count)}});
}
// Two numbers appear but neither selects a form, so the other form is used whatever their values.
QString AppLocalizations::captureSequenceNext(const QString& sequence, const QString& slot, qint64 filled,
                                              qint64 total) const {
  return message(Message::captureSequenceNext, std::nullopt,
                 {{"sequence", sequence}, {"slot", slot}, {"filled", number(filled)}, {"total", number(total)}});
}
QString AppLocalizations::recurringSummary(qint64 count, const QString& date) const {
  return message(Message::recurringSummary, count, {{"count", number(count)}, {"date", date}});
}
QString AppLocalizations::perioDeleteExamBody(qint64 count, const QString& exam) const {
  return message(Message::perioDeleteExamBody, count, {{"count", number(count)}, {"exam", exam}});
}
// The three counts are formatted but do not affect the wording, since no plural count is passed; a
// "one" form in the language files would have no effect here.
QString AppLocalizations::wrapupSignSummary(qint64 changes, qint64 questions, qint64 setAside,
                                            const QString& outcome) const {
  return message(Message::wrapupSignSummary, std::nullopt,
                 {{"changes", number(changes)},
                  {"questions", number(questions)},
                  {"setAside", number(setAside)},
                  {"outcome", outcome}});
}
QString AppLocalizations::followUpReasonUnclosed(qint64 count, const QString& day) const {
  return message(Message::followUpReasonUnclosed, count, {{"count", number(count)}, {"day", day}});
}
// The days choose the plural form; items arrives as finished text and is inserted unchanged.
QString AppLocalizations::followUpReasonTreatmentAccepted(const QString& items, qint64 days) const {
  return message(Message::followUpReasonTreatmentAccepted, days, {{"items", items}, {"days", number(days)}});
}
QString AppLocalizations::orvaneBriefUnscheduledValue(const QString& amount, qint64 count) const {
  return message(Message::orvaneBriefUnscheduledValue, count, {{"amount", amount}, {"count", number(count)}});
}
QString AppLocalizations::interviewHistoryThen(const QString& first, const QString& then) const {
  return message(Message::interviewHistoryThen, std::nullopt, {{"first", first}, {"then", then}});
}
QString AppLocalizations::importGiveFileNumbersOn(qint64 count, const QString& first) const {
  return message(Message::importGiveFileNumbersOn, count, {{"count", number(count)}, {"first", first}});
}
// The plural form follows the amount taken. The needed amount is already text, so any digit
// formatting for the language has to happen in the caller.
QString AppLocalizations::procedureCompletedStockShort(const QString& material, qint64 taken,
                                                       const QString& needed) const {
  return message(Message::procedureCompletedStockShort, taken,
                 {{"material", material}, {"taken", number(taken)}, {"needed", needed}});
}
QString AppLocalizations::familyCoverGained(const QString& holder, const QString& insurers,
                                            const QString& members) const {
  return message(Message::familyCoverGained, std::nullopt,
                 {{"holder", holder}, {"insurers", insurers}, {"members", members}});
}
QString AppLocalizations::familyCoverLost(const QString& holder, const QString& insurers,
                                          const QString& members) const {
  return message(Message::familyCoverLost, std::nullopt,
                 {{"holder", holder}, {"insurers", insurers}, {"members", members}});
}
QString AppLocalizations::radiologyPendingArrivals(qint64 count, const QString& patient) const {
  return message(Message::radiologyPendingArrivals, count, {{"count", number(count)}, {"patient", patient}});
}
QString AppLocalizations::alertUnconfirmedBodyOn(qint64 count, const QString& day) const {
  return message(Message::alertUnconfirmedBodyOn, count, {{"count", number(count)}, {"day", day}});
}
QString AppLocalizations::orvaneNeedsOpenChairTimeSub(qint64 count, const QString& largest) const {
  return message(Message::orvaneNeedsOpenChairTimeSub, count, {{"count", number(count)}, {"largest", largest}});
}
QString AppLocalizations::supportMessageApp(const QString& version, const QString& system,
                                            const QString& region) const {
  return message(Message::supportMessageApp, std::nullopt,
                 {{"version", version}, {"system", system}, {"region", region}});
}
QString AppLocalizations::supportMessageClinicCode(const QString& code) const {
  return message(Message::supportMessageClinicCode, std::nullopt, {{"code", code}});
}
QString AppLocalizations::supportMessageClinic(const QString& clinic) const {
  return message(Message::supportMessageClinic, std::nullopt, {{"clinic", clinic}});
}
// The number of sites selects the form, while depth is inserted as given.
QString AppLocalizations::perioSummarySitesAtLeast(qint64 count, const QString& depth) const {
  return message(Message::perioSummarySitesAtLeast, count, {{"count", number(count)}, {"depth", depth}});
}
QString AppLocalizations::orvaneFlowCounts(qint64 done, qint64 inChair, qint64 toGo) const {
  return message(Message::orvaneFlowCounts, std::nullopt,
                 {{"done", number(done)}, {"inChair", number(inChair)}, {"toGo", number(toGo)}});
}
QString AppLocalizations::chartedTeeth(qint64 count) const {
  return message(Message::chartedTeeth, count, {{"count", number(count)}});
}
QString AppLocalizations::syncStatusPending(qint64 count) const {
  return message(Message::syncStatusPending, count, {{"count", number(count)}});
}
QString AppLocalizations::exampleNoteObjective(const QString& tooth) const {
  return message(Message::exampleNoteObjective, std::nullopt, {{"tooth", tooth}});
}
QString AppLocalizations::exampleNoteAssessment(const QString& tooth) const {
  return message(Message::exampleNoteAssessment, std::nullopt, {{"tooth", tooth}});
}
QString AppLocalizations::exampleNotePlan(const QString& tooth) const {
  return message(Message::exampleNotePlan, std::nullopt, {{"tooth", tooth}});
}
QString AppLocalizations::exampleConsentRow(const QString& tooth) const {
  return message(Message::exampleConsentRow, std::nullopt, {{"tooth", tooth}});
}
QString AppLocalizations::examplePerioRow(const QString& tooth) const {
  return message(Message::examplePerioRow, std::nullopt, {{"tooth", tooth}});
}
QString AppLocalizations::examplePlanRow1(const QString& tooth) const {
  return message(Message::examplePlanRow1, std::nullopt, {{"tooth", tooth}});
}
QString AppLocalizations::reminderBody(const QString& date, const QString& time) const {
  return message(Message::reminderBody, std::nullopt, {{"date", date}, {"time", time}});
}
QString AppLocalizations::byAuthor(const QString& name) const {
  return message(Message::byAuthor, std::nullopt, {{"name", name}});
}

// Names come out in enum order, so a position in this list equals the value of the matching Plain
// enumerator.
QStringList AppLocalizations::plainKeyNames() {
  QStringList out;
  for (const char* n : kPlainNames) out << QString::fromLatin1(n);
  return out;
}

QStringList AppLocalizations::messageKeyNames() {
  QStringList out;
  for (const char* n : kMessageNames) out << QString::fromLatin1(n);
  return out;
}

UnsupportedLocaleError::UnsupportedLocaleError(const QString& locale)
    : AppException(QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"%1\". "
                                  "The app's texts were built without this language.")
                       .arg(locale)) {}

bool isSupportedLocale(const QLocale& locale) {
  return locale.language() == QLocale::English || locale.language() == QLocale::Persian;
}

// The two objects are created once and shared, so callers may keep the reference for the life of
// the program. Territory is ignored: "en_GB" and "en_US" return the same object.
const AppLocalizations& lookupAppLocalizations(const QLocale& locale) {
  static const AppLocalizations en(false);
  static const AppLocalizations fa(true);
  switch (locale.language()) {
    case QLocale::English: return en;
    case QLocale::Persian: return fa;
    default: break;
  }
  // Reached for any third language; there is no silent fallback to English, so a caller with an
  // arbitrary locale needs isSupportedLocale first or must catch the error.
  throw UnsupportedLocaleError(locale.name());
}

// A null widget uses the application's default locale, which can throw in the same way when it is
// neither English nor Persian.
const AppLocalizations& AppLocalizations::of(const QWidget* widget) {
  return lookupAppLocalizations(widget ? widget->locale() : QLocale());
}

// Passes a bool first, which selects the other overload rather than calling this one again.
QString durationLabel(const AppLocalizations& localizations, int minutes) {
  return durationLabel(localizations.isPersian(), minutes);
}

}  // namespace qiv
