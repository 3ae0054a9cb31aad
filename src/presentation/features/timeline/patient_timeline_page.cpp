/*
 * Shows one patient's events as an upcoming and a history section, drawn along a rail and narrowed
 * by category chips. Changes in the cubit's state, access, staff roster, language or filter all
 * end in render(), which picks the spinner, the empty state or the list. It takes its events from
 * events(), which caches them, so a filter click regroups without deriving them again. The row
 * delegate measures and paints the model's records, and activate() finds a clicked row by its key
 * and opens its target.
 */
#include "presentation/features/timeline/patient_timeline_page.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/money_context.h"
#include "core/utils/text_helpers.h"
#include "data/access/access.h"
#include "data/sync/sync_clock.h"
#include "presentation/features/audit/audit_page.h"
#include "presentation/features/clinical_notes/clinical_note_view_page.h"
#include "presentation/features/clinical_notes/detail_header.h"
#include "presentation/features/timeline/timeline_glyph.h"
#include "presentation/shared/records/patient_title.h"
#include "presentation/shared/records/staff_names_scope.h"
#include "presentation/shared/visits/visit_status_visuals.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/empty_state.h"
#include "uikit/fields/text_direction.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/lists/record_list_view.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QVBoxLayout>

namespace qiv {
namespace {

const QString kPatientTimelinePageTag = QStringLiteral("Timeline");
constexpr int kTimelineMaxWidth = 1080;
constexpr int kRail = 44;

// With no default label, a compiler can warn when a new tint is left out; the last return covers a
// value outside the enum.
QColor tintColor(TimelineTint tint, const OrvaneColors& c) {
  switch (tint) {
    case TimelineTint::brand: return c.brand;
    case TimelineTint::accent: return c.warnDeep;
    case TimelineTint::secondaryInk: return c.inkSoft;
    case TimelineTint::mutedInk: return c.inkMuted;
    case TimelineTint::warning: return c.warn;
    case TimelineTint::danger: return c.danger;
  }
  return c.brand;
}

// Lower case in English because render() joins these names into the middle of a sentence.
QString sourceLabel(TimelineSource source, bool fa) {
  switch (source) {
    case TimelineSource::appointments: return pick(fa, u"visits", u"ویزیت‌ها");
    case TimelineSource::notes: return pick(fa, u"notes", u"یادداشت‌ها");
    case TimelineSource::prescriptions: return pick(fa, u"prescriptions", u"نسخه‌ها");
    case TimelineSource::radiographs: return pick(fa, u"radiographs", u"رادیوگرافی‌ها");
    case TimelineSource::plans: return pick(fa, u"treatment plans", u"طرح‌های درمان");
    case TimelineSource::consents: return pick(fa, u"consents", u"رضایت‌نامه‌ها");
    case TimelineSource::intake: return pick(fa, u"intake forms", u"فرم‌های پذیرش");
    case TimelineSource::forms: return pick(fa, u"forms", u"فرم‌ها");
    case TimelineSource::documents: return pick(fa, u"documents", u"اسناد");
    case TimelineSource::ledger: return pick(fa, u"ledger", u"حساب مالی");
    case TimelineSource::communications: return pick(fa, u"messages", u"پیام‌ها");
    case TimelineSource::pathology: return pick(fa, u"pathology consults", u"مشاوره‌های پاتولوژی");
    case TimelineSource::etiology: return pick(fa, u"etiology consults", u"مشاوره‌های علت‌شناسی");
    case TimelineSource::perio: return pick(fa, u"perio exams", u"معاینه‌های پریو");
    case TimelineSource::chart: return pick(fa, u"chart work", u"کارهای دندان‌نگاره");
    case TimelineSource::interviews: return pick(fa, u"interviews", u"مصاحبه‌ها");
    case TimelineSource::wrapups: return pick(fa, u"visit wrap-ups", u"جمع‌بندی‌های ویزیت");
    case TimelineSource::members: return pick(fa, u"team names", u"نام اعضای تیم");
    case TimelineSource::providers: return pick(fa, u"provider names", u"نام درمانگران");
  }
  return {};
}

// Lays a text into at most `maxLines` lines of `width`, the last cut with an ellipsis.
QStringList wrapLines(const QString& text, const QFont& font, int width, int maxLines) {
  QStringList out;
  QTextLayout layout(text, font);
  layout.beginLayout();
  int start = 0;
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    // The last allowed line ignores the layout's own break and takes all the remaining text, with
    // line breaks and runs of spaces made single spaces, then cuts it to the width. With maxLines
    // 2, the first line is broken by the layout and the second holds everything after it.
    if (out.size() == maxLines - 1) {
      out.append(elidedAtItsEnd(QFontMetrics(font), text.mid(start).simplified(), width));
      break;
    }
    out.append(text.mid(line.textStart(), line.textLength()).trimmed());
    // Counted from the untrimmed range, so it stays an offset into the original text.
    start = line.textStart() + line.textLength();
  }
  layout.endLayout();
  return out;
}

// Paints headings, the show-all button and the event rows: the rail with its
// disc, then the card with title, date, subtitle and byline. Mirrored in a
// right-to-left interface.
class TimelineRowDelegate : public QStyledItemDelegate {
 public:
  TimelineRowDelegate(RecordListModel<TimelineListItem>* model, QObject* parent)
      : QStyledItemDelegate(parent), model_(model) {}

