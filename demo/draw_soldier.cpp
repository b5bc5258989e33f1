// Draws the frames of the demo unit "Soldier": small 64 x 48 sprites of a rifleman seen from
// the side, one file per frame ("Soldier 0000.pcx", "Soldier 0001.pcx", ...), stored as game
// sprite frames are: 8 bits per pixel in one plane, run-length encoded row by row, with the
// 256-colour palette block at the end. demo/Art.ini's [SoldierSequence] names the same ranges.
//
//     draw_soldier OUTPUT_FOLDER
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Every frame has this size. Width is also the PCX bytes per line and must stay even.
constexpr int Width = 64;
constexpr int Height = 48;
// The row where feet rest, and where shadow, blood and dust are drawn.
constexpr int GroundY = 42;
constexpr double Pi = 3.14159265358979323846;

// Each ink is a palette index, used both in Colours and in the PCX palette. Background is 0 and
// fills a new canvas.
enum Ink : uint8_t {
    Background, Shadow, Helmet, Skin, Eye, Tunic, TunicDark, Belt, Trousers, Boot,
    RifleWood, RifleMetal, Flash, FlashCore, Blood, Dust, InkCount
};

// One RGB triple per ink, in enum order. A new Ink needs its triple at the same position.
constexpr std::array<std::array<uint8_t, 3>, InkCount> Colours{{
    {196, 180, 136}, {150, 136, 100}, {78, 92, 46},  {224, 172, 128}, {30, 24, 20},   {104, 120, 64},
    {80, 94, 48},    {96, 64, 32},    {70, 82, 44},  {36, 30, 26},    {120, 78, 40},  {60, 60, 66},
    {255, 220, 90},  {255, 255, 230}, {150, 20, 16}, {170, 156, 118},
}};

struct Point {
    double X, Y;
};

// One palette index per pixel, row-major at y * Width + x.
class Canvas {
public:
    Canvas() : Pixels(Width * Height, Background) {}

    // Clips to the frame, so shapes may reach past any edge.
    void Put(int x, int y, uint8_t ink) {
        if (x >= 0 && y >= 0 && x < Width && y < Height) Pixels[y * Width + x] = ink;
    }
    void Disc(Point c, double r, uint8_t ink) {
        // The box is widened by a pixel on each side because the int cast truncates. For example,
        // centre (30, 30) with r = 1.2 fills the centre and its four neighbours; the diagonals at
        // 1.41 are left out.
        for (int y = static_cast<int>(c.Y - r) - 1; y <= static_cast<int>(c.Y + r) + 1; ++y)
            for (int x = static_cast<int>(c.X - r) - 1; x <= static_cast<int>(c.X + r) + 1; ++x)
                if ((x - c.X) * (x - c.X) + (y - c.Y) * (y - c.Y) <= r * r) Put(x, y, ink);
    }
    void Ellipse(Point c, double rx, double ry, uint8_t ink) {
        for (int y = static_cast<int>(c.Y - ry) - 1; y <= static_cast<int>(c.Y + ry) + 1; ++y)
            for (int x = static_cast<int>(c.X - rx) - 1; x <= static_cast<int>(c.X + rx) + 1; ++x) {
                // Normalised distance from the centre, so rx and ry must be above zero.
                const double dx = (x - c.X) / rx, dy = (y - c.Y) / ry;
                if (dx * dx + dy * dy <= 1.0) Put(x, y, ink);
            }
    }
    // A stroke of round dots from a to b.
    void Line(Point a, Point b, double thickness, uint8_t ink) {
        // Two dots per pixel of length overlap into a solid stroke. A length of 5 gives 10 steps
        // and 11 discs, and a zero-length line still draws at a.
        const int steps = std::max(1, static_cast<int>(std::hypot(b.X - a.X, b.Y - a.Y) * 2));
        for (int i = 0; i <= steps; ++i) {
            const double t = static_cast<double>(i) / steps;
            Disc({a.X + (b.X - a.X) * t, a.Y + (b.Y - a.Y) * t}, thickness / 2, ink);
        }
    }
    const std::vector<uint8_t>& Data() const { return Pixels; }

private:
    std::vector<uint8_t> Pixels;
};

