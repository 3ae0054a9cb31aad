/*
 * Builds the dialog that creates a team invitation and, on success, keeps the minted result for
 * the caller. User choices go into plain fields (preset, role, provider flag, linked ids), and
 * rebuild() redraws the widgets from them; it also runs when the cubit's state changes. resolved()
 * turns the preset into a role and provider flag for both the display and the request, so the two
 * agree. submit() checks the name and looks for a duplicate, then starts submitNow(), which awaits
 * the cubit and either accepts the dialog or shows the refusal. The cubit is held by reference and
 * must outlive the wizard.
 */
#include "presentation/features/team/invite_wizard.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/search_text.h"
#include "core/utils/text_helpers.h"
#include "data/sync/sync_snapshot.h"
#include "domain/team/member_admin_exception.h"
#include "presentation/features/audit/audit_page.h"
#include "presentation/features/team/admin_team_cubit.h"
#include "presentation/features/team/team_confirm_dialog.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/fields/text_editing_controller.h"
#include "uikit/icons/app_icon.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace qiv {

namespace {

using Preset = InviteWizard::Preset;
// The order matters twice: retranslate() and rebuild() pair chips_[i] with kPresets[i], while
// chip() indexes chips_ by the preset's integer value. An entry placed out of step with the enum
// would make chip() return a different preset's chip.
constexpr Preset kPresets[] = {Preset::dentist, Preset::assistant, Preset::frontDesk, Preset::lab, Preset::advanced};

QString presetLabel(Preset preset, bool fa) {
  switch (preset) {
    case Preset::dentist: return fa ? QStringLiteral("دندان\u200cپزشک") : QStringLiteral("Dentist");
    case Preset::assistant: return fa ? QStringLiteral("دستیار") : QStringLiteral("Assistant");
    case Preset::frontDesk: return fa ? QStringLiteral("منشی") : QStringLiteral("Receptionist");
    case Preset::lab: return fa ? QStringLiteral("تکنسین لابراتوار") : QStringLiteral("Lab technician");
    case Preset::advanced: return fa ? QStringLiteral("پیشرفته") : QStringLiteral("Advanced");
  }
  // Reached only by a value outside the listed presets; the label is then an empty string.
  return {};
}

QString presetDescription(Preset preset, bool fa) {
  switch (preset) {
    case Preset::dentist:
      return fa ? QStringLiteral("دندان\u200cپزشکی که چارت می\u200cزند و امضا می\u200cکند.")
                : QStringLiteral("A provider who charts and signs.");
    case Preset::assistant:
      return fa ? QStringLiteral("کارهای بالینی را برای دندان\u200cپزشک پیش\u200cنویس می\u200cکند.")
                : QStringLiteral("Drafts clinical work for a dentist.");
    case Preset::frontDesk:
      return fa ? QStringLiteral("نوبت\u200cدهی، بیماران و دریافت پرداخت\u200cها.")
                : QStringLiteral("Scheduling, patients and taking payments.");
    case Preset::lab:
      return fa ? QStringLiteral(
                      "میز کار لابراتوار داخل مطب: فقط کارهای لابراتوار را می\u200cبیند و به\u200cروز "
                      "می\u200cکند و به بخش\u200cهای بالینی، نوبت\u200cدهی و مالی دسترسی ندارد.")
                : QStringLiteral(
                      "In-house lab bench: sees and updates lab cases only — no clinical, scheduling or "
                      "billing access.");
    case Preset::advanced:
      return fa ? QStringLiteral("نقش و وضعیت درمانگر را دستی تنظیم کنید.")
                : QStringLiteral("Set the role and provider flag manually.");
  }
  return {};
}

}  // namespace

