/*
 * Turns the rows of an import file into drafts marked ready, duplicate or invalid, with the
 * warnings a person has to look at. buildPatientImportPlan first settles what concerns the whole
 * file: how the date column reads, which dates are placeholders, and an index of the clinic's
 * patients. cleanImportRow then reads the rows in parallel slices against that fixed PlanContext,
 * and a last pass in file order decides repeats of earlier rows, numbers already in use and
 * numbers to give. planOnWorker runs a planner on a worker, and importedPatient makes the patient
 * record from a draft.
 */
#include "domain/patients/import/patient_import_plan.h"

#include "core/utils/calendar_date.h"
#include "core/utils/digits.h"
#include "core/utils/new_uuid.h"
#include "core/utils/slices_on_cores.h"
#include "core/utils/worker_run.h"
#include "domain/patients/file_numbers.h"
#include "domain/patients/import/import_cells.h"
#include "domain/patients/import/import_dates.h"
#include "domain/patients/import/import_duplicates.h"
#include "domain/patients/patient_identity.h"

#include <QUuid>
#include <algorithm>

namespace qiv {
namespace {

// The cells of one data row as the mapping and the header see them.
class RowCells {
 public:
  RowCells(const QStringList& header, const QStringList& row, const PatientImportMapping& mapping)
      : header_(header), row_(row), mapping_(mapping) {}

  int columnOf(PatientImportField field) const { return mapping_.value(field, -1); }
  bool mapped(PatientImportField field) const { return mapping_.contains(field); }
  QString cell(PatientImportField field) const { return at(columnOf(field)); }
  // Covers an unmapped field, whose column is -1, and a row shorter than its header; both read as
  // an empty cell.
  QString at(int column) const { return column >= 0 && column < row_.size() ? row_[column] : QString(); }
  // The header cell cleaned, or empty.
  QString label(int column) const {
    return column >= 0 && column < header_.size() ? patient_import::cleanCell(header_[column]) : QString();
  }
  QString noteLine(int column, const QString& text) const {
    const QString l = label(column);
    return l.isEmpty() ? text : l + QStringLiteral(": ") + text;
  }

