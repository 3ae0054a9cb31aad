#pragma once

#include "core/utils/code_enum.h"
#include "core/utils/date_time.h"
#include "core/utils/json.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace qiv {

// The AI stages of the visit wrap-up. No fallback: a run row of another stage
// is skipped by readers (tryFromCode).
enum class WrapupStage { prepare, analyze, plan, assist };

template <>
struct EnumCodes<WrapupStage> {
  using E = WrapupStage;
  static constexpr std::string_view type = "WrapupStage";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(prepare, "prepare"), QIV_CODE(analyze, "analyze"),
                                             QIV_CODE(plan, "plan"), QIV_CODE(assist, "assist")};
};

// The answer contract a stage asks the AI to follow, and those it accepts
// back (plan still accepts its older second version).
QString stageContract(WrapupStage stage);
QStringList stageContracts(WrapupStage stage);

struct RunStatus {
  // "done" and "partial" are the usable outcomes of a run.
  static bool usable(const std::optional<QString>& status);
};

struct RunWarning {
  QString code;
  QString item;
  QString detail;

  // Elements without a text "code" are skipped; a non-text "item" or
  // "detail" empties the whole list.
  static QList<RunWarning> decodeList(const QString& text);

  friend bool operator==(const RunWarning&, const RunWarning&) = default;
};

// One run of an AI stage of the visit wrap-up, as far as the app reads it back.
struct VisitWrapupRun {
  QString id;
  QString patientId;
  QString recordId;
  WrapupStage stage = WrapupStage::prepare;
  QString status;
  int seq = 0;
  QString contract;              // empty when none was recorded
  Json output = Json::object();  // the stage's decoded output
  QList<RunWarning> warnings;
  std::optional<DateTime> finishedAt;

  bool isUsable() const { return RunStatus::usable(status); }
  bool contractKnown() const { return contract.isEmpty() || stageContracts(stage).contains(contract); }

  // `output_json`: an object, else the empty object.
  static Json decodeOutput(const QString& text);

  friend bool operator==(const VisitWrapupRun&, const VisitWrapupRun&) = default;
};

// The newest run of the stage that may be used: a usable status and a
// contract the stage accepts (or none recorded), the highest `seq`, the first
// of equal ones in list order.
std::optional<VisitWrapupRun> latestUsable(const QList<VisitWrapupRun>& runs, WrapupStage stage);
// The same run where it stands in the list, of one record when one is named:
// for readers that need only a few of its fields.
const VisitWrapupRun* latestUsableIn(const QList<VisitWrapupRun>& runs, WrapupStage stage,
                                     const QString* recordId = nullptr);

}  // namespace qiv
