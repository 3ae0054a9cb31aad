#pragma once

#include "domain/entities/prescription.h"
#include "uikit/lists/card_list.h"
#include "uikit/lists/record_list_model.h"

#include <QHash>
#include <memory>

namespace qiv {

class WrappedLines;

// What a prescription's card says: the day and "Doctor: …", "Signed" or
// "Draft" with the signing day and who signed it (a draft: who wrote it), each medication's name and
// its dose line, and the notes.
struct RxCardTexts {
  struct Line {
    QString name;
    QString detail;
  };
  QString date;
  QString doctor;
  bool signedRx = false;
  QString status;
  QString meta;
  QList<Line> lines;
  QString notes;
};
// The name and dose line of each medication already worked out, by its
// fields: a patient's scripts repeat the same few lines.
using RxLineMemo = QHash<QString, RxCardTexts::Line>;
RxCardTexts rxCardTexts(const Prescription& prescription, const std::optional<QString>& staffBy, bool fa,
                        RxLineMemo* memo = nullptr);

// The actions a card offers, in their order on the card.
enum class RxCardAction { print, edit, remove, sign };
// Their names in the page's interface ("print", "edit", "delete", "sign").
QString rxCardActionName(RxCardAction action);

// One prescription as its card shows it.
struct RxTile {
  Prescription prescription;
  std::optional<QString> staffBy;
  // A draft the member may edit and delete, or sign.
  bool mayWrite = false;
  bool maySign = false;
  bool fa = false;
  // Its PDF is being made: Print shows the spinner.
  bool printing = false;
  // Its photos or the warnings acknowledged at signing stand under the notes, in a widget of their own.
  bool extras = false;
  // Shared by the tiles of one list in one language (not part of what the card shows).
  std::shared_ptr<RxLineMemo> memo;

  RxTile() = default;
  RxTile(Prescription prescription, std::optional<QString> staffBy, bool mayWrite, bool maySign, bool fa, bool printing,
         bool extras, std::shared_ptr<RxLineMemo> memo);
  const RxCardTexts& texts() const {
    return texts_.get([this] { return rxCardTexts(prescription, staffBy, fa, memo.get()); });
  }
  QList<RxCardAction> actions() const;
  // A tap on the card opens the draft in the editor.
  bool opensEditor() const;

  friend bool operator==(const RxTile& a, const RxTile& b) {
    return a.prescription == b.prescription && a.staffBy == b.staffBy && a.mayWrite == b.mayWrite &&
           a.maySign == b.maySign && a.fa == b.fa && a.printing == b.printing && a.extras == b.extras;
  }

 private:
  CardTexts<RxCardTexts> texts_;
};

// Paints a patient's prescriptions as one column of cards as tall as their
// content: the day and doctor, the status chip and its line, a divider, a
// receipt mark and the name and dose line of each medication, the notes, the
// room for the widget of photos and acknowledged warnings (an index widget
// of the view, placed by updateEditorGeometry), and the actions laid from the
// card's end edge, breaking onto another row where the card is too narrow.
class RxCardDelegate : public CardListDelegate {
  Q_OBJECT
 public:
  // Half the space between two cards, above and below each card.
  static constexpr int kHalfGap = 6;

  RxCardDelegate(RecordListModel<RxTile>* model, QObject* parent);
  ~RxCardDelegate() override;

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const override;
  QRect cardIn(const QModelIndex& index, const QRect& cell) const override;
  // The actions offered, named as rxCardActionName names them.
  QList<CardButton> buttonsOf(const QModelIndex& index, const QRect& cell,
                              const QAbstractItemView* view) const override;
  bool opensOnTap(const QModelIndex& index) const override;

  static QRect cardRect(const QRect& cell);
  // Where the spinner turns, in degrees.
  void setTurn(double degrees) { turn_ = degrees; }

 private:
  struct Fonts;
  struct Layout;
  // Where every part of the card stands, at the card's width.
  Layout layoutOf(const QModelIndex& index, int cardWidth, const QAbstractItemView* view) const;
  int linesOf(WrappedLines& measure, const QString& text, int width) const;
  // The height of a card's own widget (its photos, the acknowledged
  // warnings) at a width, measured once until its layout changes.
  int extrasHeight(const QWidget* extras, int width) const;

  RecordListModel<RxTile>* model_;
  // The card list asks every row's height on each paint, at the row's width
  // and at the card's. Measuring a rich-text label sets its text width, which
  // repaints the label, which repaints the list under it: asked each time,
  // the list repainted itself without end.
  mutable QHash<const QWidget*, QHash<int, int>> extrasHeights_;
  double turn_ = 0;
  ThemeFonts<Fonts> fonts_;
};

}  // namespace qiv
