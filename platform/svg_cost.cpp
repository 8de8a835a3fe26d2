#include "svg_cost.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace gk {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kKappa = 0.5522847493;  // a quarter circle's handle, as the loader draws circles
constexpr double kDpi = 96;              // the loader's pixels an inch
constexpr int kMaxStyleDepth = 128;      // the loader's stack of inherited styles
constexpr int kMaxCurvePoints = 1024;    // a curve is cut ten times over at most

// The loader reads its text as C does: spaces, digits, and a number's characters.
bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

// Where the number starting at `i` ends, and its first 63 characters (all the loader keeps).
size_t numberEnd(std::string_view s, size_t i) {
    auto at = [&](size_t k) { return k < s.size() ? s[k] : '\0'; };
    if (at(i) == '-' || at(i) == '+') ++i;
    while (digit(at(i))) ++i;
    if (at(i) == '.') {
        ++i;
        while (digit(at(i))) ++i;
    }
    if ((at(i) == 'e' || at(i) == 'E') && at(i + 1) != 'm' && at(i + 1) != 'x') {
        ++i;
        if (at(i) == '-' || at(i) == '+') ++i;
        while (digit(at(i))) ++i;
    }
    return i;
}

// A number's value as the loader works it out (whole and fraction parts apart,
// each saturating as a long long), then kept as a float: far off is infinite.
double loaderNumber(std::string_view token) {
    const std::string t(token.substr(0, 63));
    const char* cur = t.c_str();
    char* end = nullptr;
    double res = 0, sign = 1;
    bool any = false;
    if (*cur == '+') {
        ++cur;
    } else if (*cur == '-') {
        sign = -1;
        ++cur;
    }
    if (digit(*cur)) {
        const long long whole = std::strtoll(cur, &end, 10);
        if (end != cur) res = static_cast<double>(whole), any = true, cur = end;
    }
    if (*cur == '.') {
        ++cur;
        if (digit(*cur)) {
            const long long frac = std::strtoll(cur, &end, 10);
            if (end != cur) {
                res += static_cast<double>(frac) / std::pow(10.0, static_cast<double>(end - cur));
                any = true;
                cur = end;
            }
        }
    }
    if (!any) return 0;
    if (*cur == 'e' || *cur == 'E') {
        ++cur;
        const long e = std::strtol(cur, &end, 10);
        if (end != cur) res *= std::pow(10.0, static_cast<double>(e));
    }
    res *= sign;
    if (std::isnan(res)) return res;
    if (std::fabs(res) > FLT_MAX) return std::copysign(INFINITY, res);
    return static_cast<double>(static_cast<float>(res));
}

// x' = t[0] x + t[2] y + t[4], y' = t[1] x + t[3] y + t[5]
struct Affine {
    double t[6] = {1, 0, 0, 1, 0, 0};
    void apply(double x, double y, double& ox, double& oy) const {
        ox = t[0] * x + t[2] * y + t[4];
        oy = t[1] * x + t[3] * y + t[5];
    }
    // The most and the least it stretches a length.
    void stretch(double& most, double& least) const {
        const double a = t[0], b = t[1], c = t[2], d = t[3];
        const double sum = a * a + b * b + c * c + d * d, det = a * d - b * c;
        const double root = std::sqrt(std::max(0.0, sum * sum - 4 * det * det));
        most = std::sqrt(std::max(0.0, (sum + root) / 2));
        least = std::sqrt(std::max(0.0, (sum - root) / 2));
    }
};

// `first`, then `then`.
Affine compose(const Affine& first, const Affine& then) {
    Affine r;
    const double* a = first.t;
    const double* b = then.t;
    r.t[0] = a[0] * b[0] + a[1] * b[2];
    r.t[1] = a[0] * b[1] + a[1] * b[3];
    r.t[2] = a[2] * b[0] + a[3] * b[2];
    r.t[3] = a[2] * b[1] + a[3] * b[3];
    r.t[4] = a[4] * b[0] + a[5] * b[2] + b[4];
    r.t[5] = a[4] * b[1] + a[5] * b[3] + b[5];
    return r;
}

// What a shape inherits: the part of the loader's style that decides its cost.
struct Style {
    Affine xform;
    double strokeWidth = 1, fontSize = 0;
    bool stroke = false;
    int dashes = 0;
    double dashSum = 0;
    bool unreadable = false;  // a transform the loader would fill in from nowhere
};

