#pragma once

#include "data/settings/clinic_settings_repository.h"
#include "presentation/features/scheduling/booking_poster_pdf.h"

#include <QObject>
#include <memory>
#include <optional>

namespace qiv {

class ClinicConfig;

// What the booking link page shows, in the order it is decided.
enum class BookingLinkView { loading, notConfigured, taken, pending, ready };

struct BookingLinkState {
  std::optional<ClinicSettings> settings;
  bool settingsLoaded = false;
  BookingLinkSync linkSync;
  bool linkSyncLoaded = false;
  // The normalised link name last asked about, and whether the server said another clinic holds it.
  std::optional<QString> lastAskedSlug;
  bool lastAnswerTaken = false;
  // The link language the user chose on the page ("en" or "fa"), if any.
  std::optional<QString> language;
  bool printing = false;
  // Rises with the clinic configuration, which decides whether an absent row is still loading.
  int configRevision = 0;
  friend bool operator==(const BookingLinkState&, const BookingLinkState&) = default;
};

// Follows the clinic's settings and their way to the server, asks the server
// about a link name that still waits for it, and works out the link, its
// language and what the page shows.
class BookingLinkCubit : public QObject {
  Q_OBJECT
 public:
  // `siteBase`: the secure origin of the public booking site. `uiFa`: the
  // interface is Persian (the link's language until one is chosen).
  BookingLinkCubit(ClinicSettingsRepository& repository, QString clinicId, ClinicConfig& config, QString siteBase,
                   bool uiFa, QObject* parent = nullptr);

  const BookingLinkState& state() const { return state_; }
  BookingLinkView view() const;
  // "fa" or "en".
  QString language() const;
  std::optional<QString> link() const;
  bool taken() const;
  // The message handed to the share sheet, in the link's language.
  QString shareMessage() const;
  // The poster's values in the link's language; none without a link.
  std::optional<BookingPosterValues> posterValues() const;

  void setLanguage(const QString& language);
  void setUiFa(bool fa);
  // False when a poster is already being made.
  bool startPrinting();
  void endPrinting();

 Q_SIGNALS:
  void stateChanged(const qiv::BookingLinkState& state);

 private:
  void update(BookingLinkState next);
  void askIfWaiting();
  QCoro::Task<> ask(QString slug);
  QString currentSlug() const;

  ClinicSettingsRepository& repository_;
  ClinicConfig& config_;
  QString siteBase_;
  bool uiFa_;
  std::unique_ptr<ValueWatch<std::optional<ClinicSettings>>> settingsWatch_;
  std::unique_ptr<ValueWatch<BookingLinkSync>> syncWatch_;
  BookingLinkState state_;
};

}  // namespace qiv
