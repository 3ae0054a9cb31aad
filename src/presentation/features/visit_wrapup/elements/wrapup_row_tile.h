#pragma once

// One clinical entry of the visit record under wrap-up, wherever the pages
// list rows: what it says, its kind, where it came from and how far it can
// be trusted, and whether it is proposed, confirmed, struck, corrected or
// voided. From it the dentist confirms a proposed row, sets a procedure's
// progress and opens the sheet to edit, remove, restore, move or amend it;
// every change goes through the page's state holder.

#include "domain/entities/clinical_entry.h"
#include "domain/entities/visit_record.h"
#include "domain/entities/visit_wrapup_run.h"
#include "presentation/features/visit_wrapup/elements/wrapup_screen.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>
#include <QWidget>
#include <optional>

class QHBoxLayout;
class QVBoxLayout;

namespace qiv {

class OrvaneButton;
class ThemedLabel;
struct VisitWrapupState;

// What the tile shows and offers for one row, worked out from the row and
// the state alone.
struct RowTileLook {
  enum class Border { plain, proposed, incident };
  enum class Action { confirm, edit, strike, move, correction, voided };

  QString kind;
  QString marker;   // "corrected" or "void" when superseded
  QString caption;  // the head's caption, when the source is not only in the tooltip
  bool confirmIcon = false;
  bool struck = false;
  QStringList details;  // the tooltip's lines
  QString detailLine;
  bool showProgress = false;
  QString reasons;
  bool tappable = false;
  Border border = Border::plain;
  QList<Action> actions;
  QString editLabel;
  QString strikeLabel;
  std::optional<QString> plainSource;
};

struct RowTileContext {
  bool readOnly = false;
  bool signedRecordAmendable = false;  // the review page on a signed record, the member may sign
  QList<RunWarning> reasons;
  bool fa = false;
  QString author;      // the addendum's author as shown, or empty
  QString createdDay;  // the addendum's day as shown, or empty
};

RowTileLook rowTileLook(const ClinicalEntry& row, const VisitWrapupState& state, const RowTileContext& context);
// The source label of a row shown as "Recorded from"; none for addenda,
// colleagues' notes and rows that ask for a second look.
std::optional<QString> plainSourceOf(const ClinicalEntry& row, const VisitWrapupState& state, bool fa);
// The analysis's reasons about a row, as one line; empty when none is known.
QString rowReasonsText(const QList<RunWarning>& reasons, bool fa);

class WrapupRowTile : public QWidget {
  Q_OBJECT

 public:
  WrapupRowTile(WrapupScreenDeps deps, QWidget* parent = nullptr);

  void setRow(const ClinicalEntry& row, const VisitWrapupState& state, bool readOnly, bool signedRecord = false,
              QList<RunWarning> reasons = {});
  const ClinicalEntry& row() const { return row_; }
  const RowTileLook& look() const { return look_; }

  OrvaneButton* confirmButton() const { return confirm_; }
  OrvaneButton* progressChip(const QString& code) const;
  ThemedLabel* textLabel() const { return text_; }

  // The action sheet, as a tap opens it; and one action taken.
  QCoro::Task<> openSheet();
  QCoro::Task<> act(RowTileLook::Action action);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void render();
  QCoro::Task<> moveSheet();

  WrapupScreenDeps deps_;
  ClinicalEntry row_;
  RowTileLook look_;
  QList<DraftProblem> problems_;
  ThemedLabel* kind_;
  ThemedLabel* marker_;
  ThemedLabel* caption_;
  OrvaneButton* confirm_;
  ThemedLabel* text_;
  ThemedLabel* detail_;
  QWidget* chips_;
  QList<OrvaneButton*> progress_;
  ThemedLabel* why_;
  ThemedLabel* reasons_;
};

}  // namespace qiv
