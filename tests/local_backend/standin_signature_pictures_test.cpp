// A signature's picture is its own signing's, over HTTP as a desk sends it:
// the picture of a signed consent, a completed intake and a completed clinic
// form is set once, by the session whose write signed the row, to the address
// this server answered for an object of the clinic that session uploaded and
// no other row names, spelled to the character. Every other member, session,
// value and spelling is refused on every verb, and the signer's own picture
// is still taken after each refusal.

#include "support/backend/backend_fixture.h"
#include "support/backend/raw_http.h"
#include "support/qstring_printer.h"

#include <QUuid>
#include <map>

namespace qiv::test {
namespace {

constexpr const char* kMergePicture = "resolution=merge-duplicates";
const char* const kPictureLater = "2025-01-02T08:00:00.000Z";

// One kind of record a patient signs, and the member who signs it here.
struct PictureRecord {
  const char* table;
  char signer;
  Json draft;    // its content before the signing
  Json signing;  // what the signing writes
};

const PictureRecord kPictureRecords[] = {
    {"consents", 'd', Json{{"status", "draft"}, {"title", "Extraction consent"}, {"body", "Removal of tooth 38."}},
     Json{{"status", "signed"}, {"signed_at", "2025-01-01T09:00:00.000Z"}, {"signer_name", "Sara Zand"}}},
    {"intake_forms", 'r', Json{{"status", "draft"}, {"allergies", "Penicillin"}},
     Json{{"status", "completed"}, {"signed_at", "2025-01-01T09:00:00.000Z"}, {"signer_name", "Sara Zand"}}},
    {"form_submissions", 'a', Json{{"status", "draft"}, {"template_id", "tpl-sedation"}, {"answers_json", "{}"}},
     Json{{"status", "completed"}, {"signed_at", "2025-01-01T09:00:00.000Z"}, {"signer_name", "Sara Zand"}}},
};

// How a write names the picture.
enum class PictureVerb { patch, upsertWhole, namedColumns };
const PictureVerb kPictureVerbs[] = {PictureVerb::patch, PictureVerb::upsertWhole, PictureVerb::namedColumns};
const char* pictureVerbName(PictureVerb v) {
  switch (v) {
    case PictureVerb::patch: return "PATCH";
    case PictureVerb::upsertWhole: return "whole upsert";
    case PictureVerb::namedColumns: return "named columns";
  }
  return "";
}

// The value a write gives the picture.
enum class PictureSpelling {
  own,            // the signing session's own upload, as answered
  anotherRows,    // the picture another row its signer signed already shows
  anotherClinic,  // an object of another clinic's storage
  outside,        // an address of another host
  spaced,         // its own link, with a space on each side
  otherCase,      // its own link, its object's name in capitals
  otherSession,   // an upload of the signer's other session
  secondSet,      // another own upload, over the one it already shows
  sameAgain,      // the very link it already shows (a lost answer sent again)
};
const PictureSpelling kPictureSpellings[] = {
    PictureSpelling::own,          PictureSpelling::anotherRows, PictureSpelling::anotherClinic,
    PictureSpelling::outside,      PictureSpelling::spaced,      PictureSpelling::otherCase,
    PictureSpelling::otherSession, PictureSpelling::secondSet,   PictureSpelling::sameAgain};
const char* pictureSpellingName(PictureSpelling s) {
  switch (s) {
    case PictureSpelling::own: return "its own picture";
    case PictureSpelling::anotherRows: return "another signed record's picture";
    case PictureSpelling::anotherClinic: return "another clinic's object";
    case PictureSpelling::outside: return "an outside address";
    case PictureSpelling::spaced: return "its own link with spaces";
    case PictureSpelling::otherCase: return "its own link in another case";
    case PictureSpelling::otherSession: return "the signer's other session's upload";
    case PictureSpelling::secondSet: return "a second picture after the first";
    case PictureSpelling::sameAgain: return "its own link again";
  }
  return "";
}

// The members who write: the clinic's roles, the signer's second session
// ('s'), a lab seat and another clinic's owner.
struct PictureWriter {
  char letter;
  const char* name;
};
const PictureWriter kPictureWriters[] = {{'o', "the owner"},
                                         {'d', "the dentist"},
                                         {'a', "the assistant"},
                                         {'r', "the receptionist"},
                                         {'s', "the signer's other session"},
                                         {'l', "a lab seat"},
                                         {'x', "another clinic's owner"}};

class StandInSignaturePicturesTest : public BackendFixture {
 protected:
  void SetUp() override {
    BackendFixture::SetUp();
    members_['o'] = owner_;
    members_['d'] = standIn_->addMember(owner_.clinicId, QStringLiteral("dentist@clinic.test"),
                                        QStringLiteral("dentist-pass-1"), QStringLiteral("dentist"));
    members_['a'] = standIn_->addMember(owner_.clinicId, QStringLiteral("assistant@clinic.test"),
                                        QStringLiteral("assistant-pass-1"), QStringLiteral("assistant"));
    members_['r'] = standIn_->addMember(owner_.clinicId, QStringLiteral("desk@clinic.test"),
                                        QStringLiteral("desk-pass-1"), QStringLiteral("receptionist"));
    members_['l'] = standIn_->addMember(owner_.clinicId, QStringLiteral("lab@clinic.test"),
                                        QStringLiteral("lab-pass-1"), QStringLiteral("lab"));
    members_['x'] = standIn_->seedClinic(QStringLiteral("Cedar Dental"), QStringLiteral("owner@cedar.test"),
                                         QStringLiteral("cedar-pass-1"));
    for (const auto& [letter, member] : members_) tokens_[letter] = tokenOf(member);
    standIn_->putRow(QStringLiteral("patients"), Json{{"id", "pa1"},
                                                      {"clinic_id", owner_.clinicId},
                                                      {"first_name", "Sara"},
                                                      {"last_name", "Zand"},
                                                      {"updated_at", "2025-01-01T08:00:00.000Z"},
                                                      {"deleted", false}});
  }