// Every part is made with empty text and the closing retranslate() fills it in, so each label is
// worded in one place. That call also runs rebuild(), which touches nearly all the widgets, so it
// has to stay after the last one is created.
InviteWizard::InviteWizard(AdminTeamCubit& cubit, std::function<TeamViewer()> viewer, SyncStatus* sync, QWidget* parent)
    : QDialog(parent), cubit_(cubit), viewerSource_(std::move(viewer)) {
  TeamDialogFrame frame = makeTeamDialogFrame(this, QString(), 500);
  title_ = frame.title;
  title_->setObjectName(QStringLiteral("invite:title"));

  auto* chipRow = new QHBoxLayout;
  chipRow->setSpacing(6);
  auto* chipGroup = new QButtonGroup(this);
  for (Preset p : kPresets) {
    auto* chip = new AuditFilterChip(QString(), AuditFilterChip::Glyph::none, false, this);
    chip->setObjectName(QStringLiteral("invite:preset:%1").arg(int(p)));
    chipGroup->addButton(chip);
    // The lambda copies p, so each chip keeps its own preset after the loop ends.
    connect(chip, &QAbstractButton::clicked, this, [this, p] { choosePreset(p); });
    chips_.append(chip);
    chipRow->addWidget(chip);
  }
  chipRow->addStretch(1);
  frame.body->addLayout(chipRow);
  description_ = teamParagraph(this, QString());
  description_->setObjectName(QStringLiteral("invite:description"));
  frame.body->addWidget(description_);

  nameText_ = new TextEditingController(QString(), this);
  AppTextFieldOptions nameOptions;
  nameOptions.prefixIcon = appIcon(AppIconKind::person, QColor(120, 120, 120));
  // The error goes away at the first edit after a failed submit. The flag is cleared with it, or a
  // later language change would bring the message back.
  nameOptions.onChanged = [this](const QString&) {
    if (!nameMissing_) return;
    nameMissing_ = false;
    name_->setErrorText(std::nullopt);
  };
  name_ = new AppTextField(nameText_, std::move(nameOptions), this);
  name_->setObjectName(QStringLiteral("invite:name"));
  frame.body->addWidget(name_);

  phoneText_ = new TextEditingController(QString(), this);
  AppTextFieldOptions phoneOptions;
  phoneOptions.prefixIcon = appIcon(AppIconKind::info, QColor(120, 120, 120));
  phoneOptions.inputHints = Qt::ImhDialableCharactersOnly;
  phoneOptions.textDirection = Qt::LeftToRight;
  phoneOptions.formatters = {&LatinDigitsFormatter::shared()};
  phone_ = new AppTextField(phoneText_, std::move(phoneOptions), this);
  phone_->setObjectName(QStringLiteral("invite:phone"));
  frame.body->addWidget(phone_);

  // The optional groups each sit in a container of their own, so rebuild() can show or hide
  // heading, list and note with one call.
  advanced_ = new QWidget(this);
  {
    auto* v = new QVBoxLayout(advanced_);
    v->setContentsMargins(0, 0, 0, 0);
    roleHeading_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkSoft, advanced_);
    roleHeading_->setObjectName(QStringLiteral("invite:roleHeading"));
    v->addWidget(roleHeading_);
    roleList_ = new QComboBox(advanced_);
    roleList_->setObjectName(QStringLiteral("invite:role"));
    v->addWidget(roleList_);
    // activated fires only when the user picks a row, not when code sets the index, so the refill
    // in rebuild() does not come back here as a choice. The item data is the role's code, turned
    // back into the enum; a row without data counts as receptionist.
    connect(roleList_, &QComboBox::activated, this, [this](int index) {
      const QVariant role = roleList_->itemData(index);
      chooseAdvancedRole(role.isValid() ? fromCode<UserRole>(role.toString()) : UserRole::receptionist);
    });
    providerSwitch_ = new QCheckBox(advanced_);
    providerSwitch_->setObjectName(QStringLiteral("invite:provider"));
    // clicked, unlike toggled, is not emitted by setChecked(), so rebuild() can set the box
    // without calling setAdvancedProvider() again.
    connect(providerSwitch_, &QCheckBox::clicked, this, [this](bool on) { setAdvancedProvider(on); });
    v->addWidget(providerSwitch_);
    providerNote_ = teamParagraph(advanced_, QString());
    providerNote_->setObjectName(QStringLiteral("invite:providerNote"));
    v->addWidget(providerNote_);
  }
  frame.body->addWidget(advanced_);

  providerBox_ = new QWidget(this);
  {
    auto* v = new QVBoxLayout(providerBox_);
    v->setContentsMargins(0, 0, 0, 0);
    providerHeading_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkSoft, providerBox_);
    providerHeading_->setObjectName(QStringLiteral("invite:providerHeading"));
    v->addWidget(providerHeading_);
    providerList_ = new QComboBox(providerBox_);
    providerList_->setObjectName(QStringLiteral("invite:scheduleProvider"));
    // The first row is added without item data, so its QVariant is invalid and becomes nullopt,
    // meaning no linked provider. Other rows carry the provider's id.
    connect(providerList_, &QComboBox::activated, this, [this](int index) {
      const QVariant id = providerList_->itemData(index);
      chooseProvider(id.isValid() ? std::optional<QString>(id.toString()) : std::nullopt);
    });
    v->addWidget(providerList_);
  }
  frame.body->addWidget(providerBox_);

  doctorBox_ = new QWidget(this);
  {
    auto* v = new QVBoxLayout(doctorBox_);
    v->setContentsMargins(0, 0, 0, 0);
    doctorHeading_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkSoft, doctorBox_);
    doctorHeading_->setObjectName(QStringLiteral("invite:doctorHeading"));
    v->addWidget(doctorHeading_);
    doctorList_ = new QComboBox(doctorBox_);
    doctorList_->setObjectName(QStringLiteral("invite:doctor"));
    // Same scheme as the provider list: the first row has no data and yields nullopt, which stands
    // for all providers.
    connect(doctorList_, &QComboBox::activated, this, [this](int index) {
      const QVariant id = doctorList_->itemData(index);
      chooseDoctor(id.isValid() ? std::optional<QString>(id.toString()) : std::nullopt);
    });
    v->addWidget(doctorList_);
    doctorNote_ = teamParagraph(doctorBox_, QString());
    doctorNote_->setObjectName(QStringLiteral("invite:doctorNote"));
    v->addWidget(doctorNote_);
  }
  frame.body->addWidget(doctorBox_);

  offlineNote_ = teamParagraph(this, QString());
  offlineNote_->setObjectName(QStringLiteral("invite:offline"));
  frame.body->addWidget(offlineNote_);
  error_ = teamParagraph(this, QString(), true);
  error_->setObjectName(QStringLiteral("invite:error"));
  error_->hide();
  frame.body->addWidget(error_);

  cancel_ = new OrvaneButton(
      OrvaneButton::Variant::text, QString(), [this] { reject(); }, std::nullopt, this);
  cancel_->setObjectName(QStringLiteral("team:cancel"));
  create_ = new PrimaryButton(
      QString(), [this] { submit(); }, std::nullopt, false, this);
  create_->setObjectName(QStringLiteral("team:confirm"));
  frame.actions->addWidget(cancel_);
  frame.actions->addWidget(create_);

  // The offline flag follows the sync status while the wizard is open.
  if (sync) {
    // The current phase is read once here because the signal reports only later changes. Without a
    // sync status the flag keeps its initial value.
    offline_ = sync->value().phase == SyncPhase::offline;
    connect(sync, &SyncStatus::changed, this, [this](const SyncSnapshot& s) {
      offline_ = s.phase == SyncPhase::offline;
      offlineNote_->setVisible(offline_);
    });
  }
  offlineNote_->setVisible(offline_);
  // Members, providers and open invitations can change while the dialog is open, and each new
  // state refills the lists. With this as the context object, the connection ends when the wizard
  // is destroyed.
  connect(&cubit_, &AdminTeamCubit::stateChanged, this, [this] { rebuild(); });
  retranslate();
  name_->editor()->setFocus();
}

