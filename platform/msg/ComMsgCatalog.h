// The English texts behind the catalogue numbers "@39-<n>@" that the library raises.
#pragma once

#include <string>
#include <vector>

namespace ComMsgCatalog {
// The text for a catalogue number such as "39-164"; null when the catalogue has none.
const char* lookup(const std::string& number);
// Every catalogue number that has a text.
std::vector<std::string> numbers();
}  // namespace ComMsgCatalog
