// How a failure leaves the code that raised it for the place that deals with
// it, on builds with C++ exceptions and on those without.
//
//   Leave<Base>(raised)  never returns: control goes to the innermost Guard
//                        of Base that is running, with a copy of `raised`
//                        (of Base or a class derived from it) as Base.
//   Guard<Base>(body)    runs body(); nothing when it returns, else the Base
//                        that left it.
//
// With exceptions Leave throws `raised` as it is, so that code outside a
// Guard may catch the derived class. Without them (the DOS build) Leave jumps
// to the innermost Guard directly: no destructor of the frames in between
// runs. Whatever must be undone on the way out is therefore undone by the
// Guard's caller, never by a destructor; and memory that those frames held
// stays taken.
//
// What those frames held can still be put in order: SetLeavingHook names a
// function that Leave calls, where no destructor will run, with two
// addresses between which every object of the frames it leaves lies (the
// stack grows down: `deepest` below, `landing` above). With exceptions the
// hook is never called, the destructors run instead.
//
// REQUIRES (without exceptions): Base is default-constructible and
// copy-assignable; Leave is called inside a Guard of Base (outside every
// Guard the program ends with "Internal error" and exit code 255, where an
// exception would have ended it uncaught).
#ifndef PLATFORM_NON_LOCAL_EXIT_H_
#define PLATFORM_NON_LOCAL_EXIT_H_

#include <optional>
#include <utility>

namespace platform {

using LeavingHook = void (*)(const void* deepest, const void* landing);

#if defined(__cpp_exceptions)

inline void SetLeavingHook(LeavingHook) {}

template <class Base, class Raised>
[[noreturn]] void Leave(const Raised& raised) {
  throw raised;
}

template <class Base, class Body>
std::optional<Base> Guard(Body&& body) {
  try {
    std::forward<Body>(body)();
  } catch (const Base& left) {
    return left;
  }
  return std::nullopt;
}

#else

// A place to jump back to: what __builtin_setjmp keeps (frame pointer,
// resume address, stack pointer and two spare words) and the Guard around it.
struct Landing {
  void* jump[5];
  Landing* outer;
};

// The innermost running Guard's landing; null outside every Guard.
Landing*& InnermostLanding();
LeavingHook& CurrentLeavingHook();
inline void SetLeavingHook(LeavingHook hook) { CurrentLeavingHook() = hook; }
// A Leave outside every Guard: the program ends with a line of its own.
[[noreturn]] void LeaveWithoutGuard();

template <class Base>
Base& LeftValue() {
  static Base left;
  return left;
}

template <class Base, class Raised>
[[noreturn]] void Leave(const Raised& raised) {
  LeftValue<Base>() = static_cast<const Base&>(raised);
  Landing* landing = InnermostLanding();
  if (landing == nullptr) LeaveWithoutGuard();
  const char here = 0;
  if (LeavingHook hook = CurrentLeavingHook()) hook(&here, landing);
  __builtin_longjmp(landing->jump, 1);
}

template <class Base, class Body>
[[gnu::noinline]] std::optional<Base> Guard(Body&& body) {
  Landing landing;
  landing.outer = InnermostLanding();
  InnermostLanding() = &landing;
  if (__builtin_setjmp(landing.jump) == 0) {
    std::forward<Body>(body)();
    InnermostLanding() = landing.outer;
    return std::nullopt;
  }
  InnermostLanding() = landing.outer;
  return LeftValue<Base>();
}

#endif

}  // namespace platform

#endif  // PLATFORM_NON_LOCAL_EXIT_H_
