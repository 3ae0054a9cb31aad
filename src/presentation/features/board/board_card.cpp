#include "presentation/features/board/board_card.h"

#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/money_context.h"
#include "domain/appointments/confirmation_status.h"
#include "domain/entities/status_codes.h"
#include "presentation/features/patients/patient_tags.h"
#include "presentation/shared/visits/visit_status_visuals.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/status_chip.h"
#include "uikit/components/themed_label.h"
#include "uikit/icons/themed_icon.h"
#include "uikit/layout/wrap_layout.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

namespace qiv {

namespace {

QString cardPick(bool fa, const char16_t* en, const char16_t* faText) { return QString::fromUtf16(fa ? faText : en); }

// The card's content as one button: a tap runs the card's step.
class BoardTapArea : public QAbstractButton {
 public:
  explicit BoardTapArea(QWidget* parent) : QAbstractButton(parent) { setFocusPolicy(Qt::StrongFocus); }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!hasFocus() && !underMouse()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor wash = OrvaneThemeX::mc(this).hover;
    p.setBrush(wash);
    p.drawRoundedRect(QRectF(rect()), 10, 10);
  }
  void enterEvent(QEnterEvent* e) override {
    QAbstractButton::enterEvent(e);
    update();
  }
  void leaveEvent(QEvent* e) override {
    QAbstractButton::leaveEvent(e);
    update();
  }
};

// The answer as a quiet line: a small icon in its colour and muted text.
class BoardAnswerLine : public QWidget {
 public:
  BoardAnswerLine(AppIconKind icon, const QColor& color, const QString& text, QWidget* parent = nullptr)
      : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* mark = new QLabel;
    mark->setPixmap(appIconPixmap(icon, 14, color, devicePixelRatioF()));
    row->addWidget(mark);
    auto* label = new ThemedLabel(text, &OrvaneText::micro, &OrvaneColors::inkMuted);
    label->setObjectName(QStringLiteral("answer"));
    row->addWidget(label);
  }
};

}  // namespace

QString boardAnswerLabel(bool fa, const std::optional<QString>& status) {
  const QString s = ConfirmationStatus::normalize(status);
  if (s == u"sent") return cardPick(fa, u"Reminder sent", u"یادآوری ارسال شد");
  if (s == u"confirmed") return cardPick(fa, u"Patient confirmed", u"بیمار تأیید کرد");
  if (s == u"declined") return cardPick(fa, u"Can't come", u"نمی‌تواند بیاید");
  if (s == u"left_message") return cardPick(fa, u"Left message", u"پیام گذاشته شد");
  return cardPick(fa, u"Not confirmed yet", u"هنوز تأیید نکرده");
}

AppIconKind boardAnswerIcon(const std::optional<QString>& status) {
  const QString s = ConfirmationStatus::normalize(status);
  if (s == u"sent") return AppIconKind::notifications;
  if (s == u"confirmed") return AppIconKind::checkCircle;
  if (s == u"declined") return AppIconKind::cancelCircle;
  if (s == u"left_message") return AppIconKind::info;
  return AppIconKind::helpOutline;
}

// ---- card ----

BoardCard::BoardCard(std::function<void(const Appointment&)> onTap, std::function<void(const Appointment&)> onMenu,
                     QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap)), onMenu_(std::move(onMenu)) {
  setAttribute(Qt::WA_StyledBackground, false);
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(6, 4, 4, 4);
  outer->setSpacing(0);
  tap_ = new BoardTapArea(this);
  connect(tap_, &QAbstractButton::clicked, this, [this] {
    if (data_.tappable && onTap_) onTap_(data_.appointment);
  });
  auto* column = new QVBoxLayout(tap_);
  column->setContentsMargins(10, 8, 8, 8);
  column->setSpacing(5);
  auto* first = new QHBoxLayout;
  first->setSpacing(6);
  time_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkSoft);
  first->addWidget(time_);
  extras_ = new ThemedLabel(QString(), &OrvaneText::micro, &OrvaneColors::inkMuted);
  first->addWidget(extras_, 1);
  column->addLayout(first);
  name_ = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink);
  name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  column->addWidget(name_);
  tagsHost_ = new QWidget;
  tags_ = new WrapLayout(tagsHost_, 4, 4);
  tags_->setContentsMargins(0, 0, 0, 0);
  column->addWidget(tagsHost_);
  chipsHost_ = new QWidget;
  chips_ = new WrapLayout(chipsHost_, 6, 4);
  chips_->setContentsMargins(0, 0, 0, 0);
  column->addWidget(chipsHost_);
  outer->addWidget(tap_, 1);
  menu_ = new IconButton(AppIconKind::moreVert, [this] {
    if (data_.hasMenu && onMenu_) onMenu_(data_.appointment);
  }, QString());
  menu_->setObjectName(QStringLiteral("board:menu"));
  menu_->setIconPixelSize(20);
  menu_->setMinimumSize(48, 48);
  outer->addWidget(menu_, 0, Qt::AlignTop);
}

