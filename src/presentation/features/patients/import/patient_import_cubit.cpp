/*
 * Takes a picked spreadsheet to saved patients through a chain of coroutines that report by
 * replacing one state object: read and parse the file, guess its columns, fetch the existing
 * patients, plan, then save the ready rows in slices. A choice changed during review goes through
 * replan, which does nothing until a roster has been read. Loading, replanning, resetting and
 * closing raise a shared generation number, and a planning or loading step that resumes with an
 * outdated one drops its result. The object can be destroyed while a step is suspended, so a
 * QPointer is checked before members are used again.
 */
#include "presentation/features/patients/import/patient_import_cubit.h"

#include "core/errors/app_exception.h"
#include "core/utils/app_logger.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/spreadsheet_reader.h"
#include "core/utils/worker_run.h"
#include "data/local/database_errors.h"
#include "data/local/local_data_generation.h"
#include "data/session/clinic_session.h"
#include "domain/patients/import/import_columns.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/patients/patient_photo.h"

#include <QCoro/QCoroTimer>
#include <QFile>
#include <QFileInfo>

namespace qiv {
namespace {

// A free function that takes all it needs as arguments, so a worker can run it without touching
// the cubit.
DateColumnInfo describeDateColumnOf(const QList<QStringList>& rows, const PatientImportMapping& mapping,
                                    bool persianFirst) {
  const int column = mapping.value(PatientImportField::dateOfBirth, -1);
  // With no birthday column there is no order to settle, so it counts as proven and has no sample.
  if (column < 0) return {ImportDateOrder::dayFirst, true, std::nullopt};
  QStringList cells;
  cells.reserve(rows.size());
  // Rows can be shorter than the header. One that ends before the birthday column adds no cell, so
  // the list may hold fewer entries than there are rows.
  for (const QStringList& row : rows)
    if (column < row.size()) cells.append(row[column]);
  return describeDateColumn(cells, persianFirst);
}

const QString kTag = QStringLiteral("PatientImport");

// What reading the picked file gave: its bytes, or that it is over the limit.
struct PickedBytes {
  // Empty when tooLarge is set, so check the flag before reading an empty array as an empty file.
  QByteArray bytes;
  bool tooLarge = false;
};

// Reads at most one byte more than the limit, whatever the file says its
// length is, so a file that grows or lies is refused all the same.
PickedBytes readPickedBytes(const QString& path, qint64 limit) {
  const QFileInfo info(path);
  // Refuses a file already known to be too big without opening it. A missing file passes this test
  // and fails at open, which throws.
  if (info.exists() && info.size() > limit) return {{}, true};
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw AppException(QStringLiteral("The picked file cannot be opened"));
  PickedBytes out;
  // The extra byte tells a full file from an oversized one. With a limit of 100, a file of 100
  // bytes gives 100 and is accepted, while one of 5000 gives 101 and is refused.
  out.bytes = file.read(limit + 1);
  // This form of read returns a plain byte array and cannot signal failure, so without this check
  // a read that broke off would pass for a short or empty file.
  if (file.error() != QFileDevice::NoError) throw AppException(QStringLiteral("The picked file cannot be read"));
  out.tooLarge = out.bytes.size() > limit;
  if (out.tooLarge) out.bytes.clear();
  return out;
}

// Turns the reader's problem into the error the page shows. A read that gave neither a table nor a
// problem is reported as empty.
PatientImportFileError fileErrorOf(std::optional<SpreadsheetProblem> problem) {
  if (!problem) return PatientImportFileError::empty;
  // There is no default case, so compilers that check enum switches can point out a newly added
  // problem that lacks a mapping.
  switch (*problem) {
    case SpreadsheetProblem::empty: return PatientImportFileError::empty;
    case SpreadsheetProblem::notText: return PatientImportFileError::notText;
    case SpreadsheetProblem::oldExcelWorkbook: return PatientImportFileError::oldExcelWorkbook;
    case SpreadsheetProblem::workbookUnreadable: return PatientImportFileError::workbookUnreadable;
    case SpreadsheetProblem::lettersLost: return PatientImportFileError::lettersLost;
    case SpreadsheetProblem::tooLarge: return PatientImportFileError::tooLarge;
    case SpreadsheetProblem::workbookTooLarge: return PatientImportFileError::workbookTooLarge;
    case SpreadsheetProblem::openDocument: return PatientImportFileError::openDocument;
    case SpreadsheetProblem::unclosedQuote: return PatientImportFileError::unclosedQuote;
  }
  return PatientImportFileError::empty;
}

// An exception_ptr cannot be inspected directly, so it is rethrown here to reach its type.
// Anything not derived from std::exception is named "unknown".
QString typeOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return errorTypeName(e);
  } catch (...) {
    return QStringLiteral("unknown");
  }
}

}  // namespace

