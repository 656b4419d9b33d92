#pragma once
// The one owning handle for objects of C libraries (GLib, GObject, libcurl, …): a pointer
// together with the function that releases it, so that no such object crosses a function
// boundary raw and no file writes its own deleter.

#include <memory>

namespace pelvan {

template <auto Free>
struct FreeWith {
  template <class T>
  void operator()(T* object) const noexcept {
    Free(object);
  }
};

// Handle<CURL, curl_easy_cleanup>, Handle<GError, g_error_free>, …
template <class T, auto Free>
using Handle = std::unique_ptr<T, FreeWith<Free>>;

}  // namespace pelvan
