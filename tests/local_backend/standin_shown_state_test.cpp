// A removal of a consent over HTTP, as the app's backend client sends it,
// naming the status its page showed. Over a consent signed since, the server
// answers with the state refusal whatever the remover's role, so her desk
// takes the consent back as what another desk did; over the status it holds,
// a role that may not remove a signed consent is refused for her role.

#include "backend/backend_client.h"
#include "core/errors/backend_errors.h"
#include "support/backend/local_backend.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <memory>

namespace qiv::test {
namespace {

class StandInShownStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    backend_ = std::make_unique<BackendStandIn>(dir_.filePath(QStringLiteral("standin")));
    ASSERT_TRUE(backend_->start());
    owner_ = backend_->seedClinic(QStringLiteral("Lotus"), QStringLiteral("owner@lotus.test"),
                                  QStringLiteral("owner-pass-1"));
    reception_ = backend_->addMember(owner_.clinicId, QStringLiteral("desk@lotus.test"), QStringLiteral("desk-pass-1"),
                                     QStringLiteral("receptionist"));
    backend_->putRow(QStringLiteral("patients"), Json{{"id", "pa1"},
                                                      {"clinic_id", owner_.clinicId},
                                                      {"first_name", "Sara"},
                                                      {"last_name", "Karimi"},
                                                      {"deleted", false}});
  }
  std::unique_ptr<BackendClient> clientOf(const BackendStandIn::Account& member) {
    BackendConfig config;
    config.baseUrl = backend_->baseUrl();
    config.anonKey = backend_->anonKey();
    config.restTimeout = std::chrono::milliseconds(5000);
    config.authTimeout = std::chrono::milliseconds(5000);
    auto client = std::make_unique<BackendClient>(config, nullptr);
    runTask(client->auth().signInWithPassword(member.email, member.password));
    return client;
  }

  QTemporaryDir dir_;
  std::unique_ptr<BackendStandIn> backend_;
  BackendStandIn::Account owner_, reception_;
};

TEST_F(StandInShownStateTest, ARemovalOverAStatusMovedOnSinceIsRefusedForThatBeforeTheRole) {
  struct Case {
    const char* name;
    bool byOwner;
    const char* stored;  // the consent's status on the server
    Json shown;          // the status the removal names as its base (null: none)
    int status;          // 201 removed, else the refusal's
    const char* code;
  };
  const Case cases[] = {
      {"the receptionist, over a draft signed since", false, "signed", Json("draft"), 409, "PT409"},
      {"the receptionist, over the signed consent her page showed", false, "signed", Json("signed"), 403, "42501"},
      {"the receptionist, naming no status", false, "signed", Json(), 403, "42501"},
      {"the receptionist, over the draft it still is", false, "draft", Json("draft"), 201, ""},
      {"the owner, over a draft signed since", true, "signed", Json("draft"), 409, "PT409"},
      {"the owner, over the signed consent her page showed", true, "signed", Json("signed"), 201, ""},
  };
  const std::unique_ptr<BackendClient> owner = clientOf(owner_);
  const std::unique_ptr<BackendClient> reception = clientOf(reception_);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "c-" + std::to_string(++n);
    Json stored{{"id", id},
                {"clinic_id", owner_.clinicId},
                {"patient_id", "pa1"},
                {"type", "treatment"},
                {"title", "Extraction consent"},
                {"body", "Removal of tooth 38."},
                {"status", c.stored},
                {"deleted", false}};
    backend_->putRow(QStringLiteral("consents"), stored);
    Json removal = stored;
    removal["deleted"] = true;
    removal["changed_columns"] = Json::array({"deleted"});
    removal["changed_from"] = Json{{"deleted", false}};
    if (!c.shown.is_null()) removal["changed_from"]["status"] = c.shown;
    int status = 201;
    QString code, message;
    try {
      runTask((c.byOwner ? owner : reception)->rest().upsert(QStringLiteral("consents"), Json::array({removal})));
    } catch (const RestApiException& e) {
      status = e.status();
      code = e.code();
      message = e.message();
    }
    EXPECT_EQ(status, c.status) << message.toStdString();
    EXPECT_EQ(code, QString::fromLatin1(c.code));
    const std::optional<Json> there = backend_->row(QStringLiteral("consents"), QString::fromStdString(id));
    ASSERT_TRUE(there);
    EXPECT_EQ(there->value("deleted", Json()), Json(status == 201)) << there->dump();
    EXPECT_EQ(there->value("status", Json()), Json(c.stored)) << there->dump();
  }
}

}  // namespace
}  // namespace qiv::test
