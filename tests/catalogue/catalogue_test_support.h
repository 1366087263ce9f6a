// Shared helpers of the catalogue tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "catalogue/ui_language.h"

// Sets the interface language for one test and puts the old one back.
class LanguageGuard {
 public:
  explicit LanguageGuard(int32_t language) : saved_(g_UiLanguage) { g_UiLanguage = language; }
  ~LanguageGuard() { g_UiLanguage = saved_; }
  LanguageGuard(const LanguageGuard&) = delete;
  LanguageGuard& operator=(const LanguageGuard&) = delete;

 private:
  int32_t saved_;
};
