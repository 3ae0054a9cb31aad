/*
 * Builds the page on which an insurance claim is made or edited, together with its list of charged
 * work, its dialog for a custom line and the call that pushes it on the router. The claim in
 * progress lives in form_: a handler changes the form, then refresh() writes the form's state back
 * to the widgets, and refreshLines() rebuilds the line tiles. ClaimSourceModel holds the rows the
 * form gives, ClaimSourceDelegate paints them, and ClaimSourceList turns a click on a row's button
 * into addRequested for the page. Loading, dialogs and saving are coroutines, so after a wait the
 * page checks that it still exists before touching a member. It ends through deps_.finish, which
 * carries the claim or nothing.
 */
#include "presentation/features/claim/claim_builder_page.h"

#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/number_format.h"
#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"
#include "presentation/features/calendar/booking_date_picker.h"
#include "presentation/features/insurance/insurance_estimate_card.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/divider_line.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/feedback/changed_elsewhere_note.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/fields/text_direction.h"
#include "uikit/icons/app_icon.h"
#include "uikit/layout/detail_page_frame.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace qiv {
namespace {

const QString kBuilderTag = QStringLiteral("ClaimBuilder");
constexpr int kHeaderRow = 40;
// Must hold what paint() stacks in a charge: 10 above the text, 22 for the title and 18 for the
// details come to 50, which leaves 12 below. A note adds kNoteLine to both the painted text and
// the row.
constexpr int kTileRow = 62;
constexpr int kNoteLine = 18;
// Shared by the delegate, which draws the button, and by ClaimSourceList::buttonRect(), which
// tests clicks on it.
constexpr int kButtonBox = 44;

// Qt lays a label out by its own text's script: a line that starts with a
// Latin code would sit on the left of a Persian page.
void pinToReadingSide(QLabel* label, bool fa) {
  // Without AlignAbsolute, Qt would swap left and right in a right-to-left layout, and the side
  // chosen here would be turned round again.
  label->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter | (fa ? Qt::AlignRight : Qt::AlignLeft));
}

QString validAmountText(bool fa) { return pick(fa, u"Enter a valid amount", u"یک مبلغ معتبر وارد کنید"); }

// Paints a day heading, or a charge: title, details and note on the reading
// side, the amount and its add button (a check once on the claim) at the end.
class ClaimSourceDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // Heights are 40 for a heading, 62 for a charge and 80 for a charge with a note. Whether a note
  // is empty thus decides the height, which is why setRows() treats that change as one of layout.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // An option without a width, as before a layout, falls back to 600; the height doesn't depend
    // on it.
    const int width = option.rect.width() > 0 ? option.rect.width() : 600;
    if (index.data(ClaimSourceModel::headerRole).toBool()) return {width, kHeaderRow};
    return {width, kTileRow + (index.data(ClaimSourceModel::noteRole).toString().isEmpty() ? 0 : kNoteLine)};
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QWidget* view = option.widget;
    const OrvaneColors c = OrvaneThemeX::mc(view);
    const Qt::LayoutDirection dir = view ? view->layoutDirection() : Qt::LeftToRight;
    const QRect bounds = option.rect;
    // Rectangles below are worked out as if the page read left to right, then mirrored inside the
    // row. In a row 600 wide, the button at x 548 lands at x 8 on a right-to-left page.
    const auto visual = [&](const QRect& logical) { return QStyle::visualRect(dir, bounds, logical); };
    // visualAlignment() swaps left for right where needed and marks the result absolute, so the
    // painter, which is given the same direction below, doesn't swap it back.
    const Qt::Alignment leading = QStyle::visualAlignment(dir, Qt::AlignLeft);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setLayoutDirection(dir);
    if (index.data(ClaimSourceModel::headerRole).toBool()) {
      p->setFont(OrvaneThemeX::font(view, &OrvaneText::bodyStrong));
      p->setPen(c.inkSoft);
      p->drawText(visual(QRect(bounds.x() + 4, bounds.y() + 12, bounds.width() - 8, bounds.height() - 12)),
                  leading | Qt::AlignVCenter, index.data(Qt::DisplayRole).toString());
      // The heading branch leaves early and needs its own restore() to match save(); otherwise its
      // font, pen and direction would leak into the rows painted after it.
      p->restore();
      return;
    }
    // Three pixels off the top and bottom leave a gap of six between neighbouring cards. The
    // further half pixel puts the one-pixel outline on pixel centres, so it is drawn sharp under
    // antialiasing.
    const QRectF card = QRectF(bounds.adjusted(0, 3, 0, -3)).adjusted(0.5, 0.5, -0.5, -0.5);
    p->setPen(QPen(c.lineSoft, 1));
    p->setBrush(option.state & QStyle::State_MouseOver ? c.hover : c.surface);
    p->drawRoundedRect(card, 12, 12);
    const bool onClaim = index.data(ClaimSourceModel::onClaimRole).toBool();
    // Trailing: the button, then the amount before it.
    const QRect button(bounds.x() + bounds.width() - kButtonBox - 8, bounds.y() + (bounds.height() - kButtonBox) / 2,
                       kButtonBox, kButtonBox);
    // Ten pixels off each side turn the 44 pixel box into a 24 pixel icon; the whole box still
    // takes the click.
    const QRect icon = visual(button).adjusted(10, 10, -10, -10);
    paintAppIcon(*p, onClaim ? AppIconKind::check : AppIconKind::add, icon, onClaim ? c.inkMuted : c.brand);
    const QString amount = index.data(ClaimSourceModel::amountRole).toString();
    const QFont strong = OrvaneThemeX::font(view, &OrvaneText::bodyStrong);
    // The amount is measured first and the text gets what is left, so a long title is shortened
    // and the amount is not.
    const int amountWidth = QFontMetrics(strong).horizontalAdvance(amount) + 6;
    const QRect amountBox(button.x() - amountWidth - 8, bounds.y(), amountWidth, bounds.height());
    p->setFont(strong);
    p->setPen(c.ink);
    p->drawText(visual(amountBox), Qt::AlignCenter, amount);
    // Reading side: title, details, note.
    const int textX = bounds.x() + 16;
    // For a row 600 wide at x 0 and an amount box of 66, the box starts at 548 - 66 - 8 = 474,
    // which leaves 474 - 16 - 12 = 446 for the text.
    const int textWidth = amountBox.x() - textX - 12;
    int y = bounds.y() + 10;
    // Draws one line at y and then moves y down by its height, so the order of the calls below is
    // the order on the card. The text is shortened with the metrics of the same font it is drawn
    // in.
    const auto line = [&](const QString& text, OrvaneTextStyle OrvaneText::*role, const QColor& ink, int height) {
      const QFont f = OrvaneThemeX::font(view, role);
      p->setFont(f);
      p->setPen(ink);
      const QString shown = elidedAtItsEnd(QFontMetrics(f), text, textWidth);
      p->drawText(visual(QRect(textX, y, textWidth, height)), leading | Qt::AlignVCenter, shown);
      y += height;
    };
    line(index.data(Qt::DisplayRole).toString(), &OrvaneText::body, c.ink, 22);
    line(index.data(ClaimSourceModel::detailsRole).toString(), &OrvaneText::small, c.inkMuted, 18);
    if (const QString note = index.data(ClaimSourceModel::noteRole).toString(); !note.isEmpty())
      line(note, &OrvaneText::small, onClaim ? c.inkMuted : c.warnDeep, kNoteLine);
    p->restore();
  }
};

}  // namespace

