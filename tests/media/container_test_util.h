#pragma once
// Opens fixture bytes in a container straight from memory.
#include <memory>
#include <span>

#include "media_fixtures.h"

template <typename C>
std::unique_ptr<C> openBytes(const fixtures::Bytes& bytes) {
  auto c = std::make_unique<C>();
  c->openMemory(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  return c;
}

inline std::string field(const std::array<char, 128>& f) { return std::string(f.data()); }
