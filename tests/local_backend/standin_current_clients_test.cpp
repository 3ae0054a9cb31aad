// The local backend spoken to as the hosted service's official clients speak
// today: single-row reads and writes asking for an object, and realtime in
// both protocol versions (2.0.0 array frames, 1.0.0 object frames), with
// each delivery checked against the socket's token and membership.

#include "backend/backend_client.h"
#include "support/backend/backend_fixture.h"
#include "support/backend/raw_http.h"
#include "support/qstring_printer.h"

#include <QWebSocket>
#include <functional>

namespace qiv::test {
namespace {

// Checks the local backend's answers with hand-built HTTP requests and WebSocket text, so that
// exact statuses, headers and frame shapes are what gets judged. The realtime fixture further down
// inherits the token, header and row helpers from here and runs its tests once for each protocol
// version. A realtime test opens a RawRealtime, joins a topic, changes a row through `standIn_`
// and reads the frames that follow. Received frames queue in arrival order and are taken one by
// one, so a test has to read what it provoked before it joins again or calls heartbeat(), which
// both take the next frame as their reply.
class StandInCurrentClientsTest : public BackendFixture {
 protected:
  QByteArray tokenOf(const BackendStandIn::Account& account) {
    // The session is dereferenced straight away, so the account has to be one that can sign in.
    return signedInClient(account).auth().currentSession()->accessToken.toUtf8();
  }
  // The headers a current client library sends with a table request.
  QByteArray clientHeaders(const QByteArray& token) const {
    // Ends after the last header's line break without the blank line that closes a head: callers
    // append further headers and then the closing "\r\n" themselves.
    return "Host: 127.0.0.1\r\napikey: " + standIn_->anonKey().toUtf8() + "\r\nAuthorization: Bearer " + token +
           "\r\nX-Client-Info: supabase-js-node/2.49.4\r\nAccept-Profile: public\r\n";
  }
  // The id doubles as the full name, and the clinic is the owner's, so a row made here belongs to
  // the clinic whose channel the realtime tests join.
  Json patient(const QString& id) const {
    return Json{{"id", id}, {"clinic_id", owner_.clinicId}, {"full_name", id}, {"updated_at", "2024-05-01T08:00:00Z"}};
  }
};

TEST_F(StandInCurrentClientsTest, ASingleRowIsAnsweredAsAnObjectAndAnyOtherCountIsRefused) {
  // These two rows are what the reads below count. The cases run in table order, and "two rows"
  // has to come before p3 is written, or its refusal would report 3.
  standIn_->putRows(QStringLiteral("patients"), {patient(QStringLiteral("p1")), patient(QStringLiteral("p2"))});
  const QByteArray token = tokenOf(owner_);
  const QByteArray single = "Accept: application/vnd.pgrst.object+json\r\n";
  struct Case {
    const char* name;
    QByteArray request;
    int status;
    const char* id;  // of the object answered
    int rows;        // of the refusal's details
  };
  // `query` is pasted in unescaped, so it must already be fit for a URL. `single` ends its own
  // line, and the last "\r\n" closes the head.
  const auto get = [&](const QByteArray& query) {
    return "GET /rest/v1/patients?select=*&" + query + " HTTP/1.1\r\n" + clientHeaders(token) + single + "\r\n";
  };
  // Takes one row as an object or several as an array. The body is serialised first because
  // Content-Length counts its UTF-8 bytes. "return=representation" asks for the written row back,
  // which gives the success case an id to compare.
  const auto insert = [&](const Json& rows) {
    const QByteArray body = QByteArray::fromStdString(rows.dump());
    return "POST /rest/v1/patients?select=* HTTP/1.1\r\n" + clientHeaders(token) + single +
           "Content-Profile: public\r\nContent-Type: application/json\r\nPrefer: return=representation\r\n" +
           "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
  };
  const Case cases[] = {
      {"one row", get("id=eq.p1"), 200, "p1", 0},
      {"no row", get("id=eq.nobody"), 406, "", 0},
      {"two rows", get("order=id.asc"), 406, "", 2},
      {"one row past the offset", get("order=id.asc&limit=1&offset=1"), 200, "p2", 0},
      {"one row written", insert(patient(QStringLiteral("p3"))), 201, "p3", 0},
      {"two rows written", insert(Json::array({patient(QStringLiteral("p4")), patient(QStringLiteral("p5"))})), 406, "",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawHttpConnection connection(standIn_->port());
    const RawHttpAnswer answer = connection.exchange(c.request);
    // Stops at the first wrong status, since the branch below picks its checks by the expected
    // status, not the received one.
    ASSERT_EQ(answer.status, c.status);
    const Json body = jsonObjectOrEmpty(QString::fromUtf8(answer.body));
    if (c.status < 300) {
      // Compares the beginning only, so a parameter such as a charset may follow the media type.
      EXPECT_TRUE(answer.headers.value("content-type").startsWith("application/vnd.pgrst.object+json"));
      EXPECT_EQ(jsonString(body, "id"), QString::fromUtf8(c.id));
    } else {
      EXPECT_EQ(jsonString(body, "code"), QStringLiteral("PGRST116"));
      // The count separates the two kinds of refusal: id=eq.nobody must say 0 rows, while the
      // unfiltered read of p1 and p2, like the insert of p4 and p5, must say 2.
      EXPECT_EQ(jsonString(body, "details"), QStringLiteral("The result contains %1 rows").arg(c.rows));
    }
  }
  // A refused write wrote nothing.
  EXPECT_FALSE(standIn_->row(QStringLiteral("patients"), QStringLiteral("p4")));
  // The counterpart to the check on p4: row() does find a row written by this same route, so p4's
  // absence comes from the refusal and not from the lookup.
  EXPECT_TRUE(standIn_->row(QStringLiteral("patients"), QStringLiteral("p3")));
}

// One realtime connection with raw frames in the version it asked for.
class RawRealtime {
 public:
  RawRealtime(const BackendStandIn& standIn, QString vsn) : vsn_(std::move(vsn)) {
    // Connected before open(), so that no early frame is missed. The slot runs as Qt delivers
    // events, which means `received_` grows while a wait is running.
    QObject::connect(&socket_, &QWebSocket::textMessageReceived,
                     [this](const QString& text) { received_.append(text); });
    // The port is filled in first; the key and version then go in through one two-argument arg()
    // call, so a percent sign in the key can't be mistaken for a placeholder. `vsn_` is used
    // because the parameter has been moved from.
    socket_.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/realtime/v1/websocket?apikey=%2&log_level=info&vsn=%3")
                          .arg(standIn.port())
                          .arg(standIn.anonKey(), vsn_)));
    // A constructor can't return a failure, so the outcome is kept for opened(), which tests
    // assert before they send anything.
    opened_ = waitUntil([this] { return socket_.state() == QAbstractSocket::ConnectedState; });
  }
  bool opened() const { return opened_; }