  RawHttpAnswer send(const QByteArray& method, const QByteArray& target, const QByteArray& body, const QString& bearer,
                     const QByteArray& prefer = {}, const QByteArray& type = "application/json") {
    QByteArray out = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + standIn_->anonKey().toUtf8() +
                     "\r\nContent-Type: " + type + "\r\n";
    if (!bearer.isEmpty()) out += "Authorization: Bearer " + bearer.toUtf8() + "\r\n";
    if (!prefer.isEmpty()) out += "Prefer: " + prefer + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    RawHttpConnection connection(standIn_->port());
    return connection.exchange(out);
  }
  RawHttpAnswer post(const QByteArray& target, const Json& body, const QString& bearer, const QByteArray& prefer = {}) {
    return send("POST", target, toJsonText(body).toUtf8(), bearer, prefer);
  }
  QString tokenOf(const BackendStandIn::Account& a) {
    const RawHttpAnswer answer =
        post("/auth/v1/token?grant_type=password", Json{{"email", a.email}, {"password", a.password}}, {});
    EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
    return jsonString(Json::parse(answer.body.toStdString(), nullptr, false), "access_token");
  }

  // A signature picture the session uploads as the app's storage client
  // does: a new name, an address signed for it, one PUT; the address the
  // server answered for the object.
  QString uploaded(const QString& token, const QString& type = QStringLiteral("image/png")) {
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".png");
    const RawHttpAnswer signedPut =
        post("/functions/v1/generate-r2-upload-url",
             Json{{"filename", name}, {"contentType", type}, {"size", 4}, {"purpose", "record"}}, token);
    EXPECT_EQ(signedPut.status, 200) << signedPut.body.toStdString();
    const Json addresses = Json::parse(signedPut.body.toStdString(), nullptr, false);
    const QUrl upload(jsonString(addresses, "uploadUrl"));
    const RawHttpAnswer put =
        send("PUT", upload.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority), "\x89PNG", {}, {}, type.toUtf8());
    EXPECT_EQ(put.status, 200) << put.body.toStdString();
    return jsonString(addresses, "publicUrl");
  }

  QString idFor(const PictureRecord& kind) {
    return QString::fromLatin1(kind.table) + QStringLiteral("-") + QString::number(++rows_);
  }
  Json draftRow(const PictureRecord& kind, const QString& id) const {
    Json row = kind.draft;
    row["id"] = id;
    row["clinic_id"] = owner_.clinicId;
    row["patient_id"] = "pa1";
    row["updated_at"] = "2025-01-01T08:00:00.000Z";
    row["deleted"] = false;
    return row;
  }
  // The row as its signer's desk signs it, over what it holds.
  RawHttpAnswer signWith(const PictureRecord& kind, const QString& id, const QString& token,
                         const std::optional<QString>& picture = std::nullopt,
                         const QByteArray& prefer = kMergePicture) {
    Json row = standIn_->row(QString::fromLatin1(kind.table), id).value_or(draftRow(kind, id));
    row.update(kind.signing);
    row["signature_url"] = picture ? Json(*picture) : Json();
    row["updated_at"] = "2025-01-01T09:00:00.000Z";
    return post("/rest/v1/" + QByteArray(kind.table), row, token, prefer);
  }
  // A new row of the kind, signed by its signer's session.
  QString signedRow(const PictureRecord& kind) {
    const QString id = idFor(kind);
    standIn_->putRow(QString::fromLatin1(kind.table), draftRow(kind, id));
    const RawHttpAnswer signing = signWith(kind, id, tokens_[kind.signer]);
    EXPECT_EQ(signing.status, 201) << signing.body.toStdString();
    return id;
  }

