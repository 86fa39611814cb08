/*
 * Turns a text drawing script into one picture, or into a series of turned frames.
 * renderPictureScript reads the lines, folds pixel blocks into single commands and checks the size
 * and frame count; then a fresh Painter per frame replays the whole list in order. Colours, keys,
 * avoid boxes and the shift are state in the Painter, so a line affects just what follows it.
 * Shapes are painted backwards: each image pixel is mapped into drawing coordinates by sample and
 * tested there. Bad input goes to fail, and the code after such a check relies on fail not
 * returning.
 */
#include "draw.hpp"

#include "text.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>

namespace assetgen {
namespace {

// Whole numbers are pixel centres, so pixel 3 covers 2.5 to 3.5. This is where the half-pixel
// terms in the tests below come from.
struct Point {
    double x, y;
};

// Extent from the first to the last pixel centre, both included. For a shape it scales the
// gradient and does not clip the painting.
struct Box {
    double x0, y0, x1, y1;
};

struct Command {
    Line line;
    std::vector<std::string> rows; // body of a pixels block
};

// Takes a palette name or a literal r,g,b. A name wins, and a colour stored by loadPalette or a
// color line has been through the checks below already.
Rgb parseColour(const std::string& text, const Palette& colours, const std::string& where) {
    if (auto it = colours.find(text); it != colours.end())
        return it->second;
    auto parts = split(text, ',');
    if (parts.size() != 3)
        fail(where, "unknown colour '" + text + "'");
    int v[3];
    for (int i = 0; i < 3; ++i) {
        // The range is checked before the value is narrowed to 8 bits, where 256 would turn into
        // 0.
        v[i] = toInt(parts[i], where);
        if (v[i] < 0 || v[i] > 255)
            fail(where, "colour channel out of 0..255 in '" + text + "'");
    }
    Rgb c{static_cast<std::uint8_t>(v[0]), static_cast<std::uint8_t>(v[1]), static_cast<std::uint8_t>(v[2])};
    // RGB565 keeps 5, 6 and 5 bits. A colour such as 7,3,7 has nothing left once the low 3, 2 and
    // 3 bits are cut off, and so would be lost as a visible colour.
    if (vanishesInRgb565(c))
        fail(where, "colour '" + text + "' is so dark the game would treat it as transparent");
    return c;
}

// Needs exactly two parts, so 3,4,5 is refused rather than cut to 3,4.
Point parsePoint(const std::string& text, const std::string& where) {
    auto parts = split(text, ',');
    if (parts.size() != 2)
        fail(where, "expected a point x,y but got '" + text + "'");
    return {toNumber(parts[0], where), toNumber(parts[1], where)};
}

// Projects p onto the line and clamps the position to the segment. For p = 3,4 and the segment 0,0
// to 2,0, t is 1.5, clamped to 1, and the distance is taken to the end 2,0.
double distanceToSegment(Point p, Point a, Point b) {
    double dx = b.x - a.x, dy = b.y - a.y;
    double len2 = dx * dx + dy * dy;
    // A segment of no length has no direction; t = 0 measures to its single point and avoids
    // dividing by zero.
    double t = len2 == 0 ? 0 : std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Pixel-art line test: walks the major axis and keeps a band `width` wide across it, so a
// width-1 line is one pixel thick whatever its slope.
bool onSegment(Point p, Point a, Point b, double width) {
    double half = width / 2;
    double dx = b.x - a.x, dy = b.y - a.y;
    // Equal slopes and single points take this branch, so the division by dy further down never
    // meets a zero.
    if (std::abs(dx) >= std::abs(dy)) {
        if (p.x < std::min(a.x, b.x) - 0.5 || p.x >= std::max(a.x, b.x) + 0.5)
            return false;
        // The half pixel beyond each end keeps the height of the end point instead of following
        // the slope further.
        double x = std::clamp(p.x, std::min(a.x, b.x), std::max(a.x, b.x));
        double y = dx == 0 ? a.y : a.y + (x - a.x) * dy / dx;
        double d = p.y - y;
        // Open on one side, so a tie picks one pixel: at width 1 a line at y 2.5 leaves out row 2
        // (d = -0.5) and takes row 3 (d = 0.5).
        return d > -half && d <= half;
    }
    if (p.y < std::min(a.y, b.y) - 0.5 || p.y >= std::max(a.y, b.y) + 0.5)
        return false;
    double y = std::clamp(p.y, std::min(a.y, b.y), std::max(a.y, b.y));
    double x = a.x + (y - a.y) * dx / dy;
    double d = p.x - x;
    return d > -half && d <= half;
}

// Even-odd test: a ray to the right of p flips the answer at each edge it crosses. Where a polygon
// overlaps itself twice, the inside counts as outside.
bool insidePolygon(Point p, const std::vector<Point>& poly) {
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const Point &a = poly[i], &b = poly[j];
        // The first comparison skips level edges, so b.y - a.y is not zero in the division, and it
        // counts a corner shared by two edges consistently.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            in = !in;
    }
    if (in)
        return true;
    // Vertices are pixel centres, so the edges themselves belong to the shape.
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++)
        if (distanceToSegment(p, poly[j], poly[i]) <= 0.5)
            return true;
    return false;
}

// Unsigned arithmetic wraps, so negative seeds work too. Seed 0 gives 12345. The same script seed
// always gives the same start, which keeps generated pictures repeatable.
std::uint32_t hashSeed(int seed) { return static_cast<std::uint32_t>(seed) * 2654435761u + 12345u; }

// Draws one frame. It holds its own copy of the palette, so colours a script defines do not leak
// into the next frame or the caller's palette.
class Painter {
  public:
    Painter(const Palette& palette, int width, int height, double angleDegrees)
        : colours_(palette), image_(width, height), angle_(angleDegrees * std::numbers::pi / 180) {}

