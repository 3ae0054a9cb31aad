#include "presentation/features/reports/report_widgets.h"

#include "data/session/clinic_config.h"
#include "presentation/features/reports/report_elements.h"
#include "uikit/components/app_card.h"
#include "uikit/components/themed_label.h"
#include "uikit/icons/themed_icon.h"
#include "uikit/layout/responsive_grid.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/lists/record_row_delegate.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

namespace qiv {

namespace {

// The figure of a value text: what the interface writes, whatever marks the
// value came with.
QString figureText(const QString& value, bool persian) {
  QString out;
  out.reserve(value.size());
  for (const QChar c : value) {
    const char16_t u = c.unicode();
    const bool mark =
        u == 0x200E || u == 0x200F || u == 0x061C || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
    if (!mark) out += c;
  }
  return localizeReportDigits(out.trimmed(), persian);
}

}  // namespace

QVBoxLayout* addReportContent(QVBoxLayout* outer) {
  auto* content = new QWidget;
  content->setMaximumWidth(kReportMaxWidth);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* centre = new QHBoxLayout;
  centre->setContentsMargins(0, 0, 0, 0);
  centre->addStretch(1);
  centre->addWidget(content, 1000);
  centre->addStretch(1);
  outer->addLayout(centre, 1);
  return column;
}

ReportBadge::ReportBadge(AppIconKind kind, int side, int iconSize, QWidget* parent) : QWidget(parent) {
  setFixedSize(side, side);
  auto* layout = new QHBoxLayout(this);
  const int inset = (side - iconSize) / 2;
  layout->setContentsMargins(inset, inset, inset, inset);
  layout->addWidget(new ThemedIcon(kind, iconSize, &OrvaneColors::brandOnTint));
}

void ReportBadge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(OrvaneThemeX::mc(this).brandTint);
  p.drawRoundedRect(QRectF(rect()), width() / 4.0, height() / 4.0);
}

ReportMetricGrid::ReportMetricGrid(const QList<AppIconKind>& icons, double minTileWidth, QWidget* parent)
    : QWidget(parent) {
  QList<QWidget*> tiles;
  for (AppIconKind icon : icons) {
    auto* body = new QWidget;
    auto* tile = new QVBoxLayout(body);
    tile->setContentsMargins(0, 0, 0, 0);
    tile->setSpacing(6);
    auto* badge = new QHBoxLayout;
    badge->setContentsMargins(0, 0, 0, 0);
    badge->addWidget(new ReportBadge(icon, 30, 18));
    badge->addStretch(1);
    tile->addLayout(badge);
    // The figure stands at the reading start in either language: a count of
    // digits alone would otherwise sit where its own direction puts it.
    auto* figure = new ThemedLabel(QString(), &OrvaneText::kpiValue, &OrvaneColors::ink);
    figure->setElided(true);
    auto* label = new ThemedLabel(QString(), &OrvaneText::kpiLabel, &OrvaneColors::inkMuted);
    label->setWordWrap(true);
    tile->addStretch(1);
    tile->addWidget(figure);
    tile->addWidget(label);
    tiles << new AppCard(body);
    figures_ << figure;
    labels_ << label;
  }
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(new ResponsiveGrid(tiles, minTileWidth, 4, 12, 12));
}

void ReportMetricGrid::setMetrics(const QList<ReportMetric>& metrics, bool persian) {
  for (int i = 0; i < figures_.size() && i < metrics.size(); ++i) {
    const ReportMetric& m = metrics[i];
    labels_[i]->setText(m.label);
    figures_[i]->setText(m.amount ? reportMoney(persian, m.amount->toReal()) : figureText(m.value, persian));
  }
}

QStringList ReportMetricGrid::texts() const {
  QStringList out;
  for (int i = 0; i < figures_.size(); ++i) out << labels_[i]->text() + u' ' + figures_[i]->text();
  return out;
}

ReportSummaryLine::ReportSummaryLine(QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  // Inset as the rows' texts are, its amount over theirs.
  row->setContentsMargins(RecordRowDelegate::kInset, 0, RecordRowDelegate::kInset, 12);
  label_ = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink);
  label_->setWordWrap(true);
  // The whole row is the label's, its text at the row's end: a wrapping label
  // beside a stretch is given its narrowest width and broke "Grand total:"
  // from its amount on a wide page.
  label_->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
  row->addWidget(label_, 1);
}

