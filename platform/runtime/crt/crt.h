// The DOS C run-time library of the small-model programs: program image and start-up,
// near memory, near heap, DOS handles, streams, formatted output, exit and Ctrl-C.
#pragma once
#include "platform/runtime/crt/format.h"
#include "platform/runtime/crt/handles.h"
#include "platform/runtime/crt/heap.h"
#include "platform/runtime/crt/image.h"
#include "platform/runtime/crt/process.h"
#include "platform/runtime/crt/streams.h"
