/*
 * Answers each call at once with its failure value and never suspends, so callers can await an
 * absent plug-in just like one that found nothing.
 */
#include "data/capture/twain_bridge.h"

namespace qiv {

QCoro::Task<bool> NullTwainBridge::isAvailable() { co_return false; }

QCoro::Task<QStringList> NullTwainBridge::listSources() { co_return QStringList(); }

QCoro::Task<QList<TwainSourceDetail>> NullTwainBridge::listSourceDetails() { co_return QList<TwainSourceDetail>(); }

QCoro::Task<bool> NullTwainBridge::selectSource() { co_return false; }

QCoro::Task<std::optional<QByteArray>> NullTwainBridge::capture(std::optional<QString>) { co_return std::nullopt; }

}  // namespace qiv
