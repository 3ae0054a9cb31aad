/*
 * Turns a patient's forms into one flat run of tiles and draws them without a widget per row. The
 * tiler lists headings, recommended forms, drafts and signed forms, and keeps the filled forms'
 * tiles between calls because their summaries are costly to make. The delegate looks a tile up by
 * its row, then measures it, paints it and answers for its button and tooltip. Measuring and
 * painting repeat the same sums from shared constants and font heights, so a change of spacing
 * must be made in both. Positions are worked out from left to right and mirrored last.
 */
#include "presentation/features/forms/patient_forms_rows.h"

#include "core/utils/app_date.h"
#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"
#include "domain/forms/form_answer_format.h"
#include "domain/forms/patient_forms.h"
#include "presentation/features/clinical_notes/detail_header.h"
#include "presentation/features/forms/patient_forms_cubit.h"
#include "presentation/shared/records/staff_names_scope.h"
#include "uikit/fields/text_direction.h"
#include "uikit/icons/app_icon.h"
#include "uikit/lists/card_paint.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace qiv {

namespace {

constexpr int kFormsHeadingTop = 20;  // above a section's heading, below the one before
constexpr int kFormsPadX = 16;
constexpr int kFormsPadY = 12;
constexpr int kFormsAvatar = 36;
constexpr int kFormsRadius = 16;
constexpr int kFormsLineGap = 2;
constexpr int kFormsChipHeight = 24;
// Side of the square that takes the press. The icon is painted 10 inside each edge, so it is 20
// wide.
constexpr int kFormsDelete = 40;
constexpr int kFormsArrow = 20;

// The key is built from the fixed section name, not the title, so a heading keeps its identity
// when the language changes.
PatientFormsTile formsHeading(const QString& section, QString title, QString line = {}) {
  PatientFormsTile t;
  t.kind = PatientFormsTile::Kind::heading;
  t.key = QStringLiteral("heading:") + section;
  t.title = std::move(title);
  t.subtitle = std::move(line);
  return t;
}

}  // namespace

// Makes the next tiles() call build the filled forms again. It is needed when something outside
// the submissions and the locale has changed, such as a staff name. Clearing submissions_ also
// lets go of the list it shares with the state.
void PatientFormsTiler::forget() {
  kept_ = false;
  filled_.clear();
  submissions_.clear();
}

