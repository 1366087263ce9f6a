// The string operation command's reach outside the variable store: text
// files read and written, folder lists, Base64 reads and keyword queries.
// Every path goes through ResolveEventPath (services/path_utils.h).
#pragma once

#include <string>

#include "gamedata/event_command.h"

// What a string read that fails leaves in its target.
inline constexpr char kErrorText[] = "<<ERROR>>";

class EventContext;

// ReadFile: a keyword query's answer or a text file's content, into *source
// (which holds the name on entry). False when the path is refused: the
// command then stores nothing.
bool StringFileRead(EventContext& context, const EventCommandLine& line, std::string* source);
// WriteFile: writes text (the target's text) to the file the name gives.
void StringFileWrite(EventContext& context, const EventCommandLine& line, const std::string& name,
                     const std::string& text);
// ListFolder: the names in the folder, joined with LF, or "<<ERROR>>".
std::string StringFolderList(const std::string& folder);
// ReadBase64: the file's bytes as Base64 into *result ("<NoFile>" when it
// cannot be opened). False when the name is refused.
bool StringFileReadBase64(const std::string& source, std::string* result);