  // Adds up the same vertical steps paint() takes, so a change in one must be made in the other.
  // With line heights of 20 for the title, 18 for the subtitle and 15 for the byline, a two-line
  // subtitle and a byline give 12 + 20 + 4 + 36 + 4 + 15 = 91. The closing 12 is the card's lower
  // padding and the 10 its margin of 5 above and below, making 113.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const TimelineListItem* item = model_->recordAt(index.row());
    // The view may ask before the row has a width; 700 stands in, as the subtitle cannot be
    // wrapped without one.
    const int width = option.rect.width() > 0 ? option.rect.width() : 700;
    if (!item || !item->event) return {width, 40};
    const QWidget* view = option.widget;
    const QFontMetrics title(OrvaneThemeX::font(view, &OrvaneText::bodyStrong));
    const QFont subFont = OrvaneThemeX::font(view, &OrvaneText::body);
    const QFontMetrics small(OrvaneThemeX::font(view, &OrvaneText::small));
    int h = 12 + title.lineSpacing();
    // A subtitle of spaces alone takes no room, by the same test as in paint().
    if (!item->event->subtitle.trimmed().isEmpty())
      h += 4 + QFontMetrics(subFont).lineSpacing() *
                   int(wrapLines(item->event->subtitle, subFont, textWidth(width), 2).size());
    if (item->event->byline) h += 4 + small.lineSpacing();
    return {width, h + 12 + 10};
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const TimelineListItem* item = model_->recordAt(index.row());
    if (!item) return;
    const QWidget* view = option.widget;
    const OrvaneColors c = OrvaneThemeX::mc(view);
    const Qt::LayoutDirection dir = view ? view->layoutDirection() : Qt::LeftToRight;
    const QRect bounds = content(option.rect);
    // Positions below are worked out left to right and mirrored inside bounds only when drawn. In
    // a row 700 wide, bounds start at 16 and are 668 wide, so the disc at x 22 lies 6 from the
    // left edge; right to left it lands at x 646, 6 from the right edge. Mirroring a rectangle
    // twice would put it back on the wrong side.
    auto visual = [&](const QRect& logical) { return QStyle::visualRect(dir, bounds, logical); };
    const Qt::Alignment leading = QStyle::visualAlignment(dir, Qt::AlignLeft);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setLayoutDirection(dir);