// Gives the first reason that applies, or nothing when none does. The order matters: while name
// columns are missing that is what is reported, even if a plan is being made, because the user has
// to act on it. The count of ready rows is read last, once a plan is known to exist.
std::optional<PatientImportBlock> PatientImportState::block() const {
  if (!namesMapped(mapping)) return PatientImportBlock::needsNameColumns;
  if (planning || !plan) return PatientImportBlock::planning;
  if (plan->readyCount() == 0) return PatientImportBlock::nothingReady;
  return std::nullopt;
}

// The tally of one run, filled by write and copied into the final state by runImport. processed is
// the sum of created and failed. From write, an empty stopReason means the loop got through all
// its slices.
struct PatientImportCubit::WriteResult {
  int created = 0;
  int failed = 0;
  QList<QPair<QString, int>> errorTypes;  // in the order they first occurred
  int processed = 0;
  std::optional<PatientImportStopReason> stopReason;
};

PatientImportCubit::PatientImportCubit(PatientRepository& patients, const ClinicSession& session, bool persianFirst,
                                       QObject* parent)
    : QObject(parent), patients_(patients), session_(session), persianFirst_(persianFirst) {}

namespace {

// Whether `before` holds a file's rows or a plan's that `after` does not share.
bool holdsOwnRows(const PatientImportState& before, const PatientImportState& after) {
  // QList copies share one buffer until one is changed, so equal data pointers mean the rows live
  // on in the new state and dropping the old one frees nothing large. This compares no cells,
  // however long the list.
  if (before.rows.constData() != after.rows.constData() && !before.rows.isEmpty()) return true;
  return before.plan && (!after.plan || before.plan->rows.constData() != after.plan->rows.constData());
}

}  // namespace

PatientImportCubit::~PatientImportCubit() {
  // Set before the members are moved out, so that emitState refuses to publish the emptied state.
  closed_ = true;
  // A large file's rows and plan are freed on a worker, not as the page closes.
  releaseOnWorker(std::move(state_));
  releaseOnWorker(std::move(roster_));
}

void PatientImportCubit::emitState(PatientImportState next) {
  // An equal state is not sent again, so callers may emit without checking whether anything
  // changed. After closing, nothing is sent at all.
  if (closed_ || next == state_) return;
  PatientImportState before = std::exchange(state_, std::move(next));
  // The old state goes to a worker when it holds the last rows or plan this object had of their
  // kind. A progress update shares both lists with its predecessor, so it is dropped here at no
  // great cost.
  if (holdsOwnRows(before, state_)) releaseOnWorker(std::move(before));
  Q_EMIT stateChanged(state_);
}

void PatientImportCubit::fail(int generation, PatientImportFileError error, std::optional<int> row) {
  // A failure from an outdated step must not wipe out the state of the file that replaced it.
  if (!current(generation)) return;
  // Starts from a fresh state, so rows, mapping, choices and plan are gone; the file name is kept
  // for the error text.
  PatientImportState next;
  next.fileName = state_.fileName;
  next.fileError = error;
  next.fileErrorRow = row;
  emitState(std::move(next));
}

