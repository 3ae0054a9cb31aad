/*
 * Turns planned import rows into what the review displays: filter matches and counts, a status, a
 * title, the toned lines under it, and the date-order question. The functions keep no state; they
 * read a draft or a plan and take the language from the localizations, with phone formatting
 * coming from the shared ClinicConfig. rowLineShape decides which lines a row has, and both
 * importRowLineCount and importRowLines start from it, so the height reserved for a row fits the
 * lines painted in it. A new kind of line therefore has to be added to the shape, the count and
 * the text builder together.
 */
#include "presentation/features/patients/import/import_row_views.h"

#include "core/utils/app_date.h"
#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"
#include "domain/patients/file_numbers.h"
#include "domain/patients/import/import_dates.h"
#include "domain/patients/patient_identity.h"
#include "l10n/app_localizations.h"
#include "presentation/features/patients/import/import_texts.h"

#include <algorithm>

namespace qiv {
namespace {

QString tr2(const AppLocalizations& l10n, const char16_t* en, const char16_t* fa) {
  return pick(l10n.isPersian(), en, fa);
}

// Whether a part of a row's line shows: the lines are built from these, and
// counted from them without their texts.
bool isolatedShown(const std::optional<QString>& value) { return value && !withoutBidiControls(*value).isEmpty(); }
// Blanks alone count as no phone, so such a cell neither opens a details line nor adds to the line
// count.
bool phoneShown(const std::optional<QString>& phone) { return phone && !phone->trimmed().isEmpty(); }
bool fileNumberShown(const std::optional<QString>& number) { return number && !number->trimmed().isEmpty(); }
bool archived(const Patient& p) { return PatientStatus::normalize(p.status) == PatientStatus::archived; }

// This and phoneOrNone test with the same predicates rowLineShape uses, so a part that made a line
// count there also yields its text here. A value made only of bidi controls gives none.
std::optional<QString> isolatedOrNone(const std::optional<QString>& value) {
  if (!isolatedShown(value)) return std::nullopt;
  return isolatedText(*value);
}

std::optional<QString> phoneOrNone(const std::optional<QString>& phone, bool fa) {
  if (!phoneShown(phone)) return std::nullopt;
  return ClinicConfig::instance().isolatedPhone(*phone, fa);
}

std::optional<QString> dateOrNone(const std::optional<DateTime>& date, bool fa) {
  if (!date) return std::nullopt;
  return AppDate::formatFor(*date, fa);
}

QString fileNumberPart(const AppLocalizations& l10n, const QString& number) {
  // As the patient list and profile show a file number: Persian digits in a Persian screen.
  return tr2(l10n, u"File no. ", u"شماره پرونده ") + isolatedText(fileNumberForDisplay(number, l10n.isPersian()));
}

QString rowLabel(const AppLocalizations& l10n, int row) { return tr2(l10n, u"Row ", u"سطر ") + l10n.number(row); }

}  // namespace

// The filters overlap, so their counts need not add up to the number of rows. A row whose outcome
// is ready, that is importedAnyway and that carries a warning passes all, ready, duplicates and
// warnings.
bool importRowMatches(const PatientImportDraft& row, ImportRowFilter filter) {
  switch (filter) {
    case ImportRowFilter::all: return true;
    case ImportRowFilter::ready: return row.outcome == PatientImportOutcome::ready;
    case ImportRowFilter::duplicates: return row.outcome == PatientImportOutcome::duplicate || row.importedAnyway;
    case ImportRowFilter::attention: return row.outcome == PatientImportOutcome::invalid;
    case ImportRowFilter::warnings: return !row.warnings.isEmpty();
  }
  return false;
}

int importFilterCount(const PatientImportPlan& plan, ImportRowFilter filter) {
  // A plan that carries a tally answers without a walk over its rows. The tally's numbers have to
  // mean the same as importRowMatches, or a chip's count would differ from the rows listed under
  // it.
  if (plan.tally) switch (filter) {
      case ImportRowFilter::all: return int(plan.rows.size());
      case ImportRowFilter::ready: return plan.tally->ready;
      case ImportRowFilter::duplicates: return plan.tally->duplicatesOrAnyway;
      case ImportRowFilter::attention: return plan.tally->invalid;
      case ImportRowFilter::warnings: return plan.tally->warned;
    }
  // Without a tally the rows are counted one by one, at a cost that grows with the file on each
  // call.
  return int(std::count_if(plan.rows.begin(), plan.rows.end(),
                           [filter](const PatientImportDraft& r) { return importRowMatches(r, filter); }));
}

ImportRowFilter defaultImportFilter(const PatientImportPlan& plan, bool showSkipped) {
  // Rows that need attention come before duplicates. With 2 invalid rows and 5 duplicates the
  // review opens on attention; with 0 and 5 it opens on duplicates if showSkipped is set, and
  // otherwise on all.
  if (plan.invalidCount() > 0) return ImportRowFilter::attention;
  if (showSkipped && plan.duplicateCount() > 0) return ImportRowFilter::duplicates;
  return ImportRowFilter::all;
}

bool importFilterShown(const PatientImportPlan& plan, ImportRowFilter filter) {
  return filter == ImportRowFilter::all || filter == ImportRowFilter::ready || importFilterCount(plan, filter) > 0;
}

QString importFilterLabel(const AppLocalizations& l10n, ImportRowFilter filter, int count) {
  const QString n = l10n.number(count);
  const bool fa = l10n.isPersian();
  switch (filter) {
    case ImportRowFilter::all: return tr2(l10n, u"All ", u"همه ") + n;
    case ImportRowFilter::ready: return n + tr2(l10n, u" to import", u" مورد آماده");
    case ImportRowFilter::duplicates:
      if (fa) return n + QStringLiteral(" مورد تکراری");
      // Only English changes its wording for one: "1 duplicate" but "2 duplicates", and below "1
      // needs attention" but "2 need attention". Persian keeps one form for every count.
      return n + (count == 1 ? QStringLiteral(" duplicate") : QStringLiteral(" duplicates"));
    case ImportRowFilter::attention:
      if (fa) return n + QStringLiteral(" مورد نیاز به بررسی");
      return n + (count == 1 ? QStringLiteral(" needs attention") : QStringLiteral(" need attention"));
    case ImportRowFilter::warnings: return n + tr2(l10n, u" to check", u" مورد با هشدار");
  }
  return {};
}

ImportRowStatus importRowStatus(const PatientImportDraft& row) {
  // The outcome is tested before importedAnyway, so an invalid row reads as needing attention even
  // when that flag is set. The flag only separates the two statuses of rows that will be added.
  if (row.outcome == PatientImportOutcome::invalid) return ImportRowStatus::needsAttention;
  if (row.outcome == PatientImportOutcome::duplicate) return ImportRowStatus::duplicate;
  return row.importedAnyway ? ImportRowStatus::addedAnyway : ImportRowStatus::added;
}

QString importRowStatusText(const AppLocalizations& l10n, ImportRowStatus status) {
  switch (status) {
    case ImportRowStatus::needsAttention:
      return tr2(l10n, u"Won't be added: needs attention", u"اضافه نمی‌شود: نیاز به بررسی");
    case ImportRowStatus::duplicate:
      return tr2(l10n, u"Won't be added: a duplicate", u"اضافه نمی‌شود: تکراری");
    case ImportRowStatus::addedAnyway:
      return tr2(l10n, u"Will be added anyway", u"با این حال اضافه می‌شود");
    case ImportRowStatus::added: return tr2(l10n, u"Will be added", u"اضافه می‌شود");
  }
  return {};
}

QString importRowTitle(const AppLocalizations& l10n, const PatientImportDraft& row) {
  const QString name = row.fullName();
  return name.isEmpty() ? rowLabel(l10n, row.row) : isolatedText(name);
}

std::optional<QString> importRowTrailingNumber(const AppLocalizations& l10n, const PatientImportDraft& row) {
  // The title already shows the row number for a nameless row, so a trailing one would repeat it.
  if (row.fullName().isEmpty()) return std::nullopt;
  return rowLabel(l10n, row.row);
}

bool importAnywayOffered(const PatientImportDraft& row) {
  // importedAnyway is tested as well because a row the user switched on may no longer have the
  // duplicate outcome; without it the chip would vanish and the choice could not be taken back.
  const bool matched = row.outcome == PatientImportOutcome::duplicate || row.importedAnyway;
  // match is optional: a row without one equals neither excluded kind, so it is still offered the
  // choice.
  return matched && row.match != PatientImportMatch::nationalId && row.match != PatientImportMatch::alreadyImported;
}

namespace {

// Which lines a row has, in their order; the texts are put in by importRowLines.
struct RowLineShape {
  bool names = false;    // the split of a full name
  bool details = false;  // file number, birthday, phones, ids
  bool matched = false;  // whom a duplicate matches
  bool yours = false;    // the matched patient's own details
  bool problem = false;
};

RowLineShape rowLineShape(const PatientImportDraft& row, bool fullNameMapped) {
  RowLineShape shape;
  // The split is worth showing only when one column held the whole name; with separate columns
  // there was nothing to split.
  shape.names = fullNameMapped && !row.fullName().isEmpty();
  // A file number and a date always read as text, whatever their values.
  shape.details = row.fileNumber || row.dateOfBirth || phoneShown(row.phone) || isolatedShown(row.nationalId) ||
                  isolatedShown(row.email) || patientSexLabel(false, row.sex) || phoneShown(row.emergencyPhone);
  shape.matched = row.outcome == PatientImportOutcome::duplicate || row.importedAnyway;
  // The extra line describes a stored patient, so a match with another row of the file has none.
  // It is also left out when the patient has no detail to show, rather than leaving a bare label.
  if (shape.matched && !row.matchedRow && row.matchedPatient) {
    const Patient& p = *row.matchedPatient;
    shape.yours = fileNumberShown(p.fileNumber) || p.dateOfBirth || phoneShown(p.phoneNumber) ||
                  isolatedShown(p.nationalId) || archived(p);
  }
  // An invalid row without a recorded problem gets no error line; importRowLines relies on this
  // when it dereferences row.problem.
  shape.problem = row.outcome == PatientImportOutcome::invalid && row.problem;
  return shape;
}

}  // namespace

int importRowLineCount(const PatientImportDraft& row, bool fullNameMapped) {
  const RowLineShape shape = rowLineShape(row, fullNameMapped);
  // Each flag adds one line and each warning one more. A row with a mapped full name, a phone, a
  // match to a patient with a birthday, and two warnings gives 1 + 1 + 1 + 1 + 0 + 2 = 6.
  return int(shape.names) + int(shape.details) + int(shape.matched) + int(shape.yours) + int(shape.problem) +
         int(row.warnings.size());
}

QList<ImportRowLine> importRowLines(const AppLocalizations& l10n, const PatientImportDraft& row, bool fullNameMapped) {
  const bool fa = l10n.isPersian();
  // Each flag set here must lead to exactly one append below, in the shape's order, or the lines
  // would no longer match importRowLineCount.
  const RowLineShape shape = rowLineShape(row, fullNameMapped);
  QList<ImportRowLine> lines;
  if (shape.names)
    lines.append({tr2(l10n, u"First name: ", u"نام: ") + isolatedText(row.firstName) +
                  tr2(l10n, u", last name: ", u"، نام خانوادگی: ") + isolatedText(row.lastName)});

  if (shape.details) {
    std::optional<QString> fileNumber;
    if (row.fileNumber)
      fileNumber =
          fileNumberPart(l10n, *row.fileNumber) + (row.fileNumberGiven ? tr2(l10n, u" (new)", u" (تازه)") : QString());
    std::optional<QString> emergency;
    if (const auto phone = phoneOrNone(row.emergencyPhone, fa))
      emergency = tr2(l10n, u"Emergency: ", u"تماس اضطراری: ") + *phone;
    lines.append(
        {joinParts({fileNumber, dateOrNone(row.dateOfBirth, fa), phoneOrNone(row.phone, fa),
                    isolatedOrNone(row.nationalId), isolatedOrNone(row.email), patientSexLabel(fa, row.sex), emergency},
                   fa)});
  }

  if (shape.matched) {
    // A matched row wins over a matched patient, the same precedence by which rowLineShape
    // withholds the patient's details.
    if (row.matchedRow) {
      lines.append({importMatchText(l10n, row.match, importRowWord(l10n, *row.matchedRow))});
    } else if (row.matchedPatient) {
      const Patient& p = *row.matchedPatient;
      lines.append({importMatchText(l10n, row.match, isolatedText(p.firstName + u' ' + p.lastName))});
      if (shape.yours) {
        std::optional<QString> file;
        if (fileNumberShown(p.fileNumber)) file = fileNumberPart(l10n, *p.fileNumber);
        std::optional<QString> archivedPart;
        if (archived(p)) archivedPart = tr2(l10n, u"Archived", u"بایگانی‌شده");
        lines.append({tr2(l10n, u"Your patient: ", u"بیمار ثبت‌شده: ") +
                      joinParts({file, dateOrNone(p.dateOfBirth, fa), phoneOrNone(p.phoneNumber, fa),
                                 isolatedOrNone(p.nationalId), archivedPart},
                                fa)});
      }
    } else {
      // The match is known but not whom it concerns. A line is still needed here, since the shape
      // has already counted one.
      lines.append({tr2(l10n, u"Already in your patients", u"از قبل در فهرست بیماران هست")});
    }
  }
  if (shape.problem) lines.append({importProblemText(l10n, *row.problem), ImportRowLine::Tone::error});
  // Warnings come last, one line each, whatever the row's outcome: a row that will be added can
  // carry them too.
  for (const PatientImportWarning& w : row.warnings)
    lines.append({importWarningText(l10n, w), ImportRowLine::Tone::warning});
  return lines;
}

QString importDateOrderHeading(const AppLocalizations& l10n) {
  return tr2(l10n, u"How are the dates written?",
             u"تاریخ‌ها به چه ترتیبی نوشته شده‌اند؟");
}

std::optional<QString> importDateSampleLine(const AppLocalizations& l10n, const std::optional<QString>& sample) {
  if (!sample) return std::nullopt;
  return isolatedText(*sample) + tr2(l10n, u" can be read two ways.", u" را می‌شود دو جور خواند.");
}

QString importDateOrderLabel(const AppLocalizations& l10n, ImportDateOrder order, const std::optional<QString>& sample,
                             bool jalali, const DateTime& today) {
  const bool dayFirst = order == ImportDateOrder::dayFirst;
  const QString name = dayFirst ? tr2(l10n, u"Day first", u"اول روز") : tr2(l10n, u"Month first", u"اول ماه");
  // The sample is parsed in the order this label offers, so the user sees the date each choice
  // would give. For 03/04/2024, day first means 3 April and month first means 4 March.
  const auto date = sample ? parseImportDate(sample, jalali, order, today) : std::nullopt;
  // With no sample, or one that can't be read in this order, the label is just the order's name.
  if (!date) return name;
  return name + QStringLiteral(" — ") + AppDate::formatFor(*date, l10n.isPersian());
}

}  // namespace qiv
