// Gray-to-mono conversion: 8-bit gray samples to the packed 1-bit page bitmap.
#include "raster/gray2bytes.h"

#include <array>
#include <cstddef>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "frame/log.h"

const uint8_t Bayer8x8[8][8] = {
    {1, 48, 12, 60, 3, 51, 15, 63},  {32, 16, 44, 28, 35, 19, 47, 31},
    {8, 56, 4, 52, 11, 59, 7, 55},   {40, 24, 36, 20, 43, 27, 39, 23},
    {2, 50, 14, 62, 1, 49, 13, 61},  {34, 18, 46, 30, 33, 17, 45, 29},
    {10, 58, 6, 54, 9, 57, 5, 53},   {42, 26, 38, 22, 41, 25, 37, 21},
};

// Clustered-dot screen: dots grow outwards as two clusters per tile.
const uint8_t Cluster8x8[8][8] = {
    {24, 10, 12, 26, 35, 47, 49, 37}, {8, 0, 2, 14, 45, 59, 61, 51},
    {22, 6, 4, 16, 43, 57, 63, 53},   {30, 20, 18, 28, 33, 41, 55, 39},
    {34, 46, 48, 36, 25, 11, 13, 27}, {44, 58, 60, 50, 9, 1, 3, 15},
    {42, 56, 62, 52, 23, 7, 5, 17},   {32, 40, 54, 38, 31, 21, 19, 29},
};

const uint8_t Bayer16x16[16][16] = {
    {0, 192, 48, 240, 12, 204, 60, 252, 3, 195, 51, 243, 15, 207, 63, 254},
    {128, 64, 176, 112, 140, 76, 188, 124, 131, 67, 179, 115, 143, 79, 191, 127},
    {32, 224, 16, 208, 44, 236, 28, 220, 35, 227, 19, 211, 47, 239, 31, 223},
    {160, 96, 144, 80, 172, 108, 156, 92, 163, 99, 147, 83, 175, 111, 159, 95},
    {8, 200, 56, 248, 4, 196, 52, 244, 11, 203, 59, 251, 7, 199, 55, 247},
    {136, 72, 184, 120, 132, 68, 180, 116, 139, 75, 187, 123, 135, 71, 183, 119},
    {40, 232, 24, 216, 36, 228, 20, 212, 43, 235, 27, 219, 39, 231, 23, 215},
    {168, 104, 152, 88, 164, 100, 148, 84, 171, 107, 155, 91, 167, 103, 151, 87},
    {2, 194, 50, 242, 14, 206, 62, 254, 1, 193, 49, 241, 13, 205, 61, 253},
    {130, 66, 178, 114, 142, 78, 190, 126, 129, 65, 177, 113, 141, 77, 189, 125},
    {34, 226, 18, 210, 46, 238, 30, 222, 33, 225, 17, 209, 45, 237, 29, 221},
    {162, 98, 146, 82, 174, 110, 158, 94, 161, 97, 145, 81, 173, 109, 157, 93},
    {10, 202, 58, 250, 6, 198, 54, 246, 9, 201, 57, 249, 5, 197, 53, 245},
    {138, 74, 186, 122, 134, 70, 182, 118, 137, 73, 185, 121, 133, 69, 181, 117},
    {42, 234, 26, 218, 38, 230, 22, 214, 41, 233, 25, 217, 37, 229, 21, 213},
    {170, 106, 154, 90, 166, 102, 150, 86, 169, 105, 153, 89, 165, 101, 149, 85},
};

namespace {

// Every mode reduces to "a dot when the sample is below a limit": the limits
// of one row, for sixteen consecutive columns (the widest matrix period).
// g / 4 < t is g < 4t, so every limit fits a byte (at most 4 x 63 = 252).
void row_limits(int mode, int y, uint8_t limits[16]) {
  for (int x = 0; x < 16; ++x) {
    switch (mode) {
      case 0: limits[x] = 129; break;
      case 2: limits[x] = uint8_t(4 * Bayer8x8[y % 8][x % 8]); break;
      case 3: limits[x] = uint8_t(4 * Cluster8x8[y % 8][x % 8]); break;
      case 4: limits[x] = Bayer16x16[y % 16][x]; break;
      default: limits[x] = 156; break;
    }
  }
}

// One output byte from eight samples and their eight limits.
inline uint8_t pack_dots(const uint8_t* samples, const uint8_t* limits) {
  unsigned bits = 0;
  for (int i = 0; i < 8; ++i) bits = (bits << 1) | unsigned(samples[i] < limits[i]);
  return uint8_t(bits);
}

#if defined(__SSE2__)
// Bit i of a byte moved to bit 7 - i.
constexpr std::array<uint8_t, 256> make_bit_reversal() {
  std::array<uint8_t, 256> table{};
  for (unsigned v = 0; v < 256; ++v) {
    unsigned r = 0;
    for (int i = 0; i < 8; ++i) r |= ((v >> i) & 1u) << (7 - i);
    table[v] = uint8_t(r);
  }
  return table;
}
constexpr std::array<uint8_t, 256> kBitReversal = make_bit_reversal();

// Two output bytes from sixteen samples: a sample is dotted unless it is at
// least its limit, i.e. unless max(sample, limit) == sample.
inline void pack_sixteen(const uint8_t* samples, __m128i limits, uint8_t* out) {
  __m128i gray = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples));
  __m128i blank = _mm_cmpeq_epi8(_mm_max_epu8(gray, limits), gray);
  unsigned dots = ~unsigned(_mm_movemask_epi8(blank)) & 0xFFFF;  // bit i: sample i
  out[0] |= kBitReversal[dots & 0xFF];
  out[1] |= kBitReversal[dots >> 8];
}
#endif

// Converts one row; odd bytes use the second half of the sixteen limits.
void convert_row(const uint8_t* samples, uint8_t* out, size_t bytesPerRow, const uint8_t limits[16]) {
  size_t b = 0;
#if defined(__SSE2__)
  const __m128i limitVector = _mm_loadu_si128(reinterpret_cast<const __m128i*>(limits));
  for (; b + 2 <= bytesPerRow; b += 2) pack_sixteen(samples + 8 * b, limitVector, out + b);
#endif
  for (; b < bytesPerRow; ++b) out[b] |= pack_dots(samples + 8 * b, limits + (b & 1) * 8);
}

}  // namespace

// Converts a page of gray samples into dots by the print mode.
void Gray2Bytes(const uint8_t* grayPage, uint8_t* pageBitmap, int bytesPerRow, int rows, int mode) {
  WriteLog("Gray2Bytes: Enter function\r\n");
  const size_t rowBytes = bytesPerRow > 0 ? size_t(bytesPerRow) : 0;
  // Rows without a byte have nothing to convert, however many a header claims.
  if (rowBytes == 0) rows = 0;
  for (int y = 0; y < rows; ++y)
    gray_row_to_dots(grayPage + size_t(y) * rowBytes * 8, pageBitmap + size_t(y) * rowBytes, uint32_t(rowBytes),
                     uint32_t(y), mode);
  WriteLog("Gray2Bytes: Exit function11\r\n");
}

// Converts row y of a page into dots by the print mode.
void gray_row_to_dots(const uint8_t* samples, uint8_t* rowBitmap, uint32_t bytesPerRow, uint32_t y, int mode) {
  uint8_t limits[16];
  row_limits(mode, int(y % 16), limits);
  convert_row(samples, rowBitmap, bytesPerRow, limits);
}