    Image run(const std::vector<Command>& commands) {
        for (const auto& command : commands)
            execute(command);
        return image_;
    }

  private:
    // This and words read the command that execute has set, so helpers that use them work only
    // while a command is running.
    const std::string& where() const { return current_->line.where; }
    const std::vector<std::string>& words() const { return current_->line.words; }

    // The count includes the verb and is a minimum; options may follow.
    void expectWords(size_t count, const char* usage) const {
        if (words().size() < count)
            fail(where(), std::string("usage: ") + usage);
    }

    void execute(const Command& command) {
        current_ = &command;
        const std::string& verb = words()[0];
        // renderPictureScript has already used these two; they are skipped here so that they do
        // not end up as unknown commands.
        if (verb == "size" || verb == "frames")
            return;
        if (verb == "color") {
            expectWords(3, "color NAME r,g,b");
            colours_[words()[1]] = parseColour(words()[2], colours_, where());
        } else if (verb == "key") {
            expectWords(3, "key CHAR COLOUR");
            if (words()[1].size() != 1 || words()[1] == ".")
                fail(where(), "a key is a single character other than '.'");
            // Stores the resolved colour, so redefining a colour name later does not change the
            // key.
            keys_[words()[1][0]] = parseColour(words()[2], colours_, where());
        } else if (verb == "rect") {
            expectWords(6, "rect FILL x y w h");
            double x = num(2), y = num(3), w = num(4), h = num(5);
            // Half a pixel either side: x = 2 and w = 3 accept 1.5 up to 4.5, which is the pixels
            // 2, 3 and 4. The box ends at x + w - 1 for the same reason.
            shape([=](Point p) { return p.x >= x - 0.5 && p.x < x + w - 0.5 && p.y >= y - 0.5 && p.y < y + h - 0.5; },
                  {x, y, x + w - 1, y + h - 1}, 6);
        } else if (verb == "ellipse" || verb == "circle") {
            bool circle = verb == "circle";
            expectWords(circle ? 5 : 6, circle ? "circle FILL cx cy r" : "ellipse FILL cx cy rx ry [rot=deg]");
            double cx = num(2), cy = num(3), rx = num(4), ry = circle ? rx : num(5);
            double rot = option(circle ? 5 : 6).number("rot", 0) * std::numbers::pi / 180;
            double c = std::cos(rot), s = std::sin(rot);
            // A turned ellipse stays within a square of its larger radius. The exact extent is not
            // needed, as the box just scales the gradient.
            double ex = std::max(rx, ry);
            shape(
                [=](Point p) {
                    double dx = p.x - cx, dy = p.y - cy;
                    // Turns the offset into the ellipse's own axes; with y pointing down, a
                    // positive rot is clockwise. The extra 0.5 reaches the outer edge of the last
                    // pixel: radius 3 gives 7 pixels across, and radius 0 still paints one pixel
                    // without dividing by zero.
                    double u = (dx * c + dy * s) / (rx + 0.5), v = (-dx * s + dy * c) / (ry + 0.5);
                    return u * u + v * v <= 1.0;
                },
                rot == 0 ? Box{cx - rx, cy - ry, cx + rx, cy + ry} : Box{cx - ex, cy - ex, cx + ex, cy + ex},
                circle ? 5 : 6);
        } else if (verb == "poly" || verb == "line") {
            bool line = verb == "line";
            expectWords(4, line ? "line FILL x,y x,y ... [w=N]" : "poly FILL x,y x,y x,y ...");
            auto opts = option(2);
            std::vector<Point> pts;
            for (const auto& word : opts.rest)
                pts.push_back(parsePoint(word, where()));
            if (pts.size() < (line ? 1u : 3u))
                fail(where(), line ? "a line needs at least one point" : "a polygon needs at least three points");
            // Starts inside out, so that the first point sets all four sides.
            Box box{1e9, 1e9, -1e9, -1e9};
            for (auto p : pts)
                box = {std::min(box.x0, p.x), std::min(box.y0, p.y), std::max(box.x1, p.x), std::max(box.y1, p.y)};
            double width = opts.number("w", 1);
            if (line)
                shape(
                    [=](Point p) {
                        // A single point becomes a segment of no length, which onSegment paints
                        // one pixel wide and w pixels tall.
                        if (pts.size() == 1)
                            return onSegment(p, pts[0], pts[0], width);
                        for (size_t i = 1; i < pts.size(); ++i)
                            if (onSegment(p, pts[i - 1], pts[i], width))
                                return true;
                        return false;
                    },
                    box, 2);
            else
                shape([=](Point p) { return insidePolygon(p, pts); }, box, 2);
        } else if (verb == "arc") {
            expectWords(7, "arc FILL cx cy r from to [w=N]   (degrees, 0 = right, 90 = down)");
            double cx = num(2), cy = num(3), r = num(4), a0 = num(5), a1 = num(6);
            double half = option(7).number("w", 1) / 2;
            shape(
                [=](Point p) {
                    double d = std::hypot(p.x - cx, p.y - cy) - r;
                    if (d <= -half || d > half)
                        return false;
                    double a = std::atan2(p.y - cy, p.x - cx) * 180 / std::numbers::pi;
                    // Brings the angle into the full turn that starts at a0, so an arc can pass 0
                    // degrees if its end is written above 360. From 300 to 420, a pixel at 30
                    // becomes 390 and is painted; from 300 to 60 it would not be.
                    while (a < a0)
                        a += 360;
                    while (a >= a0 + 360)
                        a -= 360;
                    return a <= a1;
                },
                {cx - r, cy - r, cx + r, cy + r}, 7);
        } else if (verb == "hills") {
            expectWords(6, "hills FILL base amplitude wavelength seed [to=y]");
            double base = num(2), amp = num(3), wave = num(4);
            std::mt19937 rng(hashSeed(toInt(words()[5], where())));
            double phase[3];
            // Three draws from 0 to 6.282, nearly a full turn each. Their order fixes the ridge
            // for a given seed.
            for (double& ph : phase)
                ph = (rng() % 6283) / 1000.0;
            double to = option(6).number("to", image_.height);
            auto ridge = [=](double x) {
                double k = 2 * std::numbers::pi / wave;
                // The weights add up to 1, so the ridge stays within amp of base and base - amp is
                // a true top for the gradient box. The uneven factors 2.13 and 4.37 keep the hills
                // from repeating with every wavelength.
                return base - amp * (0.55 * std::sin(k * x + phase[0]) + 0.3 * std::sin(2.13 * k * x + phase[1]) +
                                     0.15 * std::sin(4.37 * k * x + phase[2]));
            };
            shape([=](Point p) { return p.y >= ridge(p.x) && p.y < to + 0.5; },
                  {0, base - amp, double(image_.width - 1), to}, 6);
        } else if (verb == "pixels") {
            pixels(command);
        } else if (verb == "shift") {
            expectWords(3, "shift dx dy");
            // Replaces the earlier shift rather than adding to it, so shift 0 0 ends it.
            shiftX_ = num(1);
            shiftY_ = num(2);
        } else if (verb == "mirror") {
            // Copies the left half over the right, in image pixels and after any rotation. At
            // width 5, columns 0 and 1 go to 4 and 3, and column 2 stays.
            for (int y = 0; y < image_.height; ++y)
                for (int x = 0; x < image_.width / 2; ++x)
                    image_.at(image_.width - 1 - x, y) = image_.at(x, y);
        } else if (verb == "outline") {
            expectWords(2, "outline COLOUR [diag]");
            outline(parseColour(words()[1], colours_, where()), words().size() > 2 && words()[2] == "diag");
        } else if (verb == "avoid") {
            expectWords(5, "avoid x y w h");
            // Stored with both corners included: x = 10 and w = 4 give 10 to 13. Just scatter
            // looks at these boxes, and in image coordinates, without shift or rotation.
            avoid_.push_back({num(1), num(2), num(1) + num(3) - 1, num(2) + num(4) - 1});
        } else if (verb == "scatter") {
            expectWords(8, "scatter COLOUR count seed x y w h [on=opaque] [cross=N]");
            scatter();
        } else {
            fail(where(), "unknown command '" + verb + "'");
        }
    }