  // The fields stand in the order of a 2.0.0 array, and the braces in send() calls and in next()
  // rely on that order. The refs are Json rather than text because they can be null, as a
  // heartbeat's join ref is.
  struct Frame {
    Json joinRef, ref;
    QString topic, event;
    Json payload;
  };
  void send(const Frame& f) {
    // heartbeat(1) goes out as [null,"1","phoenix","heartbeat",{}] in 2.0.0, and as an object with
    // the same five values under their names otherwise.
    const Json frame = vsn_ == u"2.0.0" ? Json::array({f.joinRef, f.ref, f.topic, f.event, f.payload})
                                        : Json{{"topic", f.topic},
                                               {"event", f.event},
                                               {"payload", f.payload},
                                               {"ref", f.ref},
                                               {"join_ref", f.joinRef}};
    socket_.sendTextMessage(toJsonText(frame));
  }
  // The next frame the server sent; its shape must be the version's.
  std::optional<Frame> next() {
    // An empty result means either that the wait ran out or that the frame had the wrong shape. A
    // misshapen frame has been taken off the queue by then, and text that doesn't parse becomes
    // null, which fails the shape check of both versions.
    if (!waitUntil([this] { return !received_.isEmpty(); })) return std::nullopt;
    const Json json = tryParseJson(received_.takeFirst()).value_or(Json());
    if (vsn_ == u"2.0.0") {
      if (!json.is_array() || json.size() != 5) return std::nullopt;
      return Frame{json[0], json[1], jsonText(json[2]), jsonText(json[3]), json[4]};
    }
    if (!json.is_object()) return std::nullopt;
    // A missing ref or payload reads as null instead of throwing, so the caller's comparison
    // decides whether it mattered.
    return Frame{json.value("join_ref", Json()), json.value("ref", Json()), jsonString(json, "topic"),
                 jsonString(json, "event"), json.value("payload", Json())};
  }
  // The next frame that is not `skipped` (a stream's other events).
  std::optional<Frame> nextExcept(const QString& skipped) {
    // Skipped frames are dropped for good. The loop ends on a different event or once next() gives
    // up, and each skipped frame starts a new wait.
    for (;;) {
      auto frame = next();
      if (!frame || frame->event != skipped) return frame;
    }
  }
  // A heartbeat's answer: every frame sent before it has arrived by then.
  bool heartbeat(int ref) {
    // Belongs to no channel, hence the null join ref, and works before any join. Exactly one frame
    // is read as the reply, so a frame still unread makes this false; tests use that to show that
    // nothing else was sent.
    send({Json(), QString::number(ref), QStringLiteral("phoenix"), QStringLiteral("heartbeat"), Json::object()});
    const auto reply = next();
    return reply && reply->topic == u"phoenix" && reply->event == u"phx_reply" &&
           reply->ref == Json(QString::number(ref)) && jsonString(reply->payload, "status") == u"ok";
  }
  bool nothingPending() const { return received_.isEmpty(); }

