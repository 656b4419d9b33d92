#include "shell/runtime.h"

#include <glib.h>

#include <algorithm>
#include <exception>
#include <utility>

#include "shell/fail_fast.h"
#include "shell/gobject_ptr.h"

namespace shell {

namespace {

// Enough threads that every pending blocking job runs at once; a job may wait on the
// network for as long as the peer keeps it.
constexpr int BLOCKING_THREADS = 512;

// Lets queued work finish first: each item owns heap state that only running it frees.
void free_pool(GThreadPool* pool) {
  g_thread_pool_free(pool, FALSE, TRUE);
}
using PoolPtr = pelvan::Handle<GThreadPool, free_pool>;

struct BlockingItem {
  std::function<void()> job;
  std::function<void(Result<void>)> done;
};

void run_task(gpointer data, gpointer) {
  std::unique_ptr<std::function<void()>> task(static_cast<std::function<void()>*>(data));
  (*task)();
}

void run_blocking_item(gpointer data, gpointer) {
  std::unique_ptr<BlockingItem> item(static_cast<BlockingItem*>(data));
  Result<void> ran;
  try {
    item->job();
  } catch (const std::exception& e) {
    ran = fail(ErrorKind::failed, std::string("blocking job failed: ") + e.what());
  } catch (...) {
    ran = fail(ErrorKind::failed, "blocking job failed");
  }
  item->done(std::move(ran));
}

PoolPtr make_pool(GFunc func, int max_threads, bool exclusive) {
  GError* raw = nullptr;
  PoolPtr pool(g_thread_pool_new(func, nullptr, max_threads, exclusive, &raw));
  GErrorPtr error(raw);
  if (!pool)
    fail_fast(std::string("cannot start the task runtime: ") + error->message);
  return pool;
}

// A failed thread start leaves the item queued; it runs once a thread of the pool is free.
void push(GThreadPool* pool, gpointer item) {
  g_thread_pool_push(pool, item, nullptr);
}

}  // namespace

struct Runtime::Pools {
  // Declared first so that it is freed last: blocking jobs hand their continuations to it.
  PoolPtr workers;
  PoolPtr blocking;
};

Runtime& Runtime::shared() {
  // Never destroyed: a job may still wait on the network when the process exits.
  static Runtime* const runtime = new Runtime();
  return *runtime;
}

Runtime::Runtime() : pools_(std::make_unique<Pools>()) {
  const int workers = std::max(2, static_cast<int>(g_get_num_processors()));
  pools_->workers = make_pool(run_task, workers, true);
  pools_->blocking = make_pool(run_blocking_item, BLOCKING_THREADS, false);
}

Runtime::~Runtime() = default;

void Runtime::spawn(std::function<void()> task) {
  push(pools_->workers.get(), new std::function<void()>(std::move(task)));
}

void Runtime::run_blocking(std::function<void()> job, std::function<void(Result<void>)> done) {
  push(pools_->blocking.get(), new BlockingItem{std::move(job), std::move(done)});
}

}  // namespace shell
