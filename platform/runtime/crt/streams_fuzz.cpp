// Fuzz entry for the stream layer: the input's first byte chooses text or binary mode (and
// whether the stream gets a heap buffer or the one-byte one), the next 16 bytes are a
// program of stream operations (read a character, put it back, read a line, read a block,
// tell and seek back, seek relative), and the rest is the file. Every character, line and
// position the streams give is checked against a model of the file read the same way:
// CR LF as LF, a lone CR as CR, Ctrl-Z as the end in text mode; every byte as it is in
// binary mode. A mismatch is a failure; nothing may touch memory outside the data segment.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/runtime/crt/heap.h"
#include "platform/runtime/crt/image.h"
#include "platform/runtime/crt/streams.h"

namespace crt {

namespace {

constexpr size_t kProgramBytes = 16;
constexpr const char* kFileName = "FUZZ.DAT";

// The file as the streams must read it.
struct Model {
  std::vector<uint8_t> file;
  bool text = false;

  // The character at `at` and the position after it; -1 at the end.
  int next(uint32_t at, uint32_t& after) const {
    if (at >= file.size()) return -1;
    uint8_t c = file[at];
    after = at + 1;
    if (!text) return c;
    if (c == 0x1A) return -1;
    if (c == '\r' && after < file.size() && file[after] == '\n') {
      ++after;
      return '\n';
    }
    return c;
  }
};

struct Checker {
  Stream* f;
  const Model& model;
  uint32_t at = 0;  // where the model stands
  std::string failure;

  void fail(const std::string& what) {
    if (failure.empty()) failure = what + " at " + std::to_string(at);
  }
  void check_tell(const char* after) {
    if (ftell(f) != long(at)) fail(std::string("ftell after ") + after + " is " + std::to_string(ftell(f)));
  }
  // One character from the stream and from the model.
  int step() {
    uint32_t after = at;
    int expected = model.next(at, after);
    int got = fgetc(f);
    if (got != (expected < 0 ? kEof : expected)) fail("fgetc gave " + std::to_string(got));
    if (expected >= 0) at = after;
    if ((expected < 0) != (feof(f) != 0)) fail("end of file state");
    return got;
  }
};

}  // namespace

// Returns "" when every answer matched the model, else what went wrong.
std::string check_stream_file(const std::string& drive_c, const uint8_t* data, size_t size) {
  if (size == 0) return "";
  Model model;
  model.text = !(data[0] & 1);
  const bool no_heap = data[0] & 2;
  const uint8_t* program = data + 1;
  const size_t program_bytes = std::min(size - 1, kProgramBytes);
  model.file.assign(data + 1 + program_bytes, data + size);
  if (std::FILE* out = std::fopen((drive_c + "/" + kFileName).c_str(), "wb")) {
    if (!model.file.empty()) std::fwrite(model.file.data(), 1, model.file.size(), out);
    std::fclose(out);
  }
  char* line = static_cast<char*>(malloc(96));
  if (!line) return "no heap for the line buffer";
  // Without room for a heap buffer the stream reads through its one-byte buffer.
  std::vector<void*> taken;
  if (no_heap)
    while (void* block = malloc(16)) taken.push_back(block);
  Stream* f = fopen(kFileName, model.text ? "r" : "rb");
  if (!f) return "the file did not open";
  Checker c{f, model};
  for (int round = 0; round < 4 && c.failure.empty(); ++round)
    for (size_t i = 0; i < program_bytes && c.failure.empty(); ++i) {
      const uint8_t op = program[i];
      switch (op & 7) {
        case 0:
          c.step();
          break;
        case 1: {  // put the last character back, and read it again
          const uint32_t before = c.at;
          const long told = ftell(f);
          int got = c.step();
          if (got == kEof) break;
          if (ungetc(got, f) != got) c.fail("ungetc refused");
          c.at = uint32_t(told);
          c.check_tell("ungetc");
          if (c.step() != got) c.fail("the put-back character came back wrong");
          if (c.at == before) c.fail("no progress");
          break;
        }
        case 2: {  // a line into a buffer of 1-64 bytes
          const int n = 1 + (op >> 3) % 64;
          std::string expected;
          uint32_t at = c.at, after = at;
          for (int ch; int(expected.size()) < n - 1 && (ch = model.next(at, after)) >= 0;) {
            expected.push_back(char(ch));
            at = after;
            if (ch == '\n') break;
          }
          const char* got = fgets(line, n, f);
          if (n > 1 && expected.empty()) {
            if (got) c.fail("fgets read past the end");
          } else if (!got || std::memcmp(line, expected.data(), expected.size()) != 0 || line[expected.size()] != 0) {
            c.fail("fgets gave the wrong line");
          }
          if (got) c.at = at;
          c.check_tell("fgets");
          break;
        }
        case 3: {  // tell, read a few, seek back to the told place, read them again
          const long told = ftell(f);
          const uint32_t before = c.at;
          std::string first, second;
          for (int k = 0; k < 3; ++k) first.push_back(char(c.step()));
          if (fseek(f, told, kSeekSet) != 0) c.fail("fseek to a told position failed");
          c.at = before;
          c.check_tell("fseek");
          for (int k = 0; k < 3; ++k) second.push_back(char(c.step()));
          if (first != second) c.fail("a seek back read other characters");
          break;
        }
        case 4: {  // a block of 0-31 bytes
          const size_t n = (op >> 3) & 31;
          size_t expected = 0;
          uint32_t at = c.at, after = at;
          std::string want;
          for (int ch; expected < n && (ch = model.next(at, after)) >= 0; at = after, ++expected) want.push_back(char(ch));
          size_t got = fread(line, 1, n, f);
          if (got != expected || std::string(line, got) != want) c.fail("fread gave the wrong bytes");
          c.at = at;
          c.check_tell("fread");
          break;
        }
        case 5: {  // a relative seek of -4..+3 bytes from where the model stands
          const int delta = int((op >> 3) & 7) - 4;
          const int64_t target = int64_t(c.at) + delta;
          const int result = fseek(f, delta, kSeekCur);
          if ((target < 0) != (result != 0)) c.fail("a relative seek answered wrong");
          if (result == 0) c.at = uint32_t(target);
          c.check_tell("a relative seek");
          break;
        }
        case 6:
          c.check_tell("nothing");
          break;
        default:
          if (feof(f) && fgetc(f) != kEof) c.fail("a read at the end gave a character");
          break;
      }
    }
  if (fclose(f) != 0) c.fail("fclose failed");
  free(line);
  for (void* block : taken) free(block);
  return c.failure;
}

}  // namespace crt

#ifdef VPC_FUZZ_TARGET
#include "platform/runtime/crt/test_machine.h"

namespace {
std::unique_ptr<crt::testing::TestMachine> g_machine;  // the fuzzer process's one machine
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_machine = std::make_unique<crt::testing::TestMachine>(crt::testing::kTestImage, 640, false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string failure = crt::check_stream_file(g_machine->dir, data, size);
  if (!failure.empty()) {
    std::fprintf(stderr, "streams: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
#endif
