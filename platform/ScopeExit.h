#pragma once
// Runs a function when the scope ends, on every way out (return, exception): "restore this flag" without a
// try/catch that repeats the restore. The function must not throw; Release() cancels it.

#include <type_traits>
#include <utility>

namespace plat {

template <class F> class TScopeExit {
public:
  static_assert(std::is_nothrow_invocable_v<F&>, "a scope-exit function must not throw");
  explicit TScopeExit(F fn) noexcept(std::is_nothrow_move_constructible_v<F>) : FFn(std::move(fn)) {}
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;
  ~TScopeExit() {
    if (FActive) FFn();
  }
  void Release() noexcept { FActive = false; }

private:
  F FFn;
  bool FActive = true;
};

} // namespace plat