void BoardCard::set(const BoardCardData& data) {
  // A card whose inputs are those it shows is left alone: a new list of the
  // day redraws only the visits that changed. The clock counts only for a
  // wait, and only by the minute.
  const auto waitMinute = [](const BoardCardData& d) {
    return d.live && d.appointment.arrivedAt ? waitMinutes(d.appointment.arrivedAt, d.now) : -1;
  };
  if (shownOnce_ && data.appointment == data_.appointment && data.type == data_.type && data.live == data_.live &&
      data.tags == data_.tags && data.tappable == data_.tappable && data.hasMenu == data_.hasMenu &&
      data.tapHint == data_.tapHint && bool(data.followUpChip) == bool(data_.followUpChip) &&
      bool(data.interviewBadge) == bool(data_.interviewBadge) && bool(data.wrapupChip) == bool(data_.wrapupChip) &&
      waitMinute(data) == waitMinute(data_) && AppDate::isFa(this) == shownFa_) {
    data_.now = data.now;
    return;
  }
  shownOnce_ = true;
  shownFa_ = AppDate::isFa(this);
  data_ = data;
  const bool fa = AppDate::isFa(this);
  const QString s = VisitStatus::normalize(data.appointment.visitStatus);
  const MoneyContext digits(fa);
  time_->setText(locale().toString(ClinicClock::timeOf(data.appointment.startTime), QLocale::ShortFormat));
  QStringList extras;
  if (data.appointment.seriesId) extras.append(QStringLiteral("↻"));
  if (data.type) extras.append(data.type->name(fa));
  extras_->setText(extras.join(u' '));
  elideName();
  tap_->setEnabled(data.tappable);
  tap_->setCursor(data.tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
  tap_->setAccessibleName(nameText());
  tap_->setAccessibleDescription(data.tapHint);
  tap_->setToolTip(data.tappable ? data.tapHint : QString());
  menu_->setVisible(data.hasMenu);
  menu_->setTip(cardPick(fa, u"Change status", u"تغییر وضعیت"));

  // Tags, rebuilt only when they change.
  QStringList tagKey;
  for (const PatientTag& t : data.tags) tagKey << t.id << t.label << t.color.value_or(QString());
  if (tagKey.join(u'|') != tagsKey_) {
    tagsKey_ = tagKey.join(u'|');
    while (QLayoutItem* item = tags_->takeAt(0)) {
      if (item->widget()) item->widget()->deleteLater();
      delete item;
    }
    for (const PatientTag& t : data.tags) tags_->addWidget(new PatientTagChip(t));
  }
  tagsHost_->setVisible(!data.tags.isEmpty());

  // The status, the follow-up chip, the answer and the wait.
  const std::optional<QString> effective =
      ConfirmationStatus::effective(data.appointment.confirmationStatus, data.appointment.visitStatus);
  const bool answerShown = !VisitStatus::hasArrived(s) && !VisitStatus::isTerminal(s);
  answer_ = answerShown ? boardAnswerLabel(fa, effective) : QString();
  answerChip_ = answerShown && *effective == u"declined";
  const bool waits = data.live && (s == VisitStatus::arrived || s == VisitStatus::inChair) && data.appointment.arrivedAt;
  wait_ = waits ? locale().toString(waitMinutes(data.appointment.arrivedAt, data.now)) + cardPick(fa, u" min", u" دقیقه")
                : QString();
  const QString key = QStringList{s, answer_, wait_, fa ? QStringLiteral("fa") : QStringLiteral("en"),
                                  data.followUpChip ? QStringLiteral("f") : QString(),
                                  data.interviewBadge ? QStringLiteral("i") : QString(),
                                  data.wrapupChip ? QStringLiteral("w") : QString()}
                          .join(u'|');
  if (key != chipsKey_) {
    chipsKey_ = key;
    while (QLayoutItem* item = chips_->takeAt(0)) {
      if (item->widget()) item->widget()->deleteLater();
      delete item;
    }
    auto* status = new StatusChip(VisitStatusVisuals::label(fa, s), VisitStatusVisuals::color(this, s),
                                  VisitStatusVisuals::icon(s));
    status->setObjectName(QStringLiteral("status"));
    chips_->addWidget(status);
    for (const auto& make : {data.interviewBadge, data.wrapupChip, data.followUpChip})
      if (make)
        if (QWidget* chip = make()) chips_->addWidget(chip);
    if (answerShown) {
      const QColor color = VisitStatusVisuals::confirmationColor(this, effective);
      if (answerChip_) {
        const QColor readable = VisitStatusVisuals::readableOn(color, OrvaneThemeX::mc(this).surface, 0.12);
        auto* chip = new StatusChip(answer_, readable, boardAnswerIcon(effective));
        chip->setObjectName(QStringLiteral("answer"));
        chips_->addWidget(chip);
      } else {
        chips_->addWidget(new BoardAnswerLine(boardAnswerIcon(effective), color, answer_));
      }
    }
    if (waits) {
      auto* wait = new QWidget;
      auto* row = new QHBoxLayout(wait);
      row->setContentsMargins(0, 0, 0, 0);
      row->setSpacing(3);
      row->addWidget(new ThemedIcon(AppIconKind::schedule, 14, &OrvaneColors::inkMuted));
      auto* minutes = new ThemedLabel(wait_, &OrvaneText::micro, &OrvaneColors::inkMuted);
      minutes->setObjectName(QStringLiteral("wait"));
      row->addWidget(minutes);
      chips_->addWidget(wait);
    }
  }
  update();
}

void BoardCard::elideName() {
  name_->setText(name_->fontMetrics().elidedText(nameText(), Qt::ElideRight, std::max(40, name_->width())));
  name_->setAlignment(Qt::AlignVCenter | Qt::AlignAbsolute |
                      (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
}

void BoardCard::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  elideName();
}

QString BoardCard::timeText() const { return time_->text(); }

QString BoardCard::nameText() const {
  const Appointment& a = data_.appointment;
  if (!a.patient) return a.patientId;
  return (a.patient->firstName + u' ' + a.patient->lastName).trimmed();
}

QString BoardCard::statusText() const { return VisitStatusVisuals::label(AppDate::isFa(this), data_.appointment.visitStatus); }
QString BoardCard::answerText() const { return answer_; }
bool BoardCard::answerIsChip() const { return answerChip_; }
QString BoardCard::waitText() const { return wait_; }
int BoardCard::tagCount() const { return tags_->count(); }

void BoardCard::paintEvent(QPaintEvent*) {
  const OrvaneColors c = OrvaneThemeX::mc(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(c.line, 1));
  p.setBrush(c.surface);
  p.drawRoundedRect(box, 12, 12);
  // The stripe in the status colour down the start edge.
  const QColor stripe = VisitStatusVisuals::color(this, data_.appointment.visitStatus);
  p.setPen(Qt::NoPen);
  p.setBrush(stripe);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  p.drawRoundedRect(QRectF(rtl ? width() - 5.5 : 1.5, 6, 4, height() - 12), 2, 2);
}

// ---- chair header ----

BoardChairHeader::BoardChairHeader(QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 4, 4, 4);
  name_ = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink);
  name_->setAccessibleDescription(QStringLiteral("heading"));
  row->addWidget(name_, 1);
  count_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
  row->addWidget(count_);
}