 private:
  QString vsn_;
  QWebSocket socket_;
  QStringList received_;
  bool opened_ = false;
};

// GetParam() is the protocol version. The single-row test of the base class isn't repeated here,
// since googletest ties a test to the fixture it names.
class StandInRealtimeVersionTest : public StandInCurrentClientsTest, public ::testing::WithParamInterface<const char*> {
 protected:
  // The join a current client sends: config with broadcast, presence,
  // table streams and the private flag, and the access token.
  static Json joinPayload(const QByteArray& token, bool isPrivate, const Json& changes = Json::array()) {
    // The user's token travels in the join, while the socket's URL carries just the project key,
    // so a test chooses per channel whose rights apply. Without `changes` the join asks for no
    // table streams.
    return Json{{"config",
                 {{"broadcast", {{"ack", false}, {"self", false}}},
                  {"presence", {{"key", ""}, {"enabled", false}}},
                  {"postgres_changes", changes},
                  {"private", isPrivate}}},
                {"access_token", QString::fromUtf8(token)}};
  }
  QString clinicTopic() const { return QStringLiteral("realtime:clinic:") + owner_.clinicId; }
  // Joins and checks the reply; the join's ref.
  bool join(RawRealtime& socket, const QString& topic, const Json& payload, const QString& ref,
            Json* response = nullptr) {
    // `ref` serves as join ref and message ref at once, so a later phx_close can be matched to
    // this join. The very next frame must be the reply.
    socket.send({Json(ref), Json(ref), topic, QStringLiteral("phx_join"), payload});
    const auto reply = socket.next();
    if (!reply || reply->event != u"phx_reply" || reply->topic != topic || reply->ref != Json(ref)) return false;
    // Comparing with a std::string compares the characters; two const char pointers would compare
    // addresses. The object version's reply isn't held to a join ref here.
    if (GetParam() == std::string("2.0.0") && reply->joinRef != Json(ref)) return false;
    // Filled before the status is judged, so a refused join hands its response over too.
    if (response) *response = reply->payload.value("response", Json());
    return jsonString(reply->payload, "status") == u"ok";
  }
};

TEST_P(StandInRealtimeVersionTest, ThePrivateClinicChannelBroadcastsEveryRowChange) {
  RawRealtime socket(*standIn_, QString::fromUtf8(GetParam()));
  ASSERT_TRUE(socket.opened());
  const QByteArray token = tokenOf(owner_);
  ASSERT_TRUE(socket.heartbeat(1));
  // Not private: refused, as the clinic's channel admits its members only through the private path.
  EXPECT_FALSE(join(socket, clinicTopic(), joinPayload(token, false), QStringLiteral("2")));
  ASSERT_TRUE(join(socket, clinicTopic(), joinPayload(token, true), QStringLiteral("3")));

  standIn_->putRow(QStringLiteral("patients"), patient(QStringLiteral("p1")));
  const auto frame = socket.next();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->topic, clinicTopic());
  EXPECT_EQ(frame->event, QStringLiteral("broadcast"));
  EXPECT_EQ(jsonString(frame->payload, "type"), QStringLiteral("broadcast"));
  // Two events are nested here: the frame's own is "broadcast", and the one in its payload names
  // the row's change. The table and record lie one payload deeper.
  EXPECT_EQ(jsonString(frame->payload, "event"), QStringLiteral("INSERT"));
  EXPECT_EQ(jsonString(frame->payload["payload"], "table"), QStringLiteral("patients"));
  EXPECT_EQ(jsonString(frame->payload["payload"]["record"], "id"), QStringLiteral("p1"));

