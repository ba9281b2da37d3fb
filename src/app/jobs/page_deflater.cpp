// A label's zlib stream made on a helper thread while its rows are made.
#include "app/jobs/page_deflater.h"

#include <pthread.h>
#include <sched.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace app {

namespace {

// New rows are handed over in pieces of at least this many bytes (a wake-up
// per few rows, not per row).
constexpr size_t kHandOver = 4 * 1024;
// A stream buffer grown for an unusually long label is not kept.
constexpr size_t kKeptStream = 1024 * 1024;

}  // namespace

// One helper thread, its deflate state kept from page to page, and the page
// it works on. The fields below `lock` are guarded by it.
struct DeflateHelper {
  enum class State { kIdle, kAssigned, kDeflating, kDone };

  std::mutex lock;
  std::condition_variable changed;
  State state = State::kIdle;
  bool taken = false;      // a PageDeflater holds this helper
  bool abandoned = false;  // the page's owner no longer wants the stream
  bool failed = false;
  const uint8_t* bitmap = nullptr;
  size_t size = 0;
  size_t ready = 0;  // bytes of the bitmap that are final
  std::vector<uint8_t> stream;
  size_t streamLength = 0;
  pthread_t thread{};  // set once, before the helper's first page

  void run();
  bool deflate_page(z_stream& z);
};

namespace {

// The helpers: one per core, at most four, started at the first page. They
// live as long as the process (a job thread may still hold one while the
// server ends), waiting for pages.
class Helpers {
 public:
  // A free helper, now assigned to the caller; null when every helper is busy.
  DeflateHelper* take() {
    std::call_once(started_, [this] { start(); });
    for (auto& helper : helpers_) {
      std::lock_guard<std::mutex> hold(helper->lock);
      if (!helper->taken) {
        helper->taken = true;
        return helper.get();
      }
    }
    return nullptr;
  }

 private:
  void start() {
    const unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    for (unsigned i = 0; i < count; ++i) {
      helpers_.push_back(std::make_unique<DeflateHelper>());
      std::thread worker(&DeflateHelper::run, helpers_.back().get());
      helpers_.back()->thread = worker.native_handle();
      worker.detach();
    }
  }

  std::once_flag started_;
  std::vector<std::unique_ptr<DeflateHelper>> helpers_;
};

// Keeps a helper off the CPU the calling job thread runs on (it may use
// the job thread's other CPUs). The kernel places a woken thread beside the
// thread that woke it whenever the other CPUs are busy for that instant (a
// connection's thread ending, say); the helper then waited there behind the
// job for the whole page while another CPU idled, and the page was made and
// deflated one after the other.
void keep_apart(pthread_t helper) {
  cpu_set_t cpus;
  const int rowsCpu = sched_getcpu();
  if (rowsCpu < 0 || rowsCpu >= CPU_SETSIZE || sched_getaffinity(0, sizeof cpus, &cpus) != 0) return;
  if (CPU_COUNT(&cpus) < 2 || !CPU_ISSET(rowsCpu, &cpus)) return;
  CPU_CLR(rowsCpu, &cpus);
  pthread_setaffinity_np(helper, sizeof cpus, &cpus);
}

Helpers& helpers() {
  static Helpers* instance = new Helpers;  // never destroyed: see above
  return *instance;
}

}  // namespace

// Waits for pages and deflates each as its rows become final.
void DeflateHelper::run() {
  z_stream z{};
  // compress()'s settings, so that the stream is the one the writer would make.
  const bool usable = deflateInit(&z, Z_DEFAULT_COMPRESSION) == Z_OK;
  std::unique_lock<std::mutex> hold(lock);
  for (;;) {
    changed.wait(hold, [this] { return state == State::kAssigned; });
    state = State::kDeflating;
    hold.unlock();
    const bool made = usable && deflateReset(&z) == Z_OK && deflate_page(z);
    hold.lock();
    failed = !made;
    state = State::kDone;
    changed.notify_all();
  }
}

// Deflates the page's bytes as they become final; false when the page was
// abandoned or deflate failed. (Called without the lock, which it takes to
// look at the page's progress.)
bool DeflateHelper::deflate_page(z_stream& z) {
  size_t taken = 0;
  for (;;) {
    size_t upTo;
    {
      std::unique_lock<std::mutex> hold(lock);
      changed.wait(hold, [&] { return abandoned || ready > taken; });
      if (abandoned) return false;
      upTo = ready;
    }
    z.next_in = const_cast<Bytef*>(bitmap + taken);
    z.avail_in = uInt(upTo - taken);
    z.next_out = stream.data() + streamLength;
    z.avail_out = uInt(stream.size() - streamLength);
    const int flush = upTo == size ? Z_FINISH : Z_NO_FLUSH;
    const int result = deflate(&z, flush);
    streamLength = stream.size() - z.avail_out;
    taken = upTo;
    if (flush == Z_FINISH) return result == Z_STREAM_END;
    if (result != Z_OK) return false;
  }
}

bool PageDeflater::begin(const uint8_t* bitmap, size_t size) {
  abandon();
  if (size == 0 || size > uLong(~0u) / 2) return false;
  DeflateHelper* helper = helpers().take();
  if (helper == nullptr) return false;
  keep_apart(helper->thread);
  {
    std::lock_guard<std::mutex> hold(helper->lock);
    helper->stream.resize(compressBound(uLong(size)));
    helper->streamLength = 0;
    helper->bitmap = bitmap;
    helper->size = size;
    helper->ready = 0;
    helper->abandoned = helper->failed = false;
    helper->state = DeflateHelper::State::kAssigned;
  }
  helper->changed.notify_all();
  helper_ = helper;
  size_ = size;
  announced_ = 0;
  return true;
}

void PageDeflater::advance(size_t bytes) {
  if (helper_ == nullptr) return;
  bytes = std::min(bytes, size_);
  if (bytes < announced_ + kHandOver && bytes < size_) return;
  {
    std::lock_guard<std::mutex> hold(helper_->lock);
    helper_->ready = bytes;
  }
  announced_ = bytes;
  helper_->changed.notify_all();
}

const uint8_t* PageDeflater::finish(size_t& length) {
  if (helper_ == nullptr) return nullptr;
  std::unique_lock<std::mutex> hold(helper_->lock);
  helper_->ready = size_;
  helper_->changed.notify_all();
  helper_->changed.wait(hold, [this] { return helper_->state == DeflateHelper::State::kDone; });
  if (helper_->failed) return nullptr;
  length = helper_->streamLength;
  return helper_->stream.data();
}

void PageDeflater::abandon() {
  if (helper_ == nullptr) return;
  {
    std::unique_lock<std::mutex> hold(helper_->lock);
    helper_->abandoned = true;
    helper_->changed.notify_all();
    // A page being deflated is left at the helper's next look at it; the
    // deflate call in progress reads the bitmap, which its owner frees next.
    helper_->changed.wait(hold, [this] { return helper_->state != DeflateHelper::State::kDeflating; });
    helper_->state = DeflateHelper::State::kIdle;
    helper_->bitmap = nullptr;
    helper_->taken = false;
    if (helper_->stream.capacity() > kKeptStream) std::vector<uint8_t>().swap(helper_->stream);
  }
  helper_ = nullptr;
}

}  // namespace app
