/*
 * Expands a printf-style format string straight into a stream, character by character, without
 * building the line in memory. The public calls meet in vfprintf, which brackets the work between
 * begin_writing and end_writing. In between, format walks the string, gathers the flags, width and
 * precision of a conversion in a Field and fetches its argument; put_number makes the digits and
 * put_padded lays out the result. Output carries the running count and any failure through all of
 * it.
 */
#include "platform/runtime/crt/format.h"

#include <cstdint>
#include <cstring>

#include "platform/runtime/crt/stream_io.h"
#include "platform/runtime/crt/streams.h"

namespace crt {

namespace {

// One conversion's padding and sign around its text.
struct Field {
  bool left = false;
  bool zero = false;
  int width = 0;
  int precision = -1;  // -1: none
};

class Output {
 public:
  explicit Output(detail::Writer& w) : w_(w) {}
  void put(char c) {
    // After a failed write nothing more is sent; the count runs on, but format then returns -1 in
    // its place.
    ok_ = ok_ && detail::put_char(w_, uint8_t(c));
    ++count_;
  }
  void repeat(char c, int n) {
    for (int i = 0; i < n; ++i) put(c);
  }
  void text(const char* s, int n) {
    for (int i = 0; i < n; ++i) put(s[i]);
  }
  bool ok() const { return ok_; }
  int count() const { return count_; }

 private:
  detail::Writer& w_;
  bool ok_ = true;
  int count_ = 0;
};

// Blanks go before the sign and padding zeros after it: -42 gives "  -42" under %5d and "-0042"
// under %05d. A precision switches the '0' flag off, so 42 under %08.3d is five blanks and "042".
void put_padded(Output& out, const Field& f, const char* sign, const char* digits, int length) {
  const int sign_length = int(std::strlen(sign));
  const int zeros = f.precision >= 0 && f.precision > length ? f.precision - length : 0;
  const int body = sign_length + zeros + length;
  const int pad = f.width > body ? f.width - body : 0;
  if (!f.left && !(f.zero && f.precision < 0)) out.repeat(' ', pad);
  out.text(sign, sign_length);
  if (!f.left && f.zero && f.precision < 0) out.repeat('0', pad);
  out.repeat('0', zeros);
  out.text(digits, length);
  if (f.left) out.repeat(' ', pad);
}

void put_number(Output& out, const Field& f, uint32_t magnitude, bool negative, unsigned base, bool upper) {
  char digits[12];
  int length = 0;
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char reversed[12];
  // Zero with precision 0 yields no digits, only padding. Otherwise the loop makes at least one;
  // 32 bits need at most ten in decimal, which fits the buffers.
  if (magnitude != 0 || f.precision != 0)
    do {
      reversed[length++] = set[magnitude % base];
      magnitude /= base;
    } while (magnitude != 0);
  for (int i = 0; i < length; ++i) digits[i] = reversed[length - 1 - i];
  put_padded(out, f, negative ? "-" : "", digits, length);
}

// Digits of a width or precision, or '*' taken from the arguments.
int take_count(const char*& p, va_list& arguments, bool& from_argument) {
  from_argument = *p == '*';
  if (from_argument) {
    ++p;
    return va_arg(arguments, int);
  }
  int n = 0;
  while (*p >= '0' && *p <= '9') n = n * 10 + (*p++ - '0');
  return n;
}

int format(detail::Writer& w, const char* format, va_list& arguments) {
  Output out(w);
  for (const char* p = format; *p; ++p) {
    if (*p != '%') {
      out.put(*p);
      continue;
    }
    const char* start = p++;
    Field f;
    for (; *p == '-' || *p == '0'; ++p) (*p == '-' ? f.left : f.zero) = true;
    bool star = false;
    f.width = take_count(p, arguments, star);
    if (f.width < 0) {  // a negative '*' width left-justifies
      f.left = true;
      f.width = -f.width;
    }
    if (*p == '.') {
      ++p;
      f.precision = take_count(p, arguments, star);
      if (f.precision < 0) f.precision = -1;
    }
    bool is_long = false;
    if (*p == 'l' || *p == 'h') is_long = *p++ == 'l';
    switch (*p) {
      case 'd':
      case 'i': {
        int32_t v = is_long ? int32_t(va_arg(arguments, long)) : int16_t(va_arg(arguments, int));
        // Negating as unsigned keeps the lowest long valid: -2147483648 becomes 2147483648.
        put_number(out, f, v < 0 ? uint32_t(0) - uint32_t(v) : uint32_t(v), v < 0, 10, false);
        break;
      }
      case 'u':
      case 'x':
      case 'X': {
        uint32_t v = is_long ? uint32_t(va_arg(arguments, unsigned long)) : uint16_t(va_arg(arguments, unsigned));
        put_number(out, f, v, false, *p == 'u' ? 10 : 16, *p == 'X');
        break;
      }
      case 'c': {
        char c = char(va_arg(arguments, int));
        f.precision = -1;
        f.zero = false;
        put_padded(out, f, "", &c, 1);
        break;
      }
      case 's': {
        const char* s = va_arg(arguments, const char*);
        if (!s) s = "(null)";
        int length = int(f.precision >= 0 ? strnlen(s, size_t(f.precision)) : std::strlen(s));
        // The precision has served as a length limit; left set, put_padded would turn "ab" under
        // %.5s into "000ab".
        f.precision = -1;
        f.zero = false;
        put_padded(out, f, "", s, length);
        break;
      }
      case '%':
        out.put('%');
        break;
      default:
        // Not a conversion of this run-time: the text stands as written.
        out.text(start, int(p - start) + (*p ? 1 : 0));
        // Steps back so that the loop's ++p lands on the terminating NUL and not past it.
        if (!*p) --p;
        break;
    }
  }
  return out.ok() ? out.count() : -1;
}

}  // namespace

int vfprintf(Stream* stream, const char* format_text, va_list arguments) {
  detail::Writer w;
  if (!format_text || !detail::begin_writing(stream, w)) return -1;
  // A va_list parameter may have decayed to a pointer; the copy is a true va_list, which format
  // and take_count can share by reference.
  va_list copy;
  va_copy(copy, arguments);
  int n = format(w, format_text, copy);
  va_end(copy);
  bool flushed = detail::end_writing(w);
  return flushed ? n : -1;
}

int fprintf(Stream* stream, const char* format_text, ...) {
  va_list arguments;
  va_start(arguments, format_text);
  int n = vfprintf(stream, format_text, arguments);
  va_end(arguments);
  return n;
}

int printf(const char* format_text, ...) {
  va_list arguments;
  va_start(arguments, format_text);
  int n = vfprintf(standard_output(), format_text, arguments);
  va_end(arguments);
  return n;
}

}  // namespace crt
