#pragma once

#include "core/monitoring/crash_event.h"

#include <QObject>
#include <QUrl>
#include <memory>

namespace qiv {

class HttpTransport;

// Where a DSN sends its envelopes, and the key that authorises them.
struct CrashDsn {
  QUrl envelopeUrl;
  QString publicKey;
  QString projectId;
  // "<scheme>://<key>@<host>[:port]/[<path>/]<project>"; none when malformed.
  static std::optional<CrashDsn> parse(const QString& dsn);
};

// Our own small client of the hosted error-tracking service: it keeps the
// scope (tags, at most `maxBreadcrumbs` breadcrumbs), builds each event, runs
// the reporter's last-chance filters and posts the event in the service's
// public envelope format to the DSN's endpoint over the app's HTTP transport.
// Events carry no user, no request and no device name; a failed post is
// dropped (written to the debug console only: the app log would report it
// again).
class SentryCrashSdk : public QObject, public CrashSdk {
  Q_OBJECT
 public:
  static constexpr int kPostTimeoutMs = 15000;

  explicit SentryCrashSdk(HttpTransport& transport, QObject* parent = nullptr);
  ~SentryCrashSdk() override;

  // Fails with AppException for a malformed DSN.
  QCoro::Task<> init(CrashClientOptions options) override;
  // Ends the session (when tracked) and waits for the posts in flight.
  QCoro::Task<> close() override;
  void addBreadcrumb(CrashBreadcrumb crumb) override;
  void captureMessage(const QString& text, const QString& tag) override;
  void captureException(const CrashException& error, const QString& stack, const QString& message,
                        const QString& tag) override;
  QCoro::Task<> setTags(CrashTags tags) override;

  int postsInFlight() const { return inFlight_; }
  // The envelope of one event, as posted (for the tests of the format).
  QByteArray envelopeOf(const CrashEvent& event) const;

 Q_SIGNALS:
  // A post ended (answered or failed).
  void posted();

 private:
  CrashEvent newEvent(const QString& tag) const;
  void send(CrashEvent event);
  void sendSession(const QString& status, bool init);
  QCoro::Task<> post(QByteArray envelope);

  HttpTransport& transport_;
  CrashClientOptions options_;
  std::optional<CrashDsn> dsn_;
  CrashTags tags_;
  QList<CrashBreadcrumb> breadcrumbs_;
  QString sessionId_;
  QDateTime sessionStarted_;
  int sessionErrors_ = 0;
  int inFlight_ = 0;
  bool open_ = false;
};

}  // namespace qiv
