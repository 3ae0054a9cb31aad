#pragma once

// The worklist behind the today page's "Insurance expiring" pill: coverages
// that ran out while someone they cover has a visit coming, or run out within
// 30 days, each leading to the holder's insurance page. It loads once per
// opening and does not follow later changes.

#include "data/analytics/operations_rows.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace qiv {

class GlassSheet;
class ThemedLabel;

struct InsuranceExpiringSheetDeps {
  // The worklist at an instant.
  std::function<QCoro::Task<QList<ExpiringCoverage>>(DateTime now)> list;
  std::function<DateTime()> now;
  // Opens the holder's insurance page (the sheet is closed first).
  std::function<void(const QString& patientId)> openPatient;
};

class InsuranceExpiringSheet : public QWidget {
  Q_OBJECT
 public:
  InsuranceExpiringSheet(InsuranceExpiringSheetDeps deps, GlassSheet* sheet, QWidget* parent = nullptr);

  // "loading", "error", "empty" or "list".
  QString shown() const { return shown_; }
  const QList<ExpiringCoverage>& rows() const { return rows_; }
  QList<QWidget*> cards() const { return cards_; }
  QString cardText(int index) const;
  void openRow(int index);

  // The household line of a family policy: the names isolated, each in its own direction.
  static QString familyLine(const QStringList& names, bool fa);
  // The payer, and "Valid until <date>" for a coverage not yet run out.
  static QString subtitle(const ExpiringCoverage& row, bool fa);

 Q_SIGNALS:
  void loaded();

 private:
  QCoro::Task<> load();
  void showRows();

  InsuranceExpiringSheetDeps deps_;
  GlassSheet* sheet_;
  QVBoxLayout* body_;
  QList<ExpiringCoverage> rows_;
  QList<QWidget*> cards_;
  QString shown_ = QStringLiteral("loading");
  QWidget* progress_ = nullptr;
};

// Opens the sheet over `parent`; resolves when it closes.
QCoro::Task<> showInsuranceExpiringSheet(QWidget* parent, InsuranceExpiringSheetDeps deps);

}  // namespace qiv
