/*
 * Turns a guide's blocks into a column of widgets, for a full page or, in compact form, for a
 * modal sheet. rebuild does the work: it empties the column, then adds the summary, the blocks in
 * their order, the related guides and the still-stuck card. The view holds the library through a
 * shared pointer, so the guide it looks up stays alive while it builds. showHelpGuideSheet loads
 * the library through a frame of its own and puts a title and a compact view in it, or the
 * not-found notice. The small functions before the view turn guide ids into routes and names into
 * ids.
 */
#include "presentation/features/help/help_guide_view.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/text_helpers.h"
#include "uikit/components/list_row.h"
#include "uikit/components/themed_label.h"
#include "uikit/icons/themed_icon.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/glass_sheet.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLayoutItem>
#include <QPainter>
#include <QVBoxLayout>

namespace qiv {
namespace {

// The step's number on a round brand-tint badge.
class StepBadge : public QWidget {
 public:
  // The number comes as text, already in the digits of the language. The equal fixed sides make
  // the ellipse a circle.
  StepBadge(QString number, QWidget* parent) : QWidget(parent), number_(std::move(number)) { setFixedSize(24, 24); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const OrvaneColors c = OrvaneThemeX::mc(this);
    QPainter p(this);
    p.setLayoutDirection(layoutDirection());
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c.brandTint);
    p.drawEllipse(QRectF(rect()));
    QFont f = OrvaneThemeX::font(this, &OrvaneText::small);
    f.setWeight(QFont::Bold);
    p.setFont(f);
    // Text is drawn with the pen, so the NoPen that kept the circle without an outline would leave
    // the number out too.
    p.setPen(c.brandOnTint);
    p.drawText(rect(), Qt::AlignCenter, number_);
  }

 private:
  QString number_;
};

// A note's box: the sunken surface, corners of 16.
class NoteBox : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(OrvaneThemeX::mc(this).surfaceSunken);
    p.drawRoundedRect(QRectF(rect()), 16, 16);
  }
};

// The format is set outright, so the label does not have to guess whether the result of
// helpRichText is markup.
ThemedLabel* richLine(const QString& line, QWidget* parent) {
  auto* label = new ThemedLabel(helpRichText(line), &OrvaneText::body, &OrvaneColors::ink, parent);
  label->setTextFormat(Qt::RichText);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

// A row of a leading mark (badge, bullet, icon) and a line of rich text.
QWidget* markedLine(QWidget* mark, const QString& line, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(10);
  // The callers make the mark without a parent; from here the row owns it.
  mark->setParent(row);
  // Kept at the top, so the mark stays beside the first line when the text wraps.
  h->addWidget(mark, 0, Qt::AlignTop);
  h->addWidget(richLine(line, row), 1);
  return row;
}

}  // namespace

// The path ends in the slug, which HelpGuidePage turns back into an id with helpGuideBySlug.
QString helpGuideRoute(HelpGuideId id) { return QStringLiteral("/help/guides/") + helpGuideSlug(id); }

// Accepts a guide's slug or the same words in camel case, and the slug is tried first. A slug
// "add-a-note" would also answer to "addANote": each hyphen is dropped and the letter after it
// raised. The comparison is case-sensitive, so "AddANote" finds nothing.
std::optional<HelpGuideId> helpGuideNamed(const QString& name) {
  if (const auto bySlug = helpGuideBySlug(name)) return bySlug;
  for (HelpGuideId id : allHelpGuideIds()) {
    QString camel;
    bool upper = false;
    for (QChar ch : helpGuideSlug(id)) {
      if (ch == u'-') {
        upper = true;
        continue;
      }
      camel += upper ? ch.toUpper() : ch;
      upper = false;
    }
    if (camel == name) return id;
  }
  return std::nullopt;
}

// Shared by the page and the sheet, so both give the same notice.
QString helpGuideNotFoundText(bool fa) {
  return pick(
      fa, u"This article isn't in this version of the app. Update Qiv, or open the help articles.",
      u"این مقاله در این نسخه از برنامه نیست. قیو را به‌روزرسانی کنید یا مقاله‌های راهنما را باز کنید.");
}

