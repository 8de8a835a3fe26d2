#pragma once
// Fields as scripts read and write them: numbers in their shortest exact form,
// lists separated by spaces, a field with no value as "none".
#include <string>
#include <string_view>

#include "display.hpp"

namespace gk {

// Formats a number in its shortest exact form ("1", "0.30000000000000004").
std::string formatNumber(double v);
// Reads a whole string as a number, in the C locale's form (no spaces, no leading '+').
bool parseNumber(std::string_view s, double& out);
std::string formatField(const FieldRef& f);
bool setField(const FieldRef& f, const std::string& value);

}  // namespace gk