    // Headings and the show-all button have no event and are one line of text, told apart by font
    // and colour. This early exit needs its own restore() to match the save() above.
    if (!item->event) {
      const bool heading = item->kind == TimelineListItem::Kind::heading;
      p->setFont(OrvaneThemeX::font(view, heading ? &OrvaneText::bodyStrong : &OrvaneText::button));
      p->setPen(heading ? c.inkSoft : c.brand);
      const QRect box(bounds.x() + 4, bounds.y(), bounds.width() - 8, bounds.height());
      p->drawText(visual(box), leading | Qt::AlignVCenter, item->text);
      p->restore();
      return;
    }

    const TimelineEvent& e = *item->event;
    // For a visit the status decides the colour, and further down the icon as well; the event's
    // own tint and glyph serve the other rows.
    const QColor tint = e.visitStatus ? VisitStatusVisuals::color(view, *e.visitStatus) : tintColor(e.tint, c);
    // The rail: lines above and below the disc join the rows of one section.
    const int railX = bounds.x() + kRail / 2;
    // The card's margin of 5 plus its padding of 12, which puts the top of the disc level with the
    // top of the title.
    const int discY = bounds.y() + 5 + 12;
    p->setPen(QPen(c.line, 2));
    // The first row has no line above its disc and the last none below, so a lone event has
    // neither. The lower line runs one pixel past the row to meet the next one. Points are passed
    // as 1 by 1 rectangles because visual() mirrors rectangles.
    if (!item->isFirst)
      p->drawLine(visual(QRect(railX, bounds.y(), 1, 1)).topLeft(), visual(QRect(railX, discY, 1, 1)).topLeft());
    if (!item->isLast)
      p->drawLine(visual(QRect(railX, discY + 32, 1, 1)).topLeft(),
                  visual(QRect(railX, bounds.bottom() + 1, 1, 1)).topLeft());
    const QRect disc = visual(QRect(railX - 16, discY, 32, 32));
    p->setPen(Qt::NoPen);
    QColor wash = tint;
    wash.setAlphaF(0.15);
    p->setBrush(wash);
    p->drawEllipse(disc);
    const QRectF glyphBox = QRectF(disc).adjusted(8, 8, -8, -8);
    if (e.visitStatus) paintAppIcon(*p, VisitStatusVisuals::icon(*e.visitStatus), glyphBox, tint);
    else paintTimelineGlyph(*p, e.glyph, glyphBox, tint);

    // The card.
    const QRect cardLogical(bounds.x() + kRail + 6, bounds.y() + 5, bounds.width() - kRail - 6, bounds.height() - 10);
    // The half pixel centres the one-pixel border on whole pixels; on the edge itself antialiasing
    // would smear it over two.
    const QRectF card = QRectF(visual(cardLogical)).adjusted(0.5, 0.5, -0.5, -0.5);
    p->setPen(QPen(c.lineSoft, 1));
    // Only rows that open something light up under the pointer.
    p->setBrush(e.tap && (option.state & QStyle::State_MouseOver) ? c.hover : c.surface);
    p->drawRoundedRect(card, 12, 12);

