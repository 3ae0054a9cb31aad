/*
 * Links a clinic member to one provider on the schedule, or to none, through a group of radio
 * buttons. The constructor builds a row for each choice without its texts, then retranslate()
 * writes them and runs again on a language change. Clicking a row goes to pick(), which gives Save
 * an action only while the pick differs from the current link. Saving fills choice_ and accepts
 * the dialog.
 */
#include "presentation/features/team/provider_link_dialog.h"

#include "core/utils/app_date.h"
#include "core/utils/text_helpers.h"
#include "presentation/features/team/team_confirm_dialog.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"

#include <QButtonGroup>
#include <QEvent>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qiv {

ProviderLinkDialog::ProviderLinkDialog(ClinicMember member, AdminTeamState state, QWidget* parent)
    : QDialog(parent), member_(std::move(member)), state_(std::move(state)) {
  TeamDialogFrame frame = makeTeamDialogFrame(this, QString());
  title_ = frame.title;
  title_->setObjectName(QStringLiteral("provider:title"));
  // A missing or blank id counts as no link: an id of two spaces trims to nothing, current_ stays
  // unset and the "Not linked" row starts checked.
  const QString own = member_.providerId.value_or(QString()).trimmed();
  if (!own.isEmpty()) current_ = own;
  picked_ = current_;
  heading_ = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink, this);
  heading_->setObjectName(QStringLiteral("provider:member"));
  frame.body->addWidget(heading_);
  intro_ = teamParagraph(this, QString());
  intro_->setObjectName(QStringLiteral("provider:intro"));
  frame.body->addWidget(intro_);
  auto* group = new QButtonGroup(this);
  // Builds one row, where an empty provider stands for "Not linked". That row uses the empty
  // string as its key in rows_ and subtitles_.
  const auto option = [&](const std::optional<Provider>& provider) {
    Option o;
    o.provider = provider;
    const std::optional<QString> value = provider ? std::optional<QString>(provider->id) : std::nullopt;
    if (provider) {
      o.taker = providerTakenBy(state_.members, provider->id, member_.id);
      // Pending invitations are looked at only when no member has the provider, so a row has a
      // taker or a holder, not both.
      if (!o.taker) o.holder = providerHeldByInvite(state_.pending, provider->id);
    }
    o.row = new QRadioButton(this);
    o.row->setObjectName(QStringLiteral("provider:") + value.value_or(QString()));
    // Compares optionals, so two empty ones match. If the current id is not among the choices, no
    // row starts checked.
    o.row->setChecked(picked_ == value);
    // A provider who is taken or held stays listed but cannot be picked; the subtitle below gives
    // the reason.
    o.row->setEnabled(!o.taker && !o.holder);
    group->addButton(o.row);
    // clicked is not emitted by setChecked(), so building the rows does not call pick(). toggled
    // would also fire for the row losing its check and could report the wrong value.
    connect(o.row, &QRadioButton::clicked, this, [this, value] { pick(value); });
    rows_.insert(value.value_or(QString()), o.row);
    frame.body->addWidget(o.row);
    if (o.taker || o.holder) {
      o.subtitle = teamParagraph(this, QString());
      o.subtitle->setObjectName(QStringLiteral("provider:subtitle:") + value.value_or(QString()));
      frame.body->addWidget(o.subtitle);
    }
    options_.append(o);
  };
  option(std::nullopt);
  const QList<Provider> choices = providerChoices(state_.providers);
  for (const Provider& p : choices) option(p);
  if (choices.isEmpty()) {
    empty_ = teamParagraph(this, QString());
    empty_->setObjectName(QStringLiteral("provider:none"));
    frame.body->addWidget(empty_);
  }
  cancel_ = new OrvaneButton(
      OrvaneButton::Variant::text, QString(), [this] { reject(); }, std::nullopt, this);
  cancel_->setObjectName(QStringLiteral("team:cancel"));
  // Created without an action; pick() supplies or removes it.
  save_ = new PrimaryButton(QString(), {}, std::nullopt, false, this);
  save_->setObjectName(QStringLiteral("team:confirm"));
  frame.actions->addWidget(cancel_);
  frame.actions->addWidget(save_);
  // Both calls need the finished widgets: retranslate() writes to the labels and buttons, and
  // pick() sets the action on save_.
  retranslate();
  pick(picked_);
}

// save_ is the last part created, so testing it also covers the other widgets retranslate() writes
// to.
void ProviderLinkDialog::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // The dialog takes its parent's language before its parts are made.
  if (save_ && (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)) retranslate();
}

void ProviderLinkDialog::retranslate() {
  const bool fa = AppDate::isFa(this);
  setWindowTitle(fa ? QStringLiteral("اتصال به درمانگرِ نوبت\u200cدهی") : QStringLiteral("Link to a schedule provider"));
  title_->setText(windowTitle());
  heading_->setText(state_.labelFor(member_, fa));
  intro_->setText(fa ? QStringLiteral("درمانگرِ این فرد را در نوبت\u200cدهی انتخاب کنید. «کارکرد من» و دستیارانی که "
                                      "با او کار می\u200cکنند از همین اتصال پیروی می\u200cکنند.")
                     : QStringLiteral("Choose this person's provider on the schedule. My production, and the "
                                      "assistants who work with them, follow this link."));
  for (const Option& o : options_) {
    const QString key = o.provider ? o.provider->id : QString();
    o.row->setText(o.provider ? providerLabel(*o.provider, fa)
                              : (fa ? QStringLiteral("بدون اتصال") : QStringLiteral("Not linked")));
    QString subtitle;
    if (o.taker) {
      subtitle = (fa ? QStringLiteral("متصل به ") : QStringLiteral("Linked to ")) +
                 isolatedText(state_.labelFor(*o.taker, fa));
    } else if (o.holder) {
      const QString label = isolatedText(inviteLabel(*o.holder, fa));
      subtitle = fa ? QStringLiteral("برای دعوتِ ") + label + QStringLiteral(" نگه داشته شده")
                    : QStringLiteral("Held for ") + label + QStringLiteral("'s invitation");
    }
    // Stored for free rows too, as an empty string. Inserting under the same key replaces the old
    // language's text.
    subtitles_.insert(key, subtitle);
    if (o.subtitle) o.subtitle->setText(subtitle);
  }
  if (empty_)
    empty_->setText(fa ? QStringLiteral("هنوز درمانگری در نوبت\u200cدهی تعریف نشده است. ابتدا یکی اضافه کنید.")
                       : QStringLiteral("There are no providers on the schedule yet. Add one first."));
  cancel_->setText(teamCancelLabel(fa));
  save_->setText(fa ? QStringLiteral("ذخیره") : QStringLiteral("Save"));
  // New texts can differ in length, so an open dialog is resized to fit them.
  if (isVisible()) adjustSize();
}

// Example with p1 linked: picking p2 gives Save an action, going back to p1 takes it away, and
// "Not linked" gives one again because an empty optional differs from p1.
void ProviderLinkDialog::pick(const std::optional<QString>& providerId) {
  picked_ = providerId;
  // Saving what is already there changes nothing.
  save_->setAction(picked_ != current_ ? std::function<void()>([this] {
    // The wrapper keeps "remove the link", a choice holding an empty id, apart from no choice
    // made. It is filled before accept() so that it is ready when the dialog closes.
    choice_ = ProviderLinkChoice{picked_};
    accept();
  })
                                       : std::function<void()>());
}

}  // namespace qiv
