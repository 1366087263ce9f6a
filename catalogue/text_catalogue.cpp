#include "catalogue/text_catalogue.h"

#include <array>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "catalogue/catalogue_data.h"
#include "catalogue/ui_language.h"
#include "platform/encoding.h"

namespace {

using catalogue_data::CatalogueEntry;
using catalogue_data::kEntries;
using catalogue_data::kEntryCount;

constexpr const char kErrorText[] = "<ERROR STRING>";
constexpr const char16_t kErrorTextW[] = u"<ERROR STRING>";
constexpr int kRingSize = 30;

// Key -> entry index. Built once, on first use (thread-safe static
// initialisation), and never changed afterwards, so searching needs no lock.
const std::unordered_map<std::string_view, size_t>& KeyIndex() {
  static const std::unordered_map<std::string_view, size_t> index = [] {
    std::unordered_map<std::string_view, size_t> map;
    map.reserve(kEntryCount * 2);
    for (size_t i = 0; i < kEntryCount; ++i) map.emplace(kEntries[i].key, i);
    return map;
  }();
  return index;
}

const CatalogueEntry* FindEntry(const char* key) {
  if (key == nullptr || *key == '\0') return nullptr;
  const auto& index = KeyIndex();
  const auto it = index.find(std::string_view(key));
  return it == index.end() ? nullptr : &kEntries[it->second];
}

bool UseJapanese() { return g_UiLanguage == 0; }

const char* TextOf(const CatalogueEntry& entry, bool japanese) {
  return (japanese || entry.english == nullptr) ? entry.key : entry.english;
}

// The wide texts of both languages, converted once and kept for the run, so a
// wide result never goes stale.
struct WideTables {
  std::vector<std::u16string> japanese;
  std::vector<std::u16string> english;
};

const WideTables& Wide() {
  static const WideTables tables = [] {
    WideTables t;
    t.japanese.reserve(kEntryCount);
    t.english.reserve(kEntryCount);
    for (size_t i = 0; i < kEntryCount; ++i) {
      t.japanese.push_back(Platform::Utf8ToUtf16(TextOf(kEntries[i], true)));
      t.english.push_back(Platform::Utf8ToUtf16(TextOf(kEntries[i], false)));
    }
    return t;
  }();
  return tables;
}

// The ring of the narrow results of one thread. The first result goes into
// slot 1; slot 0 is first used by the 30th.
struct ResultRing {
  std::array<std::string, kRingSize> slots;
  int lastSlot = 0;
};

}  // namespace

const char* TranslateText(const char* japaneseKey) {
  const CatalogueEntry* entry = FindEntry(japaneseKey);
  if (entry == nullptr) return kErrorText;
  thread_local ResultRing ring;
  ring.lastSlot = (ring.lastSlot + 1) % kRingSize;
  std::string& slot = ring.slots[ring.lastSlot];
  slot.assign(TextOf(*entry, UseJapanese()));
  return slot.c_str();
}

const char16_t* TranslateTextW(const char* japaneseKey) {
  const CatalogueEntry* entry = FindEntry(japaneseKey);
  if (entry == nullptr) return kErrorTextW;
  const size_t i = static_cast<size_t>(entry - kEntries);
  const WideTables& tables = Wide();
  return (UseJapanese() ? tables.japanese[i] : tables.english[i]).c_str();
}

bool IsCatalogueKey(const char* japaneseKey) { return FindEntry(japaneseKey) != nullptr; }

size_t CatalogueEntryCount() { return kEntryCount; }
