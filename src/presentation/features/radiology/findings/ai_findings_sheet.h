#pragma once

#include "domain/charting/ai_charting.h"
#include "presentation/features/radiology/viewer/findings_screens.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QVBoxLayout;

namespace qiv {

class ChartWriteRights;
class ClinicalRecordRepository;
class GlassSheet;
class OrvaneButton;
class Permissions;
class ThemedLabel;

struct AiFindingsSheetDeps {
  ClinicalRecordRepository& records;
  ChartWriteRights& rights;
  // Tells when the member's rights change; none: they are read at each render.
  Permissions* permissions = nullptr;
};

// The review of one film's AI findings: each finding with its tick, where
// the patient's chart already stands on it and the status it will be
// charted with; "Add to chart" writes the ticked ones one after another and
// closes the sheet with the ids written. The chart is checked once as the
// sheet opens; the settled findings are unticked when the check ends.
class AiFindingsSheet : public QWidget {
  Q_OBJECT
 public:
  static inline const QString kTag = QStringLiteral("AiFindingsSheet");

  AiFindingsSheet(FindingsReviewRequest request, AiFindingsSheetDeps deps, GlassSheet* sheet,
                  QWidget* parent = nullptr);

  const QList<bool>& selected() const { return selected_; }
  const QStringList& statuses() const { return status_; }
  const QList<std::optional<AiChartCheck>>& checks() const { return checks_; }
  bool checkDone() const { return checkDone_; }
  bool checkFailed() const { return checkFailed_; }
  QCheckBox* tick(int index) const;
  QComboBox* statusMenu(int index) const;
  OrvaneButton* addButton() const { return add_; }
  // Ends when the start-up chart check has.
  QCoro::Task<> checked();

 Q_SIGNALS:
  void checkEnded();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  QCoro::Task<> loadExisting();
  QCoro::Task<> addToChart();
  bool mayChart() const;
  void render();
  void retranslate();

  FindingsReviewRequest request_;
  AiFindingsSheetDeps deps_;
  QPointer<GlassSheet> sheet_;
  QList<bool> selected_;
  QStringList status_;
  QList<std::optional<AiChartCheck>> checks_;
  bool busy_ = false;
  bool checkDone_ = false;
  bool checkFailed_ = false;

  ThemedLabel* title_ = nullptr;
  ThemedLabel* disclaimer_ = nullptr;
  struct Row {
    QCheckBox* tick = nullptr;
    ThemedLabel* title = nullptr;
    ThemedLabel* subtitle = nullptr;
    QComboBox* status = nullptr;
  };
  QList<Row> rows_;
  ThemedLabel* failedNotice_ = nullptr;
  OrvaneButton* add_ = nullptr;
  QWidget* readOnly_ = nullptr;
  QVBoxLayout* column_ = nullptr;
};

// The review as the viewer reaches it: the sheet over the page, and after a
// complete add its notice with Undo on the page; and the patient consult,
// which opens a page of its own (without one, it says it is not here).
class AiFindingsScreens final : public RadiographFindingsScreens {
 public:
  using Deps = std::function<AiFindingsSheetDeps()>;
  using Consult = std::function<void(QWidget* context, FindingsConsultRequest request)>;
  explicit AiFindingsScreens(Deps deps, Consult consult = {}) : deps_(std::move(deps)), consult_(std::move(consult)) {}
  // The viewer renders the film for a consult only when one can open.
  bool isAvailable() const override { return bool(consult_); }
  QCoro::Task<> review(QWidget* context, FindingsReviewRequest request) override;
  void consult(QWidget* context, FindingsConsultRequest request) override;

 private:
  Deps deps_;
  Consult consult_;
};

}  // namespace qiv