// Language events can arrive during construction. create_ is the last widget the constructor
// makes, so once it is set, every pointer that retranslate() uses is set too.
void InviteWizard::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // The wizard takes its parent's language before its parts are made.
  if (create_ && (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)) retranslate();
}

// The fixed texts; rebuild() then redoes the ones that follow the preset and
// the team (the description, the lists), keeping what was typed and chosen.
void InviteWizard::retranslate() {
  const bool fa = AppDate::isFa(this);
  setWindowTitle(fa ? QStringLiteral("دعوت همکار") : QStringLiteral("Invite a person"));
  title_->setText(windowTitle());
  for (int i = 0; i < chips_.size(); ++i) chips_[i]->setText(presetLabel(kPresets[i], fa));
  name_->setLabel(fa ? QStringLiteral("نام (در فهرست نمایش داده می\u200cشود)")
                     : QStringLiteral("Name (shown in the roster)"));
  // The field holds a finished sentence, so a visible error has to be worded again for the new
  // language.
  if (nameMissing_) name_->setErrorText(nameError());
  phone_->setLabel(fa ? QStringLiteral("تلفن (اختیاری)") : QStringLiteral("Phone (optional)"));
  roleHeading_->setText(fa ? QStringLiteral("نقش") : QStringLiteral("Role"));
  providerSwitch_->setText(fa ? QStringLiteral("درمانگر") : QStringLiteral("Provider"));
  providerNote_->setText(fa ? QStringLiteral("اگر نقشش اجازه دهد نسخه امضا می\u200cکند و می\u200cتوان دستیار به او "
                                             "اختصاص داد. ثبت در پرونده به نقشش بستگی دارد.")
                            : QStringLiteral("Can sign prescriptions if the role allows it, and assistants can be "
                                             "assigned to them. What they may chart comes from the role."));
  providerHeading_->setText(fa ? QStringLiteral("درمانگرِ نوبت\u200cدهی") : QStringLiteral("Schedule provider"));
  doctorHeading_->setText(fa ? QStringLiteral("اختصاص به درمانگر") : QStringLiteral("Assign to providers"));
  doctorNote_->setText(
      fa ? QStringLiteral("فقط درمانگرانی را می\u200cتوان انتخاب کرد که به نوبت\u200cدهی متصل\u200cاند.")
         : QStringLiteral("Only providers linked to the schedule can be chosen."));
  offlineNote_->setText(teamErrorMessage(QStringLiteral("offline"), fa));
  if (failure_) error_->setText(inviteCreateErrorMessage(*failure_, fa));
  cancel_->setText(teamCancelLabel(fa));
  create_->setText(fa ? QStringLiteral("ایجاد کد") : QStringLiteral("Create code"));
  rebuild();
}

