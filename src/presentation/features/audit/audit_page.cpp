/*
 * Shows the audit trail as day headings and entry cards under a row of filter chips. The chips and
 * the person menu hand each choice to the cubit, whose stateChanged signal brings the new state to
 * render; render sets the chips and picks one of four panes: waiting, failed, empty or the list.
 * The model holds the records, while a delegate words and paints the rows straight from them, so a
 * new language needs a repaint as well as new labels. The widgets must exist before relabel runs,
 * since it ends in render, and the cubit is started last.
 */
#include "presentation/features/audit/audit_page.h"

#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/money_context.h"
#include "core/utils/text_helpers.h"
#include "data/sync/sync_engine.h"
#include "domain/access/audit_wording.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/feedback/error_view.h"
#include "uikit/fields/text_direction.h"
#include "uikit/icons/app_icon.h"
#include "uikit/layout/detail_page_frame.h"
#include "uikit/lists/older_rows_footer.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/lists/record_list_view.h"
#include "uikit/router/page_back.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace qiv {

namespace {

// The switch has no default, so a compiler that warns about unhandled enum values can point here
// when a kind is added; such a value would get an empty label. A new kind also needs a place in
// the loops that list the kinds and in kinds_, which has room for five chips.
QString kindLabel(bool fa, AuditKind kind) {
  switch (kind) {
    case AuditKind::patients: return pick(fa, u"Patients", u"بیماران");
    case AuditKind::money: return pick(fa, u"Money", u"مالی");
    case AuditKind::schedule: return pick(fa, u"Schedule", u"نوبت‌دهی");
    case AuditKind::clinical: return pick(fa, u"Clinical", u"بالینی");
    case AuditKind::clinic: return pick(fa, u"Clinic & team", u"مطب و تیم");
  }
  return {};
}

QString readFailed(bool fa) { return pick(fa, u"Couldn't read the activity log.", u"خواندن گزارش فعالیت ممکن نشد."); }

constexpr int kMaxContentWidth = 760;
// Both row heights are read by the delegate's sizeHint and by render, which adds them up to limit
// the list's height. The two must agree, or the list would end above or below its last row.
constexpr int kDayRowHeight = 40;
constexpr int kEntryRowHeight = 84;

// ---------------------------------------------------------------- the rows

// Paints the day headings and entry cards of the trail, mirrored in a
// right-to-left interface.
class AuditRowDelegate : public QStyledItemDelegate {
 public:
  // The model and the cubit are borrowed, not owned. Both are read during painting, so they must
  // live for as long as a row can be painted.
  AuditRowDelegate(RecordListModel<AuditListItem>* model, const AuditPageCubit* cubit, QObject* parent)
      : QStyledItemDelegate(parent), model_(model), cubit_(cubit) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const AuditListItem* item = model_->recordAt(index.row());
    // An option that carries no width yet gets 600. The height depends on the kind of row alone,
    // not on the text, and an index without a record counts as a heading.
    const int width = option.rect.width() > 0 ? option.rect.width() : 600;
    if (!item || item->day) return {width, kDayRowHeight};
    return {width, kEntryRowHeight};
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const AuditListItem* item = model_->recordAt(index.row());
    if (!item) return;
    const QWidget* view = option.widget;
    const OrvaneColors c = OrvaneThemeX::mc(view);
    const bool fa = AppDate::isFa(view);
    const Qt::LayoutDirection dir = view ? view->layoutDirection() : Qt::LeftToRight;
    QRect bounds = option.rect;
    // Content is centred once the row is wider than the limit. For a row of 1000 at x 0, setX
    // moves the left edge to 120, which leaves a width of 880, and setWidth then brings it down to
    // 760.
    if (bounds.width() > kMaxContentWidth) {
      bounds.setX(bounds.x() + (bounds.width() - kMaxContentWidth) / 2);
      bounds.setWidth(kMaxContentWidth);
    }
    // Rectangles below are worked out as if the row ran left to right and are mirrored within
    // bounds just before drawing. In a row of 760 at x 0, the circle of 36 at x 32 moves to 760 -
    // 32 - 36 = 692 in a right-to-left interface.
    auto visual = [&](const QRect& logical) { return QStyle::visualRect(dir, bounds, logical); };
    // visualAlignment also marks its result as absolute, which keeps the painter, given the same
    // direction below, from swapping left and right a second time.
    const Qt::Alignment leading = QStyle::visualAlignment(dir, Qt::AlignLeft);
    const Qt::Alignment trailing = QStyle::visualAlignment(dir, Qt::AlignRight);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setLayoutDirection(dir);