QCoro::Task<> PatientImportCubit::loadPicked(PickedImportFile file) {
  if (closed_ || state_.stage == PatientImportStage::importing) co_return;
  QPointer<PatientImportCubit> self(this);
  // The old roster goes before the new file is read, so a replan in the meantime returns at once.
  // load fetches a new one.
  roster_.reset();
  const int generation = ++generation_;
  PatientImportState next;
  next.stage = PatientImportStage::working;
  next.fileName = QFileInfo(file.path).fileName();
  emitState(std::move(next));
  PickedBytes picked;
  try {
    // The lambda holds its own copy of the path and does not use this, so the worker can finish
    // even if the cubit is destroyed.
    picked = co_await runOnWorker([path = file.path] { return readPickedBytes(path, kMaxFileBytes); });
  } catch (const std::exception& e) {
    // The picker's copy is deleted before the check on self, so it goes even when the page was
    // closed during the read. The normal path below keeps the same order.
    deletePickerCopy(file.path);
    if (!self) co_return;
    AppLogger::warning(kTag, QStringLiteral("reading the picked file failed (%1)").arg(errorTypeName(e)));
    fail(generation, PatientImportFileError::unreadable);
    co_return;
  }
  deletePickerCopy(file.path);
  if (!self || !current(generation)) co_return;
  if (picked.tooLarge) {
    fail(generation, PatientImportFileError::tooLarge);
    co_return;
  }
  co_await load(generation, std::move(picked.bytes));
}

QCoro::Task<> PatientImportCubit::load(int generation, QByteArray bytes) {
  QPointer<PatientImportCubit> self(this);
  const QString fileName = state_.fileName;
  SpreadsheetReadAndHash read;
  try {
    // Small files are parsed right here, sparing the trip to a worker. Larger ones are moved
    // there, after which bytes must not be used again.
    if (bytes.size() < kWorkerReadBytes) read = readAndHashSpreadsheet(bytes, fileName, persianFirst_);
    else read = co_await readSpreadsheetOnWorker(std::move(bytes), fileName, persianFirst_);  // freed on the worker
  } catch (const std::exception& e) {
    if (!self) co_return;
    AppLogger::failure(kTag, QStringLiteral("reading the file failed"), e);
    fail(generation, PatientImportFileError::unreadable);
    co_return;
  }
  if (!self || !current(generation)) co_return;
  if (!read.read.table) {
    fail(generation, fileErrorOf(read.read.problem), read.read.line);
    co_return;
  }
  SpreadsheetTable& table = *read.read.table;
  // The first row is the header, so at least one more is needed for there to be a patient.
  if (table.rows.size() < 2) {
    fail(generation, PatientImportFileError::empty);
    co_return;
  }
  // The table's lists are taken over, not copied: a copy would leave the
  // worker's own lists to be freed here, and on a large file that free makes
  // the allocator tidy up everything the worker freed, on the page's thread.
  QList<QStringList> rows = std::move(table.rows);
  const QStringList header = rows.takeFirst();
  QList<int> rowNumbers = std::move(table.lineNumbers);
  // The header's line number goes with the header, keeping rowNumbers[i] the number of rows[i]. If
  // the two lists slipped apart, messages would point to the wrong row.
  if (!rowNumbers.isEmpty()) rowNumbers.removeFirst();
  const PatientImportMapping mapping = guessColumnMapping(header, rows.mid(0, kGuessRows));
  // A single column usually means the cells were not split, so it is refused, unless that column
  // was recognised as the full name: a plain list of names can be imported.
  if (header.size() < 2 && !(header.size() == 1 && mapping.value(PatientImportField::fullName, -1) == 0)) {
    fail(generation, PatientImportFileError::noColumns);
    co_return;
  }
  // False means the failure was already shown or the load is outdated, so there is nothing more to
  // do here. The roster must be in place before replan is called below.
  if (!co_await readRoster(generation) || !self) co_return;
  // Every cell of the birthday column has a say in its order: on a large file
  // that is read on the worker, as its plan is, so the page keeps turning.
  DateColumnInfo dates;
  if (rows.size() <= kWorkerPlanRows) {
    dates = dateColumnOf(rows, mapping);
  } else {
    dates = co_await runOnWorker(
        [rows, mapping, persianFirst = persianFirst_] { return describeDateColumnOf(rows, mapping, persianFirst); });
    if (!self || !current(generation)) co_return;
  }
  // Built from scratch, so undo steps and rows marked to import anyway do not carry over from an
  // earlier file.
  PatientImportState next;
  next.stage = PatientImportStage::review;
  next.fileName = fileName;
  next.header = header;
  next.rows = rows;
  next.rowNumbers = std::move(rowNumbers);
  next.mapping = mapping;
  next.noteColumns = guessNoteColumns(header, mapping);
  next.fileSha256 = read.sha256;
  next.dateOrder = dates.order;
  next.dateOrderProven = dates.proven;
  next.dateSample = dates.sample;
  // Set already here, so block() reports planning from the first moment of the review and not a
  // missing result.
  next.planning = true;
  emitState(std::move(next));
  co_await replan();
}