// Asks the source once, at first use, and keeps the answer for the wizard's lifetime, so the role
// list is built from the same rights each time. Without a source, a default TeamViewer is used.
const TeamViewer& InviteWizard::viewer() {
  if (!viewer_) viewer_ = viewerSource_ ? viewerSource_() : TeamViewer{};
  return *viewer_;
}

// QList::value() gives null instead of failing when the index is out of range.
AuditFilterChip* InviteWizard::chip(Preset preset) const { return chips_.value(int(preset)); }

// Returns the role and whether the person is a provider. Fixed presets ignore the advanced fields;
// for example, Assistant gives (assistant, false) even if the advanced switch was left on. Under
// Advanced, lab forces the flag to false whatever advancedProvider_ holds.
std::pair<UserRole, bool> InviteWizard::resolved() const {
  switch (preset_) {
    case Preset::dentist: return {UserRole::dentist, true};
    case Preset::assistant: return {UserRole::assistant, false};
    case Preset::frontDesk: return {UserRole::receptionist, false};
    case Preset::lab: return {UserRole::lab, false};
    case Preset::advanced: return {advancedRole_, advancedRole_ != UserRole::lab && advancedProvider_};
  }
  return {UserRole::receptionist, false};
}

// A click may already have moved the check mark by the time this runs. While a request is in
// flight the preset stays as it was, and rebuild() puts the mark back on it.
void InviteWizard::choosePreset(Preset preset) {
  if (busy_) {
    rebuild();
    return;
  }
  preset_ = preset;
  rebuild();
}

// Dentist turns the provider flag on, lab turns it off, and other roles leave it alone. Starting
// from receptionist with the flag off: dentist sets it on, assistant keeps it on, lab clears it,
// and going back to receptionist leaves it off.
void InviteWizard::chooseAdvancedRole(UserRole role) {
  advancedRole_ = role;
  if (role == UserRole::dentist) advancedProvider_ = true;
  if (role == UserRole::lab) advancedProvider_ = false;
  rebuild();
}

// For lab the request is ignored, and rebuild() then resets the box to match.
void InviteWizard::setAdvancedProvider(bool on) {
  if (advancedRole_ != UserRole::lab) advancedProvider_ = on;
  rebuild();
}

// The choice survives a change of preset: pick a provider under Dentist, switch to Assistant and
// back, and it is still selected. submitNow() leaves it out when the resolved flag is false.
void InviteWizard::chooseProvider(const std::optional<QString>& providerId) {
  provider_ = providerId;
  rebuild();
}

void InviteWizard::chooseDoctor(const std::optional<QString>& doctorMemberId) {
  doctor_ = doctorMemberId;
  rebuild();
}

