/*
 * Declares the page widget that owns the bloc and deps of one plan view and points to the body
 * drawn from them.
 */
#pragma once

#include "presentation/features/treatment_plan/plan_screen_deps.h"

#include <QPointer>
#include <QWidget>
#include <exception>
#include <memory>

class QStackedLayout;
class QVBoxLayout;

namespace qiv {

class PatientTitle;

class EmptyState;
class OrvaneButton;
class PlanDetailBody;
class ThemedLabel;

// One treatment plan of a patient, with its own plan state holder. Deleting
// the plan here closes the page.
class PlanDetailPage : public QWidget {
  Q_OBJECT
 public:
  PlanDetailPage(QString patientId, QString planId, PlanScreenDeps deps, QWidget* parent = nullptr);
  ~PlanDetailPage() override;

  TreatmentPlanBloc& bloc() const { return *bloc_; }
  // Null until the plan has been found in a loaded state, and again once it is no longer in the
  // list.
  PlanDetailBody* body() const;
  EmptyState* missingState() const { return missing_; }
  bool showsMissing() const;
  bool showsProgress() const;
  QString errorText() const;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void render();
  void leave();
  bool fa() const;

  QString patientId_;
  QString planId_;
  // Declared before bloc_, which is built from it in the constructor. The body keeps a reference
  // to it, so it must outlive the body.
  PlanScreenDeps deps_;
  std::unique_ptr<TreatmentPlanBloc> bloc_;
  std::exception_ptr spoken_;
  OrvaneButton* back_;
  ThemedLabel* title_;
  PatientTitle* patientTitle_ = nullptr;
  QStackedLayout* stack_;
  QWidget* progress_;
  ThemedLabel* error_;
  EmptyState* missing_;
  QWidget* column_;
  QVBoxLayout* columnLayout_;
  QPointer<PlanDetailBody> body_;
};

}  // namespace qiv