    if (item->day) {
      p->setFont(OrvaneThemeX::font(view, &OrvaneText::small));
      p->setPen(c.inkMuted);
      const QRect text(bounds.x() + 20, bounds.y() + 14, bounds.width() - 40, bounds.height() - 18);
      p->drawText(visual(text), leading | Qt::AlignVCenter, AppDate::formatFor(*item->day, fa, true));
      // This early return needs a restore of its own to match the save above; otherwise the rows
      // painted next would inherit this font, pen and direction.
      p->restore();
      return;
    }

    // auditDayGroups puts an entry in each item that has no day, so past the heading branch the
    // entry can be read without a check.
    const AuditEntry& e = *item->entry;
    const bool alert = auditIsAlert(e);
    // The inset of half a pixel puts the border of width 1 on pixel centres, which keeps the
    // antialiased line sharp instead of smearing it over two pixels.
    const QRectF card = QRectF(bounds.adjusted(16, 4, -16, -4)).adjusted(0.5, 0.5, -0.5, -0.5);
    p->setPen(QPen(c.line, 1));
    p->setBrush(option.state & QStyle::State_MouseOver ? c.hover : c.surface);
    p->drawRoundedRect(card, 14, 14);

    // Leading: the tone in a small circle.
    const QRect circle(bounds.x() + 32, bounds.y() + (bounds.height() - 36) / 2, 36, 36);
    const QRectF disc = visual(circle);
    const QColor ink = alert ? c.danger : c.brandDeep;
    p->setPen(Qt::NoPen);
    p->setBrush(alert ? withAlphaF(c.danger, 0.12) : c.surfaceSunken);
    p->drawEllipse(disc);
    // Taking 9 off each side of the circle of 36 leaves a box of 18 by 18 for the symbol.
    paintTone(*p, auditTone(e), disc.adjusted(9, 9, -9, -9), ink);

    // Trailing: the ledger amount, without its sign.
    int textEnd = bounds.width() - 32;
    // The amount is measured before the title because the width it takes, plus a gap of 12, comes
    // off the room left for the text. An entry without a ledger amount leaves the text the full
    // width.
    if (e.ledgerEntry) {
      const Money amount = e.ledgerEntry->amount.isNegative() ? -e.ledgerEntry->amount : e.ledgerEntry->amount;
      const QString money = MoneyContext(fa).money(amount.toReal());
      QFont font = OrvaneThemeX::font(view, &OrvaneText::bodyStrong);
      // An amount is struck through when its entry records a deletion. The kind is tested first,
      // so the deletion flag counts for writes alone.
      font.setStrikeOut(e.what().kind == AuditWhat::Kind::write && e.what().deletion);
      p->setFont(font);
      p->setPen(alert ? c.danger : c.ink);
      const int w = QFontMetrics(font).horizontalAdvance(money) + 4;
      const QRect amountBox(bounds.width() - 32 - w, bounds.y(), w, bounds.height());
      // amountBox is placed as if the row began at 0, so the row's own x is added here, before
      // mirroring. Mirroring first would reflect a centred row's amount to the wrong place.
      p->drawText(visual(amountBox.translated(bounds.x(), 0)), trailing | Qt::AlignVCenter, money);
      textEnd -= w + 12;
    }