    const int innerX = cardLogical.x() + 14;
    const int innerW = cardLogical.width() - 28;
    int y = cardLogical.y() + 12;
    const QFont titleFont = OrvaneThemeX::font(view, &OrvaneText::bodyStrong);
    const QFont smallFont = OrvaneThemeX::font(view, &OrvaneText::small);
    const QFontMetrics tm(titleFont), sm(smallFont);
    const bool fa = AppDate::isFa(view);
    // The date is measured first because the title gets what is left. In a row 700 wide the card
    // is 618 and its inside 590; a date 80 wide takes 84 and the chevron 18, and with a gap of 8
    // the title has 480 before it is cut.
    const QString date = AppDate::formatAtFor(e.at, fa);
    const int dateW = sm.horizontalAdvance(date) + 4;
    const int chevronW = e.tap ? 18 : 0;
    p->setFont(smallFont);
    p->setPen(c.inkMuted);
    p->drawText(visual(QRect(innerX + innerW - dateW, y, dateW, tm.lineSpacing())),
                QStyle::visualAlignment(dir, Qt::AlignRight) | Qt::AlignVCenter, date);
    // The chevron sits between title and date. visual() moves its box but does not turn the
    // character, so the direction picks the sign.
    if (e.tap) {
      const QRect chev = visual(QRect(innerX + innerW - dateW - chevronW, y, chevronW, tm.lineSpacing()));
      p->drawText(chev, Qt::AlignCenter, dir == Qt::RightToLeft ? QStringLiteral("‹") : QStringLiteral("›"));
    }
    p->setFont(titleFont);
    p->setPen(e.muted ? c.inkMuted : c.ink);
    const int titleW = innerW - dateW - chevronW - 8;
    p->drawText(visual(QRect(innerX, y, titleW, tm.lineSpacing())), leading | Qt::AlignVCenter,
                elidedAtItsEnd(tm, e.title, titleW));
    y += tm.lineSpacing();

    if (!e.subtitle.trimmed().isEmpty()) {
      y += 4;
      const QFont subFont = OrvaneThemeX::font(view, &OrvaneText::body);
      const QFontMetrics bm(subFont);
      p->setFont(subFont);
      p->setPen(c.inkSoft);
      QTextOption text(leading | Qt::AlignVCenter);
      // Such a subtitle is set in the direction of its own text, and in the interface's when none
      // can be told from it.
      if (e.ownDirection) text.setTextDirection(ownTextDirection(e.subtitle).value_or(dir));
      // innerW equals textWidth() for this row, so the text breaks into as many lines as
      // sizeHint() made room for.
      for (const QString& line : wrapLines(e.subtitle, subFont, innerW, 2)) {
        p->drawText(QRectF(visual(QRect(innerX, y, innerW, bm.lineSpacing()))), line, text);
        y += bm.lineSpacing();
      }
    }
    if (e.byline) {
      y += 4;
      p->setFont(smallFont);
      p->setPen(c.inkMuted);
      // A small shield: recorded by a member of the team.
      const QRect mark = visual(QRect(innerX, y + (sm.lineSpacing() - 12) / 2, 12, 12));
      p->setPen(QPen(c.inkMuted, 1.2));
      p->setBrush(Qt::NoBrush);
      // Drawn from the top centre to the right shoulder, down to the tip, then up the left side as
      // its mirror image, so it looks the same in both directions.
      QPainterPath shield;
      const QRectF m = QRectF(mark).adjusted(1, 0, -1, 0);
      shield.moveTo(m.center().x(), m.top());
      shield.lineTo(m.right(), m.top() + 2);
      shield.cubicTo(m.right(), m.center().y() + 2, m.center().x() + 2, m.bottom(), m.center().x(), m.bottom());
      shield.cubicTo(m.center().x() - 2, m.bottom(), m.left(), m.center().y() + 2, m.left(), m.top() + 2);
      shield.closeSubpath();
      p->drawPath(shield);
      p->drawText(visual(QRect(innerX + 18, y, innerW - 18, sm.lineSpacing())), leading | Qt::AlignVCenter,
                  elidedAtItsEnd(sm, *e.byline, innerW - 18));
    }
    p->restore();
  }

  // Takes 16 off each side, then caps the width and centres the rest. A row 1400 wide leaves 1368;
  // the cap of 1080 frees 288, half of which moves the left edge from 16 to 160.
  static QRect content(const QRect& rect) {
    QRect r = rect.adjusted(16, 0, -16, 0);
    if (r.width() > kTimelineMaxWidth)
      r = QRect(r.x() + (r.width() - kTimelineMaxWidth) / 2, r.y(), kTimelineMaxWidth, r.height());
    return r;
  }
  // The subtitle's width inside the card: the content less the rail, the gap of 6 and 14 of
  // padding on each side. 700 gives 668 - 44 - 6 - 28 = 590.
  static int textWidth(int rowWidth) { return content(QRect(0, 0, rowWidth, 10)).width() - kRail - 6 - 28; }

