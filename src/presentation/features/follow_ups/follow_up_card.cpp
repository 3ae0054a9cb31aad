/*
 * Turns a follow-up and the list data into a card: its texts, buttons and menu, and the delegate
 * that measures and paints it. followUpCardTile() gathers the data, followUpCardTexts() derives
 * the strings and the actions offered, and the delegate reads them through texts(). sizeHint()
 * sets the height, paint() lays the text out from the top, and the buttons and the contact history
 * are placed from the bottom, so these must change together. A pressed button comes back as its
 * string key and a menu entry as an enum value, and both end in a call on FollowUpActions.
 */
#include "presentation/features/follow_ups/follow_up_card.h"

#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/money_context.h"
#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"
#include "domain/follow_ups/follow_up_list_rules.h"
#include "domain/patients/patient_identity.h"
#include "presentation/features/follow_ups/follow_up_actions.h"
#include "presentation/features/follow_ups/follow_up_texts.h"
#include "uikit/components/orvane_button.h"
#include "uikit/fields/text_direction.h"
#include "uikit/icons/app_icon.h"
#include "uikit/lists/card_paint.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QAbstractItemView>
#include <QMenu>
#include <QPainter>
#include <algorithm>

namespace qiv {

namespace {

const QString kCardTag = QStringLiteral("FollowUps");
// Logical pixels, used by measuring and painting alike. The text column starts at kPad + kIcon +
// 12 = 64 from the card's leading edge, and that 12 is written out wherever the sum is needed.
constexpr int kPad = 16;
constexpr int kIcon = 36;
constexpr int kGapY = 4;
constexpr int kMenu = 32;
constexpr int kRadius = 16;
// From the buttons to the contact history under them, a divider halfway.
constexpr int kContactsGap = 16;

QString cardText(const char16_t* text) { return QString::fromUtf16(text); }

// The first button is the card's main one.
ButtonFace faceOf(bool main, const QString& label) {
  ButtonFace face;
  face.variant = main ? OrvaneButton::Variant::tonal : OrvaneButton::Variant::text;
  face.label = label;
  return face;
}

// A member without a name is shown by role, and an id that isn't in the list gives a dash.
QString memberName(bool fa, const QList<FollowUpTeamMember>& members, const QString& userId) {
  for (const FollowUpTeamMember& m : members)
    if (m.userId == userId) return m.name && !m.name->isEmpty() ? *m.name : userRoleLabel(m.role, fa);
  return QStringLiteral("—");
}

// An entry without a known call outcome, such as a message, falls back to its channel as stored.
QString entryLabel(bool fa, const CommunicationEntry& e) {
  if (const auto outcome = tryFromCode<CallOutcome>(e.outcome)) return callOutcomeLabel(fa, *outcome);
  return e.channel;
}

}  // namespace

const FollowUpCardTexts& FollowUpCardTile::texts() const {
  return texts_.get([this] { return followUpCardTexts(*this); });
}

// Fills only what the follow-up and the list data can give. Fields such as `me`, `care`,
// `nextMessage` and `mayRecordResult` keep their defaults until the caller sets them.
FollowUpCardTile followUpCardTile(const FollowUp& followUp, const FollowUpListData& data, const DateTime& now,
                                  bool fa) {
  FollowUpCardTile t;
  t.followUp = followUp;
  if (followUp.patientId) {
    const auto it = data.patients.constFind(*followUp.patientId);
    // An unlisted patient leaves the field empty, which later changes the title and takes the
    // number off the Call button.
    if (it != data.patients.cend()) t.patient = *it;
  }
  for (const CommunicationEntry& e : data.communications)
    if (e.followUpId == followUp.id) t.contacts.append(e);
  t.members = data.members;
  // One moment for the whole card: age, overdue days, put-off and claim are all judged against it,
  // so they can't disagree with each other.
  t.now = now;
  t.fa = fa;
  return t;
}

QString followUpMenuLabel(bool fa, FollowUpMenuAction action, const FollowUp& f) {
  switch (action) {
    case FollowUpMenuAction::release: return pick(fa, u"Let it go", u"رها کردن");
    case FollowUpMenuAction::claim: return pick(fa, u"I'm on it", u"پیگیری با من");
    case FollowUpMenuAction::snooze: return pick(fa, u"Put off", u"عقب انداختن");
    case FollowUpMenuAction::assign: return pick(fa, u"Assign", u"تعیین مسئول");
    case FollowUpMenuAction::note: return pick(fa, u"Note", u"یادداشت");
    case FollowUpMenuAction::done: return pick(fa, u"Mark done", u"انجام شد");
    case FollowUpMenuAction::close: return pick(fa, u"Close", u"بستن");
    case FollowUpMenuAction::open:
      return f.kind == u"visits_unclosed" ? pick(fa, u"Open the schedule", u"رفتن به نوبت‌ها")
                                          : pick(fa, u"Open patient", u"پروندهٔ بیمار");
    case FollowUpMenuAction::remove: return pick(fa, u"Delete", u"حذف");
  }
  // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
  // when a new action lacks a label.
  return {};
}

FollowUpCardTexts followUpCardTexts(const FollowUpCardTile& t) {
  const bool fa = t.fa;
  const FollowUp& f = t.followUp;
  const MoneyContext m(fa);
  FollowUpCardTexts out;
  const bool unclosed = f.kind == u"visits_unclosed";
  if (t.patient) {
    out.title = isolatedText(t.patient->name);
    if (t.patient->dateOfBirth) {
      // The age is counted at the tile's moment: "Name, 42" in English, while Persian adds a word
      // for years after the number.
      const QString age = followUpCount(fa, ageInYears(*t.patient->dateOfBirth, t.now));
      out.title += fa ? cardText(u"، ") + age + cardText(u" ساله") : cardText(u", ") + age;
    }
  } else {
    out.title = unclosed ? pick(fa, u"Visits left open", u"نوبت‌های بسته‌نشده")
                         : pick(fa, u"Patient not on this device", u"بیمار روی این دستگاه نیست");
  }
  out.reason = followUpReason(fa, f, t.now);
  // Priority 1 isn't urgent, 2 and above are. In paint() this flag sets the danger colour of the
  // border, the icon and the status line.
  out.urgent = f.priority >= 2;
  out.overdue = FollowUpListRules::daysOverdue(f, t.now);

  QList<std::optional<QString>> parts;
  parts << followUpKindLabel(fa, f.kind);
  // One of these at most: how it finished, how late it is, or when it's due. At 1 the text is "1
  // day overdue", at 3 "3 days overdue", and below 1 the due day is shown. A waiting follow-up
  // that isn't overdue gets no such part.
  if (f.isTerminal()) {
    parts << followUpFinishedLabel(fa, f);
  } else if (out.overdue >= 1) {
    parts << (fa ? followUpCount(true, out.overdue) + cardText(u" روز از موعد گذشته")
                 : (out.overdue == 1 ? QStringLiteral("1 day overdue")
                                     : followUpCount(false, out.overdue) + QStringLiteral(" days overdue")));
  } else if (!f.isWaiting()) {
    parts << pick(fa, u"Due ", u"موعد: ") + AppDate::formatFor(FollowUpListRules::effectiveDueDay(f), fa);
  }
  const FollowUpContacts contacts = FollowUpListRules::contactsOf(f, t.contacts);
  // A finished follow-up waits for no call: it names the calls it had, if any.
  if (!t.compact && !unclosed && !(f.isTerminal() && contacts.count == 0)) {
    // Three wordings, for none, one and more, because the singular is its own phrase in both
    // languages.
    parts << (contacts.count == 0   ? pick(fa, u"No calls yet", u"هنوز تماسی نگرفته‌اید")
              : contacts.count == 1 ? pick(fa, u"1 call", u"یک تماس")
                                    : followUpCount(fa, contacts.count) + pick(fa, u" calls", u" تماس"));
  }
  if (!t.compact && contacts.last) {
    parts << pick(fa, u"Last: ", u"آخرین: ") + entryLabel(fa, *contacts.last) +
                 (fa ? cardText(u"، ") : cardText(u", ")) + AppDate::formatAtFor(contacts.last->sentAt, fa);
  }
  if (!t.compact && t.nextMessage) {
    parts << pick(fa, u"Next message: ", u"پیام بعدی: ") + messageChannelLabel(t.nextMessage->channel, fa) +
                 (fa ? cardText(u"، ") : cardText(u", ")) + AppDate::formatFor(t.nextMessage->day, fa);
  }
  // snoozedUntil is tested as well because the next line dereferences it.
  if (f.isSnoozed(t.now) && f.snoozedUntil)
    parts << pick(fa, u"Put off until ", u"عقب افتاده تا ") + AppDate::formatFor(*f.snoozedUntil, fa);
  // Without `me` the viewer can't be recognised, so a claim of their own is shown under their name
  // like anyone else's.
  if (const auto holder = f.claimHolder(t.now)) {
    if (t.me && *holder == *t.me) parts << pick(fa, u"You're on it", u"خودتان در حال پیگیری هستید");
    else parts << isolatedText(memberName(fa, t.members, *holder)) + pick(fa, u" is on it", u" در حال پیگیری است");
  }
  // A named assignee takes the place of the role: the role shows only when nobody is assigned, and
  // not on a compact card.
  if (f.assigneeId) {
    // "me" inside the sentence; the assign sheet's choice reads "Me".
    const QString who = t.me && *f.assigneeId == *t.me ? pick(fa, u"me", u"خودم")
                                                       : isolatedText(memberName(fa, t.members, *f.assigneeId));
    parts << pick(fa, u"With ", u"مسئول: ") + who;
  } else if (f.handlerRole && !t.compact) {
    parts << pick(fa, u"For the ", u"با ") + userRoleLabel(FollowUpListRules::handlerRoleOf(f), fa);
  }
  parts << followUpValue(fa, f, t.showValue);
  out.status = m.joinParts(parts);
  if (!f.note.isEmpty() && f.kind != u"manual" && !t.compact) out.note = f.note;
  // Care lines are for a post-op follow-up that is still open. Entries of other kinds are passed
  // over, so both lists can stay empty though `care` is not, which careHeight() allows for.
  if (!t.compact && f.kind == u"post_op" && !f.isTerminal()) {
    for (const ClinicalEntry& e : t.care) {
      if (e.kind == u"expectation") out.expectations << cardText(u"• ") + e.text;
      else if (e.kind == u"warning_sign") out.warnings << cardText(u"• ") + e.text;
    }
  }
  if (t.showContacts) {
    for (const CommunicationEntry& e : t.contacts) {
      QList<std::optional<QString>> line;
      line << AppDate::formatFor(ClinicClock::dayOf(e.sentAt), fa);
      // A call is named by its outcome, another contact by its subject, or by its channel when the
      // subject is empty.
      if (const auto outcome = tryFromCode<CallOutcome>(e.outcome)) line << callOutcomeLabel(fa, *outcome);
      else line << (e.subject.isEmpty() ? e.channel : e.subject);
      line << e.body.trimmed();
      // With no member list the writer is left out, since memberName() could give only a dash.
      if (e.createdBy && !t.members.isEmpty())
        line << (t.me && *e.createdBy == *t.me
                     ? pick(fa, u"by you", u"توسط شما")
                     : pick(fa, u"by ", u"توسط ") + isolatedText(memberName(fa, t.members, *e.createdBy)));
      out.contacts << m.joinParts(line);
    }
  }

  if (t.showActions) {
    // Finished: only Undo. Visits left open: only the schedule. Otherwise Call comes first, and
    // being first is what makes a button the main one when painted.
    if (f.isTerminal()) {
      out.buttons << FollowUpCardButton{QStringLiteral("undo"), pick(fa, u"Undo", u"برگرداندن")};
    } else if (unclosed) {
      out.buttons << FollowUpCardButton{QStringLiteral("schedule"),
                                        pick(fa, u"Open the schedule", u"رفتن به نوبت‌ها")};
    } else {
      // Kept apart from the label, which shows the number formatted: the press hands this plain
      // value to call(). When it's empty the Call button stays, and pressing it leads to the
      // notice that no number is on file.
      out.phone = t.patient ? t.patient->phone.value_or(QString()).trimmed() : QString();
      out.buttons << FollowUpCardButton{
          QStringLiteral("call"),
          out.phone.isEmpty() ? pick(fa, u"Call", u"تماس") : ClinicConfig::instance().isolatedPhone(out.phone, fa)};
      if (f.kind != u"manual")
        out.buttons << FollowUpCardButton{QStringLiteral("book"), pick(fa, u"Book", u"ثبت نوبت")};
      out.buttons << FollowUpCardButton{QStringLiteral("log"), pick(fa, u"Log call", u"ثبت تماس")};
      if (t.mayRecordResult)
        out.buttons << FollowUpCardButton{QStringLiteral("record"), pick(fa, u"Record the result", u"ثبت نتیجه")};
    }
    using A = FollowUpMenuAction;
    if (!f.isTerminal()) {
      const auto holder = f.claimHolder(t.now);
      // Whoever holds the claim may let it go, and anyone may take a free one. While someone else
      // holds it, neither entry is offered.
      if (holder && t.me && *holder == *t.me) out.menu << A::release;
      if (!holder) out.menu << A::claim;
      out.menu << A::snooze << A::assign << A::note;
      // A manual follow-up gets both Done and Close, one for visits left open gets Done alone, and
      // the other kinds get Close alone.
      if (f.kind == u"manual" || unclosed) out.menu << A::done;
      if (!unclosed) out.menu << A::close;
    }
    // Added for finished follow-ups too, so a card that shows actions has at least one menu entry.
    out.menu << A::open;
    if (f.kind == u"manual") out.menu << A::remove;
  }
  return out;
}

// ---- what the card starts

void pressFollowUpButton(QWidget* context, FollowUpActions& a, const FollowUpCardTile& tile, const QString& button,
                         const FollowUpListData& data) {
  // Asks the actions object and not tile.busy, which is only as fresh as the tile itself.
  if (a.busy(tile.followUp.id)) return;
  const FollowUp& f = tile.followUp;
  // The keys must match those set in followUpCardTexts() letter for letter. A key not listed here
  // does nothing, and that includes "menu", which buttonsOf() adds.
  if (button == u"undo") startDetached(a.undo(context, f), kCardTag, QStringLiteral("undo"));
  else if (button == u"schedule") a.open(context, f);
  else if (button == u"call") a.call(context, tile.texts().phone);
  else if (button == u"book") startDetached(a.book(context, f), kCardTag, QStringLiteral("book"));
  else if (button == u"log") startDetached(a.logOutcome(context, f, data), kCardTag, QStringLiteral("log a call"));
  else if (button == u"record")
    startDetached(a.recordResult(context, f), kCardTag, QStringLiteral("record the result"));
}

void runFollowUpMenu(QWidget* context, FollowUpActions& a, const FollowUpCardTile& tile, FollowUpMenuAction action,
                     const FollowUpListData& data) {
  // Asked again at this point, because the follow-up may have become busy while the menu was open.
  if (a.busy(tile.followUp.id)) return;
  const FollowUp& f = tile.followUp;
  using M = FollowUpMenuAction;
  switch (action) {
    case M::release: startDetached(a.claim(context, f, true), kCardTag, QStringLiteral("release")); break;
    case M::claim: startDetached(a.claim(context, f), kCardTag, QStringLiteral("claim")); break;
    case M::snooze: startDetached(a.snooze(context, f, data), kCardTag, QStringLiteral("put off")); break;
    case M::assign: startDetached(a.assign(context, f, data.members), kCardTag, QStringLiteral("assign")); break;
    case M::note: startDetached(a.note(context, f), kCardTag, QStringLiteral("note")); break;
    case M::done: startDetached(a.done(context, f), kCardTag, QStringLiteral("done")); break;
    case M::close: startDetached(a.close(context, f), kCardTag, QStringLiteral("close")); break;
    case M::open: a.open(context, f); break;
    case M::remove: startDetached(a.remove(context, f), kCardTag, QStringLiteral("delete")); break;
  }
}

void openFollowUpMenu(QWidget* context, FollowUpActions& a, const FollowUpCardTile& tile, const QPoint& at,
                      const FollowUpListData& data) {
  // On the heap and popped up: a nested loop of exec() could delete the
  // screen under the menu.
  auto* menu = new QMenu(context);
  // The menu is deleted when it closes, with or without a choice. Otherwise each opening would
  // leave one more child on `context`.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setObjectName(QStringLiteral("followUps:menu"));
  // `context` must not be null here, as its direction is read directly.
  menu->setLayoutDirection(context->layoutDirection());
  menu->setToolTip(pick(tile.fa, u"More actions", u"کارهای دیگر"));
  // The menu's entries act on the tile as it stood when the menu opened.
  const FollowUpCardTile shown = tile;
  // A copy, since the list may have reloaded by the time an entry is chosen. `a` is captured by
  // reference and so has to outlive the menu. `context` is also the receiver of the connections,
  // which end when it is destroyed.
  const FollowUpListData listed = data;
  for (FollowUpMenuAction action : tile.texts().menu)
    menu->addAction(followUpMenuLabel(tile.fa, action, tile.followUp), context,
                    [context, &a, shown, listed, action] { runFollowUpMenu(context, a, shown, action, listed); });
  menu->popup(at);
}

// ---- painting

FollowUpCardDelegate::FollowUpCardDelegate(RecordListModel<FollowUpCardTile>* model, QObject* parent)
    : CardListDelegate(parent), model_(model) {}

FollowUpCardDelegate::Fonts::Fonts(const OrvaneTheme& theme)
    : title(theme.font(theme.text().bodyStrong)),
      body(theme.font(theme.text().body)),
      small(theme.font(theme.text().small)),
      smallStrong(theme.font(theme.text().small)),
      italic(theme.font(theme.text().small)),
      button(theme.font(theme.text().button)) {
  italic.setItalic(true);
  smallStrong.setWeight(QFont::DemiBold);
  titleHeight = cardLineHeight(title);
  bodyHeight = cardLineHeight(body);
  smallHeight = cardLineHeight(small);
  // Measured on a one-letter sample, so every button gets the same height whatever its label says.
  buttonHeight = buttonFaceSize(faceOf(true, QStringLiteral("X")), button).height();
}

QRect FollowUpCardDelegate::cardIn(const QModelIndex&, const QRect& cell) const {
  // Half the gap comes off each side, so two neighbouring cards together leave one full gap.
  return cell.adjusted(kHalfGap, kHalfGap, -kHalfGap, -kHalfGap);
}

namespace {
int wrappedHeight(const QFont& font, const QString& text, int width) {
  // The height of 100000 is only a bound large enough not to limit the wrapping. The width is kept
  // at 1 or more, because a very narrow cell can make it zero or negative.
  return QFontMetrics(font).boundingRect(QRect(0, 0, std::max(1, width), 100000), Qt::TextWordWrap, text).height();
}
QString careHint(bool fa) {
  // The hint quotes the outcome's own label from callOutcomeLabel(), so it always names the choice
  // as the member sees it.
  return fa ? QString::fromUtf16(u"اگر یکی از اینها را گفت، «") + callOutcomeLabel(true, CallOutcome::problem) +
                  QString::fromUtf16(u"» را ثبت کنید تا فوری به دندان‌پزشک برسد.")
            : QStringLiteral("If they report one, log \u201c") + callOutcomeLabel(false, CallOutcome::problem) +
                  QStringLiteral("\u201d: it goes to the dentist as urgent.");
}
}  // namespace

// Follows the blocks of the care panel in paint(), so a change to one needs the other, or the text
// would run into the buttons. Two expectations and no warnings take 4 + 4 pixels of gap, one
// heading line and the wrapped heights of the two texts.
int FollowUpCardDelegate::careHeight(const FollowUpCardTile& tile, const Fonts& f, int width) const {
  // Tested before texts() is called, so a tile without care entries needs no texts for this.
  if (tile.care.isEmpty()) return 0;
  const FollowUpCardTexts& t = tile.texts();
  if (t.expectations.isEmpty() && t.warnings.isEmpty()) return 0;
  int h = kGapY;
  if (!t.expectations.isEmpty()) {
    h += f.smallHeight;
    for (const QString& line : t.expectations) h += wrappedHeight(f.small, line, width);
  }
  if (!t.warnings.isEmpty()) {
    if (!t.expectations.isEmpty()) h += kGapY;
    h += f.smallHeight;
    for (const QString& line : t.warnings) h += wrappedHeight(f.small, line, width);
    h += wrappedHeight(f.italic, careHint(tile.fa), width);
  }
  return h + kGapY;
}

// The contact history closes the card, under its buttons past a divider.
int FollowUpCardDelegate::contactsHeight(const FollowUpCardTile& tile, const Fonts& f) const {
  if (!tile.showContacts || tile.contacts.isEmpty()) return 0;
  // Three contacts take 16 pixels and four small lines, one for the heading and one each. That
  // holds because paint() cuts a contact to a single line and never wraps it.
  return kContactsGap + f.smallHeight + int(tile.contacts.size()) * f.smallHeight;
}

QSize FollowUpCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
  // The column count depends on the whole view's width, not on one cell's. Without a view the
  // option's rectangle stands in.
  const int width = view ? cardGridWidth(view) : option.rect.width();
  const int columns = cardGridColumns(width, kMinColumn, kMaxColumns);
  // Taking 1 off first keeps a row of cells short of the full width: 901 with 3 columns gives 300
  // each, 900 in all. The max() guards against a zero width.
  const int cellWidth = std::max(1, (width - 1) / columns);
  const Fonts& f = fonts_.of(option.widget);
  const FollowUpCardTile* tile = model_->recordAt(index.row());
  const bool compact = tile && tile->compact;
  const bool actions = tile && tile->showActions;
  // Every card as tall as the others: room for a note and the buttons.
  int text = f.titleHeight + kGapY + f.bodyHeight + kGapY + 2 * f.smallHeight;
  if (!compact) text += kGapY + f.smallHeight;
  if (actions) text += 10 + f.buttonHeight;
  int extra = 0;
  // Care and history come on top of the common height, so only cards that show them grow. A row
  // without a record still gets the base height.
  if (tile) {
    const int textWidth = cellWidth - 2 * kHalfGap - 2 * kPad - kIcon - 12;
    extra = careHeight(*tile, f, textWidth) + contactsHeight(*tile, f);
  }
  return {cellWidth, 2 * kPad + std::max(kIcon, text) + 2 * kHalfGap + extra};
}

