// What the stand-in keeps between runs: its state file, the maps kept one
// store value an entry, the sessions it prunes and the tables it imports.

#include "local_backend/backend_standin.h"

#include "local_backend/standin_client_json.h"
#include "local_backend/standin_clock.h"
#include "local_backend/standin_crash_reports.h"
#include "local_backend/standin_filters.h"
#include "local_backend/standin_impl.h"
#include "local_backend/standin_password_hash.h"
#include "local_backend/standin_update.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QLocale>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>
#include <QWebSocket>
#include <cmath>
#include <limits>
#include <utility>

namespace qiv::local_backend {

namespace {

Json toJsonStrings(const QStringList& list) {
  Json array = Json::array();
  for (const QString& s : list) array.push_back(s);
  return array;
}

// Anything but an array reads as an empty list.
QStringList fromJsonStrings(const Json& json) {
  QStringList list;
  if (json.is_array()) {
    for (const Json& s : json) list.append(jsonText(s));
  }
  return list;
}

}  // namespace

// Writes what fromJson reads back, so a key added or renamed here has to change there as well.
// Refresh tokens, codes, tickets, sessions, objects and messages are left out on purpose: they are
// not part of the state, and fromJson and moveOutOfState read them only from older stores.
Json BackendStandIn::Impl::toJson() const {
  Json json = Json::object();
  json["secret"] = QString::fromLatin1(secret);
  json["anon_key"] = anonKey;
  json["seq"] = seq;
  Json u = Json::array();
  // Saved as an array without the map's key; fromJson rebuilds the key from each user's id.
  for (const auto& [id, user] : users) {
    u.push_back(Json{{"id", user.id},
                     {"email", user.email},
                     {"password_hash", user.passwordHash},
                     {"salt", user.salt},
                     {"username", user.username},
                     {"mobile", user.mobile},
                     {"created_at", user.createdAt},
                     {"metadata", user.metadata},
                     {"confirmed", user.confirmed},
                     {"recovery", toJsonStrings(user.recoveryHashes)},
                     {"recovery_tries", user.recoveryTries},
                     {"recovery_tries_since", user.recoveryTriesSince}});
  }
  json["users"] = u;
  auto mapOf = [](const std::map<QString, Json>& m) {
    Json o = Json::object();
    for (const auto& [k, v] : m) o[k.toStdString()] = v;
    return o;
  };
  json["invites"] = mapOf(invites);
  json["team"] = team;
  Json off = Json::array();
  for (const QString& clinic : smsOffClinics) off.push_back(clinic);
  json["sms_off"] = off;
  return json;
}

// Replaces the containers it reads instead of merging into them. Sessions inside `team` are
// dropped here, so moveOutOfState has to be given the raw JSON, not the result of toJson.
void BackendStandIn::Impl::fromJson(const Json& json) {
  secret = jsonString(json, "secret").toLatin1();
  anonKey = jsonString(json, "anon_key");
  seq = jsonInt(json, "seq");
  users.clear();
  if (auto it = json.find("users"); it != json.end() && it->is_array()) {
    for (const Json& u : *it) {
      StandInUser user;
      user.id = jsonString(u, "id");
      user.email = jsonString(u, "email");
      user.passwordHash = jsonString(u, "password_hash");
      user.salt = jsonString(u, "salt");
      user.username = jsonString(u, "username");
      user.mobile = jsonString(u, "mobile");
      user.createdAt = jsonString(u, "created_at");
      user.metadata = u.value("metadata", Json::object());
      user.confirmed = jsonBool(u, "confirmed");
      user.recoveryHashes = fromJsonStrings(u.value("recovery", Json::array()));
      user.recoveryTries = int(jsonInt(u, "recovery_tries"));
      user.recoveryTriesSince = jsonInt(u, "recovery_tries_since");
      // Of two entries with the same id the later one wins.
      users[user.id] = user;
    }
  }
  // Clears the target before looking for the key, so a state without it leaves an empty map and
  // not the previous entries.
  auto readMap = [&](const char* key, std::map<QString, Json>& out) {
    out.clear();
    if (auto it = json.find(key); it != json.end() && it->is_object()) {
      for (auto e = it->begin(); e != it->end(); ++e) out[QString::fromStdString(e.key())] = e.value();
    }
  };
  // Refresh tokens of a store that kept them in the state, as they were handed out.
  refreshTokens.clear();
  // Such stores used the token itself as the key. Each is passed through refreshKey so that it is
  // filed in the same form as the map's other keys.
  if (auto it = json.find("refresh_tokens"); it != json.end() && it->is_object())
    for (auto e = it->begin(); e != it->end(); ++e)
      refreshTokens[refreshKey(QString::fromStdString(e.key()))] = e.value();
  readMap("invites", invites);
  team = json.value("team", Json::object());
  // Erasing by key throws on JSON that is not an object, so any other value is replaced before the
  // two erasures below.
  if (!team.is_object()) team = Json::object();
  // Kept as values of their own (moveOutOfState), not in the state.
  team.erase("sessions");
  team.erase("ended_sessions");
  smsOffClinics.clear();
  if (auto it = json.find("sms_off"); it != json.end() && it->is_array())
    for (const Json& clinic : *it)
      if (clinic.is_string()) smsOffClinics.insert(jsonText(clinic));
}

// Takes the state as it was read and puts each entry into the store under a key of its own. It is
// meant to run once per old state: a second pass would restart the times set to now and, since
// keepMessage numbers each message anew, keep the messages twice.
void BackendStandIn::Impl::moveOutOfState(const Json& state) {
  const Json oldTeam = state.value("team", Json::object());
  const qint64 now = nowSeconds();
  // Codes and tickets of a store that kept them in its state, each a value of its own.
  const auto moveEach = [&](const char* key, StandInKeptMap& to, auto&& keyOf) {
    if (const auto it = state.find(key); it != state.end() && it->is_object())
      for (auto e = it->begin(); e != it->end(); ++e) {
        // A bare code such as "1234" becomes an object with that code and the current time as
        // sent_at; an entry that is already an object keeps its own fields.
        Json entry = e.value();
        // A code of a store that kept only the code lives from this start on.
        if (!entry.is_object()) entry = Json{{"code", jsonText(entry)}, {"sent_at", now}};
        // The entry is an object by now, so erasing by key is valid. Counts of tries are not
        // carried over with the code.
        entry.erase("tries");
        entry.erase("tries_since");
        to.put(store, keyOf(QString::fromStdString(e.key())), std::move(entry));
      }
  };
  const auto same = [](const QString& k) { return k; };
  moveEach("email_codes", emailCodes, same);
  moveEach("sms_codes", smsCodes, same);
  // Tickets alone change their key on the way; the codes keep theirs.
  moveEach("tickets", tickets, [](const QString& ticket) { return ticketKey(ticket); });
  // An old entry held only the row's text. The time added as "at" is what pruneSessions measures
  // from, so a moved session counts as seen now instead of being pruned at once.
  if (const auto it = oldTeam.find("sessions"); it != oldTeam.end() && it->is_object())
    for (auto e = it->begin(); e != it->end(); ++e)
      deviceSessions.put(store, QString::fromStdString(e.key()), Json{{"row", jsonText(e.value())}, {"at", now}});
  // Only the session's id is used; the value stored is the current time as a bare number, the form
  // pruneSessions reads for ended sessions.
  if (const auto it = oldTeam.find("ended_sessions"); it != oldTeam.end() && it->is_object())
    for (auto e = it->begin(); e != it->end(); ++e) endedSessions.put(store, QString::fromStdString(e.key()), now);
  if (const auto it = state.find("objects"); it != state.end() && it->is_object())
    for (auto e = it->begin(); e != it->end(); ++e) keepObject(QString::fromStdString(e.key()), e.value());
  if (const auto it = state.find("messages"); it != state.end() && it->is_array())
    for (const Json& m : *it)
      if (m.is_object()) keepMessage(m);
}

// Both numbers are padded to 12 digits so that sorting the keys as text also sorts them by time;
// unpadded, 10 would come before 9. A message at second 1700000000 with serial 7 gets
// 001700000000-000000000007.
void BackendStandIn::Impl::keepMessage(const Json& message) {
  // Keys in the order the messages were sent: the second, then a count.
  const QString key = QStringLiteral("%1-%2")
                          .arg(jsonInt(message, "at"), 12, 10, QChar(u'0'))
                          .arg(++messageSerial, 12, 10, QChar(u'0'));
  messages.put(store, key, message);
}

// Rebuilds the memory copy from the store. The visitor gets keys with the prefix already cut off,
// which is why put and erase add it again. A value that does not parse is skipped but stays in the
// store.
void StandInKeptMap::load(StandInStore& store) {
  entries_.clear();
  store.eachValue(prefix_, [this](const QString& key, const QByteArray& value) {
    if (auto entry = tryParseJson(QString::fromUtf8(value))) entries_[key] = *entry;
  });
}

// The pointer leads into the map itself, so it must not be used after the entry is erased or the
// map is loaded again. Null means no such key.
const Json* StandInKeptMap::find(const QString& key) const {
  const auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : &it->second;
}

// Writes the store first: if that throws, memory still shows the old value. The text is also made
// before the value is moved from. With the store closed the entry lives in memory only.
void StandInKeptMap::put(StandInStore& store, const QString& key, Json value) {
  if (store.isOpen()) store.setValue(prefix_ + key, QByteArray::fromStdString(value.dump()));
  entries_[key] = std::move(value);
}

// The store is touched only when the key was in memory, so erasing an unknown key costs no write.
void StandInKeptMap::erase(StandInStore& store, const QString& key) {
  if (entries_.erase(key) != 0 && store.isOpen()) store.removeValue(prefix_ + key);
}

void StandInKeptMap::eraseIf(StandInStore& store, const std::function<bool(const QString&, const Json&)>& drop) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (!drop(it->first, it->second)) {
      ++it;
      continue;
    }
    // Done before the entry is erased, since the key is read through the iterator.
    if (store.isOpen()) store.removeValue(prefix_ + it->first);
    it = entries_.erase(it);
  }
}

