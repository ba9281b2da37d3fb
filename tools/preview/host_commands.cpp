// The host commands the readers accept between (and, where the printer
// takes them at once, inside) labels. Each is what the printer's programming
// guide documents as an immediate query or action; it prints nothing.
#include "host_commands.h"

#include <cctype>
#include <cstring>
#include <iterator>

namespace preview {

namespace {

// ZPL "~" commands are carried out as soon as they arrive, even inside a
// label format; the ~HQ query names what it asks for in two letters. TSPL's
// <ESC>! commands are carried out at once, without a line end, and its ~!
// inquiries answer one line.
constexpr HostCommandRow kRows[] = {
    {Language::Zpl, "~HS", "~HS", "host status (three status lines)", false},
    {Language::Zpl, "~HI", "~HI", "host identification (model, firmware, dots per mm)", false},
    {Language::Zpl, "~HM", "~HM", "memory status", false},
    {Language::Zpl, "~HD", "~HD", "head diagnostic", false},
    {Language::Zpl, "~HQES", "~HQES", "host query: error and warning flags", false},
    {Language::Zpl, "~HQHA", "~HQHA", "host query: network hardware address", false},
    {Language::Zpl, "~HQJT", "~HQJT", "host query: print head test results", false},
    {Language::Zpl, "~HQMA", "~HQMA", "host query: maintenance alert settings", false},
    {Language::Zpl, "~HQMI", "~HQMI", "host query: maintenance information", false},
    {Language::Zpl, "~HQOD", "~HQOD", "host query: odometer", false},
    {Language::Zpl, "~HQPH", "~HQPH", "host query: print head life", false},
    {Language::Zpl, "~HQPP", "~HQPP", "host query: plug and play string", false},
    {Language::Zpl, "~HQSN", "~HQSN", "host query: serial number", false},
    {Language::Zpl, "~HQUI", "~HQUI", "host query: USB product identifier", false},
    {Language::Tspl, "\x1b!?", "<ESC>!?", "status poll (one status byte)", false},
    {Language::Tspl, "\x1b!S", "<ESC>!S", "detailed status (eight bytes)", false},
    {Language::Tspl, "\x1b!R", "<ESC>!R", "reset the printer", true},
    {Language::Tspl, "~!T", "~!T", "model name", false},
    {Language::Tspl, "~!I", "~!I", "code page and country", false},
    {Language::Tspl, "~!F", "~!F", "files in memory", false},
    {Language::Tspl, "~!A", "~!A", "free memory", false},
    {Language::Tspl, "~!@", "~!@", "mileage", false},
};

// Whether a ZPL command's parameters end at this byte.
bool ends_zpl_parameters(uint8_t c) { return c == '^' || c == '~' || c == '\r' || c == '\n'; }

// Whether the row's bytes are at at, as its language reads them.
bool row_matches(const HostCommandRow& row, const uint8_t* data, size_t size, size_t at) {
  const size_t length = std::strlen(row.bytes);
  if (size - at < length) return false;
  for (size_t k = 0; k < length; ++k) {
    const uint8_t c = data[at + k];
    const bool nameByte = row.language == Language::Zpl && k < 3;  // "~" and the name
    if ((nameByte ? uint8_t(std::toupper(c)) : c) != uint8_t(row.bytes[k])) return false;
  }
  return row.language == Language::Tspl || at + length == size || ends_zpl_parameters(data[at + length]);
}

}  // namespace

// The host command at at, or nullptr.
const HostCommandRow* host_command_at(const uint8_t* data, size_t size, size_t at, size_t& length) {
  for (const HostCommandRow& row : kRows) {
    if (!row_matches(row, data, size, at)) continue;
    length = std::strlen(row.bytes);
    return &row;
  }
  return nullptr;
}

// The command as the report lists it.
HostCommand host_command(const HostCommandRow& row, size_t offset, size_t length) {
  return HostCommand{offset, length, row.language, row.shown, row.meaning};
}

}  // namespace preview
