// What the C++ library's headers leave to their library: the helpers that
// would throw (here they end the program: no code of the suite reaches
// them), the list node links, std::exception's out-of-line members, the
// shared pointer's flags, the hooks that static objects and errno use, and
// strtod over ParseDecimal.
#include <bits/functexcept.h>

#include <cerrno>
#include <exception>
#include <list>
#include <memory>
#include <typeinfo>

#include "dos_runtime/numbers.h"
#include "dos_runtime/runtime.h"

namespace dos_runtime {

namespace {

// Function 40h on standard output; DOS returns the count written in AX.
void WriteOut(const char* bytes, unsigned short count) {
  unsigned short ax = 0x4000;
  unsigned short bx = 1;
  asm volatile("int $0x21\n\tcld"
               : "+a"(ax), "+b"(bx), "+c"(count)
               : "d"(bytes)
               : "memory", "cc");
}

}  // namespace

[[noreturn]] void HaltProgram(const char* message) {
  const char* end = message;
  while (*end) ++end;
  WriteOut(message, static_cast<unsigned short>(end - message));
  WriteOut("\r\n", 2);
  asm volatile("int $0x21" : : "a"(0x4CFF));
  __builtin_unreachable();
}

extern "C" unsigned short _program_segment;
extern "C" unsigned short _data_segment;
unsigned short ProgramSegment() { return _program_segment; }
unsigned short DataSegment() { return _data_segment; }

}  // namespace dos_runtime

namespace std {

void __throw_bad_alloc() { dos_runtime::HaltProgram("Out of memory"); }
void __throw_bad_array_new_length() {
  dos_runtime::HaltProgram("Out of memory");
}
void __throw_logic_error(const char*) {
  dos_runtime::HaltProgram("Internal error");
}
void __throw_length_error(const char*) {
  dos_runtime::HaltProgram("Out of memory");
}
void __throw_out_of_range_fmt(const char*, ...) {
  dos_runtime::HaltProgram("Internal error");
}
void __throw_bad_function_call() {
  dos_runtime::HaltProgram("Internal error");
}

exception::~exception() noexcept {}
const char* exception::what() const noexcept { return "exception"; }

bool _Sp_make_shared_tag::_S_eq(const type_info&) noexcept { return false; }

namespace __detail {

// Puts this node before `position`.
void _List_node_base::_M_hook(_List_node_base* const position) noexcept {
  _M_next = position;
  _M_prev = position->_M_prev;
  position->_M_prev->_M_next = this;
  position->_M_prev = this;
}

void _List_node_base::_M_unhook() noexcept {
  _M_prev->_M_next = _M_next;
  _M_next->_M_prev = _M_prev;
}

// Moves the nodes from `first` up to, not including, `last` before this one.
void _List_node_base::_M_transfer(_List_node_base* const first,
                                  _List_node_base* const last) noexcept {
  if (this == last) return;
  _List_node_base* const before_last = last->_M_prev;
  // Out of the old place.
  first->_M_prev->_M_next = last;
  last->_M_prev = first->_M_prev;
  // Into the new one.
  _List_node_base* const before_this = _M_prev;
  before_this->_M_next = first;
  first->_M_prev = before_this;
  before_last->_M_next = this;
  _M_prev = before_last;
}

}  // namespace __detail
}  // namespace std

extern "C" {

char __libc_single_threaded = 1;
void* __dso_handle = nullptr;

// Static objects live until the program ends; nothing is run then.
int __cxa_atexit(void (*)(void*), void*, void*) { return 0; }

unsigned int __atomic_fetch_add_4(volatile void* where, unsigned int value,
                                  int) {
  auto* p = static_cast<volatile unsigned int*>(where);
  unsigned int old = *p;
  *p = old + value;
  return old;
}

int* __errno_location() {
  static int value = 0;
  return &value;
}

double strtod(const char* text, char** end) {
  bool range_error = false;
  const char* stop = text;
  double value = dos_runtime::ParseDecimal(text, &stop, &range_error);
  if (range_error) errno = ERANGE;
  if (end) *end = const_cast<char*>(stop);
  return value;
}

}  // extern "C"
