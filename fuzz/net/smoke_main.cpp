// A short, deterministic run of one answer-reader fuzz target for the test suite: answer heads
// and JSON answers as seeds, then mutations of them (byte flips, cuts, splices, repeated
// brackets and escapes). Built with the ordinary compiler and sanitizers.
//   smoke [iterations]          run
//   smoke --write-seeds DIR     write the seeds as files (a corpus for the long libFuzzer runs)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using Bytes = std::string;

std::vector<Bytes> seeds() {
  return {
      "\x07HTTP/1.1 200 OK\r\nContent-Length: 4\r\nServer: x\r\n\r\nbody",
      "\x01HTTP/1.1 206 Partial Content\r\ncontent-length:  1234\r\nContent-Range: bytes 0-1233/5000\r\n\r\n",
      "\x05HTTP/1.0 302 Found\nLocation: /x\n\n",
      "\x02HTTP/1.1 20\r\nContent-Length: 99999999999999999999\r\n\r\n",
      R"({"Result":{"RetCode":"0","RetType":"DATA","RetMsg":"\uAC00 ok"},"DATA0":{"LOG_SECOND":"60","SONG_ID":12}})",
      R"({"resultCode":"A00001","RetType":"DataSet","DataSet":{"DATA":[{"SONG_ID":"1"},{"SONG_ID":"2","X":[1,2.5e3,true,null]}]}})",
      "{ \"resultCode\" : \"A00001\",\n \"DataSet\" : { \"DATA\" : { \"MemUno\" : \"5\", \"MemId\" : \"d}}\\\"\" } } }",
      R"({"a":"\u0000","b":[[[[[[]]]]]]})",
  };
}

Bytes mutate(const Bytes& seed, const std::vector<Bytes>& all, std::mt19937& rng) {
  static const char* kPieces[] = {"[", "{", "]", "}", "\"", "\\", "\\u0000", "\r\n", "\n", ":", " ",
                                  "Content-Length: ", "HTTP/1.1 ", "999999999999", "\xC0\x80", "\xFF"};
  Bytes b = seed;
  const int steps = 1 + static_cast<int>(rng() % 6);
  for (int i = 0; i < steps; ++i) {
    const std::size_t pos = b.empty() ? 0 : rng() % b.size();
    switch (rng() % 6) {
      case 0:
        if (!b.empty()) b[pos] = static_cast<char>(b[pos] ^ (1 << (rng() % 8)));
        break;
      case 1:
        b.resize(pos);
        break;
      case 2:
        if (!b.empty()) b.erase(pos, 1 + rng() % 16);
        break;
      case 3: {
        const Bytes& other = all[rng() % all.size()];
        const std::size_t from = other.empty() ? 0 : rng() % other.size();
        b.insert(pos, other.substr(from, 1 + rng() % 128));
        break;
      }
      case 4:
        b.insert(pos, kPieces[rng() % std::size(kPieces)]);
        break;
      case 5: {
        // Runs of one piece: deep nesting, long lines, many escapes.
        const Bytes piece = kPieces[rng() % 6];
        Bytes run;
        for (std::size_t n = 1 + rng() % 20000; n > 0; --n) run += piece;
        b.insert(pos, run);
        break;
      }
    }
  }
  return b;
}

void runOne(const Bytes& b) { LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(b.data()), b.size()); }

}  // namespace

int main(int argc, char** argv) {
  const std::vector<Bytes> all = seeds();
  if (argc == 3 && std::strcmp(argv[1], "--write-seeds") == 0) {
    for (std::size_t i = 0; i < all.size(); ++i)
      std::ofstream(std::string(argv[2]) + "/seed-" + std::to_string(i), std::ios::binary) << all[i];
    return 0;
  }
  const long iterations = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 3000;
  std::mt19937 rng(20261213);
  runOne({});
  for (const Bytes& s : all) {
    runOne(s);
    for (std::size_t cut = 0; cut < s.size(); ++cut) runOne(s.substr(0, cut));
  }
  for (long i = 0; i < iterations; ++i) runOne(mutate(all[rng() % all.size()], all, rng));
  std::printf("smoke: %ld mutated inputs, no faults\n", iterations);
  return 0;
}
