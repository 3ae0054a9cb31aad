#pragma once

#include "backend/backend_client.h"
#include "core/security/secure_storage.h"
#include "support/backend/local_backend.h"
#include "support/backend/run_task.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <memory>

namespace qiv::test {

// A running stand-in with one seeded clinic, and clients of it with short
// limits so that time-outs are met in milliseconds (longer in slower builds,
// so that an answer on its way is not taken for a time-out).
class BackendFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    standIn_ = std::make_unique<BackendStandIn>(dir_.path() + QStringLiteral("/standin"));
    ASSERT_TRUE(standIn_->start());
    owner_ = standIn_->seedClinic(QStringLiteral("Lotus Dental"), QStringLiteral("owner@clinic.test"),
                                  QStringLiteral("owner-pass-1"), QStringLiteral("Dr Owner"));
  }
  void TearDown() override {
    clients_.clear();
    standIn_.reset();
  }

  BackendConfig config() const {
    BackendConfig c;
    c.baseUrl = standIn_->baseUrl();
    c.anonKey = standIn_->anonKey();
    c.restTimeout = safetyNet(std::chrono::milliseconds(2000));
    c.functionTimeout = safetyNet(std::chrono::milliseconds(2000));
    c.authTimeout = safetyNet(std::chrono::milliseconds(2000));
    c.signOutTimeout = safetyNet(std::chrono::milliseconds(500));
    c.clockProbeTimeout = safetyNet(std::chrono::milliseconds(2000));
    c.realtimeHeartbeat = safetyNet(std::chrono::milliseconds(5000));
    c.realtimeJoinTimeout = safetyNet(std::chrono::milliseconds(1500));
    return c;
  }

  // A client with its own secure storage, as one device would have.
  BackendClient& newClient(BackendConfig c, InMemorySecureStorage* storage = nullptr) {
    if (!storage) {
      storages_.push_back(std::make_unique<InMemorySecureStorage>());
      storage = storages_.back().get();
    }
    clients_.push_back(std::make_unique<BackendClient>(std::move(c), storage));
    return *clients_.back();
  }
  BackendClient& newClient() { return newClient(config()); }

  BackendClient& signedInClient(const BackendStandIn::Account& account) {
    BackendClient& client = newClient();
    runTask(client.auth().signInWithPassword(account.email, account.password));
    return client;
  }

  QTemporaryDir dir_;
  std::unique_ptr<BackendStandIn> standIn_;
  BackendStandIn::Account owner_;
  std::vector<std::unique_ptr<InMemorySecureStorage>> storages_;
  std::vector<std::unique_ptr<BackendClient>> clients_;
};

}  // namespace qiv::test
