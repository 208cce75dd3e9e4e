// Streams over DOS handles, with C's semantics.
//
// Modes of `fopen`: "r" read (DOS open, access 0), "w" write (DOS create), "a" append (open
// for writing, created when missing; every write goes to the end), each with "+" for
// reading and writing (DOS access 2: "r+" opens, "w+" creates, "a+" opens or creates), and
// "b" for binary or "t" (the default) for text.
//
// Text mode: on reading, CR LF becomes LF (a CR that no LF follows stays a CR) and Ctrl-Z
// (1Ah) ends the file: the stream is at its end there, and the Ctrl-Z stays unread. On
// writing, LF goes out as CR LF. Positions (ftell, fseek) are byte offsets in the file in
// both modes, so a told position can always be sought back to.
//
// One character can be put back (ungetc); it clears the end-of-file state, and while it
// waits, ftell gives the position it was read from. fseek drops it and the end-of-file
// state, and may go past the end of the file, never before its start.
//
// Memory: streams, their 512-byte buffers (from the run-time's near heap; a stream gets a
// one-byte buffer when the heap has no room or the program has no heap) and every buffer a
// call fills or empties lie in the program's data segment. The buffers of fread, fwrite and
// fgets must lie there: a buffer that does not, or a size x count that passes 65535, fails
// with DOS error 9 and nothing is read or written. Texts (names, fputs, formats) may be
// anywhere. A stream pointer that is not an open stream of this program fails with error 6.
//
// Standard output and standard error are in text mode; standard error, and every stream on
// a device (the console), is written out at the end of each call. exit() flushes and
// closes the streams.
#pragma once
#include <cstddef>
#include <cstdint>

namespace crt {

struct Stream;

inline constexpr int kEof = -1;
inline constexpr int kSeekSet = 0;
inline constexpr int kSeekCur = 1;
inline constexpr int kSeekEnd = 2;
inline constexpr unsigned kStreamBufferBytes = 512;

Stream* standard_input();   // handle 0
Stream* standard_output();  // handle 1
Stream* standard_error();   // handle 2

// Null on failure (the DOS error is in doserrno()).
Stream* fopen(const char* name, const char* mode);
// Flushes, closes the handle (3Eh) and frees the stream: 0, or kEof.
int fclose(Stream* stream);
// Writes out what waits in the buffer; null flushes every stream. 0, or kEof.
int fflush(Stream* stream);

// Whole items read or written.
size_t fread(void* buffer, size_t size, size_t count, Stream* stream);
size_t fwrite(const void* buffer, size_t size, size_t count, Stream* stream);
// The next character (0-255), or kEof.
int fgetc(Stream* stream);
// Puts `c` back (one character); returns it, or kEof when one already waits or c is kEof.
int ungetc(int c, Stream* stream);
// Reads up to size - 1 characters, up to and including a line end, and a NUL. Null at the
// end of the file (nothing read) or on an error.
char* fgets(char* buffer, int size, Stream* stream);
// Writes one character (0-255); returns it, or kEof.
int fputc(int c, Stream* stream);
// Writes a NUL-terminated text; a non-negative value, or kEof.
int fputs(const char* text, Stream* stream);

// Origin kSeekSet, kSeekCur or kSeekEnd. 0, or -1.
int fseek(Stream* stream, long offset, int origin);
// The file position of the next character, or -1.
long ftell(Stream* stream);
int feof(Stream* stream);    // non-zero at the end of the file
int ferror(Stream* stream);  // non-zero after a failed read or write (and for a bad stream)
// The DOS handle of a stream (-1 for a bad one); setmode() on it switches text and binary.
int fileno(Stream* stream);

namespace detail {
// exit's part: every stream is flushed, then every stream the program opened is closed.
void close_streams();
}  // namespace detail

}  // namespace crt
