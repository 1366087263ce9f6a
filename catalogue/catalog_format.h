// printf-style formatting of catalogue texts.
//
// The catalogue's formats are written in the printf dialect of the Windows C
// runtime. Every caller that fills a catalogue text (or any other format
// written in that dialect) uses these functions instead of snprintf, because
// glibc reads some of those forms differently ("%I64d" would be a flag and a
// width, printing the number padded to 64 columns).
//
// Forms and how they are read:
//   %d %i %u %o %x %X %c %s %f %F %e %E %g %G %a %A %p  as usual
//   flags "-+ #0", width and precision (digits or '*')
//   I64 (as in %I64d, %I64u, %I64x): a 64-bit argument (int64_t / uint64_t)
//   I32: a 32-bit argument; I: a size_t / ptrdiff_t argument
//   hh h l ll j z t L: as in C (l: long, L: long double)
//   "% d": a space before a positive number; "% s": the space has no effect
//   %%: a percent sign
//   "%" followed by a character that is no conversion (as in "[x0.1%]"):
//       that character alone is written, nothing is consumed
//   %n: its pointer argument is consumed and nothing is written through it
//   a "%" at the very end: dropped
// Arguments: %s takes const char* (UTF-8; null prints "(null)"); in the wide
// forms %s takes const char16_t* and %c a char16_t.
#pragma once

#include <cstdarg>
#include <string>

std::string FormatCatalogText(const char* format, ...);
std::string FormatCatalogTextV(const char* format, va_list args);

// Wide format (UTF-16) with wide text arguments, for the texts of
// TranslateTextW.
std::u16string FormatCatalogTextW(const char16_t* format, ...);
std::u16string FormatCatalogTextWV(const char16_t* format, va_list args);