void BoardChairHeader::set(const QString& chair, int count) {
  const bool fa = AppDate::isFa(this);
  const MoneyContext digits(fa);
  name_->setText(digits.localDigits(chair));
  name_->setAlignment(Qt::AlignVCenter | Qt::AlignAbsolute |
                      (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
  count_->setText(digits.localDigits(QString::number(count)));
  const QString number = locale().toString(count);
  count_->setAccessibleName(fa ? number + QStringLiteral(" نوبت")
                               : (count == 1 ? QStringLiteral("1 appointment") : number + QStringLiteral(" appointments")));
}

QString BoardChairHeader::nameText() const { return name_->text(); }
QString BoardChairHeader::countText() const { return count_->text(); }

// ---- day bar ----

BoardDayBar::BoardDayBar(std::function<void(int)> onShift, std::function<void()> onToday, QWidget* parent)
    : QWidget(parent) {
  setMaximumWidth(640);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  auto* row = new QHBoxLayout;
  previous_ = new IconButton(AppIconKind::chevronLeft, [onShift] { onShift(-1); }, QString());
  previous_->setObjectName(QStringLiteral("board:previousDay"));
  row->addWidget(previous_);
  date_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink);
  date_->setAlignment(Qt::AlignCenter);
  date_->setMinimumHeight(48);
  row->addWidget(date_, 1);
  next_ = new IconButton(AppIconKind::chevronRight, [onShift] { onShift(1); }, QString());
  next_->setObjectName(QStringLiteral("board:nextDay"));
  row->addWidget(next_);
  column->addLayout(row);
  today_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), std::move(onToday), AppIconKind::eventAvailable);
  today_->setObjectName(QStringLiteral("board:backToToday"));
  column->addWidget(today_, 0, Qt::AlignHCenter);
}

void BoardDayBar::set(const DateTime& day, bool isToday) {
  const bool fa = AppDate::isFa(this);
  const QString date = AppDate::formatFor(day, fa, true);
  const QString shown = isToday ? MoneyContext(fa).joinParts({cardPick(fa, u"Today", u"امروز"), date}) : date;
  if (shown != date_->text()) {
    date_->setText(shown);
    // A live region: the new day is announced.
    QAccessibleEvent event(date_, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
  }
  previous_->setTip(cardPick(fa, u"Previous day", u"روز قبل"));
  next_->setTip(cardPick(fa, u"Next day", u"روز بعد"));
  today_->setText(cardPick(fa, u"Back to today", u"بازگشت به امروز"));
  today_->setVisible(!isToday);
}

QString BoardDayBar::dateText() const { return date_->text(); }

}  // namespace qiv
