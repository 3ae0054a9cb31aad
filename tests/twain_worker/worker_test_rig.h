// The scripted DSM with the heap blocks and the thread queue it runs on, and
// an encoder for colour bitmaps that records what it was handed.
#pragma once

#include <cstdint>
#include <vector>

#include "fake_dsm.h"
#include "twain_session.h"

namespace twain_worker::test {

class RecordingDibEncoder final : public DibEncoder {
 public:
  std::vector<std::uint8_t> encode(const void*, const void*) override {
    ++calls;
    return {'G', 'D', 'I'};
  }
  int calls = 0;
};

struct FakeRig {
  explicit FakeRig(FakeScenario scenario) : world(std::move(scenario), memory, messages) {}
  SessionPlatform session() { return SessionPlatform{&world, &memory, &messages, &encoder, 1}; }

  HeapGlobalMem memory;
  CondvarMessages messages;
  RecordingDibEncoder encoder;
  FakeDsmWorld world;
};

}  // namespace twain_worker::test