// A flat list: a valid parent is a row, and rows have no children.
int ClaimSourceModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant ClaimSourceModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  const ClaimSourceRow& r = rows_[index.row()];
  switch (role) {
    case Qt::DisplayRole: return r.header ? r.dayText : r.title;
    // Gives the whole note, which paint() may have had to shorten. A heading has no tool tip.
    case Qt::ToolTipRole: return r.header ? QVariant() : QVariant(r.note);
    case headerRole: return r.header;
    case detailsRole: return r.details;
    case amountRole: return r.amount;
    case noteRole: return r.note;
    case onClaimRole: return r.onClaim;
    case sourceIdRole: return r.sourceId;
    default: return {};
  }
}

// Updates the rows with as little disturbance as it can. Equal rows do nothing; rows that keep
// their places and heights are replaced one by one with dataChanged; anything else resets the
// model. If one of three charges merely changes its onClaim flag, one row is repainted; if it also
// gains a note, the list is reset.
void ClaimSourceModel::setRows(QList<ClaimSourceRow> rows) {
  if (rows == rows_) return;
  bool samePlaces = rows.size() == rows_.size();
  // The same place means the same kind of row, the same source and the same presence of a note.
  // The note counts because it changes the row's height, and the view must then lay the rows out
  // again. The loop's condition stops at the first difference, and unequal sizes never enter it,
  // so rows_[i] stays in range.
  for (qsizetype i = 0; samePlaces && i < rows.size(); ++i)
    samePlaces = rows[i].header == rows_[i].header && rows[i].sourceId == rows_[i].sourceId &&
                 rows[i].note.isEmpty() == rows_[i].note.isEmpty();
  if (!samePlaces) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
    return;
  }
  for (qsizetype i = 0; i < rows.size(); ++i) {
    if (rows[i] == rows_[i]) continue;
    rows_[i] = rows[i];
    Q_EMIT dataChanged(index(int(i)), index(int(i)));
  }
}

ClaimSourceList::ClaimSourceList(QWidget* parent) : QListView(parent) {
  setObjectName(QStringLiteral("claimBuilder:sources"));
  setItemDelegate(new ClaimSourceDelegate(this));
  setFrameShape(QFrame::NoFrame);
  setSelectionMode(QAbstractItemView::NoSelection);
  // Neither scroll bar is shown because fitHeight() makes the list as tall as its rows, and the
  // page's own scroll area does the scrolling.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Lets the view follow the pointer with no button held, which the hover colour in paint() relies
  // on.
  setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  setAutoFillBackground(false);
  setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
}

// Repeats the button arithmetic of ClaimSourceDelegate::paint(), mirroring included. The two must
// change together, or clicks would miss the button that is drawn.
QRect ClaimSourceList::buttonRect(const QModelIndex& index) const {
  const QRect row = visualRect(index);
  const QRect logical(row.x() + row.width() - kButtonBox - 8, row.y() + (row.height() - kButtonBox) / 2, kButtonBox,
                      kButtonBox);
  return QStyle::visualRect(layoutDirection(), row, logical);
}

// Adds up the delegate's own heights, so the list and the painted rows agree. A heading, a plain
// charge and one with a note give 40 + 62 + 80 + 2 = 184; an empty list, or one without a model,
// gets 2.
void ClaimSourceList::fitHeight() {
  int height = 0;
  QStyleOptionViewItem option;
  option.rect = QRect(0, 0, viewport()->width(), 0);
  for (int i = 0; model() && i < model()->rowCount(); ++i)
    height += itemDelegate()->sizeHint(option, model()->index(i, 0)).height();
  setFixedHeight(height + 2);
}

