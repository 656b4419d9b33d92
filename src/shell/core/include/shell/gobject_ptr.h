#pragma once
// Owning pointers for GLib/GObject handles, so that none crosses a function boundary raw.

#include <glib-object.h>

#include "shell/handle.h"

namespace shell {

template <class T>
using GObjectPtr = Handle<T, g_object_unref>;

// Takes over a reference the caller already owns (a *_new result).
template <class T>
GObjectPtr<T> adopt(T* object) noexcept {
  return GObjectPtr<T>(object);
}

template <class T>
using GPtr = Handle<T, g_free>;

using GErrorPtr = Handle<GError, g_error_free>;
using GBytesPtr = Handle<GBytes, g_bytes_unref>;
using GMainLoopPtr = Handle<GMainLoop, g_main_loop_unref>;

}  // namespace shell