// One picture of the soldier. Angles are in degrees; 0 is straight down for limbs and
// upright for the body, positive turns towards the right (the way he faces).
struct Pose {
    // Every part of the body is placed relative to this hip point; y grows downward.
    double HipX = 30;
    double HipY = 30;
    double Lean = 0;        // the whole body about the hip; 90 lies face down to the right
    double FrontLeg = 0;
    double BackLeg = 0;
    double FrontKnee = 0;   // extra bend of the lower legs
    double BackKnee = 0;
    double Arm = 60;        // upper arm and rifle, 90 is level
    double Head = 0;        // turns the face a little up (negative) or down
    bool RifleUp = true;    // false: both arms raised, no rifle (cheering, panic)
    int Flash = 0;          // size of the muzzle flash
    double Blood = 0;       // radius of the pool under a dead soldier
    double Dust = 0;        // ring of dust when he lands
};

// Sine for x and cosine for y make 0 degrees point down and 90 point right: Turn({0,0}, 10, 90) is
// about (10, 0). A negative length points the other way.
Point Turn(Point origin, double length, double degrees) {
    const double a = degrees * Pi / 180;
    return {origin.X + std::sin(a) * length, origin.Y + std::cos(a) * length};
}

// With y growing downward, positive degrees turn clockwise on screen. A point one pixel above the
// hip, turned 90, lands one pixel to its right, so Lean 90 lays the body face down to the right.
Point Rotate(Point p, Point about, double degrees) {
    const double a = degrees * Pi / 180;
    const double dx = p.X - about.X, dy = p.Y - about.Y;
    return {about.X + dx * std::cos(a) - dy * std::sin(a), about.Y + dx * std::sin(a) + dy * std::cos(a)};
}

void DrawLeg(Canvas& c, Point hip, double swing, double knee, double lean, uint8_t ink) {
    // Thigh and shin are 6.5 pixels each. Subtracting lean keeps the leg turned with the body, and
    // knee bends the shin back from the thigh.
    const Point k = Turn(hip, 6.5, swing - lean);
    const Point foot = Turn(k, 6.5, swing - knee - lean);
    c.Line(hip, k, 3.2, ink);
    c.Line(k, foot, 3.0, ink);
    // The boot is a short stub pointing forward from the foot, turned with the body.
    c.Line(foot, Turn(foot, 2.5, 90 - lean), 2.4, Boot);
}