// The recommended cards and the delete rights are worked out on every call; the drafts and signed
// forms only when the check on the kept tiles fails.
QList<PatientFormsTile> PatientFormsTiler::tiles(const PatientFormsState& state, QWidget* screen,
                                                 const std::function<bool(bool isSigned)>& mayDelete) {
  const bool fa = AppDate::isFa(screen);
  QList<PatientFormsTile> tiles;
  // Taken once into a local because the state computes it anew at each call.
  const QList<FormTemplate> outstanding = state.outstanding();
  if (!outstanding.isEmpty()) {
    tiles << formsHeading(
        QStringLiteral("suggested"), pickText(fa, u"Suggested for this patient", u"پیشنهاد برای این بیمار"),
        pickText(fa, u"Recommended forms this patient hasn't signed yet.",
                 u"فرم‌های پیشنهادی که این بیمار هنوز امضا نکرده است."));
    for (const FormTemplate& tpl : outstanding) {
      PatientFormsTile t;
      t.kind = PatientFormsTile::Kind::suggested;
      t.key = QStringLiteral("suggested:") + tpl.code;
      t.title = fa ? tpl.titleFa : tpl.titleEn;
      t.subtitle = fa ? tpl.descriptionFa : tpl.descriptionEn;
      // Only whether a draft exists matters here. Without one the chip stays empty, and the
      // delegate draws an arrow in its place.
      if (latestDraftFor(tpl.code, state.submissions))
        t.chip = pickText(fa, u"Continue draft", u"ادامهٔ پیش‌نویس");
      tiles << t;
    }
  }
  const QString locale = screen ? screen->locale().name() : QString();
  // Compares list buffers, not contents, so it costs the same for hundreds of forms. It can be
  // relied on because submissions_ keeps the buffer alive: a change to the state's list then goes
  // to a copy. Equal forms delivered in a new list are simply built again. kept_ covers the first
  // call, when two empty lists may already seem shared.
  if (!kept_ || locale != locale_ || !state.submissions.isSharedWith(submissions_) ||
      state.submissions.size() != submissions_.size()) {
    // Formats one answer for the summary, with dates and money written the way the chosen language
    // needs.
    const auto render = [fa](const FormFieldDef& f, const Json& answer) {
      return formatFormAnswer(
          f, answer, fa, [fa](const DateTime& d) { return AppDate::formatFor(d, fa); },
          [fa](double amount) { return ClinicConfig::instance().isolatedMoney(fa, amount); });
    };
    const auto filled = [&](const FormSubmission& s, bool isSigned) {
      PatientFormsTile t;
      t.kind = isSigned ? PatientFormsTile::Kind::signedForm : PatientFormsTile::Kind::draft;
      // Signing a form changes its key, from "draft:42" to "signed:42", so to the model it is a
      // different entry.
      t.key = (isSigned ? QStringLiteral("signed:") : QStringLiteral("draft:")) + s.id;
      t.title = fa ? s.titleFa : s.titleEn;
      // A signed form shows when it was signed, or when it was created if no signing time is
      // recorded. A draft shows its creation time.
      const DateTime when = isSigned && s.signedAt ? *s.signedAt : s.createdAt;
      t.subtitle =
          joinParts({isSigned ? pickText(fa, u"Signed", u"امضاشده") : pickText(fa, u"Draft", u"پیش‌نویس"),
                     AppDate::formatAt(screen, when), StaffByContext::staffBy(screen, s.createdBy)},
                    fa);
      t.summary = summarizeAnswers(s.fields, s.answers, fa, render);
      return t;
    };
    // The drafts, then the signed forms, each newest created first as the forms are listed; read in
    // place, for a form's answers are dear to copy.
    filled_.clear();
    // One pass for each section. Statuses completed, draft, completed give the Drafts heading, the
    // second form, the Signed heading, then the first and third.
    for (const bool isSigned : {false, true}) {
      // The heading goes in just before the section's first form, so a section without forms has
      // none.
      bool headed = false;
      for (const FormSubmission& s : state.submissions) {
        if ((s.status == u"completed") != isSigned) continue;
        if (!headed)
          filled_ << (isSigned ? formsHeading(QStringLiteral("signed"), pickText(fa, u"Signed", u"امضاشده"))
                               : formsHeading(QStringLiteral("drafts"),
                                              pickText(fa, u"Drafts", u"پیش‌نویس‌ها")));
        headed = true;
        filled_ << filled(s, isSigned);
      }
    }
    // The copy shares its buffer with the state, which makes it cheap and is what the check above
    // compares next time.
    submissions_ = state.submissions;
    locale_ = locale;
    kept_ = true;
  }
  // The rights are asked at every turn: they change without the forms.
  const bool draftsDeletable = mayDelete && mayDelete(false);
  // Asked once for each kind of form, not for each form. With no mayDelete function nothing can be
  // deleted.
  const bool signedDeletable = mayDelete && mayDelete(true);
  tiles.reserve(tiles.size() + filled_.size() + 1);
  // The flag is written into the kept tile before it is copied out, so a right gained or lost
  // shows even when the tiles themselves are reused.
  for (PatientFormsTile& t : filled_) {
    if (t.kind == PatientFormsTile::Kind::draft) t.deletable = draftsDeletable;
    else if (t.kind == PatientFormsTile::Kind::signedForm) t.deletable = signedDeletable;
    tiles << t;
  }
  // Closes every list, even one without forms. It has a height but is never painted, which leaves
  // free room below the last card.
  PatientFormsTile end;
  end.kind = PatientFormsTile::Kind::end;
  end.key = QStringLiteral("end");
  tiles << end;
  return tiles;
}

PatientFormsDelegate::PatientFormsDelegate(RecordListModel<PatientFormsTile>* model, QObject* parent)
    : CardListDelegate(parent), model_(model) {}

// A cell is taller than its card by kGap, the space before the next row.
QRect PatientFormsDelegate::cardRect(const QRect& cell) { return cell.adjusted(0, 0, 0, -kGap); }

