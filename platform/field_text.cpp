#include "field_text.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace gk {

std::string formatNumber(double v) {
    if (v == 0) return "0";
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    char buf[64];
#ifdef __cpp_lib_to_chars
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
#else
    // A standard library without floating-point to_chars (the browser build's): the
    // fewest digits that read back the same number, written as to_chars would, fixed
    // or scientific, whichever is shorter (fixed on a tie).
    int digits = 1;
    for (; digits < 17; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*e", digits - 1, v);
        if (std::strtod(buf, nullptr) == v) break;
    }
    std::snprintf(buf, sizeof buf, "%.*e", digits - 1, std::fabs(v));
    std::string sci = buf, mant;
    for (char c : sci.substr(0, sci.find('e')))
        if (c != '.') mant += c;
    int exp = std::atoi(sci.c_str() + sci.find('e') + 1);
    std::string fixed;
    if (exp < 0)
        fixed = "0." + std::string(static_cast<size_t>(-exp - 1), '0') + mant;
    else if (mant.size() <= static_cast<size_t>(exp) + 1) {
        std::snprintf(buf, sizeof buf, "%.0f", std::fabs(v));  // a whole number: its exact digits
        fixed = buf;
    } else
        fixed = mant.substr(0, exp + 1) + "." + mant.substr(exp + 1);
    std::snprintf(buf, sizeof buf, "e%c%02d", exp < 0 ? '-' : '+', std::abs(exp));
    std::string scientific = mant.substr(0, 1) + (mant.size() > 1 ? "." + mant.substr(1) : "") + buf;
    return (v < 0 ? "-" : "") + (fixed.size() <= scientific.size() ? fixed : scientific);
#endif
}

bool parseNumber(std::string_view s, double& out) {
#ifdef __cpp_lib_to_chars
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
#else
    if (s.empty() || s.front() == '+' || std::isspace(static_cast<unsigned char>(s.front()))) return false;
    std::string text(s);
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size()) return false;
    out = v;
    return true;
#endif
}

std::string formatField(const FieldRef& f) {
    return std::visit(
        [](auto* p) -> std::string {
            using T = std::decay_t<decltype(*p)>;
            if constexpr (std::is_same_v<T, int>)
                return std::to_string(*p);
            else if constexpr (std::is_same_v<T, double>)
                return formatNumber(*p);
            else if constexpr (std::is_same_v<T, bool>)
                return *p ? "true" : "false";
            else if constexpr (std::is_same_v<T, std::string>)
                return *p;
            else if constexpr (std::is_same_v<T, std::optional<double>>)
                return *p ? formatNumber(**p) : "none";
            else {
                std::string s;
                for (size_t i = 0; i < p->size(); ++i) s += (i ? " " : "") + formatNumber((*p)[i]);
                return s;
            }
        },
        f);
}

namespace {
// Field values are finite numbers.
bool parseFinite(const std::string& s, double& out) { return parseNumber(s, out) && std::isfinite(out); }
}  // namespace

bool setField(const FieldRef& f, const std::string& value) {
    return std::visit(
        [&](auto* p) -> bool {
            using T = std::decay_t<decltype(*p)>;
            double d = 0;
            if constexpr (std::is_same_v<T, std::string>) {
                *p = value;
                return true;
            } else if constexpr (std::is_same_v<T, bool>) {
                if (value == "true" || value == "1")
                    *p = true;
                else if (value == "false" || value == "0")
                    *p = false;
                else
                    return false;
                return true;
            } else if constexpr (std::is_same_v<T, std::vector<double>>) {
                std::vector<double> out;
                size_t pos = 0;
                while (pos < value.size()) {
                    size_t sp = value.find_first_of(" ,", pos);
                    std::string part = value.substr(pos, sp == std::string::npos ? std::string::npos : sp - pos);
                    if (!part.empty()) {
                        if (!parseFinite(part, d)) return false;
                        out.push_back(d);
                    }
                    if (sp == std::string::npos) break;
                    pos = sp + 1;
                }
                *p = out;
                return true;
            } else {
                if (value == "none") {
                    if constexpr (std::is_same_v<T, std::optional<double>>) {
                        p->reset();
                        return true;
                    }
                    return false;
                }
                if (!parseFinite(value, d)) return false;
                if constexpr (std::is_same_v<T, int>) {
                    // A whole number that fits; anything else would wrap.
                    if (d != std::floor(d) || d < std::numeric_limits<int>::min() ||
                        d > std::numeric_limits<int>::max())
                        return false;
                    *p = static_cast<int>(d);
                } else {
                    *p = d;
                }
                return true;
            }
        },
        f);
}

}  // namespace gk
