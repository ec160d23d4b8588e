// Form-encoded variables ("a=1&b=two%20words"), as LoadVars, loadVariables,
// URLVariables and sent requests read and write them.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brelvin::display {

// Pairs in order; "+" is a space, %XX a byte; a name without "=" has the
// empty value; empty pieces are skipped.
std::vector<std::pair<std::string, std::string>> decode_variables(std::string_view text);
// Letters, digits and "-_.*@/" stay; every other byte becomes %XX in
// capitals (so "+" survives a decode).
std::string escape_component(std::string_view text);
std::string unescape_component(std::string_view text);
std::string encode_variables(const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace brelvin::display
