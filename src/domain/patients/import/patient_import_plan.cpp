#include "domain/patients/import/patient_import_plan.h"

#include "core/utils/digits.h"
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

QDate dayOf(const DateTime& value) {
  const DateTime::Fields f = value.fields();
  return QDate(f.year, f.month, f.day);
}

DateTime localDay(const QDate& date) { return DateTime::local(date.year(), date.month(), date.day()); }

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
  for (const auto& r : rows)
    if (r.outcome == PatientImportOutcome::ready) out.append(r);
  return out;
}

int PatientImportPlan::readyCount() const {
  return int(
      std::count_if(rows.begin(), rows.end(), [](const auto& r) { return r.outcome == PatientImportOutcome::ready; }));
}

int PatientImportPlan::duplicateCount() const {
  return int(std::count_if(rows.begin(), rows.end(),
                           [](const auto& r) { return r.outcome == PatientImportOutcome::duplicate; }));
}

int PatientImportPlan::invalidCount() const {
  return int(std::count_if(rows.begin(), rows.end(),
                           [](const auto& r) { return r.outcome == PatientImportOutcome::invalid; }));
}

int PatientImportPlan::warningCount() const {
  return int(std::count_if(rows.begin(), rows.end(), [](const auto& r) { return !r.warnings.isEmpty(); }));
}

int PatientImportPlan::fileNumbersGiven() const {
  return int(std::count_if(rows.begin(), rows.end(), [](const auto& r) { return r.fileNumberGiven; }));
}

std::optional<QString> PatientImportPlan::firstFileNumberGiven() const {
  for (const auto& r : rows)
    if (r.fileNumberGiven) return r.fileNumber;
  return std::nullopt;
}

int PatientImportPlan::withoutFileNumberCount() const {
  return int(std::count_if(rows.begin(), rows.end(), [](const auto& r) {
    return r.outcome == PatientImportOutcome::ready && (!r.fileNumber || r.fileNumberGiven);
  }));
}

QString importRowId(const QString& clinicId, const QString& fileSha256, int row) {
  static const QUuid ns(QStringLiteral("5f1d6a2e-8c3b-4e7a-9d10-6b2c4e8f0a31"));
  const QString name = QStringLiteral("qiv-import|") + clinicId + u'|' + fileSha256 + u'|' + QString::number(row);
  return QUuid::createUuidV5(ns, name.toUtf8()).toString(QUuid::WithoutBraces);
}

Patient importedPatient(const PatientImportDraft& row, const DateTime& createdAt) {
  Patient p;
  p.id = row.id.value_or(QUuid::createUuid().toString(QUuid::WithoutBraces));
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
  return plan && std::any_of(plan->rows.begin(), plan->rows.end(), importRowToSave);
}

