#include "presentation/features/team/provider_link_dialog.h"

#include "core/utils/app_date.h"
#include "core/utils/text_helpers.h"
#include "presentation/features/team/team_confirm_dialog.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qiv {

ProviderLinkDialog::ProviderLinkDialog(ClinicMember member, AdminTeamState state, QWidget* parent)
    : QDialog(parent), member_(std::move(member)), state_(std::move(state)) {
  const bool fa = AppDate::isFa(parent ? static_cast<QObject*>(parent) : this);
  TeamDialogFrame frame = makeTeamDialogFrame(
      this, fa ? QStringLiteral("اتصال به درمانگرِ نوبت\u200cدهی") : QStringLiteral("Link to a schedule provider"));
  const QString own = member_.providerId.value_or(QString()).trimmed();
  if (!own.isEmpty()) current_ = own;
  picked_ = current_;
  auto* heading = new ThemedLabel(state_.labelFor(member_, fa), &OrvaneText::bodyStrong, &OrvaneColors::ink, this);
  frame.body->addWidget(heading);
  frame.body->addWidget(teamParagraph(
      this, fa ? QStringLiteral("درمانگرِ این فرد را در نوبت\u200cدهی انتخاب کنید. «کارکرد من» و دستیارانی که با او "
                                "کار می\u200cکنند از همین اتصال پیروی می\u200cکنند.")
               : QStringLiteral("Choose this person's provider on the schedule. My production, and the assistants who "
                                "work with them, follow this link.")));
  auto* group = new QButtonGroup(this);
  const auto option = [&](const std::optional<QString>& value, const QString& title, const QString& subtitle,
                          bool enabled) {
    auto* radio = new QRadioButton(title, this);
    radio->setObjectName(QStringLiteral("provider:") + value.value_or(QString()));
    radio->setChecked(picked_ == value);
    radio->setEnabled(enabled);
    group->addButton(radio);
    connect(radio, &QRadioButton::clicked, this, [this, value] { pick(value); });
    rows_.insert(value.value_or(QString()), radio);
    subtitles_.insert(value.value_or(QString()), subtitle);
    frame.body->addWidget(radio);
    if (!subtitle.isEmpty()) frame.body->addWidget(teamParagraph(this, subtitle));
  };
  option(std::nullopt, fa ? QStringLiteral("بدون اتصال") : QStringLiteral("Not linked"), QString(), true);
  const QList<Provider> choices = providerChoices(state_.providers);
  for (const Provider& p : choices) {
    const auto taker = providerTakenBy(state_.members, p.id, member_.id);
    const auto holder = taker ? std::nullopt : providerHeldByInvite(state_.pending, p.id);
    QString subtitle;
    if (taker) {
      subtitle =
          (fa ? QStringLiteral("متصل به ") : QStringLiteral("Linked to ")) + isolatedText(state_.labelFor(*taker, fa));
    } else if (holder) {
      const QString label = isolatedText(inviteLabel(*holder, fa));
      subtitle = fa ? QStringLiteral("برای دعوتِ ") + label + QStringLiteral(" نگه داشته شده")
                    : QStringLiteral("Held for ") + label + QStringLiteral("'s invitation");
    }
    option(p.id, providerLabel(p, fa), subtitle, !taker && !holder);
  }
  if (choices.isEmpty())
    frame.body->addWidget(
        teamParagraph(this, fa ? QStringLiteral("هنوز درمانگری در نوبت\u200cدهی تعریف نشده است. ابتدا یکی اضافه کنید.")
                               : QStringLiteral("There are no providers on the schedule yet. Add one first.")));
  auto* cancel = new OrvaneButton(
      OrvaneButton::Variant::text, teamCancelLabel(fa), [this] { reject(); }, std::nullopt, this);
  cancel->setObjectName(QStringLiteral("team:cancel"));
  save_ = new PrimaryButton(fa ? QStringLiteral("ذخیره") : QStringLiteral("Save"), {}, std::nullopt, false, this);
  save_->setObjectName(QStringLiteral("team:confirm"));
  frame.actions->addWidget(cancel);
  frame.actions->addWidget(save_);
  pick(picked_);
}

void ProviderLinkDialog::pick(const std::optional<QString>& providerId) {
  picked_ = providerId;
  // Saving what is already there changes nothing.
  save_->setAction(picked_ != current_ ? std::function<void()>([this] {
    choice_ = ProviderLinkChoice{picked_};
    accept();
  })
                                       : std::function<void()>());
}

}  // namespace qiv
