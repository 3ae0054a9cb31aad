#pragma once

// One pathology consult: the report, the patient's other cases, and beside
// them the patient, the notes, the AI notice and the pictures. Its menu
// copies the report or the impression and exports the PDF. It reads the case
// once, when it is built.

#include "domain/entities/consult_case.h"
#include "presentation/features/consults/consult_report_views.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QToolButton;
class QVBoxLayout;

namespace qiv {

class EmptyState;
class PathologyRepository;
class PatientRepository;
class PdfDocument;

// What the page shows of a case: none when no live case has the id.
struct PathologyResultData {
  PathologyCase consult;
  std::optional<QString> patientName;
  QList<PathologyCase> others;  // the patient's other live cases, newest first
};
QCoro::Task<std::optional<PathologyResultData>> loadPathologyResult(PathologyRepository& cases,
                                                                    PatientRepository& patients, QString caseId);

// The menu's items, in order; copyImpression only for a structured report
// with an impression.
enum class PathologyResultAction { copyFull, copyImpression, exportPdf };
QList<PathologyResultAction> pathologyResultActions(const PathologyCase& consult);

struct PathologyResultDeps {
  PathologyRepository* cases = nullptr;
  PatientRepository* patients = nullptr;
  // Builds, saves and opens the document under the file stem; the path saved.
  std::function<QCoro::Task<QString>(std::function<QCoro::Task<std::shared_ptr<PdfDocument>>()> build,
                                     QString fileStem)>
      presentPdf;
};

class PathologyResultDetailPage : public QWidget {
  Q_OBJECT
 public:
  PathologyResultDetailPage(QString caseId, PathologyResultDeps deps, QWidget* parent = nullptr);
  ~PathologyResultDetailPage() override;

  bool isLoaded() const { return loaded_; }
  const std::optional<PathologyResultData>& data() const { return data_; }
  QToolButton* moreButton() const { return more_; }
  EmptyState* notFound() const { return frame_.notFound; }
  // The menu's items as shown now.
  QList<PathologyResultAction> menuActions() const;
  void run(PathologyResultAction action);
  // The document in the screen's language; the path saved, empty when it failed.
  QCoro::Task<QString> exportPdf();
  bool exporting() const { return exporting_; }

 Q_SIGNALS:
  void loadFinished();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  QCoro::Task<> load();
  void render();
  void showMenu();
  void open(const QString& caseId);

  QString caseId_;
  PathologyResultDeps deps_;
  bool loaded_ = false;
  bool exporting_ = false;
  std::optional<PathologyResultData> data_;
  ConsultResultFrame frame_;
  QToolButton* more_ = nullptr;
  QWidget* content_ = nullptr;
  QVBoxLayout* contentLayout_ = nullptr;
};

}  // namespace qiv