HelpGuideView::HelpGuideView(std::shared_ptr<const HelpLibrary> library, HelpGuideId guide, bool compact,
                             const HelpScreenServices& services, QWidget* parent)
    : QWidget(parent), library_(std::move(library)), guide_(guide), compact_(compact), services_(services) {
  setObjectName(QStringLiteral("help.guideView.") + helpGuideSlug(guide));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(10);
  // Needs column_ in place, as rebuild starts by emptying it.
  rebuild();
}

// Null in a compact view, which lists no related guides.
QWidget* HelpGuideView::relatedTile(HelpGuideId id) const {
  return findChild<QWidget*>(QStringLiteral("help.related.") + helpGuideSlug(id));
}

void HelpGuideView::rebuild() {
  while (QLayoutItem* item = column_->takeAt(0)) {
    // Rebuilding can start inside changeEvent, so the old widgets are left to the event loop and
    // not destroyed while an event may still be passing through them. Gaps have no widget.
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  const HelpGuide* guide = library_ ? library_->find(guide_) : nullptr;
  // Without a library or the guide the column stays empty, with no still-stuck card either.
  if (!guide) return;
  const bool fa = AppDate::isFa(this);
  // Remembered for changeEvent, which rebuilds only when this no longer holds.
  builtFa_ = fa;
  auto* summary = new ThemedLabel(guide->summary.in(fa), &OrvaneText::body, &OrvaneColors::inkSoft, this);
  summary->setTextFormat(Qt::PlainText);
  summary->setWordWrap(true);
  column_->addWidget(summary);
  for (const HelpBlock& block : guide->bodyFor(true)) {
    const QStringList& lines = fa ? block.fa : block.en;
    switch (block.kind) {
      case HelpBlockKind::p:
        for (const QString& line : lines) column_->addWidget(richLine(line, this));
        break;
      case HelpBlockKind::h:
        column_->addSpacing(8);
        for (const QString& line : lines) {
          // The label is plain text, so the line goes through helpPlain and not helpRichText as
          // the body lines do.
          auto* heading = new ThemedLabel(helpPlain(line), &OrvaneText::title, &OrvaneColors::ink, this);
          heading->setTextFormat(Qt::PlainText);
          heading->setWordWrap(true);
          column_->addWidget(heading);
        }
        break;
      case HelpBlockKind::steps:
        // Numbers start again at 1 in each block of steps: index 0 gives "1", passed through
        // faDigits for Persian.
        for (int i = 0; i < lines.size(); ++i) {
          const QString number = QString::number(i + 1);
          column_->addWidget(markedLine(new StepBadge(fa ? faDigits(number) : number, nullptr), lines[i], this));
        }
        break;
      case HelpBlockKind::list:
        for (const QString& line : lines) {
          auto* bullet = new ThemedLabel(QStringLiteral("•"), &OrvaneText::body, &OrvaneColors::inkSoft, nullptr);
          column_->addWidget(markedLine(bullet, line, this));
        }
        break;
      case HelpBlockKind::note: {
        auto* box = new NoteBox(this);
        auto* h = new QHBoxLayout(box);
        h->setContentsMargins(14, 12, 14, 12);
        h->setSpacing(10);
        h->addWidget(new ThemedIcon(AppIconKind::info, 20, &OrvaneColors::inkSoft, box), 0, Qt::AlignTop);
        // A note is one paragraph: its lines are joined with a space into a single label, where a
        // p block makes a label for each line.
        h->addWidget(richLine(lines.join(u' '), box), 1);
        column_->addWidget(box);
        break;
      }
    }
  }
  if (!compact_) {
    // Guides the library lacks are dropped before the heading is made. Of three ids with one
    // missing, two rows are shown; with all three missing, neither heading nor gap appears.
    QList<const HelpGuide*> related;
    for (HelpGuideId id : guide->related)
      if (const HelpGuide* g = library_->find(id)) related.append(g);
    if (!related.isEmpty()) {
      column_->addSpacing(8);
      auto* heading = new ThemedLabel(pick(fa, u"Related articles", u"مقاله‌های مرتبط"),
                                      &OrvaneText::title, &OrvaneColors::ink, this);
      column_->addWidget(heading);
      for (const HelpGuide* g : related) {
        auto* row = new ListRow(g->title.in(fa), this);
        row->setObjectName(QStringLiteral("help.related.") + helpGuideSlug(g->id));
        row->setLeading(new ThemedIcon(AppIconKind::helpOutline, 22, &OrvaneColors::inkSoft));
        row->setTrailing(new ThemedIcon(AppIconKind::chevronRight, 18, &OrvaneColors::inkMuted));
        row->setTappable(true);
        const QString route = helpGuideRoute(g->id);
        connect(row, &ListRow::tapped, this, [this, route] {
          // Outside a router view there is nowhere to go, and the tap does nothing.
          if (Router* router = RouterView::of(this))
            startDetached(router->push(route), QStringLiteral("Help"), QStringLiteral("open a related guide"));
        });
        column_->addWidget(row);
      }
    }
  }
  if (services_.stillStuck) {
    column_->addSpacing(8);
    column_->addWidget(services_.stillStuck(!compact_, this));
  }
}

void HelpGuideView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // One switch of language can bring both events. After the first rebuild builtFa_ matches again,
  // so the second does nothing, and neither does a change of locale that keeps the same choice of
  // text.
  if ((event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange) &&
      AppDate::isFa(this) != builtFa_)
    rebuild();
}

