// Copies of IPP attributes that share no collection with their source.
//
// PAPPL 1.3.1 answers Get-Printer-Attributes with a reference copy of the
// printer's attributes (ippCopyAttributes of printer->attrs and
// printer->driver_attrs), made under the printer's read lock, so by many
// client threads at once, and frees each answer with no lock held. libcups
// 2.4 shares every collection value of such a copy with its source and
// counts its users in a plain integer (ipp->use ++ in ippCopyAttribute,
// -- in ippDelete). Two threads counting at once lose a count: a collection
// of the printer's (media-col-default, media-col-database, ...) is freed
// while the printer still holds it, and the next answer holding it crashes
// the server when PAPPL measures it (ippLength) or frees it. So this
// application's ippCopyAttributes, which PAPPL's calls reach, gives each
// copy collections of its own: a source is only read, never counted.
#include "app/server/ipp_copy.h"

#include <cups/ipp.h>
#include <dlfcn.h>

#include <cstdio>

namespace {

using CopyAll = int (*)(ipp_t*, ipp_t*, int, ipp_copycb_t, void*);

// libcups' own ippCopyAttributes.
CopyAll cups_copy_all() {
  static const CopyAll copy = reinterpret_cast<CopyAll>(dlsym(RTLD_NEXT, "ippCopyAttributes"));
  return copy;
}

// The caller's filter, passed through the copy.
struct CopyFilter {
  ipp_copycb_t filter;
  void* context;
  int quickcopy;
};

// A new collection holding a copy of source's attributes (its own collections too).
ipp_t* copy_collection(ipp_t* source, int quickcopy) {
  ipp_t* copy = ippNew();
  if (copy != nullptr) ippCopyAttributes(copy, source, quickcopy, nullptr, nullptr);
  return copy;
}

// Copies a collection attribute with collections of its own; false on failure.
bool copy_collection_attribute(ipp_t* destination, ipp_attribute_t* source, int quickcopy) {
  ipp_attribute_t* copied = nullptr;
  for (int i = 0; i < ippGetCount(source); ++i) {
    ipp_t* value = copy_collection(ippGetCollection(source, i), quickcopy);
    if (value == nullptr) return false;
    // (The attribute counts its own use of value: the one made here is dropped.)
    const bool added = copied == nullptr
                           ? (copied = ippAddCollection(destination, ippGetGroupTag(source), ippGetName(source),
                                                        value)) != nullptr
                           : ippSetCollection(destination, &copied, i, value) != 0;
    ippDelete(value);
    if (!added) return false;
  }
  return true;
}

// The filter libcups calls for each source attribute: the caller's filter
// first; a collection is copied here (libcups is told to skip it).
int copy_unshared(void* context, ipp_t* destination, ipp_attribute_t* source) {
  const CopyFilter& filter = *static_cast<const CopyFilter*>(context);
  if (filter.filter != nullptr && !filter.filter(filter.context, destination, source)) return 0;
  if (ippGetValueTag(source) != IPP_TAG_BEGIN_COLLECTION || ippGetName(source) == nullptr) return 1;
  copy_collection_attribute(destination, source, filter.quickcopy);
  return 0;
}

}  // namespace

// libcups' ippCopyAttributes, with collections copied rather than shared.
extern "C" int ippCopyAttributes(ipp_t* dst, ipp_t* src, int quickcopy, ipp_copycb_t cb, void* context) {
  const CopyAll cups_copy = cups_copy_all();
  if (cups_copy == nullptr) return 0;
  CopyFilter filter{cb, context, quickcopy};
  return cups_copy(dst, src, quickcopy, copy_unshared, &filter);
}

namespace app {

bool ipp_copy_installed() {
  if (dlsym(RTLD_DEFAULT, "ippCopyAttributes") == reinterpret_cast<void*>(&::ippCopyAttributes) &&
      cups_copy_all() != nullptr)
    return true;
  std::fprintf(stderr, "quillon-printer-app: the IPP attribute copies are not this application's; refusing to start.\n");
  return false;
}

}  // namespace app