// QRect::right() is the last pixel inside, hence the + 1. In a card at 0 that is 400 wide and 60
// high the square starts at x 352 (400 - 8 - 40) and y 10; mirrored for right to left, it starts
// at x 8.
QRect PatientFormsDelegate::deleteRect(const QRect& cell, Qt::LayoutDirection direction) {
  const QRect card = cardRect(cell);
  const QRect logical(card.right() + 1 - 8 - kFormsDelete, card.top() + (card.height() - kFormsDelete) / 2,
                      kFormsDelete, kFormsDelete);
  return QStyle::visualRect(direction, card, logical);
}

// The line heights are measured once with the fonts, so that sizeHint() and paint() work with the
// same numbers. The chip has none because it is centred in a pill of fixed height.
PatientFormsDelegate::Fonts::Fonts(const OrvaneTheme& theme)
    : heading(theme.font(theme.text().title)),
      body(theme.font(theme.text().body)),
      tile(theme.font(theme.text().bodyStrong)),
      small(theme.font(theme.text().small)),
      chip(theme.font(theme.text().chip)) {
  headingHeight = cardLineHeight(heading);
  bodyHeight = cardLineHeight(body);
  tileHeight = cardLineHeight(tile);
  smallHeight = cardLineHeight(small);
}

// Headings and the end tile give an empty rectangle, since they have no card.
QRect PatientFormsDelegate::cardIn(const QModelIndex& index, const QRect& cell) const {
  const PatientFormsTile* tile = model_->recordAt(index.row());
  return tile && tile->isCard() ? cardRect(cell) : QRect();
}

// Uses the same deleteRect() as paint() and helpEvent(), so the icon, the press and the tooltip
// agree on the place. Without a view the direction is taken as left to right.
QList<CardButton> PatientFormsDelegate::buttonsOf(const QModelIndex& index, const QRect& cell,
                                                  const QAbstractItemView* view) const {
  const PatientFormsTile* tile = model_->recordAt(index.row());
  if (!tile || !tile->isCard() || !tile->deletable) return {};
  return {{QStringLiteral("delete"),
           deleteRect(cell, view ? view->layoutDirection() : Qt::LeftToRight),
           {},
           -1,
           pickText(AppDate::isFa(view), u"Delete", u"حذف")}};
}

QSize PatientFormsDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const PatientFormsTile* tile = model_->recordAt(index.row());
  const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
  // The viewport's width is preferred to the option's rectangle, and kept at 1 or more.
  const int width = std::max(1, view ? view->viewport()->width() : option.rect.width());
  if (!tile) return {width, 0};
  const Fonts& f = fonts_.of(option.widget);
  switch (tile->kind) {
    case PatientFormsTile::Kind::end: return {width, kEndRoom};
    case PatientFormsTile::Kind::heading:
      // With a heading 24 high and a body line of 20, the first row with a subtitle takes 4 + 24 +
      // 2 + 20 + 10 = 60; a later heading without one takes 20 + 24 + 10 = 54. paint() starts from
      // the same top margin.
      return {width, (index.row() == 0 ? 4 : kFormsHeadingTop) + f.headingHeight +
                         (tile->subtitle.isEmpty() ? 0 : kFormsLineGap + f.bodyHeight) + 10};
    default: break;
  }
  // Only lines with text take up height. With a title of 20 and small lines of 16, two lines make
  // 20 + 2 * 18 = 56, so the card is 24 + 56 = 80 high; with none the avatar sets the height, 24 +
  // 36 = 60. The gap comes on top.
  int lines = 0;
  if (!tile->subtitle.isEmpty()) ++lines;
  if (!tile->summary.isEmpty()) ++lines;
  const int text = f.tileHeight + lines * (kFormsLineGap + f.smallHeight);
  return {width, 2 * kFormsPadY + std::max(kFormsAvatar, text) + kGap};
}

// Width kept at the card's end. A chip gets 10 on each side of its text. A filled form gets 32:
// with the 16 of padding that makes 48, just where the delete square begins, 40 wide and 8 from
// the edge.
int PatientFormsDelegate::endWidth(const PatientFormsTile& tile, const Fonts& f) const {
  if (tile.kind == PatientFormsTile::Kind::suggested)
    return tile.chip.isEmpty() ? kFormsArrow : QFontMetrics(f.chip).horizontalAdvance(tile.chip) + 20;
  // Room for the delete button is kept either way, so the texts never move with the member's rights.
  return kFormsDelete - 8;
}

