// The stream layer's own steps, shared by the stream calls and formatted output. Internal.
#pragma once
#include <cstdint>

#include "platform/runtime/crt/runtime_data.h"

namespace crt::detail {

// The stream table entry a Stream* names when it is an open stream of the running program,
// else null (error 6 recorded; `s` is null only when the run-time is not started).
Stream* checked_stream(State*& s, Stream* stream);

// A stream made ready for reading characters.
struct Reader {
  State* state = nullptr;
  Stream* stream = nullptr;
  uint8_t* buffer = nullptr;
};
bool begin_reading(Stream* stream, Reader& r);
// The next character after text translation, or kEof.
int read_char(Reader& r);

// A stream made ready for writing characters; end_writing writes a write-through stream out.
struct Writer {
  State* state = nullptr;
  Stream* stream = nullptr;
  uint8_t* buffer = nullptr;
  bool text = false;
};
bool begin_writing(Stream* stream, Writer& w);
bool put_byte(Writer& w, uint8_t c);
bool put_char(Writer& w, uint8_t c);  // with text translation
bool end_writing(Writer& w);

}  // namespace crt::detail
