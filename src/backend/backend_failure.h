#pragma once

#include <QString>
#include <exception>

namespace qiv {

// The families every backend failure falls into. Sync, crash reports and the
// status views share this one classification.
enum class SyncErrorKind { none, network, secureConnection, auth, server, unknown };

QString syncErrorKindName(SyncErrorKind kind);  // "network", ...

// None of these throw; any exception is accepted.
SyncErrorKind classifySyncError(const std::exception& error);
SyncErrorKind classifySyncError(const std::exception_ptr& error);
bool isTransientSyncError(const std::exception& error);
bool isTransientSyncError(const std::exception_ptr& error);
// One line of at most 240 characters.
QString describeSyncError(const std::exception& error);
QString describeSyncError(const std::exception_ptr& error);
// A REST refusal's code when it has one, else the error's type name.
QString syncErrorCode(const std::exception& error);
QString syncErrorCode(const std::exception_ptr& error);

bool isTransientServerCode(const QString& code);
bool isTransientDatabaseCode(const QString& code);
bool isMissingTableCode(const QString& code);
bool isMissingTable(const std::exception& error);
bool isMissingFunction(const std::exception& error);

}  // namespace qiv
