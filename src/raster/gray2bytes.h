// Gray-to-mono conversion: 8-bit gray samples to the packed 1-bit page bitmap.
#pragma once

#include <cstdint>

// Threshold matrices of the ordered dithers (row = y mod n, column = x mod n).
extern const uint8_t Bayer8x8[8][8];
extern const uint8_t Cluster8x8[8][8];
extern const uint8_t Bayer16x16[16][16];

// Sets the bit of every pixel that gets a dot in the print mode:
//   0: g <= 128    1 and any unknown mode: g <= 155
//   2: g / 4 < Bayer8x8    3: g / 4 < Cluster8x8    4: g < Bayer16x16
// grayPage holds rows of bytesPerRow * 8 samples (0 darkest); pageBitmap
// holds rows of bytesPerRow bytes, most significant bit leftmost, 1 a dot.
// Bits already set stay set.
void Gray2Bytes(const uint8_t* grayPage, uint8_t* pageBitmap, int bytesPerRow, int rows, int mode);

// The same for row y of a page alone (the dithers' phase follows y):
// bytesPerRow * 8 samples into bytesPerRow bytes of dots.
void gray_row_to_dots(const uint8_t* samples, uint8_t* rowBitmap, uint32_t bytesPerRow, uint32_t y, int mode);
