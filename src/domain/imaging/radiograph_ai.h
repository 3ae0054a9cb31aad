#pragma once

// Reading a film with a hosted model: what the radiology screens ask of it,
// the findings it answers, and how its failures are told apart. Until a
// reading service is registered, the absent one says it is not available
// and reads nothing.

#include "core/utils/json.h"
#include "domain/ai/ai_error.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

namespace qiv {

// What a failed automatic reading leaves for the page to show.
struct AiFailure {
  AiErrorKind kind = AiErrorKind::unknown;
  QString message;
  friend bool operator==(const AiFailure&, const AiFailure&) = default;
};

// A box as fractions of the film sent.
struct AiBox {
  double x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const AiBox&, const AiBox&) = default;
};

struct AiFinding {
  int tooth = 0;
  QString condition;
  QString surface;
  std::optional<double> confidence;  // 0..1; none when the model gave none
  std::optional<QString> severity;
  QString note;
  std::optional<AiBox> box;
  int votes = 0;
  int passes = 0;
  friend bool operator==(const AiFinding&, const AiFinding&) = default;
};

// {"findings": [...]}, as a film row keeps it.
QString encodeAiFindings(const QList<AiFinding>& findings);

// The votes a finding needs: half the passes, rounded up; 1 below one pass.
int aiReadQuorum(int passCount);

// "Image: <type> radiograph." and, with teeth, " Teeth in view: <teeth>.".
QString radiographFieldOfView(const QString& typeName, const std::optional<QString>& teeth);

// A new film is read by itself only when reading is available, the user
// switched it on, and the film is not a DICOM object (its own software reads those).
bool shouldAutoAnalyzeRadiograph(bool aiAvailable, bool autoOn, const QString& source);

class RadiographAiService {
 public:
  virtual ~RadiographAiService() = default;
  // True only when a real reading service is configured.
  virtual bool isAvailable() const = 0;
  // The film's findings; `language` none or "Persian". Fails with
  // AiAnalysisException, kind notConfigured when nothing can read.
  virtual QCoro::Task<QList<AiFinding>> analyze(QByteArray imageBytes, QString context,
                                                std::optional<QString> language) = 0;
};

// No reading service in this build yet: not available, and reading fails as
// not configured (said once in the log).
class UnavailableRadiographAiService final : public RadiographAiService {
 public:
  bool isAvailable() const override { return false; }
  QCoro::Task<QList<AiFinding>> analyze(QByteArray imageBytes, QString context,
                                        std::optional<QString> language) override;
};

}  // namespace qiv