// Asks for a charge to be added when the release falls on its button. Headings, the rest of the
// card and charges already on the claim are passed over, the last because their button is drawn as
// a check. The list changes nothing itself: the page updates the form, and the new rows come back
// through the model.
void ClaimSourceList::mouseReleaseEvent(QMouseEvent* event) {
  QListView::mouseReleaseEvent(event);
  const QModelIndex index = indexAt(event->position().toPoint());
  if (!index.isValid() || index.data(ClaimSourceModel::headerRole).toBool()) return;
  if (!buttonRect(index).contains(event->position().toPoint())) return;
  if (index.data(ClaimSourceModel::onClaimRole).toBool()) return;
  Q_EMIT addRequested(index.data(ClaimSourceModel::sourceIdRole).toString());
}

ClaimCustomLineDialog::ClaimCustomLineDialog(QWidget* parent) : QDialog(parent), fa_(AppDate::isFa(parent)) {
  setObjectName(QStringLiteral("claimCustomLine"));
  applyDialogLook(this);
  setLayoutDirection(fa_ ? Qt::RightToLeft : Qt::LeftToRight);
  setWindowTitle(pick(fa_, u"Add custom line", u"افزودن ردیف دلخواه"));
  setMinimumWidth(420);
  // The dialog owns the text controllers, so submit() can read the typed text from them without
  // asking the fields.
  codeText_ = new TextEditingController(QString(), this);
  descriptionText_ = new TextEditingController(QString(), this);
  feeText_ = new TextEditingController(QString(), this);
  toothText_ = new TextEditingController(QString(), this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 18, 20, 14);
  column->setSpacing(10);
  column->addWidget(new ThemedLabel(windowTitle(), &OrvaneText::title, &OrvaneColors::ink));
  AppTextFieldOptions co;
  co.label = pick(fa_, u"Code", u"کد");
  co.textDirection = Qt::LeftToRight;
  code_ = new AppTextField(codeText_, co);
  code_->setObjectName(QStringLiteral("customLine:code"));
  AppTextFieldOptions dO;
  dO.label = pick(fa_, u"Description", u"شرح");
  // Typing takes the error mark away at once; the text is checked again at the next submit(). The
  // lambda reaches the field through this, because description_ is assigned just after the options
  // are built.
  dO.onChanged = [this](const QString&) { description_->setErrorText(std::nullopt); };
  description_ = new AppTextField(descriptionText_, dO);
  description_->setObjectName(QStringLiteral("customLine:description"));
  AppTextFieldOptions fo;
  fo.label = pick(fa_, u"Fee", u"هزینه");
  fo.inputHints = Qt::ImhFormattedNumbersOnly;
  fo.formatters = {&LatinDigitsFormatter::shared()};
  fo.textDirection = Qt::LeftToRight;
  insuranceAmountDecoration(fo, fa_);
  fo.onChanged = [this](const QString&) { fee_->setErrorText(std::nullopt); };
  fee_ = new AppTextField(feeText_, fo);
  fee_->setObjectName(QStringLiteral("customLine:fee"));
  AppTextFieldOptions to;
  to.label = pick(fa_, u"Tooth", u"دندان");
  to.inputHints = Qt::ImhDigitsOnly;
  to.formatters = {&LatinDigitsFormatter::shared()};
  to.textDirection = Qt::LeftToRight;
  tooth_ = new AppTextField(toothText_, to);
  tooth_->setObjectName(QStringLiteral("customLine:tooth"));
  for (AppTextField* f : {code_, description_, fee_, tooth_}) column->addWidget(f);
  auto* buttons = new QDialogButtonBox;
  buttons->addButton(pick(fa_, u"Cancel", u"انصراف"), QDialogButtonBox::RejectRole);
  QPushButton* save = buttons->addButton(pick(fa_, u"Save", u"ذخیره"), QDialogButtonBox::AcceptRole);
  save->setObjectName(QStringLiteral("customLine:save"));
  connect(buttons, &QDialogButtonBox::accepted, this, &ClaimCustomLineDialog::submit);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  column->addWidget(buttons);
}

// Accepts when there is a description and the fee can be read. Both marks are set before the early
// return, so a user with two mistakes sees both at once, and std::nullopt removes a mark left by
// an earlier try.
void ClaimCustomLineDialog::submit() {
  const QString description = descriptionText_->text().trimmed();
  const std::optional<double> fee = ClaimBuilder::customLineFee(feeText_->text());
  description_->setErrorText(description.isEmpty() ? std::optional(pick(fa_, u"Required", u"الزامی")) : std::nullopt);
  fee_->setErrorText(fee ? std::nullopt : std::optional(validAmountText(fa_)));
  if (description.isEmpty() || !fee) return;
  bool whole = false;
  // QString::toInt() reads by the C locale, so the digits are made Latin first. An empty field or
  // text such as "1a" leaves whole false, and the line is then saved without a tooth.
  const int tooth = latinDigits(toothText_->text()).trimmed().toInt(&whole);
  // The answer is set before accept(), since whoever waits for the dialog reads answer() as soon
  // as it ends. Cancelling never comes here, so answer_ keeps its initial value.
  answer_ = ClaimProcedure{codeText_->text().trimmed(), description, *fee, whole ? std::optional(tooth) : std::nullopt};
  accept();
}

namespace {

// The builder's name of a column, for a value refused as changed elsewhere.
ChangedElsewhereNote::FieldName claimFieldName() {
  return [](const ColumnClash& clash, bool fa) -> QString {
    if (clash.column == u"member_id") return pick(fa, u"Member ID", u"شمارهٔ بیمه");
    // The identifier and the name of the payer are two columns, but the user sees them as one
    // field, so both get its label.
    if (clash.column == u"payer_id" || clash.column == u"payer_name")
      return pick(fa, u"Insurer / payer", u"بیمه‌گر");
    if (clash.column == u"referral_number")
      return pick(fa, u"Referral letter no.", u"شماره معرفی‌نامه");
    if (clash.column == u"referral_ceiling")
      return pick(fa, u"Approved amount (referral)", u"مبلغ تأییدشدهٔ معرفی‌نامه");
    if (clash.column == u"procedures_list") return pick(fa, u"Procedures", u"خدمات");
    if (clash.column == u"claim_date") return pick(fa, u"Claim date", u"تاریخ مطالبه");
    if (clash.column == u"date_of_service") return pick(fa, u"Date of service", u"تاریخ ارائهٔ خدمت");
    // A column the builder has no label for gives an empty name.
    return {};
  };
}

}  // namespace

