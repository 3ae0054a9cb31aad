/*
 * Builds the app's components on one root widget and checks them in English and Persian, each in
 * the light and the dark theme. SetUp puts the theme, default locale and direction in place before
 * a test creates its widgets, and the test then lays them out, shows the root, measures and saves
 * a screenshot. The theme and the default locale are shared by the whole process, so TearDown sets
 * them back. Layouts hand their widgets to the root, which deletes them with the fixture.
 */
#include "l10n/app_localizations.h"
#include "support/ui_test_helpers.h"
#include "uikit/brand/ai_mark.h"
#include "uikit/brand/qiv_logo.h"
#include "uikit/components/action_tile.h"
#include "uikit/components/app_card.h"
#include "uikit/components/list_row.h"
#include "uikit/components/metric_chip.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/status_chip.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/empty_state.h"
#include "uikit/examples/example_card.h"
#include "uikit/feedback/error_view.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/fields/country_field.h"
#include "uikit/fields/currency_symbol_field.h"
#include "uikit/fields/text_direction.h"
#include "uikit/illustrations/app_illustration.h"
#include "uikit/layout/responsive_grid.h"
#include "uikit/signature/signature_pad.h"
#include "uikit/theme/orvane_theme_x.h"

#include <gtest/gtest.h>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qiv {
namespace {

// One combination to run the gallery in. Its name, such as fa_dark, ends both the test's name and
// the screenshot's file name, so it must differ between combinations and hold only letters, digits
// and underscores.
struct Variant {
  QLocale::Language language;
  bool dark;
  QString name() const {
    return QStringLiteral("%1_%2").arg(language == QLocale::Persian ? "fa" : "en", dark ? "dark" : "light");
  }
};

class GalleryTest : public testing::TestWithParam<Variant> {
 protected:
  void SetUp() override {
    const Variant v = GetParam();
    const QLocale locale(v.language);
    // Comes before any component exists, so they are all constructed under the theme being tested.
    AppTheme::instance().setTheme(v.dark ? OrvaneTheme::dark(locale) : OrvaneTheme::light(locale));
    // As the app root does: every widget starts in the interface language.
    QLocale::setDefault(locale);
    // The root is a member of the fixture and was constructed before the default locale changed,
    // so it needs its locale set directly. Its children then take locale and direction from it.
    root.setLocale(locale);
    root.setLayoutDirection(v.language == QLocale::Persian ? Qt::RightToLeft : Qt::LeftToRight);
    // Makes the root paint its own background, which the corner pixel of the first test is
    // compared with.
    root.setAutoFillBackground(true);
  }
  void TearDown() override {
    // Runs while the root and its widgets still exist, since they are destroyed with the fixture
    // afterwards. Without this, tests that run later in the same process would start in the last
    // language and theme used here.
    QLocale::setDefault(QLocale::c());
    AppTheme::instance().setTheme(OrvaneTheme::light(QLocale(QLocale::English)));
  }

  bool fa() const { return GetParam().language == QLocale::Persian; }
  QWidget root;
};

TEST_P(GalleryTest, ComponentsRenderInTheLanguageDirectionAndTheme) {
  // The texts are looked up through the root, so its locale must already be set. Sample data that
  // is not among the app's own texts is chosen with fa() instead.
  const auto& t = AppLocalizations::of(&root);
  auto* column = new QVBoxLayout(&root);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);

  auto* header = new SectionHeader({.title = fa() ? QStringLiteral("بیماران امروز") : "Today's patients",
                                    .subtitle = fa() ? QStringLiteral("۱۲ نوبت") : "12 appointments",
                                    .icon = AppIconKind::eventAvailable,
                                    .actionLabel = t.bookAppointment(),
                                    .onAction = [] {}});
  column->addWidget(header);

