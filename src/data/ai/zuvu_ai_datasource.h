#pragma once

// The consult generator over the AI proxy: the consult's Persian prompt and
// the case's images, one call each.

#include "domain/ai/ai_analysis.h"

#include <functional>

namespace qiv {

class AiProxyClient;

class ZuvuAiDatasource final : public AiAnalysisDatasource {
 public:
  // `universalNumbering` reads the clinic's tooth numbering at each call.
  ZuvuAiDatasource(AiProxyClient& proxy, std::function<bool()> universalNumbering);

  QCoro::Task<QString> analyzePathology(PathologyConsultFacts c) override;
  QCoro::Task<QString> analyzeEtiology(EtiologyConsultFacts c) override;

 private:
  AiProxyClient& proxy_;
  std::function<bool()> universal_;
};

}  // namespace qiv
