/*
 * Fills a scrolling column with cards that push a route when clicked. The static tables supply
 * texts, icons and routes, while the rules and the member's rights decide which tools get a card;
 * the two are matched by route string. rebuild() throws the column's content away and makes it
 * anew, at construction, when the rights may have changed and when the language or direction
 * changes. Widget pointers handed out by the accessors therefore hold just until the next rebuild.
 */
#include "presentation/features/ai/ai_hub_page.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "data/access/access.h"
#include "presentation/features/ai/ai_coming_soon.h"
#include "uikit/brand/ai_mark.h"
#include "uikit/components/app_card.h"
#include "uikit/components/themed_label.h"
#include "uikit/icons/themed_icon.h"
#include "uikit/layout/responsive_grid.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kTag = QStringLiteral("AiHub");

// One card's data, in both languages. The members point to string literals, which live as long as
// the program, so entries can be copied freely. onPatient selects the section the card goes to as
// well as the icon and tooltip at its end.
struct HubTool {
  AppIconKind icon;
  const char16_t* title;
  const char16_t* titleFa;
  const char16_t* description;
  const char16_t* descriptionFa;
  const char* route;
  bool onPatient;
};

// Each route here has to equal a route in aiHubToolRules() letter for letter. A tool without a
// matching rule is not among the visible routes and gets no card; a rule without an entry here is
// reported by visibleToolRoutes() but draws nothing. The order of the entries is the order of the
// cards.
const HubTool kTools[] = {
    {AppIconKind::image, u"Radiograph analysis", u"تحلیل رادیوگرافی",
     u"Detect caries, bone loss and periapical lesions on an X-ray, then chart them.",
     u"پوسیدگی، تحلیل استخوان و ضایعات اطراف ریشه را روی رادیوگرافی تشخیص می‌دهد و در چارت ثبت می‌کند.",
     "/ai/pick/radiograph", true},
    {AppIconKind::edit, u"Clinical note scribe", u"دستیار نگارش یادداشت",
     u"Turn rough notes into a structured SOAP note.",
     u"یادداشت‌های سرانگشتی را به یک یادداشت ساختارمند SOAP تبدیل می‌کند.",
     "/ai/pick/scribe", true},
    {AppIconKind::science, u"Pathology", u"پاتولوژی", u"Analyze a pathology image for findings and a differential.",
     u"تصویر پاتولوژی را برای یافته‌ها و تشخیص افتراقی تحلیل می‌کند.",
     "/ai/pick/pathology", true},
    {AppIconKind::medicalInformation, u"Etiology", u"علت‌شناسی",
     u"Investigate a presenting complaint for likely causes.",
     u"شکایت اصلی بیمار را برای یافتن علت‌های محتمل بررسی می‌کند.",
     "/ai/pick/etiology", true},
    {AppIconKind::refresh, u"Reactivation", u"بازگرداندن بیمار", u"Draft a win-back message for lapsed patients.",
     u"برای بیماران غایب، پیام بازگشت پیش‌نویس می‌کند.", "/reactivation",
     false},
};

// The consults kept by the clinic, reached here whatever the AI switches say.
const HubTool kConsultHistories[] = {
    {AppIconKind::science, u"Pathology history", u"تاریخچهٔ پاتولوژی",
     u"The clinic's pathology consults, newest first, each with its report.",
     u"مشاوره‌های پاتولوژی مطب، تازه‌ترین در بالا، هر کدام با گزارشش.",
     "/pathology/history", false},
    {AppIconKind::medicalInformation, u"Etiology history", u"تاریخچهٔ عوامل بیماری",
     u"The clinic's etiology consults, newest first, each with its report.",
     u"مشاوره‌های علت‌شناسی مطب، تازه‌ترین در بالا، هر کدام با گزارشش.",
     "/etiology/history", false},
};

// The tool's icon on a small tinted square.
class ToolBadge : public QWidget {
 public:
  // The margins leave 40 - 2 * 10 = 20 for the icon, which is exactly its size; change the three
  // numbers together.
  explicit ToolBadge(AppIconKind kind, QWidget* parent = nullptr) : QWidget(parent) {
    setFixedSize(40, 40);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(new ThemedIcon(kind, 20, &OrvaneColors::brandOnTint));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(OrvaneThemeX::mc(this).brandTint);
    p.drawRoundedRect(QRectF(rect()), 10, 10);
  }
};

// Wraps a body in a titled block. The section comes back without a parent and is owned once the
// caller adds it to a layout; the body becomes its child, so both go together. The heading's
// object name is derived from the section's, as in "aiHubConsults" and "aiHubConsultsHeading".
QWidget* sectionOf(const QString& heading, const QString& name, QWidget* body) {
  auto* section = new QWidget;
  section->setObjectName(name);
  auto* layout = new QVBoxLayout(section);
  layout->setContentsMargins(0, 8, 0, 0);
  layout->setSpacing(10);
  auto* label = new ThemedLabel(heading, &OrvaneText::eyebrow, &OrvaneColors::inkMuted);
  label->setObjectName(name + QStringLiteral("Heading"));
  layout->addWidget(label);
  layout->addWidget(body);
  return section;
}

}  // namespace

