// Builds event command lists for tests: one call per line, the indent and
// the arguments as written in the editor's order, ending with the end line.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "gamedata/event_command.h"

namespace gamefiles {

class CommandListBuilder {
 public:
  // A line with args {code, rest...} at the given indent.
  CommandListBuilder& Add(int8_t indent, std::vector<int32_t> args, std::vector<std::string> strings = {}) {
    EventCommandLine line;
    line.args = std::move(args);
    line.indent = indent;
    line.strings = std::move(strings);
    lines_.push_back(std::move(line));
    return *this;
  }
  // The list with its end line (code -1 at indent 0).
  std::vector<EventCommandLine> Build() const {
    std::vector<EventCommandLine> lines = lines_;
    EventCommandLine end;
    end.args = {kEndOfListCode};
    lines.push_back(end);
    return lines;
  }
  size_t size() const { return lines_.size(); }

 private:
  std::vector<EventCommandLine> lines_;
};

}  // namespace gamefiles