// Forgets live and ended sessions once no token of theirs can still serve. A session's age runs
// from the later of two times: its own entry and the last sign of life among its refresh tokens.
void BackendStandIn::Impl::pruneSessions() {
  const qint64 now = nowSeconds();
  sessionsPrunedAt = now;
  // When each session was last handed a token: now while a refresh token of
  // it serves, else when its last one was used or revoked.
  QHash<QString, qint64> lastHanded;
  for (const auto& [key, entry] : refreshTokens) {
    // An unrevoked token counts as handed out now, which makes the age 0 and keeps its session. A
    // revoked one counts from its revocation, or from now when that time is absent, so a gap in
    // the data delays pruning.
    const qint64 at = jsonBool(entry, "revoked") ? jsonInt(entry, "revoked_at", now) : now;
    qint64& last = lastHanded[jsonString(entry, "session_id")];
    last = std::max(last, at);
  }
  // Past its access token's life (and a margin for clocks), nothing of the session serves.
  const qint64 serves = std::max<qint64>(q->tokenLifetime_, 0) + 300;
  const auto over = [&](const QString& session, qint64 since) {
    // A session without any refresh token gives 0 here, so its own time decides.
    return now - std::max(lastHanded.value(session, 0), since) > serves;
  };
  // Puts the removals from both maps into one commit instead of one for each value.
  StandInStore::Transaction transaction(store);
  deviceSessions.eraseIf(
      store, [&](const QString& session, const Json& entry) { return over(session, jsonInt(entry, "at")); });
  // An end time that is not a number is taken as now, which keeps the entry.
  endedSessions.eraseIf(store, [&](const QString& session, const Json& at) {
    return over(session, at.is_number() ? at.get<qint64>() : now);
  });
  transaction.commit();
}

