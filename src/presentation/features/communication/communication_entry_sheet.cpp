/*
 * Shows one logged message in a modal sheet and returns what the user chose. The widget builds its
 * content once, in the constructor, and never closes itself: its buttons only emit `answered`.
 * showCommunicationEntrySheet opens the sheet, turns that signal into the sheet's result and
 * converts the result back into an optional action. The interface language sets the labels and
 * their alignment, while the subject and each body line follow the direction of their own text.
 */
#include "presentation/features/communication/communication_entry_sheet.h"

#include "core/utils/app_date.h"
#include "core/utils/text_helpers.h"
#include "presentation/features/communication/communication_texts.h"
#include "presentation/features/timeline/timeline_glyph.h"
#include "presentation/shared/records/staff_names_scope.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/status_chip.h"
#include "uikit/components/themed_label.h"
#include "uikit/layout/detail_page_frame.h"
#include "uikit/theme/glass_sheet.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace qiv {

namespace {

// A code outside the three named ones falls back to the general notification glyph, so a new
// channel still draws something.
TimelineGlyph channelGlyph(const QString& code) {
  if (code == u"email") return TimelineGlyph::email;
  if (code == u"telegram") return TimelineGlyph::telegram;
  if (code == u"sms") return TimelineGlyph::sms;
  return TimelineGlyph::notification;
}

// The channel's pill: its glyph and label.
class ChannelChip : public QWidget {
 public:
  ChannelChip(const QString& code, const QString& label, QWidget* parent = nullptr)
      : QWidget(parent), glyph_(channelGlyph(code)), label_(label) {
    setObjectName(QStringLiteral("commsEntry:channel"));
  }
  // The 48 covers the 44 that paintEvent keeps clear of text, 34 before the label and 10 after it,
  // plus 4 to spare. A label 60 wide asks for 108 and gets a text box of 64.
  QSize sizeHint() const override {
    const QFontMetrics fm(OrvaneThemeX::font(this, &OrvaneText::chip));
    return {fm.horizontalAdvance(label_) + 48, 30};
  }
  const QString& label() const { return label_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const OrvaneColors c = OrvaneThemeX::mc(this);
    QPainter p(this);
    p.setLayoutDirection(layoutDirection());
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the one-wide outline wholly inside the widget; on the bare rect
    // its outer half would be cut off.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(c.line, 1));
    p.setBrush(c.surfaceSunken);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    const Qt::LayoutDirection dir = layoutDirection();
    // Positions are written for left-to-right and mirrored by visualRect. In a chip 100 wide the
    // glyph spans 12 to 28, or 72 to 88 when the layout is right-to-left.
    const QRect glyphBox = QStyle::visualRect(dir, rect(), QRect(12, 7, 16, 16));
    paintTimelineGlyph(p, glyph_, glyphBox, c.inkSoft);
    p.setPen(c.inkSoft);
    p.setFont(OrvaneThemeX::font(this, &OrvaneText::chip));
    const QRect text = QStyle::visualRect(dir, rect(), QRect(34, 0, width() - 44, height()));
    p.drawText(text, Qt::AlignVCenter | QStyle::visualAlignment(dir, Qt::AlignLeft), label_);
  }

