/*
 * Turns the offered templates into one flat list of headings and cards, narrows it by the search
 * text and hands on the tapped template as the page's result. A keystroke goes through setQuery()
 * to refresh(), which rebuilds the entries and puts them into the model; the delegate reads its
 * entry from that model to measure and paint a row. Cards carry an index into the page's input
 * instead of a template, and a click follows it back. A language change reaches the same refresh()
 * through relabel(). The lookups at the end work on the entries that refresh() left in the model.
 */
#include "presentation/features/forms/form_picker_page.h"

#include "core/utils/app_date.h"
#include "core/utils/text_helpers.h"
#include "domain/forms/form_filling.h"
#include "presentation/features/clinical_notes/detail_header.h"
#include "uikit/empty/empty_state.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/fields/text_direction.h"
#include "uikit/icons/app_icon.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QAbstractListModel>
#include <QEvent>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace qiv {

namespace {

// The switch has no default, so a compiler that checks enum switches can point out a category
// added without a heading.
QString categoryHeading(FormCategory c, bool fa) {
  switch (c) {
    case FormCategory::admission: return pickText(fa, u"Admission", u"پذیرش");
    case FormCategory::agreement: return pickText(fa, u"Agreements & policies", u"توافق‌ها و قوانین");
    case FormCategory::consent: return pickText(fa, u"Treatment consent", u"رضایت درمان");
    case FormCategory::authorization:
      return pickText(fa, u"Authorizations & releases", u"اجازه‌نامه‌ها");
    case FormCategory::clinical: return pickText(fa, u"Clinical", u"بالینی");
    case FormCategory::custom: return pickText(fa, u"Your forms", u"فرم‌های شما");
  }
  // Reached only by a value outside the cases above, whose section then gets a blank heading.
  return {};
}

// Serves as a heading's key and as the prefix of its cards' keys. No category's code may be
// "suggested", since showsSuggested() and shownHeadings() tell that section from the others by
// this key alone.
QString categoryKey(FormCategory c) { return code(c); }

// The gap belongs to the card's own row: sizeHint() adds it and paint() leaves it bare at the
// bottom, so the two must use the same value.
constexpr int kTileGap = 8;      // between two cards
constexpr int kHeadingTop = 16;  // above a section's heading
constexpr int kAvatar = 36;
constexpr int kChipHeight = 24;

}  // namespace

// One entry of the picker's list: a section heading or a template's card.
struct PickerEntry {
  bool heading = false;
  QString key;  // a card's row key, a heading's category code or "suggested"
  QString title;
  QString subtitle;
  QString chip;  // a card's trailing chip; empty for the arrow
  // Set for the cards of the suggested section only; it picks the brand colours and suppresses the
  // "Suggested" chip, which would repeat the heading.
  bool highlighted = false;
  // Stays valid for the life of the page, because the input is not changed after construction.
  int templateIndex = -1;    // into the picker's templates, -1 for a heading
  bool outstanding = false;  // the template index is into the outstanding list
};

// The picker's headings and cards, replaced whole on each search.
class FormPickerRows : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;
  // A flat list: a row has no children, so a valid parent counts none.
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(entries_.size()); }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= entries_.size()) return {};
    const PickerEntry& e = entries_[index.row()];
    // The delegate paints from the entry itself, so this joined text is for other readers, such as
    // assistive tools. Title "Intake" with description "First visit" gives "Intake, First visit".
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
      return e.subtitle.isEmpty() ? e.title : e.title + QStringLiteral(", ") + e.subtitle;
    return {};
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    if (!index.isValid() || index.row() >= entries_.size()) return Qt::NoItemFlags;
    // An enabled heading still sends clicks, which is why the click handler has to turn headings
    // away itself.
    return entries_[index.row()].heading ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  }
  // Resetting drops the view's indexes and row sizes along with the old entries. Pointers from
  // at() and references into entries() must not be kept across this call.
  void setEntries(QList<PickerEntry> entries) {
    beginResetModel();
    entries_ = std::move(entries);
    endResetModel();
  }
  const QList<PickerEntry>& entries() const { return entries_; }
  // Null for a row outside the list, including the -1 that an invalid index reports; callers test
  // for it.
  const PickerEntry* at(int row) const { return row >= 0 && row < entries_.size() ? &entries_[row] : nullptr; }

 private:
  QList<PickerEntry> entries_;
};

