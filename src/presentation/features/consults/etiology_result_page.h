#pragma once

// One etiology consult: the patient and when, the chief complaint and the
// report in a card; "Copy" puts the report on the clipboard as text. It
// reads the case once, when it is built.

#include "domain/entities/consult_case.h"
#include "presentation/features/consults/consult_report_views.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>
#include <optional>

class QVBoxLayout;

namespace qiv {

class EmptyState;
class EtiologyRepository;
class OrvaneButton;
class PatientRepository;

struct EtiologyResultData {
  EtiologyCase consult;
  std::optional<QString> patientName;
};
QCoro::Task<std::optional<EtiologyResultData>> loadEtiologyResult(EtiologyRepository& cases,
                                                                  PatientRepository& patients, QString caseId);

class EtiologyResultDetailPage : public QWidget {
  Q_OBJECT
 public:
  EtiologyResultDetailPage(QString caseId, EtiologyRepository* cases, PatientRepository* patients,
                           QWidget* parent = nullptr);
  ~EtiologyResultDetailPage() override;

  bool isLoaded() const { return loaded_; }
  const std::optional<EtiologyResultData>& data() const { return data_; }
  OrvaneButton* copyButton() const { return copy_; }
  EmptyState* notFound() const { return frame_.notFound; }
  void copyReport();

 Q_SIGNALS:
  void loadFinished();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  QCoro::Task<> load();
  void render();

  QString caseId_;
  EtiologyRepository* cases_;
  PatientRepository* patients_;
  bool loaded_ = false;
  std::optional<EtiologyResultData> data_;
  ConsultResultFrame frame_;
  OrvaneButton* copy_ = nullptr;
  QWidget* content_ = nullptr;
  QVBoxLayout* contentLayout_ = nullptr;
};

}  // namespace qiv