    // Title (two lines at most) over the subtitle, the two centred on the card.
    const int textStart = 32 + 36 + 14;
    QFont titleFont = OrvaneThemeX::font(view, &OrvaneText::bodyStrong);
    p->setFont(titleFont);
    p->setPen(c.ink);
    const QFontMetrics tm(titleFont);
    QString title = auditTitle(fa, e);
    const int lineH = tm.lineSpacing();
    // Both ends count from the row's left edge in the unmirrored layout. With a row of 760 and an
    // amount box of 90, textEnd is 728 - 102 = 626 and textStart is 82, which leaves 544 for the
    // title.
    const int textWidth = textEnd - textStart;
    const QFont subFont = OrvaneThemeX::font(view, &OrvaneText::small);
    const QFontMetrics sm(subFont);
    // This is the same test that picks the drawing branch below. If the two differed, the subtitle
    // would be placed for one title line while two are drawn, or the other way round.
    const int titleLines = tm.horizontalAdvance(title) > textWidth ? 2 : 1;
    const int blockHeight = lineH * titleLines + 2 + sm.lineSpacing();
    // The title and subtitle are centred as one block. With line heights of 20 and 16, a title of
    // two lines makes a block of 40 + 2 + 16 = 58, which starts 13 below the top of a row of 84.
    // The minimum of 8 keeps a block of large type from starting above the card.
    const QRect titleBox(bounds.x() + textStart, bounds.y() + std::max(8, (bounds.height() - blockHeight) / 2),
                         textWidth, lineH * titleLines);
    const QRect oneLine(titleBox.x(), titleBox.y(), titleBox.width(), lineH);
    if (tm.horizontalAdvance(title) > titleBox.width()) {
      // Wrap into two lines, the second cut with an ellipsis.
      QString first = title;
      // Words are dropped from the end until the remainder fits. A title of three words with room
      // for two keeps the first two here, and the third goes to the next line, where trimming
      // removes the space before it. Text with no space to cut at is shortened with an ellipsis
      // instead.
      while (!first.isEmpty() && tm.horizontalAdvance(first) > titleBox.width()) {
        const int space = int(first.lastIndexOf(u' '));
        first = space > 0 ? first.left(space) : elidedAtItsEnd(tm, first, titleBox.width());
      }
      const QString rest = elidedAtItsEnd(tm, title.mid(first.size()).trimmed(), titleBox.width());
      p->drawText(visual(oneLine), leading | Qt::AlignVCenter, first);
      p->drawText(visual(oneLine.translated(0, lineH)), leading | Qt::AlignVCenter, rest);
    } else {
      p->drawText(visual(oneLine), leading | Qt::AlignVCenter, title);
    }

    QList<std::optional<QString>> parts;
    // An entry without a subject starts its subtitle with the author. The parts are joined first
    // and shortened as a whole, so a narrow row loses the end of the line, where the time stands.
    if (auto subject = auditSubject(fa, e)) parts.append(isolatedText(*subject));
    parts.append(auditByLine(fa, e, cubit_->readerId()));
    const QLocale locale = fa ? QLocale(QLocale::Persian, QLocale::Iran) : QLocale(QLocale::English);
    // The time comes from ClinicClock, as does the day that auditDayGroups puts in the heading, so
    // an entry's hour and the heading above it follow the same clock.
    parts.append(MoneyContext(fa).localDigits(locale.toString(ClinicClock::timeOf(e.at), QLocale::ShortFormat)));
    p->setFont(subFont);
    p->setPen(c.inkMuted);
    const QRect subBox(titleBox.x(), titleBox.y() + lineH * titleLines + 2, titleBox.width(), sm.lineSpacing());
    p->drawText(visual(subBox), leading | Qt::AlignVCenter,
                elidedAtItsEnd(sm, MoneyContext(fa).joinParts(parts), subBox.width()));
    p->restore();
  }

