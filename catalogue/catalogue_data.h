// The table behind the interface text catalogue (see text_catalogue.h).
#pragma once

#include <cstddef>

namespace catalogue_data {

struct CatalogueEntry {
  // The Japanese wording as the code writes it (UTF-8); also the Japanese text.
  const char* key;
  // The English text (UTF-8), or nullptr when it is the key itself.
  const char* english;
};

extern const CatalogueEntry kEntries[];
extern const size_t kEntryCount;

}  // namespace catalogue_data