DateColumnInfo PatientImportCubit::dateColumnOf(const QList<QStringList>& rows,
                                                const PatientImportMapping& mapping) const {
  return describeDateColumnOf(rows, mapping, persianFirst_);
}

QCoro::Task<> PatientImportCubit::replan() {
  if (!roster_ || closed_) co_return;
  QPointer<PatientImportCubit> self(this);
  // Outdates any plan still being made. If two column changes start replans 5 and 6, the plan of 5
  // is dropped when it arrives, even if it comes after that of 6.
  const int generation = ++generation_;
  PatientImportState next = state_;
  next.planning = true;
  // The old plan was made from the old choices. Without one, runImport refuses to start, so rows
  // cannot be saved under a mapping the user has since changed.
  next.plan.reset();
  emitState(std::move(next));
  // The job carries all the planner's input by value, so later changes to state_ cannot reach a
  // plan being made on a worker.
  PatientImportPlanJob job;
  job.clinicId = session_.clinicId;
  job.fileSha256 = state_.fileSha256;
  job.header = state_.header;
  job.rows = state_.rows;
  job.rowNumbers = state_.rowNumbers;
  job.mapping = state_.mapping;
  job.noteColumns = state_.noteColumns;
  job.importAnyway = state_.importAnyway;
  job.giveFileNumbers = state_.giveFileNumbers;
  job.dateOrder = state_.dateOrder;
  job.existing = *roster_;
  job.persianFirst = persianFirst_;
  job.today = ClinicClock::today();
  std::optional<PatientImportPlan> plan;
  try {
    if (job.rows.size() < kWorkerPlanRows) plan = planner_(job);
    else plan = co_await planOnWorker(std::move(job), planner_);
  } catch (const std::exception& e) {
    if (!self || !current(generation)) co_return;
    AppLogger::error(kTag, QStringLiteral("planning the import failed (%1)").arg(errorTypeName(e)));
    fail(generation, PatientImportFileError::unreadable);
    co_return;
  }
  if (!self || !current(generation)) co_return;
  // Copied from the state as it is now, after the wait, and not from the one the job was built
  // from, so anything emitted meanwhile is kept.
  PatientImportState planned = state_;
  planned.plan = std::move(plan);
  planned.planning = false;
  emitState(std::move(planned));
}