void Draw(Canvas& c, const Pose& p) {
    // Later strokes paint over earlier ones. Ground marks come first, then the back leg, torso,
    // front leg, head and arms, so the arms and rifle lie over the body.
    const Point hip{p.HipX, p.HipY};
    // A flat pool: Blood 3 gives half-axes of 5.4 by 1.35.
    if (p.Blood > 0) c.Ellipse({hip.X + 4, GroundY - 1.0}, p.Blood * 1.8, p.Blood * 0.45, Blood);
    c.Ellipse({hip.X + 1, GroundY + 1.0}, 11, 2.2, Shadow);
    if (p.Dust > 0) {
        c.Ellipse({hip.X - 10 - p.Dust, GroundY + 0.0}, 2 + p.Dust / 2, 1.5, Dust);
        c.Ellipse({hip.X + 12 + p.Dust, GroundY + 0.0}, 2 + p.Dust / 2, 1.5, Dust);
    }
    DrawLeg(c, hip, p.BackLeg, p.BackKnee, p.Lean, Trousers);
    // Shoulder and neck are fixed offsets above the hip turned by Lean about it, so the whole
    // upper body tips together.
    const Point shoulder = Rotate({hip.X, hip.Y - 11}, hip, p.Lean);
    const Point neck = Rotate({hip.X + 0.5, hip.Y - 13}, hip, p.Lean);
    c.Line(Rotate({hip.X - 3.5, hip.Y - 10}, hip, p.Lean), Rotate({hip.X - 3.5, hip.Y - 3}, hip, p.Lean), 3, Belt);
    c.Line(hip, shoulder, 6, Tunic);
    c.Line(Rotate({hip.X - 2, hip.Y - 1}, hip, p.Lean), Rotate({hip.X - 2, hip.Y - 10}, hip, p.Lean), 2, TunicDark);
    DrawLeg(c, hip, p.FrontLeg, p.FrontKnee, p.Lean, Trousers);
    c.Line(Rotate({hip.X - 2.5, hip.Y}, hip, p.Lean), Rotate({hip.X + 2.5, hip.Y}, hip, p.Lean), 2, Belt);
    // The head turns about the neck by Head only; helmet and eye turn by Lean + Head about the
    // head's centre.
    const Point head = Rotate({neck.X, neck.Y - 3.5}, neck, p.Head);
    c.Disc(head, 3.4, Skin);
    c.Ellipse(Rotate({head.X - 0.5, head.Y - 1.6}, head, p.Lean + p.Head), 4.2, 2.6, Helmet);
    // The eye is one pixel, two to the right of the head's centre once turned, rounded to the
    // nearest pixel.
    c.Put(static_cast<int>(std::lround(Rotate({head.X + 2, head.Y}, head, p.Lean + p.Head).X)),
          static_cast<int>(std::lround(Rotate({head.X + 2, head.Y}, head, p.Lean + p.Head).Y)), Eye);
    if (p.RifleUp) {
        // The forearm and rifle sit 30 degrees above the upper arm. The default Arm 60 upright
        // gives an upper arm at 60 and a level rifle at 90.
        const double rifle = p.Arm + 30 - p.Lean;
        const Point elbow = Turn(shoulder, 5, p.Arm - p.Lean);
        const Point hand = Turn(elbow, 5, rifle);
        // The butt lies 7 pixels behind the hand, the muzzle 11 ahead.
        const Point butt = Turn(hand, -7, rifle);
        const Point muzzle = Turn(hand, 11, rifle);
        c.Line(butt, hand, 2.2, RifleWood);
        c.Line(hand, muzzle, 1.6, RifleMetal);
        c.Line(shoulder, elbow, 2.6, TunicDark);
        c.Line(elbow, hand, 2.4, Tunic);
        c.Disc(hand, 1.2, Skin);
        if (p.Flash > 0) {
            // Flash 3 puts the centre 4.5 pixels past the muzzle, with radius 4 and a core of
            // radius 2.
            const Point tip = Turn(muzzle, 1.5 + p.Flash, rifle);
            c.Disc(tip, 1.0 + p.Flash, Flash);
            c.Disc(tip, 0.5 + p.Flash / 2.0, FlashCore);
        }
    } else {
        // The arms mirror each other about straight up, 180: Arm 60 gives 100 and 260, each 80
        // degrees off vertical. Lean is not applied to them.
        const Point left = Turn(shoulder, 9, 160 - p.Arm);
        const Point right = Turn(shoulder, 9, 200 + p.Arm);
        c.Line(shoulder, left, 2.4, TunicDark);
        c.Line(shoulder, right, 2.4, Tunic);
        c.Disc(left, 1.3, Skin);
        c.Disc(right, 1.3, Skin);
    }
}

// A standing soldier; the others start from it.
Pose Standing() {
    Pose p;
    // The hip sits 13 above the ground, the length of thigh plus shin, so straight legs just reach
    // it.
    p.HipY = GroundY - 13;
    p.FrontLeg = 4;
    p.BackLeg = -4;
    return p;
}

// A soldier lying face down, hip on the ground.
Pose Lying() {
    Pose p;
    // Lean 90 lays the body to the right of the hip, and HipX 24 leaves room for it.
    p.Lean = 90;
    p.HipX = 24;
    p.HipY = GroundY - 3;
    p.FrontLeg = 0;
    p.BackLeg = 0;
    p.Arm = 100;
    p.Head = -10;
    return p;
}

// One sine period over n frames, so frame n would equal frame 0 and the cycle loops without a
// repeated frame. Wave(i, 2n) spans half a period and stays at or above zero for i below n.
double Wave(int i, int n) { return std::sin(2 * Pi * i / n); }

using PoseOf = std::function<Pose(int frame, int count)>;

// Key is the printed name, Count the number of frames, and Make the pose of frame i out of Count.
struct Action {
    const char* Key;
    int Count;
    PoseOf Make;
};

