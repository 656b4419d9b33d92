#pragma once
// Owning pointers for GLib/GObject handles, so that none crosses a function boundary raw.

#include <glib-object.h>

#include "pelvan/handle.h"

namespace shell {

template <class T>
using GObjectPtr = pelvan::Handle<T, g_object_unref>;

// Takes over a reference the caller already owns (a *_new result).
template <class T>
GObjectPtr<T> adopt(T* object) noexcept {
  return GObjectPtr<T>(object);
}

template <class T>
using GPtr = pelvan::Handle<T, g_free>;

using GErrorPtr = pelvan::Handle<GError, g_error_free>;
using GBytesPtr = pelvan::Handle<GBytes, g_bytes_unref>;
using GMainLoopPtr = pelvan::Handle<GMainLoop, g_main_loop_unref>;

}  // namespace shell