// The form is built from deps_.catalog, read from the member because the parameter has been moved
// from, and fa_ is then read from the form. Members are initialised in the order of their
// declaration, so the class must declare deps_ before form_ and form_ before fa_. opened_ keeps
// the claim as it was handed in, which store() passes along with the new one.
ClaimBuilderPage::ClaimBuilderPage(QString patientId, std::optional<InsuranceClaim> edited, ClaimBuilderDeps deps,
                                   QWidget* parent)
    : QWidget(parent),
      deps_(std::move(deps)),
      form_(patientId, edited, deps_.catalog ? *deps_.catalog : ClinicConfig::instance().procedureCatalog,
            AppDate::isFa(parent), ClinicClock::today()),
      opened_(edited),
      fa_(form_.fa()) {
  setObjectName(QStringLiteral("claimBuilderPage"));
  // Dependencies left empty get a default here, except load and save: without load nothing is
  // fetched, and without save the claim goes straight to finish. This default just leaves the page
  // and drops the claim; pushClaimBuilder() puts in one that keeps it.
  if (!deps_.finish)
    deps_.finish = [](QWidget* page, std::optional<InsuranceClaim>) {
      if (Router* router = RouterView::of(page)) router->pop();
    };
  if (!deps_.pickDate)
    deps_.pickDate = [](QWidget* context, DateTime initial) { return pickAppointmentDate(context, initial); };
  // The lambda is a coroutine and so must capture nothing: captures live in the lambda object, not
  // in the coroutine's frame, while the context parameter is copied into the frame.
  if (!deps_.customLine)
    deps_.customLine = [](QWidget* context) -> QCoro::Task<std::optional<ClaimProcedure>> {
      // open() returns at once, and the dialog's parent window may be destroyed during the wait
      // and take the dialog with it. The QPointer then reads null, and the result is the same as
      // for a cancelled dialog.
      QPointer<ClaimCustomLineDialog> dialog = new ClaimCustomLineDialog(context ? context->window() : nullptr);
      dialog->open();
      co_await dialogEnd(dialog);
      if (!dialog) co_return std::nullopt;
      const std::optional<ClaimProcedure> answer = dialog->answer();
      dialog->deleteLater();
      co_return answer;
    };
  // The controllers start with the form's values. From then on typing reaches the form through
  // each field's onChanged, and refresh() writes values back through syncField().
  insurerNameText_ = new TextEditingController(form_.insurerName, this);
  memberText_ = new TextEditingController(form_.memberId, this);
  referralNumberText_ = new TextEditingController(form_.referralNumber, this);
  referralCapText_ = new TextEditingController(form_.referralCap, this);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  const DetailPageBar bar = addDetailPageBar(this, outer, QStringLiteral("/home"));
  back_ = bar.back;
  back_->setObjectName(QStringLiteral("claimBuilder:back"));
  // Back leaves without a claim, whichever way the page was opened.
  back_->setAction([this] { deps_.finish(this, std::nullopt); });
  title_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink);
  bar.row->insertWidget(1, title_);
  save_ = new IconButton(
      AppIconKind::check, [this] { save(); }, QString());
  save_->setObjectName(QStringLiteral("claimBuilder:save"));
  bar.row->addWidget(save_);
  QScrollArea* scroller = nullptr;
  QWidget* column = centredScrollColumn(scroller, 860);
  outer->addWidget(scroller, 1);
  auto* c = new QVBoxLayout(column);
  c->setContentsMargins(0, 0, 0, 24);
  c->setSpacing(12);
  note_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
  note_->setWordWrap(true);
  c->addWidget(note_);

  auto* insurer = new QHBoxLayout;
  insurer->setSpacing(12);
  auto* payerColumn = new QVBoxLayout;
  payerLabel_ = new QLabel;
  payerColumn->addWidget(payerLabel_);
  payer_ = new QComboBox;
  payer_->setObjectName(QStringLiteral("claimBuilder:payer"));
  payer_->setMinimumWidth(260);
  // activated fires on a choice by the user, not on setCurrentIndex(), so refresh() can set the
  // selection without coming back into choosePayer().
  connect(payer_, &QComboBox::activated, this, [this](int index) { choosePayer(payer_->itemData(index).toString()); });
  payerColumn->addWidget(payer_);
  // Its label and list stay at the top when a mark under the member field makes the row taller.
  payerColumn->addStretch(1);
  insurer->addLayout(payerColumn, 3);
  AppTextFieldOptions mo;
  mo.textDirection = Qt::LeftToRight;
  mo.formatters = {&LatinDigitsFormatter::shared()};
  // The form is changed before refresh(), which then finds the field's text equal to
  // form_.memberId and leaves it alone.
  mo.onChanged = [this](const QString& t) {
    form_.memberId = t;
    refresh();
  };
  member_ = new AppTextField(memberText_, mo);
  member_->setObjectName(QStringLiteral("claimBuilder:member"));
  insurer->addWidget(member_, 2);
  c->addLayout(insurer);
  AppTextFieldOptions no;
  no.onChanged = [this](const QString& t) {
    form_.insurerName = t;
    refresh();
  };
  insurerName_ = new AppTextField(insurerNameText_, no);
  insurerName_->setObjectName(QStringLiteral("claimBuilder:insurerName"));
  c->addWidget(insurerName_);
  referralRow_ = new QWidget;
  auto* referral = new QHBoxLayout(referralRow_);
  referral->setContentsMargins(0, 0, 0, 0);
  referral->setSpacing(12);
  AppTextFieldOptions ro;
  ro.textDirection = Qt::LeftToRight;
  ro.formatters = {&LatinDigitsFormatter::shared()};
  ro.onChanged = [this](const QString& t) { form_.referralNumber = t; };
  referralNumber_ = new AppTextField(referralNumberText_, ro);
  referralNumber_->setObjectName(QStringLiteral("claimBuilder:referralNumber"));
  AppTextFieldOptions ao;
  ao.textDirection = Qt::LeftToRight;
  ao.inputHints = Qt::ImhFormattedNumbersOnly;
  ao.formatters = {&LatinDigitsFormatter::shared()};
  insuranceAmountDecoration(ao, fa_);
  ao.onChanged = [this](const QString& t) {
    form_.referralCap = t;
    refresh();
  };
  referralCap_ = new AppTextField(referralCapText_, ao);
  referralCap_->setObjectName(QStringLiteral("claimBuilder:referralCap"));
  referral->addWidget(referralNumber_, 1);
  referral->addWidget(referralCap_, 1);
  c->addWidget(referralRow_);
  // A value the member changed that another device also changed meanwhile is
  // shown under its field, the member's typing kept; the insurer, the dates
  // and a line are told in the notice.
  fresh_ = new FreshValues(this);
  // A null or other non-string value becomes empty text, where get<QString>() on it would throw.
  const auto textOf = [](const Json& v) { return v.is_string() ? v.get<QString>() : QString(); };
  fresh_->add({QStringLiteral("member_id"),
               member_,
               [this, textOf](const Json& v) { memberText_->setText(textOf(v)); },
               {},
               {}});
  fresh_->add({QStringLiteral("payer_name"),
               insurerName_,
               [this, textOf](const Json& v) { insurerNameText_->setText(textOf(v)); },
               {},
               {}});
  fresh_->add({QStringLiteral("referral_number"),
               referralNumber_,
               [this, textOf](const Json& v) { referralNumberText_->setText(textOf(v)); },
               {},
               {}});
  // The ceiling comes as a number, unlike the fields above, so it needs formatAmount() both for
  // setting the field and for the text that shows the other value. A value that isn't a number
  // gives empty text in both.
  fresh_->add(
      {QStringLiteral("referral_ceiling"),
       referralCap_,
       [this](const Json& v) { referralCapText_->setText(v.is_number() ? formatAmount(v.get<double>()) : QString()); },
       {},
       [](const ColumnClash&, const Json& v) { return v.is_number() ? formatAmount(v.get<double>()) : QString(); }});

  auto* dates = new QHBoxLayout;
  claimDate_ = new OrvaneButton(
      OrvaneButton::Variant::outlined, QString(),
      [this] { startDetached(pickClaimDate(), kBuilderTag, QStringLiteral("pick the claim date")); },
      AppIconKind::eventAvailable);
  claimDate_->setObjectName(QStringLiteral("claimBuilder:claimDate"));
  serviceDate_ = new OrvaneButton(
      OrvaneButton::Variant::outlined, QString(),
      [this] { startDetached(pickDateOfService(), kBuilderTag, QStringLiteral("pick the date of service")); },
      AppIconKind::eventAvailable);
  serviceDate_->setObjectName(QStringLiteral("claimBuilder:serviceDate"));
  dates->addWidget(claimDate_, 1);
  dates->addWidget(serviceDate_, 1);
  c->addLayout(dates);

  linesTitle_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink);
  c->addWidget(linesTitle_);
  lineBox_ = new QVBoxLayout;
  lineBox_->setSpacing(6);
  c->addLayout(lineBox_);
  noLines_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::inkMuted);
  c->addWidget(noLines_);
  auto* totals = new QHBoxLayout;
  customLine_ = new OrvaneButton(
      OrvaneButton::Variant::tonal, QString(),
      [this] { startDetached(addCustomLine(), kBuilderTag, QStringLiteral("add a custom line")); }, AppIconKind::add);
  customLine_->setObjectName(QStringLiteral("claimBuilder:customLine"));
  totals->addWidget(customLine_);
  totals->addStretch(1);
  total_ = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink);
  total_->setObjectName(QStringLiteral("claimBuilder:total"));
  totals->addWidget(total_);
  c->addLayout(totals);
  estimate_ = new InsuranceEstimateCard;
  c->addWidget(estimate_);
  clear_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::warnDeep);
  clear_->setWordWrap(true);
  c->addWidget(clear_);
  c->addWidget(dividerLine(Qt::Horizontal));
  pickTitle_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink);
  c->addWidget(pickTitle_);
  pickHint_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
  pickHint_->setWordWrap(true);
  c->addWidget(pickHint_);
  loadingSources_ = new Spinner(24);
  c->addWidget(loadingSources_, 0, Qt::AlignHCenter);
  noSources_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::inkMuted);
  noSources_->setWordWrap(true);
  c->addWidget(noSources_);
  sourceModel_ = new ClaimSourceModel(this);
  sourceList_ = new ClaimSourceList;
  sourceList_->setModel(sourceModel_);
  connect(sourceList_, &ClaimSourceList::addRequested, this, &ClaimBuilderPage::addSource);
  c->addWidget(sourceList_);
  c->addStretch(1);

  // relabel() sets the fixed texts and empties payerItems_, refreshLines() draws the tiles and
  // records them in shownLines_, and refresh() fills in the rest. load() starts last because a
  // coroutine runs at once up to its first wait and could reach the widgets before the constructor
  // returns.
  relabel();
  refreshLines();
  refresh();
  if (deps_.load) startDetached(load(), kBuilderTag, QStringLiteral("load the charged work"));
}