 private:
  // Draws the symbol around the centre of box, with r as half its width. In the box of 18 that
  // paint passes, create gives a circle of radius 9 with a plus whose arms reach 4.5 from the
  // centre. Several shapes use fixed offsets that suit about this size, so a much larger or
  // smaller box would change their proportions. The save and restore keep the pen and brush from
  // reaching the caller.
  static void paintTone(QPainter& p, AuditTone tone, const QRectF& box, const QColor& ink) {
    p.save();
    QPen pen(ink, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QPointF m = box.center();
    const double r = box.width() / 2;
    switch (tone) {
      case AuditTone::create:
        p.drawEllipse(m, r, r);
        p.drawLine(QPointF(m.x() - r / 2, m.y()), QPointF(m.x() + r / 2, m.y()));
        p.drawLine(QPointF(m.x(), m.y() - r / 2), QPointF(m.x(), m.y() + r / 2));
        break;
      case AuditTone::edit: {
        // A pencil lying from bottom-left to top-right.
        QPainterPath pencil;
        pencil.moveTo(box.left() + 1, box.bottom() - 1);
        pencil.lineTo(box.left() + 2, box.bottom() - 5);
        pencil.lineTo(box.right() - 5, box.top() + 2);
        pencil.lineTo(box.right() - 2, box.top() + 5);
        pencil.lineTo(box.left() + 5, box.bottom() - 2);
        pencil.closeSubpath();
        p.drawPath(pencil);
        break;
      }
      case AuditTone::remove: {
        // A bin: lid, handle and can.
        p.drawLine(QPointF(box.left(), box.top() + 3), QPointF(box.right(), box.top() + 3));
        p.drawLine(QPointF(m.x() - 2, box.top()), QPointF(m.x() + 2, box.top()));
        // The can stays open at the top, since the line of the lid already runs there.
        QPainterPath can;
        can.moveTo(box.left() + 2, box.top() + 3);
        can.lineTo(box.left() + 3.5, box.bottom());
        can.lineTo(box.right() - 3.5, box.bottom());
        can.lineTo(box.right() - 2, box.top() + 3);
        p.drawPath(can);
        break;
      }
      case AuditTone::export_: paintAppIcon(p, AppIconKind::download, box, ink); break;
      case AuditTone::security: {
        // A shield with a cross.
        QPainterPath shield;
        shield.moveTo(m.x(), box.top());
        shield.lineTo(box.right(), box.top() + 3);
        // The two curves mirror each other across the vertical line through the centre, so a
        // changed control point on one side needs the same change on the other.
        shield.cubicTo(box.right(), m.y() + 3, m.x() + 3, box.bottom() - 1, m.x(), box.bottom());
        shield.cubicTo(m.x() - 3, box.bottom() - 1, box.left(), m.y() + 3, box.left(), box.top() + 3);
        shield.closeSubpath();
        p.drawPath(shield);
        p.drawLine(QPointF(m.x() - 2.5, m.y() - 2.5), QPointF(m.x() + 2.5, m.y() + 2.5));
        p.drawLine(QPointF(m.x() + 2.5, m.y() - 2.5), QPointF(m.x() - 2.5, m.y() + 2.5));
        break;
      }
    }
    p.restore();
  }

  RecordListModel<AuditListItem>* model_;
  const AuditPageCubit* cubit_;
};

// Gives the model a key for each row. The prefix keeps a heading's key apart from the entries'
// ids, and the day's own time makes the same heading get the same key when the groups are built
// again with more entries.
QString itemId(const AuditListItem& item) {
  if (item.day) return QStringLiteral("day:") + QString::number(item.day->millisecondsSinceEpoch());
  return item.entry ? item.entry->id : QString();
}

}  // namespace

// ---------------------------------------------------------------- the chip

AuditFilterChip::AuditFilterChip(const QString& label, Glyph glyph, bool dropDown, QWidget* parent)
    : QAbstractButton(parent), glyph_(glyph), dropDown_(dropDown) {
  setText(label);
  // A drop-down chip opens a menu and holds no state of its own. Since it cannot be checked,
  // paintEvent does not draw it as selected, even while a person is chosen.
  setCheckable(!dropDown);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  // Makes the chip repaint when the pointer enters or leaves it; the hover colour in paintEvent
  // depends on that.
  setAttribute(Qt::WA_Hover);
}

// These widths must cover what paintEvent lays out. A label of 60 with both glyph and mark asks
// for 60 + 28 + 20 + 16 = 124, while painting uses 14 + 20 + 62 + 16 = 112 and leaves 12 at the
// far end.
QSize AuditFilterChip::sizeHint() const {
  const QFontMetrics fm(OrvaneThemeX::font(this, &OrvaneText::chip));
  int w = fm.horizontalAdvance(text()) + 28;
  if (glyph_ != Glyph::none) w += 20;
  if (dropDown_) w += 16;
  return {w, 34};
}

