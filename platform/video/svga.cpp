#include "platform/video/svga.h"

#include "platform/video/hardware.h"

namespace pc {

namespace {
constexpr uint32_t kBankBytes = 0x10000;
constexpr uint32_t kParadiseStepBytes = 0x1000;
}  // namespace

bool SuperVga::seq_write(uint8_t index, uint8_t value) {
  if (card_ != DisplayCard::trident) return false;
  if (index == kTridentVersionIndex) {
    r_.trident_new_mode = false;
    return true;
  }
  if (index == kTridentBankIndex) {
    if (r_.trident_new_mode) r_.trident_bank = uint8_t((value ^ kTridentBankXor) & 0x0F);
    else r_.trident_old_mode_0e = value;
    return true;
  }
  return false;
}

bool SuperVga::seq_read(uint8_t index, uint8_t& value) {
  if (card_ != DisplayCard::trident) return false;
  if (index == kTridentVersionIndex) {
    r_.trident_new_mode = true;
    value = kTridentChipId;
    return true;
  }
  if (index == kTridentBankIndex) {
    value = r_.trident_new_mode ? uint8_t(r_.trident_bank ^ kTridentBankXor) : r_.trident_old_mode_0e;
    return true;
  }
  return false;
}

bool SuperVga::gc_write(uint8_t index, uint8_t value) {
  if (card_ != DisplayCard::paradise) return false;
  if (index == kParadiseLockIndex) {
    r_.paradise_lock = value;
    return true;
  }
  if (index == kParadiseBankIndex) {
    if (r_.paradise_lock == kParadiseUnlocked) r_.paradise_bank = value;
    return true;
  }
  return false;
}

bool SuperVga::gc_read(uint8_t index, uint8_t& value) {
  if (card_ != DisplayCard::paradise) return false;
  if (index == kParadiseLockIndex) {
    value = r_.paradise_lock;
    return true;
  }
  if (index == kParadiseBankIndex) {
    value = r_.paradise_bank;
    return true;
  }
  return false;
}

bool SuperVga::claims_port(uint16_t port) const {
  switch (card_) {
    case DisplayCard::ati: return port == kAtiExtendedPort || port == kAtiExtendedPort + 1;
    case DisplayCard::tseng: return port == kTsengSegmentPort || port == kTsengKeyPort1 || port == kTsengKeyPort2;
    default: return false;
  }
}

uint8_t SuperVga::in8(uint16_t port) {
  if (card_ == DisplayCard::ati) {
    if (port == kAtiExtendedPort) return r_.ati_index;
    return r_.ati_reg[r_.ati_index];
  }
  if (card_ == DisplayCard::tseng && port == kTsengSegmentPort) return r_.tseng_segment;
  return 0xFF;
}

void SuperVga::out8(uint16_t port, uint8_t value) {
  if (card_ == DisplayCard::ati) {
    if (port == kAtiExtendedPort) r_.ati_index = value;
    else r_.ati_reg[r_.ati_index] = value;
    return;
  }
  if (card_ != DisplayCard::tseng) return;
  if (port == kTsengSegmentPort) r_.tseng_segment = value;
  else if (port == kTsengKeyPort1) r_.tseng_key1 = value;
  else r_.tseng_key2 = value;
}

uint32_t SuperVga::write_base() const {
  switch (card_) {
    case DisplayCard::paradise: return r_.paradise_bank * kParadiseStepBytes;
    case DisplayCard::ati: return (r_.ati_reg[kAtiBankIndex] >> 1 & 0x0F) * kBankBytes;
    case DisplayCard::trident: return r_.trident_bank * kBankBytes;
    case DisplayCard::tseng: return (r_.tseng_segment & 0x0F) * kBankBytes;
    default: return 0;
  }
}

uint32_t SuperVga::read_base() const {
  if (card_ == DisplayCard::tseng) return (r_.tseng_segment >> 4) * kBankBytes;
  return write_base();
}

}  // namespace pc
