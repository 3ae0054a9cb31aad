/*
 * Defines the visit wrap-up runs table and turns a run received as JSON into a change set for it.
 * fromServerRun checks the identifying fields, passes the required columns through insert and then
 * sets the others. The small readers below share one rule for missing values and throw
 * RunUnreadable where a column cannot be read, which fromServerRun turns into a logged skip.
 */
#include "data/local/tables/visit_wrapup_runs_table.h"

#include "core/utils/app_logger.h"
#include "core/utils/sync_date.h"

namespace qiv {

QIV_DEFINE_TABLE(VisitWrapupRunsTable, QIV_VISIT_WRAPUP_RUNS_COLUMNS)

VisitWrapupRunsCompanion VisitWrapupRunsCompanion::insert(QString id, QString patientId, QString recordId,
                                                          QString stage, QString status, qint64 seq,
                                                          QString clientRunId, DateTime startedAt, DateTime createdAt,
                                                          QString clinicId, DateTime updatedAt) {
  VisitWrapupRunsCompanion c;
  c.id = std::move(id);
  c.patientId = std::move(patientId);
  c.recordId = std::move(recordId);
  c.stage = std::move(stage);
  c.status = std::move(status);
  c.seq = std::move(seq);
  c.clientRunId = std::move(clientRunId);
  c.startedAt = std::move(startedAt);
  c.createdAt = std::move(createdAt);
  c.clinicId = std::move(clinicId);
  c.updatedAt = std::move(updatedAt);
  return c;
}

namespace {

// Thrown and caught within this file only. It keeps a bare pointer, so `column` must be a string
// literal or other text that outlives the throw.
struct RunUnreadable {
  const char* column;
};

// A missing key and a JSON null both give nullptr. The result points into `run`, so it is valid
// only while `run` lives unchanged.
const Json* member(const Json& run, const char* key) {
  const auto it = run.find(key);
  return it == run.end() || it->is_null() ? nullptr : &*it;
}

// Text as the server gave it; any other JSON value as its JSON text.
QString runText(const Json& run, const char* key, const char* fallback = "") {
  const Json* v = member(run, key);
  if (!v) return QString::fromLatin1(fallback);
  return v->is_string() ? QString::fromStdString(v->get<std::string>()) : toJsonText(*v);
}

// Missing counts as 0, but a present value must be a number that reads as an integer: the text
// "12" throws.
qint64 runCount(const Json& run, const char* key) {
  const Json* v = member(run, key);
  if (!v) return 0;
  const auto n = v->is_number() ? jsonNumberAsInt(*v) : std::nullopt;
  if (!n) throw RunUnreadable{key};
  return *n;
}

// Never reports a bad column itself: missing, null and non-text values all give none, which suits
// finished_at.
std::optional<DateTime> runTime(const Json& run, const char* key) {
  const Json* v = member(run, key);
  return v && v->is_string() ? SyncDate::parse(*v) : std::nullopt;
}

// Turns that none into a skip of the whole run.
DateTime requiredTime(const Json& run, const char* key) {
  const auto at = runTime(run, key);
  if (!at) throw RunUnreadable{key};
  return *at;
}

}  // namespace

std::optional<VisitWrapupRunsCompanion> VisitWrapupRunsCompanion::fromServerRun(const Json& run) {
  try {
    if (!run.is_object()) throw RunUnreadable{"run"};
    const Json* id = member(run, "id");
    // Checked before runText is used, because runText would accept a missing id as empty text and
    // the number 7 as "7".
    if (!id || !id->is_string() || id->get<std::string>().empty()) throw RunUnreadable{"id"};
    const Json* clinic = member(run, "clinic_id");
    if (!clinic || !clinic->is_string() || clinic->get<std::string>().empty()) throw RunUnreadable{"clinic_id"};
    // Missing texts such as patient_id become empty, a missing status becomes "failed" and a
    // missing seq 0; a missing time abandons the run.
    VisitWrapupRunsCompanion c =
        insert(runText(run, "id"), runText(run, "patient_id"), runText(run, "record_id"), runText(run, "stage"),
               runText(run, "status", "failed"), runCount(run, "seq"), runText(run, "client_run_id"),
               requiredTime(run, "started_at"), requiredTime(run, "created_at"), runText(run, "clinic_id"),
               requiredTime(run, "updated_at"));
    c.inputHash = runText(run, "input_hash");
    c.packetVersion = runText(run, "packet_version");
    c.contract = runText(run, "contract");
    c.promptVersion = runText(run, "prompt_version");
    c.model = runText(run, "model");
    // A missing output or warnings value becomes an empty object or array text, so both columns
    // still hold JSON.
    c.outputJson = runText(run, "output_json", "{}");
    c.warningsJson = runText(run, "warnings_json", "[]");
    c.error = runText(run, "error");
    c.tokensIn = runCount(run, "tokens_in");
    c.tokensOut = runCount(run, "tokens_out");
    c.finishedAt = runTime(run, "finished_at");
    const Json* by = member(run, "created_by");
    // Missing or null stays none instead of becoming the empty text runText would give.
    c.createdBy = by ? std::optional(runText(run, "created_by")) : std::nullopt;
    const Json* deleted = member(run, "deleted");
    // Missing or null means not deleted; a non-boolean such as 1 skips the run instead of being
    // guessed at.
    if (deleted && !deleted->is_boolean()) throw RunUnreadable{"deleted"};
    c.deleted = deleted && deleted->get<bool>();
    return c;
  } catch (const RunUnreadable& unreadable) {
    // The column only: a run's values are the clinic's and stay out of the log.
    AppLogger::warning(QStringLiteral("VisitWrapupRuns"),
                       QStringLiteral("run skipped: no readable %1").arg(QLatin1String(unreadable.column)));
    // Only RunUnreadable ends here; any other exception passes on to the caller.
    return std::nullopt;
  }
}

}  // namespace qiv