  auto* buttons = new QHBoxLayout();
  // Kept in a variable because its position and width are checked after layout. The callbacks are
  // empty since nothing is pressed in this test.
  auto* primary = new PrimaryButton(
      t.bookAppointment(), [] {}, AppIconKind::add);
  buttons->addWidget(primary);
  buttons->addWidget(new PrimaryButton(
      t.retry(), [] {}, AppIconKind::refresh, true));
  buttons->addWidget(new SecondaryButton(
      t.waitlist(), [] {}, AppIconKind::eventAvailable));
  buttons->addWidget(new OrvaneButton(OrvaneButton::Variant::tonal, t.cancel(), [] {}));
  buttons->addWidget(new OrvaneButton(OrvaneButton::Variant::text, t.undo(), [] {}));
  buttons->addStretch(1);
  column->addLayout(buttons);

  auto* chips = new QHBoxLayout();
  QList<StatusChip*> chipList = {
      new StatusChip(fa() ? QStringLiteral("انجام‌شده") : "Done"),
      new StatusChip(fa() ? QStringLiteral("فعال") : "Active", QColor(0x12564A), AppIconKind::check),
      new StatusChip(fa() ? QStringLiteral("دیرکرد") : "Overdue", QColor(0xC2410C))};
  for (auto* c : chipList) chips->addWidget(c);
  chips->addWidget(new RecurringBadge(QString("s1")));
  chips->addWidget(new AiMark(t.aiReadingLabel(), 16));
  chips->addWidget(new QivLogo(30, OrvaneThemeX::mc(&root).brand));
  chips->addWidget(new QivAppIcon());
  chips->addStretch(1);
  column->addLayout(chips);

  QList<QWidget*> metrics = {
      new MetricChip(AppIconKind::eventAvailable, fa() ? QStringLiteral("نوبت‌ها") : "APPOINTMENTS",
                     QString("24"), 170),
      new MetricChip(AppIconKind::currency, t.collections().toUpper(), QString(fa() ? "۱۲٬۵۰۰٬۰۰۰" : "12,500,000"),
                     170),
      new MetricChip(AppIconKind::errorOutline, fa() ? QStringLiteral("معوق") : "OVERDUE", std::nullopt, 170, {},
                     true)};
  // Inside its margins the 900 wide root leaves 852. Four columns of 170 with three gaps of 12
  // need 716, so the three chips fit in one row.
  column->addWidget(new ResponsiveGrid(metrics, 170, 4, 12, 12));

  auto* listRow = new ListRow(fa() ? QStringLiteral("مریم احمدی") : "Sara Ahmadi");
  listRow->setTitleIsName(true);
  listRow->setLeading(new QivLogo(28, OrvaneThemeX::mc(&root).brand));
  listRow->setSubtitle(fa() ? QStringLiteral("دندان‌پزشک") : "Dentist");
  listRow->setTrailing(new StatusChip("09:30"));
  listRow->setTappable(true);
  auto* rowCard = new AppCard(listRow, {0, 0, 0, 0});
  column->addWidget(rowCard);

  // The controllers are not widgets and no layout adopts them, so the root is given as their
  // parent and deletes them.
  auto* name = new TextEditingController(fa() ? QStringLiteral("علی") : "Ali", &root);
  auto* empty = new TextEditingController({}, &root);
  auto* fields = new QHBoxLayout();
  AppTextFieldOptions filled;
  filled.label = t.fullName();
  filled.maxLength = 40;
  filled.counterBuilder = localCounter;
  fields->addWidget(new AppTextField(name, filled));
  AppTextFieldOptions withError;
  withError.label = t.year();
  withError.errorText = t.errorGeneric();
  fields->addWidget(new AppTextField(empty, withError));
  column->addLayout(fields);

  auto* country = new CountryField({.value = "IR", .label = fa() ? QStringLiteral("کشور") : "Country"});
  auto* currency = new TextEditingController(QStringLiteral("تومان"), &root);
  auto* pickers = new QHBoxLayout();
  pickers->addWidget(country);
  pickers->addWidget(new CurrencySymbolField(currency, {.label = fa() ? QStringLiteral("واحد پول") : "Currency"}));
  column->addLayout(pickers);

