#pragma once

// "/ai": what the app can do with AI, in one place, as cards that lead to
// each tool. A tool is shown when its switch is on and the member may open
// its route; the patient tools lead to the patient picker first. The
// clinic's consult histories stand under the tools for a member who may open
// them.

#include "domain/ai/ai_availability.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace qiv {

class Access;
class AiComingSoonPanel;
class ThemedLabel;

// One tool rule: its route and the switch it needs (none: no AI switch).
struct AiHubToolRule {
  QString route;
  std::optional<AiTool> tool;
};
// In order: radiograph, scribe, pathology, etiology, reactivation.
const QList<AiHubToolRule>& aiHubToolRules();

struct AiHubDeps {
  // Whether the member may open the route; none: every route.
  std::function<bool(const QString&)> allowsLocation;
  // The member's rights, followed: the hub is built again when they may have changed.
  Access* access = nullptr;
};

class AiHubPage : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxWidth = 1080;
  explicit AiHubPage(AiHubDeps deps, QWidget* parent = nullptr);

  // The routes of the rules open to the member, in rule order.
  QStringList visibleToolRoutes() const;
  // The routes of the cards shown, in order.
  QStringList shownCardRoutes() const { return shownRoutes_; }
  QWidget* card(const QString& route) const;
  QWidget* patientSection() const { return patientSection_; }
  QWidget* clinicSection() const { return clinicSection_; }
  // The consult histories' section, and the routes of its cards in order.
  QWidget* consultSection() const { return consultSection_; }
  QStringList shownConsultRoutes() const { return consultRoutes_; }
  AiComingSoonPanel* comingSoon() const { return panel_; }
  QString introText() const;
  // Pushes the tool's route over the hub, so that Back returns here.
  void openTool(const QString& route);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void rebuild();
  AiHubDeps deps_;
  QVBoxLayout* column_ = nullptr;
  ThemedLabel* intro_ = nullptr;
  AiComingSoonPanel* panel_ = nullptr;
  QWidget* patientSection_ = nullptr;
  QWidget* clinicSection_ = nullptr;
  QWidget* consultSection_ = nullptr;
  QStringList shownRoutes_;
  QStringList consultRoutes_;
};

}  // namespace qiv