// The common end of the column edits: records the undo step, works out the date order again if
// needed, and replans. Choices equal to the present ones leave no undo step and start no plan.
QCoro::Task<> PatientImportCubit::emitChoices(PatientImportMapping mapping, QSet<int> noteColumns, bool undoable) {
  if (mapping == state_.mapping && noteColumns == state_.noteColumns) co_return;
  PatientImportState next = state_;
  if (undoable) {
    // Saves the pair being left, not the new one. Past kUndoSteps the oldest pair is dropped.
    next.earlierChoices.append({state_.mapping, state_.noteColumns});
    if (next.earlierChoices.size() > kUndoSteps) next.earlierChoices.removeFirst();
  }
  // The order is worked out anew only when the birthday column itself moved. Changing another
  // column therefore keeps an order the user picked through setDateOrder.
  if (mapping.value(PatientImportField::dateOfBirth, -1) != state_.mapping.value(PatientImportField::dateOfBirth, -1)) {
    const DateColumnInfo dates = dateColumnOf(state_.rows, mapping);
    next.dateOrder = dates.order;
    next.dateOrderProven = dates.proven;
    next.dateSample = dates.sample;
  }
  next.mapping = std::move(mapping);
  next.noteColumns = std::move(noteColumns);
  emitState(std::move(next));
  co_await replan();
}

QCoro::Task<> PatientImportCubit::setColumn(PatientImportField field, std::optional<int> column) {
  if (!reviewing()) co_return;
  PatientImportMapping mapping = state_.mapping;
  QSet<int> notes = state_.noteColumns;
  if (!column) {
    mapping.remove(field);
  } else {
    // A column serves one field at a time and is not a note column as well. With fullName on
    // column 2, giving column 2 to dateOfBirth leaves fullName without a column. insert then
    // replaces the field's own earlier column.
    for (auto it = mapping.begin(); it != mapping.end();)
      it = it.value() == *column ? mapping.erase(it) : std::next(it);
    mapping.insert(field, *column);
    notes.remove(*column);
  }
  co_await emitChoices(std::move(mapping), std::move(notes));
}

QCoro::Task<> PatientImportCubit::undoColumns() {
  if (!reviewing() || state_.earlierChoices.isEmpty()) co_return;
  PatientImportChoices earlier = state_.earlierChoices.last();
  PatientImportState next = state_;
  next.earlierChoices.removeLast();
  emitState(std::move(next));
  // Passing false keeps the undo itself out of the history; otherwise a second undo would just
  // bring back what the first one took away. The used entry was removed above for the same reason.
  co_await emitChoices(std::move(earlier.mapping), std::move(earlier.noteColumns), false);
}

QCoro::Task<> PatientImportCubit::setNoteColumn(int column, bool on) {
  // Columns outside the header are refused, as is a switch already in the wanted position.
  if (!reviewing() || column < 0 || column >= state_.header.size() || state_.noteColumns.contains(column) == on)
    co_return;
  PatientImportMapping mapping = state_.mapping;
  QSet<int> notes = state_.noteColumns;
  if (on) {
    notes.insert(column);
    // The mirror of setColumn: a column turned into a note is taken from whichever field held it,
    // so its cells are not used twice.
    for (auto it = mapping.begin(); it != mapping.end();) it = it.value() == column ? mapping.erase(it) : std::next(it);
  } else {
    notes.remove(column);
  }
  co_await emitChoices(std::move(mapping), std::move(notes));
}

QCoro::Task<> PatientImportCubit::setDateOrder(ImportDateOrder order) {
  if (!reviewing()) co_return;
  PatientImportState next = state_;
  next.dateOrder = order;
  // dateOrderProven and dateSample stay as they were, since they describe the column's cells and
  // not the user's choice.
  emitState(std::move(next));
  co_await replan();
}

QCoro::Task<> PatientImportCubit::setGiveFileNumbers(bool on) {
  if (!reviewing() || state_.giveFileNumbers == on) co_return;
  PatientImportState next = state_;
  next.giveFileNumbers = on;
  emitState(std::move(next));
  co_await replan();
}

QCoro::Task<> PatientImportCubit::setImportAnyway(int row, bool on) {
  if (!reviewing() || state_.importAnyway.contains(row) == on) co_return;
  PatientImportState next = state_;
  if (on) next.importAnyway.insert(row);
  else next.importAnyway.remove(row);
  emitState(std::move(next));
  co_await replan();
}

void PatientImportCubit::progress(int created, int processed, int failed) {
  // The copy shares its rows and plan with state_, so reporting after a slice or a single row does
  // not duplicate the file.
  PatientImportState next = state_;
  next.created = created;
  next.processed = processed;
  next.failed = failed;
  emitState(std::move(next));
}

