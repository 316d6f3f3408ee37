// Whether this target has threads: the desktop does; the web build has none (a
// std::thread there aborts), so the few background workers run on the frame thread.
// Set by the build (TINTS_HAVE_THREADS), never guessed from the compiler.
#pragma once

namespace tints {

#if defined(TINTS_HAVE_THREADS) && TINTS_HAVE_THREADS == 0
inline constexpr bool kHaveThreads = false;
#else
inline constexpr bool kHaveThreads = true;
#endif

}  // namespace tints