void AuditFilterChip::paintEvent(QPaintEvent*) {
  const OrvaneColors c = OrvaneThemeX::mc(this);
  QPainter p(this);
  p.setLayoutDirection(layoutDirection());
  p.setRenderHint(QPainter::Antialiasing);
  const bool selected = isChecked();
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(selected ? c.brand : c.line, 1));
  p.setBrush(selected ? c.brandTint : (underMouse() ? c.hover : c.surface));
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  const QColor ink = selected ? c.brandOnTint : c.inkSoft;
  const Qt::LayoutDirection dir = layoutDirection();
  int x = 14;
  // Hands out slots one after another from the leading edge and moves x on by each width. The
  // calls must therefore come in reading order: glyph, label, mark. The mirroring happens here, so
  // callers need not care about the direction.
  auto place = [&](int width) {
    const QRect logical(x, 0, width, height());
    x += width;
    return QStyle::visualRect(dir, rect(), logical);
  };
  p.setPen(QPen(ink, 1.6));
  if (glyph_ == Glyph::person) {
    const QRectF box = place(20).adjusted(0, 9, -4, -9);
    const QPointF m(box.center().x(), box.top() + 4.5);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(m, 3.5, 3.5);
    // Qt counts arc angles in sixteenths of a degree from the three o'clock position, so 0 to 180
    // * 16 is the upper half of the ellipse: the shoulders under the head.
    p.drawArc(QRectF(box.center().x() - 7, box.top() + 10, 14, 12), 0, 180 * 16);
  }
  p.setFont(OrvaneThemeX::font(this, &OrvaneText::chip));
  const QFontMetrics fm(p.font());
  p.drawText(place(fm.horizontalAdvance(text()) + 2), Qt::AlignCenter, text());
  if (dropDown_) {
    const QRectF box = place(16);
    const QPointF m = box.center();
    QPainterPath mark;
    mark.moveTo(m.x() - 4, m.y() - 2);
    mark.lineTo(m.x(), m.y() + 2);
    mark.lineTo(m.x() + 4, m.y() - 2);
    p.setBrush(Qt::NoBrush);
    p.drawPath(mark);
  }
}

// ---------------------------------------------------------------- the page

AuditPage::AuditPage(AuditRepository& repository, QString readerId, SyncEngine* sync, QWidget* parent)
    : QWidget(parent), cubit_(std::make_unique<AuditPageCubit>(repository, std::move(readerId), sync)) {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  // App bar: back and title.
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(16, 12, 16, 4);
  back_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), [this] {
    // The router is looked up at the click, not at construction, when the page may not yet sit
    // inside a router view. Without a router the click does nothing.
    Router* router = RouterView::of(this);
    if (!router) return;
    if (router->canPop()) router->pop();
    else router->go(QStringLiteral("/admin/clinic"));
  });
  title_ = new ThemedLabel(QString(), &OrvaneText::pageTitle, &OrvaneColors::ink);
  bar->addWidget(back_);
  bar->addWidget(title_, 1);
  root->addLayout(bar);

  // Filter bar: one row of chips that scrolls sideways.
  auto* chips = new QWidget;
  auto* row = new QHBoxLayout(chips);
  row->setContentsMargins(16, 6, 16, 10);
  row->setSpacing(8);
  person_ = new AuditFilterChip(QString(), AuditFilterChip::Glyph::person, true);
  connect(person_, &QAbstractButton::clicked, this, &AuditPage::openPersonMenu);
  row->addWidget(person_);
  all_ = new AuditFilterChip(QString());
  connect(all_, &QAbstractButton::clicked, this,
          [this] { cubit_->setFilter(cubit_->state().filter.withKind(std::nullopt)); });
  row->addWidget(all_);
  for (AuditKind kind :
       {AuditKind::patients, AuditKind::money, AuditKind::schedule, AuditKind::clinical, AuditKind::clinic}) {
    auto* chip = new AuditFilterChip(QString());
    connect(chip, &QAbstractButton::clicked, this, [this, kind] { cubit_->toggleKind(kind); });
    // The enum's value is the index here and wherever kinds_ is read, so the five kinds must stay
    // numbered from 0 to 4.
    kinds_[int(kind)] = chip;
    row->addWidget(chip);
  }
  row->addStretch(1);
  auto* scroller = new QScrollArea;
  scroller->setWidget(chips);
  scroller->setWidgetResizable(true);
  scroller->setFrameShape(QFrame::NoFrame);
  scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroller->setFixedHeight(54);
  makeSeeThrough(scroller);
  root->addWidget(scroller);

  // The trail area: waiting, failed, empty or the list.
  area_ = new QStackedWidget;
  loading_ = spinnerPane();
  errorHost_ = new QWidget;
  // The parent argument installs the layout on errorHost_, and render later reaches it through
  // layout() to place the error view.
  new QVBoxLayout(errorHost_);
  empty_ = new EmptyState;
  listHost_ = new QWidget;
  auto* listLayout = new QVBoxLayout(listHost_);
  listLayout->setContentsMargins(0, 0, 0, 0);
  listLayout->setSpacing(0);
  // The delegate paints from the records themselves, so the row description handed to the model
  // stays empty.
  model_ = new RecordListModel<AuditListItem>(
      itemId, [](const AuditListItem&) { return RecordRow{}; }, this);
  list_ = new RecordListView;
  list_->setModel(model_);
  list_->setItemDelegate(new AuditRowDelegate(model_, cubit_.get(), list_));
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setMouseTracking(true);
  listLayout->addWidget(list_, 1);
  footer_ = new OlderRowsFooter([this] { cubit_->loadMore(); });
  listLayout->addWidget(footer_);
  // A short trail keeps its footer right under its last row.
  listLayout->addStretch(0);
  area_->addWidget(loading_);
  area_->addWidget(errorHost_);
  area_->addWidget(empty_);
  area_->addWidget(listHost_);
  root->addWidget(area_, 1);

  connect(cubit_.get(), &AuditPageCubit::stateChanged, this, &AuditPage::render);
  connect(cubit_.get(), &AuditPageCubit::loadMoreFailed, this, [this] { showAppNotice(this, readFailed(fa())); });
  // The wording of the empty pane depends on how far the sync has come, which is not part of the
  // cubit's state. A change of the sync status therefore renders the current state again. Without
  // an engine there is nothing to follow.
  if (SyncEngine* engine = cubit_->sync())
    connect(&engine->status(), &SyncStatus::changed, this, [this] { render(cubit_->state()); });
  relabel();
  // This comes last because start emits a first state at once, and render needs the connection and
  // the finished widgets to show it.
  cubit_->start();
}

