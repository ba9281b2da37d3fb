// The last label each printer was sent, kept for the web picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace app {

// Keeps bytes as the printer's last label, replacing the one before.
void keep_last_label(int printerId, std::vector<uint8_t> bytes);

// A copy of the printer's last label; empty when none was sent since start.
std::vector<uint8_t> last_label(int printerId);

// A number that changes whenever the printer's last label does; 0 for none.
uint64_t last_label_generation(int printerId);

// Drops what is kept for a printer (it is being deleted).
void forget_last_label(int printerId);

// The largest label kept; a larger one is not kept (a raw document, say).
constexpr size_t kMaxKeptLabel = 8 * 1024 * 1024;

}  // namespace app
