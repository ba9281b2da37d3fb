// Barcodes when the barcode part is not built: every ^B field is reported.
#include "label/barcode.h"

namespace label {

// Whether the command is a barcode command: every ^B but ^BY, so that each is reported by name.
bool is_barcode_command(const std::string& command) {
  return command.size() == 2 && command[0] == 'B' && command != "BY";
}

// Draws nothing: the barcode part is not in this build.
BarcodeOutcome draw_barcode(const BarcodeField&, Bitmap&, const BarcodeTextPainter&) {
  return BarcodeOutcome{false, "barcodes not built"};
}

}  // namespace label
