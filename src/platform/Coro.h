// The one place that reaches the coroutine machinery. The web toolchain we plan to
// port to only has the experimental header, so nothing else includes <coroutine>.
#pragma once

#if __has_include(<coroutine>)
#include <coroutine>
namespace tints::coro {
using std::coroutine_handle;
using std::suspend_always;
using std::suspend_never;
}  // namespace tints::coro
#else
#include <experimental/coroutine>
namespace tints::coro {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace tints::coro
#endif