 private:
  RecordListModel<TimelineListItem>* model_;
};

}  // namespace

// The cubit is built from patientId_ and deps_, not from the parameters, which have been moved
// from by then. Members initialise in the order they are declared, so both must be declared before
// cubit_.
PatientTimelinePage::PatientTimelinePage(QString patientId, TimelineDeps deps, QWidget* parent)
    : QWidget(parent),
      patientId_(std::move(patientId)),
      deps_(std::move(deps)),
      cubit_(std::make_unique<TimelineCubit>(patientId_, deps_.sources, deps_.limit)) {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  header_ = new DetailHeader(QStringLiteral("/patients/") + patientId_);
  // The callback writes into header_, so the header is made first.
  patientTitle_ =
      new PatientTitle(this, deps_.patients, patientId_, [this](const QString& t) { header_->setTitle(t); });
  root->addWidget(header_);

  area_ = new QStackedWidget;
  loading_ = spinnerPane();
  empty_ = new EmptyState;
  empty_->setIllustration(AppIllustrationKind::timeline);

  listHost_ = new QWidget;
  auto* listLayout = new QVBoxLayout(listHost_);
  listLayout->setContentsMargins(0, 0, 0, 0);
  listLayout->setSpacing(0);
  chipsHost_ = new QWidget;
  auto* chipRow = new QHBoxLayout(chipsHost_);
  chipRow->setContentsMargins(24, 6, 24, 6);
  chipRow->setSpacing(8);
  // The round at -1 makes the All chip, so each category's chip sits one place after its number in
  // chips_. chip(), relabel() and render() count on that shift.
  for (int i = -1; i < 4; ++i) {
    auto* chip = new AuditFilterChip(QString());
    const std::optional<TimelineCategory> category =
        i < 0 ? std::nullopt : std::optional<TimelineCategory>(TimelineCategory(i));
    connect(chip, &QAbstractButton::clicked, this, [this, category] { setFilter(category); });
    chips_.append(chip);
    chipRow->addWidget(chip);
  }
  chipRow->addStretch(1);
  listLayout->addWidget(chipsHost_);
  sourcesNote_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
  sourcesNote_->setWordWrap(true);
  sourcesNote_->setContentsMargins(24, 2, 24, 6);
  listLayout->addWidget(sourcesNote_);
  // The first function gives a row its identity, which activate() later uses to find it; the
  // second gives its plain text, a heading's own or the event's title and subtitle.
  model_ = new RecordListModel<TimelineListItem>([](const TimelineListItem& item) { return item.key; },
                                                 [](const TimelineListItem& item) {
                                                   RecordRow row;
                                                   row.title = item.event ? item.event->title : item.text;
                                                   if (item.event) row.subtitle = item.event->subtitle;
                                                   return row;
                                                 },
                                                 this);
  list_ = new RecordListView;
  list_->setModel(model_);
  list_->setItemDelegate(new TimelineRowDelegate(model_, list_));
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  // Rows differ in height with their subtitle and byline, so each must be measured by itself.
  list_->setUniformItemSizes(false);
  connect(list_, &QAbstractItemView::clicked, this, [this](const QModelIndex& i) { activate(model_->idAt(i.row())); });
  listLayout->addWidget(list_, 1);

  area_->addWidget(loading_);
  area_->addWidget(empty_);
  area_->addWidget(listHost_);
  root->addWidget(area_, 1);

  if (deps_.access)
    connect(deps_.access, &Access::revisionChanged, this, [this] {
      // What the user may open is worked into the cached events, so the tick must move or render()
      // would show the old ones.
      ++accessTick_;
      render();
    });
  connect(cubit_.get(), &TimelineCubit::stateChanged, this, [this] { render(); });
  // Sets the texts and renders once, then loading starts last, when stateChanged is already
  // connected and the widgets render() needs are in place.
  relabel();
  cubit_->load();
}