const std::vector<Action>& Actions() {
    // Built once on first call. Frames are numbered in this order, each action's after the
    // previous one's: ready 0-3, guard 4-7, walk 8-15, and so on up to paradrop 77-78. Inserting
    // or reordering an entry shifts every later number main prints.
    static const std::vector<Action> actions{
        {"ready", 4, [](int i, int n) { Pose p = Standing(); p.HipY += (Wave(i, n) > 0.5) ? 1 : 0; return p; }},
        {"guard", 4, [](int i, int n) { Pose p = Standing(); p.Arm = 75; p.Head = -12 * Wave(i, n); return p; }},
        {"walk", 8, [](int i, int n) {
             Pose p = Standing();
             // Moves 2 pixels a frame, from 22 to 36.
             p.HipX = 22 + 2.0 * i;
             p.FrontLeg = 28 * Wave(i, n);
             p.BackLeg = -p.FrontLeg;
             // Only the leg swung back bends its knee.
             p.FrontKnee = std::max(0.0, -25 * Wave(i, n));
             p.BackKnee = std::max(0.0, 25 * Wave(i, n));
             // The hip rises a pixel while the legs pass each other.
             p.HipY += std::abs(Wave(i, n)) < 0.5 ? -1 : 0;
             return p;
         }},
        {"prone", 1, [](int, int) { return Lying(); }},
        {"crawl", 6, [](int i, int n) {
             Pose p = Lying();
             p.HipX = 18 + 2.0 * i;
             p.FrontLeg = 18 * Wave(i, n);
             p.BackLeg = -p.FrontLeg;
             // The knee bends between 10 and 50 degrees.
             p.FrontKnee = 30 + 20 * Wave(i, n);
             p.Arm = 100 + 20 * Wave(i, n);
             return p;
         }},
        {"fireProne", 4, [](int i, int) { Pose p = Lying(); p.Arm = 95; p.Flash = i < 2 ? 3 - i : 0; p.HipX -= i == 0 ? 1 : 0; return p; }},
        {"down", 3, [](int i, int) {
             Pose p = Standing();
             // Lean goes 30, 60, 90 while the hip drops to 9.9 below its standing height, about
             // Lying's GroundY - 3, so the last frame meets the prone pose.
             p.Lean = 30.0 * (i + 1);
             p.HipY = GroundY - 13 + 3.3 * (i + 1);
             p.FrontKnee = 40 - 10.0 * i;
             p.Arm = 70 + 10.0 * i;
             return p;
         }},
        {"up", 3, [](int i, int) {
             Pose p = Standing();
             // The reverse of down: Lean 60, 30, 0 with the hip rising back to about standing
             // height.
             p.Lean = 90 - 30.0 * (i + 1);
             p.HipY = GroundY - 3 - 3.3 * (i + 1);
             p.FrontKnee = 20.0 * (2 - i);
             return p;
         }},
        {"fireUp", 6, [](int i, int) {
             Pose p = Standing();
             p.Arm = 88;
             // The flash shrinks 3, 2, 1 and is then gone; the first two frames recoil a pixel
             // back.
             p.Flash = i < 3 ? 3 - i : 0;
             p.HipX -= (i == 0 || i == 1) ? 1 : 0;
             p.Head = 8;
             return p;
         }},
        {"idle1", 6, [](int i, int n) { Pose p = Standing(); p.Arm = 40 + 20 * Wave(i, n); p.Head = -20 * Wave(i, n); return p; }},
        {"idle2", 6, [](int i, int n) {
             Pose p = Standing();
             p.RifleUp = false;
             // Arms rise and fall once over the action, between 60 and 110.
             p.Arm = 60 + 50 * std::abs(Wave(i, 2 * n));
             p.Lean = -6 * Wave(i, n);
             return p;
         }},
        {"die1", 8, [](int i, int) {
             Pose p = Standing();
             // t reaches 1 at frame 5 and holds, so frames 5 to 7 only grow the pool: 1.5, 3, 4.5.
             // A negative Lean falls backwards.
             const double t = std::min(1.0, i / 5.0);
             p.Lean = -90 * t;
             p.HipX = 34 - 4 * t;
             p.HipY = GroundY - 13 + 10 * t;
             p.FrontLeg = 20 * t;
             p.Arm = 140 * t + 60;
             p.Blood = i >= 5 ? 1.5 * (i - 4) : 0;
             return p;
         }},
        {"die2", 8, [](int i, int) {
             Pose p = Standing();
             // He falls forward, settled from frame 4, with pools of 1.3, 2.6, 3.9 and 5.2.
             const double t = std::min(1.0, i / 4.0);
             p.Lean = 95 * t;
             p.HipY = GroundY - 13 + 10 * t;
             p.FrontKnee = 60 * t;
             p.BackKnee = 40 * t;
             p.Arm = 60 + 80 * t;
             p.Head = 20 * t;
             p.Blood = i >= 4 ? 1.3 * (i - 3) : 0;
             return p;
         }},
        {"cheer", 4, [](int i, int n) {
             Pose p = Standing();
             p.RifleUp = false;
             // He hops up to 4 pixels above standing.
             p.HipY -= 4 * std::abs(Wave(i, 2 * n));
             p.Arm = 80 + 20 * Wave(i, n);
             return p;
         }},
        {"panic", 6, [](int i, int n) {
             Pose p = Standing();
             p.RifleUp = false;
             // Runs left 3 pixels a frame, from 40 to 25, leaning back.
             p.HipX = 40 - 3.0 * i;
             p.FrontLeg = -30 * Wave(i, n);
             p.BackLeg = -p.FrontLeg;
             p.Arm = 100 + 30 * Wave(i, 2);
             p.Lean = -10;
             return p;
         }},
        {"paradrop", 2, [](int i, int) {
             Pose p = Standing();
             // Frame 0 hangs 6 pixels up with straight legs; frame 1 lands with bent knees and
             // dust.
             p.HipY = GroundY - 13 - (i == 0 ? 6 : 0);
             p.FrontKnee = i == 0 ? 0 : 30;
             p.BackKnee = p.FrontKnee;
             p.Dust = i == 0 ? 0 : 3;
             return p;
         }},
    };
    return actions;
}