QString ClaimBuilderPage::titleText() const { return title_->text(); }
QString ClaimBuilderPage::totalText() const { return total_->text(); }
// isVisibleTo() tells whether the label would show if the page did, so the warning can be read
// before the page itself is on screen; isVisible() would be false then.
QString ClaimBuilderPage::clearWarning() const { return clear_->isVisibleTo(this) ? clear_->text() : QString(); }

// Redraws the texts when the language changes; a change of locale that leaves fa_ as it was does
// nothing. The form must learn the new language before the redraw, because its row texts and payer
// labels are shown as they come.
void ClaimBuilderPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::LocaleChange) return;
  const bool fa = AppDate::isFa(this);
  if (fa == fa_) return;
  fa_ = fa;
  form_.setFa(fa);
  relabel();
  refreshLines();
  refresh();
}

// Sets the texts that depend on the language and on whether a claim is edited. Texts that also
// carry values, such as the dates and the total, are set by refresh(), so a caller runs both.
void ClaimBuilderPage::relabel() {
  title_->setText(form_.edited() ? pick(fa_, u"Edit claim", u"ویرایش مطالبهٔ بیمه")
                                 : pick(fa_, u"New claim", u"مطالبهٔ جدید"));
  back_->setText(pick(fa_, u"Back", u"بازگشت"));
  save_->setTip(pick(fa_, u"Save", u"ذخیره"));
  note_->setText(pick(
      fa_, u"Records claim data only — no electronic submission to a clearinghouse.",
      u"فقط اطلاعات مطالبه ثبت می‌شود؛ ارسال الکترونیکی به مرکز تسویه انجام نمی‌شود."));
  payerLabel_->setText(pick(fa_, u"Insurer / payer", u"بیمه‌گر"));
  member_->setLabel(pick(fa_, u"Member ID", u"شمارهٔ بیمه"));
  insurerName_->setLabel(pick(fa_, u"Insurer name", u"نام بیمه‌گر"));
  referralNumber_->setLabel(pick(fa_, u"Referral letter no.", u"شماره معرفی‌نامه"));
  referralCap_->setLabel(
      pick(fa_, u"Approved amount (referral)", u"مبلغ تأییدشدهٔ معرفی‌نامه"));
  linesTitle_->setText(pick(fa_, u"Procedures", u"خدمات"));
  noLines_->setText(pick(fa_, u"Add at least one procedure.", u"دست‌کم یک خدمت اضافه کنید."));
  customLine_->setText(pick(fa_, u"Add custom line", u"افزودن ردیف دلخواه"));
  pickTitle_->setText(pick(fa_, u"Select procedures to bill", u"خدمات موردنظر برای مطالبه را انتخاب کنید"));
  pickHint_->setText(pick(
      fa_, u"Only completed work that was charged to the patient is listed, by the day it was done.",
      u"فقط کارهای انجام‌شده‌ای که به حساب بیمار ثبت شده‌اند، به ترتیب روز انجام، فهرست می‌شوند."));
  noSources_->setText(pick(
      fa_, u"No charged work yet — complete a plan line or add a custom line.",
      u"هنوز کار انجام‌شده‌ای به حساب بیمار ثبت نشده است — انجام یک ردیف طرح درمان را ثبت کنید یا یک ردیف "
      u"دلخواه اضافه کنید."));
  payerItems_.clear();  // the labels change with the language
}

