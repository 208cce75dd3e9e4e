// Formatted output, as a small-model C program's: int is 16 bits and long 32 bits, so %d,
// %i, %u, %x, %X and %c print the low 16 bits of their int argument (%d and %i signed) and
// %ld, %li, %lu, %lx, %lX the low 32 bits of a long; %s prints a NUL-terminated text
// ("(null)" for a null pointer) and %% a percent sign. Flags '-' (left-justify) and '0'
// (pad with zeros), a width and a precision, each as digits or '*' from the arguments; a
// negative '*' width left-justifies. A conversion the run-time does not know is written as
// it stands. Output goes through the stream, so text mode turns LF into CR LF.
#pragma once
#include <cstdarg>

namespace crt {

struct Stream;

// The number of characters formatted (before text translation), or -1 when writing failed.
int printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int fprintf(Stream* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
int vfprintf(Stream* stream, const char* format, va_list arguments) __attribute__((format(printf, 2, 0)));

}  // namespace crt