QCoro::Task<> PatientImportCubit::runImport() {
  if (!reviewing() || !state_.plan || !state_.canImport()) co_return;
  QPointer<PatientImportCubit> self(this);
  stopRequested_ = false;
  // A list of its own, so the run does not depend on the plan staying in state_.
  const QList<PatientImportDraft> ready = state_.plan->ready();
  const int total = int(ready.size());
  PatientImportState next = state_;
  // Leaving the review stage makes loadPicked and reset refuse until the run ends, and lets stop
  // take effect.
  next.stage = PatientImportStage::importing;
  next.created = next.processed = next.failed = 0;
  next.stopReason.reset();
  emitState(std::move(next));
  WriteResult result;
  try {
    // Tied to the local data as it is now: once it changes hands, every slice fails.
    result = co_await LocalDataGeneration::instance().run(
        [&](GenerationStamp stamp) { return write(ready, stamp.generation); });
  } catch (...) {
    // Whatever went wrong outside the handled writes, the run ends with what it wrote.
    if (!self) co_return;
    AppLogger::failure(kTag, QStringLiteral("the import stopped on an unexpected failure"), std::current_exception());
    // write's own tally was lost with the exception, so the counts last published through progress
    // stand in for it.
    result.created = state_.created;
    result.processed = state_.processed;
    result.failed = state_.failed;
  }
  // Logged before the check on self, using just locals and constants, so a run cut short by
  // closing the page still leaves its totals in the log.
  if (result.stopReason)
    AppLogger::info(kTag, QStringLiteral("stopped (%1) after %2 of %3 rows")
                              .arg(enumName(*result.stopReason))
                              .arg(result.processed)
                              .arg(total));
  if (result.failed > 0) {
    QStringList types;
    for (const auto& [type, count] : result.errorTypes) types.append(QStringLiteral("%1 x%2").arg(type).arg(count));
    AppLogger::error(kTag, QStringLiteral("%1 of %2 rows could not be saved (%3)")
                               .arg(result.failed)
                               .arg(total)
                               .arg(types.join(QStringLiteral(", "))));
  }
  if (!self || closed_) co_return;
  PatientImportState done = state_;
  done.stage = PatientImportStage::done;
  done.created = result.created;
  done.processed = result.processed;
  done.failed = result.failed;
  done.stopReason = result.stopReason;
  emitState(std::move(done));
}