 private:
  TimelineGlyph glyph_;
  QString label_;
};

// A label that lays its text out in the text's own direction.
QLabel* ownDirection(const QString& text, OrvaneTextStyle OrvaneText::*role, QColor OrvaneColors::*color) {
  auto* label = new ThemedLabel(text, role, color);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  const Qt::LayoutDirection dir = text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
  label->setLayoutDirection(dir);
  // AlignAbsolute is needed because Qt swaps left and right in a right-to-left widget. Without it,
  // the AlignRight chosen for Persian text would be flipped back to the left.
  label->setAlignment(Qt::AlignAbsolute | (dir == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
  return label;
}

}  // namespace

CommunicationEntrySheet::CommunicationEntrySheet(const CommunicationEntry& entry, bool showPatient, bool canOpenPatient,
                                                 std::optional<QString> staffName, QWidget* parent)
    : QWidget(parent) {
  // Language and colors are read from the parent when there is one, so the parent passed in must
  // already have the right locale and theme.
  const bool fa = AppDate::isFa(parent ? parent : this);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(24, 8, 24, 20);
  root->setSpacing(14);

  // Stripping comes before the emptiness test, so a subject made only of direction marks falls
  // back to the channel's name and does not show as a blank title.
  const QString subject = withoutBidiControls(entry.subject);
  subject_ = ownDirection(subject.isEmpty() ? communicationChannelLabel(fa, entry.channel) : subject,
                          &OrvaneText::title, &OrvaneColors::ink);
  subject_->setObjectName(QStringLiteral("commsEntry:subject"));
  root->addWidget(subject_);
  // Pinned as the sheet's header, in the same way that the button row is pinned as its footer
  // further down.
  pinInSheet(subject_, SheetPart::header);

  auto* chips = new QHBoxLayout;
  chips->setSpacing(8);
  chips->addWidget(new ChannelChip(entry.channel, communicationChannelLabel(fa, entry.channel)));
  const OrvaneColors colors = OrvaneThemeX::mc(parent ? parent : this);
  auto* status = entry.failed()
                     ? new StatusChip(pick(fa, u"Failed", u"ناموفق"), colors.danger, AppIconKind::errorOutline)
                     : new StatusChip(pick(fa, u"Sent", u"ارسال شد"), colors.brand, AppIconKind::check);
  status->setObjectName(QStringLiteral("commsEntry:status"));
  chips->addWidget(status);
  chips->addStretch(1);
  root->addLayout(chips);

  auto* details = new QGridLayout;
  details->setHorizontalSpacing(12);
  details->setVerticalSpacing(8);
  details->setColumnMinimumWidth(0, 110);
  details->setColumnStretch(1, 1);
  int row = 0;
  // Adds a label and value at the next free row. The counter moves only when a row is added, so
  // leaving out the patient or the author leaves no gap in the grid.
  const auto addRow = [&](const QString& label, const QString& value, const char* name) {
    auto* key = new ThemedLabel(label, &OrvaneText::small, &OrvaneColors::inkMuted);
    // The same 110 as the column's minimum width, so the values line up from row to row whatever
    // the label says.
    key->setFixedWidth(110);
    auto* shown = new ThemedLabel(value, &OrvaneText::body, &OrvaneColors::ink);
    shown->setWordWrap(true);
    // A name in the other script still starts where the interface reads from.
    shown->setAlignment(Qt::AlignAbsolute | Qt::AlignTop | (fa ? Qt::AlignRight : Qt::AlignLeft));
    shown->setObjectName(QString::fromLatin1(name));
    details->addWidget(key, row, 0, Qt::AlignTop);
    details->addWidget(shown, row, 1);
    ++row;
  };
  const QString patientName = entry.patientName.value_or(QString()).trimmed();
  // The patient row needs both the caller's wish and a name that is not blank. The name is
  // isolated so that its script cannot reorder the text around it.
  if (showPatient && !patientName.isEmpty())
    addRow(pick(fa, u"Patient", u"بیمار"), isolatedText(patientName), "commsEntry:patient");
  addRow(pick(fa, u"Date & Time", u"تاریخ و ساعت"), communicationSentAt(fa, entry.sentAt, true), "commsEntry:sentAt");
  // Without a known author the row is left out instead of showing an empty value.
  if (staffName)
    addRow(pick(fa, u"Recorded by", u"ثبت‌کننده"), isolatedText(*staffName), "commsEntry:recordedBy");
  root->addLayout(details);

  root->addWidget(new ThemedLabel(pick(fa, u"Message", u"متن پیام"), &OrvaneText::bodyStrong, &OrvaneColors::ink));
  auto* body = new QWidget;
  auto* bodyLayout = new QVBoxLayout(body);
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  bodyLayout->setSpacing(2);
  const QStringList lines = communicationBodyLines(entry.body);
  if (lines.isEmpty()) {
    auto* none = new ThemedLabel(pick(fa, u"No message text was recorded.", u"متن این پیام ثبت نشده است."),
                                 &OrvaneText::body, &OrvaneColors::inkMuted);
    none->setObjectName(QStringLiteral("commsEntry:noText"));
    bodyLayout->addWidget(none);
  }
  for (const QString& line : lines) {
    // An empty line becomes a gap of 10 and no label, so lines_ holds only lines with text. A body
    // of "Hello", "", "Bye" gives two labels, and their indexes do not match the line numbers of
    // the message.
    if (line.isEmpty()) {
      bodyLayout->addSpacing(10);
      continue;
    }
    QLabel* shown = ownDirection(line, &OrvaneText::body, &OrvaneColors::ink);
    lines_.append(shown);
    bodyLayout->addWidget(shown);
  }
  // Takes up spare height below the text, so a short message stays at the top of the scroll area.
  bodyLayout->addStretch(1);
  auto* scroller = new QScrollArea;
  scroller->setWidget(body);
  // Lets the body take the width of the viewport, which the word-wrapped labels need in order to
  // break their lines there.
  scroller->setWidgetResizable(true);
  scroller->setFrameShape(QFrame::NoFrame);
  makeSeeThrough(scroller);
  // The message takes what height the sheet has left; the rest keeps its own.
  root->addWidget(scroller, 1);

  auto* buttons = addPinnedRow(root, SheetPart::footer, QStringLiteral("commsEntry:actions"));
  buttons->addStretch(1);
  // When opening is not allowed, open_ stays null, so users of openPatientButton() must check it.
  if (canOpenPatient) {
    open_ = new SecondaryButton(
        pick(fa, u"Open patient", u"باز کردن پرونده بیمار"),
        [this] { Q_EMIT answered(CommunicationEntryAction::openPatient); }, AppIconKind::person);
    open_->setObjectName(QStringLiteral("commsEntry:openPatient"));
    buttons->addWidget(open_);
  }
  // Closing by the button answers with no action, which the opener cannot tell from dismissing the
  // sheet.
  close_ = new OrvaneButton(OrvaneButton::Variant::text, pick(fa, u"Close", u"بستن"),
                            [this] { Q_EMIT answered(std::nullopt); });
  close_->setObjectName(QStringLiteral("commsEntry:close"));
  buttons->addWidget(close_);
}

QCoro::Task<std::optional<CommunicationEntryAction>> showCommunicationEntrySheet(QWidget* parent, bool canOpenPatient,
                                                                                 CommunicationEntry entry,
                                                                                 bool showPatient) {
  // The name is looked up before the sheet opens and then captured, so the sheet itself needs no
  // access to the staff names.
  const std::optional<QString> author = StaffByContext::staffName(parent, entry.createdBy);
  GlassSheetOptions options;
  options.isScrollControlled = true;
  options.useSafeArea = true;
  const QVariant answer = co_await showGlassModalSheet(
      parent,
      [parent, canOpenPatient, entry, showPatient, author](GlassSheet* sheet) -> QWidget* {
        // Language and direction are copied over by hand, so the sheet's own parts match the page
        // it was opened from.
        sheet->setLocale(parent->locale());
        sheet->setLayoutDirection(parent->layoutDirection());
        auto* holder = new QWidget(sheet);
        holder->setLayoutDirection(parent->layoutDirection());
        auto* h = new QHBoxLayout(holder);
        h->setContentsMargins(0, 0, 0, 0);
        // Created under the page because the constructor reads language and theme from its parent.
        // It is then moved under the holder, which from there on owns it and deletes it with the
        // sheet.
        auto* content = new CommunicationEntrySheet(entry, showPatient, canOpenPatient, author, parent);
        content->setParent(holder);
        // Worked out once, when the sheet is built: a window 500 wide gives 500, one 1200 wide
        // gives 680. Resizing the window later does not change it.
        content->setFixedWidth(std::min(680, parent->window()->width()));
        // The guard turns null if the sheet is destroyed, so a late answer is ignored instead of
        // reaching a dead object.
        QPointer<GlassSheet> guard(sheet);
        QObject::connect(content, &CommunicationEntrySheet::answered, sheet,
                         [guard](std::optional<CommunicationEntryAction> action) {
                           if (!guard) return;
                           // No action is sent as an invalid variant. openPatient has the value 0,
                           // which is still a valid variant, so the check after the await must be
                           // isValid() and not a test of the number.
                           guard->pop(action ? QVariant(int(*action)) : QVariant());
                         });
        // Equal stretches on both sides center the fixed-width content in a wider sheet.
        h->addStretch(1);
        h->addWidget(content);
        h->addStretch(1);
        return holder;
      },
      options);
  if (!answer.isValid()) co_return std::nullopt;
  co_return CommunicationEntryAction(answer.toInt());
}

}  // namespace qiv