PatientImportPlan buildPatientImportPlan(const PatientImportPlanJob& job) {
  using F = PatientImportField;
  using K = PatientImportWarningKind;
  const auto years = patient_import::ImportYears::of(job.today);
  const QDate today = dayOf(job.today);
  const QDate earliest = dayOf(earliestPlausibleDob(job.today));
  const RowCells headerOnly(job.header, job.header, job.mapping);

  // The date-of-birth column, read once for every row.
  const int dobColumn = job.mapping.value(F::dateOfBirth, -1);
  patient_import::DateColumn dateColumn;
  if (dobColumn >= 0) {
    QStringList values;
    for (const QStringList& row : job.rows)
      if (dobColumn < row.size()) values.append(row[dobColumn]);
    dateColumn = patient_import::DateColumn::of(values, headerOnly.label(dobColumn), job.persianFirst);
  }
  QList<patient_import::ReadDate> dates;
  dates.reserve(job.rows.size());
  for (const QStringList& row : job.rows) {
    const RowCells cells(job.header, row, job.mapping);
    dates.append(dobColumn >= 0 ? patient_import::readImportDate(cells.at(dobColumn), dateColumn, job.dateOrder, years)
                                : patient_import::ReadDate{true, std::nullopt});
  }
  const QSet<qint64> placeholders = patient_import::newYearPlaceholders(dates);

  QSet<int> mappedColumns;
  for (int column : job.mapping) mappedColumns.insert(column);
  QList<int> extraNoteColumns;
  for (int column : job.noteColumns)
    if (!mappedColumns.contains(column)) extraNoteColumns.append(column);
  std::sort(extraNoteColumns.begin(), extraNoteColumns.end());

  patient_import::ImportDuplicateIndex existingIndex, earlierRows;
  existingIndex.reserve(job.existing.size());
  earlierRows.reserve(job.rows.size());
  for (const Patient& p : job.existing)
    existingIndex.add(patient_import::ImportKeys::of(
                          p.dateOfBirth ? std::optional(dayOf(*p.dateOfBirth)) : std::nullopt, p.email, p.fileNumber,
                          p.firstName, job.persianFirst, p.lastName, p.nationalId, p.phoneNumber),
                      patient_import::MatchRef{&p, std::nullopt});

  const bool idsOn = !job.clinicId.isEmpty() && job.fileSha256.has_value();
  QHash<QString, qsizetype> patientById;
  if (idsOn) {
    patientById.reserve(job.existing.size());
    for (qsizetype i = 0; i < job.existing.size(); ++i) patientById.insert(job.existing[i].id, i);
  }

  QString nextFileNumber;
  if (job.giveFileNumbers) {
    QList<std::optional<QString>> numbers;
    numbers.reserve(job.existing.size() + job.rows.size());
    for (const Patient& p : job.existing) numbers.append(p.fileNumber);
    if (job.mapping.contains(F::fileNumber))
      for (const QStringList& row : job.rows)
        numbers.append(readFileNumber(RowCells(job.header, row, job.mapping).cell(F::fileNumber)));
    nextFileNumber = nextFileNumberAfter(numbers);
  }

  PatientImportPlan plan;
  plan.rows.reserve(job.rows.size());
  for (qsizetype i = 0; i < job.rows.size(); ++i) {
    const QStringList& source = job.rows[i];
    const RowCells cells(job.header, source, job.mapping);
    PatientImportDraft d;
    d.row = i < job.rowNumbers.size() ? job.rowNumbers[i] : int(i) + 2;

    // Names.
    QString first = patient_import::cleanName(cells.cell(F::firstName));
    QString last = patient_import::cleanName(cells.cell(F::lastName));
    bool splitUnsure = false;
    if (cells.mapped(F::fullName)) {
      const auto split = patient_import::splitName(cells.cell(F::fullName));
      splitUnsure = split.unsure && first.isEmpty() && last.isEmpty();
      if (first.isEmpty()) first = split.first;
      if (last.isEmpty()) last = split.last;
    }
    d.firstName = patient_import::stripTitles(first);
    d.lastName = last;

    // Problems.
    const qsizetype filled = std::count_if(source.begin(), source.end(),
                                           [](const QString& c) { return !patient_import::cleanCell(c).isEmpty(); });
    if (!job.header.isEmpty() && filled > job.header.size()) d.problem = PatientImportProblem::tooManyCells;
    else if (d.firstName.isEmpty()) d.problem = PatientImportProblem::missingFirstName;
    else if (d.lastName.isEmpty()) d.problem = PatientImportProblem::missingLastName;
    else if (!hasLetter(d.firstName) || !hasLetter(d.lastName)) d.problem = PatientImportProblem::nameUnreadable;
    if (d.problem) {
      d.outcome = PatientImportOutcome::invalid;
      plan.rows.append(std::move(d));
      continue;
    }

    QList<PatientImportWarning> warnings;
    QStringList extraNotes;
    if (splitUnsure) warnings.append(warning(K::nameSplitCheck, patient_import::cleanCell(cells.cell(F::fullName))));

    // Date of birth.
    const auto& read = dates[i];
    const QString dobText = patient_import::cleanCell(cells.cell(F::dateOfBirth));
    auto dateWarning = [&](K kind) {
      warnings.append(warning(kind, dobText));
      extraNotes.append(cells.noteLine(dobColumn, dobText));
    };
    std::optional<QDate> dob;
    if (read.date) {
      if (*read.date < earliest) {
      } else if (placeholders.contains(read.date->toJulianDay())) {
        dateWarning(K::dateLooksUnknown);
      } else if (!isPlausibleDob(*read.date, today)) {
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
    if (!notesCell.isEmpty() || !extraNoteColumns.isEmpty() || !extraNotes.isEmpty()) {
      QStringList lines{patient_import::withoutMarks(notesCell).trimmed()};
      for (int column : extraNoteColumns) {
        if (column >= source.size()) continue;
        const QString text = patient_import::cleanCell(source[column]);
        if (!text.isEmpty()) lines.append(cells.noteLine(column, text));
      }
      lines.append(extraNotes);
      lines.removeAll(QString());
      d.notes = nonEmpty(lines.join(u'\n'));
    }

    if (idsOn) d.id = importRowId(job.clinicId, *job.fileSha256, d.row);

    // Match.
    const patient_import::ImportKeys keys = patient_import::ImportKeys::of(
        dob, d.email, d.fileNumber, d.firstName, job.persianFirst, d.lastName, d.nationalId, d.phone);
    std::optional<patient_import::ImportMatch> match;
    if (idsOn) {
      const auto it = patientById.constFind(*d.id);
      if (it != patientById.cend())
        match = patient_import::ImportMatch{PatientImportMatch::alreadyImported, {&job.existing[*it], std::nullopt}};
    }
    if (!match) match = existingIndex.find(keys);
    if (!match) match = earlierRows.find(keys);
    if (match) {
      d.match = match->kind;
      if (match->ref.patient) d.matchedPatient = *match->ref.patient;
      d.matchedRow = match->ref.row;
      d.importedAnyway = job.importAnyway.contains(d.row) && match->kind != PatientImportMatch::nationalId &&
                         match->kind != PatientImportMatch::alreadyImported;
    }
    d.outcome = !match || d.importedAnyway ? PatientImportOutcome::ready : PatientImportOutcome::duplicate;

    // A file number someone else holds.
    if (!match || match->kind != PatientImportMatch::fileNumber) {
      auto holder = existingIndex.fileNumberHolder(keys.fileNo);
      if (!holder) holder = earlierRows.fileNumberHolder(keys.fileNo);
      if (holder && !(match && sameRecord(*holder, match->ref))) {
        PatientImportWarning w = warning(K::fileNumberInUse, d.fileNumber.value_or(QString()));
        if (holder->patient) w.otherName = holder->patient->firstName + u' ' + holder->patient->lastName;
        w.otherRow = holder->row;
        warnings.append(w);
      }
    }

    if (!d.fileNumber && job.giveFileNumbers && d.outcome == PatientImportOutcome::ready) {
      d.fileNumber = nextFileNumber;
      d.fileNumberGiven = true;
      nextFileNumber = nextFileNumberAfter({nextFileNumber});
    }
    d.warnings = std::move(warnings);
    if (d.outcome == PatientImportOutcome::ready) earlierRows.add(keys, patient_import::MatchRef{nullptr, d.row});
    plan.rows.append(std::move(d));
  }
  return plan;
}

PatientImportPlan runPatientImportPlanJob(const PatientImportPlanJob& job) { return buildPatientImportPlan(job); }

QCoro::Task<PatientImportPlan> planOnWorker(PatientImportPlanJob job, PatientImportPlanner planner) {
  co_return co_await runOnWorker([job = std::move(job), planner] { return planner(job); });
}

}  // namespace qiv