QCoro::Task<PatientImportCubit::WriteResult> PatientImportCubit::write(QList<PatientImportDraft> ready,
                                                                       std::optional<qint64> localDataGeneration) {
  QPointer<PatientImportCubit> self(this);
  // Taken once, so all patients of a run share one creation time.
  const DateTime createdAt = DateTime::now();
  WriteResult r;
  auto countFailure = [&r](const QString& type) {
    ++r.failed;
    for (auto& [t, n] : r.errorTypes)
      if (t == type) {
        ++n;
        return;
      }
    r.errorTypes.append({type, 1});
  };
  // self is tested first: once the object is gone, the two flags must not be read.
  auto stopped = [&] { return !self || stopRequested_ || closed_; };
  for (qsizetype from = 0; from < ready.size(); from += kSliceRows) {
    if (stopped()) {
      r.stopReason = PatientImportStopReason::cancelled;
      co_return r;
    }
    const QList<PatientImportDraft> slice = ready.mid(from, kSliceRows);
    QList<Patient> patients;
    patients.reserve(slice.size());
    for (const PatientImportDraft& row : slice) patients.append(importedPatient(row, createdAt));
    std::exception_ptr sliceError;
    try {
      // Saves the slice in one call. Changed local data ends the run at once, as the remaining
      // rows belong to the earlier data; any other failure is kept and leads to the retry below,
      // since a catch block cannot contain co_await.
      co_await patients_.savePatients(patients, localDataGeneration);
    } catch (const LocalDataChangedException&) {
      r.stopReason = PatientImportStopReason::clinicChanged;
      co_return r;
    } catch (...) {
      sliceError = std::current_exception();
    }
    if (!sliceError) {
      r.created += int(slice.size());
      r.processed += int(slice.size());
      if (self) progress(r.created, r.processed, r.failed);
    } else {
      AppLogger::warning(kTag, QStringLiteral("rows %1-%2 failed as a chunk (%3); retrying one by one")
                                   .arg(slice.front().row)
                                   .arg(slice.back().row)
                                   .arg(typeOf(sliceError)));
      // Retrying singly lets one bad row fail alone. For a slice of 10 with one such row, the
      // retries add 9 to created, 1 to failed and 10 to processed.
      for (qsizetype i = 0; i < slice.size(); ++i) {
        if (stopped()) {
          r.stopReason = PatientImportStopReason::cancelled;
          co_return r;
        }
        try {
          co_await patients_.savePatient(patients[i], false, localDataGeneration);
          ++r.created;
        } catch (const LocalDataChangedException&) {
          r.stopReason = PatientImportStopReason::clinicChanged;
          co_return r;
        } catch (const std::exception& e) {
          countFailure(errorTypeName(e));
          // Limits the log lines when many rows fail; the rest still count in the summary by type
          // that runImport writes.
          if (r.failed <= kLoggedRowFailures)
            AppLogger::warning(
                kTag, QStringLiteral("row %1 could not be saved (%2)").arg(slice[i].row).arg(errorTypeName(e)));
        }
        ++r.processed;
        if (self) progress(r.created, r.processed, r.failed);
      }
    }
    // A zero wait hands control back to the event loop, so the page can repaint and a click on
    // stop can arrive before the next slice. A stop that comes during the last slice's joint save
    // gives no stop reason, as nothing is left to write.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
  }
  co_return r;
}

void PatientImportCubit::stop() {
  // Merely raises a flag that write looks at between slices and between retried rows. A save under
  // way is completed, and rows already saved stay.
  if (state_.stage == PatientImportStage::importing) stopRequested_ = true;
}

void PatientImportCubit::reset() {
  if (closed_ || state_.stage == PatientImportStage::importing) return;
  roster_.reset();
  // A load or plan still running finds its number outdated and cannot bring the old file back.
  ++generation_;
  emitState(PatientImportState{});
}

// Goes back from a finished run to the review of the same file, keeping its mapping and choices.
QCoro::Task<> PatientImportCubit::reviewSkipped() {
  if (closed_ || state_.stage != PatientImportStage::done) co_return;
  QPointer<PatientImportCubit> self(this);
  const int generation = ++generation_;
  PatientImportState next = state_;
  next.stage = PatientImportStage::review;
  next.planning = true;
  next.plan.reset();
  next.showSkipped = true;
  next.stopReason.reset();
  emitState(std::move(next));
  // The roster is read again because the run has just added patients; planning against the old one
  // would not see them.
  if (!co_await readRoster(generation) || !self) co_return;
  co_await replan();
}

// Returns true only when roster_ was replaced for this generation. On false the caller must stop:
// the error was shown, the object is gone, or a newer step has taken over.
QCoro::Task<bool> PatientImportCubit::readRoster(int generation) {
  QPointer<PatientImportCubit> self(this);
  QList<Patient> roster;
  try {
    roster = co_await patients_.getAllPatients();
  } catch (const std::exception& e) {
    if (!self) co_return false;
    AppLogger::error(kTag, QStringLiteral("reading the roster failed (%1)").arg(errorTypeName(e)));
    fail(generation, PatientImportFileError::unreadable);
    co_return false;
  }
  if (!self || !current(generation)) co_return false;
  roster_ = std::move(roster);
  co_return true;
}

void PatientImportCubit::close() {
  // Ends a running import at its next check, outdates waiting steps and silences emitState. The
  // rows and plan are left for the destructor to release.
  stopRequested_ = true;
  ++generation_;
  closed_ = true;
}

}  // namespace qiv
