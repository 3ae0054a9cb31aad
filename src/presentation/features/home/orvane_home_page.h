#pragma once

#include "core/utils/value_watch.h"
#include "domain/entities/inventory_item.h"
#include "domain/entities/patient.h"
#include "domain/home/home_persona.h"
#include "presentation/features/home/orvane_home_view.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QStackedWidget;

namespace qiv {

class Access;
class ClinicSession;
class LabBenchHome;
class OrvaneHomeCubit;
class Router;

struct OrvaneHomePageServices {
  // The signed-in member's home, asked again when the member changes.
  std::function<HomePersona()> persona;
  // A new state holder of the dashboard; the page owns and closes it.
  std::function<std::unique_ptr<OrvaneHomeCubit>()> makeCubit;
  // The route check and the money rule; navigate (a push), book and open
  // palette default to the page's own, the retry is the page's.
  OrvaneHomeActions actions;
  // The signed-in member's display name (possibly empty).
  std::function<QString()> userName;
  // The router of the page's view when none is given.
  Router* router = nullptr;
  Access* access = nullptr;
  ClinicSession* session = nullptr;
  // The lab bench's live cases and patient names; none: its cases are not available yet.
  std::function<std::unique_ptr<ValueWatch<QList<LabCase>>>()> watchLabCases;
  std::function<std::unique_ptr<ValueWatch<QList<Patient>>>()> watchPatients;
  // The "Getting started" card of the dashboard; none: the home has no checklist.
  std::function<QWidget*()> makeChecklist;
};

// The page of "/home", where every member lands after signing in: the lab
// bench for lab members, the clinic dashboard for everyone else (what each
// sees follows their rights). It tells the dashboard's state holder when
// the home is hidden under another page or shown again, and picks the wide
// or the narrow form by the window's width.
class OrvaneHomePage : public QWidget {
  Q_OBJECT
 public:
  explicit OrvaneHomePage(OrvaneHomePageServices services, QWidget* parent = nullptr);
  ~OrvaneHomePage() override;

  OrvaneHomeCubit* cubit() const { return cubit_.get(); }
  OrvaneHomeView* view() const { return view_; }
  LabBenchHome* labBench() const { return lab_; }
  bool showsLabBench() const;
  bool showsLoading() const;
  bool showsError() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void chooseHome();
  void showState(const OrvaneHomeState& state);
  void followRoute();
  void retitle();
  Router* router();
  void navigate(const QString& route);
  void book();
  void openPalette();
  void fitForm();

  OrvaneHomePageServices services_;
  std::optional<HomePersona> shown_;
  QPointer<Router> router_;
  std::unique_ptr<OrvaneHomeCubit> cubit_;
  QStackedWidget* stack_;
  QWidget* loading_;
  QWidget* error_;
  OrvaneHomeView* view_;
  LabBenchHome* lab_;
};

}  // namespace qiv