struct View {
    double minx = 0, miny = 0, w = 0, h = 0;
    double length() const { return std::sqrt(w * w + h * h) / std::sqrt(2.0); }
};

// A length with its unit, in the loader's pixels; `orig` and `base` are what a percentage is of.
double lengthOf(std::string_view v, const Style& st, double orig, double base) {
    size_t i = 0;
    while (i < v.size() && space(v[i])) ++i;
    const size_t end = numberEnd(v, i);
    const double n = loaderNumber(v.substr(i, end - i));
    const std::string_view unit = v.substr(end, 2);
    if (unit.rfind('%', 0) == 0) return orig + n / 100 * base;
    if (unit == "pt") return n / 72 * kDpi;
    if (unit == "pc") return n / 6 * kDpi;
    if (unit == "mm") return n / 25.4 * kDpi;
    if (unit == "cm") return n / 2.54 * kDpi;
    if (unit == "in") return n * kDpi;
    if (unit == "em") return n * st.fontSize;
    if (unit == "ex") return n * st.fontSize * 0.52;
    return n;
}

// The numbers of a list (a transform's, a path's, a polygon's), as the loader splits them.
struct Tokens {
    std::string_view s;
    size_t i = 0;
    // The next item: a number, or one other character (a path's command).
    bool next(std::string_view& item) {
        while (i < s.size() && (space(s[i]) || s[i] == ',')) ++i;
        if (i >= s.size()) return false;
        const size_t from = i;
        if (s[i] == '-' || s[i] == '+' || s[i] == '.' || digit(s[i]))
            i = numberEnd(s, i);
        else
            ++i;
        item = s.substr(from, i - from);
        return true;
    }
};

bool isCoordinate(std::string_view it) {
    size_t k = 0;
    if (k < it.size() && (it[k] == '-' || it[k] == '+')) ++k;
    return k < it.size() && (digit(it[k]) || it[k] == '.');
}

// A transform list as the loader reads it: each of its words wherever it
// stands, with the numbers in the brackets after it. Where the numbers are not
// what the word needs the loader uses whatever its memory held: `ok` is false.
Affine parseTransform(std::string_view s, bool& ok) {
    Affine out;
    size_t i = 0;
    while (i < s.size()) {
        static const struct {
            const char* name;
            int most;
        } kinds[] = {{"matrix", 6}, {"translate", 2}, {"scale", 2}, {"rotate", 3}, {"skewX", 1}, {"skewY", 1}};
        int kind = -1;
        for (int k = 0; k < 6 && kind < 0; ++k)
            if (s.substr(i).rfind(kinds[k].name, 0) == 0) kind = k;
        if (kind < 0) {
            ++i;
            continue;
        }
        const size_t open = s.find('(', i);
        const size_t close = open == std::string_view::npos ? open : s.find(')', open);
        if (close == std::string_view::npos) {
            ok = false;
            return out;
        }
        double a[6] = {0, 0, 0, 0, 0, 0};
        int n = 0;
        bool tooMany = false;
        for (size_t p = open; p < close;) {
            if (s[p] == '-' || s[p] == '+' || s[p] == '.' || digit(s[p])) {
                if (n >= kinds[kind].most) {
                    tooMany = true;
                    break;
                }
                const size_t e = numberEnd(s, p);
                a[n++] = loaderNumber(s.substr(p, e - p));
                p = std::max(e, p + 1);
            } else {
                ++p;
            }
        }
        static const int fewest[] = {6, 1, 1, 1, 1, 1};
        if (tooMany || n < fewest[kind] || (kind == 3 && n == 2)) {
            ok = false;
            return out;
        }
        Affine t;
        switch (kind) {
            case 0:
                if (n == 6) std::copy(a, a + 6, t.t);
                break;
            case 1:
                t.t[4] = a[0], t.t[5] = n > 1 ? a[1] : 0;
                break;
            case 2:
                t.t[0] = a[0], t.t[3] = n > 1 ? a[1] : a[0];
                break;
            case 3: {
                const double r = a[0] / 180 * kPi, c = std::cos(r), sn = std::sin(r);
                Affine rot;
                rot.t[0] = c, rot.t[1] = sn, rot.t[2] = -sn, rot.t[3] = c;
                if (n > 1) {
                    Affine to, back;
                    to.t[4] = -a[1], to.t[5] = -a[2];
                    back.t[4] = a[1], back.t[5] = a[2];
                    t = compose(compose(to, rot), back);
                } else {
                    t = rot;
                }
                break;
            }
            case 4:
                t.t[2] = std::tan(a[0] / 180 * kPi);
                break;
            case 5:
                t.t[1] = std::tan(a[0] / 180 * kPi);
                break;
        }
        i = close;
        out = compose(t, out);
    }
    return out;
}