AuditPage::~AuditPage() = default;

QWidget* AuditPage::footer() const { return footer_; }
QLabel* AuditPage::footerNote() const { return footer_->noneNote(); }
SecondaryButton* AuditPage::olderButton() const { return footer_->olderButton(); }

bool AuditPage::fa() const { return AppDate::isFa(this); }

const QList<AuditListItem>& AuditPage::items() const { return model_->records(); }

void AuditPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange) {
    relabel();
    // The rows are worded while they are painted, so the same records must be painted again to
    // appear in the new language.
    list_->viewport()->update();
  }
}

// Sets the texts that depend on the language alone, then renders the current state so that those
// depending on both, such as the person chip and the empty pane, follow too.
void AuditPage::relabel() {
  const bool persian = fa();
  back_->setText(pick(persian, u"Back", u"بازگشت"));
  showPageTitle(this, title_, pick(persian, u"Audit log", u"گزارش فعالیت"));
  person_->setToolTip(pick(persian, u"Whose activity", u"فعالیتِ چه کسی"));
  all_->setText(pick(persian, u"All activity", u"همهٔ فعالیت‌ها"));
  for (AuditKind kind :
       {AuditKind::patients, AuditKind::money, AuditKind::schedule, AuditKind::clinical, AuditKind::clinic})
    kinds_[int(kind)]->setText(kindLabel(persian, kind));
  footer_->setTexts(pick(persian, u"Show older activity", u"نمایش فعالیت‌های قدیمی‌تر"),
                    pick(persian, u"No older activity on this device.",
                         u"فعالیت قدیمی‌تری روی این دستگاه نیست."));
  render(cubit_->state());
}

// The filter may name someone who is not among the loaded authors, for instance while they are
// still being read. The label is then that of an unknown actor with this id, not an empty one.
QString AuditPage::personLabel(const std::optional<QString>& userId) const {
  const bool persian = fa();
  if (!userId) return pick(persian, u"Everyone", u"همه");
  for (const AuditAuthor& a : cubit_->state().authors)
    if (a.userId == *userId) return auditActorLabel(persian, a.actor, cubit_->readerId(), a.userId);
  return auditActorLabel(persian, AuditActor::unknown(), cubit_->readerId(), userId);
}

void AuditPage::openPersonMenu() {
  const bool persian = fa();
  // The menu is built anew at each opening, so it shows the authors and the language of that
  // moment. The previous one is kept until then, which is why personMenu can still return it after
  // it has closed.
  delete menu_;
  menu_ = new QMenu(this);
  menu_->setLayoutDirection(layoutDirection());
  menu_->addAction(pick(persian, u"Everyone", u"همه"),
                   [this] { cubit_->setFilter(cubit_->state().filter.withUser(std::nullopt)); });
  for (const AuditAuthor& a : auditAuthorsInOrder(cubit_->state().authors, cubit_->readerId(), persian)) {
    // The id is copied for the action, because the sorted list that a belongs to is gone once the
    // loop ends, long before an item is clicked.
    const QString id = a.userId;
    menu_->addAction(isolatedText(auditActorLabel(persian, a.actor, cubit_->readerId(), a.userId)),
                     [this, id] { cubit_->setFilter(cubit_->state().filter.withUser(id)); });
  }
  // On a hidden page the menu is built but does not pop up.
  if (isVisible()) menu_->popup(person_->mapToGlobal(QPoint(0, person_->height())));
}