// A filled form's card of 400 leaves 400 - 16 - 36 - 12 - 12 - 32 - 16 = 276 for text; the two 12s
// are the gaps beside it. A very narrow card still gets 40, so the width never turns negative.
int PatientFormsDelegate::textWidth(const PatientFormsTile& tile, const QRect& card, const Fonts& f) const {
  return std::max(40, card.width() - kFormsPadX - kFormsAvatar - 12 - 12 - endWidth(tile, f) - kFormsPadX);
}

// Gives the texts after cutting, title first. paint() draws from this list, so what it returns is
// what is seen. A heading's title is not cut, and empty lines are left out instead of returned as
// blanks.
QStringList PatientFormsDelegate::shownTexts(const QModelIndex& index, const QRect& cell, const QWidget* view) const {
  const PatientFormsTile* tile = model_->recordAt(index.row());
  if (!tile || tile->kind == PatientFormsTile::Kind::end) return {};
  const Fonts& f = fonts_.of(view);
  if (tile->kind == PatientFormsTile::Kind::heading) {
    QStringList out{tile->title};
    if (!tile->subtitle.isEmpty()) out << elidedAtItsEnd(QFontMetrics(f.body), tile->subtitle, cell.width());
    return out;
  }
  const int width = textWidth(*tile, cardRect(cell), f);
  QStringList out{elidedAtItsEnd(QFontMetrics(f.tile), tile->title, width)};
  for (const QString* line : {&tile->subtitle, &tile->summary})
    if (!line->isEmpty()) out << elidedAtItsEnd(QFontMetrics(f.small), *line, width);
  return out;
}

void PatientFormsDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const PatientFormsTile* tile = model_->recordAt(index.row());
  if (!tile || tile->kind == PatientFormsTile::Kind::end) return;
  const QWidget* view = option.widget;
  const OrvaneColors c = OrvaneThemeX::mc(view);
  const Qt::LayoutDirection dir = option.direction;
  const Fonts& f = fonts_.of(view);
  const QStringList shown = shownTexts(index, option.rect, view);
  // The side is already chosen from the direction. AlignAbsolute keeps Qt from swapping left and
  // right a second time in a right-to-left layout.
  const Qt::Alignment leading =
      (dir == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter;
  p->save();
  p->setLayoutDirection(dir);
  // A line may hold a name of the other script: it keeps that script's direction on the reading side.
  const auto draw = [&](const QString& text, const QRect& box) {
    // Direction and side are separate: a Latin name in a Persian list reads left to right but
    // still sits at the right edge. Text that has no direction of its own follows the view.
    QTextOption o(leading);
    o.setTextDirection(ownTextDirection(text).value_or(dir));
    o.setWrapMode(QTextOption::NoWrap);
    p->drawText(box, text, o);
  };
  p->setRenderHint(QPainter::Antialiasing);
  if (tile->kind == PatientFormsTile::Kind::heading) {
    const QRect row = option.rect;
    int y = row.top() + (index.row() == 0 ? 4 : kFormsHeadingTop);
    p->setFont(f.heading);
    p->setPen(c.ink);
    draw(shown.value(0), QRect(row.left(), y, row.width(), f.headingHeight));
    if (shown.size() > 1) {
      y += f.headingHeight + kFormsLineGap;
      p->setFont(f.body);
      p->setPen(c.inkSoft);
      draw(shown.value(1), QRect(row.left(), y, row.width(), f.bodyHeight));
    }
    // The heading leaves early, so it has to undo the save() itself.
    p->restore();
    return;
  }

  const QRect card = cardRect(option.rect);
  // Flips a rectangle within the card when the layout runs right to left. The boxes below are
  // worked out as if it ran left to right.
  const auto mirrored = [&](const QRect& logical) { return QStyle::visualRect(dir, card, logical); };
  const bool suggested = tile->kind == PatientFormsTile::Kind::suggested;
  const bool isSigned = tile->kind == PatientFormsTile::Kind::signedForm;
  paintCardFace(*p, option, card, kFormsRadius, suggested ? c.brandTint : c.surface,
                suggested ? withAlphaF(c.brand, 0.25) : c.lineSoft, c.hover);

  // The avatar: the form's icon, a tick on a signed form.
  const QRect avatar = mirrored(
      QRect(card.left() + kFormsPadX, card.top() + (card.height() - kFormsAvatar) / 2, kFormsAvatar, kFormsAvatar));
  paintDisc(*p, avatar, suggested ? c.brand : (isSigned ? c.brandTint : c.surfaceSunken));
  paintAppIcon(*p, isSigned ? AppIconKind::checkCircle : AppIconKind::factCheck, QRectF(avatar).adjusted(8, 8, -8, -8),
               suggested ? c.onBrand : (isSigned ? c.brandDeep : c.inkMuted));

  // The end: the chip or the arrow of a recommended form, the delete button of a filled one.
  const int end = endWidth(*tile, f);
  // Used by the chip and the arrow only; the delete icon takes its place from deleteRect().
  const QRect endBox(card.right() + 1 - kFormsPadX - end, card.top(), end, card.height());
  if (suggested && !tile->chip.isEmpty()) {
    const QRect pill = mirrored(QRect(endBox.left(), card.center().y() - kFormsChipHeight / 2, end, kFormsChipHeight));
    QPainterPath path;
    path.addRoundedRect(QRectF(pill), kFormsChipHeight / 2.0, kFormsChipHeight / 2.0);
    p->fillPath(path, withAlphaF(c.brand, 0.14));
    p->setFont(f.chip);
    p->setPen(c.brandDeep);
    p->drawText(pill, Qt::AlignCenter, tile->chip);
  } else if (suggested) {
    // Mirroring moves the box but doesn't turn the icon, so the chevron is chosen by direction as
    // well.
    const QRect arrow = mirrored(QRect(endBox.left(), card.center().y() - kFormsArrow / 2, kFormsArrow, kFormsArrow));
    paintAppIcon(*p, dir == Qt::RightToLeft ? AppIconKind::chevronLeft : AppIconKind::chevronRight, QRectF(arrow),
                 c.inkMuted);
  } else if (tile->deletable) {
    paintAppIcon(*p, AppIconKind::deleteOutline, QRectF(deleteRect(option.rect, dir)).adjusted(10, 10, -10, -10),
                 c.danger, dir);
  }

  const int textLeft = card.left() + kFormsPadX + kFormsAvatar + 12;
  const int width = textWidth(*tile, card, f);
  // Counted from the texts really shown, which must match the lines sizeHint() allowed for.
  const int lines = int(shown.size()) - 1;
  const int textHeight = f.tileHeight + lines * (kFormsLineGap + f.smallHeight);
  // Centres the block of text: 56 high in a card of 80, it starts 12 below the top.
  int y = card.top() + (card.height() - textHeight) / 2;
  p->setFont(f.tile);
  p->setPen(c.ink);
  draw(shown.value(0), mirrored(QRect(textLeft, y, width, f.tileHeight)));
  y += f.tileHeight;
  p->setFont(f.small);
  for (int i = 1; i < shown.size(); ++i) {
    // The colour goes by position. If the subtitle is empty, the summary moves up and takes the
    // stronger tone.
    p->setPen(i == 1 ? c.inkSoft : c.inkMuted);
    y += kFormsLineGap;
    draw(shown[i], mirrored(QRect(textLeft, y, width, f.smallHeight)));
    y += f.smallHeight;
  }
  p->restore();
}

// Over the delete square the tip names the button; elsewhere on a card it gives the lines in full.
// Headings, the end tile and other kinds of event go to the base class.
bool PatientFormsDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) {
  const PatientFormsTile* tile = model_->recordAt(index.row());
  if (event->type() != QEvent::ToolTip || !tile || !tile->isCard())
    return QStyledItemDelegate::helpEvent(event, view, option, index);
  const bool fa = AppDate::isFa(view);
  const QRect remove = deleteRect(option.rect, option.direction);
  if (tile->deletable && remove.contains(event->pos())) {
    // The rectangle passed last makes Qt hide the tip once the pointer leaves the button, so the
    // card's own tip can follow.
    QToolTip::showText(event->globalPos(), pickText(fa, u"Delete", u"حذف"), view->viewport(), remove);
    return true;
  }
  // Lines cut short show whole under the pointer.
  QString whole = tile->subtitle;
  // Subtitle and summary go on separate lines. The title is not part of the tip.
  if (!tile->summary.isEmpty()) whole += u'\n' + tile->summary;
  if (whole.isEmpty()) return QStyledItemDelegate::helpEvent(event, view, option, index);
  QToolTip::showText(event->globalPos(), whole, view->viewport(), cardRect(option.rect));
  return true;
}

}  // namespace qiv