    double num(size_t i) const {
        if (i >= words().size())
            fail(where(), "missing a number");
        return toNumber(words()[i], where());
    }

    Options option(size_t first) const { return parseOptions(words(), first, where()); }

    // Pixel (i, j) as seen by the unrotated drawing: frames spin clockwise about the centre.
    Point sample(int i, int j) const {
        // The centre lies between pixels when a side is even: width 4 gives 1.5, width 5 gives 2.
        double cx = (image_.width - 1) / 2.0, cy = (image_.height - 1) / 2.0;
        double c = std::cos(angle_), s = std::sin(angle_);
        double dx = i - cx, dy = j - cy;
        // The inverse rotation. At 90 degrees the pixel right of the centre reads the point above
        // it, so the drawing turns clockwise. The shift is taken off afterwards, in drawing
        // coordinates, and so turns along with the frame.
        return {cx + dx * c + dy * s - shiftX_, cy - dx * s + dy * c - shiftY_};
    }

    // Paint whatever the predicate covers with the fill in words()[1]; options start at words()[optFirst].
    void shape(const std::function<bool(Point)>& inside, Box box, size_t optFirst) {
        auto opts = option(optFirst);
        opts.rejectUnknown({"rot", "w", "to", "grad", "steps", "border"});
        const std::string& fillText = words()[1];
        bool clear = fillText == "clear";
        std::vector<Rgb> stops;
        if (!clear)
            for (const auto& name : split(fillText, '>'))
                stops.push_back(parseColour(name, colours_, where()));
        std::string grad = opts.text("grad", "v");
        if (grad != "v" && grad != "h" && grad != "r")
            fail(where(), "grad must be v, h or r");
        int steps = static_cast<int>(opts.number("steps", 0));
        bool hasBorder = opts.has("border");
        Rgb border = hasBorder ? parseColour(opts.text("border", ""), colours_, where()) : Rgb{};

        // A smooth gradient has more colours than the game's 16 bits hold:
        // it is dithered, so it does not break into bands.
        const bool smooth = stops.size() > 1 && steps <= 1;
        auto fillAt = [&](Point p, int i, int j) {
            if (stops.size() == 1)
                return stops[0];
            double t;
            // The tiny minimum keeps a shape one pixel wide or high from dividing by zero.
            double w = std::max(box.x1 - box.x0, 1e-9), h = std::max(box.y1 - box.y0, 1e-9);
            if (grad == "v")
                t = (p.y - box.y0) / h;
            else if (grad == "h")
                t = (p.x - box.x0) / w;
            else
                t = std::hypot((p.x - (box.x0 + box.x1) / 2) / (w / 2), (p.y - (box.y0 + box.y1) / 2) / (h / 2));
            t = std::clamp(t, 0.0, 1.0);
            if (steps > 1)
                t = std::min(std::floor(t * steps), steps - 1.0) / (steps - 1);
            double pos = t * (stops.size() - 1);
            // Capped so that stop k + 1 exists. With 3 stops, t = 0.75 gives position 1.5, halfway
            // between stops 1 and 2; t = 1 gives k = 1 and f = 1.
            size_t k = std::min(static_cast<size_t>(pos), stops.size() - 2);
            double f = pos - k;
            if (smooth) {
                auto blend = [f](std::uint8_t a, std::uint8_t b) { return a + (b - a) * f; };
                return ditherToRgb565(blend(stops[k].r, stops[k + 1].r), blend(stops[k].g, stops[k + 1].g),
                                      blend(stops[k].b, stops[k + 1].b), i, j);
            }
            auto mix = [f](std::uint8_t a, std::uint8_t b) {
                return static_cast<std::uint8_t>(std::lround(a + (b - a) * f));
            };
            return Rgb{mix(stops[k].r, stops[k + 1].r), mix(stops[k].g, stops[k + 1].g),
                       mix(stops[k].b, stops[k + 1].b)};
        };

        const int w = image_.width, h = image_.height;
        // Coverage is gathered for the whole image before anything is painted, because the border
        // test needs to know about neighbours that come later.
        std::vector<char> mask(static_cast<size_t>(w) * h, 0);
        std::vector<Rgb> colour(mask.size());
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                Point p = sample(i, j);
                if (inside(p)) {
                    mask[j * w + i] = 1;
                    if (!clear)
                        colour[j * w + i] = fillAt(p, i, j);
                }
            }
        // Outside the image counts as uncovered, so a shape cut off by the picture's edge gets its
        // border there too.
        auto masked = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h && mask[y * w + x]; };
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                if (!mask[j * w + i])
                    continue;
                bool edge = !masked(i - 1, j) || !masked(i + 1, j) || !masked(i, j - 1) || !masked(i, j + 1);
                image_.at(i, j) = clear ? kTransparent : (hasBorder && edge ? border : colour[j * w + i]);
            }
    }

    void pixels(const Command& command) {
        expectWords(3, "pixels x y   (rows follow, then 'end')");
        int x0 = toInt(words()[1], where()), y0 = toInt(words()[2], where());
        const auto& rows = command.rows;
        // Checked before painting, so a missing key is reported even in a part that falls outside
        // the picture, and the lookup below always finds its character.
        for (const auto& row : rows)
            for (char ch : row)
                if (ch != '.' && !keys_.count(ch))
                    fail(where(), std::string("pixel key '") + ch + "' has no 'key' line");
        for (int j = 0; j < image_.height; ++j)
            for (int i = 0; i < image_.width; ++i) {
                Point p = sample(i, j);
                // Takes the nearest character, so turned frames keep the art's own colours and mix
                // none. Rows may differ in length; what lies past the end of a row is left
                // unpainted.
                long r = std::lround(p.y) - y0, c = std::lround(p.x) - x0;
                if (r < 0 || r >= static_cast<long>(rows.size()) || c < 0 || c >= static_cast<long>(rows[r].size()))
                    continue;
                char ch = rows[r][c];
                if (ch != '.')
                    image_.at(i, j) = keys_.at(ch);
            }
    }

    void outline(Rgb colour, bool diagonal) {
        // Tests run against a copy, or each new outline pixel would count as opaque for the next
        // one and the line would spread.
        Image before = image_;
        for (int y = 0; y < image_.height; ++y)
            for (int x = 0; x < image_.width; ++x) {
                if (before.opaque(x, y))
                    continue;
                bool touch = before.opaque(x - 1, y) || before.opaque(x + 1, y) || before.opaque(x, y - 1) ||
                             before.opaque(x, y + 1);
                if (diagonal)
                    touch = touch || before.opaque(x - 1, y - 1) || before.opaque(x + 1, y - 1) ||
                            before.opaque(x - 1, y + 1) || before.opaque(x + 1, y + 1);
                if (touch)
                    image_.at(x, y) = colour;
            }
    }

    void scatter() {
        Rgb colour = parseColour(words()[1], colours_, where());
        int count = toInt(words()[2], where());
        std::mt19937 rng(hashSeed(toInt(words()[3], where())));
        int x = toInt(words()[4], where()), y = toInt(words()[5], where());
        int w = toInt(words()[6], where()), h = toInt(words()[7], where());
        // Also guards the remainders below, which cannot divide by zero.
        if (w <= 0 || h <= 0)
            fail(where(), "scatter area is empty");
        auto opts = option(8);
        opts.rejectUnknown({"on", "cross"});
        bool onOpaque = opts.text("on", "") == "opaque";
        int crosses = static_cast<int>(opts.number("cross", 0));
        auto blocked = [&](int px, int py) {
            for (const auto& b : avoid_)
                if (px >= b.x0 && px <= b.x1 && py >= b.y0 && py <= b.y1)
                    return true;
            return !image_.inside(px, py) || (onOpaque && !image_.opaque(px, py));
        };
        for (int n = 0; n < count; ++n) {
            // Both numbers are drawn before the test, so adding an avoid box removes speckles
            // without moving the others. A blocked one is not retried, and fewer than count may
            // appear.
            int px = x + static_cast<int>(rng() % static_cast<unsigned>(w));
            int py = y + static_cast<int>(rng() % static_cast<unsigned>(h));
            if (blocked(px, py))
                continue;
            image_.at(px, py) = colour;
            // Counts attempts, not painted speckles, so a blocked early one uses up its cross.
            if (n < crosses)
                for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                    if (blocked(px + dx, py + dy))
                        continue;
                    Rgb& under = image_.at(px + dx, py + dy);
                    // Each arm is the average of the speckle and what lies beneath: 255 over 51
                    // gives 153.
                    under = Rgb{static_cast<std::uint8_t>((colour.r + under.r) / 2),
                                static_cast<std::uint8_t>((colour.g + under.g) / 2),
                                static_cast<std::uint8_t>((colour.b + under.b) / 2)};
                }
        }
    }

    Palette colours_;
    std::map<char, Rgb> keys_;
    std::vector<Box> avoid_;
    Image image_;
    double angle_;
    double shiftX_ = 0, shiftY_ = 0; // moves every shape drawn after a 'shift' line
    // Points into the list given to run, which must stay in place while it executes.
    const Command* current_ = nullptr;
};

} // namespace