// The attributes of a style, from an attribute or from a style="a: b; c: d" pair.
void applyStyle(std::string_view name, std::string_view value, Style& st, const View& view) {
    if (name == "transform") {
        bool ok = true;
        st.xform = compose(parseTransform(value, ok), st.xform);
        st.unreadable = st.unreadable || !ok;
    } else if (name == "stroke") {
        st.stroke = value != "none";
    } else if (name == "stroke-width") {
        st.strokeWidth = lengthOf(value, st, 0, view.length());
    } else if (name == "font-size") {
        st.fontSize = lengthOf(value, st, 0, view.length());
    } else if (name == "stroke-dasharray") {
        st.dashes = 0;
        st.dashSum = 0;
        if (!value.empty() && value[0] == 'n') return;
        float sum = 0;
        size_t i = 0;
        while (i < value.size()) {
            while (i < value.size() && (space(value[i]) || value[i] == ',')) ++i;
            const size_t from = i;
            while (i < value.size() && !space(value[i]) && value[i] != ',') ++i;
            if (from == i) break;
            if (st.dashes < 8) {
                const float d = static_cast<float>(std::fabs(std::clamp(
                    lengthOf(value.substr(from, i - from), st, 0, view.length()), -double(FLT_MAX), double(FLT_MAX))));
                sum += d;
                ++st.dashes;
            }
        }
        if (sum <= 1e-6f) st.dashes = 0;
        st.dashSum = st.dashes ? sum : 0;
    }
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

void applyStyleText(std::string_view text, Style& st, const View& view) {
    size_t i = 0;
    while (i < text.size()) {
        size_t end = text.find(';', i);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view pair = text.substr(i, end - i);
        const size_t colon = pair.find(':');
        if (colon != std::string_view::npos)
            applyStyle(trim(pair.substr(0, colon)), trim(pair.substr(colon + 1)), st, view);
        i = end + 1;
    }
}

// One element's geometry, in the raster's pixels, and what the loader makes of it.
class Shape {
public:
    Shape(const Affine& toRaster, double reach) : f_(toRaster), reach_(reach) {}

    void moveTo(double x, double y) {
        close(false);
        cx_ = x, cy_ = y;
        startX_ = x, startY_ = y;
        open_ = true;
        mark(x, y);
    }
    void lineTo(double x, double y) {
        if (!open_) moveTo(cx_, cy_);
        double ax, ay, bx, by;
        f_.apply(cx_, cy_, ax, ay);
        f_.apply(x, y, bx, by);
        mark(x, y);
        path_.points += 1;
        path_.length += std::hypot(bx - ax, by - ay);
        ++path_.segments;
        cx_ = x, cy_ = y;
    }
    void cubicTo(double x1, double y1, double x2, double y2, double x, double y) {
        if (!open_) moveTo(cx_, cy_);
        double p[8];
        f_.apply(cx_, cy_, p[0], p[1]);
        f_.apply(x1, y1, p[2], p[3]);
        f_.apply(x2, y2, p[4], p[5]);
        f_.apply(x, y, p[6], p[7]);
        mark(x1, y1), mark(x2, y2), mark(x, y);
        const double len = std::hypot(p[2] - p[0], p[3] - p[1]) + std::hypot(p[4] - p[2], p[5] - p[3]) +
                           std::hypot(p[6] - p[4], p[7] - p[5]);
        curve(len);
        cx_ = x, cy_ = y;
    }
    // A curve whose control polygon is `len` pixels long, somewhere already marked.
    void curve(double len) {
        // Cut in halves until it lies within half a pixel of its chord: a
        // polygon of length L needs at most 8·sqrt(2L) pieces, and never more than 1024.
        path_.points += std::min<double>(kMaxCurvePoints, 4 + 8 * std::sqrt(2 * std::max(0.0, len)));
        path_.length += len;
        ++path_.segments;
    }
    // An arc as the loader draws one, up to five curves about the radius it settles on.
    void arcTo(double rx, double ry, double rotation, double x, double y) {
        rx = std::fabs(rx), ry = std::fabs(ry);
        const double dx = cx_ - x, dy = cy_ - y;
        if (std::hypot(dx, dy) < 1e-6 || rx < 1e-6 || ry < 1e-6) {
            lineTo(x, y);
            return;
        }
        if (!open_) moveTo(cx_, cy_);
        const double r = rotation / 180 * kPi, c = std::cos(r), s = std::sin(r);
        const double x1p = c * dx / 2 + s * dy / 2, y1p = -s * dx / 2 + c * dy / 2;
        const double d = x1p * x1p / (rx * rx) + y1p * y1p / (ry * ry);
        if (d > 1) rx *= std::sqrt(d), ry *= std::sqrt(d);
        const double radius = std::max(rx, ry);
        double most, least;
        f_.stretch(most, least);
        // Every point of it lies within two radii of its start (its centre is one away).
        const double ox = cx_, oy = cy_;
        for (double sx : {-1.0, 1.0})
            for (double sy : {-1.0, 1.0}) mark(ox + sx * 3.5 * radius, oy + sy * 3.5 * radius);
        mark(x, y);
        for (int k = 0; k < 5; ++k) curve(2.5 * radius * most);
        path_.segments -= 4;  // one corner, however many curves
        cx_ = x, cy_ = y;
    }
    void closePath() {
        if (open_) lineTo(startX_, startY_);
        close(true);
        cx_ = startX_, cy_ = startY_;
    }
    void finish() { close(false); }
    double x() const { return cx_; }
    double y() const { return cy_; }

    // The edges filling it makes, and stroking it: joins, caps and the dashes' caps.
    void cost(const Style& st, double strokeScale, double dashScale, double& fill, double& stroke, std::string& why) {
        finish();
        if (st.unreadable) {
            why = "has a transform without the numbers it needs";
            return;
        }
        if (!(far_ <= reach_)) {
            why = "has a point too far off the picture to draw";
            return;
        }
        fill = stroke = 0;
        double width = std::fabs(st.strokeWidth) * strokeScale;
        const bool stroked = st.stroke && width > 0;
        if (stroked && !(width <= reach_)) {
            why = "has a stroke too wide to draw";
            return;
        }
        const double r = width / 2;
        const double ncap = std::max(2.0, std::ceil(kPi / (2 * std::acos(r / (r + 0.25)))));
        const double period = st.dashSum * dashScale;
        for (const Path& p : paths_) {
            fill += p.points + 2;
            if (!stroked) continue;
            double pieces = 0;
            if (st.dashes > 0 && p.length > 0) {
                // Each dash starts where the last ended: far from the raster's
                // corner a dash shorter than a float's step there never moves on.
                if (!(period * 4096 >= far_ + 1)) {
                    why = "has dashes too fine to draw";
                    return;
                }
                pieces = st.dashes * (p.length / period + 1);
            }
            stroke += 2 * (p.points + pieces) + (p.segments + 3 + 2 * pieces) * (2 * ncap + 8);
        }
    }

private:
    struct Path {
        double points = 1, length = 0, segments = 0;
    };
    void mark(double x, double y) {
        double px, py;
        f_.apply(x, y, px, py);
        far_ = std::max({far_, std::fabs(px), std::fabs(py)});
        if (std::isnan(px) || std::isnan(py)) far_ = INFINITY;
    }
    void close(bool) {
        if (open_ && path_.segments > 0) paths_.push_back(path_);
        path_ = Path{};
        open_ = false;
    }

    Affine f_;
    double reach_;
    double cx_ = 0, cy_ = 0, startX_ = 0, startY_ = 0;
    double far_ = 0;
    bool open_ = false;
    Path path_;
    std::vector<Path> paths_;
};

// A path's data as the loader reads it: commands and their numbers, several
// sets to a command, a move's extra pairs drawn as lines.
void readPath(std::string_view d, Shape& sh) {
    Tokens tok{d};
    std::string_view item;
    char cmd = 0;
    int want = 0, have = 0;
    double a[10];
    double cx = 0, cy = 0, cx2 = 0, cy2 = 0;
    bool started = false;
    auto argsOf = [](char c) {
        switch (c) {
            case 'v':
            case 'V':
            case 'h':
            case 'H':
                return 1;
            case 'm':
            case 'M':
            case 'l':
            case 'L':
            case 't':
            case 'T':
                return 2;
            case 'q':
            case 'Q':
            case 's':
            case 'S':
                return 4;
            case 'c':
            case 'C':
                return 6;
            case 'a':
            case 'A':
                return 7;
            case 'z':
            case 'Z':
                return 0;
            default:
                return -1;
        }
    };
    while (tok.next(item)) {
        if (cmd != 0 && isCoordinate(item)) {
            if (have < 10) a[have++] = loaderNumber(item);
            if (have < want) continue;
            const bool rel = cmd >= 'a';
            const double ox = rel ? cx : 0, oy = rel ? cy : 0;
            switch (cmd) {
                case 'm':
                case 'M':
                    cx = ox + a[0], cy = oy + a[1];
                    sh.moveTo(cx, cy);
                    cmd = rel ? 'l' : 'L';
                    want = 2;
                    cx2 = cx, cy2 = cy;
                    started = true;
                    break;
                case 'l':
                case 'L':
                case 'h':
                case 'H':
                case 'v':
                case 'V': {
                    const char c = static_cast<char>(cmd | 0x20);  // lines: both ends, or one of them
                    if (c != 'v') cx = ox + a[0];
                    if (c != 'h') cy = oy + a[c == 'l' ? 1 : 0];
                    sh.lineTo(cx, cy);
                    cx2 = cx, cy2 = cy;
                    break;
                }
                case 'c':
                case 'C':
                    sh.cubicTo(ox + a[0], oy + a[1], ox + a[2], oy + a[3], ox + a[4], oy + a[5]);
                    cx2 = ox + a[2], cy2 = oy + a[3];
                    cx = ox + a[4], cy = oy + a[5];
                    break;
                case 's':
                case 'S': {
                    const double x1 = 2 * cx - cx2, y1 = 2 * cy - cy2;
                    sh.cubicTo(x1, y1, ox + a[0], oy + a[1], ox + a[2], oy + a[3]);
                    cx2 = ox + a[0], cy2 = oy + a[1];
                    cx = ox + a[2], cy = oy + a[3];
                    break;
                }
                case 'q':
                case 'Q':
                case 't':
                case 'T': {
                    const bool quad = cmd == 'q' || cmd == 'Q';
                    const double qx = quad ? ox + a[0] : 2 * cx - cx2, qy = quad ? oy + a[1] : 2 * cy - cy2;
                    const double x = ox + a[quad ? 2 : 0], y = oy + a[quad ? 3 : 1];
                    sh.cubicTo(cx + 2.0 / 3 * (qx - cx), cy + 2.0 / 3 * (qy - cy), x + 2.0 / 3 * (qx - x),
                               y + 2.0 / 3 * (qy - y), x, y);
                    cx2 = qx, cy2 = qy;
                    cx = x, cy = y;
                    break;
                }
                case 'a':
                case 'A':
                    sh.arcTo(a[0], a[1], a[2], ox + a[5], oy + a[6]);
                    cx = ox + a[5], cy = oy + a[6];
                    cx2 = cx, cy2 = cy;
                    break;
                default:
                    if (have >= 2) cx = a[have - 2], cy = a[have - 1], cx2 = cx, cy2 = cy;
                    break;
            }
            have = 0;
        } else {
            cmd = item[0];
            if (cmd == 'M' || cmd == 'm') {
                sh.finish();
                have = 0;
            } else if (!started) {
                cmd = 0;
            }
            if (cmd == 'Z' || cmd == 'z') {
                sh.closePath();
                cx = sh.x(), cy = sh.y();
                cx2 = cx, cy2 = cy;
                sh.moveTo(cx, cy);
                have = 0;
            }
            want = argsOf(cmd);
            if (want < 0) cmd = 0, want = 0;
        }
    }
    sh.finish();
}

struct Attr {
    std::string_view name, value;
};

// A tag as the loader splits one: its name runs to the first space, its
// attributes are name="value" or name='value'.
bool splitTag(std::string_view tag, std::string_view& name, std::vector<Attr>& attrs, bool& start, bool& end) {
    size_t i = 0;
    while (i < tag.size() && space(tag[i])) ++i;
    start = end = false;
    if (i < tag.size() && tag[i] == '/')
        end = true, ++i;
    else
        start = true;
    if (i >= tag.size() || tag[i] == '?' || tag[i] == '!') return false;
    const size_t from = i;
    while (i < tag.size() && !space(tag[i])) ++i;
    name = tag.substr(from, i - from);
    attrs.clear();
    while (!end && i < tag.size() && attrs.size() * 2 < 256 - 3) {
        while (i < tag.size() && space(tag[i])) ++i;
        if (i >= tag.size()) break;
        if (tag[i] == '/') {
            end = true;
            break;
        }
        const size_t n0 = i;
        while (i < tag.size() && !space(tag[i]) && tag[i] != '=') ++i;
        const std::string_view an = tag.substr(n0, i - n0);
        if (i < tag.size()) ++i;
        while (i < tag.size() && tag[i] != '"' && tag[i] != '\'') ++i;
        if (i >= tag.size()) break;
        const char quote = tag[i++];
        const size_t v0 = i;
        while (i < tag.size() && tag[i] != quote) ++i;
        attrs.push_back({an, tag.substr(v0, i - v0)});
        if (i < tag.size()) ++i;
    }
    return true;
}

// Each tag in turn as the loader meets them, '<' to the next '>' whatever the
// quotes, until `visit` says stop.
template <class Visit>
void eachTag(std::string_view svg, Visit&& visit) {
    std::vector<Attr> attrs;
    std::string_view name;
    bool start = false, end = false;
    for (size_t at = svg.find('<'); at != std::string_view::npos; at = svg.find('<', at + 1)) {
        const size_t close = svg.find('>', at);
        if (close == std::string_view::npos) return;
        const bool ok = splitTag(svg.substr(at + 1, close - at - 1), name, attrs, start, end);
        at = close;
        if (ok && !visit(name, attrs, start, end)) return;
    }
}

// The root's attributes as the loader reads them, in order: its style, its
// size, and its view box, read number by number; where the view box's text
// ends early the loader reads no more of the tag.
void readRoot(const std::vector<Attr>& attrs, Style& st, View& view, double& width, double& height) {
    for (auto& a : attrs) {
        if (a.name == "style") {
            applyStyleText(a.value, st, view);
        } else if (a.name == "width") {
            width = lengthOf(a.value, st, 0, 0);
        } else if (a.name == "height") {
            height = lengthOf(a.value, st, 0, 0);
        } else if (a.name == "viewBox") {
            const std::string_view v = a.value;
            double* const slot[4] = {&view.minx, &view.miny, &view.w, &view.h};
            size_t i = 0;
            for (int k = 0; k < 4; ++k) {
                const size_t e = numberEnd(v, i);
                *slot[k] = loaderNumber(v.substr(i, e - i));
                i = e;
                if (k == 3) break;
                while (i < v.size() && (space(v[i]) || v[i] == '%' || v[i] == ',')) ++i;
                if (i >= v.size()) return;
            }
        } else {
            applyStyle(a.name, a.value, st, view);
        }
    }
}

}  // namespace

