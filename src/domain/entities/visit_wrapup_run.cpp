/*
 * Names the contract strings of each wrap-up stage and picks the newest stored run a reader may
 * use. latestUsableIn filters with isUsable and contractKnown, which come back to
 * RunStatus::usable and stageContracts here, and latestUsable copies its result. Changing a
 * contract string therefore also changes which stored runs still count.
 */
#include "domain/entities/visit_wrapup_run.h"

namespace qiv {

QString stageContract(WrapupStage stage) {
  if (stage == WrapupStage::prepare) return QStringLiteral("wrapup.prepare/2");
  return QStringLiteral("wrapup.") + code(stage) + QStringLiteral("/1");
}

QStringList stageContracts(WrapupStage stage) {
  if (stage == WrapupStage::plan) return {QStringLiteral("wrapup.plan/1"), QStringLiteral("wrapup.plan/2")};
  // A prepare run recorded under "wrapup.prepare/1" is not in this list, so latestUsableIn passes
  // it over.
  return {stageContract(stage)};
}

bool RunStatus::usable(const std::optional<QString>& status) {
  return status && (*status == u"done" || *status == u"partial");
}

QList<RunWarning> RunWarning::decodeList(const QString& text) {
  return decodeJsonText<QList<RunWarning>>(text, [](const Json& value) {
    QList<RunWarning> list;
    if (!value.is_array()) return list;
    for (const Json& element : value) {
      if (!element.is_object()) continue;
      auto c = element.find("code");
      if (c == element.end() || !c->is_string()) continue;
      list.append({QString::fromStdString(c->get<std::string>()), shapeText(element, "item", QString()),
                   shapeText(element, "detail", QString())});
    }
    return list;
  });
}

Json VisitWrapupRun::decodeOutput(const QString& text) { return jsonObjectOrEmpty(text); }

const VisitWrapupRun* latestUsableIn(const QList<VisitWrapupRun>& runs, WrapupStage stage, const QString* recordId) {
  // The result points into `runs`, so it holds only while that list lives unchanged; null means no
  // run passed.
  const VisitWrapupRun* best = nullptr;
  for (const VisitWrapupRun& run : runs) {
    if (run.stage != stage || !run.isUsable() || !run.contractKnown()) continue;
    if (recordId && run.recordId != *recordId) continue;
    // The strict comparison keeps the earlier of equals: seq 3, 5, 5 gives the first 5.
    if (!best || run.seq > best->seq) best = &run;
  }
  return best;
}

std::optional<VisitWrapupRun> latestUsable(const QList<VisitWrapupRun>& runs, WrapupStage stage) {
  const VisitWrapupRun* best = latestUsableIn(runs, stage);
  return best ? std::optional<VisitWrapupRun>(*best) : std::nullopt;
}

}  // namespace qiv
