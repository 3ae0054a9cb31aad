// The server function "visit-wrapup": one AI stage of a visit's wrap-up
// (prepare, analyze, plan or the assistant) for a member who may chart. The
// stage's packet goes to the model service the operator set up, and the
// stage run it makes is kept in the synced table visit_wrapup_runs, which
// every device pulls; the answer is that run. With no model service, the
// default and the demo, it refuses with "ai_off" and the wrap-up goes on from
// its own rules. Tests may queue scripted answers per record
// (BackendStandIn::scriptWrapupStages).

#include "core/utils/sync_date.h"
#include "domain/ai/model_answer.h"
#include "domain/entities/visit_wrapup_run.h"
#include "local_backend/standin_impl.h"
#include "local_backend/standin_model_service.h"

#include <QCryptographicHash>
#include <QUuid>

namespace qiv::local_backend {

namespace {

const char kRuns[] = "visit_wrapup_runs";
// How deep a stage's answer may nest: an analysis's entry with its subject.
constexpr size_t kStageAnswerDepth = 24;
// Longer than the longest stage's limit (an analysis's 210 s).
constexpr qint64 kRunningHoldsMicros = 300LL * 1000 * 1000;

StandInResponse refusalWithRun(int status, const char* code, const Json& run) {
  return jsonResponse(status, Json{{"error", code}, {"run", run}});
}

// What each stage is asked to answer, keys as the app reads them.
QString stageInstruction(WrapupStage stage) {
  switch (stage) {
    case WrapupStage::prepare:
      return QStringLiteral(
          "Prepare the dentist's wrap-up of this visit. Answer with one JSON object (contract wrapup.prepare/2): "
          "{\"brief\": [{\"text\", \"topic\", \"cites\": [line ids]}], \"nodes\": [{\"id\", \"group\", \"kind\", "
          "\"label\", \"parent\", \"key\", \"teeth\": [numbers], \"required\": boolean}]}.");
    case WrapupStage::analyze:
      return QStringLiteral(
          "Analyse what was recorded about this visit. Answer with one JSON object (contract wrapup.analyze/1): "
          "{\"problems\": [{\"ref\", \"match\", \"title\", \"status\", \"subject\"}], \"entries\": [{\"id\", "
          "\"problem\", \"kind\", \"attr\", \"polarity\", \"text\", \"quote\", \"certainty\", \"progress\", "
          "\"subject\", \"attrs\", \"about\", \"links\"}], \"later\": [{\"id\", \"block\", \"quote\"}], "
          "\"questions\": [{\"id\", \"ask\", \"severity\", \"options\": [{\"id\", \"label\"}]}]}.");
    case WrapupStage::plan:
      return QStringLiteral(
          "Plan what follows this visit. Answer with one JSON object (contract wrapup.plan/2): {\"based_on\", "
          "\"steps\", \"asks\", \"care\", \"followUps\": [{\"id\", \"origin\", \"cites\", \"problem\", \"teeth\", "
          "\"links\", \"in_days\", \"kind\", \"text\", \"quote\", \"why\"}], \"unplaced\", \"digest\"}.");
    case WrapupStage::assist:
      return QStringLiteral(
          "Reason with the dentist about this case. Answer with one JSON object (contract wrapup.assist/1): "
          "{\"case_reasoning\": {\"headline\", \"paths\": [{\"id\", \"problem\", \"claim\", \"status\", \"change\", "
          "\"evidence\": [{\"side\", \"cite\", \"quote\", \"text\"}]}]}, \"answer\", \"red_flags\", \"requests\": "
          "[{\"id\", \"repeat_of\", \"kind\", \"text\", \"problem\", \"why\", \"level\", \"about\", \"teeth\", "
          "\"options\": [{\"id\", \"label\", \"key\"}]}], \"phases\": [{\"problem\", \"phase\"}], \"visit_so_far\"}.");
  }
  return {};
}

QString stagePrompt(WrapupStage stage, const Json& packet) {
  return QStringLiteral(
             "You assist a dentist in wrapping up a visit. Use only the packet's lines and cite them by their "
             "\"id\". Lines labelled THINK-ONLY are background: never repeat their content. Write in the packet's "
             "record_language. ") +
         stageInstruction(stage) + QStringLiteral(" No prose, no markdown fences.\n\nPACKET:\n") +
         QString::fromStdString(packet.dump());
}

// The newest run of the record's stage a later stage may build on, as the app picks it.
QString newestUsableId(const std::vector<Json>& runs, WrapupStage stage) {
  QString best;
  qint64 bestSeq = 0;
  for (const Json& run : runs) {
    if (jsonString(run, "stage") != code(stage) || !RunStatus::usable(jsonString(run, "status"))) continue;
    const QString contract = jsonString(run, "contract");
    if (!contract.isEmpty() && !stageContracts(stage).contains(contract)) continue;
    const qint64 seq = jsonInt(run, "seq");
    if (best.isEmpty() || seq > bestSeq) {
      best = jsonString(run, "id");
      bestSeq = seq;
    }
  }
  return best;
}

}  // namespace

void BackendStandIn::Impl::serveWrapup(const StandInRequest& request, std::function<void(StandInResponse)> reply) {
  if (request.method != "POST") return reply(refusal(405, "method_not_allowed"));
  StandInCaller caller;
  try {
    caller = callerOf(request);
  } catch (const StandInRefusal&) {
    return reply(refusal(401, "session_expired"));
  }
  if (caller.anon || caller.clinicId.isEmpty()) return reply(refusal(401, "session_expired"));
  // The stages write the visit's record of care: only for a member who may chart.
  const auto self = membershipOf(caller.userId);
  if (caller.lab || caller.deviceHeld || !self || !memberHoldsRight(*self, Capability::clinicalChartWrite))
    return reply(refusal(403, "not_allowed"));

  const auto body = readClientJson(request.body);
  if (!body || !body->is_object()) return reply(refusal(400, "bad_packet"));
  const QString action = jsonString(*body, "action");
  const std::optional<WrapupStage> stage = tryFromCode<WrapupStage>(action);
  const QString recordId = jsonString(*body, "record_id");
  const QString clientRunId = jsonString(*body, "client_run_id");
  const auto packet = body->find("packet");
  if (!stage || recordId.isEmpty() || clientRunId.isEmpty() || packet == body->end() || !packet->is_object() ||
      jsonString(*packet, "v") != u"wrapup.packet/2" || jsonString(*packet, "stage") != action)
    return reply(refusal(400, "bad_packet"));
  // A draft not uploaded yet is run for the packet's patient, who must be the clinic's.
  const auto record = storedRow(QStringLiteral("visit_records"), recordId);
  const auto packetRecord = packet->find("record");
  const QString patientId = record ? jsonString(*record, "patient_id")
                            : packetRecord != packet->end() && packetRecord->is_object()
                                ? jsonString(*packetRecord, "patient_id")
                                : QString();
  const auto patient = storedRow(QStringLiteral("patients"), patientId);
  if ((record && (jsonString(*record, "clinic_id") != caller.clinicId || jsonBool(*record, "deleted"))) || !patient ||
      jsonString(*patient, "clinic_id") != caller.clinicId || jsonBool(*patient, "deleted"))
    return reply(refusal(404, "not_found"));
  // An assistant linked to dentists charts their patients only, and so runs their stages.
  if (!withinDoctorScope(caller, patientId)) return reply(refusal(403, "not_allowed"));
  // Each call kept as a small record: a packet of more than a few kilobytes
  // by its size and digest, the last 200 calls.
  constexpr qsizetype kRecordedPacketBytes = 16 * 1024;
  constexpr qsizetype kRecordedCalls = 200;
  Json recorded = *body;
  if (const std::string text = packet->dump(); qsizetype(text.size()) > kRecordedPacketBytes)
    recorded["packet"] = Json{
        {"v", jsonString(*packet, "v").toStdString()},
        {"stage", action.toStdString()},
        {"bytes", qint64(text.size())},
        {"sha256",
         QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256).toHex().toStdString()}};
  wrapupCalls.append(std::move(recorded));
  if (wrapupCalls.size() > kRecordedCalls) wrapupCalls.removeFirst();