// Replays the rows and tombstones of all tables in the order of their sequence numbers, each under
// its old number, so that a reader who remembers the last number it saw can go on from there.
void BackendStandIn::Impl::importTables(const Json& json) {
  if (!json.is_object()) return;
  std::vector<std::tuple<qint64, QString, Json, bool>> records;  // seq, table, row or tombstone's clinic, tombstone
  for (auto e = json.begin(); e != json.end(); ++e) {
    const QString table = QString::fromStdString(e.key());
    for (const Json& r : e.value().value("rows", Json::array()))
      records.emplace_back(jsonInt(r, "seq"), table, r.value("row", Json::object()), false);
    for (const Json& tomb : e.value().value("tombstones", Json::array()))
      records.emplace_back(jsonInt(tomb, "seq"), table,
                           Json{{"id", jsonString(tomb, "id")}, {"clinic_id", jsonString(tomb, "clinic_id")}}, true);
  }
  // The records were gathered table by table, while their numbers run across tables. Order counts
  // because a later write replaces an earlier one of the same table and id: with a row at 5 and
  // its tombstone at 9 the tombstone has to come last, or the row would return.
  std::sort(records.begin(), records.end(),
            [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
  // One transaction for the whole import: an exception on the way leaves the scope before commit,
  // and the rollback takes back all rows written so far.
  StandInStore::Transaction transaction(store);
  for (auto& [s, table, row, tombstone] : records) {
    const QString id = jsonText(row.value("id", Json()));
    // The time of removal is not known for these, so it is stored as null and removedAt finds
    // nothing for them.
    if (tombstone) store.putTombstone(table, id, s, jsonString(row, "clinic_id"), std::nullopt);
    else storeRow(table, row, s);
  }
  transaction.commit();
}

}  // namespace qiv::local_backend
