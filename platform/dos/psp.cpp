/*
 * Builds the memory image of a DOS process and takes it down again. create_process lays out an
 * environment block and a PSP in two arena blocks, both owned by the new PSP, and counts a
 * reference for each file the job file table takes over. release_process relies on exactly that
 * state: it drops those references, restores the vectors saved in the PSP and frees by owner.
 * Environments travel as string lists, read out of guest memory by read_environment and written
 * back by create_process.
 */
#include "platform/dos/psp.h"

#include <algorithm>

#include "platform/dos/arena.h"
#include "platform/dos/dos_state.h"
#include "platform/dos/files.h"

namespace pc::dos {

namespace {

constexpr uint16_t kSystemOwner = 0x0008;      // owner of a block DOS is still filling in
constexpr uint32_t kMaxEnvironmentBytes = 0x8000;
constexpr uint16_t kReportedVersion = 0x0005;  // 5.0, low byte major

// Far pointers lie in memory offset first, then segment; the casts keep the second word's offset
// within 16 bits.
void put_far(Machine& m, uint16_t segment, uint16_t offset, FarPtr p) {
  m.write16(linear(segment, offset), p.offset);
  m.write16(linear(segment, uint16_t(offset + 2)), p.segment);
}

FarPtr get_far(Machine& m, uint16_t segment, uint16_t offset) {
  return {m.read16(linear(segment, offset)), m.read16(linear(segment, uint16_t(offset + 2)))};
}

void blank_fcb(Machine& m, uint16_t psp, uint16_t offset) {
  m.write8(linear(psp, offset), 0);
  for (uint16_t i = 1; i < 12; ++i) m.write8(linear(psp, uint16_t(offset + i)), ' ');
}

}  // namespace

std::vector<std::string> boot_environment(Machine& m) {
  std::vector<std::string> env;
  const Profile& p = m.profile();
  if (p.comspec_set) env.push_back(std::string("COMSPEC=") + p.comspec);
  return env;
}

// Stops at the first empty string, so the program path behind the double NUL is not returned. A
// last string that reaches the limit without its NUL is dropped.
std::vector<std::string> read_environment(Machine& m, uint16_t segment) {
  std::vector<std::string> env;
  uint32_t limit = std::min<uint32_t>(kMaxEnvironmentBytes, uint32_t(arena_block_size(m, segment)) * 16);
  if (limit == 0) limit = kMaxEnvironmentBytes;  // not a block of the arena: read to the double NUL
  std::string current;
  for (uint32_t i = 0; i < limit; ++i) {
    uint8_t c = m.read8(linear(segment, 0) + i);
    if (c != 0) {
      current.push_back(char(c));
      continue;
    }
    if (current.empty()) break;
    env.push_back(current);
    current.clear();
  }
  return env;
}

uint16_t create_process(Machine& m, const std::vector<std::string>& environment, const std::string& program_path,
                        const std::string& tail, uint16_t parent, uint32_t min_paragraphs, uint32_t max_paragraphs,
                        uint16_t& psp) {
  State& s = state(m);
  std::vector<uint8_t> env;
  for (const std::string& v : environment) {
    env.insert(env.end(), v.begin(), v.end());
    env.push_back(0);
  }
  // With no strings the block must still open with a double NUL: 00 00, then the word 1 and the
  // path.
  if (environment.empty()) env.push_back(0);
  env.push_back(0);
  env.push_back(1);  // one string follows: the program's path
  env.push_back(0);
  env.insert(env.end(), program_path.begin(), program_path.end());
  env.push_back(0);
  if (env.size() > kMaxEnvironmentBytes) return 10;  // bad environment

  uint16_t env_segment = 0, largest = 0;
  // Bytes are rounded up to 16-byte paragraphs: 33 bytes take (33 + 15) / 16 = 3. The limit above
  // keeps the count at 800h or less.
  if (uint16_t error = arena_allocate(m, uint16_t((env.size() + 15) / 16), kSystemOwner, env_segment, largest))
    return error;
  m.write_block(linear(env_segment, 0), env.data(), uint32_t(env.size()));

  // Measured after the environment is allocated, so the result is what is really left for the
  // program. Each failure from here on must free the environment block.
  if (uint16_t error = arena_largest(m, largest)) {
    arena_free(m, env_segment);
    return error;
  }
  if (largest < min_paragraphs || largest < kPspParagraphs) {
    arena_free(m, env_segment);
    return kErrInsufficientMemory;
  }
  // The maximum is raised to the minimum if it is smaller, then cut to what is free: with 9000h
  // free, a minimum of 20h and a maximum of FFFFh, the program gets 9000h.
  uint16_t size = uint16_t(std::min<uint32_t>(largest, std::max<uint32_t>(max_paragraphs, min_paragraphs)));
  if (uint16_t error = arena_allocate(m, size, kSystemOwner, psp, largest)) {
    arena_free(m, env_segment);
    return error;
  }
  // The PSP's segment is its owner id and is known only after allocation, so both blocks start
  // under the system owner and change hands here.
  arena_set_owner(m, psp, psp);
  arena_set_owner(m, env_segment, psp);

  uint32_t base = linear(psp, 0);
  for (uint32_t i = 0; i < 0x100; ++i) m.write8(base + i, 0);
  m.write8(base + kPspInt20, 0xCD);
  m.write8(base + kPspInt20 + 1, 0x20);
  // A PSP at 1000h with 200h paragraphs stores 1200h here.
  m.write16(base + kPspTopSegment, uint16_t(psp + size));
  m.write8(base + kPspDosCall, 0x9A);  // CALL FAR to DOS's dispatcher
  put_far(m, psp, kPspDosCall + 1, m.vector(0x21));
  // These three are the vectors in force at this call; release_process puts them back, so a caller
  // that wants another terminate address must set it first.
  put_far(m, psp, kPspInt22, m.vector(0x22));
  put_far(m, psp, kPspInt23, m.vector(0x23));
  put_far(m, psp, kPspInt24, m.vector(0x24));
  // A first program, with no parent, is recorded as its own parent.
  m.write16(base + kPspParent, parent ? parent : psp);
  for (uint16_t i = 0; i < kJftEntries; ++i) {
    uint8_t entry = kJftUnused;
    if (parent == 0) {
      if (i < std::size(kStandardJft)) entry = kStandardJft[i];
    } else {
      uint8_t inherited = m.read8(linear(parent, uint16_t(kPspJft + i)));
      // The range check comes first because the byte indexes the file table; a closed or
      // no-inherit file leaves the child's handle unused.
      if (inherited < kSftEntries && s.sft[inherited].kind != SftKind::free &&
          !(s.sft[inherited].open_mode & kOpenNoInherit))
        entry = inherited;
    }
    // Parent and child now each hold a reference, so the child's end does not close the parent's
    // file.
    if (entry != kJftUnused) ++s.sft[entry].ref_count;
    m.write8(base + kPspJft + i, entry);
  }
  m.write16(base + kPspEnvironment, env_segment);
  m.write16(base + kPspJftSize, kJftEntries);
  put_far(m, psp, kPspJftPointer, {kPspJft, psp});
  put_far(m, psp, kPspPrevious, {0xFFFF, 0xFFFF});
  m.write16(base + kPspVersion, kReportedVersion);
  m.write8(base + kPspDispatcher, 0xCD);
  m.write8(base + kPspDispatcher + 1, 0x21);
  m.write8(base + kPspDispatcher + 2, 0xCB);
  blank_fcb(m, psp, kPspFcb1);
  blank_fcb(m, psp, kPspFcb2);
  // The full 126 characters fill 81h to FEh and the CR lands on FFh, the last byte of the PSP. The
  // length byte does not count the CR.
  size_t length = std::min<size_t>(tail.size(), kMaxTailChars);
  m.write8(base + kPspTail, uint8_t(length));
  for (size_t i = 0; i < length; ++i) m.write8(base + kPspTail + 1 + uint32_t(i), uint8_t(tail[i]));
  m.write8(base + kPspTail + 1 + uint32_t(length), '\r');
  return 0;
}

void release_process(Machine& m, uint16_t psp) {
  if (psp == 0) return;
  for (uint16_t i = 0; i < kJftEntries; ++i) {
    uint32_t at = linear(psp, uint16_t(kPspJft + i));
    uint8_t entry = m.read8(at);
    if (entry == kJftUnused) continue;
    // Cleared before the release, so a second call finds no entry to count down again.
    m.write8(at, kJftUnused);
    if (entry < kSftEntries) sft_release(m, entry);
  }
  // The vectors are read out of the PSP, so this must come before its block is freed.
  m.set_vector(0x22, get_far(m, psp, kPspInt22));
  m.set_vector(0x23, get_far(m, psp, kPspInt23));
  m.set_vector(0x24, get_far(m, psp, kPspInt24));
  arena_free_owner(m, psp);
}

uint8_t jft_entry(Machine& m, uint16_t handle) {
  State& s = state(m);
  if (handle >= kJftEntries || s.current_psp == 0) return kJftUnused;
  return m.read8(linear(s.current_psp, uint16_t(kPspJft + handle)));
}

}  // namespace pc::dos
