/*
 * Lists the built-in mount layouts, each with a small drawing of its film positions, and returns
 * the one confirmed with the button. A tap on a row only marks it: choose() stores a copy of the
 * template and refresh() redraws the marks and enables the button. The button pops the template's
 * id, which showMountTemplateSheet() resolves back to a template for its caller. The drawing
 * scales the result of layoutMount(), so it shows the same cell geometry that function computes.
 */
#include "presentation/features/radiology/mounts/mount_template_sheet.h"

#include "core/utils/app_date.h"
#include "core/utils/digits.h"
#include "core/utils/text_helpers.h"
#include "domain/imaging/mount_layout.h"
#include "presentation/features/clinical_notes/detail_header.h"
#include "uikit/components/list_row.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/icons/app_icon.h"
#include "uikit/theme/glass_sheet.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace qiv {

MountTemplateGlyph::MountTemplateGlyph(MountTemplate mountTemplate, QWidget* parent)
    : QWidget(parent), template_(std::move(mountTemplate)) {
  setFixedSize(44, 32);
}

// Scales the layout to fit the box with a 2 px border and centres it. In a 44 by 32 box, a layout
// 4 wide and 2 high gets the scale min(40/4, 28/2) = 10, so it covers 40 by 20 and its films start
// at left 3, top 7.
QList<QRectF> MountTemplateGlyph::filmRects(const MountTemplate& mountTemplate, QSizeF box) {
  const double w = box.width();
  const double h = box.height();
  const MountLayout layout = layoutMount(mountTemplate, (w - 4) / (h - 4));
  QList<QRectF> out;
  // An empty layout would divide by zero in the scale below, so it yields no rectangles.
  if (layout.width <= 0 || layout.height <= 0) return out;
  const double s = std::min((w - 4) / layout.width, (h - 4) / layout.height);
  const double left = (w - layout.width * s) / 2 + 1;
  const double top = (h - layout.height * s) / 2 + 1;
  for (const MountCell& cell : layout.cells) {
    const MountCell::Rect f = cell.film();
    // Each film gives up 2 px of its size and, through the +1 in left and top, sits centred in the
    // space it had, which leaves a gap between neighbours. The floor of 1 px keeps a very small
    // film visible, where the subtraction could reach zero or less.
    out.append(QRectF(f.x * s + left, f.y * s + top, std::max(f.width * s - 2, 1.0), std::max(f.height * s - 2, 1.0)));
  }
  return out;
}

void MountTemplateGlyph::paintEvent(QPaintEvent*) {
  const OrvaneColors colors = OrvaneThemeX::mc(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(colors.surfaceSunken);
  p.drawRoundedRect(QRectF(rect()), 4, 4);
  p.setBrush(colors.brand);
  for (const QRectF& film : filmRects(template_, size())) p.drawRoundedRect(film, 1.5, 1.5);
}

MountTemplateSheet::MountTemplateSheet(GlassSheet* sheet, QWidget* parent) : QWidget(parent), sheet_(sheet) {
  setObjectName(QStringLiteral("mountTemplateSheet"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 8, 16, 16);
  column->setSpacing(4);
  title_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink);
  column->addWidget(title_);
  // The rows are made once, in the order of the built-in list; refresh() later changes only their
  // texts and marks.
  for (const MountTemplate& t : builtInMountTemplates()) {
    auto* row = new ListRow;
    row->setObjectName(QStringLiteral("template-") + t.id);
    row->setLeading(new MountTemplateGlyph(t));
    row->setTappable(true);
    const QString id = t.id;
    connect(row, &ListRow::tapped, this, [this, id] { choose(id); });
    column->addWidget(row);
    rows_.append({t.id, row});
  }
  create_ = new PrimaryButton(QString(), [this] {
    // Checked here as well as through the disabled state, because chosen_ is empty until a row is
    // tapped and sheet_ may be null.
    if (chosen_ && sheet_) sheet_->pop(chosen_->id);
  });
  create_->setObjectName(QStringLiteral("createMount"));
  create_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  column->addSpacing(8);
  column->addWidget(create_);
  refresh();
}

// An unknown id leaves the earlier choice standing. There is no way back to no choice, so the
// button stays enabled after the first valid tap.
void MountTemplateSheet::choose(const QString& templateId) {
  const MountTemplate* t = mountTemplateById(templateId);
  if (!t) return;
  chosen_ = *t;
  refresh();
}

ListRow* MountTemplateSheet::row(const QString& templateId) const {
  for (const auto& [id, row] : rows_)
    if (id == templateId) return row;
  return nullptr;
}

void MountTemplateSheet::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange ||
      event->type() == QEvent::StyleChange)
    refresh();
}

// Sets every text and mark from chosen_ and the current language, so it can be called at any time
// after the rows and the button exist.
void MountTemplateSheet::refresh() {
  const bool fa = AppDate::isFa(sheet_ ? static_cast<QWidget*>(sheet_) : this);
  const OrvaneColors colors = OrvaneThemeX::mc(this);
  title_->setText(pickText(fa, u"Choose a layout", u"انتخاب چیدمان"));
  create_->setText(pickText(fa, u"Create mount", u"ساختن مونتاژ"));
  for (const auto& [id, row] : rows_) {
    // Dereferenced unchecked: each id in rows_ came from builtInMountTemplates() and must also be
    // known to mountTemplateById().
    const MountTemplate& t = *mountTemplateById(id);
    row->setTitle(t.name(fa));
    const QString count = QString::number(t.slotList.size());
    // Columns before rows in every language: the size keeps its left-to-right order.
    const QString size =
        QChar(0x2066) + QString::number(t.columns) + QStringLiteral("×") + QString::number(t.rows) + QChar(0x2069);
    // Digits are converted after joining, so the count and the size change together: 4 slots in 2
    // columns and 2 rows give 4 and 2×2, both in Persian digits for Persian.
    row->setSubtitle(fa ? faDigits(joinParts({count, size}, true)) : joinParts({count, size}, false));
    const bool selected = chosen_ && chosen_->id == id;
    row->setProperty("selected", selected);
    if (selected) {
      auto* check = new QLabel;
      check->setPixmap(appIconPixmap(AppIconKind::checkCircle, 22, colors.brand, devicePixelRatioF()));
      row->setTrailing(check);
      // A custom QWidget subclass may not paint a style sheet background without this attribute.
      row->setAttribute(Qt::WA_StyledBackground);
      // The selector names this row's object name, so the tint and the rounded corners do not
      // spread to the labels inside it.
      row->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 10px; }")
                             .arg(row->objectName(), colors.brandTint.name()));
    } else {
      // Clears the mark of a row that was selected before, since the rows are reused.
      row->setTrailing(nullptr);
      row->setStyleSheet(QString());
    }
  }
  create_->setEnabled(chosen_.has_value());
}

QCoro::Task<std::optional<MountTemplate>> showMountTemplateSheet(QWidget* parent) {
  GlassSheetOptions options;
  options.isScrollControlled = true;
  const QVariant result = co_await showGlassModalSheet(
      parent,
      [parent](GlassSheet* sheet) -> QWidget* {
        followScreen(sheet, parent);
        sheet->setObjectName(QStringLiteral("mountTemplateGlassSheet"));
        return new MountTemplateSheet(sheet);
      },
      options);
  if (!result.isValid()) co_return std::nullopt;
  // Dismissal and an id that matches no template both end as no choice. The template is copied
  // into the result, so the caller does not depend on the looked-up pointer.
  const MountTemplate* chosen = mountTemplateById(result.toString());
  co_return chosen ? std::optional<MountTemplate>(*chosen) : std::nullopt;
}

}  // namespace qiv
