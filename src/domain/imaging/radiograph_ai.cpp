#include "domain/imaging/radiograph_ai.h"

#include "core/utils/app_logger.h"

namespace qiv {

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