PictureCost pictureCost(std::string_view svg, int pw, int ph) {
    PictureCost out;
    svg = svg.substr(0, svg.find('\0'));  // the loader reads up to the first zero byte
    if (svg.size() > kMaxPictureBytes) {
        out.problem = "is larger than " + std::to_string(kMaxPictureBytes >> 10) + " KB";
        return out;
    }
    // The root first: its size and view box decide every pixel's worth.
    View view;
    double width = 0, height = 0;
    int roots = 0;
    bool inDefs = false;  // the loader reads only gradients there
    eachTag(svg, [&](std::string_view name, const std::vector<Attr>& attrs, bool start, bool end) {
        if (start && !inDefs && name == "defs") inDefs = true;
        if (end && name == "defs") inDefs = false;
        if (!start || inDefs || name != "svg") return true;
        if (++roots > 1) {
            out.problem = "has more than one <svg> element";
            return false;
        }
        Style scratch;
        readRoot(attrs, scratch, view, width, height);
        return true;
    });
    if (!out.problem.empty()) return out;
    const View parsed = view;  // what percentages are of

    // Every shape read as the loader reads it, in the raster's pixels by
    // `toRaster`: what it costs.
    std::string_view worst = "svg";  // the costliest shape
    auto walk = [&](const Affine& toRaster, double hi, double lo) {
        Style stack[kMaxStyleDepth];
        int top = 0;
        bool defs = false;
        auto push = [&] {
            if (top < kMaxStyleDepth - 1) stack[top + 1] = stack[top], ++top;
        };
        auto pop = [&] {
            if (top > 0) --top;
        };
        auto styleOne = [&](const Attr& a, Style& st) {
            if (a.name == "style")
                applyStyleText(a.value, st, parsed);
            else
                applyStyle(a.name, a.value, st, parsed);
        };
        // A shape's own numbers, each read with the style as it stands where it is written.
        struct Length {
            const char* name;
            int orig;  // 0: none, 1: the view box's left, 2: its top
            int base;  // 1: its width, 2: its height, 3: its diagonal's share
            double value;
        };
        Length lengths[] = {{"x", 1, 1, 0},  {"y", 2, 2, 0},  {"width", 0, 1, 0}, {"height", 0, 2, 0}, {"rx", 0, 1, 0},
                            {"ry", 0, 2, 0}, {"cx", 1, 1, 0}, {"cy", 2, 2, 0},    {"r", 0, 3, 0},      {"x1", 1, 1, 0},
                            {"y1", 2, 2, 0}, {"x2", 1, 1, 0}, {"y2", 2, 2, 0}};
        auto shapeStyle = [&](const std::vector<Attr>& as, Style& st) {
            for (auto& l : lengths) l.value = 0;
            for (auto& a : as) {
                Length* l = std::find_if(std::begin(lengths), std::end(lengths),
                                         [&](const Length& x) { return a.name == x.name; });
                if (l == std::end(lengths)) {
                    styleOne(a, st);
                    continue;
                }
                const double orig = l->orig == 1 ? parsed.minx : l->orig == 2 ? parsed.miny : 0;
                const double base = l->base == 1 ? parsed.w : l->base == 2 ? parsed.h : parsed.length();
                l->value = lengthOf(a.value, st, orig, base);
            }
        };
        auto num = [&](const char* n) {
            for (auto& l : lengths)
                if (std::strcmp(l.name, n) == 0) return l.value;
            return 0.0;
        };
        eachTag(svg, [&](std::string_view name, const std::vector<Attr>& attrs, bool start, bool end) {
            if (start && !defs) {
                static const char* kShapes[] = {"path", "rect", "circle", "ellipse", "line", "polyline", "polygon"};
                const bool shape =
                    std::any_of(std::begin(kShapes), std::end(kShapes), [&](const char* s) { return name == s; });
                if (name == "g") {
                    push();
                    for (auto& a : attrs) styleOne(a, stack[top]);
                } else if (name == "defs") {
                    defs = true;
                } else if (name == "svg") {
                    View v;
                    double w = 0, h = 0;
                    readRoot(attrs, stack[top], v, w, h);
                } else if (shape) {
                    Style st = stack[top];
                    shapeStyle(attrs, st);
                    double most, least;
                    st.xform.stretch(most, least);
                    Shape sh(compose(st.xform, toRaster), kMaxPictureReach);
                    if (name == "path") {
                        for (auto& a : attrs)
                            if (a.name == "d") readPath(a.value, sh);
                    } else if (name == "rect") {
                        const double x = num("x"), y = num("y");
                        const double w = num("width"), h = num("height");
                        if (w != 0 && h != 0) {
                            sh.moveTo(x, y);
                            sh.lineTo(x + w, y), sh.lineTo(x + w, y + h), sh.lineTo(x, y + h);
                            // Rounded corners, at most as far as the corners go.
                            const double m = std::fabs(w) + std::fabs(h);
                            for (int c = 0; c < 4; ++c) sh.curve(m * most * hi);
                            sh.closePath();
                        }
                    } else if (name == "circle" || name == "ellipse") {
                        const double x = num("cx"), y = num("cy");
                        double rx, ry;
                        if (name == "circle") {
                            rx = ry = std::fabs(num("r"));
                        } else {
                            rx = std::fabs(num("rx")), ry = std::fabs(num("ry"));
                        }
                        if (rx > 0 && ry > 0) {
                            sh.moveTo(x + rx, y);
                            sh.cubicTo(x + rx, y + ry * kKappa, x + rx * kKappa, y + ry, x, y + ry);
                            sh.cubicTo(x - rx * kKappa, y + ry, x - rx, y + ry * kKappa, x - rx, y);
                            sh.cubicTo(x - rx, y - ry * kKappa, x - rx * kKappa, y - ry, x, y - ry);
                            sh.cubicTo(x + rx * kKappa, y - ry, x + rx, y - ry * kKappa, x + rx, y);
                            sh.closePath();
                        }
                    } else if (name == "line") {
                        sh.moveTo(num("x1"), num("y1"));
                        sh.lineTo(num("x2"), num("y2"));
                    } else {
                        for (auto& a : attrs) {
                            if (a.name != "points") continue;
                            Tokens tok{a.value};
                            std::string_view item;
                            double xy[2];
                            int n = 0, pts = 0;
                            while (tok.next(item)) {
                                xy[n++] = loaderNumber(item);
                                if (n < 2) continue;
                                if (pts++ == 0)
                                    sh.moveTo(xy[0], xy[1]);
                                else
                                    sh.lineTo(xy[0], xy[1]);
                                n = 0;
                            }
                        }
                        if (name == "polygon") sh.closePath();
                    }
                    sh.finish();
                    double fill = 0, stroke = 0;
                    sh.cost(st, most * hi, least * lo, fill, stroke, out.problem);
                    if (!out.problem.empty()) {
                        out.problem = "<" + std::string(name) + "> " + out.problem;
                        out.shapeEdges = out.edges = 0;
                        return false;
                    }
                    if (std::max(fill, stroke) > out.shapeEdges) worst = name;
                    out.shapeEdges = std::max({out.shapeEdges, fill, stroke});
                    out.edges += fill + stroke;
                }
            }
            if (end) {
                if (name == "g")
                    pop();
                else if (name == "defs")
                    defs = false;
            }
            return true;
        });
    };

    // With no size the loader takes the box of what it draws, which this
    // cannot know beforehand: a picture gives its size.
    if ((view.w == 0 && width == 0) || (view.h == 0 && height == 0)) {
        out.problem = "has no width and height the renderer can read";
        return out;
    }
    if (view.w == 0) view.w = width;
    if (view.h == 0) view.h = height;
    if (width == 0) width = view.w;
    if (height == 0) height = view.h;
    if (!(width > 0 && height > 0)) return out;  // the loader draws nothing
    if (!(width < INFINITY && height < INFINITY)) {
        out.problem = "has no size it can be drawn at";
        return out;
    }
    const double sx = view.w > 0 ? width / view.w : 0, sy = view.h > 0 ? height / view.h : 0;
    const double k = std::min(double(static_cast<float>(pw) / static_cast<float>(width)),
                              double(static_cast<float>(ph) / static_cast<float>(height)));
    // Fitted, filled or stretched, each axis is between the two.
    const double hi = std::max(sx, sy) * k, lo = std::min(sx, sy) * k;
    Affine toRaster;
    toRaster.t[0] = toRaster.t[3] = hi;
    toRaster.t[4] = -view.minx * hi;
    toRaster.t[5] = -view.miny * hi;
    walk(toRaster, hi, lo);
    if (!out.problem.empty()) return out;
    if (!(out.shapeEdges <= kMaxShapeEdges) || !(out.edges <= kMaxPictureEdges)) {
        char what[160];
        std::snprintf(what, sizeof what,
                      "> would take the renderer %.3g edges at %dx%d (at most %.3g a shape, %.3g in all)",
                      std::max(out.shapeEdges, out.edges), pw, ph, kMaxShapeEdges, kMaxPictureEdges);
        out.problem = "<" + std::string(worst) + what;
        out.shapeEdges = out.edges = 0;
    }
    return out;
}

std::string pictureCostProblem(std::string_view svg, int pw, int ph) { return pictureCost(svg, pw, ph).problem; }

}  // namespace gk
