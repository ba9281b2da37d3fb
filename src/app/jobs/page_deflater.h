// A label's zlib stream made on a helper thread while its rows are made.
//
// A Z64 graphic is the zlib stream of the whole page bitmap, and deflate is
// the largest part of a label's work. The page's rows come over a few
// milliseconds (a raster upload, a picture decoded row by row), so a helper
// thread deflates the finished rows as they come, and the stream is ready
// soon after the last row. The bytes are those of compress() on the whole
// bitmap: deflate's output does not depend on how its input was split.
#pragma once

#include <cstddef>
#include <cstdint>

namespace app {

struct DeflateHelper;

// One page's stream, from begin() to the end of the object's life. The
// helper reads the bitmap from another thread: the bitmap must outlive the
// PageDeflater (or its abandon()).
class PageDeflater {
 public:
  PageDeflater() = default;
  ~PageDeflater() { abandon(); }
  PageDeflater(const PageDeflater&) = delete;
  PageDeflater& operator=(const PageDeflater&) = delete;

  // Takes a free helper for a bitmap of size bytes. False when all helpers
  // are busy: the writer then compresses the page itself, as it always could.
  bool begin(const uint8_t* bitmap, size_t size);
  // The first `bytes` bytes of the bitmap are final (called as rows are made).
  void advance(size_t bytes);
  // The whole bitmap is final: waits for the rest of the stream (CPU work
  // on at most the rows not yet taken) and returns it, or null when the
  // helper failed. The stream stays valid until abandon().
  const uint8_t* finish(size_t& length);
  // Stops the helper's work on this page and gives the helper back; waits
  // only for the deflate call in progress, which reads the bitmap.
  void abandon();

 private:
  DeflateHelper* helper_ = nullptr;
  size_t size_ = 0;
  size_t announced_ = 0;  // bytes passed to the helper so far
};

}  // namespace app
