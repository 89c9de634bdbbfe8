#pragma once
// One outgoing byte block. The bytes are copied once and shared between the write queue and the
// write in flight; they are freed when the last holder lets go.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

struct Packet {
  Packet(const void* bytes, std::size_t size)
      : data(new std::uint8_t[size + 1]), length(size) {
    if (size) std::memcpy(data.get(), bytes, size);
    data[size] = 0;
  }

  std::shared_ptr<std::uint8_t[]> data;
  std::size_t length;
};
