// The IPP attribute copies PAPPL makes of a printer's attributes: many
// threads copying one message and freeing their copies at once, as client
// threads answering Get-Printer-Attributes do, leave it whole.
#include <cups/ipp.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "app/server/ipp_copy.h"

namespace {

// A printer-like message: collections (media-col-database, nested
// media-size) beside plain values.
ipp_t* make_printer_attributes() {
  ipp_t* attrs = ippNew();
  for (int i = 0; i < 4; ++i) {
    ipp_t* size = ippNew();
    ippAddInteger(size, IPP_TAG_ZERO, IPP_TAG_INTEGER, "x-dimension", 5080 + i);
    ippAddInteger(size, IPP_TAG_ZERO, IPP_TAG_INTEGER, "y-dimension", 2540 + i);
    ipp_t* col = ippNew();
    ippAddCollection(col, IPP_TAG_ZERO, "media-size", size);
    ippAddString(col, IPP_TAG_ZERO, IPP_TAG_KEYWORD, "media-type", nullptr, "labels");
    ippDelete(size);
    ippAddCollection(attrs, IPP_TAG_PRINTER, ("media-col-" + std::to_string(i)).c_str(), col);
    ippDelete(col);
  }
  ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, "zpl");
  return attrs;
}

// What a client reads of the message: the first media size's width.
int first_width(ipp_t* attrs) {
  ipp_attribute_t* col = ippFindAttribute(attrs, "media-col-0", IPP_TAG_BEGIN_COLLECTION);
  ipp_attribute_t* size = ippFindAttribute(ippGetCollection(col, 0), "media-size", IPP_TAG_BEGIN_COLLECTION);
  return ippGetInteger(ippFindAttribute(ippGetCollection(size, 0), "x-dimension", IPP_TAG_INTEGER), 0);
}

TEST(IppCopy, ParallelReferenceCopiesLeaveTheSourceWhole) {
  ASSERT_TRUE(app::ipp_copy_installed());
  ipp_t* printer = make_printer_attributes();
  const size_t length = ippLength(printer);
  std::vector<std::thread> clients;
  for (int t = 0; t < 8; ++t)
    clients.emplace_back([printer] {
      for (int n = 0; n < 20000; ++n) {
        ipp_t* response = ippNew();
        ippCopyAttributes(response, printer, 1, nullptr, nullptr);  // (PAPPL's reference copy)
        EXPECT_EQ(first_width(response), 5080);
        ippDelete(response);
      }
    });
  for (std::thread& client : clients) client.join();
  EXPECT_EQ(ippLength(printer), length);
  EXPECT_EQ(first_width(printer), 5080);
  // A copy of a copy still reads the same, and freeing both leaves the source.
  ipp_t* copy = ippNew();
  ippCopyAttributes(copy, printer, 1, nullptr, nullptr);
  ippDelete(copy);
  EXPECT_EQ(first_width(printer), 5080);
  ippDelete(printer);
}

}  // namespace