  auto* lower = new QHBoxLayout();
  lower->addWidget(new ErrorView(t.errorSettingsNotReady(), [] {}));
  lower->addWidget(new ReadOnlyNotice(t.doctorScopeViewOnly()));
  column->addLayout(lower);
  column->addWidget(new ExampleCard(ClinicalExamples::note(t, fa()), [] {}));
  auto* signature = new SignatureController(&root);
  column->addWidget(new SignaturePad(signature));
  column->addWidget(new ActionTile(AppIconKind::add, t.bookAppointment(), [] {}));

  root.resize(900, 1600);
  root.show();
  // Forces the pending layout through now, so the positions and widths read below are settled
  // ones.
  root.layout()->activate();

  // Direction, texts and sizes that the design fixes.
  const Qt::LayoutDirection expected = fa() ? Qt::RightToLeft : Qt::LeftToRight;
  // findChildren goes down through every level, so a part deep inside a component that sets a
  // direction of its own is caught as well.
  for (QWidget* w : root.findChildren<QWidget*>()) {
    ASSERT_EQ(w->layoutDirection(), expected);
  }
  if (fa()) {
    // x() counts from the parent, and the parent is the root, because nested layouts add no widget
    // in between. On a 900 wide root the button's left edge must lie past 450.
    EXPECT_GT(primary->x(), root.width() / 2);  // the first button stands at the right
  }
  // A chip narrower than its size hint would cut its text. The texts differ in length between the
  // languages, so this is measured in each of them.
  for (StatusChip* c : chipList) EXPECT_GE(c->width(), c->sizeHint().width());
  EXPECT_GE(primary->width(), primary->sizeHint().width());
  // The field was given the code IR, so the name shown has to come from a lookup in the current
  // language.
  EXPECT_EQ(country->shownName(), fa() ? QStringLiteral("ایران") : QStringLiteral("Iran"));
  const QImage shot = root.grab().toImage();
  // The point (2, 2) lies within the 24 wide margin, where no component is placed, so it shows the
  // root's background alone. rgb() leaves transparency out on both sides.
  EXPECT_EQ(QColor(shot.pixel(2, 2)).rgb(), OrvaneThemeX::mc(&root).canvas.rgb());
  test::saveScreenshot(&root, "gallery_components_" + GetParam().name());
}

TEST_P(GalleryTest, EmptyStatesAndIllustrations) {
  const auto& t = AppLocalizations::of(&root);
  QList<QWidget*> pictures;
  // The cast relies on the kinds being numbered from 0 without gaps up to the count.
  for (int k = 0; k < kAppIllustrationKindCount; ++k) pictures << new AppIllustration(AppIllustrationKind(k), 160);
  auto* column = new QVBoxLayout(&root);
  column->addWidget(new ResponsiveGrid(pictures, 170, 7, 8, 8));
  auto* row = new QHBoxLayout();
  auto* empty = new EmptyState(fa() ? QStringLiteral("هنوز بیماری ثبت نشده") : "No patients yet");
  empty->setIllustration(AppIllustrationKind::patients);
  empty->setMessage(t.emptyDaySubtitle());
  empty->setActionLabel(t.bookAppointment());
  empty->setSecondaryLabel(t.waitlist());
  row->addWidget(empty);
  row->addWidget(new EmptyDayCard({}, &root), 0, Qt::AlignTop);
  column->addLayout(row);
  root.resize(1240, 1200);
  root.show();
  test::saveScreenshot(&root, "gallery_empty_" + GetParam().name());
  // A 160 wide picture is 131.2 high, and the widget takes the next whole pixel, 132. The size
  // must hold whatever width the grid's cells have.
  for (QWidget* p : pictures) EXPECT_EQ(p->size(), QSize(160, 132));
}

// Each TEST_P above runs once for each of these four values, which makes eight tests. The last
// argument replaces the default numeric suffixes with readable names.
INSTANTIATE_TEST_SUITE_P(LanguagesAndThemes, GalleryTest,
                         testing::Values(Variant{QLocale::English, false}, Variant{QLocale::English, true},
                                         Variant{QLocale::Persian, false}, Variant{QLocale::Persian, true}),
                         [](const testing::TestParamInfo<Variant>& info) { return info.param.name().toStdString(); });

}  // namespace
}  // namespace qiv
