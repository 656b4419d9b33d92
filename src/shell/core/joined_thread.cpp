#include "shell/joined_thread.h"

#include <pthread.h>

#include <cstring>

#include "pelvan/handle.h"

namespace shell {
namespace {

void* thread_main(void* data) {
  (*static_cast<std::function<void()>*>(data))();
  return nullptr;
}

}  // namespace

Result<void> run_on_joined_thread(const std::string& name, std::size_t stack_bytes,
                                  std::function<void()> body) {
  pthread_attr_t attr;
  if (const int err = pthread_attr_init(&attr))
    return fail(ErrorKind::failed, std::strerror(err));
  const pelvan::Handle<pthread_attr_t, pthread_attr_destroy> attr_guard(&attr);
  // The stack is mapped, not committed: pages arrive as the thread touches them.
  if (const int err = pthread_attr_setstacksize(&attr, stack_bytes)) {
    return fail(ErrorKind::failed, std::strerror(err));
  }
  pthread_t thread;
  if (const int err = pthread_create(&thread, &attr, thread_main, &body)) {
    return fail(ErrorKind::failed, std::strerror(err));
  }
  // Linux keeps thread names to 15 bytes; a longer one is refused, so cut it.
  pthread_setname_np(thread, name.substr(0, 15).c_str());
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace shell