 private:
  const QStringList& header_;
  const QStringList& row_;
  const PatientImportMapping& mapping_;
};

// The file number as a cell holds it: cleaned, unwrapped, Latin digits; none for no value.
std::optional<QString> readFileNumber(const QString& cell) {
  // Digits turn Latin before the no-value test, since the list of such words holds 0 in its Latin
  // form.
  const QString t = latinDigits(patient_import::unwrapNumber(patient_import::cleanCell(cell)));
  if (patient_import::isNoValue(t)) return std::nullopt;
  return t;
}

std::optional<QString> nonEmpty(QString text) {
  if (text.isEmpty()) return std::nullopt;
  return text;
}

bool hasLetter(const QString& text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
}

DateTime localDay(const QDate& date) { return DateTime::local(date.year(), date.month(), date.day()); }

// Compares by identity: patient pointers point into the one list of existing patients. A patient
// and an earlier row do not count as the same record, and neither do two empty references.
bool sameRecord(const patient_import::MatchRef& a, const patient_import::MatchRef& b) {
  if (a.patient && b.patient) return a.patient == b.patient;
  if (a.row && b.row) return *a.row == *b.row;
  return false;
}

PatientImportWarning warning(PatientImportWarningKind kind, const QString& value) { return {kind, value, {}, {}}; }

}  // namespace

QString PatientImportWarning::toString() const {
  return QStringLiteral("PatientImportWarning(") + enumName(kind) + QStringLiteral(", ") + value + u')';
}

QList<PatientImportDraft> PatientImportPlan::ready() const {
  QList<PatientImportDraft> out;
  out.reserve(counted().ready);
  for (const auto& r : rows)
    if (r.outcome == PatientImportOutcome::ready) out.append(r);
  return out;
}

// Counts in one pass what the plan reports. The groups overlap: a ready row can also be warned,
// and a row imported anyway is ready and at the same time part of duplicatesOrAnyway.
PatientImportTally PatientImportTally::of(const QList<PatientImportDraft>& rows) {
  PatientImportTally t;
  for (const PatientImportDraft& r : rows) {
    const bool ready = r.outcome == PatientImportOutcome::ready;
    t.ready += ready ? 1 : 0;
    t.duplicates += r.outcome == PatientImportOutcome::duplicate ? 1 : 0;
    t.duplicatesOrAnyway += r.outcome == PatientImportOutcome::duplicate || r.importedAnyway ? 1 : 0;
    t.invalid += r.outcome == PatientImportOutcome::invalid ? 1 : 0;
    t.warned += r.warnings.isEmpty() ? 0 : 1;
    // A number given by the plan still counts as missing from the file, so this covers the ready
    // rows that brought none of their own.
    t.withoutFileNumber += ready && (!r.fileNumber || r.fileNumberGiven) ? 1 : 0;
    t.rowsToSave = t.rowsToSave || importRowToSave(r);
    if (r.fileNumberGiven) {
      if (!t.firstFileNumberGiven) t.firstFileNumberGiven = r.fileNumber;
      ++t.fileNumbersGiven;
    }
  }
  return t;
}

int PatientImportPlan::readyCount() const { return counted().ready; }
int PatientImportPlan::duplicateCount() const { return counted().duplicates; }
int PatientImportPlan::invalidCount() const { return counted().invalid; }
int PatientImportPlan::warningCount() const { return counted().warned; }
int PatientImportPlan::fileNumbersGiven() const { return counted().fileNumbersGiven; }
std::optional<QString> PatientImportPlan::firstFileNumberGiven() const { return counted().firstFileNumberGiven; }
int PatientImportPlan::withoutFileNumberCount() const { return counted().withoutFileNumber; }

namespace {

// What every row id of one clinic and file is named after, before the row's number.
QByteArray importRowIdStem(const QString& clinicId, const QString& fileSha256) {
  // The closing bar separates the hash from the row number added later. A change to any part of
  // this text changes the ids, and rows imported earlier would no longer be recognised as
  // alreadyImported.
  return (QStringLiteral("qiv-import|") + clinicId + u'|' + fileSha256 + u'|').toUtf8();
}

QString importRowIdOf(const QByteArray& stem, int row) {
  static const QUuid ns(QStringLiteral("5f1d6a2e-8c3b-4e7a-9d10-6b2c4e8f0a31"));
  QByteArray name;
  name.reserve(stem.size() + 12);
  name.append(stem).append(QByteArray::number(row));
  // A version 5 UUID is a hash of namespace and name, so the same clinic, file and row give the
  // same id each time; that is how a repeated import finds its patients.
  return QUuid::createUuidV5(ns, name).toString(QUuid::WithoutBraces);
}

}  // namespace

QString importRowId(const QString& clinicId, const QString& fileSha256, int row) {
  return importRowIdOf(importRowIdStem(clinicId, fileSha256), row);
}

Patient importedPatient(const PatientImportDraft& row, const DateTime& createdAt) {
  Patient p;
  // Without an id from the plan a fresh one is made, so two calls on such a draft give patients
  // with different ids.
  p.id = row.id.value_or(newUuid());
  p.firstName = row.firstName;
  p.lastName = row.lastName;
  p.fileNumber = row.fileNumber;
  p.dateOfBirth = row.dateOfBirth;
  p.sex = row.sex;
  p.phoneNumber = row.phone;
  p.email = row.email;
  p.nationalId = row.nationalId;
  p.preferredName = row.preferredName;
  p.referralSource = row.referralSource;
  p.emergencyContactPhone = row.emergencyPhone;
  p.medicalHistoryNotes = row.notes;
  p.status = PatientStatus::active;
  p.createdAt = createdAt;
  return p;
}

bool namesMapped(const PatientImportMapping& mapping) {
  return (mapping.contains(PatientImportField::firstName) && mapping.contains(PatientImportField::lastName)) ||
         mapping.contains(PatientImportField::fullName);
}

bool importRowToSave(const PatientImportDraft& row) {
  return row.outcome != PatientImportOutcome::ready || !row.warnings.isEmpty();
}

bool importHasRowsToSave(const std::optional<PatientImportPlan>& plan) {
  if (!plan) return false;
  if (plan->tally) return plan->tally->rowsToSave;
  return std::any_of(plan->rows.begin(), plan->rows.end(), importRowToSave);
}

namespace {

// Rows cleaned on one core at a time: enough that handing a slice over costs
// little next to it, few enough that the cores finish close together.
constexpr qsizetype kRowsPerSlice = 1024;

// What every row is read against, fixed before any row is read.
struct PlanContext {
  explicit PlanContext(const PatientImportPlanJob& of) : job(of) {}