  // The write of the picture by the verb.
  RawHttpAnswer write(const PictureRecord& kind, const QString& id, PictureVerb verb, const QString& picture,
                      const QString& token) {
    const QByteArray table(kind.table);
    if (verb == PictureVerb::patch)
      return send("PATCH", "/rest/v1/" + table + "?id=eq." + id.toUtf8(),
                  toJsonText(Json{{"signature_url", picture}, {"updated_at", kPictureLater}}).toUtf8(), token);
    Json row = standIn_->row(QString::fromLatin1(kind.table), id).value_or(Json::object());
    const Json held = row.value("signature_url", Json());
    row["signature_url"] = picture;
    // A whole row goes up as its desk read it, with the stamp the server
    // gave it: a whole row stamped before the stored one is stale whatever it carries.
    if (verb != PictureVerb::upsertWhole) row["updated_at"] = kPictureLater;
    if (verb == PictureVerb::namedColumns) {
      row["changed_columns"] = Json::array({"signature_url"});
      row["changed_from"] = Json{{"signature_url", held}};
    }
    return post("/rest/v1/" + table, row, token, kMergePicture);
  }

  Json pictureOn(const PictureRecord& kind, const QString& id) const {
    const auto row = standIn_->row(QString::fromLatin1(kind.table), id);
    return row ? row->value("signature_url", Json()) : Json("(no row)");
  }

  static std::string codeOf(const RawHttpAnswer& answer) {
    return jsonString(Json::parse(answer.body.toStdString(), nullptr, false), "code").toStdString();
  }

  std::map<char, BackendStandIn::Account> members_;
  std::map<char, QString> tokens_;
  int rows_ = 0;
};

TEST_F(StandInSignaturePicturesTest, ASignedRowsPictureIsItsSigningSessionsOwnUploadOnEveryVerb) {
  // The signers' second sessions (the same members, signed in again).
  std::map<char, QString> otherSession;
  for (const PictureRecord& kind : kPictureRecords) otherSession[kind.signer] = tokenOf(members_[kind.signer]);
  const QString cedarObject = uploaded(tokens_['x']);
  for (const PictureRecord& kind : kPictureRecords) {
    const QString signer = tokens_[kind.signer];
    // Another row its signer signed, which shows its own picture already.
    const QString shown = signedRow(kind);
    const QString shownPicture = uploaded(signer);
    ASSERT_EQ(write(kind, shown, PictureVerb::patch, shownPicture, signer).status, 204);
    for (const PictureWriter& writer : kPictureWriters) {
      const QString token = writer.letter == 's' ? otherSession[kind.signer] : tokens_[writer.letter];
      const bool signingSession = writer.letter == kind.signer;
      const bool ofTheClinic = writer.letter != 'l' && writer.letter != 'x';
      for (const PictureVerb verb : kPictureVerbs) {
        for (const PictureSpelling spelling : kPictureSpellings) {
          SCOPED_TRACE(std::string(kind.table) + ": " + pictureSpellingName(spelling) + " by " + writer.name + ", " +
                       pictureVerbName(verb));
          const QString id = signedRow(kind);
          const QString own = uploaded(signer);
          std::optional<QString> held;
          if (spelling == PictureSpelling::secondSet || spelling == PictureSpelling::sameAgain) {
            ASSERT_EQ(write(kind, id, PictureVerb::patch, own, signer).status, 204);
            held = own;
          }
          const QString name = own.section(u'/', -1);
          QString picture;
          switch (spelling) {
            case PictureSpelling::own:
            case PictureSpelling::sameAgain: picture = own; break;
            case PictureSpelling::anotherRows: picture = shownPicture; break;
            case PictureSpelling::anotherClinic: picture = cedarObject; break;
            case PictureSpelling::outside: picture = QStringLiteral("https://pictures.example.test/") + name; break;
            case PictureSpelling::spaced: picture = QStringLiteral(" ") + own + QStringLiteral(" "); break;
            case PictureSpelling::otherCase: picture = own.chopped(name.size()) + name.toUpper(); break;
            case PictureSpelling::otherSession: picture = uploaded(otherSession[kind.signer]); break;
            case PictureSpelling::secondSet: picture = uploaded(signer); break;
          }
          const RawHttpAnswer answer = write(kind, id, verb, picture, token);
          // The very link it shows changes nothing, whoever of the clinic sends it again.
          const bool taken = (signingSession && spelling == PictureSpelling::own) ||
                             (ofTheClinic && spelling == PictureSpelling::sameAgain);
          if (taken) {
            EXPECT_LT(answer.status, 300) << answer.body.toStdString();
            EXPECT_EQ(pictureOn(kind, id), Json(own)) << answer.body.toStdString();
            continue;
          }
          EXPECT_EQ(pictureOn(kind, id), held ? Json(*held) : Json()) << answer.body.toStdString();
          if (signingSession) {
            EXPECT_EQ(answer.status, 400) << answer.body.toStdString();
            EXPECT_EQ(codeOf(answer), "23514") << answer.body.toStdString();
          } else if (ofTheClinic) {
            EXPECT_TRUE(answer.status == 400 || answer.status == 403) << answer.status << answer.body.toStdString();
          } else {
            // A seat that sees none of these rows: a filter finds none to write.
            EXPECT_TRUE(answer.status >= 400 || (verb == PictureVerb::patch && answer.status == 204))
                << answer.status << answer.body.toStdString();
          }
          // The signer's own picture is taken after the refusal, or stays the one it shows.
          const RawHttpAnswer ownAfter = write(kind, id, PictureVerb::patch, own, signer);
          EXPECT_EQ(ownAfter.status, 204) << ownAfter.body.toStdString();
          EXPECT_EQ(pictureOn(kind, id), Json(own));
        }
      }
    }
    EXPECT_EQ(pictureOn(kind, shown), Json(shownPicture)) << "the other row keeps its own picture";
  }
}

