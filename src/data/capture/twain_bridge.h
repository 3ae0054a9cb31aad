#pragma once

#include "domain/capture/twain_source.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>
#include <optional>

namespace qiv {

// The desktop host's in-process TWAIN plug-in ("qiv_desk/twain"): the
// sources a 64-bit driver offers inside the app's own process. Every call
// gives its failure value (false, an empty list, no bytes) instead of
// throwing: a host without the plug-in is a host whose plug-in always fails.
class TwainBridge {
 public:
  virtual ~TwainBridge() = default;
  // Whether the plug-in can reach a TWAIN manager.
  virtual QCoro::Task<bool> isAvailable() = 0;
  virtual QCoro::Task<QStringList> listSources() = 0;
  // Details with an empty name are dropped.
  virtual QCoro::Task<QList<TwainSourceDetail>> listSourceDetails() = 0;
  // Whether a source was picked in the TWAIN chooser.
  virtual QCoro::Task<bool> selectSource() = 0;
  // The captured image as the bytes of a PNG file; none when nothing came.
  // No source: the manager's default one.
  virtual QCoro::Task<std::optional<QByteArray>> capture(std::optional<QString> source) = 0;
};

// This build's host has no in-process plug-in: every call fails, so capture
// goes through the worker program alone.
class NullTwainBridge final : public TwainBridge {
 public:
  QCoro::Task<bool> isAvailable() override;
  QCoro::Task<QStringList> listSources() override;
  QCoro::Task<QList<TwainSourceDetail>> listSourceDetails() override;
  QCoro::Task<bool> selectSource() override;
  QCoro::Task<std::optional<QByteArray>> capture(std::optional<QString> source) override;
};

}  // namespace qiv
