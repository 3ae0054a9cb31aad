#pragma once

#include "domain/entities/form_template.h"
#include "uikit/lists/card_list.h"
#include "uikit/lists/record_list_model.h"

#include <functional>

namespace qiv {

struct PatientFormsState;

// One entry of a patient's forms list: a section's heading, a recommended
// form's card, a draft's or a signed form's card, or the room kept at the
// end for the floating button.
struct PatientFormsTile {
  enum class Kind { heading, suggested, draft, signedForm, end };
  Kind kind = Kind::heading;
  // "heading:<section>", "suggested:<code>", "draft:<id>", "signed:<id>", "end".
  QString key;
  QString title;
  // A heading's line, a recommended form's description, a filled form's
  // status, day and author.
  QString subtitle;
  // A filled form's first answers; empty for none.
  QString summary;
  // "Continue draft" on a recommended form with a draft; empty for the arrow.
  QString chip;
  // A filled form the member may delete.
  bool deletable = false;

  bool isCard() const { return kind == Kind::suggested || kind == Kind::draft || kind == Kind::signedForm; }
  friend bool operator==(const PatientFormsTile&, const PatientFormsTile&) = default;
};

// The list as the page shows it, top to bottom: the suggested section, the
// drafts and the signed forms (each with its heading, only when it has
// rows), then the end's room. Texts in the screen's language; `mayDelete`
// tells whether a form, signed or not, offers its delete button. The filled
// forms' entries are kept while the forms (the same list), the language and
// the staff names are as they were: the suggestions change with the
// templates, consents and intakes, and hundreds of forms' lines need not be
// worked out again for them.
class PatientFormsTiler {
 public:
  QList<PatientFormsTile> tiles(const PatientFormsState& state, QWidget* screen,
                                const std::function<bool(bool isSigned)>& mayDelete);
  // The staff names changed: every line is worked out again.
  void forget();

 private:
  QList<FormSubmission> submissions_;
  QString locale_;
  bool kept_ = false;
  QList<PatientFormsTile> filled_;  // the drafts' and signed forms' headings and entries
};

// Paints the entries: a heading's title and line; a card with its round
// avatar (brand on a recommended form or a signed one, sunken on a draft),
// the title, one or two lines under it each cut with "…", and at the end the
// chip, the forward arrow or the delete button; mirrored right to left.
class PatientFormsDelegate : public CardListDelegate {
  Q_OBJECT
 public:
  // The space under each card.
  static constexpr int kGap = 8;
  // The end's room, so the floating button covers no card.
  static constexpr int kEndRoom = 88;

  PatientFormsDelegate(RecordListModel<PatientFormsTile>* model, QObject* parent);

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;
  // Empty for a heading and the end's room.
  QRect cardIn(const QModelIndex& index, const QRect& cell) const override;
  // A filled form's delete button ("delete") when the member may delete it.
  QList<CardButton> buttonsOf(const QModelIndex& index, const QRect& cell,
                              const QAbstractItemView* view) const override;

  // A card inside its cell, and a filled form's delete button.
  static QRect cardRect(const QRect& cell);
  static QRect deleteRect(const QRect& cell, Qt::LayoutDirection direction);
  // The title and the lines under it as the entry in `cell` shows them.
  QStringList shownTexts(const QModelIndex& index, const QRect& cell, const QWidget* view) const;

 private:
  struct Fonts {
    QFont heading, body, tile, small, chip;
    int headingHeight = 0, bodyHeight = 0, tileHeight = 0, smallHeight = 0;
    explicit Fonts(const OrvaneTheme& theme);
  };
  // The width of the texts beside the avatar and before the end.
  int textWidth(const PatientFormsTile& tile, const QRect& card, const Fonts& f) const;
  int endWidth(const PatientFormsTile& tile, const Fonts& f) const;

  RecordListModel<PatientFormsTile>* model_;
  ThemeFonts<Fonts> fonts_;
};

}  // namespace qiv