void InviteWizard::fillProviders(const AdminTeamState& state) {
  const bool fa = AppDate::isFa(this);
  // Clearing and refilling move the current index; the blocker silences the signals from that
  // until the function returns.
  const QSignalBlocker block(providerList_);
  providerList_->clear();
  providerList_->addItem(fa ? QStringLiteral("بدون اتصال") : QStringLiteral("Not linked"));
  for (const Provider& p : providerChoices(state.providers)) {
    const bool picked = provider_ == p.id;
    // Providers already linked to a member or held by an open invitation are left out. The one
    // picked here is exempt, so a state change during the dialog does not remove the selected row.
    if (!picked && (providerTakenBy(state.members, p.id) || providerHeldByInvite(state.pending, p.id))) continue;
    providerList_->addItem(providerLabel(p, fa), p.id);
  }
  const int at = provider_ ? providerList_->findData(*provider_) : 0;
  providerList_->setCurrentIndex(at < 0 ? 0 : at);
}

void InviteWizard::fillDoctors(const AdminTeamState& state) {
  const bool fa = AppDate::isFa(this);
  const QSignalBlocker block(doctorList_);
  doctorList_->clear();
  doctorList_->addItem(fa ? QStringLiteral("همهٔ درمانگران (عمومی)") : QStringLiteral("All providers (general)"));
  for (const ClinicMember& m : state.dentistChoices()) doctorList_->addItem(state.labelFor(m, fa), m.id);
  const int at = doctor_ ? doctorList_->findData(*doctor_) : 0;
  doctorList_->setCurrentIndex(at < 0 ? 0 : at);
  // The note explains why someone may be absent from the list: it shows as soon as one active
  // provider fails isLinkableDoctor().
  bool unlinked = false;
  for (const ClinicMember& m : state.members)
    if (m.status == MemberStatus::active && m.isProvider && !isLinkableDoctor(m)) unlinked = true;
  doctorNote_->setVisible(unlinked);
}

// Changes only widgets, never the choices, so it can be called again at any time. Visibility is
// settled before fitHeight(), which measures what is shown.
void InviteWizard::rebuild() {
  const bool fa = AppDate::isFa(this);
  // An exclusive button group refuses to uncheck its checked button. The old chip is released when
  // the new one is checked, so the loop ends with one chip checked whichever comes first.
  for (int i = 0; i < chips_.size(); ++i) chips_[i]->setChecked(kPresets[i] == preset_);
  description_->setText(presetDescription(preset_, fa));
  const auto [role, provider] = resolved();
  advanced_->setVisible(preset_ == Preset::advanced);
  if (preset_ == Preset::advanced) {
    const QSignalBlocker block(roleList_);
    roleList_->clear();
    for (UserRole r : assignableRoles(viewer())) roleList_->addItem(userRoleLabel(r, fa), code(r));
    roleList_->setCurrentIndex(std::max(0, roleList_->findData(code(advancedRole_))));
    const QSignalBlocker blockSwitch(providerSwitch_);
    providerSwitch_->setChecked(provider);
    providerSwitch_->setEnabled(advancedRole_ != UserRole::lab && !busy_);
  }
  // The two boxes depend on the resolved pair, not on the preset. Advanced with role assistant and
  // the switch on gives (assistant, true) and shows both; Lab shows neither.
  providerBox_->setVisible(provider);
  doctorBox_->setVisible(role == UserRole::assistant);
  fillProviders(cubit_.state());
  fillDoctors(cubit_.state());
  for (AuditFilterChip* c : chips_) c->setEnabled(!busy_);
  fitHeight();
}

// activate() makes the layout take in parts just shown or hidden before it is measured. Resizing
// to the current size does nothing, so repeated calls settle.
void InviteWizard::fitHeight() {
  QLayout* l = layout();
  if (!l) return;
  l->activate();
  // Wrapped lines need the height of the dialog's width, which adjustSize does not ask for.
  const int w = std::max(width(), minimumWidth());
  resize(w, l->hasHeightForWidth() ? l->totalHeightForWidth(w) : l->sizeHint().height());
}

// The base class handles the event first, so the height is measured after the dialog's own
// processing.
bool InviteWizard::event(QEvent* event) {
  const bool handled = QDialog::event(event);
  // A part that changed later (a field's error line, the new language's
  // font) tells its height through the layouts above it: the dialog takes it.
  if (event->type() == QEvent::LayoutRequest) fitHeight();
  return handled;
}

// isHidden() tells whether the label itself was hidden, so the answer is right even while the
// dialog is not on screen.
QString InviteWizard::shownError() const { return error_->isHidden() ? QString() : error_->text(); }