// Writes just when the text differs. Setting the same text while the user types could move the
// cursor and report a change that leads back into refresh().
void ClaimBuilderPage::syncField(AppTextField* field, const QString& text) {
  if (field->controller() && field->controller()->text() != text) field->controller()->setText(text);
}

// Throws away the tiles and builds one for each line of the form. The rows drawn are kept in
// shownLines_, so refresh() can tell whether they have gone out of date.
void ClaimBuilderPage::refreshLines() {
  // This can run inside a click on a tile's own remove button, by way of removeLine().
  // deleteLater() keeps the button alive until its handler has returned; a plain delete would
  // destroy it in the middle of the call.
  for (QWidget* w : std::as_const(lineWidgets_)) w->deleteLater();
  lineWidgets_.clear();
  shownLines_ = form_.lineRows();
  for (int i = 0; i < shownLines_.size(); ++i) {
    const ClaimLineRow& row = shownLines_[i];
    auto* tile = new QWidget;
    tile->setObjectName(QStringLiteral("claimBuilder:line:%1").arg(i));
    auto* h = new QHBoxLayout(tile);
    h->setContentsMargins(4, 2, 4, 2);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    const auto add = [&](const QString& shown, OrvaneTextStyle OrvaneText::*role, QColor OrvaneColors::*tone) {
      auto* label = new ThemedLabel(shown, role, tone);
      label->setWordWrap(true);
      pinToReadingSide(label, fa_);
      text->addWidget(label);
    };
    add(row.title, &OrvaneText::body, &OrvaneColors::ink);
    if (!row.details.isEmpty()) add(row.details, &OrvaneText::small, &OrvaneColors::inkMuted);
    if (row.warning) add(*row.warning, &OrvaneText::small, &OrvaneColors::warnDeep);
    if (row.danger) add(*row.danger, &OrvaneText::small, &OrvaneColors::danger);
    h->addLayout(text, 1);
    h->addWidget(new ThemedLabel(row.fee, &OrvaneText::bodyStrong, &OrvaneColors::ink));
    auto* remove = new IconButton(
        AppIconKind::deleteOutline, [this, i] { removeLine(i); }, pick(fa_, u"Delete", u"حذف"));
    remove->setObjectName(QStringLiteral("claimBuilder:removeLine:%1").arg(i));
    h->addWidget(remove);
    lineBox_->addWidget(tile);
    lineWidgets_.append(tile);
  }
}

