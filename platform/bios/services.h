// The parts of the system BIOS, installed by install_bios. Each registers its handlers in
// every process; `fresh` (the machine was booted by this process) also sets up its vectors,
// data and hardware.
#pragma once
#include <memory>

#include "platform/bios/keyboard_controller.h"
#include "platform/bios/system_port.h"
#include "platform/machine/machine.h"

namespace pc::bios {

// The BIOS's devices in this process: views of their shared records, kept alive by the
// keyboard interrupt handler as long as the machine.
struct Devices {
  explicit Devices(Machine& m) : keyboard(m), port61(m) {}
  KeyboardController keyboard;
  SystemPort port61;
};

void install_keyboard_services(Machine& m, bool fresh, std::shared_ptr<Devices> devices);  // INT 09h, 16h
void install_timer_services(Machine& m, bool fresh);     // INT 08h, INT 1Ah
void install_system_rom(Machine& m, bool fresh);         // model byte, font, tables

// The (scan, ASCII) word buffer at 0040:001E, as INT 09h fills it and INT 16h empties it.
bool key_buffer_empty(Machine& m);
uint16_t key_buffer_peek(Machine& m);
void key_buffer_drop(Machine& m);
bool key_buffer_put(Machine& m, uint16_t word);  // false when full (the key is lost)

// INT 09h: takes one byte from the keyboard controller and makes it a key or a shift change.
void keyboard_interrupt(Machine& m);

}  // namespace pc::bios
