#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace qiv::local_backend {

class BackendStandIn;

// A sign-in of the demo clinic, as the run command prints it.
struct DemoUser {
  QString role;
  QString username;
  QString password;
  QString displayName;
};

// The demo clinic of a local backend that the run command starts: an owner,
// a dentist, an assistant who sees only that dentist's patients, a
// receptionist and about fifty patients with Persian and Latin names.
//
// The passwords are drawn at random on the first start and kept in
// "demo_users.json" in the backend's data folder (readable by its user only),
// so that every later start can print them again. The backend listens on the
// loopback address only; these accounts reach nothing else.
class DemoClinic {
 public:
  static inline const QString kUsersFile = QStringLiteral("demo_users.json");
  static constexpr int kPatientCount = 50;

  // Seeds the clinic into an empty backend and writes the users file.
  static QList<DemoUser> seed(BackendStandIn& backend, const QString& dataDir);
  // The users of an earlier seed; nothing when the file is missing or unreadable.
  static std::optional<QList<DemoUser>> load(const QString& dataDir);
};

}  // namespace qiv::local_backend
