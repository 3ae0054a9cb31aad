#pragma once

// Page 2 of the wrap-up: what follows the visit, ending in signing. The
// code-check warnings (a red one blocks signing until fixed or knowingly
// continued with a reason), the writes signing makes into the clinic's other
// records, next steps, what the next interview must ask, care instructions
// with the patient's care sheet, follow-ups and the next recall, the visit
// digest, and the Sign section; on a signed record when it was signed.

#include "domain/entities/clinical_entry.h"
#include "presentation/features/visit_wrapup/elements/wrapup_screen.h"

#include <QScrollArea>
#include <functional>

class QVBoxLayout;

namespace qiv {

class OrvaneButton;
class WrapupStaleBanner;
struct SyncItem;
struct VisitWrapupState;
struct WrapupWarning;

QString warningActionLabel(const QString& code, bool fa);
// The route that fixes a red warning's cause; none for a yellow one.
std::optional<QString> warningFixLocation(const WrapupWarning& warning, const QString& patientId);
// The line under a sync item: tooth, fee ("No fee set" for none or 0).
QString syncDetailLine(const SyncItem& item, bool fa);
QString wrapupSignSummary(int ticked, int asks, int proposed, const QString& outcome, bool fa);

class WrapupPlanPage : public QScrollArea {
  Q_OBJECT

 public:
  WrapupPlanPage(WrapupScreenDeps deps, std::function<void()> onSign, QWidget* parent = nullptr);

  void setHeader(QWidget* header);
  void setState(const VisitWrapupState& state, bool locked, bool canSign, bool canAmend);
  QWidget* content() const { return content_; }
  OrvaneButton* signButton() const { return sign_; }
  // Opens the screen that fixes a red warning, then reads the facts again.
  QCoro::Task<> openWarningFix(WrapupWarning warning, QString patientId);
  QCoro::Task<> presentCareSheet();
  // A note between visits about this signed visit; a failure is shown on the page.
  QCoro::Task<> openBetweenVisits();

 private:
  void build(const VisitWrapupState& state);
  QWidget* warningTile(const WrapupWarning& warning, const VisitWrapupState& state);
  QWidget* rowsSection(const QString& title, EntrySection section, const QList<ClinicalEntry>& rows,
                       const VisitWrapupState& state, QWidget* extra);

  WrapupScreenDeps deps_;
  std::function<void()> onSign_;
  bool locked_ = false;
  bool canSign_ = false;
  bool canAmend_ = false;
  // Whether the clinic's template lines are unfolded, kept across rebuilds.
  bool templateCareOpen_ = false;
  bool fa_ = false;
  QWidget* column_;
  QVBoxLayout* columnLayout_;
  WrapupStaleBanner* stale_;
  QWidget* content_ = nullptr;
  OrvaneButton* sign_ = nullptr;
  QString signature_;
};

}  // namespace qiv