// A row written signed with its picture in one insert is its writer's
// signing: the picture is the writer's session's own upload, nothing else.
TEST_F(StandInSignaturePicturesTest, ARowInsertedSignedTakesOnlyItsWritersOwnUpload) {
  const QString cedarObject = uploaded(tokens_['x']);
  for (const PictureRecord& kind : kPictureRecords) {
    for (const char letter : {'o', 'd', 'a', 'r'}) {
      const QString token = tokens_[letter];
      const QString someoneElses = uploaded(tokens_[letter == 'o' ? 'd' : 'o']);
      const QString own = uploaded(token);
      const QString name = own.section(u'/', -1);
      const struct {
        const char* what;
        QString picture;
        bool taken;
      } cases[] = {
          {"another member's upload", someoneElses, false},
          {"another clinic's object", cedarObject, false},
          {"an outside address", QStringLiteral("https://pictures.example.test/") + name, false},
          {"its own link with spaces", QStringLiteral(" ") + own + QStringLiteral(" "), false},
          {"its own link in another case", own.chopped(name.size()) + name.toUpper(), false},
          {"its own upload of a document", uploaded(token, QStringLiteral("application/pdf")), false},
          {"its own upload", own, true},
      };
      for (const auto& c : cases) {
        SCOPED_TRACE(std::string(kind.table) + ": " + c.what + " by " + letter);
        const QString id = idFor(kind);
        const RawHttpAnswer answer = signWith(kind, id, token, c.picture, {});
        EXPECT_EQ(answer.status, c.taken ? 201 : 400) << answer.body.toStdString();
        EXPECT_EQ(pictureOn(kind, id), c.taken ? Json(own) : Json("(no row)"));
      }
    }
  }
}

// The picture goes up under the session that signed; once that session has
// ended (its member signed out before the upload went), the member's next
// session links the picture its desk still holds, and no other member does.
TEST_F(StandInSignaturePicturesTest, ASigningsEndedSessionHandsItsPictureToItsMembersNextSession) {
  for (const PictureRecord& kind : kPictureRecords) {
    SCOPED_TRACE(kind.table);
    const BackendStandIn::Account& signer = members_[kind.signer];
    const QString signing = tokenOf(signer);
    const QString id = idFor(kind);
    standIn_->putRow(QString::fromLatin1(kind.table), draftRow(kind, id));
    ASSERT_EQ(signWith(kind, id, signing).status, 201);
    const QString later = tokenOf(signer);
    const QString early = uploaded(later);
    EXPECT_EQ(write(kind, id, PictureVerb::namedColumns, early, later).status, 403)
        << "the signing's session still lives";
    ASSERT_EQ(post("/auth/v1/logout?scope=local", Json::object(), signing).status, 204);
    const QString desk = tokens_[kind.signer == 'r' ? 'o' : 'r'];
    EXPECT_EQ(write(kind, id, PictureVerb::namedColumns, uploaded(desk), desk).status, 403);
    EXPECT_EQ(pictureOn(kind, id), Json());
    const QString picture = uploaded(later);
    const RawHttpAnswer linked = write(kind, id, PictureVerb::namedColumns, picture, later);
    EXPECT_EQ(linked.status, 201) << linked.body.toStdString();
    EXPECT_EQ(pictureOn(kind, id), Json(picture));
  }
}

}  // namespace
}  // namespace qiv::test
