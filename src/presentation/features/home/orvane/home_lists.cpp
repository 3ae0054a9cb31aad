/*
 * Builds the home's lists and the dark brief card out of plain row data. The four setters share
 * one path: they return early when the new data equals the stored copy and the layout already
 * holds something, otherwise they store it, clear the layout and build fresh rows. Rows are
 * replaced whole and not updated in place, so a pointer to a row must not be kept across calls.
 * Taps travel outward: a row or its button runs a stored callback, which emits a signal carrying
 * that row's route, and opening the route is left to the connected side.
 */
#include "presentation/features/home/orvane/home_lists.h"

#include "core/utils/app_date.h"
#include "core/utils/digits.h"
#include "presentation/features/navigation/shell_navigation.h"
#include "uikit/components/initials_avatar.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/status_chip.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/text_direction.h"
#include "uikit/layout/widget_retire.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace qiv {

namespace {

// Colours come from the theme of the given widget. The switch has no default label, so a compiler
// with switch warnings can point out a status that lacks a case; at run time such a status gets
// inkMuted.
QColor chipColor(const QWidget* w, OrvaneChipStatus status) {
  const OrvaneColors c = OrvaneThemeX::mc(w);
  switch (status) {
    case OrvaneChipStatus::booked: return c.bookedInk;
    case OrvaneChipStatus::inChair: return c.brand;
    case OrvaneChipStatus::completed: return c.doneInk;
    case OrvaneChipStatus::arrived: return c.warnDeep;
    case OrvaneChipStatus::confirmed: return c.brandDeep;
    case OrvaneChipStatus::unconfirmed: return c.dangerDeep;
  }
  return c.inkMuted;
}

// A row that reacts to a click only when it leads somewhere.
class TapRow : public QWidget {
 public:
  TapRow(std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {
    // Tests the member, since the parameter has already been moved from at this point.
    if (onTap_) setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Acts on release and only inside the row. Qt sends the release to the widget that took the
    // press, so dragging off the row before letting go cancels the tap.
    if (onTap_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onTap_();
  }

 private:
  std::function<void()> onTap_;
};

// The colour is looked up at each paint and not stored, so a repaint after a theme change shows
// the new brand colour.
class Dot : public QWidget {
 public:
  explicit Dot(QWidget* parent) : QWidget(parent) { setFixedSize(6, 6); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(OrvaneThemeX::mc(this).brand);
    p.drawEllipse(rect());
  }
};

}  // namespace

OrvaneNeedsQueue::OrvaneNeedsQueue(QWidget* parent) : OrvaneSectionCard(QString(), Tone::paper, parent) {
  setObjectName(QStringLiteral("home:needs"));
  // The title's language is read from the parent once, here; the row numbers ask this widget
  // instead, at each rebuild.
  setTitle(AppDate::isFa(parent) ? QStringLiteral("اول به این‌ها برسید")
                                 : QStringLiteral("Needs you first"));
  // The rows have a widget and layout of their own inside the body, so setRows can clear them
  // without removing the stretch below, which keeps the rows at the top of a taller card.
  list_ = new QWidget(this);
  listLayout_ = new QVBoxLayout(list_);
  listLayout_->setContentsMargins(0, 0, 0, 0);
  listLayout_->setSpacing(10);
  body()->addWidget(list_);
  body()->addStretch(1);
}

void OrvaneNeedsQueue::setRows(const QList<OrvaneQueueRowData>& rows, const QString& note) {
  // The count test lets a first call through even when its rows and note equal the initial empty
  // members. With no rows and an empty note the layout stays empty, so a repeat of that call runs
  // the whole pass again.
  if (rows == rows_ && note == note_ && listLayout_->count() > 0) return;
  rows_ = rows;
  note_ = note;
  clearLayout(listLayout_);
  for (const OrvaneQueueRowData& data : rows) {
    auto* row = new QWidget(list_);
    row->setObjectName(QStringLiteral("needs:row"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    auto* number = new ThemedLabel(AppDate::isFa(this) ? faDigits(data.number) : data.number, &OrvaneText::mono,
                                   &OrvaneColors::inkMuted, row);
    line->addWidget(number, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new ThemedLabel(data.title, &OrvaneText::bodyStrong, &OrvaneColors::ink, row);
    title->setObjectName(QStringLiteral("needs:title"));
    title->setWordWrap(true);
    auto* subtitle = new ThemedLabel(data.subtitle, &OrvaneText::small, &OrvaneColors::inkMuted, row);
    subtitle->setWordWrap(true);
    texts->addWidget(title);
    texts->addWidget(subtitle);
    // The texts take the free width and wrap, so a long title makes the row taller; the optional
    // amount and the button keep their place at the end.
    line->addLayout(texts, 1);
    if (data.amount) line->addWidget(new ThemedLabel(*data.amount, &OrvaneText::bodyStrong, &OrvaneColors::ink, row));
    // Copied for the lambda: data refers into the caller's list, while the button may be clicked
    // long after this call has returned.
    const QString route = data.route;
    auto* action = new OrvaneButton(
        OrvaneButton::Variant::outlined, data.actionLabel, [this, route] { Q_EMIT actionTapped(route); }, std::nullopt,
        row);
    action->setObjectName(QStringLiteral("needs:action"));
    line->addWidget(action, 0, Qt::AlignVCenter);
    listLayout_->addWidget(row);
  }
  if (!note.isEmpty()) {
    auto* muted = new ThemedLabel(note, &OrvaneText::small, &OrvaneColors::inkMuted, list_);
    muted->setObjectName(QStringLiteral("needs:note"));
    muted->setWordWrap(true);
    listLayout_->addWidget(muted);
  }
}

OrvaneUpNextList::OrvaneUpNextList(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("home:upNext"));
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(8);
}

void OrvaneUpNextList::setRows(const QList<OrvaneUpNextRowData>& rows, const QString& emptyText) {
  if (rows == rows_ && emptyText == empty_ && layout_->count() > 0) return;
  rows_ = rows;
  empty_ = emptyText;
  clearLayout(layout_);
  // An empty list still adds one label, so the layout is never empty after a call and a repeat
  // with equal input is skipped.
  if (rows.isEmpty()) {
    auto* none = new ThemedLabel(emptyText, &OrvaneText::small, &OrvaneColors::inkMuted, this);
    none->setObjectName(QStringLiteral("upNext:empty"));
    none->setWordWrap(true);
    layout_->addWidget(none);
    return;
  }
  for (const OrvaneUpNextRowData& data : rows) {
    const QString route = data.route;
    // Both branches of the conditional need a common type, hence the spelled-out empty
    // std::function. TapRow tests it as false and then shows no hand cursor and ignores clicks.
    auto* row = new TapRow(
        route.isEmpty() ? std::function<void()>() : [this, route] { Q_EMIT rowTapped(route); }, this);
    row->setObjectName(QStringLiteral("upNext:row"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    line->setSpacing(10);
    auto* avatar = new InitialsAvatar(ShellNavigation::initials(data.name), InitialsAvatar::kDefaultSize, row);
    avatar->setObjectName(QStringLiteral("upNext:avatar"));
    line->addWidget(avatar);
    // Comes on top of the layout's spacing of 10, so the gap after the avatar is 11 px.
    line->addSpacing(1);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // A patient's name runs in its own script's direction but stays on the
    // reading side of the list, as the detail line under it does.
    auto* name = new DirectedText(data.name, row);
    name->setObjectName(QStringLiteral("upNext:name"));
    name->setMaxLines(1);
    // DirectedText is given a finished font and colour, not the theme members a ThemedLabel takes,
    // so the callback reads both from the theme again whenever it runs.
    watchTheme(name, [name] {
      name->setFontAndColor(OrvaneThemeX::font(name, &OrvaneText::bodyStrong), OrvaneThemeX::mc(name).ink);
    });
    texts->addWidget(name);
    texts->addWidget(new ThemedLabel(data.detail, &OrvaneText::small, &OrvaneColors::inkMuted, row));
    line->addLayout(texts, 1);
    line->addWidget(new StatusChip(data.statusLabel, chipColor(this, data.status), std::nullopt, row));
    layout_->addWidget(row);
  }
}

OrvaneFrontDeskList::OrvaneFrontDeskList(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("home:frontDesk"));
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(7);
}

void OrvaneFrontDeskList::setLines(const QStringList& lines) {
  if (lines == lines_ && layout_->count() > 0) return;
  lines_ = lines;
  clearLayout(layout_);
  for (const QString& text : lines) {
    auto* row = new QWidget(this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    // Aligned to the top, so the dot stays beside the first line when the label wraps.
    line->addWidget(new Dot(row), 0, Qt::AlignTop);
    auto* label = new ThemedLabel(text, &OrvaneText::body, &OrvaneColors::inkSoft, row);
    label->setWordWrap(true);
    line->addWidget(label, 1);
    layout_->addWidget(row);
  }
}

OrvaneMorningBriefCard::OrvaneMorningBriefCard(QWidget* parent) : OrvaneSectionCard(QString(), Tone::dark, parent) {
  setObjectName(QStringLiteral("home:brief"));
  setTitle(AppDate::isFa(parent) ? QStringLiteral("خلاصهٔ امروز") : QStringLiteral("Today's brief"));
  clock_ = new ThemedLabel(QString(), &OrvaneText::monoSmall, &OrvaneColors::onRailMuted, this);
  setTrailing(clock_);
  // The holder is not kept as a member; setBrief reaches it as the parent widget of list_.
  auto* holder = new QWidget(this);
  list_ = new QVBoxLayout(holder);
  list_->setContentsMargins(0, 0, 0, 0);
  list_->setSpacing(6);
  body()->addWidget(holder);
  body()->addStretch(1);
}

void OrvaneMorningBriefCard::setBrief(const QString& clock, const QStringList& bullets) {
  // Set before the early return, because the clock can change while the bullets stay the same.
  clock_->setText(clock);
  if (bullets == bullets_ && list_->count() > 0) return;
  bullets_ = bullets;
  clearLayout(list_);
  for (const QString& text : bullets) {
    auto* row = new QWidget(list_->parentWidget());
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    // The dash is a label of its own, so wrapped lines of the text align under the text and not
    // under the dash.
    line->addWidget(new ThemedLabel(QStringLiteral("\u2014"), &OrvaneText::body, &OrvaneColors::brandBright, row), 0,
                    Qt::AlignTop);
    auto* label = new ThemedLabel(text, &OrvaneText::body, &OrvaneColors::onRail, row);
    label->setObjectName(QStringLiteral("brief:line"));
    label->setWordWrap(true);
    line->addWidget(label, 1);
    list_->addWidget(row);
  }
}

}  // namespace qiv