namespace {

// Draws the picker's headings and cards: an avatar with the form icon (brand
// in the suggested section, sunken elsewhere), the title and description,
// and a chip or the forward arrow at the end; mirrored right to left.
class PickerDelegate : public QStyledItemDelegate {
 public:
  PickerDelegate(const FormPickerRows* rows, QWidget* view) : QStyledItemDelegate(view), rows_(rows), view_(view) {}

  // Repeats the arithmetic of paint(), so a changed distance must be changed in both. Texts take a
  // single line and are elided, which keeps the height independent of the width. With a title 20
  // high and a description 16 high, the text takes 20 + 2 + 16 = 38, more than the avatar's 36,
  // and the row is 38 + 28 + 8 = 74. Without a description the avatar decides: 36 + 28 + 8 = 72.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const PickerEntry* e = rows_->at(index.row());
    const Heights& h = heights();
    const int width = option.rect.width() > 0 ? option.rect.width() : 400;
    if (!e) return {width, 0};
    if (e->heading) return {width, kHeadingTop + h.heading + (e->subtitle.isEmpty() ? 0 : 2 + h.body) + 8};
    const int text = h.tile + (e->subtitle.isEmpty() ? 0 : 2 + h.small);
    return {width, std::max(kAvatar, text) + 2 * 14 + kTileGap};
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const PickerEntry* e = rows_->at(index.row());
    if (!e) return;
    const OrvaneColors c = OrvaneThemeX::mc(view_);
    const Heights& h = heights();
    const bool rtl = option.direction == Qt::RightToLeft;
    const Qt::Alignment start = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    // The view uses one painter for its rows, so each way out below has to restore what is changed
    // here.
    painter->save();
    painter->setLayoutDirection(option.direction);
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;
    if (e->heading) {
      int y = row.top() + kHeadingTop;
      painter->setFont(h.headingFont);
      painter->setPen(c.ink);
      painter->drawText(QRect(row.left(), y, row.width(), h.heading), int(start), e->title);
      if (!e->subtitle.isEmpty()) {
        y += h.heading + 2;
        painter->setFont(h.bodyFont);
        painter->setPen(c.inkSoft);
        painter->drawText(QRect(row.left(), y, row.width(), h.body), int(start),
                          elidedAtItsEnd(QFontMetrics(h.bodyFont), e->subtitle, row.width()));
      }
      painter->restore();
      return;
    }
    // The half pixel inset puts the one pixel outline on pixel centres, where it stays sharp and
    // inside the row.
    const QRectF card = QRectF(row.adjusted(0, 0, 0, -kTileGap)).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(card, 16, 16);
    painter->fillPath(shape, e->highlighted ? c.brandTint : c.surface);
    // The hover colour goes over the fill instead of replacing it, so a suggested card keeps its
    // tint beneath.
    if (option.state & QStyle::State_MouseOver) painter->fillPath(shape, c.hover);
    painter->setPen(e->highlighted ? withAlphaF(c.brand, 0.25) : c.lineSoft);
    painter->drawPath(shape);

    // Avatar, chip, arrow and texts are centred in the card's height, without the gap below it.
    const int inner = row.height() - kTileGap;
    // QRect::right() is left + width - 1, hence the + 1 when placing from the right. In a row 400
    // wide starting at 0, right() is 399 and the mirrored avatar starts at 348, ending 16 short of
    // the edge.
    const int avatarX = rtl ? row.right() - 16 - kAvatar + 1 : row.left() + 16;
    const QRectF avatar(avatarX, row.top() + (inner - kAvatar) / 2.0, kAvatar, kAvatar);
    painter->setPen(Qt::NoPen);
    painter->setBrush(e->highlighted ? c.brand : c.surfaceSunken);
    painter->drawEllipse(avatar);
    paintAppIcon(*painter, AppIconKind::factCheck, avatar.adjusted(8, 8, -8, -8), e->highlighted ? c.onBrand : c.brand);