// The body runs before the members and child widgets are destroyed, so the cubit is closed while
// the page is still whole.
PatientTimelinePage::~PatientTimelinePage() { cubit_->close(); }

bool PatientTimelinePage::fa() const { return AppDate::isFa(this); }

const QList<TimelineListItem>& PatientTimelinePage::items() const { return model_->records(); }

// No category gives the All chip at 0; the category numbered 2 gives chips_[3].
AuditFilterChip* PatientTimelinePage::chip(std::optional<TimelineCategory> category) const {
  return chips_[category ? int(*category) + 1 : 0];
}

void PatientTimelinePage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange) relabel();
}

bool PatientTimelinePage::event(QEvent* event) {
  // The staff roster changed: names in bylines follow.
  if (event->type() == StaffNamesScope::changeEventType()) {
    // The roster is not part of the test in events(), so the stored tick is spoiled to force a
    // rebuild. This works as long as accessTick_ is never -1.
    memoTick_ = -1;
    render();
    return true;
  }
  return QWidget::event(event);
}

// Event texts depend on the language as well, so this ends in render(), where events() sees that
// the language differs from the cached one.
void PatientTimelinePage::relabel() {
  const bool persian = fa();
  header_->setBackLabel(pick(persian, u"Back", u"بازگشت"));
  patientTitle_->setTitle(pick(persian, u"Timeline", u"خط زمانی"));
  empty_->setTitle(pick(persian, u"No activity yet.", u"هنوز فعالیتی ثبت نشده."));
  empty_->setMessage(pick(
      persian, u"Visits, notes, and charges appear here over time.",
      u"ویزیت‌ها، یادداشت‌ها و هزینه‌ها به‌مرور اینجا می‌آید."));
  chips_[0]->setText(pick(persian, u"All", u"همه"));
  for (int i = 0; i < 4; ++i) chips_[i + 1]->setText(timelineCategoryLabel(TimelineCategory(i), persian));
  render();
}

// Returns a reference to the cache, which the next rebuild overwrites, so callers should not keep
// it beyond that.
const QList<TimelineEvent>& PatientTimelinePage::events() {
  const bool persian = fa();
  const TimelineState& state = cubit_->state();
  // All three must match. At serial 7, tick 2 and Persian, a filter click changes none of them and
  // the cache is returned; an access revision makes the tick 3 and the events are built anew.
  if (memoSerial_ == state.serial && memoTick_ == accessTick_ && memoFa_ == persian) return memo_;
  TimelineContext context;
  context.fa = persian;
  context.patientId = patientId_;
  if (deps_.access) {
    context.may = [access = deps_.access](const QString& path) { return access->allowsLocation(path); };
    context.permits = [access = deps_.access](const QString& path) { return access->permitsLocation(path); };
  }
  // The context takes a bare pointer, so this local holds the roster until timelineEvents() has
  // returned.
  const auto roster = StaffNamesScope::rosterOf(this);
  context.roster = roster.get();
  context.numbering = deps_.numbering;
  // Tells the builder whether a handler exists for such events; activate() still checks it before
  // the call.
  context.canOpenAppointments = bool(deps_.openAppointment);
  context.canOpenForms = bool(deps_.openForm);
  memo_ = timelineEvents(state, context);
  memoSerial_ = state.serial;
  memoTick_ = accessTick_;
  memoFa_ = persian;
  // Counts real rebuilds, so a returned cache leaves it unchanged.
  ++builds_;
  return memo_;
}

// The choice is stored as made; render() decides whether it can apply to the events at hand.
void PatientTimelinePage::setFilter(std::optional<TimelineCategory> category) {
  filter_ = category;
  render();
}

void PatientTimelinePage::toggleShowAll() {
  showAllUpcoming_ = !showAllUpcoming_;
  render();
}