  // Carries join ref "3", that of the join that succeeded, and a message ref of its own.
  socket.send({Json("3"), Json("4"), clinicTopic(), QStringLiteral("phx_leave"), Json::object()});
  const auto left = socket.next();
  ASSERT_TRUE(left);
  EXPECT_EQ(left->event, QStringLiteral("phx_reply"));
  standIn_->putRow(QStringLiteral("patients"), patient(QStringLiteral("p2")));
  // p2 changed after the leave. Had it still been broadcast, that frame would be read in place of
  // the heartbeat's reply and this would fail.
  EXPECT_TRUE(socket.heartbeat(5));
}

TEST_P(StandInRealtimeVersionTest, TableStreamsAreNumberedAndDelivered) {
  RawRealtime socket(*standIn_, QString::fromUtf8(GetParam()));
  ASSERT_TRUE(socket.opened());
  // One stream for any kind of change to the table, so the reply must list exactly one entry.
  const Json changes = Json::array({Json{{"event", "*"}, {"schema", "public"}, {"table", "patients"}}});
  Json response;
  ASSERT_TRUE(join(socket, QStringLiteral("realtime:db-changes-7"), joinPayload(tokenOf(owner_), false, changes),
                   QStringLiteral("1"), &response));
  ASSERT_EQ(response["postgres_changes"].size(), 1u);
  // The server picks the number, so it is kept as the Json received and compared with the
  // delivery's `ids` below, whatever its value.
  const Json id = response["postgres_changes"][0]["id"];
  EXPECT_EQ(jsonString(response["postgres_changes"][0], "table"), QStringLiteral("patients"));

  standIn_->putRow(QStringLiteral("patients"), patient(QStringLiteral("p1")));
  const auto frame = socket.next();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->event, QStringLiteral("postgres_changes"));
  EXPECT_EQ(frame->payload["ids"], Json::array({id}));
  EXPECT_EQ(jsonString(frame->payload["data"], "type"), QStringLiteral("INSERT"));
  EXPECT_EQ(jsonString(frame->payload["data"]["record"], "id"), QStringLiteral("p1"));
}

TEST_P(StandInRealtimeVersionTest, AnEndedMembershipOrAnExpiredTokenClosesTheChannel) {
  const auto reception = standIn_->addMember(owner_.clinicId, QStringLiteral("desk@clinic.test"),
                                             QStringLiteral("desk-pass-1"), QStringLiteral("receptionist"));
  // Two sockets on one topic let the same change be judged twice: it must close the removed
  // member's channel and still reach the owner's.
  RawRealtime removed(*standIn_, QString::fromUtf8(GetParam()));
  RawRealtime expiring(*standIn_, QString::fromUtf8(GetParam()));
  ASSERT_TRUE(removed.opened() && expiring.opened());
  ASSERT_TRUE(join(removed, clinicTopic(), joinPayload(tokenOf(reception), true), QStringLiteral("1")));
  ASSERT_TRUE(join(expiring, clinicTopic(), joinPayload(tokenOf(owner_), true), QStringLiteral("9")));

  // The receptionist leaves the clinic: the next change closes their channel instead.
  Json member = *standIn_->row(QStringLiteral("clinic_members"), reception.memberId);
  // The stored row is put back whole with just this flag changed, so its other fields stay as they
  // were.
  member["deleted"] = true;
  standIn_->putRow(QStringLiteral("clinic_members"), member);
  const auto closed = removed.next();
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->event, QStringLiteral("phx_close"));
  EXPECT_EQ(closed->topic, clinicTopic());
  EXPECT_EQ(closed->joinRef, Json("1"));
  standIn_->putRow(QStringLiteral("patients"), patient(QStringLiteral("p1")));
  // The reply also shows that the channel alone was closed: the socket under it still answers.
  EXPECT_TRUE(removed.heartbeat(2));  // and nothing else came before its answer

  // The owner still gets both changes; then the owner's token runs out on the server's clock.
  EXPECT_EQ(jsonString(expiring.next()->payload["payload"], "table"), QStringLiteral("clinic_members"));
  // Both broadcasts queued on this socket while the other was being read, and they come out in the
  // order of the writes.
  EXPECT_EQ(jsonString(expiring.next()->payload["payload"], "table"), QStringLiteral("patients"));
  // Moves the server 7200 seconds ahead instead of waiting. It comes after both broadcasts are
  // read, and the write of p2 then gives the server a delivery to check against the token:
  // phx_close must arrive where p2's broadcast would have.
  standIn_->setClockOffsetSeconds(2 * 3600);
  standIn_->putRow(QStringLiteral("patients"), patient(QStringLiteral("p2")));
  const auto expired = expiring.next();
  ASSERT_TRUE(expired);
  EXPECT_EQ(expired->event, QStringLiteral("phx_close"));
  EXPECT_EQ(expired->joinRef, Json("9"));
  EXPECT_TRUE(expiring.heartbeat(10));
}