// Brings the widgets in line with the form, and is called after a change to it. It reads the form
// without editing the claim, so calling it again with nothing changed leaves the page as it is.
void ClaimBuilderPage::refresh() {
  const bool loading = form_.loading();
  // The payer field: laid anew only when its entries changed.
  const QList<ClaimPayerItem> items = form_.payerItems();
  // relabel() and load() empty payerItems_ so that this comparison fails and the entries are laid
  // again. When they are equal the box is left alone and isn't rebuilt at each keystroke.
  if (items != payerItems_) {
    const QSignalBlocker block(payer_);
    payer_->clear();
    // The key travels as item data beside the label, so the choice can be found again after the
    // labels change language.
    for (const ClaimPayerItem& item : items) payer_->addItem(item.label, item.key);
    payerItems_ = items;
  }
  {
    const QSignalBlocker block(payer_);
    // No payer gives -1, as does a key that isn't among the entries, and the box then shows no
    // choice.
    const int at = form_.payerKey() ? payer_->findData(*form_.payerKey()) : -1;
    payer_->setCurrentIndex(at);
  }
  payer_->setEnabled(!loading);
  syncField(member_, form_.memberId);
  syncField(referralNumber_, form_.referralNumber);
  syncField(referralCap_, form_.referralCap);
  // An empty payerKey() never equals kOther, so the free name field stays hidden until that entry
  // is chosen.
  insurerName_->setVisible(form_.payerKey() == ClaimBuilderForm::kOther);
  const std::optional<PayerContract> contract = form_.selectedContract();
  referralRow_->setVisible(contract.has_value());
  referralNumber_->setHelpText(contract && contract->requiresReferral
                                   ? pick(fa_, u"Referral letter required", u"نیاز به معرفی‌نامه")
                                   : QString());
  // The same text is shown as a notice by save() when saveCheck() reports badReferral.
  referralCap_->setErrorText(form_.referralCapInvalid() ? std::optional(validAmountText(fa_)) : std::nullopt);
  claimDate_->setText(pick(fa_, u"Claim date", u"تاریخ مطالبه") + QStringLiteral(": ") +
                      AppDate::formatFor(form_.claimDate(), fa_));
  serviceDate_->setText(
      pick(fa_, u"Date of service", u"تاریخ ارائهٔ خدمت") + QStringLiteral(": ") +
      (form_.dateOfService() ? AppDate::formatFor(*form_.dateOfService(), fa_) : QStringLiteral("—")));
  noLines_->setVisible(form_.lines().isEmpty());
  const ClinicConfig& config = ClinicConfig::instance();
  total_->setText(pick(fa_, u"Total", u"جمع") + QStringLiteral(": ") + config.isolatedMoney(fa_, form_.total()));
  // Flags of the lines follow the contract; the lines themselves change only by their own actions.
  const QList<ClaimLineRow> rows = form_.lineRows();
  if (rows != shownLines_) refreshLines();
  const std::optional<InsuranceEstimate> estimate = form_.estimate();
  estimate_->setVisible(estimate.has_value());
  if (estimate) {
    const auto coverage = form_.selectedCoverage();
    estimate_->setEstimate(
        {coverage ? coverage->nameFor(fa_) : QString(), *estimate, form_.ceilingBefore(), form_.billedAlone(), 0});
  }
  // The presence of a value decides, not its size: a share of 0 would still bring up the warning.
  const std::optional<double> toClear = form_.splitToClear();
  clear_->setVisible(toClear.has_value());
  if (toClear)
    clear_->setText(
        fa_ ? QStringLiteral(
                  "اکنون قرارداد فعالی برای این مطالبه نیست؛ با ذخیره، سهم بیمه‌گرِ ثبت‌شده (") +
                  config.isolatedMoney(fa_, *toClear) + QStringLiteral(") پاک می‌شود.")
            : QStringLiteral("No active contract prices this claim now, so the insurer share saved with it (") +
                  config.isolatedMoney(fa_, *toClear) + QStringLiteral(") is cleared when you save."));
  // One of three is shown at a time: the spinner while loading, the hint when loading is over and
  // there are no sources, or else the list.
  loadingSources_->setVisible(loading);
  noSources_->setVisible(!loading && form_.sources().isEmpty());
  sourceList_->setVisible(!loading && !form_.sources().isEmpty());
  const int before = sourceModel_->rowCount();
  sourceModel_->setRows(form_.sourceRows());
  if (before != sourceModel_->rowCount() || sourceList_->height() <= 2) sourceList_->fitHeight();
  save_->setEnabled(!loading);
}

// Fetches what the builder needs and hands it to the form. The exception is kept rather than dealt
// with in the handler, so that the check on self comes before the page is touched on either path.
QCoro::Task<> ClaimBuilderPage::load() {
  QPointer<ClaimBuilderPage> self(this);
  std::exception_ptr failed;
  ClaimBuilderLoaded loaded;
  try {
    loaded = co_await deps_.load(form_.patientId(), form_.edited());
  } catch (...) {
    failed = std::current_exception();
  }
  if (!self) co_return;
  if (failed) {
    // The form is told first, so that refresh() draws the page from its state after the failure,
    // and the message follows. showAppError() is the fallback for an error that
    // showChangedElsewhere() doesn't take, so the user gets one message and not two.
    form_.loadFailed();
    refresh();
    if (!showChangedElsewhere(this, failed)) showAppError(this, failed);
    co_return;
  }
  form_.apply(std::move(loaded));
  payerItems_.clear();
  refreshLines();
  refresh();
  sourceList_->fitHeight();
}