  const PatientImportPlanJob& job;
  patient_import::ImportYears years;
  QDate today;
  QDate earliest;
  int dobColumn = -1;
  patient_import::DateColumn dateColumn;
  QSet<qint64> placeholders;
  QList<int> extraNoteColumns;  // unmapped columns copied into the notes, in column order
  bool idsOn = false;
  QByteArray idStem;  // with ids on
  const patient_import::ImportDuplicateIndex* existingIndex = nullptr;
  const QHash<QString, qsizetype>* patientById = nullptr;
};

// One row read on its own: everything of its plan but what the rows before
// it decide (a repeat of an earlier row, the file number it is given).
struct CleanedRow {
  patient_import::ImportKeys keys;
  std::optional<patient_import::ImportMatch> match;     // against the clinic's patients
  std::optional<patient_import::MatchRef> holder;       // a patient holding its file number
  std::optional<patient_import::MatchRef> phoneHolder;  // a patient holding its phone
};

// Reads the context and row i and writes nothing but d and out, which is what lets slices of rows
// run side by side. Anything that depends on another row belongs in the later pass of
// buildPatientImportPlan.
void cleanImportRow(const PlanContext& ctx, qsizetype i, const patient_import::ReadDate& read, PatientImportDraft& d,
                    CleanedRow& out) {
  using F = PatientImportField;
  using K = PatientImportWarningKind;
  const PatientImportPlanJob& job = ctx.job;
  const QStringList& source = job.rows[i];
  const RowCells cells(job.header, source, job.mapping);
  // Without given row numbers the first data row is 2, which leaves 1 for the header.
  d.row = i < job.rowNumbers.size() ? job.rowNumbers[i] : int(i) + 2;

  // Names.
  QString first = patient_import::cleanName(cells.cell(F::firstName));
  QString last = patient_import::cleanName(cells.cell(F::lastName));
  bool splitUnsure = false;
  if (cells.mapped(F::fullName)) {
    const auto split = patient_import::splitName(cells.cell(F::fullName));
    // Tested before the gaps are filled: doubt about the split counts when both names come from
    // it, not when a name column supplied one of them.
    splitUnsure = split.unsure && first.isEmpty() && last.isEmpty();
    if (first.isEmpty()) first = split.first;
    if (last.isEmpty()) last = split.last;
  }
  d.firstName = patient_import::stripTitles(first);
  d.lastName = last;

  // Problems.
  const qsizetype filled = std::count_if(source.begin(), source.end(),
                                         [](const QString& c) { return !patient_import::cleanCell(c).isEmpty(); });
  // Filled cells are counted, so blank ones at the end do no harm: under 5 headings a row of 8
  // cells with 5 filled passes, and one with 6 filled does not. This test comes first because
  // values may then stand under the wrong headings, names included.
  if (!job.header.isEmpty() && filled > job.header.size()) d.problem = PatientImportProblem::tooManyCells;
  else if (d.firstName.isEmpty()) d.problem = PatientImportProblem::missingFirstName;
  else if (d.lastName.isEmpty()) d.problem = PatientImportProblem::missingLastName;
  else if (!hasLetter(d.firstName) || !hasLetter(d.lastName)) d.problem = PatientImportProblem::nameUnreadable;
  if (d.problem) {
    d.outcome = PatientImportOutcome::invalid;
    // Nothing after the names is read for such a row: its draft has no file number and no id, and
    // its keys stay empty.
    return;
  }

  QList<PatientImportWarning>& warnings = d.warnings;
  QStringList extraNotes;
  if (splitUnsure) warnings.append(warning(K::nameSplitCheck, patient_import::cleanCell(cells.cell(F::fullName))));

  // Date of birth.
  const QString dobText = patient_import::cleanCell(cells.cell(F::dateOfBirth));
  // Keeps the cell's own text in the warning and as a labelled note line, so the value is not lost
  // when the date field stays empty.
  auto dateWarning = [&](K kind) {
    warnings.append(warning(kind, dobText));
    extraNotes.append(cells.noteLine(ctx.dobColumn, dobText));
  };
  std::optional<QDate> dob;
  if (read.date) {
    if (*read.date < ctx.earliest) {
    } else if (ctx.placeholders.contains(read.date->toJulianDay())) {
      // A date that stands for unknown says nothing about this patient, so the field stays empty
      // although the date itself could be read.
      dateWarning(K::dateLooksUnknown);
    } else if (!isPlausibleDob(*read.date, ctx.today)) {
      dateWarning(K::dateInFuture);
    } else {
      dob = read.date;
      d.dateOfBirth = localDay(*read.date);
    }
  } else if (!read.blank) {
    dateWarning(K::dateUnreadable);
  }

  // Phones.
  const int phoneColumn = cells.columnOf(F::phone), emergencyColumn = cells.columnOf(F::emergencyPhone);
  const auto phones = patient_import::readPhones(cells.at(phoneColumn), job.persianFirst);
  const auto emergency = patient_import::readPhones(cells.at(emergencyColumn), job.persianFirst);
  for (const auto& [list, column] : {std::pair{&phones, phoneColumn}, std::pair{&emergency, emergencyColumn}})
    for (const PatientImportWarning& w : list->warnings) {
      warnings.append(w);
      if (w.kind != K::phoneShortenedByExcel) extraNotes.append(cells.noteLine(column, w.value));
    }
  if (!phones.numbers.isEmpty()) d.phone = phones.numbers.front();
  if (!emergency.numbers.isEmpty()) d.emergencyPhone = emergency.numbers.front();
  for (qsizetype n = 1; n < phones.numbers.size(); ++n) {
    // The second number of the phone cell becomes the emergency phone if that is still empty. With
    // three numbers and no emergency cell, the first is the phone, the second the emergency phone,
    // and the third goes into a warning and the notes.
    if (!d.emergencyPhone) {
      d.emergencyPhone = phones.numbers[n];
      continue;
    }
    warnings.append(warning(K::extraPhoneDropped, phones.numbers[n]));
    extraNotes.append(cells.noteLine(phoneColumn, phones.numbers[n]));
  }
  for (qsizetype n = 1; n < emergency.numbers.size(); ++n) {
    warnings.append(warning(K::extraPhoneDropped, emergency.numbers[n]));
    extraNotes.append(cells.noteLine(emergencyColumn, emergency.numbers[n]));
  }

  // E-mail, national id.
  const auto email = patient_import::readEmail(cells.cell(F::email));
  d.email = email.value;
  const auto nationalId = patient_import::readNationalId(cells.cell(F::nationalId), job.persianFirst);
  d.nationalId = nationalId.value;
  for (const auto& [value, column] :
       {std::pair{&email, cells.columnOf(F::email)}, std::pair{&nationalId, cells.columnOf(F::nationalId)}})
    if (value->warning) {
      warnings.append(*value->warning);
      extraNotes.append(cells.noteLine(column, value->warning->value));
    }

  // File number and the other values.
  d.fileNumber = readFileNumber(cells.cell(F::fileNumber));
  if (cells.mapped(F::sex)) d.sex = PatientSex::normalize(latinDigits(patient_import::cleanCell(cells.cell(F::sex))));
  d.preferredName = nonEmpty(patient_import::cleanCell(cells.cell(F::preferredName)));
  d.referralSource = nonEmpty(patient_import::cleanCell(cells.cell(F::referralSource)));

  // Notes.
  const QString notesCell = cells.cell(F::notes);
  if (!notesCell.isEmpty() || !ctx.extraNoteColumns.isEmpty() || !extraNotes.isEmpty()) {
    // The notes cell comes first, then the note columns from left to right, then the values that
    // found no field.
    QStringList lines{patient_import::withoutMarks(notesCell).trimmed()};
    for (int column : ctx.extraNoteColumns) {
      if (column >= source.size()) continue;
      const QString text = patient_import::cleanCell(source[column]);
      if (!text.isEmpty()) lines.append(cells.noteLine(column, text));
    }
    lines.append(extraNotes);
    // An empty notes cell leaves an empty first line, which would otherwise show as a blank line
    // at the top.
    lines.removeAll(QString());
    d.notes = nonEmpty(lines.join(u'\n'));
  }

  if (ctx.idsOn) d.id = importRowIdOf(ctx.idStem, d.row);

  // Against the clinic's patients, which no row changes.
  out.keys = patient_import::ImportKeys::of(dob, d.email, d.fileNumber, d.firstName, job.persianFirst, d.lastName,
                                            d.nationalId, d.phone);
  // A patient with this row's id was imported from the same row of the same file, which outranks
  // any likeness of keys, so find is then not asked.
  if (ctx.idsOn) {
    const auto it = ctx.patientById->constFind(*d.id);
    if (it != ctx.patientById->cend())
      out.match = patient_import::ImportMatch{PatientImportMatch::alreadyImported, {&job.existing[*it], std::nullopt}};
  }
  if (!out.match) out.match = ctx.existingIndex->find(out.keys);
  // Both holders are looked up even when there is a match, because the later pass compares them
  // with it and warns when they are someone else.
  out.holder = ctx.existingIndex->fileNumberHolder(out.keys.fileNo);
  out.phoneHolder = ctx.existingIndex->phoneHolder(out.keys.phone);
}

}  // namespace

PatientImportPlan buildPatientImportPlan(const PatientImportPlanJob& job) {
  return buildPatientImportPlan(job, kRowsPerSlice);
}

// The slice size sets how the work is shared among the cores, not what a row reads or writes. The
// order of the stages matters: the row pass needs the date column, the placeholders and the
// patient index complete, and the last pass needs all rows cleaned.
PatientImportPlan buildPatientImportPlan(const PatientImportPlanJob& job, qsizetype rowsPerSlice) {
  using F = PatientImportField;
  using K = PatientImportWarningKind;
  const qsizetype rowCount = job.rows.size();
  PlanContext ctx(job);
  ctx.years = patient_import::ImportYears::of(job.today);
  ctx.today = calendarDate(job.today);
  ctx.earliest = calendarDate(earliestPlausibleDob(job.today));
  const RowCells headerOnly(job.header, job.header, job.mapping);

  // The date-of-birth column, read once for every row.
  ctx.dobColumn = job.mapping.value(F::dateOfBirth, -1);
  // Rows start out blank, so without a date-of-birth column no row gets a date warning.
  QList<patient_import::ReadDate> dates(rowCount, patient_import::ReadDate{true, std::nullopt});
  if (ctx.dobColumn >= 0) {
    // Rows too short for the column are left out, so positions in this list do not follow the
    // rows; the reading below goes by row again.
    QStringList values;
    values.reserve(rowCount);
    for (const QStringList& row : job.rows)
      if (ctx.dobColumn < row.size()) values.append(row[ctx.dobColumn]);
    ctx.dateColumn = patient_import::DateColumn::of(values, headerOnly.label(ctx.dobColumn), job.persianFirst);
    // Taken once before the slices start, because data() on a QList may detach, which must not
    // happen while several of them write.
    patient_import::ReadDate* const read = dates.data();
    forEachSliceOnCores(rowCount, rowsPerSlice, [&](qsizetype from, qsizetype to) {
      for (qsizetype i = from; i < to; ++i)
        read[i] = patient_import::readImportDate(RowCells(job.header, job.rows[i], job.mapping).at(ctx.dobColumn),
                                                 ctx.dateColumn, job.dateOrder, ctx.years);
    });
  }
  // A placeholder shows itself by how often a date occurs, so the whole column has to be read
  // before any row is judged.
  ctx.placeholders = patient_import::newYearPlaceholders(dates);

  QSet<int> mappedColumns;
  for (int column : job.mapping) mappedColumns.insert(column);
  for (int column : job.noteColumns)
    if (!mappedColumns.contains(column)) ctx.extraNoteColumns.append(column);
  std::sort(ctx.extraNoteColumns.begin(), ctx.extraNoteColumns.end());

  // The clinic's patients: keyed on the cores, indexed in their order.
  patient_import::ImportDuplicateIndex existingIndex, earlierRows;
  {
    QList<patient_import::ImportKeys> keys(job.existing.size());
    patient_import::ImportKeys* const keyOf = keys.data();
    forEachSliceOnCores(job.existing.size(), rowsPerSlice, [&](qsizetype from, qsizetype to) {
      for (qsizetype i = from; i < to; ++i) {
        const Patient& p = job.existing[i];
        keyOf[i] = patient_import::ImportKeys::of(
            p.dateOfBirth ? std::optional(calendarDate(*p.dateOfBirth)) : std::nullopt, p.email, p.fileNumber,
            p.firstName, job.persianFirst, p.lastName, p.nationalId, p.phoneNumber);
      }
    });
    existingIndex.reserve(job.existing.size());
    // Added one after another in list order, because the first person under a key keeps it. The
    // pointers into job.existing hold as long as the job does.
    for (qsizetype i = 0; i < job.existing.size(); ++i)
      existingIndex.add(keys[i], patient_import::MatchRef{&job.existing[i], std::nullopt});
  }
  ctx.existingIndex = &existingIndex;

  // Ids need both the clinic and the file's hash; if either is missing, rows get no id and an
  // earlier import of the file is not looked for.
  ctx.idsOn = !job.clinicId.isEmpty() && job.fileSha256.has_value();
  if (ctx.idsOn) ctx.idStem = importRowIdStem(job.clinicId, *job.fileSha256);
  QHash<QString, qsizetype> patientById;
  if (ctx.idsOn) {
    patientById.reserve(job.existing.size());
    for (qsizetype i = 0; i < job.existing.size(); ++i) patientById.insert(job.existing[i].id, i);
  }
  ctx.patientById = &patientById;

  // Every row on its own, side by side on the cores.
  PatientImportPlan plan;
  plan.rows.resize(rowCount);
  QList<CleanedRow> cleaned(rowCount);
  // Each slice writes only its own rows; the lists are not touched otherwise meanwhile.
  PatientImportDraft* const drafts = plan.rows.data();
  CleanedRow* const cleanedOf = cleaned.data();
  forEachSliceOnCores(rowCount, rowsPerSlice, [&](qsizetype from, qsizetype to) {
    // at() reads without detaching, which matters while several slices share the list.
    for (qsizetype i = from; i < to; ++i) cleanImportRow(ctx, i, dates.at(i), drafts[i], cleanedOf[i]);
  });

  QString nextFileNumber;
  // The file's own numbers count too, those of later rows included, so that numbering starts from
  // all that is known. An invalid row was left before its number was read, so the number is read
  // here from the cell.
  if (job.giveFileNumbers) {
    QList<std::optional<QString>> numbers;
    numbers.reserve(job.existing.size() + rowCount);
    for (const Patient& p : job.existing) numbers.append(p.fileNumber);
    if (job.mapping.contains(F::fileNumber))
      for (qsizetype i = 0; i < rowCount; ++i)
        numbers.append(plan.rows[i].problem
                           ? readFileNumber(RowCells(job.header, job.rows[i], job.mapping).cell(F::fileNumber))
                           : plan.rows[i].fileNumber);
    nextFileNumber = nextFileNumberAfter(numbers);
  }

  // Then in file order: what earlier rows decide.
  earlierRows.reserve(rowCount);
  // This pass has to go in file order on one thread: whether row 9 is a repeat depends on which
  // rows before it came out ready.
  for (qsizetype i = 0; i < rowCount; ++i) {
    PatientImportDraft& d = plan.rows[i];
    if (d.problem) continue;
    const CleanedRow& c = cleaned[i];
    std::optional<patient_import::ImportMatch> match = c.match;
    if (!match) match = earlierRows.find(c.keys);
    if (match) {
      d.match = match->kind;
      if (match->ref.patient) d.matchedPatient = *match->ref.patient;
      d.matchedRow = match->ref.row;
      // The choice to import anyway does not hold for an equal national id or a row imported
      // before; such a row stays a duplicate.
      d.importedAnyway = job.importAnyway.contains(d.row) && match->kind != PatientImportMatch::nationalId &&
                         match->kind != PatientImportMatch::alreadyImported;
    }
    d.outcome = !match || d.importedAnyway ? PatientImportOutcome::ready : PatientImportOutcome::duplicate;

    // A file number someone else holds.
    if (!match || match->kind != PatientImportMatch::fileNumber) {
      auto holder = c.holder;
      if (!holder) holder = earlierRows.fileNumberHolder(c.keys.fileNo);
      // There is no warning when the holder is the very record the row matched. After a match by
      // file number the check is skipped altogether, as the match already tells of the shared
      // number.
      if (holder && !(match && sameRecord(*holder, match->ref))) {
        PatientImportWarning w = warning(K::fileNumberInUse, d.fileNumber.value_or(QString()));
        if (holder->patient) w.otherName = holder->patient->firstName + u' ' + holder->patient->lastName;
        w.otherRow = holder->row;
        d.warnings.append(w);
      }
    }

    // A phone someone else has: a new patient's form stops on it, so the
    // review names them too (a household's shared mobile is imported all the same).
    {
      auto holder = c.phoneHolder;
      if (!holder) holder = earlierRows.phoneHolder(c.keys.phone);
      if (holder && !(match && sameRecord(*holder, match->ref))) {
        PatientImportWarning w = warning(K::phoneInUse, d.phone.value_or(QString()));
        if (holder->patient) w.otherName = holder->patient->firstName + u' ' + holder->patient->lastName;
        w.otherRow = holder->row;
        d.warnings.append(w);
      }
    }

    // A duplicate takes no number, so rows that are not imported use none up.
    if (!d.fileNumber && job.giveFileNumbers && d.outcome == PatientImportOutcome::ready) {
      d.fileNumber = nextFileNumber;
      d.fileNumberGiven = true;
      nextFileNumber = nextFileNumberAfter({nextFileNumber});
    }
    // Duplicates are not added: if rows 2, 3 and 4 share a national id new to the clinic, 3 and 4
    // both name row 2. The keys were made before a number was given, so a given number is not
    // among them.
    if (d.outcome == PatientImportOutcome::ready) earlierRows.add(c.keys, patient_import::MatchRef{nullptr, d.row});
  }
  plan.tally = PatientImportTally::of(plan.rows);
  return plan;
}

PatientImportPlan runPatientImportPlanJob(const PatientImportPlanJob& job) { return buildPatientImportPlan(job); }

QCoro::Task<PatientImportPlan> planOnWorker(PatientImportPlanJob job, PatientImportPlanner planner) {
  // The job is moved into the callable, so what the planner reads belongs to the work itself and
  // does not depend on the caller's copy.
  co_return co_await runOnWorker([job = std::move(job), planner] { return planner(job); });
}

}  // namespace qiv
