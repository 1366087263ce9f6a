/*
 * Holds the interface language shared by the whole process, initially Japanese.
 */
#include "catalogue/ui_language.h"

int32_t g_UiLanguage = 0;