void PatientTimelinePage::render() {
  const TimelineState& state = cubit_->state();
  // Stops here while loading, so chips, note and rows keep their last contents behind the spinner.
  if (state.loading) {
    area_->setCurrentWidget(loading_);
    return;
  }
  const bool persian = fa();
  const QList<TimelineEvent>& all = events();

  // What the rows cannot show: sources this device lacks, and sources that failed.
  QStringList lines;
  if (!state.failed.isEmpty()) lines << pick(persian, u"Some records could not be loaded.", u"برخی سوابق بارگیری نشد.");
  QStringList missing;
  // Walks the sources by number so that the names come in the enum's order, however the state
  // stores them.
  for (int i = 0; i < kTimelineSourceCount; ++i)
    if (state.unavailable.contains(TimelineSource(i))) missing << sourceLabel(TimelineSource(i), persian);
  if (!missing.isEmpty())
    lines << pick(persian, u"Not on this device yet: ", u"هنوز روی این دستگاه نیست: ") +
                 missing.join(persian ? QString::fromUtf16(u"، ") : QStringLiteral(", ")) + u'.';
  sourcesNote_->setText(lines.join(u'\n'));
  sourcesNote_->setVisible(!lines.isEmpty());

  // sourcesNote_ belongs to the list pane and is out of sight here, so the same lines go into the
  // empty state's footer. The footer is cleared first, or a note from an earlier render would stay
  // once there is nothing to report.
  if (all.isEmpty()) {
    empty_->setFooter(nullptr);
    if (!lines.isEmpty()) {
      auto* note = new ThemedLabel(lines.join(u'\n'), &OrvaneText::small, &OrvaneColors::inkMuted);
      note->setWordWrap(true);
      note->setAlignment(Qt::AlignCenter);
      empty_->setFooter(note);
    }
    area_->setCurrentWidget(empty_);
    return;
  }

  // Taken from all events and not from the filtered ones; otherwise choosing one category would
  // hide the chips of the others.
  QList<TimelineCategory> present;
  for (int i = 0; i < 4; ++i) {
    const auto category = TimelineCategory(i);
    if (std::any_of(all.begin(), all.end(), [&](const TimelineEvent& e) { return e.category == category; }))
      present.append(category);
  }
  // A chosen category with no rows at the moment reads as All, and comes back with its rows.
  const std::optional<TimelineCategory> effective =
      filter_ && present.contains(*filter_) ? filter_ : std::optional<TimelineCategory>();
  // With a single category, filtering would change nothing, so the row of chips goes.
  chipsHost_->setVisible(present.size() > 1);
  chips_[0]->setChecked(!effective);
  for (int i = 0; i < 4; ++i) {
    chips_[i + 1]->setVisible(present.contains(TimelineCategory(i)));
    chips_[i + 1]->setChecked(effective == TimelineCategory(i));
  }

  QList<TimelineEvent> shown;
  for (const TimelineEvent& e : all)
    if (!effective || e.category == *effective) shown.append(e);
  // The split comes after the filter, so the upcoming count and the limit of three apply to the
  // chosen category alone.
  const auto [history, upcoming] = splitAtNow(
      shown, [](const TimelineEvent& e) { return e.at; }, SyncClock::now());

  QList<TimelineListItem> items;
  // These rows have fixed keys, so they keep their identity from one render to the next even when
  // their text changes.
  const auto plain = [](TimelineListItem::Kind kind, const char* key, const QString& text) {
    TimelineListItem item;
    item.kind = kind;
    item.key = QString::fromLatin1(key);
    item.text = text;
    return item;
  };
  // First and last are counted within the list passed in. When upcoming events are cut to three,
  // the third is marked last and its rail ends there, above the show-all button.
  const auto section = [&items](const QList<TimelineEvent>& events) {
    for (qsizetype i = 0; i < events.size(); ++i) {
      TimelineListItem item;
      item.key = events[i].key;
      item.event = events[i];
      item.isFirst = i == 0;
      item.isLast = i == events.size() - 1;
      items.append(item);
    }
  };
  // Headings appear only when something is upcoming; a history by itself runs without one.
  if (!upcoming.isEmpty()) {
    items.append(plain(TimelineListItem::Kind::heading, "h:upcoming", pick(persian, u"Upcoming", u"پیشِ‌رو")));
    // Five upcoming events show three rows and "Show all 5 upcoming"; after a click, five rows and
    // "Show fewer". With three or fewer there is no button, whatever showAllUpcoming_ holds.
    const bool all3 = showAllUpcoming_ || upcoming.size() <= 3;
    section(all3 ? upcoming : upcoming.mid(0, 3));
    if (upcoming.size() > 3) {
      const QString n = MoneyContext(persian).localDigits(
          QLocale(persian ? QLocale::Persian : QLocale::English).toString(int(upcoming.size())));
      const QString text =
          showAllUpcoming_ ? pick(persian, u"Show fewer", u"نمایش کمتر")
          : persian ? QString::fromUtf16(u"نمایش همهٔ ") + n + QString::fromUtf16(u" مورد پیشِ‌رو")
                    : QStringLiteral("Show all ") + n + QStringLiteral(" upcoming");
      items.append(plain(TimelineListItem::Kind::showAll, "b:showAll", text));
    }
    if (!history.isEmpty())
      items.append(plain(TimelineListItem::Kind::heading, "h:history", pick(persian, u"History", u"تاریخچه")));
  }
  section(history);
  model_->setRecords(items);
  // An event can keep its key while its texts change, and its height with them, so the rows are
  // measured and painted again.
  list_->doItemsLayout();
  list_->viewport()->update();
  area_->setCurrentWidget(listHost_);
}