    // The end: a chip, else the forward arrow.
    int endWidth = 20;
    painter->setFont(h.chipFont);
    // Ten pixels of padding on either side of the text: a chip text 40 wide makes a pill of 60.
    // The chip is not elided; a longer one takes its room from the title.
    if (!e->chip.isEmpty()) endWidth = QFontMetrics(h.chipFont).horizontalAdvance(e->chip) + 20;
    const int endX = rtl ? row.left() + 16 : row.right() - 16 - endWidth + 1;
    const int midY = row.top() + inner / 2;
    if (!e->chip.isEmpty()) {
      // A corner radius of half the height makes the ends of the pill half circles.
      const QRectF pill(endX, midY - kChipHeight / 2.0, endWidth, kChipHeight);
      QPainterPath path;
      path.addRoundedRect(pill, kChipHeight / 2.0, kChipHeight / 2.0);
      painter->fillPath(path, withAlphaF(c.brand, 0.14));
      painter->setPen(c.brandDeep);
      painter->drawText(pill, Qt::AlignCenter, e->chip);
    } else {
      paintAppIcon(*painter, rtl ? AppIconKind::chevronLeft : AppIconKind::chevronRight,
                   QRectF(endX, midY - 10, 20, 20), c.inkMuted);
    }

    const int textStart = 16 + kAvatar + 12;
    // What remains between avatar and end piece, with 12 free on both sides. For a row of 400 with
    // the arrow: 400 - 64 - 16 - 20 - 12 = 288. Left to right the text spans 64 to 352 and the
    // arrow starts at 364; mirrored it spans 48 to 336 and the avatar starts at 348.
    const int textWidth = row.width() - textStart - 16 - endWidth - 12;
    const int textX = rtl ? row.left() + 16 + endWidth + 12 : row.left() + textStart;
    const int textHeight = h.tile + (e->subtitle.isEmpty() ? 0 : 2 + h.small);
    int y = row.top() + (inner - textHeight) / 2;
    painter->setFont(h.tileFont);
    painter->setPen(c.ink);
    painter->drawText(QRect(textX, y, textWidth, h.tile), int(start),
                      elidedAtItsEnd(QFontMetrics(h.tileFont), e->title, textWidth));
    if (!e->subtitle.isEmpty()) {
      y += h.tile + 2;
      painter->setFont(h.smallFont);
      painter->setPen(c.inkMuted);
      painter->drawText(QRect(textX, y, textWidth, h.small), int(start),
                        elidedAtItsEnd(QFontMetrics(h.smallFont), e->subtitle, textWidth));
    }
    painter->restore();
  }

 private:
  // Measuring fonts is the dear part of a long list's layout: the heights
  // are kept until the view's theme gives other fonts.
  struct Heights {
    QFont headingFont, bodyFont, tileFont, smallFont, chipFont;
    int heading = 0, body = 0, tile = 0, small = 0;
  };
  // The card title's font is the cache key: an equal font returns the kept heights after one
  // lookup, and a different one measures all of them again. The zero tile height forces the first
  // measuring.
  const Heights& heights() const {
    const QFont tile = OrvaneThemeX::font(view_, &OrvaneText::bodyStrong);
    if (heights_.tile > 0 && tile == heights_.tileFont) return heights_;
    heights_.headingFont = OrvaneThemeX::font(view_, &OrvaneText::title);
    heights_.bodyFont = OrvaneThemeX::font(view_, &OrvaneText::body);
    heights_.tileFont = tile;
    heights_.smallFont = OrvaneThemeX::font(view_, &OrvaneText::small);
    heights_.chipFont = OrvaneThemeX::font(view_, &OrvaneText::chip);
    heights_.heading = QFontMetrics(heights_.headingFont).height();
    heights_.body = QFontMetrics(heights_.bodyFont).height();
    heights_.tile = QFontMetrics(heights_.tileFont).height();
    heights_.small = QFontMetrics(heights_.smallFont).height();
    return heights_;
  }
  const FormPickerRows* rows_;
  QWidget* view_;
  // Mutable because sizeHint() and paint() are const and either may be the first to fill it.
  mutable Heights heights_;
};

}  // namespace

