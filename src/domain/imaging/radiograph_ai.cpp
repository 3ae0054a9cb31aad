#include "domain/imaging/radiograph_ai.h"

#include "core/utils/app_logger.h"

namespace qiv {

AiErrorKind classifyAiError(const std::exception& error) {
  if (const auto* known = dynamic_cast<const AiAnalysisException*>(&error)) return known->kind();
  const QString text = errorText(error).toLower();
  const auto has = [&text](const char* word) { return text.contains(QLatin1String(word)); };
  if (has("timed out") || has("timeout")) return AiErrorKind::timeout;
  if (has("offline") || has("network") || has("host not found") || has("connection refused"))
    return AiErrorKind::offline;
  if (has("429") || has("rate limit") || has("quota")) return AiErrorKind::rateLimited;
  if (has("401") || has("403") || has("forbidden") || has("unauthori")) return AiErrorKind::refused;
  if (has("500") || has("502") || has("503") || has("server")) return AiErrorKind::server;
  return AiErrorKind::unknown;
}

QString encodeAiFindings(const QList<AiFinding>& findings) {
  Json list = Json::array();
  for (const AiFinding& f : findings) {
    Json item = {
        {"tooth", f.tooth},    {"condition", f.condition}, {"surface", f.surface}, {"confidence", f.confidence},
        {"severity", nullptr}, {"note", f.note},           {"box", nullptr},       {"votes", f.votes},
        {"passes", f.passes}};
    if (f.severity) item["severity"] = *f.severity;
    if (f.box) item["box"] = {{"x", f.box->x}, {"y", f.box->y}, {"w", f.box->w}, {"h", f.box->h}};
    list.push_back(std::move(item));
  }
  return toJsonText(Json{{"findings", std::move(list)}});
}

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
  if (!std::exchange(told, true))
    AppLogger::info(QStringLiteral("RadiographAi"), QStringLiteral("no radiograph reading service in this build"));
  throw AiAnalysisException(AiErrorKind::notConfigured, QStringLiteral("AI reading is not available yet"));
  co_return {};
}

}  // namespace qiv
