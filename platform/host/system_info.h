// Pure helpers behind the host services, separated so they can be tested
// without touching the real system. Internal to platform/host.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/system.h"

namespace Platform::Host {

// English name of the language of a locale name such as "ja_JP.UTF-8"
// ("Japanese"). "C", "POSIX" and empty names give "English".
std::string LanguageNameFromLocale(const std::string& locale);

// The locale that decides the messages' language: the first non-empty of
// LC_ALL, LC_MESSAGES and LANG (given as arguments, null when unset).
std::string EffectiveMessagesLocale(const char* lcAll, const char* lcMessages, const char* lang);

// MemAvailable of a /proc/meminfo text, in bytes; 0 when missing.
uint64_t ParseMemAvailable(const std::string& meminfo);

// The documents folder from the text of a user-dirs.dirs file and the home
// folder: XDG_DOCUMENTS_DIR ("$HOME/..." or an absolute path), else
// home + "/Documents". No trailing separator. Empty when home is empty and
// the file names no absolute folder.
std::string DocumentsFolderFromUserDirs(const std::string& userDirs, const std::string& home);

// Parses "YYYY-MM-DD HH:MM:SS" (or with "T" between date and time,
// optionally ".mmm"). False for anything else or impossible dates.
bool ParseLocalTimeSetting(const std::string& text, LocalTime* time);

// The time that lies the given microseconds after base (weekday filled in;
// 0 = Sunday).
LocalTime AddMicroseconds(const LocalTime& base, int64_t microseconds);

// Converts "\n" line ends (not already preceded by "\r") to "\r\n".
std::string ToCrLf(const std::string& text);

// The buttons a message box of the given kind shows, left to right (the
// first answers the return key, the last the escape key and the window's
// close), with the answer each gives and its label as the wording gives it
// (null: OK, Cancel, Yes and No).
struct MessageBoxButtonLayout {
  std::string labels[2];
  int count = 0;
  MessageBoxResult answers[2] = {};
  // The labels as the boxes take them; valid while the layout lives.
  std::array<const char*, 2> Labels() const { return {labels[0].c_str(), labels[1].c_str()}; }
};
MessageBoxButtonLayout ButtonLayoutOf(MessageBoxButtons buttons, MessageBoxButtonWording wording = nullptr);

// The button a shown box's result stands for, of count buttons: a box
// closed without a button (result -1) answers as its escape button, the
// last.
int PressedButton(int result, int count);

}  // namespace Platform::Host