Palette loadPalette(const std::filesystem::path& file) {
    Palette palette;
    for (const auto& line : readLines(file)) {
        if (line.words.size() != 2)
            fail(line.where, "expected 'name r,g,b'");
        // Looks names up in the palette read so far, so an entry can reuse an earlier name but not
        // a later one. A repeated name replaces the first.
        palette[line.words[0]] = parseColour(line.words[1], palette, line.where);
    }
    return palette;
}

// Two passes: the first collects commands and finds the size and frame count wherever they stand
// in the script, the second paints. If size or frames is repeated, the last one counts.
std::vector<Picture> renderPictureScript(const std::filesystem::path& file, const Palette& palette) {
    auto lines = readLines(file);
    std::vector<Command> commands;
    int width = 0, height = 0, frames = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        Command command{lines[i], {}};
        const auto& w = command.line.words;
        if (w[0] == "pixels") {
            size_t j = i + 1;
            for (; j < lines.size() && lines[j].words[0] != "end"; ++j) {
                if (lines[j].words.size() != 1)
                    fail(lines[j].where, "pixel rows are written without spaces ('.' is transparent)");
                command.rows.push_back(lines[j].words[0]);
            }
            if (j == lines.size())
                fail(command.line.where, "pixels block has no 'end'");
            // Moves to the end line, which the loop then steps past, so pixel rows are not taken
            // for commands.
            i = j;
        } else if (w[0] == "size") {
            if (w.size() != 3)
                fail(command.line.where, "usage: size WIDTH HEIGHT");
            width = toInt(w[1], command.line.where);
            height = toInt(w[2], command.line.where);
            if (width <= 0 || height <= 0 || width > 4096 || height > 4096)
                fail(command.line.where, "picture size out of range");
        } else if (w[0] == "frames") {
            if (w.size() != 3 || w[2] != "spin")
                fail(command.line.where, "usage: frames COUNT spin");
            frames = toInt(w[1], command.line.where);
            if (frames < 2 || frames > 64)
                fail(command.line.where, "frame count out of range");
        }
        commands.push_back(std::move(command));
    }
    // An accepted size is above 0, so 0 can only mean that there was no size line. In the same way
    // 0 frames below means a still picture, as accepted counts run from 2 to 64.
    if (width == 0)
        throw Error(file.string() + ": no 'size' line");
    const std::string stem = file.stem().string();
    std::vector<Picture> pictures;
    if (frames == 0) {
        pictures.push_back({stem, Painter(palette, width, height, 0).run(commands)});
    } else {
        for (int k = 0; k < frames; ++k)
            pictures.push_back(
                {stem + std::to_string(k + 1), Painter(palette, width, height, 360.0 * k / frames).run(commands)});
    }
    return pictures;
}

} // namespace assetgen
