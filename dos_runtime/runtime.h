// The run-time support of the DOS build, and only of it: what a freestanding
// 16-bit program needs beneath the C++ library's headers.
//
// A program is one .COM image: its code in the segment DOS loaded it into
// (from 100h), its data, heap and stack in the 64 KB segment right after the
// code. start.S sets DS, ES and SS to that segment, clears the zeroed data,
// runs the global constructors, calls `int main()` and terminates through
// DOS with main's result as the return code. Where DOS has not got the 64 KB
// for the data segment the program says "Not enough memory" and ends with
// return code 8.
//
// Offered here (C and C++ names as the library headers declare them):
//  - memcpy, memmove, memset, memcmp, memchr, strlen, strchr, strcmp;
//  - strtod (correctly rounded, as TextValue needs) and errno;
//  - the 64-bit division helpers that 386 code calls;
//  - operator new and delete over the heap between the data and the stack,
//    with std::set_new_handler: when no block is free the new handler runs,
//    and without one the program ends (HaltProgram);
//  - what the headers' out-of-line parts need: the __throw_* helpers, which
//    end the program (HaltProgram), std::exception's destructor and what(),
//    the list node links, and the atomic and single-thread flags that
//    shared_ptr reads.
// Nothing here reaches DOS except HaltProgram and the start and end.
#ifndef DOS_RUNTIME_RUNTIME_H_
#define DOS_RUNTIME_RUNTIME_H_

#include <cstddef>

namespace dos_runtime {

// Writes `message` and a line end to standard output through DOS and ends
// the program with return code 255: a fault that the program cannot report
// in its own way (an impossible library error, memory that ran out without
// a new handler).
[[noreturn]] void HaltProgram(const char* message);

// The heap: bytes handed out now, and the most that were ever handed out at
// once (both with the blocks' own headers).
std::size_t HeapInUse();
std::size_t HeapPeak();
// The stack: the most bytes it ever held, from the marks left below it at
// the start (an estimate that can only be low by what a frame skipped).
std::size_t StackPeak();

// The program segment prefix's segment (where DOS loaded the program) and
// the data segment.
unsigned short ProgramSegment();
unsigned short DataSegment();

}  // namespace dos_runtime

#endif  // DOS_RUNTIME_RUNTIME_H_
