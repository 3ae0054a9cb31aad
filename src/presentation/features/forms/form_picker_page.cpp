#include "presentation/features/forms/form_picker_page.h"

#include "core/utils/app_date.h"
#include "core/utils/text_helpers.h"
#include "domain/forms/form_filling.h"
#include "presentation/features/clinical_notes/detail_header.h"
#include "uikit/components/app_card.h"
#include "uikit/components/list_row.h"
#include "uikit/components/status_chip.h"
#include "uikit/empty/empty_state.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/icons/app_icon.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qiv {

namespace {

QString categoryHeading(FormCategory c, bool fa) {
  switch (c) {
    case FormCategory::admission: return pickText(fa, u"Admission", u"پذیرش");
    case FormCategory::agreement: return pickText(fa, u"Agreements & policies", u"توافق‌ها و قوانین");
    case FormCategory::consent: return pickText(fa, u"Treatment consent", u"رضایت درمان");
    case FormCategory::authorization: return pickText(fa, u"Authorizations & releases", u"اجازه‌نامه‌ها");
    case FormCategory::clinical: return pickText(fa, u"Clinical", u"بالینی");
    case FormCategory::custom: return pickText(fa, u"Your forms", u"فرم‌های شما");
  }
  return {};
}

QString categoryKey(FormCategory c) { return code(c); }

}  // namespace

FormPickerPage::FormPickerPage(FormPickerInput input, QWidget* parent) : QWidget(parent), input_(std::move(input)) {
  for (const FormTemplate& t : input_.outstanding) outstandingCodes_.insert(t.code);
  build();
}

FormPickerPage::~FormPickerPage() = default;

bool FormPickerPage::fa() const { return AppDate::isFa(this); }

void FormPickerPage::build() {
  const bool persian = fa();
  built_ = persian;
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  header_ = new DetailHeader(QString());
  header_->setTitle(pickText(persian, u"Choose a form", u"انتخاب فرم"));
  header_->setBackLabel(pickText(persian, u"Back", u"بازگشت"));
  root->addWidget(header_);

  auto* scroller = new QScrollArea;
  scroller->setWidgetResizable(true);
  scroller->setFrameShape(QFrame::NoFrame);
  auto* holder = new QWidget;
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(24, 12, 24, 24);
  column->setSpacing(12);
  auto* content = new QWidget;
  content->setMaximumWidth(1080);
  auto* contentColumn = new QVBoxLayout(content);
  contentColumn->setContentsMargins(0, 0, 0, 0);
  contentColumn->setSpacing(12);
  AppTextFieldOptions options;
  options.hint = pickText(persian, u"Search forms", u"جست‌وجوی فرم");
  options.prefixIcon = QIcon(appIconPixmap(AppIconKind::search, 20, OrvaneThemeX::mc(this).inkMuted));
  options.onChanged = [this](const QString& text) { setQuery(text); };
  search_ = new AppTextField(nullptr, options);
  contentColumn->addWidget(search_);
  empty_ = new EmptyState;
  empty_->setIcon(AppIconKind::search);
  empty_->setTitle(pickText(persian, u"No form matches that search.", u"فرمی با این جست‌وجو پیدا نشد."));
  contentColumn->addWidget(empty_);
  list_ = new QWidget;
  sections_ = new QVBoxLayout(list_);
  sections_->setContentsMargins(0, 0, 0, 0);
  sections_->setSpacing(16);
  contentColumn->addWidget(list_);
  auto* centred = new QHBoxLayout;
  centred->addWidget(content, 1);
  column->addLayout(centred);
  column->addStretch(1);
  scroller->setWidget(holder);
  root->addWidget(scroller, 1);

  const auto section = [this](const QString& title, const QString& subtitle) {
    Section s;
    s.box = new QWidget;
    s.rows = new QVBoxLayout(s.box);
    s.rows->setContentsMargins(0, 0, 0, 0);
    s.rows->setSpacing(8);
    s.heading = new SectionHeader({.title = title, .subtitle = subtitle, .compact = true});
    s.rows->addWidget(s.heading);
    sections_->addWidget(s.box);
    return s;
  };
  // Every row is built once; a search shows, hides and orders them.
  suggested_ = section(pickText(persian, u"Suggested for this patient", u"پیشنهاد برای این بیمار"),
                       pickText(persian, u"Recommended forms this patient hasn't signed yet.",
                                u"فرم‌های پیشنهادی که این بیمار هنوز امضا نکرده است."));
  for (const FormTemplate& t : input_.outstanding) {
    Tile tile = makeTile(t, true, true);
    suggested_.rows->addWidget(tile.card);
    tiles_.insert(QStringLiteral("suggested:") + t.id, tile);
  }
  for (const auto& [category, templates] : groupByCategory(input_.templates)) {
    Section s = section(categoryHeading(category, persian), QString());
    for (const FormTemplate& t : templates) {
      Tile tile = makeTile(t, false, outstandingCodes_.contains(t.code));
      s.rows->addWidget(tile.card);
      tiles_.insert(categoryKey(category) + u':' + t.id, tile);
    }
    categories_.append({category, s});
  }
  refresh();
}