// Works out the button rectangles that paint() draws, from the same card rectangle, so a change
// here moves what is painted as well.
QList<CardButton> FollowUpCardDelegate::buttonsOf(const QModelIndex& index, const QRect& cell,
                                                  const QAbstractItemView* view) const {
  const FollowUpCardTile* tile = model_->recordAt(index.row());
  if (!tile || !tile->showActions) return {};
  const FollowUpCardTexts& t = tile->texts();
  const Qt::LayoutDirection dir = view ? view->layoutDirection() : Qt::LeftToRight;
  const QRect card = cardIn(index, cell);
  const Fonts& f = fonts_.of(view);
  QList<CardButton> out;
  int x = card.left() + kPad + kIcon + 12;
  // Counted up from the bottom, above the contact history, so the row doesn't depend on how much
  // text stands over it. QRect::bottom() is the last pixel inside, hence the + 1: a card of height
  // 200 at 0 with 30-pixel buttons and no history gives 200 - 16 - 30 = 154.
  const int y = card.bottom() + 1 - kPad - f.buttonHeight - contactsHeight(*tile, f);
  for (const FollowUpCardButton& b : t.buttons) {
    const ButtonFace face = faceOf(b == t.buttons.first(), b.label);
    const QSize size = buttonFaceSize(face, f.button);
    // A button that doesn't fit is narrowed to the space left. Under 24 pixels it is dropped
    // together with those after it, so the order of the buttons decides which survive on a narrow
    // card.
    const int w = std::min(size.width(), card.right() - kPad - x);
    if (w < 24) break;
    // x runs from left to right in both languages; visualRect() mirrors the finished rectangle
    // within the card for right-to-left.
    out.append({b.key, QStyle::visualRect(dir, card, QRect(x, y, w, f.buttonHeight)), {}, -1, b.label});
    x += w + 6;
  }
  if (!t.menu.isEmpty()) {
    const QRect menu(card.right() + 1 - kPad / 2 - kMenu, card.top() + kPad / 2, kMenu, kMenu);
    // Appended after the others, so the first entry is still the main button when paint() looks
    // for it.
    out.append({QStringLiteral("menu"),
                QStyle::visualRect(dir, card, menu),
                {},
                -1,
                pick(tile->fa, u"More actions", u"کارهای دیگر")});
  }
  return out;
}