FormPickerPage::FormPickerPage(FormPickerInput input, QWidget* parent) : QWidget(parent), input_(std::move(input)) {
  // Kept as a set of codes so that refresh() can mark suggested forms in their category sections
  // without searching the list for each card.
  for (const FormTemplate& t : input_.outstanding) outstandingCodes_.insert(t.code);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  header_ = new DetailHeader(QString());
  root->addWidget(header_);

  auto* content = new QWidget;
  content->setMaximumWidth(1080);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 12, 0, 0);
  column->setSpacing(12);
  AppTextFieldOptions options;
  options.prefixIcon = QIcon(appIconPixmap(AppIconKind::search, 20, OrvaneThemeX::mc(this).inkMuted));
  options.onChanged = [this](const QString& text) { setQuery(text); };
  search_ = new AppTextField(nullptr, options);
  search_->setObjectName(QStringLiteral("formPicker:search"));
  column->addWidget(search_);
  empty_ = new EmptyState;
  empty_->setIcon(AppIconKind::search);
  column->addWidget(empty_);
  rows_ = new FormPickerRows(this);
  list_ = new QListView;
  list_->setObjectName(QStringLiteral("formPicker:list"));
  list_->setModel(rows_);
  // The view does not take ownership of a delegate; the parent passed here frees it.
  list_->setItemDelegate(new PickerDelegate(rows_, list_));
  // Headings and cards differ in height, and so do cards with and without a description, so one
  // size cannot stand for all rows.
  list_->setUniformItemSizes(false);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Clicks are still reported without selection, and a tap leaves the page, so no row needs to
  // stay marked.
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setMouseTracking(true);
  connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
    const PickerEntry* e = rows_->at(index.row());
    if (!e || e->heading) return;
    // The flag chooses the list before the index is used: index 0 can name different templates in
    // the two.
    choose(e->outstanding ? input_.outstanding.at(e->templateIndex) : input_.templates.at(e->templateIndex));
  });
  column->addWidget(list_, 1);
  auto* centred = new QHBoxLayout;
  centred->setContentsMargins(24, 0, 24, 12);
  centred->addWidget(content, 1);
  root->addLayout(centred, 1);
  // Has to come last: it writes to the header, field, empty state and model, and shows or hides
  // widgets, which would open as windows of their own if they had no parent yet.
  relabel();
}

FormPickerPage::~FormPickerPage() = default;

bool FormPickerPage::fa() const { return AppDate::isFa(this); }

// Sets the fixed texts and then rebuilds the list, since its headings, titles and chips are stored
// as finished text. The search stays as it was.
void FormPickerPage::relabel() {
  const bool persian = fa();
  header_->setTitle(pickText(persian, u"Choose a form", u"انتخاب فرم"));
  header_->setBackLabel(pickText(persian, u"Back", u"بازگشت"));
  search_->setHint(pickText(persian, u"Search forms", u"جست‌وجوی فرم"));
  empty_->setTitle(
      pickText(persian, u"No form matches that search.", u"فرمی با این جست‌وجو پیدا نشد."));
  refresh();
}

void FormPickerPage::setQuery(const QString& text) {
  const QString next = text.trimmed();
  // Compared after trimming, so typing a space at either end does not rebuild the list.
  if (next == query_) return;
  query_ = next;
  // While the user types, the field already holds this text and is left alone, keeping a trailing
  // space in place. For a call from code the field is filled; query_ is set beforehand, so if the
  // field reports the change, the nested call returns at the comparison above.
  if (search_->lineEdit()->text().trimmed() != next) search_->lineEdit()->setText(text);
  refresh();
}