FormPickerPage::Tile FormPickerPage::makeTile(const FormTemplate& tpl, bool highlighted, bool suggested) {
  const bool persian = fa();
  const OrvaneColors colors = OrvaneThemeX::mc(this);
  Tile tile;
  tile.row = new ListRow(persian ? tpl.titleFa : tpl.titleEn);
  const QString description = persian ? tpl.descriptionFa : tpl.descriptionEn;
  if (!description.isEmpty()) tile.row->setSubtitle(description);
  tile.row->setTappable(true);
  auto* icon = new QLabel;
  icon->setFixedSize(32, 32);
  icon->setAlignment(Qt::AlignCenter);
  icon->setPixmap(appIconPixmap(AppIconKind::factCheck, 20, highlighted ? colors.onBrand : colors.brand));
  if (highlighted) icon->setStyleSheet(QStringLiteral("border-radius: 16px; background: %1;").arg(colors.brand.name()));
  tile.row->setLeading(icon);
  if (input_.draftCodes.contains(tpl.code)) tile.chip = pickText(persian, u"Draft", u"پیش‌نویس");
  else if (suggested && !highlighted) tile.chip = pickText(persian, u"Suggested", u"پیشنهادی");
  if (!tile.chip.isEmpty()) {
    tile.trailing = new StatusChip(tile.chip, colors.brand);
  } else {
    auto* arrow = new QLabel;
    arrow->setPixmap(appIconPixmap(persian ? AppIconKind::chevronLeft : AppIconKind::chevronRight, 20, colors.inkMuted));
    tile.trailing = arrow;
  }
  tile.row->setTrailing(tile.trailing);
  const FormTemplate chosenTpl = tpl;
  connect(tile.row, &ListRow::tapped, this, [this, chosenTpl] { choose(chosenTpl); });
  tile.card = new AppCard(tile.row, {4, 4, 4, 4}, {},
                          highlighted ? std::optional<QColor>(colors.brandTint) : std::nullopt);
  return tile;
}

void FormPickerPage::setQuery(const QString& text) {
  const QString next = text.trimmed();
  if (next == query_) return;
  query_ = next;
  if (search_->lineEdit()->text().trimmed() != next) search_->lineEdit()->setText(text);
  refresh();
}

void FormPickerPage::refresh() {
  const bool searching = !query_.isEmpty();
  QList<FormTemplate> matching;
  QSet<QString> matchingIds;
  for (const FormTemplate& t : input_.templates)
    if (templateMatchesQuery(t, query_)) {
      matching.append(t);
      matchingIds.insert(t.id);
    }
  // Each row shown inside a shown list lays the others out again: many rows
  // coming back are shown inside the list hidden, which is laid out once.
  int comingBack = 0;
  for (const auto& [category, section] : categories_) {
    const QString prefix = categoryKey(category) + u':';
    for (auto it = tiles_.cbegin(); it != tiles_.cend(); ++it)
      if (it.key().startsWith(prefix) && it->card->isHidden() && matchingIds.contains(it.key().mid(prefix.size())))
        ++comingBack;
  }
  if (comingBack > 16) list_->hide();
  suggested_.box->setVisible(!searching && !input_.outstanding.isEmpty());
  for (auto& [category, section] : categories_) {
    const QString prefix = categoryKey(category) + u':';
    bool any = false;
    for (auto it = tiles_.begin(); it != tiles_.end(); ++it) {
      if (!it.key().startsWith(prefix)) continue;
      const bool shown = matchingIds.contains(it.key().mid(prefix.size()));
      if (it->card->isHidden() == shown) it->card->setVisible(shown);
      any = any || shown;
    }
    if (section.box->isHidden() == any) section.box->setVisible(any);
  }
  // Categories in the order they first occur among the matching forms.
  QList<FormCategory> order;
  for (const FormTemplate& t : matching)
    if (!order.contains(t.category)) order.append(t.category);
  int at = 1;  // after the suggested section
  for (FormCategory c : order)
    for (auto& [category, section] : categories_)
      if (category == c && sections_->indexOf(section.box) != at) {
        sections_->removeWidget(section.box);
        sections_->insertWidget(at++, section.box);
      } else if (category == c) {
        ++at;
      }
  empty_->setVisible(matching.isEmpty());
  list_->setVisible(!matching.isEmpty());
}

bool FormPickerPage::showsEmpty() const { return !empty_->isHidden(); }

bool FormPickerPage::showsSuggested() const { return !list_->isHidden() && !suggested_.box->isHidden(); }

QStringList FormPickerPage::shownRows() const {
  QStringList out;
  if (list_->isHidden()) return out;
  for (int i = 0; i < sections_->count(); ++i) {
    QWidget* box = sections_->itemAt(i)->widget();
    if (!box || box->isHidden()) continue;
    auto* rows = static_cast<QVBoxLayout*>(box->layout());
    for (int r = 0; r < rows->count(); ++r) {
      QWidget* w = rows->itemAt(r)->widget();
      if (!w || w->isHidden()) continue;
      for (auto it = tiles_.begin(); it != tiles_.end(); ++it)
        if (it->card == w) out << it.key();
    }
  }
  return out;
}

QString FormPickerPage::chipOf(const QString& row) const { return tiles_.value(row).chip; }

ListRow* FormPickerPage::rowWidget(const QString& row) const { return tiles_.value(row).row; }

QStringList FormPickerPage::shownHeadings() const {
  QStringList out;
  if (list_->isHidden()) return out;
  for (int i = 0; i < sections_->count(); ++i) {
    QWidget* box = sections_->itemAt(i)->widget();
    if (!box || box->isHidden() || box == suggested_.box) continue;
    for (const auto& [category, section] : categories_)
      if (section.box == box) out << categoryHeading(category, fa());
  }
  return out;
}

void FormPickerPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::LocaleChange && event->type() != QEvent::LayoutDirectionChange) return;
  // Every text and chip of the page is in the language: it is laid out anew, the search kept.
  if (built_ == fa()) return;
  const QString typed = search_ ? search_->lineEdit()->text() : QString();
  tiles_.clear();
  categories_.clear();
  for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) child->deleteLater();
  delete layout();
  build();
  search_->lineEdit()->setText(typed);
}

void FormPickerPage::choose(const FormTemplate& tpl) {
  Q_EMIT chosen(tpl);
  header_->leave(QVariant::fromValue(tpl));
}

}  // namespace qiv