// The id and the services are taken by value, because a coroutine can suspend and its caller's own
// objects may be gone when it goes on.
QCoro::Task<> showHelpGuideSheet(QWidget* from, std::optional<HelpGuideId> id, HelpScreenServices services) {
  // 85% of the window's height, cut to a whole number: a window 900 high gives 765. Without a
  // widget to measure from it is 600.
  const int tall = from && from->window() ? int(from->window()->height() * 0.85) : 600;
  co_await showGlassModalSheet(
      from,
      [from, id, services, tall](GlassSheet* sheet) -> QWidget* {
        followScreen(sheet, from);
        // Holds copies of the id and the services, as the frame keeps this function and can call
        // it after the sheet's builder has returned.
        auto build = [id, services](HelpLibraryFrame* frame, const std::shared_ptr<const HelpLibrary>& library) {
          auto* body = new QWidget(frame);
          auto* v = new QVBoxLayout(body);
          v->setContentsMargins(20, 8, 20, 20);
          v->setSpacing(12);
          const bool fa = AppDate::isFa(frame);
          // No id at all is treated like a guide the library lacks.
          const HelpGuide* guide = id ? library->find(*id) : nullptr;
          if (guide) {
            // HelpGuideView shows no title of its own. The page puts it in the window title, so
            // the sheet has to add one.
            auto* title = new ThemedLabel(guide->title.in(fa), &OrvaneText::pageTitle, &OrvaneColors::ink, body);
            title->setObjectName(QStringLiteral("help.sheet.title"));
            title->setTextFormat(Qt::PlainText);
            title->setWordWrap(true);
            v->addWidget(title);
            v->addWidget(new HelpGuideView(library, *id, true, services, body));
          } else {
            auto* notFound =
                new ThemedLabel(helpGuideNotFoundText(fa), &OrvaneText::body, &OrvaneColors::inkSoft, body);
            notFound->setObjectName(QStringLiteral("help.guide.notFound"));
            notFound->setWordWrap(true);
            v->addWidget(notFound);
          }
          v->addStretch(1);
          return body;
        };
        auto* frame = new HelpLibraryFrame(services.load, build, sheet);
        frame->setObjectName(QStringLiteral("help.sheet"));
        // The title and the notice are worded inside build, so they follow a change of language
        // only by being built again.
        frame->setRebuildOnLanguage(true);
        // Set on the frame and not on the guide's body, so the height holds while the library
        // loads and for a short guide too.
        frame->setMinimumHeight(tall);
        return frame;
      },
      GlassSheetOptions{.enableDrag = true, .isScrollControlled = true, .useSafeArea = true});
}

}  // namespace qiv
