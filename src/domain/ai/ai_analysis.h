#pragma once

// The consult generator: a Persian prompt built from a case's clinical facts
// and the consult's instructions, sent with the case's images to a model
// through the clinic's backend; the answer is the model's text. Every
// failure is an AiAnalysisException.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

namespace qiv {

struct PathologyConsultFacts {
  std::optional<QString> reason, age, sex, medicalHistory, medications, allergiesAndAlerts, existingWork,
      activeFindings, chartComplaint, plannedTreatments, additionalInfo;
  QList<QByteArray> images;
  std::optional<QStringList> imageLabels;  // one per image
};

struct EtiologyConsultFacts {
  QString chiefComplaint;
  std::optional<QString> age, sex, onset, duration, severity, character, existingWork, activeFindings,
      chartComplaintIfDifferent, plannedTreatments, medicalHistory, medications, allergiesAndAlerts, notes;
  QList<QByteArray> images;
};

// The prompts as sent. `universal`: the clinic numbers teeth 1-32 / A-T, else FDI.
QString pathologyPrompt(const PathologyConsultFacts& c, bool universal);
QString etiologyPrompt(const EtiologyConsultFacts& c, bool universal);
// The line that tells the model which tooth numbering the prompt uses.
QString toothNumberingLine(bool universal);

class AiAnalysisDatasource {
 public:
  virtual ~AiAnalysisDatasource() = default;
  // The model's answer, trimmed and never empty.
  virtual QCoro::Task<QString> analyzePathology(PathologyConsultFacts c) = 0;
  virtual QCoro::Task<QString> analyzeEtiology(EtiologyConsultFacts c) = 0;
};

// The hosted model client's settings of the clinical-note scribe. The app
// ships no model key (the region's placeholder stands in, RegionConfig), and
// every model call goes through the clinic's backend under the member's session.
struct ClinicalScribeService {
  QString apiKey;
  QString model = QStringLiteral("gemini-3.5-flash");
  double temperature = 0.3;
  QString responseMimeType = QStringLiteral("application/json");
};

}  // namespace qiv