void ClaimBuilderPage::choosePayer(const QString& key) {
  // The text now in the member field goes along with the key. The form settles memberId, and
  // refresh() writes that back into the field.
  form_.pickPayer(key, memberText_->text());
  refresh();
}

void ClaimBuilderPage::addSource(const QString& sourceId) {
  const QString title = form_.sourceTitle(sourceId);
  // When the form refuses the source, nothing on the page has changed, so there is no redraw and
  // no notice.
  if (!form_.addSource(sourceId)) return;
  refreshLines();
  refresh();
  showAppNotice(this, pick(fa_, u"Added to the claim: ", u"به مطالبه اضافه شد: ") + title);
}

void ClaimBuilderPage::removeLine(int index) {
  form_.removeLine(index);
  refreshLines();
  refresh();
}

QCoro::Task<> ClaimBuilderPage::addCustomLine() {
  QPointer<ClaimBuilderPage> self(this);
  const auto line = co_await deps_.customLine(this);
  // An empty line means the dialog was cancelled. The page is tested first because it may have
  // been closed while the dialog was open, and form_ would be gone with it. Both date pickers keep
  // the same rule.
  if (!self || !line) co_return;
  form_.addCustomLine(*line);
  refreshLines();
  refresh();
}

QCoro::Task<> ClaimBuilderPage::pickClaimDate() {
  QPointer<ClaimBuilderPage> self(this);
  // The day the field shows: a claim's date is a calendar day (read as an
  // instant, it would be turned into the clinic's zone a second time).
  const auto day = co_await deps_.pickDate(this, form_.claimDate());
  if (!self || !day) co_return;
  form_.setClaimDate(*day);
  refresh();
}

QCoro::Task<> ClaimBuilderPage::pickDateOfService() {
  QPointer<ClaimBuilderPage> self(this);
  // A claim without a date of service opens the picker on the clinic's today, but the form stays
  // without one until a day is picked.
  const auto day = co_await deps_.pickDate(this, form_.dateOfService().value_or(ClinicClock::today()));
  if (!self || !day) co_return;
  form_.setDateOfService(*day);
  refresh();
}

// Lets the form judge the claim, then passes it on. A click during loading is ignored without a
// word; a claim with no lines or a bad referral amount gets a notice and stays open. Without a
// save dependency the claim goes straight to finish, and storing it is left to whoever opened the
// page.
void ClaimBuilderPage::save() {
  switch (form_.saveCheck()) {
    case ClaimBuilderForm::SaveCheck::loading: return;
    case ClaimBuilderForm::SaveCheck::noLines:
      showAppNotice(this,
                    pick(fa_, u"Add at least one procedure.", u"دست‌کم یک خدمت اضافه کنید."));
      return;
    case ClaimBuilderForm::SaveCheck::badReferral: showAppNotice(this, validAmountText(fa_)); return;
    case ClaimBuilderForm::SaveCheck::ok: break;
  }
  if (!deps_.save) {
    deps_.finish(this, form_.claim());
    return;
  }
  startDetached(store(form_.claim()), kBuilderTag, QStringLiteral("save the claim"));
}

// Takes the claim by value, so the coroutine owns the version that was sent: finish gets exactly
// that one, even if the form is edited during the wait.
QCoro::Task<> ClaimBuilderPage::store(InsuranceClaim claim) {
  QPointer<ClaimBuilderPage> self(this);
  save_->setEnabled(false);
  // A failure comes back in the result's error field and is null on success. opened_ goes along so
  // that the new claim can be set against the one the user started from.
  const std::exception_ptr failed = (co_await deps_.save(claim, opened_)).error;
  if (!self) co_return;
  save_->setEnabled(true);
  if (!failed) {
    deps_.finish(this, claim);
    co_return;
  }
  // True means the clash is now shown to the user, so the page stays open with the typing kept.
  // Say the claim was opened with member ID A, another device stored B and the user typed C: B is
  // shown, opened_ takes it over, and the next save puts C over B knowingly. A new claim has no
  // opened_ to update.
  if (fresh_->show(this, failed, nullptr, claimFieldName())) {
    // Seen: the next save is made over the values shown.
    if (opened_) opened_ = withFreshValues(*opened_, failed);
    co_return;
  }
  // Another failure (the claim moved on, a right missing) is told by the page
  // that opened the builder.
  deps_.finish(this, std::nullopt);
}

// Pushes the builder and waits until it is left, then returns the finished claim. Nothing comes
// back when there is no router, when the user goes back or when the save fails in a way the page
// can't show; the caller can't tell these apart by the result. A finish set by the caller is
// replaced.
QCoro::Task<std::optional<InsuranceClaim>> pushClaimBuilder(QWidget* context, QString patientId,
                                                            std::optional<InsuranceClaim> edited,
                                                            ClaimBuilderDeps deps) {
  Router* router = RouterView::of(context);
  if (!router) co_return std::nullopt;
  // Shared between this coroutine and the finish callback, which is copied into the page, so
  // neither depends on the other's lifetime. It starts empty and stays so if the page is left
  // without calling finish.
  auto result = std::make_shared<std::optional<InsuranceClaim>>();
  deps.finish = [result](QWidget* page, std::optional<InsuranceClaim> claim) {
    *result = std::move(claim);
    // The result is stored before pop(), because leaving the page is what ends the wait below, and
    // the result is read right after it.
    if (Router* r = RouterView::of(page)) r->pop();
  };
  co_await router->pushPage([patientId, edited, deps] { return new ClaimBuilderPage(patientId, edited, deps); });
  co_return std::optional<InsuranceClaim>(*result);
}

}  // namespace qiv
