#include "domain/imaging/radiograph_ai.h"

#include "core/utils/app_logger.h"

namespace qiv {

QString encodeAiFindings(const QList<AiFinding>& findings) {
  // Compact, in the members' fixed order, each only when it has a value.
  Json list = Json::array();
  for (const AiFinding& f : findings) {
    Json item = Json::object();
    item["tooth"] = f.tooth;
    item["condition"] = f.condition;
    if (!f.surface.isEmpty()) item["surface"] = f.surface;
    if (f.severity) item["severity"] = *f.severity;
    // Tests presence, not value, so a confidence of 0 is still written, whereas votes and passes
    // of 0 are left out.
    if (f.confidence) item["confidence"] = *f.confidence;
    if (!f.note.isEmpty()) item["note"] = f.note;
    if (f.box) item["box"] = {{"x", f.box->x}, {"y", f.box->y}, {"w", f.box->w}, {"h", f.box->h}};
    if (f.votes > 0) item["votes"] = f.votes;
    if (f.passes > 0) item["passes"] = f.passes;
    list.push_back(std::move(item));
  }
  return toJsonText(Json{{"findings", std::move(list)}});
}

// Adding 1 before halving rounds up: 3 passes need 2 votes, 4 need 2, 5 need 3.
int aiReadQuorum(int passCount) { return passCount < 1 ? 1 : (passCount + 1) / 2; }

QString radiographFieldOfView(const QString& typeName, const std::optional<QString>& teeth) {
  QString text = QStringLiteral("Image: ") + typeName + QStringLiteral(" radiograph.");
  if (teeth && !teeth->isEmpty()) text += QStringLiteral(" Teeth in view: ") + *teeth + u'.';
  return text;
}

bool shouldAutoAnalyzeRadiograph(bool aiAvailable, bool autoOn, const QString& source) {
  return aiAvailable && autoOn && source != u"dicom";
}

QCoro::Task<QList<AiFinding>> UnavailableRadiographAiService::analyze(QByteArray, QString, std::optional<QString>) {
  static bool told = false;
  // exchange returns the old value while setting the flag, so only the first call logs.
  if (!std::exchange(told, true))
    AppLogger::info(QStringLiteral("RadiographAi"), QStringLiteral("no radiograph reading service in this build"));
  throw AiAnalysisException(AiErrorKind::notConfigured, QStringLiteral("AI reading is not available yet"));
  // Never reached, but it makes this function a coroutine: the exception is kept in the task and
  // reaches the caller on co_await.
  co_return {};
}

}  // namespace qiv