// PCX run-length encoding of one row: runs of up to 63 equal bytes, and every byte of 192
// or more, are written as (192 + count, value).
void EncodeRow(const uint8_t* row, int length, std::vector<uint8_t>& out) {
    // A lone byte below 192 is written as itself. One of 192 or more needs a count byte, because
    // readers take any such byte as a count: 5,5,5,200 becomes C3 05 C1 C8. Runs never cross rows,
    // since each call codes one row.
    for (int i = 0; i < length;) {
        int run = 1;
        while (i + run < length && run < 63 && row[i + run] == row[i]) ++run;
        if (run > 1 || row[i] >= 0xC0) out.push_back(static_cast<uint8_t>(0xC0 | run));
        out.push_back(row[i]);
        i += run;
    }
}

// PCX header fields are little-endian, low byte first.
void Put16(std::vector<uint8_t>& out, unsigned v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

std::vector<uint8_t> PcxBytes(const Canvas& canvas) {
    std::vector<uint8_t> out{10, 5, 1, 8};  // ZSoft, version 5, run-length, 8 bits
    // Window from (0, 0) to (63, 47), then 72 dots per inch both ways.
    for (unsigned v : {0u, 0u, unsigned{Width - 1}, unsigned{Height - 1}, 72u, 72u}) Put16(out, v);
    out.resize(out.size() + 48 + 1, 0);  // 16-colour map and the reserved byte
    out.push_back(1);                    // one plane
    Put16(out, Width);                   // bytes per line (even)
    Put16(out, 1);                       // colour palette
    Put16(out, Width);
    Put16(out, Height);
    // The header is padded to 128 bytes; the pixel data starts here.
    out.resize(128, 0);
    for (int y = 0; y < Height; ++y) EncodeRow(canvas.Data().data() + y * Width, Width, out);
    // 12 marks the 256-colour palette of 768 bytes that ends the file.
    out.push_back(12);
    for (int i = 0; i < 256; ++i) {
        // Unused entries hold a ramp, so that a wrong index shows in an odd colour.
        const std::array<uint8_t, 3> rgb = i < InkCount ? Colours[i]
            : std::array<uint8_t, 3>{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 5)};
        out.insert(out.end(), rgb.begin(), rgb.end());
    }
    return out;
}

bool WriteFrame(const std::string& folder, int number, const Canvas& canvas) {
    char name[32];
    // "Soldier " plus four digits plus ".pcx" is 16 characters, within the 32-byte buffer.
    std::snprintf(name, sizeof name, "Soldier %04d.pcx", number);
    const std::vector<uint8_t> bytes = PcxBytes(canvas);
    std::ofstream file(folder + "/" + name, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // False if the file could not be opened or written, for example when the folder does not
    // exist.
    return static_cast<bool>(file);
}

}  // namespace

// Prints one line per action, "key=first,count,1", such as "walk=8,8,1", and numbers frames across
// all actions. A write failure exits with 1 and leaves the frames already written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: draw_soldier OUTPUT_FOLDER\n";
        return 2;
    }
    int number = 0;
    for (const Action& action : Actions()) {
        std::cout << action.Key << "=" << number << "," << action.Count << ",1\n";
        for (int i = 0; i < action.Count; ++i) {
            Canvas canvas;
            Draw(canvas, action.Make(i, action.Count));
            if (!WriteFrame(argv[1], number++, canvas)) {
                std::cerr << "draw_soldier: cannot write into " << argv[1] << "\n";
                return 1;
            }
        }
    }
    return 0;
}