// Built on the first call and kept for the life of the process, so the returned reference stays
// valid. A rule with std::nullopt skips the switch test and depends on the member's rights alone.
const QList<AiHubToolRule>& aiHubToolRules() {
  static const QList<AiHubToolRule> rules{
      {QStringLiteral("/ai/pick/radiograph"), AiTool::radiograph},
      {QStringLiteral("/ai/pick/scribe"), AiTool::scribe},
      {QStringLiteral("/ai/pick/pathology"), AiTool::pathology},
      {QStringLiteral("/ai/pick/etiology"), AiTool::etiology},
      {QStringLiteral("/reactivation"), std::nullopt},
  };
  return rules;
}

AiHubPage::AiHubPage(AiHubDeps deps, QWidget* parent) : QWidget(parent), deps_(std::move(deps)) {
  setObjectName(QStringLiteral("aiHubPage"));
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("aiHubScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto* host = new QWidget;
  host->setAutoFillBackground(false);
  auto* centre = new QHBoxLayout(host);
  centre->setContentsMargins(16, 16, 16, 24);
  auto* column = new QWidget;
  column->setMaximumWidth(kMaxWidth);
  column_ = new QVBoxLayout(column);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(16);
  centre->addStretch(0);
  // The column has the sole stretch factor, so it takes the width first, up to kMaxWidth; beyond
  // that the spacers share the rest. With 1300 to fill, the column gets 1080 and each side 110.
  centre->addWidget(column, 1);
  centre->addStretch(0);
  scroll->setWidget(host);
  scroll->viewport()->setAutoFillBackground(false);
  root->addWidget(scroll);
  // Without an Access the hub still works, but then it is rebuilt just for language and direction
  // changes. Passing this as the context ends the connection when the page is destroyed.
  if (deps_.access) connect(deps_.access, &Access::revisionChanged, this, [this] { rebuild(); });
  rebuild();
}

// Two tests in a row: the rule's AI switch, if it names one, then the member's right to the route.
// A missing allowsLocation lets each route through. The list is worked out afresh on each call,
// while shownCardRoutes() tells what the last rebuild drew.
QStringList AiHubPage::visibleToolRoutes() const {
  QStringList routes;
  for (const AiHubToolRule& rule : aiHubToolRules()) {
    if (rule.tool && !aiToolAvailable(*rule.tool)) continue;
    if (deps_.allowsLocation && !deps_.allowsLocation(rule.route)) continue;
    routes.append(rule.route);
  }
  return routes;
}

// Finds a card by its object name, such as "aiTool:/ai/pick/scribe"; consult history cards are
// named the same way. Gives null for a route that has no card at present.
QWidget* AiHubPage::card(const QString& route) const { return findChild<QWidget*>(QStringLiteral("aiTool:") + route); }

QString AiHubPage::introText() const { return intro_ ? intro_->text() : QString(); }

// Does nothing when the page stands outside a router view. The lambda is a coroutine without
// captures on purpose: its parameters are copied into the coroutine's frame, whereas captures
// would belong to the temporary lambda and be gone after the first suspension.
void AiHubPage::openTool(const QString& route) {
  if (Router* router = RouterView::of(this))
    startDetached(
        [](QPointer<Router> r, QString to) -> QCoro::Task<> {
          if (r) co_await r->push(to);
        }(router, route),
        kTag, QStringLiteral("open an AI tool"));
}

// Makes the whole column again from the present language, switches and rights. Clearing comes
// first, and each member that points to a widget or lists routes is then set again, so none keeps
// a value from the previous content.
void AiHubPage::rebuild() {
  const bool fa = AppDate::isFa(this);
  setWindowTitle(pick(fa, u"AI tools", u"ابزارهای هوش مصنوعی"));
  // takeAt() hands over the layout item but leaves its widget a child of the column, so the two
  // are disposed of separately. Taking the parent away puts old cards out of reach of findChild()
  // at once, while deleteLater() lets an event handler still running in one of them finish. The
  // closing stretch has no widget, hence the test.
  while (QLayoutItem* item = column_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->setParent(nullptr);
      w->deleteLater();
    }
    delete item;
  }
  intro_ = new ThemedLabel(
      pick(
          fa, u"Everything the app can do with AI, in one place. Pick a tool to start.",
          u"هر کاری که برنامه با هوش مصنوعی انجام می‌دهد، یک‌جا. برای شروع، یک ابزار را "
          u"انتخاب کنید."),
      &OrvaneText::body, &OrvaneColors::inkSoft);
  intro_->setObjectName(QStringLiteral("aiHubIntro"));
  intro_->setWordWrap(true);
  column_->addWidget(intro_);
  panel_ = new AiComingSoonPanel(false);
  column_->addWidget(panel_);

  const QStringList visible = visibleToolRoutes();
  shownRoutes_.clear();
  // Builds one card for either table. It is called just for entries that are about to be placed in
  // a grid, so no card is left without an owner.
  const auto cardOf = [this, fa](const HubTool& tool) {
    const QString route = QString::fromLatin1(tool.route);
    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new ToolBadge(tool.icon), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    auto* title = new ThemedLabel(pick(fa, tool.title, tool.titleFa), &OrvaneText::title, &OrvaneColors::ink);
    title->setObjectName(QStringLiteral("aiToolTitle"));
    titleRow->addWidget(title);
    titleRow->addWidget(new AiMark(pick(fa, u"AI", u"هوش مصنوعی"), 14));
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    auto* description =
        new ThemedLabel(pick(fa, tool.description, tool.descriptionFa), &OrvaneText::body, &OrvaneColors::inkSoft);
    description->setWordWrap(true);
    texts->addWidget(description);
    row->addLayout(texts, 1);
    auto* end =
        new ThemedIcon(tool.onPatient ? AppIconKind::person : AppIconKind::chevronRight, 20, &OrvaneColors::inkMuted);
    end->setToolTip(tool.onPatient ? pick(fa, u"Choose patient", u"انتخاب بیمار") : pick(fa, u"Open", u"باز کردن"));
    end->setObjectName(QStringLiteral("aiToolEnd"));
    row->addWidget(end, 0, Qt::AlignVCenter);
    // The route is captured by value because the local string ends with this call while the card
    // can be clicked much later.
    auto* card = new AppCard(body, {16, 16, 16, 16}, [this, route] { openTool(route); });
    card->setObjectName(QStringLiteral("aiTool:") + route);
    card->setAccessibleName(pick(fa, tool.title, tool.titleFa));
    return card;
  };

  QList<QWidget*> patientCards;
  for (const HubTool& tool : kTools)
    if (tool.onPatient && visible.contains(QString::fromLatin1(tool.route))) {
      patientCards.append(cardOf(tool));
      shownRoutes_.append(QString::fromLatin1(tool.route));
    }
  // Reset before the test, so that patientSection() gives null when no patient tool is visible
  // instead of the section just scheduled for deletion. The clinic and consult sections are
  // handled the same way.
  patientSection_ = nullptr;
  if (!patientCards.isEmpty()) {
    patientSection_ = sectionOf(pick(fa, u"Works on a patient", u"روی یک بیمار کار می‌کند"),
                                QStringLiteral("aiHubPatientTools"), new ResponsiveGrid(patientCards, 440, 2, 12, 12));
    column_->addWidget(patientSection_);
  }
  clinicSection_ = nullptr;
  // Counts on kTools holding a single clinic-wide tool: a match builds a whole section with a
  // fixed object name, and clinicSection_ keeps the last one built. A second such tool would need
  // its cards gathered first, as is done for the patient tools above.
  for (const HubTool& tool : kTools) {
    if (tool.onPatient || !visible.contains(QString::fromLatin1(tool.route))) continue;
    clinicSection_ = sectionOf(pick(fa, u"Clinic-wide", u"سطح مطب"), QStringLiteral("aiHubClinicTools"),
                               new ResponsiveGrid({cardOf(tool)}, 440, 2, 12, 12));
    shownRoutes_.append(QString::fromLatin1(tool.route));
    column_->addWidget(clinicSection_);
  }
  // Histories pass the rights test but no AI switch, and their routes go to a list of their own,
  // so shownCardRoutes() does not contain them.
  consultRoutes_.clear();
  QList<QWidget*> consultCards;
  for (const HubTool& history : kConsultHistories) {
    const QString route = QString::fromLatin1(history.route);
    if (deps_.allowsLocation && !deps_.allowsLocation(route)) continue;
    consultCards.append(cardOf(history));
    consultRoutes_.append(route);
  }
  consultSection_ = nullptr;
  if (!consultCards.isEmpty()) {
    consultSection_ = sectionOf(pick(fa, u"Consult history", u"تاریخچهٔ مشاوره‌ها"),
                                QStringLiteral("aiHubConsults"), new ResponsiveGrid(consultCards, 440, 2, 12, 12));
    column_->addWidget(consultSection_);
  }
  // Takes up the spare height so that the sections stay together at the top.
  column_->addStretch(1);
}

void AiHubPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A language switch may bring both events. Running twice does no harm, since each run starts by
  // emptying the column.
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange) rebuild();
}

}  // namespace qiv
