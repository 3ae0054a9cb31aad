#pragma once

#include "core/errors/app_exception.h"
#include "l10n/l10n_keys.h"

#include <QLocale>
#include <QString>
#include <initializer_list>
#include <optional>
#include <utility>

class QWidget;

namespace qiv {

// The English or Persian texts of the interface, read from the language files
// embedded as ":/l10n/app_<language>.json". Plain texts are named accessors
// generated from the files' keys, so a text the code names must exist in both
// languages or the build fails; messages take their arguments and format
// their counts with the language's digits and grouping.
class AppLocalizations {
 public:
  enum class Plain {
#define QIV_L10N_ENUM(key) key,
    QIV_L10N_PLAIN_KEYS(QIV_L10N_ENUM)
#undef QIV_L10N_ENUM
  };
  enum class Message {
#define QIV_L10N_ENUM(key) key,
    QIV_L10N_MESSAGE_KEYS(QIV_L10N_ENUM)
#undef QIV_L10N_ENUM
  };

  // The texts for the locale of the widget (the language the interface set on
  // it or inherited). A widget whose locale is neither English nor Persian
  // has no texts: that is a programming error and throws.
  static const AppLocalizations& of(const QWidget* widget);

  // "en" or "fa".
  const QString& localeName() const { return localeName_; }
  bool isPersian() const { return persian_; }

#define QIV_L10N_ACCESSOR(key) \
  QString key() const { return text(Plain::key); }
  QIV_L10N_PLAIN_KEYS(QIV_L10N_ACCESSOR)
#undef QIV_L10N_ACCESSOR

  QString text(Plain key) const;
  // A message with its placeholders ("{name}") filled. `pluralCount` picks
  // the zero, one or other form; numbers given as arguments are formatted by
  // the caller with `number`.
  QString message(Message key, std::optional<qint64> pluralCount,
                  std::initializer_list<std::pair<const char*, QString>> args) const;
  // A whole number in this language's digits with its thousands grouped.
  QString number(qint64 value) const;

  QString syncBannerOfflinePending(qint64 count) const;
  QString captureSequenceNext(const QString& sequence, const QString& slot, qint64 filled, qint64 total) const;
  QString recurringSummary(qint64 count, const QString& date) const;
  QString perioDeleteExamBody(qint64 count, const QString& exam) const;
  QString wrapupSignSummary(qint64 changes, qint64 questions, qint64 setAside, const QString& outcome) const;
  QString followUpReasonUnclosed(qint64 count, const QString& day) const;
  QString followUpReasonTreatmentAccepted(const QString& items, qint64 days) const;
  QString orvaneBriefUnscheduledValue(const QString& amount, qint64 count) const;
  QString interviewHistoryThen(const QString& first, const QString& then) const;
  QString importGiveFileNumbersOn(qint64 count, const QString& first) const;
  QString procedureCompletedStockShort(const QString& material, qint64 taken, const QString& needed) const;
  QString familyCoverGained(const QString& holder, const QString& insurers, const QString& members) const;
  QString familyCoverLost(const QString& holder, const QString& insurers, const QString& members) const;
  QString radiologyPendingArrivals(qint64 count, const QString& patient) const;
  QString alertUnconfirmedBodyOn(qint64 count, const QString& day) const;
  QString orvaneNeedsOpenChairTimeSub(qint64 count, const QString& largest) const;
  QString supportMessageApp(const QString& version, const QString& system, const QString& region) const;
  QString supportMessageClinicCode(const QString& code) const;
  QString supportMessageClinic(const QString& clinic) const;
  QString perioSummarySitesAtLeast(qint64 count, const QString& depth) const;
  QString orvaneFlowCounts(qint64 done, qint64 inChair, qint64 toGo) const;
  QString chartedTeeth(qint64 count) const;
  QString syncStatusPending(qint64 count) const;

  // Shared texts with a tooth, a date or a name in them.
  QString exampleNoteObjective(const QString& tooth) const;
  QString exampleNoteAssessment(const QString& tooth) const;
  QString exampleNotePlan(const QString& tooth) const;
  QString exampleConsentRow(const QString& tooth) const;
  QString examplePerioRow(const QString& tooth) const;
  QString examplePlanRow1(const QString& tooth) const;
  QString reminderBody(const QString& date, const QString& time) const;
  QString byAuthor(const QString& name) const;

  // Every plain key and message key, in file order (for checks).
  static QStringList plainKeyNames();
  static QStringList messageKeyNames();

  struct Table;

 private:
  friend const AppLocalizations& lookupAppLocalizations(const QLocale& locale);
  explicit AppLocalizations(bool persian);
  const Table& table() const;

  bool persian_;
  QString localeName_;
};

// A locale whose language is neither English nor Persian.
class UnsupportedLocaleError : public AppException {
 public:
  explicit UnsupportedLocaleError(const QString& locale);
};

// The texts of a chosen language, by its language code alone ("fa_IR" gives
// Persian); for documents, patient messages and other-language search words.
// Throws UnsupportedLocaleError for any other language.
const AppLocalizations& lookupAppLocalizations(const QLocale& locale);
bool isSupportedLocale(const QLocale& locale);

// "2 h 5 min" / "۲ ساعت و ۵ دقیقه" in the language of the localizations.
QString durationLabel(const AppLocalizations& localizations, int minutes);

}  // namespace qiv