// Draws the page from the state alone. The chips come first, so they are right whichever pane
// follows; then the first case that fits decides: no answer yet, a failed read, no entries, or the
// list.
void AuditPage::render(const AuditPageState& state) {
  const bool persian = fa();
  person_->setText(personLabel(state.filter.userId));
  person_->updateGeometry();
  // setChecked emits toggled but not clicked, and the page listens to clicked, so marking the
  // chips here does not send a filter back to the cubit.
  all_->setChecked(!state.filter.kind);
  for (AuditKind kind :
       {AuditKind::patients, AuditKind::money, AuditKind::schedule, AuditKind::clinical, AuditKind::clinic})
    kinds_[int(kind)]->setChecked(state.filter.kind == kind);

  if (!state.trail) {
    area_->setCurrentWidget(loading_);
    return;
  }
  if (state.trail->failed()) {
    delete error_;
    error_ = new ErrorView(readFailed(persian), [this] { cubit_->retry(); });
    errorHost_->layout()->addWidget(error_);
    area_->setCurrentWidget(errorHost_);
    return;
  }
  const AuditTrail& trail = *state.trail->trail;
  if (trail.entries.isEmpty()) {
    renderEmpty(state);
    area_->setCurrentWidget(empty_);
    return;
  }
  const QList<AuditListItem> items = auditDayGroups(trail.entries);
  int rowsHeight = 2 * list_->frameWidth();
  // Adds up the rows so that the list grows no taller than its content and the footer can sit
  // right under it. One day with three entries gives 40 + 3 * 84 = 292, plus the frame at top and
  // bottom. A longer trail reaches the pane's height first and scrolls.
  for (const AuditListItem& item : items) rowsHeight += item.day ? kDayRowHeight : kEntryRowHeight;
  list_->setMaximumHeight(rowsHeight);
  model_->setRecords(items);
  footer_->showState(trail.hasMore, state.loadingMore, false);
  area_->setCurrentWidget(listHost_);
}

void AuditPage::renderEmpty(const AuditPageState& state) {
  const bool persian = fa();
  // The same widget serves all three cases, so a message from an earlier one is cleared first; the
  // filter case sets none of its own.
  empty_->setMessage(QString());
  if (!state.filter.isEmpty()) {
    empty_->setIllustration(std::nullopt);
    empty_->setIcon(AppIconKind::search);
    empty_->setTitle(pick(persian, u"No activity matches these filters.", u"هیچ فعالیتی با این فیلترها پیدا نشد."));
    return;
  }
  SyncEngine* engine = cubit_->sync();
  // True while a first sync is under way: there is an engine, it has no finished sync to report,
  // and it is not idle. An empty log may then just mean that nothing has arrived yet, so the page
  // does not claim that nothing was recorded.
  const bool stillSyncing = engine && !engine->snapshot().lastSyncedAt && engine->snapshot().phase != SyncPhase::idle;
  if (stillSyncing) {
    empty_->setIllustration(std::nullopt);
    empty_->setIcon(AppIconKind::cloudSync);
    empty_->setTitle(pick(persian, u"Still syncing the activity log",
                          u"گزارش فعالیت هنوز در حال همگام‌سازی است"));
    empty_->setMessage(pick(
        persian, u"Activity appears here once this device has synced.",
        u"فعالیت‌ها پس از همگام‌سازی این دستگاه اینجا نمایش داده می‌شوند."));
    return;
  }
  empty_->setIllustration(AppIllustrationKind::audit);
  empty_->setTitle(pick(persian, u"No activity recorded yet.", u"هنوز فعالیتی ثبت نشده."));
  empty_->setMessage(pick(persian, u"Every change is recorded here for review.",
                          u"هر تغییری برای بازبینی اینجا ثبت می‌شود."));
}

}  // namespace qiv