// A session that ends (its member turned off or reset from Team, or signed
// out) is refused its next read, and its live channel closes at once, with
// no other change of the clinic to bring it: the desk learns now.
TEST_P(StandInRealtimeVersionTest, AnEndedSessionIsRefusedItsReadsAndItsChannelClosesAtOnce) {
  // The token decides who acts: the owner's for the two Team actions, the member's own for signing
  // out.
  const auto post = [&](const QByteArray& target, const Json& body, const QByteArray& token) {
    const QByteArray text = QByteArray::fromStdString(body.dump());
    RawHttpConnection connection(standIn_->port());
    return connection.exchange("POST " + target + " HTTP/1.1\r\n" + clientHeaders(token) +
                               "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(text.size()) +
                               "\r\n\r\n" + text);
  };
  const auto read = [&](const QByteArray& token) {
    RawHttpConnection connection(standIn_->port());
    return connection.exchange("GET /rest/v1/patients?select=id HTTP/1.1\r\n" + clientHeaders(token) + "\r\n").status;
  };
  const struct {
    const char* name;
    // Ends the member's session and returns the server's answer, so the loop can tell a failed
    // action from a session that outlived it.
    std::function<RawHttpAnswer(const BackendStandIn::Account&, const QByteArray&)> end;
  } roads[] = {
      {"turned off",
       [&](const BackendStandIn::Account& member, const QByteArray&) {
         return post("/functions/v1/manage-member", Json{{"action", "disable"}, {"member_id", member.memberId}},
                     tokenOf(owner_));
       }},
      {"reset from Team",
       [&](const BackendStandIn::Account& member, const QByteArray&) {
         return post("/functions/v1/admin-reset-member-password", Json{{"member_id", member.memberId}},
                     tokenOf(owner_));
       }},
      {"signed out",
       [&](const BackendStandIn::Account&, const QByteArray& token) {
         return post("/auth/v1/logout?scope=local", Json::object(), token);
       }},
  };
  int n = 0;
  for (const auto& road : roads) {
    SCOPED_TRACE(road.name);
    ++n;
    // Each road gets a new member, desk1 to desk3, because the one before has had its session
    // ended.
    const auto member = standIn_->addMember(owner_.clinicId, QStringLiteral("desk%1@clinic.test").arg(n),
                                            QStringLiteral("desk-pass-%1").arg(n), QStringLiteral("receptionist"));
    // Taken once, before the session ends, and used for the join and both reads: the test is about
    // this very token losing its force.
    const QByteArray token = tokenOf(member);
    RawRealtime socket(*standIn_, QString::fromUtf8(GetParam()));
    ASSERT_TRUE(socket.opened());
    ASSERT_TRUE(join(socket, clinicTopic(), joinPayload(token, true), QStringLiteral("1")));
    // Shows that the token worked beforehand, so the 401 below can be put down to the ending.
    ASSERT_EQ(read(token), 200);

    const RawHttpAnswer ended = road.end(member, token);
    ASSERT_LT(ended.status, 300) << ended.body.toStdString();
    EXPECT_EQ(read(token), 401) << "refused at once";
    // A broadcast of the road's own row may come first; then the channel closes.
    const auto closed = socket.nextExcept(QStringLiteral("broadcast"));
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->event, QStringLiteral("phx_close"));
    EXPECT_EQ(closed->topic, clinicTopic());
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, StandInRealtimeVersionTest, ::testing::Values("2.0.0", "1.0.0"),
                         [](const auto& info) { return info.param[0] == '2' ? "arrays" : "objects"; });

}  // namespace
}  // namespace qiv::test