// The record belongs to the model, and toggleShowAll() replaces the model's records through
// render(), so the item must not be used after that call.
void PatientTimelinePage::activate(const QString& key) {
  const TimelineListItem* item = model_->record(key);
  if (!item) return;
  if (item->kind == TimelineListItem::Kind::showAll) {
    toggleShowAll();
    return;
  }
  // Headings and events without a target ignore the click.
  if (!item->event || !item->event->tap) return;
  const TimelineTap& tap = *item->event->tap;
  Router* router = RouterView::of(this);
  switch (tap.kind) {
    case TimelineTap::Kind::path:
      if (router) startDetached(router->push(tap.path), kPatientTimelinePageTag, QStringLiteral("open"));
      return;
    case TimelineTap::Kind::appointment:
      if (deps_.openAppointment) deps_.openAppointment(this, tap.id);
      return;
    case TimelineTap::Kind::form:
      if (deps_.openForm) deps_.openForm(this, tap.id);
      return;
    case TimelineTap::Kind::note: {
      if (!router) return;
      // The tap carries only an id, so the note is looked up in the current state; if it is no
      // longer there, nothing opens.
      const auto& notes = cubit_->state().notes;
      const auto it = std::find_if(notes.begin(), notes.end(), [&](const ClinicalNote& n) { return n.id == tap.id; });
      if (it == notes.end()) return;
      // Without the note page's dependencies the note is opened by its route, with the id in the
      // query.
      if (!deps_.notes) {
        startDetached(router->push(QStringLiteral("/patients/") + patientId_ + QStringLiteral("/notes?note=") + tap.id),
                      kPatientTimelinePageTag, QStringLiteral("open note"));
        return;
      }
      // The builder takes copies of the note and the dependencies, so it does not rely on the
      // cubit's list or this page when it runs.
      startDetached(
          router->pushPage([note = *it, deps = *deps_.notes] { return new ClinicalNoteViewPage(note, deps); }),
          kPatientTimelinePageTag, QStringLiteral("open note"));
      return;
    }
  }
}

}  // namespace qiv
