// Barcode fields: the symbology table's plan, libzint's encoding, the painting.
#include "label/barcode.h"

#include <zint.h>

#include <memory>

#include "label/barcode_plan.h"

namespace label {

namespace {

using barcode_detail::Plan;
using barcode_detail::Symbology;

// Field data longer than any symbology holds is refused before anything reads it.
constexpr std::size_t kMaxFieldData = 8000;

// A zint symbol, deleted with its buffers.
struct SymbolDeleter {
  void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};
using SymbolPtr = std::unique_ptr<zint_symbol, SymbolDeleter>;

// Encodes the plan's input with libzint; an error says what zint refused.
bool encode(const Plan& plan, zint_symbol& symbol, std::string& error) {
  symbol.symbology = plan.symbology;
  symbol.option_1 = plan.option_1;
  symbol.option_2 = plan.option_2;
  symbol.option_3 = plan.option_3;
  symbol.input_mode = plan.input_mode;
  symbol.output_options = plan.output_options | BARCODE_NO_QUIET_ZONES;
  symbol.show_hrt = 1;
  if (plan.primary.size() >= sizeof symbol.primary) {
    error = "primary message too long";
    return false;
  }
  plan.primary.copy(symbol.primary, plan.primary.size());
  symbol.primary[plan.primary.size()] = '\0';
  if (plan.structapp_count > 1) {
    symbol.structapp.index = plan.structapp_index;
    symbol.structapp.count = plan.structapp_count;
  }
  int status = ZBarcode_Encode(&symbol, reinterpret_cast<const unsigned char*>(plan.input.data()),
                               static_cast<int>(plan.input.size()));
  if (status >= ZINT_ERROR) {
    error = symbol.errtxt[0] ? symbol.errtxt : "the data cannot be encoded";
    return false;
  }
  return true;
}

}  // namespace

// Whether the command (without caret) is one of the barcode commands this part draws.
bool is_barcode_command(const std::string& command) { return barcode_detail::find_symbology(command) != nullptr; }

// Encodes the field with libzint and paints its modules at whole dots.
BarcodeOutcome draw_barcode(const BarcodeField& field, Bitmap& bitmap, const BarcodeTextPainter& paint_text) {
  const Symbology* row = barcode_detail::find_symbology(field.command);
  if (row == nullptr) return {false, "^" + field.command.substr(0, 4) + " is not a barcode command"};
  std::string name = row->name;
  if (row->make_plan == nullptr) return {false, name + " (^" + field.command + ") is not supported"};
  if (field.data.size() > kMaxFieldData) {
    return {false, name + ": field data of " + std::to_string(field.data.size()) + " bytes is too long"};
  }
  Plan plan;
  std::string error;
  if (!row->make_plan(field, plan, error)) return {false, name + ": " + error};
  SymbolPtr symbol(ZBarcode_Create());
  if (!symbol) return {false, name + ": out of memory"};
  if (!encode(plan, *symbol, error)) return {false, name + ": " + error};
  BarcodeOutcome outcome = barcode_detail::paint_symbol(field, plan, *symbol, bitmap, paint_text);
  if (!outcome.drawn) outcome.error = name + ": " + outcome.error;
  return outcome;
}

}  // namespace label