QString InviteWizard::nameError() const {
  return nameMissing_ ? (AppDate::isFa(this) ? QStringLiteral("نام فرد را وارد کنید.")
                                             : QStringLiteral("Enter the person's name."))
                      : QString();
}

// Escape and the window's close button also end up here in QDialog, so a running request keeps the
// dialog open until its result is known.
void InviteWizard::reject() {
  if (!busy_) QDialog::reject();
}

// The text fields stay editable, which cannot alter the running request because submitNow() copies
// its inputs before calling this.
void InviteWizard::setBusy(bool busy) {
  busy_ = busy;
  create_->setBusy(busy);
  cancel_->setEnabled(!busy);
  for (AuditFilterChip* c : chips_) c->setEnabled(!busy);
}

void InviteWizard::submit() {
  if (busy_) return;
  if (nameText_->text().trimmed().isEmpty()) {
    nameMissing_ = true;
    name_->setErrorText(nameError());
    return;
  }
  // One person, one open invitation: a second one under another role would
  // leave two codes, and the list could not say which to revoke.
  const QString name = normalizeSearchText(nameText_->text().trimmed());
  const QString phone = phoneKey(storedPhone(phoneText_->text()));
  for (const PendingInvitation& open : cubit_.state().pending) {
    // Name and phone must both match. Two people who share a name but have different phone keys
    // can each be invited, while a full match stops the request whatever role either invitation
    // has.
    if (normalizeSearchText(open.displayName.value_or(QString()).trimmed()) != name) continue;
    if (phoneKey(open.contactPhone) != phone) continue;
    const bool fa = AppDate::isFa(this);
    // Clears the code of an earlier refusal; otherwise a language change would replace this
    // sentence with that old message.
    failure_.reset();
    error_->setText(
        fa ? QStringLiteral("برای ") + isolatedText(nameText_->text().trimmed()) +
                 QStringLiteral(" یک دعوت باز به نقش ") + userRoleLabel(open.role, fa) +
                 QStringLiteral(
                     " هست. اگر نقش دیگری می‌خواهید، نخست آن دعوت را لغو کنید.")
           : isolatedText(nameText_->text().trimmed()) + QStringLiteral(" already has an open invitation as ") +
                 userRoleLabel(open.role, fa) +
                 QStringLiteral(". To invite them as another role, revoke that one first."));
    error_->show();
    return;
  }
  startDetached(submitNow(), QStringLiteral("AdminTeam"), QStringLiteral("create invitation"));
}

QCoro::Task<> InviteWizard::submitNow() {
  // The dialog may be destroyed while the call is awaited; the guarded pointer lives in the
  // coroutine and turns null when that happens.
  QPointer<InviteWizard> self(this);
  const auto [role, provider] = resolved();
  const QString name = nameText_->text().trimmed();
  const std::optional<QString> phone = storedPhone(phoneText_->text());
  // A doctor or provider chosen under another preset may still be stored. Each is sent only if the
  // resolved role or flag uses it: a doctor for assistants, a schedule provider for providers.
  const std::optional<QString> doctor = role == UserRole::assistant ? doctor_ : std::nullopt;
  const std::optional<QString> providerId = provider ? provider_ : std::nullopt;
  setBusy(true);
  failure_.reset();
  error_->hide();
  std::optional<QString> failure;
  MintedInvitation minted;
  AdminTeamCubit* cubit = &cubit_;
  try {
    minted = co_await cubit->createInvitation(phone, name, doctor, provider, providerId, role);
  } catch (const MemberAdminException& e) {
    // The handlers only record the outcome in a local, since the dialog may be gone by now;
    // widgets are touched after the check below.
    failure = e.code();
  } catch (...) {
    // Read as no known refusal: the generic sentence.
    failure = QStringLiteral("error");
  }
  if (!self) co_return;
  if (!failure) {
    // Stored before accept(), so whoever reacts to the dialog's acceptance finds the invitation in
    // place.
    minted_ = minted;
    // Busy until the dialog is gone.
    accept();
    co_return;
  }
  // After a refusal the dialog stays open with everything typed and chosen, ready for another try.
  setBusy(false);
  // The code is kept, not the sentence: a language switch says it again in the new language.
  failure_ = failure;
  error_->setText(inviteCreateErrorMessage(*failure_, AppDate::isFa(this)));
  error_->show();
}

}  // namespace qiv