  std::vector<Json> runs;
  std::optional<Json> repeated;
  eachRow(QString::fromLatin1(kRuns), caller.clinicId, [&](const QString&, const Json& run) {
    if (jsonString(run, "record_id") != recordId) return true;
    if (jsonString(run, "client_run_id") == clientRunId) repeated = run;
    runs.push_back(run);
    return true;
  });
  // The same call made again (its answer lost on the way) is answered with the run it made.
  if (repeated) return reply(jsonResponse(200, Json{{"run", *repeated}}));
  // A signed record is closed; a plan built on an analysis that is no longer the newest is stale.
  if (record && jsonString(*record, "status") == u"signed") return reply(refusal(409, "stale"));
  const QString basedOn = *stage == WrapupStage::plan && packetRecord != packet->end() && packetRecord->is_object()
                              ? jsonString(*packetRecord, "based_on")
                              : QString();
  if (!basedOn.isEmpty() && basedOn != newestUsableId(runs, WrapupStage::analyze)) return reply(refusal(409, "stale"));
  // A stage still running answers busy; one started longer ago than any
  // stage may take (its call lost with a restart) no longer holds the record.
  for (const Json& run : runs) {
    if (jsonString(run, "stage") != action || jsonString(run, "status") != u"running") continue;
    const auto started = SyncDate::parse(run.value("started_at", Json()));
    if (started && nowMicros() - started->microsecondsSinceEpoch() < kRunningHoldsMicros)
      return reply(refusalWithRun(409, "busy", run));
  }

