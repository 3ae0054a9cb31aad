#pragma once

#include "presentation/features/patient_profile/profile_cards.h"
#include "presentation/features/patient_profile/profile_sources.h"
#include "presentation/features/patient_profile/profile_state.h"
#include "presentation/features/patient_profile/safety_strip.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>

class QAbstractButton;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace qiv {

class Access;
class AsyncIconButton;
class IconButton;
class DetailHeader;
class DirectedText;
class EmptyState;
class OrvaneButton;
class PatientAlertRepository;
class PatientRepository;
class PatientTagRepository;
class Permissions;

// What the profile page needs from the app.
struct PatientProfileDeps {
  PatientRepository* patients = nullptr;
  PatientAlertRepository* alerts = nullptr;
  PatientTagRepository* tags = nullptr;  // none: no tags section
  Access* access = nullptr;              // none: every tile and link
  ProfileSources sources;
  ProfileLinks links;
  // The live safety picture the strip follows; none: the alerts alone.
  const PatientSafetyStreams* safetyPictures = nullptr;
  // Writes the patient summary PDF; none: no export action.
  std::function<QCoro::Task<>(Patient patient, bool fa)> exportSummary;
  std::function<DateTime()> now;
  // "by you" or "by " and the member who opened the file; none: no such line.
  std::function<std::optional<QString>(QWidget* screen, const std::optional<QString>& userId)> staffBy;
  // The banner of the patient's open follow-ups; none: no banner.
  std::function<QWidget*(const QString& patientId, QWidget* parent)> followUpsBanner;
};

// The page of one patient ("/patients/:id"): the patient followed live, a
// context pane (header, today's visit, figures, medical alerts, tags) and an
// actions pane leading to every per-patient feature. On its own route it has
// the frame of a pushed page (Back, the title, its actions); `embedded` in
// the patient list's detail pane, a slim bar instead: the title on one line,
// cut with an ellipsis, the actions at its end and a line below it.
class PatientProfilePage : public QWidget {
  Q_OBJECT
 public:
  // The stagger and length of the context pane's entrance, region by region.
  static constexpr int kFadeStaggerMs = 70;
  static constexpr int kFadeMs = 300;

  PatientProfilePage(QString patientId, PatientProfileDeps deps, bool embedded = false, QWidget* parent = nullptr);

  PatientDetailBloc* bloc() const { return bloc_; }
  bool embedded() const { return embedded_; }
  QString title() const { return titleText_; }
  // The bar above the body: the route's frame, or the embedded one.
  QWidget* bar() const { return bar_; }
  // Back of the route's frame; none when embedded.
  QAbstractButton* backButton() const;
  // The regions of the context pane in the order they come in.
  QList<QWidget*> contextRegions() const { return regions_; }
  ProfileHeader* header() const { return header_; }
  SummaryBand* summaryBand() const { return band_; }
  TodaysVisitCard* visitCard() const { return visitCard_; }
  PatientSafetyStrip* safetyStrip() const { return strip_; }
  ProfileFiguresBloc* figures() const { return figures_; }
  EmptyState* notFoundView() const { return notFound_; }
  IconButton* editButton() const { return edit_; }
  AsyncIconButton* exportButton() const { return export_; }
  QWidget* actionsPane() const { return actions_; }
  QWidget* contextPane() const { return context_; }
  // Whether the panes stand side by side.
  bool sideBySide() const;
  QList<QWidget*> actionTiles() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void render(const PatientDetailState& state);
  void buildDashboard(const Patient& patient);
  void buildActions(const Patient& patient);
  void arrange();
  void setTitle(const QString& title, bool isName);
  void retranslate();
  std::optional<QString> openedBy() const;
  bool can(int capability) const;

  QString patientId_;
  PatientProfileDeps deps_;
  bool embedded_;
  bool isFa_ = false;
  PatientDetailBloc* bloc_;
  QString titleText_;
  QWidget* bar_;
  DetailHeader* routeHeader_ = nullptr;
  DirectedText* shellTitle_ = nullptr;
  IconButton* edit_;
  AsyncIconButton* export_ = nullptr;
  QStackedWidget* stack_;
  QWidget* loading_;
  EmptyState* notFound_;
  QWidget* dashboard_ = nullptr;
  QWidget* context_ = nullptr;
  QWidget* actions_ = nullptr;
  QVBoxLayout* actionsColumn_ = nullptr;
  QScrollArea* single_ = nullptr;
  QWidget* split_ = nullptr;
  ProfileHeader* header_ = nullptr;
  SummaryBand* band_ = nullptr;
  TodaysVisitCard* visitCard_ = nullptr;
  PatientSafetyStrip* strip_ = nullptr;
  ProfileFiguresBloc* figures_ = nullptr;
  QList<QWidget*> regions_;
  std::optional<Patient> patient_;
  int sideBySideWidth_ = -1;
};

}  // namespace qiv
