// The Windows side of thread priorities.
#include "platform/Threads.h"

#include <windows.h>

#include <memory>

namespace plat::detail {

// Gives the portable thread code its Windows thread ids and priorities, with each id carried as a
// 64-bit integer and narrowed back to a DWORD before use.
std::int64_t CurrentNativeThreadId() {
  return static_cast<std::int64_t>(::GetCurrentThreadId());
}

void SetNativeThreadPriority(std::int64_t NativeId, TThreadPriority Priority) {
  // Priority's numeric value is the index here, so the order must follow the enumerators of
  // TThreadPriority: tpIdle has to land on entry 0.
  static constexpr int Levels[] = {THREAD_PRIORITY_IDLE,         THREAD_PRIORITY_LOWEST,
                                   THREAD_PRIORITY_BELOW_NORMAL, THREAD_PRIORITY_NORMAL,
                                   THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_HIGHEST,
                                   THREAD_PRIORITY_TIME_CRITICAL};
  const int Level = Levels[static_cast<int>(Priority)];
  // The current thread's pseudo handle needs no opening or closing.
  if (static_cast<DWORD>(NativeId) == ::GetCurrentThreadId()) {
    ::SetThreadPriority(::GetCurrentThread(), Level);
    return;
  }
  std::unique_ptr<void, decltype(&::CloseHandle)> Thread(
      ::OpenThread(THREAD_SET_INFORMATION, FALSE, static_cast<DWORD>(NativeId)), &::CloseHandle);
  // A thread that cannot be opened, for example one already gone, keeps its priority silently.
  if (Thread) ::SetThreadPriority(Thread.get(), Level);
}

} // namespace plat::detail
