/*
 * Turns stored consult data into words to read: labels, captions, a patient's name and plain-text
 * reports. Both report builders gather their filled parts in a list, join them with an empty line
 * between, and fall back to the stored answer when the list stays empty. The language of the
 * labels comes from the AppLocalizations passed in, while isFa chooses only the separator, so
 * callers have to pass two that agree.
 */
#include "presentation/features/consults/pathology_texts.h"

#include "core/errors/app_exception.h"
#include "core/utils/app_logger.h"
#include "domain/patients/patient_repository.h"
#include "l10n/app_localizations.h"
#include "presentation/shared/records/record_delete.h"

#include <QStringList>
#include <utility>

namespace qiv {
namespace {

// One row of a lookup table. The code is what stored cases hold, so changing it stops old cases
// from matching, even where it reads the same as the English label.
struct Label {
  const char16_t* code;
  const char16_t* english;
  const char16_t* persian;
};

// The match is exact and case-sensitive: in Persian "Pain" gives its Persian label, while "pain"
// comes back unchanged.
QString labelOf(const AppLocalizations& texts, const QString& code, std::initializer_list<Label> table) {
  for (const Label& l : table)
    if (code == QStringView(l.code)) return QString::fromUtf16(texts.isPersian() ? l.persian : l.english);
  return code;
}

QString pickFor(const AppLocalizations& texts, const char16_t* english, const char16_t* persian) {
  return QString::fromUtf16(texts.isPersian() ? persian : english);
}

// An empty list gives an empty string, which the callers take to mean that the section is left
// out.
QString bullets(const QList<QString>& items) {
  QStringList lines;
  for (const QString& item : items) lines << QStringLiteral("• ") + item;
  return lines.join(u'\n').trimmed();
}

// A missing value and one made only of white space are treated alike, so a heading is not printed
// over nothing.
bool hasText(const std::optional<QString>& text) { return text && !text->trimmed().isEmpty(); }

}  // namespace

QString pathologyImageTypeLabel(const AppLocalizations& texts, const QString& type) {
  return labelOf(texts, type,
                 {{u"Periapical", u"Periapical", u"پریاپیکال"},
                  {u"Panoramic", u"Panoramic", u"پانورامیک"},
                  {u"CBCT slice", u"CBCT slice", u"برش CBCT"},
                  {u"Clinical photo", u"Clinical photo", u"عکس بالینی"},
                  {u"Other", u"Other", u"سایر"},
                  {u"radiographic", u"Radiograph", u"رادیوگرافی"},
                  {u"clinical", u"Clinical", u"بالینی"}});
}

QString pathologyReasonLabel(const AppLocalizations& texts, const QString& reason) {
  return labelOf(texts, reason,
                 {{u"Routine screening", u"Routine screening", u"غربالگری دوره‌ای"},
                  {u"Periapical lesion", u"Periapical lesion", u"ضایعهٔ پریاپیکال"},
                  {u"Mucosal lesion", u"Mucosal lesion", u"ضایعهٔ مخاطی"},
                  {u"Follow-up", u"Follow-up", u"پیگیری"},
                  {u"Pain", u"Pain", u"درد"},
                  {u"Other", u"Other", u"سایر"}});
}

QString pathologyImageCaption(const AppLocalizations& texts, const PathologyImageInfo& image) {
  const QString label = pathologyImageTypeLabel(texts, image.type);
  const QString caption = image.caption.value_or(QString()).trimmed();
  return caption.isEmpty() ? label : label + QStringLiteral(": ") + caption;
}

// patientId is held by value in the coroutine while it waits; the repository is a reference and
// must outlive the task. A failed read is logged and then looks like a missing name, so callers
// need no error path for it.
QCoro::Task<std::optional<QString>> consultPatientName(PatientRepository& patients, QString patientId) {
  try {
    const std::optional<Patient> patient = co_await patients.getPatientById(std::move(patientId));
    if (!patient) co_return std::nullopt;
    const QString name = patient->fullName().trimmed();
    if (name.isEmpty()) co_return std::nullopt;
    co_return name;
  } catch (const std::exception& e) {
    AppLogger::info(QStringLiteral("Pathology"), QStringLiteral("patient name not read: ") + errorText(e));
  }
  co_return std::nullopt;
}

// The parts come out in a fixed order: flags, diagnosis, findings, impression, red flags,
// differential, recommendations, limitations.
QString pathologyReportText(const AppLocalizations& texts, const PathologyCase& consult, bool isFa) {
  const QString sep = isFa ? QStringLiteral("، ") : QStringLiteral(" · ");
  QStringList parts;
  if (consult.report && consult.report->hasStructuredContent()) {
    const PathologyReport& r = *consult.report;
    // This helper adds its heading without looking at the body, so each call below tests for text
    // first.
    const auto section = [&](const char16_t* english, const char16_t* persian, const QString& body) {
      parts << pickFor(texts, english, persian) + QStringLiteral(":\n") + body;
    };
    // Both flags share one line without a heading, as in "Biopsy recommended · Referral
    // recommended". An unset flag counts as false and prints nothing.
    QStringList flags;
    if (r.biopsyRecommended.value_or(false))
      flags << pickFor(texts, u"Biopsy recommended", u"بیوپسی توصیه می‌شود");
    if (r.refer.value_or(false))
      flags << pickFor(texts, u"Referral recommended", u"ارجاع به متخصص توصیه می‌شود");
    if (!flags.isEmpty()) parts << flags.join(sep);
    if (r.diagnosis && !r.diagnosis->isEmpty()) {
      // The confidence is attached to the diagnosis, so a report with a confidence but no
      // diagnosis does not print it.
      QString value = *r.diagnosis;
      if (r.confidence && !r.confidence->isEmpty())
        value += sep + pickFor(texts, u"Confidence", u"میزان اطمینان") + QStringLiteral(": ") +
                 aiConfidenceLabel(texts, *r.confidence);
      value = value.trimmed();
      if (!value.isEmpty()) section(u"Most likely diagnosis", u"محتمل‌ترین تشخیص", value);
    }
    if (hasText(r.findings)) section(u"Findings", u"یافته‌ها", r.findings->trimmed());
    // An impression identical to the diagnosis is skipped so the same words do not appear twice.
    // The stored strings are compared untrimmed, so a difference in spacing alone makes them count
    // as different.
    if (hasText(r.impression) && r.impression != r.diagnosis)
      section(u"Impression", u"برداشت", r.impression->trimmed());
    if (const QString flagsText = bullets(r.redFlags); !flagsText.isEmpty())
      section(u"Red flags", u"علائم هشدار", flagsText);
    if (const QString differential = bullets(r.differential); !differential.isEmpty())
      section(u"Differential", u"تشخیص افتراقی", differential);
    if (hasText(r.recommendations)) section(u"Recommendations", u"توصیه‌ها", r.recommendations->trimmed());
    if (hasText(r.limitations)) section(u"Limitations", u"محدودیت‌ها", r.limitations->trimmed());
  }
  // The fallback below serves both a case without structured content and a structured report from
  // which no part was printed.
  if (!parts.isEmpty()) return parts.join(QStringLiteral("\n\n"));
  const QString raw = consult.resultText.value_or(QString()).trimmed();
  return raw.isEmpty() ? pickFor(texts, u"No result.", u"نتیجه‌ای نیست.") : raw;
}

// The impression is used even if the report has no structured content, a condition that
// pathologyResultActions does set before offering the menu item.
QString pathologyImpressionText(const AppLocalizations& texts, const PathologyCase& consult, bool isFa) {
  if (consult.report && hasText(consult.report->impression)) return consult.report->impression->trimmed();
  return pathologyReportText(texts, consult, isFa);
}

QString etiologyReportText(const AppLocalizations& texts, const EtiologyCase& consult, bool isFa) {
  const QString sep = isFa ? QStringLiteral("، ") : QStringLiteral(" · ");
  QStringList parts;
  if (consult.report && consult.report->hasStructuredContent()) {
    const EtiologyReport& r = *consult.report;
    // Unlike the helper in pathologyReportText, this one drops an empty body itself, so the bullet
    // lists can be passed in untested.
    const auto section = [&](const char16_t* english, const char16_t* persian, const QString& body) {
      if (!body.isEmpty()) parts << pickFor(texts, english, persian) + QStringLiteral(":\n") + body;
    };
    if (r.refer.value_or(false))
      parts << pickFor(texts, u"Referral recommended", u"ارجاع به متخصص توصیه می‌شود");
    // The confidence follows the cause on the same line and is left out when there is no cause.
    if (r.likelyCause && !r.likelyCause->isEmpty()) {
      QString value = *r.likelyCause;
      if (r.confidence && !r.confidence->isEmpty())
        value += sep + pickFor(texts, u"Confidence", u"میزان اطمینان") + QStringLiteral(": ") +
                 aiConfidenceLabel(texts, *r.confidence);
      section(u"Most likely cause", u"محتمل‌ترین علت", value.trimmed());
    }
    if (hasText(r.findings)) section(u"Findings", u"یافته‌ها", r.findings->trimmed());
    section(u"Differential", u"تشخیص افتراقی", bullets(r.differential));
    section(u"Red flags", u"علائم هشدار", bullets(r.redFlags));
    section(u"Recommendations", u"توصیه‌ها", bullets(r.nextSteps));
    if (hasText(r.limitations)) section(u"Limitations", u"محدودیت‌ها", r.limitations->trimmed());
  }
  if (!parts.isEmpty()) return parts.join(QStringLiteral("\n\n"));
  const QString raw = consult.resultText.value_or(QString()).trimmed();
  return raw.isEmpty() ? pickFor(texts, u"No result.", u"نتیجه‌ای نیست.") : raw;
}

}  // namespace qiv
