// A short, deterministic run of one fuzz target for the test suite: every seed file made by the
// fixture builders, then mutations of them (byte flips, hostile 32-bit values, cuts, splices).
// Built with the ordinary compiler and sanitizers, so the suite needs no clang or libFuzzer.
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

#include "media_fixtures.h"
#include "mp4_fixtures.h"

// Every input, whether seed, prefix or mutation, goes through this entry point, which the one fuzz
// target linked with this file defines.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using fixtures::Bytes;

// The seed order is fixed, so the indices and the files written by --write-seeds stay the same
// from run to run.
std::vector<Bytes> seeds() {
  using namespace fixtures;
  std::vector<Bytes> s;
  s.push_back(id3v2(3, {{"TIT2", id3Text(1, utf16WithBom(u"제목"))}, {"TPE1", id3Text(0, "A")},
                        {"APIC", apic("image/png", Bytes(200, 'p'))}}) +
              mp3Frame(0xFB, 50) + mp3Frames(3));
  s.push_back(id3v2(4, {{"TIT2", id3Text(3, "t")}, {"TALB", id3Text(0, "b")}}, 0x10) + mp3Frames(4) +
              id3v1("one", "two", "three"));
  s.push_back(id3v2(2, {{"TT2", id3Text(0, "x")}, {"PIC", Bytes("\0JPG\3\0", 6) + "jpegdata"}}) + mp3Frames(2, 0xF3));
  s.push_back("fLaC" + flacStreamInfo(44100, 2, 16, 1000, 900) + flacComments({"TITLE=t", "ARTIST=a"}) +
              flacPicture("image/png", Bytes(64, 'q'), true) + Bytes("\xFF\xF8\xC9\x18\x00\xC2", 6) + Bytes(40, 'f'));
  s.push_back(oggPage(3, 0, 0, {vorbisIdHeader(2, 44100, 96000)}, 2) +
              oggPage(3, 1, 0, {vorbisCommentHeader({"TITLE=o"}), Bytes(30, 's')}) +
              oggPage(3, 2, 4410, {Bytes(100, 'a'), Bytes(300, 'b')}, 4));
  s.push_back(oggPage(4, 0, 0, {speexHeader(16000, 1, 1, -1, 320)}, 2) +
              oggPage(4, 1, 0, {vorbisCommentList({"artist=s"})}) + oggPage(4, 2, 640, {Bytes(38, 'x')}, 4));
  s.push_back(wav({wavChunk("JUNK", "abc"), wavFmt(1, 2, 44100, 16), wavChunk("LIST", "INFO"),
                   wavChunk("data", Bytes(4000, 'd'))}));
  // MP4: a byte selecting the piece size for the push target, then the file.
  Mp4Track shortNal = videoTrack(6, 3000, {1, 4});
  Mp4Layout moovLast, wide;
  moovLast.moovFirst = false;
  wide.co64 = wide.largeMdat = true;
  shortNal.nalLength = 2;
  // Each MP4 file gets a leading byte equal to its index in s. The seven seeds before them make
  // these bytes 7 to 10, which the push target reduces modulo 5 to pick a piece size: 7 gives 64
  // bytes and 10 gives 1 byte, so each file is fed in differently sized pieces.
  for (const Mp4File& f : {mp4File({videoTrack(8, 3000, {1, 5}), soundTrack(12)}),
                           mp4File({videoTrack(5), soundTrack(6)}, moovLast),
                           mp4File({soundTrack(9)}, wide), mp4File({shortNal})})
    s.push_back(Bytes(1, char(s.size())) + f.bytes);
  return s;
}

// Applies one to six random edits to a copy of the seed. Each edit draws its position from the
// current length, and uses 0 on an empty buffer so that inserts still work.
Bytes mutate(const Bytes& seed, const std::vector<Bytes>& all, std::mt19937& rng) {
  Bytes b = seed;
  static const std::uint32_t kValues[] = {0, 1, 0x7F, 0x80, 0xFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x0FFFFFFF};
  int steps = 1 + static_cast<int>(rng() % 6);
  for (int i = 0; i < steps; ++i) {
    std::size_t pos = b.empty() ? 0 : rng() % b.size();
    switch (rng() % 7) {
      case 0:
        if (!b.empty()) b[pos] = static_cast<char>(b[pos] ^ (1 << (rng() % 8)));
        break;
      case 1:
        // Only the first five values are drawn here, the ones that fit in one byte.
        if (!b.empty()) b[pos] = static_cast<char>(kValues[rng() % 5]);
        break;
      case 2: {
        std::uint32_t v = kValues[rng() % std::size(kValues)];
        // Writes v big-endian from pos and drops the bytes that would pass the end, so the length
        // never changes.
        for (int k = 0; k < 4 && pos + k < b.size(); ++k) b[pos + k] = static_cast<char>(v >> (8 * (3 - k)));
        break;
      }
      case 3:
        // When pos is 0 the buffer becomes empty, and later edits in the same call then take their
        // empty-buffer branches.
        b.resize(pos);
        break;
      case 4:
        if (!b.empty()) b.erase(pos, 1 + rng() % 64);
        break;
      case 5: {
        const Bytes& other = all[rng() % all.size()];
        std::size_t from = other.empty() ? 0 : rng() % other.size();
        // substr clamps the length to what remains of the other seed, so a splice can be shorter
        // than drawn.
        b.insert(pos, other.substr(from, 1 + rng() % 512));
        break;
      }
      case 6:
        b.insert(pos, Bytes(1 + rng() % 300, static_cast<char>(kValues[rng() % 5])));
        break;
    }
  }
  return b;
}

void runOne(const Bytes& b) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(b.data()), b.size());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Bytes> all = seeds();
  // With --write-seeds DIR the seeds are written as DIR/seed-0, DIR/seed-1 and so on, and no input
  // is run.
  if (argc == 3 && std::strcmp(argv[1], "--write-seeds") == 0) {
    for (std::size_t i = 0; i < all.size(); ++i)
      std::ofstream(std::string(argv[2]) + "/seed-" + std::to_string(i), std::ios::binary) << all[i];
    return 0;
  }
  // A count that strtol cannot read gives 0, which runs only the empty input, the seeds and their
  // prefixes.
  long iterations = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 3000;
  // A fixed seed makes every run draw the same mutations, so a fault repeats.
  std::mt19937 rng(20261213);
  runOne({});
  for (const Bytes& s : all) {
    runOne(s);
    // Cuts at steps of 1 + size/64, which gives about 64 prefixes per seed: a 200-byte seed is cut
    // at 0, 4, ..., 196.
    for (std::size_t cut = 0; cut < s.size(); cut += 1 + s.size() / 64) runOne(s.substr(0, cut));
  }
  for (long i = 0; i < iterations; ++i) runOne(mutate(all[rng() % all.size()], all, rng));
  std::printf("smoke: %ld mutated inputs, no faults\n", iterations);
  return 0;
}