// The pointer turns into a bool: a row opens on a tap exactly when it has a record.
bool FollowUpCardDelegate::opensOnTap(const QModelIndex& index) const { return model_->recordAt(index.row()); }

void FollowUpCardDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const FollowUpCardTile* tile = model_->recordAt(index.row());
  if (!tile) return;
  const QWidget* view = option.widget;
  const OrvaneColors c = OrvaneThemeX::mc(view);
  const Qt::LayoutDirection dir = option.direction;
  const FollowUpCardTexts& t = tile->texts();
  const QRect card = cardIn(index, option.rect);
  // Rectangles are worked out as if left to right and mirrored here. One that skips this would
  // stay on the wrong side in Persian.
  const auto mirrored = [&](const QRect& logical) { return QStyle::visualRect(dir, card, logical); };
  const Fonts& f = fonts_.of(view);
  // Paired with restore() at the end. The return for a missing record stands before it, so a new
  // early return below would have to restore the painter first.
  p->save();
  p->setLayoutDirection(dir);
  p->setRenderHint(QPainter::Antialiasing);
  paintCardFace(*p, option, card, kRadius, c.surface, t.urgent ? c.danger : c.line, withAlphaF(c.ink, 0.04));

  // Urgent wins over overdue: an urgent follow-up that is 3 days late takes the danger tone, not
  // the warning one.
  const QColor tone = t.urgent ? c.danger : t.overdue > 0 ? c.warn : c.brand;
  const QRect circle = mirrored(QRect(card.left() + kPad, card.top() + kPad, kIcon, kIcon));
  paintDisc(*p, circle, withAlphaF(tone, 0.12));
  paintAppIcon(*p, followUpKindIcon(tile->followUp.kind), QRectF(circle).adjusted(8, 8, -8, -8), tone);

  const int left = card.left() + kPad + kIcon + 12;
  const bool hasMenu = !t.menu.isEmpty() && tile->showActions;
  // Only the title gives way to the menu button, which sits in the top corner. The lines under it
  // use the full column. The floor of 40 keeps the width usable on a tiny card.
  const int width = std::max(40, card.right() - kPad - left - (hasMenu ? kMenu : 0));
  // The side is already chosen by direction here, and AlignAbsolute stops Qt from swapping left
  // and right once more in a right-to-left layout.
  const Qt::Alignment leading =
      (dir == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter;
  QTextOption line(leading);
  line.setTextDirection(dir);
  line.setWrapMode(QTextOption::NoWrap);
  int y = card.top() + kPad;
  // Each call moves y down by the line and a gap, so the order of the calls is the order of the
  // lines on the card.
  auto draw = [&](const QFont& font, const QColor& ink, const QString& text, int height, int w) {
    p->setFont(font);
    p->setPen(ink);
    p->drawText(mirrored(QRect(left, y, w, height)), elidedAtItsEnd(QFontMetrics(font), text, w), line);
    y += height + kGapY;
  };
  draw(f.title, c.ink, t.title, f.titleHeight, width);
  draw(f.body, c.inkSoft, t.reason, f.bodyHeight, card.right() - kPad - left);
  // The status line wraps onto a second line before it is cut, between its
  // parts: a date or a count broken over two lines reads as two things.
  {
    p->setFont(f.small);
    p->setPen(t.urgent ? c.dangerDeep : c.inkSoft);
    const int w = card.right() - kPad - left;
    QTextOption wrap(leading);
    wrap.setTextDirection(dir);
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Two lines are reserved even if the status needs one, as sizeHint() counts them, so what
    // follows starts at the same height on each card.
    const QRect box = mirrored(QRect(left, y, w, 2 * f.smallHeight));
    p->drawText(box, partsKeptWhole(t.status, tile->fa), wrap);
    y += 2 * f.smallHeight + kGapY;
  }
  // An empty note still takes up its row, which keeps the care panel at the same place with or
  // without one.
  if (!t.note.isEmpty()) draw(f.italic, c.inkSoft, t.note, f.smallHeight, card.right() - kPad - left);
  else y += f.smallHeight + kGapY;
  // The care panel, between the lines and the buttons.
  if (!t.expectations.isEmpty() || !t.warnings.isEmpty()) {
    const int w = card.right() - kPad - left;
    QTextOption wrap(leading);
    wrap.setTextDirection(dir);
    wrap.setWrapMode(QTextOption::WordWrap);
    auto block = [&](const QFont& font, const QColor& ink, const QString& text) {
      // Measured with the same wrappedHeight() that careHeight() uses, so the height drawn follows
      // the height reserved.
      const int h = wrappedHeight(font, text, w);
      p->setFont(font);
      p->setPen(ink);
      p->drawText(mirrored(QRect(left, y, w, h)), text, wrap);
      y += h;
    };
    if (!t.expectations.isEmpty()) {
      block(f.smallStrong, c.inkMuted, pick(tile->fa, u"What to expect", u"سیر مورد انتظار"));
      for (const QString& line : t.expectations) block(f.small, c.inkSoft, line);
      y += kGapY;
    }
    if (!t.warnings.isEmpty()) {
      const int icon = f.smallHeight - 2;
      // The icon shares the heading's row: 2 pixels smaller than the line and moved down by 1 to
      // sit in its middle, with the heading 4 pixels past it.
      paintAppIcon(*p, AppIconKind::warningAmber, QRectF(mirrored(QRect(left, y + 1, icon, icon))), c.danger);
      p->setFont(f.smallStrong);
      p->setPen(c.danger);
      p->drawText(mirrored(QRect(left + icon + 4, y, w - icon - 4, f.smallHeight)),
                  pick(tile->fa, u"Warning signs", u"نشانه‌های خطر"), line);
      y += f.smallHeight;
      for (const QString& line : t.warnings) block(f.small, c.inkSoft, line);
      block(f.italic, c.inkMuted, careHint(tile->fa));
    }
  }
  // The contact history, under the buttons inside the card.
  if (const int history = contactsHeight(*tile, f); history > 0) {
    // Placed from the bottom by the same height that buttonsOf() leaves free under its buttons, so
    // the two meet without overlapping.
    const int top = card.bottom() + 1 - kPad - history;
    const int indent = kPad + kIcon + 12;
    // x counts from the card's leading edge, while y is the painter's own coordinate and is used
    // as given.
    const auto underRect = [&](int x, int y, int w, int h) {
      return QStyle::visualRect(dir, card, QRect(card.left() + x, y, w, h));
    };
    const int w = card.width() - indent - kPad;
    p->fillRect(underRect(indent, top + kContactsGap / 2, w, 1), c.lineSoft);
    int cy = top + kContactsGap;
    p->setFont(f.smallStrong);
    p->setPen(c.inkMuted);
    p->drawText(underRect(indent, cy, w, f.smallHeight), pick(tile->fa, u"Contacts", u"تماس‌ها"), line);
    cy += f.smallHeight;
    p->setFont(f.small);
    p->setPen(c.inkSoft);
    // followUpCardTexts() makes one line per contact when the history is shown, so this loop fills
    // exactly the lines contactsHeight() counted.
    for (const QString& text : t.contacts) {
      p->drawText(underRect(indent, cy, w, f.smallHeight), elidedAtItsEnd(QFontMetrics(f.small), text, w), line);
      cy += f.smallHeight;
    }
  }

  const QList<CardButton> buttons = buttonsOf(index, option.rect, qobject_cast<const QAbstractItemView*>(view));
  for (const CardButton& b : buttons) {
    // The menu has no button face, just its icon, and it skips the busy look that the buttons get
    // below.
    if (b.key == u"menu") {
      paintAppIcon(*p, AppIconKind::moreVert, QRectF(b.face).adjusted(6, 6, -6, -6), c.inkSoft);
      continue;
    }
    ButtonFace face = faceOf(b.key == buttons.first().key, b.label);
    // This changes only the look; the press itself is turned away by the busy test in
    // pressFollowUpButton().
    face.enabled = !tile->busy;
    paintButtonFace(*p, b.face, face, f.button, c, dir);
  }
  p->restore();
}

}  // namespace qiv
