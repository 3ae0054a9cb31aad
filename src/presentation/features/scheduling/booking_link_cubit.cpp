/*
 * Folds two repository watches and the clinic configuration's revision into one BookingLinkState,
 * from which the link, the share message, the poster's values and the view are worked out on
 * demand. After construction, state changes pass through update(), which signals only real
 * differences. While a well-formed link name waits for the server, askIfWaiting() starts a
 * detached question, and its answer enters the state only if that name is still the last one asked
 * about.
 */
#include "presentation/features/scheduling/booking_link_cubit.h"

#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"
#include "domain/appointments/booking_link.h"

#include <QPointer>

namespace qiv {

namespace {
const QString kBookingLinkCubitTag = QStringLiteral("BookingLink");
}

BookingLinkCubit::BookingLinkCubit(ClinicSettingsRepository& repository, QString clinicId, ClinicConfig& config,
                                   QString siteBase, bool uiFa, QObject* parent)
    : QObject(parent), repository_(repository), config_(config), siteBase_(std::move(siteBase)), uiFa_(uiFa) {
  // Set directly rather than through update(), as no listener can be connected during
  // construction.
  state_.configRevision = config_.revision();
  settingsWatch_ = repository_.watch(clinicId);
  syncWatch_ = repository_.watchBookingLinkSync(clinicId);
  const auto takeSettings = [this] {
    // Without a value the first read is still to come. A value that itself holds none (no settings
    // row) is taken and counts as loaded.
    if (!settingsWatch_->value()) return;
    BookingLinkState next = state_;
    next.settings = *settingsWatch_->value();
    next.settingsLoaded = true;
    update(std::move(next));
    askIfWaiting();
  };
  const auto takeSync = [this] {
    if (!syncWatch_->value()) return;
    BookingLinkState next = state_;
    next.linkSync = *syncWatch_->value();
    next.linkSyncLoaded = true;
    update(std::move(next));
    askIfWaiting();
  };
  connect(settingsWatch_.get(), &ValueWatchBase::updated, this, takeSettings);
  connect(syncWatch_.get(), &ValueWatchBase::updated, this, takeSync);
  // view() reads config_ directly; copying the revision into the state is what makes update() see
  // a difference and signal the listeners.
  connect(&config_, &ClinicConfig::revisionChanged, this, [this](int revision) {
    BookingLinkState next = state_;
    next.configRevision = revision;
    update(std::move(next));
  });
  // Takes what the watches already hold instead of waiting for their next signal.
  takeSettings();
  takeSync();
}

void BookingLinkCubit::update(BookingLinkState next) {
  if (next == state_) return;
  state_ = std::move(next);
  Q_EMIT stateChanged(state_);
}

QString BookingLinkCubit::currentSlug() const {
  return BookingLink::normalizeSlug(state_.settings ? state_.settings->publicBookingSlug.value_or(QString())
                                                    : QString());
}

// Both watch handlers call this, since either the settings or the sync status can be the last
// piece to arrive.
void BookingLinkCubit::askIfWaiting() {
  const QString slug = currentSlug();
  if (!state_.linkSync.slug || !BookingLink::matchesSlugPattern(slug) || state_.lastAskedSlug == slug) return;
  BookingLinkState next = state_;
  // Recorded before the question starts, so further updates during the wait don't ask again. With
  // names a, b, then a again, three questions are asked.
  next.lastAskedSlug = slug;
  next.lastAnswerTaken = false;
  update(std::move(next));
  startDetached(ask(slug), kBookingLinkCubitTag, QStringLiteral("link name question"));
}

QCoro::Task<> BookingLinkCubit::ask(QString slug) {
  QPointer<BookingLinkCubit> self(this);
  const std::optional<bool> available = co_await repository_.bookingSlugAvailable(slug);
  // An answer for a name asked before another one, or for a closed page, is dropped.
  if (!self || state_.lastAskedSlug != slug) co_return;
  BookingLinkState next = state_;
  // No answer (none) counts as not taken: the page stays on pending, and the same name isn't asked
  // about again until another one has been.
  next.lastAnswerTaken = available == false;
  update(std::move(next));
}

bool BookingLinkCubit::taken() const {
  if (state_.linkSync.refused) return true;
  // The answer counts only while the name still waits and is the current one, so an old "taken"
  // can't stick to a newly chosen name.
  return state_.linkSync.slug && state_.lastAnswerTaken && state_.lastAskedSlug == currentSlug();
}

QString BookingLinkCubit::language() const {
  return state_.language.value_or(uiFa_ ? QStringLiteral("fa") : QStringLiteral("en"));
}

std::optional<QString> BookingLinkCubit::link() const {
  if (!state_.settings) return std::nullopt;
  return BookingLink::build(state_.settings->publicBookingEnabled, language(), state_.settings->publicBookingSlug,
                            siteBase_);
}

BookingLinkView BookingLinkCubit::view() const {
  // An absent row means "not configured" only once the configuration has settings or reports them
  // absent; until then it still counts as loading.
  const bool settingsKnown = state_.settings || config_.settings || config_.settingsAbsent;
  if (!state_.settingsLoaded || !state_.linkSyncLoaded || !settingsKnown) return BookingLinkView::loading;
  if (!link()) return BookingLinkView::notConfigured;
  // Decided before pending, because a name found taken by the question is also still waiting and
  // would otherwise show as pending.
  if (taken()) return BookingLinkView::taken;
  const BookingLinkSync& s = state_.linkSync;
  if (s.enabled || s.slug || s.refused) return BookingLinkView::pending;
  return BookingLinkView::ready;
}

QString BookingLinkCubit::shareMessage() const {
  const QString url = link().value_or(QString());
  const QString name = state_.settings ? state_.settings->clinicName : QString();
  if (name.isEmpty()) return url;
  if (language() == u"fa")
    return QStringLiteral("نوبت خود را در ") + isolatedText(name) + QStringLiteral(" رزرو کنید: ") + url;
  return QStringLiteral("Book an appointment at ") + isolatedText(name) + QStringLiteral(": ") + url;
}

std::optional<BookingPosterValues> BookingLinkCubit::posterValues() const {
  const auto url = link();
  if (!url) return std::nullopt;
  const bool fa = language() == u"fa";
  const auto pick = [fa](const char16_t* en, const char16_t* persian) { return QString::fromUtf16(fa ? persian : en); };
  BookingPosterValues v;
  // The dereference relies on the check above: link() gives a value only when the settings are
  // present.
  const ClinicSettings& s = *state_.settings;
  v.clinicName = s.clinicName;
  const QString phone = s.clinicPhone.trimmed();
  // In the poster's digits.
  if (!phone.isEmpty()) v.phone = fa ? faDigits(config_.phone(phone)) : config_.phone(phone);
  v.headline = pick(u"Book your appointment online", u"نوبت خود را آنلاین بگیرید");
  v.scanLine = pick(u"Scan this code with your phone camera.", u"این کد را با دوربین گوشی اسکن کنید.");
  v.rtl = fa;
  v.orVisitLabel = pick(u"Or visit:", u"یا به این نشانی بروید:");
  v.link = *url;
  if (!s.workingHours.isEmpty()) v.workingHours = s.workingHours;
  v.hoursLabel = pick(u"Working Hours", u"ساعات کاری");
  return v;
}

void BookingLinkCubit::setLanguage(const QString& language) {
  BookingLinkState next = state_;
  // Any value other than "fa" becomes "en". Once set, the choice outranks the interface language
  // in language().
  next.language = language == u"fa" ? QStringLiteral("fa") : QStringLiteral("en");
  update(std::move(next));
}

void BookingLinkCubit::setUiFa(bool fa) {
  if (uiFa_ == fa) return;
  uiFa_ = fa;
  // Emitted by hand because uiFa_ is not part of state_, so update() would find no difference
  // although the link's language may have changed.
  Q_EMIT stateChanged(state_);
}

bool BookingLinkCubit::startPrinting() {
  // Each true result must be paired with endPrinting(), or every later call is refused.
  if (state_.printing) return false;
  BookingLinkState next = state_;
  next.printing = true;
  update(std::move(next));
  return true;
}

void BookingLinkCubit::endPrinting() {
  BookingLinkState next = state_;
  next.printing = false;
  update(std::move(next));
}

}  // namespace qiv