void FormPickerPage::refresh() {
  const bool persian = fa();
  const auto tile = [&](const FormTemplate& t, int index, bool highlighted, bool outstanding, const QString& prefix) {
    PickerEntry e;
    // The prefix keeps keys distinct when one template stands both in the suggested section and in
    // its category.
    e.key = prefix + t.id;
    e.title = persian ? t.titleFa : t.titleEn;
    e.subtitle = persian ? t.descriptionFa : t.descriptionEn;
    e.highlighted = highlighted;
    e.templateIndex = index;
    e.outstanding = outstanding;
    // A draft wins over a suggestion. A form that is both says "Draft" in both sections; one that
    // is only outstanding says "Suggested" in its category and shows the arrow in the suggested
    // section.
    if (input_.draftCodes.contains(t.code)) e.chip = pickText(persian, u"Draft", u"پیش‌نویس");
    else if (!highlighted && outstandingCodes_.contains(t.code)) e.chip = pickText(persian, u"Suggested", u"پیشنهادی");
    return e;
  };
  QList<PickerEntry> entries;
  if (query_.isEmpty() && !input_.outstanding.isEmpty()) {
    PickerEntry heading;
    heading.heading = true;
    heading.key = QStringLiteral("suggested");
    heading.title = pickText(persian, u"Suggested for this patient", u"پیشنهاد برای این بیمار");
    heading.subtitle =
        pickText(persian, u"Recommended forms this patient hasn't signed yet.",
                 u"فرم‌های پیشنهادی که این بیمار هنوز امضا نکرده است.");
    entries.append(heading);
    for (int i = 0; i < input_.outstanding.size(); ++i)
      entries.append(tile(input_.outstanding.at(i), i, true, true, QStringLiteral("suggested:")));
  }
  // The matching forms by category, in the order the categories first occur.
  QList<FormCategory> order;
  QHash<int, QList<int>> byCategory;
  for (int i = 0; i < input_.templates.size(); ++i) {
    const FormTemplate& t = input_.templates.at(i);
    if (!templateMatchesQuery(t, query_)) continue;
    // The check must come before the append below, because operator[] creates the missing key.
    // Templates of consent, clinical, consent give the order consent, clinical with the indexes 0,
    // 2 and 1.
    if (!byCategory.contains(int(t.category))) order.append(t.category);
    byCategory[int(t.category)].append(i);
  }
  for (FormCategory category : order) {
    PickerEntry heading;
    heading.heading = true;
    heading.key = categoryKey(category);
    heading.title = categoryHeading(category, persian);
    entries.append(heading);
    const QString prefix = categoryKey(category) + u':';
    for (int i : byCategory.value(int(category))) entries.append(tile(input_.templates.at(i), i, false, false, prefix));
  }
  // Only category sections count here. Without one, suggested entries gathered above are dropped
  // too, so the list and the empty state are never shown together.
  const bool none = order.isEmpty();
  rows_->setEntries(none ? QList<PickerEntry>() : std::move(entries));
  empty_->setVisible(none);
  list_->setVisible(!none);
}

// Asks for the explicit hidden flag, not isVisible(), which would be false until the page itself
// is on screen.
bool FormPickerPage::showsEmpty() const { return !empty_->isHidden(); }

// Looking at the first entry is enough, as refresh() puts the suggested heading before everything
// else.
bool FormPickerPage::showsSuggested() const {
  return !list_->isHidden() && !rows_->entries().isEmpty() && rows_->entries().first().key == u"suggested";
}

QStringList FormPickerPage::shownRows() const {
  QStringList out;
  for (const PickerEntry& e : rows_->entries())
    if (!e.heading) out << e.key;
  return out;
}

// Takes a full key as shownRows() gives it. An unknown row and a row with the arrow both answer
// empty.
QString FormPickerPage::chipOf(const QString& row) const {
  for (const PickerEntry& e : rows_->entries())
    if (!e.heading && e.key == row) return e.chip;
  return {};
}

QStringList FormPickerPage::shownHeadings() const {
  QStringList out;
  for (const PickerEntry& e : rows_->entries())
    if (e.heading && e.key != u"suggested") out << e.title;
  return out;
}

// Scrolls the list to the row first, so the call moves the view even though it is const; a
// rectangle taken earlier may no longer fit.
QRect FormPickerPage::rowRect(const QString& row) const {
  const QList<PickerEntry>& entries = rows_->entries();
  for (int i = 0; i < entries.size(); ++i)
    if (!entries[i].heading && entries[i].key == row) {
      const QModelIndex index = rows_->index(i);
      list_->scrollTo(index);
      return list_->visualRect(index);
    }
  return {};
}

// The header is null until the constructor makes it, and a change before that has nothing to
// relabel.
void FormPickerPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Every text and chip of the list is in the language.
  if (event->type() == QEvent::LocaleChange && header_) relabel();
}

// The signal goes out while the page still stands. Its slots must not delete the page, because the
// header and the template, which lies in the page's input, are used again afterwards.
void FormPickerPage::choose(const FormTemplate& tpl) {
  Q_EMIT chosen(tpl);
  header_->leave(QVariant::fromValue(tpl));
}

}  // namespace qiv