  qint64 seq = 0;
  for (const Json& run : runs)
    if (jsonString(run, "stage") == action) seq = std::max(seq, jsonInt(run, "seq"));
  const QString now = nowIso();
  const QByteArray packetText = QByteArray::fromStdString(packet->dump());
  Json run = {{"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
              {"patient_id", patientId.toStdString()},
              {"record_id", recordId.toStdString()},
              {"stage", action.toStdString()},
              {"status", "running"},
              {"seq", seq + 1},
              {"client_run_id", clientRunId.toStdString()},
              {"input_hash", QCryptographicHash::hash(packetText, QCryptographicHash::Sha256).toHex().toStdString()},
              {"packet_version", "wrapup.packet/2"},
              {"contract", stageContract(*stage).toStdString()},
              {"prompt_version", "standin/1"},
              {"model", ""},
              {"output_json", "{}"},
              {"warnings_json", "[]"},
              {"error", ""},
              {"tokens_in", 0},
              {"tokens_out", 0},
              {"started_at", now.toStdString()},
              {"finished_at", nullptr},
              {"created_by", caller.userId.toStdString()},
              {"created_at", now.toStdString()},
              {"clinic_id", caller.clinicId.toStdString()},
              {"updated_at", now.toStdString()},
              {"deleted", false}};
  const auto finish = [this](Json run, const QString& status, const Json& output, const QString& error) {
    const Json before = run;
    run["status"] = status.toStdString();
    run["output_json"] = toJsonText(output).toStdString();
    run["error"] = error.toStdString();
    run["finished_at"] = nowIso().toStdString();
    run["updated_at"] = nowIso().toStdString();
    return writeRow(QString::fromLatin1(kRuns), run, QStringLiteral("UPDATE"), before);
  };

  if (auto script = wrapupScripts.find(recordId); script != wrapupScripts.end()) {
    QList<WrapupScriptStep>& steps = script->second;
    for (qsizetype i = 0; i < steps.size(); ++i) {
      if (steps[i].action != u"*" && steps[i].action != action) continue;
      const WrapupScriptStep step = steps.takeAt(i);
      if (!step.output) {
        StandInResponse scripted = jsonResponse(step.httpStatus, step.body);
        scripted.noReply = step.noAnswer;
        return reply(std::move(scripted));
      }
      run["model"] = "script";
      const Json stored = writeRow(QString::fromLatin1(kRuns), run, QStringLiteral("INSERT"), Json::object());
      if (step.status == u"running") return reply(refusalWithRun(409, "busy", stored));
      // A scripted plan that names no analysis is built on the packet's, as a model's would be.
      Json output = *step.output;
      if (output.is_object() && !basedOn.isEmpty() && !output.contains("based_on"))
        output["based_on"] = basedOn.toStdString();
      return reply(jsonResponse(200, Json{{"run", finish(stored, step.status, output, step.error)}}));
    }
  }
  if (!models) return reply(refusal(503, "ai_off"));
  auto slot = modelCallSlot(caller);
  if (!slot) return reply(refusal(429, "rate_limited"));

  run["model"] = models->config().model.toStdString();
  const Json started = writeRow(QString::fromLatin1(kRuns), run, QStringLiteral("INSERT"), Json::object());
  ModelRequest asked;
  asked.prompt = stagePrompt(*stage, *packet);
  asked.temperature = 0.2;
  asked.responseMimeType = QStringLiteral("application/json");
  // Not kept alive by the call: a service set up anew, or the backend gone,
  // drops it unanswered, and its run no longer holds the record once its
  // time has passed.
  models->generate(asked, [started, finish, reply = std::move(reply), slot = std::move(slot)](ModelResult result) {
    slot->release();
    using O = ModelResult::Outcome;
    if (result.outcome == O::keyRefused || result.outcome == O::modelMissing)
      return reply(refusalWithRun(503, "ai_off",
                                  finish(started, QStringLiteral("failed"), Json::object(), QStringLiteral("ai_off"))));
    QString error;
    std::optional<ModelAnswerObject> answer;
    switch (result.outcome) {
      case O::answered:
        answer = modelAnswerObject(result.text, kStageAnswerDepth);
        // An answer that is no whole object is never taken, not even in part.
        if (!answer || !answer->closedInText) error = QStringLiteral("invalid");
        break;
      case O::cutOff: error = QStringLiteral("truncated"); break;
      case O::blocked:
      case O::rejected: error = QStringLiteral("blocked"); break;
      case O::timedOut: error = QStringLiteral("timeout"); break;
      default: error = QStringLiteral("model_unavailable"); break;
    }
    if (!error.isEmpty())
      return reply(jsonResponse(200, Json{{"run", finish(started, QStringLiteral("failed"), Json::object(), error)}}));
    reply(jsonResponse(200, Json{{"run", finish(started, QStringLiteral("done"), answer->object, QString())}}));
  });
}

void BackendStandIn::scriptWrapupStages(const QString& recordId, QList<WrapupScriptStep> steps) {
  QList<WrapupScriptStep>& queued = d_->wrapupScripts[recordId];
  queued.append(std::move(steps));
}

QList<Json> BackendStandIn::wrapupStageCalls() const { return d_->wrapupCalls; }

bool BackendStandIn::finishWrapupRun(const QString& runId, const Json& output) {
  const auto run = d_->storedRow(QString::fromLatin1(kRuns), runId);
  if (!run || jsonString(*run, "status") != u"running") return false;
  Json done = *run;
  done["status"] = "done";
  done["output_json"] = toJsonText(output).toStdString();
  done["finished_at"] = d_->nowIso().toStdString();
  done["updated_at"] = d_->nowIso().toStdString();
  d_->writeRow(QString::fromLatin1(kRuns), done, QStringLiteral("UPDATE"), *run);
  return true;
}

}  // namespace qiv::local_backend
