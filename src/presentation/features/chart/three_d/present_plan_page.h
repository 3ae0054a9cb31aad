#pragma once

// The page behind "/patients/:id/present": reads the patient's chart, then
// shows the plan presentation full-page; leaving goes back, or to the
// patient's page when there is nothing to go back to.

#include "domain/entities/patient.h"
#include "presentation/features/chart/three_d/chart_3d_presentation_page.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QStackedLayout;

namespace qiv {

class PatientTitle;

class PatientRepository;

class ErrorView;
class IconButton;

struct PresentPlanDeps {
  std::function<QCoro::Task<std::vector<ClinicalRecord>>(QString patientId)> records;
  // None: the presentation goes without a name.
  std::function<QCoro::Task<std::optional<Patient>>(QString patientId)> patient;
  std::function<ToothNumberingSystem()> numbering;
  // Whose record the page is: its title names them; none names no one.
  PatientRepository* patients = nullptr;
  Chart3DPresentationDeps presentation;
};

class PresentPlanPage : public QWidget {
  Q_OBJECT
 public:
  PresentPlanPage(QString patientId, PresentPlanDeps deps, QWidget* parent = nullptr);

  Chart3DPresentationPage* presentation() const { return presentation_; }
  ErrorView* errorView() const { return error_; }
  bool loading() const { return loading_; }
  void exit();
  // Reads the chart anew (the error panel's Retry).
  QCoro::Task<> load();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void retranslate();

  QString patientId_;
  PresentPlanDeps deps_;
  bool loading_ = false;
  int generation_ = 0;
  QWidget* frame_ = nullptr;
  IconButton* close_ = nullptr;
  QLabel* title_ = nullptr;
  PatientTitle* patientTitle_ = nullptr;
  QLabel* progress_ = nullptr;
  ErrorView* error_ = nullptr;
  QStackedLayout* stack_ = nullptr;
  QPointer<Chart3DPresentationPage> presentation_;
};

}  // namespace qiv