void ReportSummaryLine::setTotal(const QString& label, Money amount, bool persian) {
  label_->setText(label + QStringLiteral(": ") + ClinicConfig::instance().isolatedMoney(persian, amount.toReal()));
}

void ReportSummaryLine::setText(const QString& text, bool persian) {
  label_->setText(localizeReportDigits(text, persian));
}

QString ReportSummaryLine::text() const { return label_->text(); }

ReportRowList::ReportRowList(QWidget* parent) : RecordListView(parent) {
  model_ = new RecordListModel<ReportRowItem>([](const ReportRowItem& r) { return r.id; },
                                              [this](const ReportRowItem& r) {
                                                RecordRow row;
                                                row.title = r.title;
                                                row.titleIsName = r.titleIsName;
                                                row.subtitle = localizeReportDigits(r.subtitle, persian_);
                                                row.trailing = r.amount ? reportMoney(persian_, r.amount->toReal())
                                                                        : localizeReportDigits(r.value, persian_);
                                                row.trailingWarns = r.warns;
                                                row.mark = r.mark;
                                                return row;
                                              },
                                              this);
  setModel(model_);
  // The fonts are the theme's: a new text size measures the rows anew.
  watchTheme(this, [this] { measure(); });
}

void ReportRowList::setRows(QList<ReportRowItem> rows, bool persian) {
  persian_ = persian;
  model_->setRecords(std::move(rows));
  // The figures are written when drawn: a new language or money format
  // shows on rows whose values did not change.
  model_->refreshRows();
  measure();
}

void ReportRowList::measure() {
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const auto* delegate = static_cast<const RecordRowDelegate*>(itemDelegate());
  int widest = 0;
  for (int i = 0; i < model_->rowCount(); ++i)
    widest = std::max(widest, delegate->contentWidth(option, model_->index(i, 0)));
  if (widest == contentWidth_) return;
  contentWidth_ = widest;
  updateGeometry();
}

QSize ReportRowList::sizeHint() const {
  // Room for the scroll bar too, so that a long list does not cut its values.
  const int bar = verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff ? 0 : verticalScrollBar()->sizeHint().width();
  return {contentWidth_ + bar + 2 * frameWidth(), RecordListView::sizeHint().height()};
}

void addReportRowList(QVBoxLayout* column, ReportRowList* list, int stretch) {
  column->addWidget(list, stretch, Qt::AlignLeading);
}

QList<RecordRow> ReportRowList::shownRows() const {
  QList<RecordRow> out;
  for (int i = 0; i < model_->rowCount(); ++i) {
    const QModelIndex at = model_->index(i, 0);
    RecordRow row;
    row.title = at.data().toString();
    row.titleIsName = at.data(RecordListModelBase::TitleIsNameRole).toBool();
    row.subtitle = at.data(RecordListModelBase::SubtitleRole).toString();
    row.trailing = at.data(RecordListModelBase::TrailingRole).toString();
    row.trailingWarns = at.data(RecordListModelBase::TrailingWarnsRole).toBool();
    row.mark = at.data(RecordListModelBase::MarkRole).value<QColor>();
    out << row;
  }
  return out;
}

ThemedLabel* addReportHeadline(QVBoxLayout* column) {
  auto* headline = new ThemedLabel(QString(), &OrvaneText::display, &OrvaneColors::ink);
  // At the reading start in either language.
  headline->setElided(true);
  column->addWidget(headline);
  return headline;
}

ReportTotalRows addReportTotalRows(QVBoxLayout* outer, const QString& listName, ReportRowsHead head) {
  QVBoxLayout* column = addReportContent(outer);
  column->setContentsMargins(16, 16, 16, 16);
  ReportTotalRows body;
  if (head == ReportRowsHead::headline) {
    body.headline = addReportHeadline(column);
    column->addSpacing(12);
  }
  // The grand total stands over the column of amounts it sums: the two are
  // one table, as wide as its rows.
  auto* table = new QWidget;
  auto* rows = new QVBoxLayout(table);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  if (head == ReportRowsHead::total) {
    body.total = new ReportSummaryLine;
    rows->addWidget(body.total);
  }
  body.list = new ReportRowList;
  body.list->setObjectName(listName);
  rows->addWidget(body.list, 1);
  column->addWidget(table, 1, Qt::AlignLeading);
  return body;
}

}  // namespace qiv
