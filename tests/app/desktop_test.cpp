// The desktop build end to end: a real window under Xvfb (the dummy audio driver as the sound
// device), presses through the menu into a run, mouse, touch and keys, and screenshots of the menu in English and
// Russian and of the run that show the scene: many colours, and text exactly where the labels
// are (the two languages differ only around the labels). Plus screenshots without a window.
#include <gtest/gtest.h>
#include <zlib.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "tests/support/RunGame.h"

namespace {

using testing_support::GameRun;
using testing_support::shellQuote;

struct Image {
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgb;
    const std::uint8_t* at(int x, int y) const { return rgb.data() + (static_cast<std::size_t>(y) * w + x) * 3; }
};

std::uint32_t be32(const std::string& s, std::size_t at) {
    return (static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at])) << 24) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 2])) << 8) |
           static_cast<std::uint8_t>(s[at + 3]);
}

// Reads an 8-bit RGB PNG (what the game writes), checking every chunk's CRC.
Image readPng(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string s = ss.str();
    Image img;
    if (s.size() < 8 || s.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
        ADD_FAILURE() << path << " is not a PNG file";
        return img;
    }
    std::string idat;
    for (std::size_t p = 8; p + 12 <= s.size();) {
        const std::uint32_t len = be32(s, p);
        const std::string type = s.substr(p + 4, 4);
        if (p + 12 + len > s.size()) break;
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(s.data() + p + 4), len + 4);
        EXPECT_EQ(crc, be32(s, p + 8 + len)) << type << " chunk CRC";
        if (type == "IHDR") {
            img.w = static_cast<int>(be32(s, p + 8));
            img.h = static_cast<int>(be32(s, p + 12));
            EXPECT_EQ(s[p + 16], 8);  // bit depth
            EXPECT_EQ(s[p + 17], 2);  // truecolour
        } else if (type == "IDAT") {
            idat += s.substr(p + 8, len);
        }
        p += 12 + len;
    }
    const std::size_t row = 1 + static_cast<std::size_t>(img.w) * 3;
    std::vector<std::uint8_t> raw(row * static_cast<std::size_t>(img.h));
    uLongf size = raw.size();
    if (img.w <= 0 || uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(idat.data()), idat.size()) != Z_OK ||
        size != raw.size()) {
        ADD_FAILURE() << path << ": bad image data";
        return Image{};
    }
    img.rgb.resize(static_cast<std::size_t>(img.w) * img.h * 3);
    for (int y = 0; y < img.h; ++y) {
        EXPECT_EQ(raw[row * static_cast<std::size_t>(y)], 0) << "row filter";
        std::copy_n(raw.data() + row * static_cast<std::size_t>(y) + 1, row - 1,
                    img.rgb.data() + (row - 1) * static_cast<std::size_t>(y));
    }
    return img;
}

std::size_t distinctColours(const Image& img) {
    std::set<std::uint32_t> c;
    for (std::size_t i = 0; i + 2 < img.rgb.size(); i += 3)
        c.insert(img.rgb[i] << 16 | img.rgb[i + 1] << 8 | img.rgb[i + 2]);
    return c.size();
}

// Runs a command line on a virtual X display, with the dummy audio device or the one given.
GameRun onVirtualDisplay(const std::string& command, int seed, const std::string& audioDriver = "dummy",
                         const std::string& renderDriver = "") {
    // Tests run in parallel: each looks for a free display from its own starting number, so
    // that two of them do not race for the same one.
    const std::string firstDisplay = std::to_string(100 + (getpid() * 7 + seed) % 800);
    return testing_support::runCommand(
        "SDL_AUDIODRIVER=" + shellQuote(audioDriver) + " SDL_RENDER_DRIVER=" + shellQuote(renderDriver) +
        " timeout 120 xvfb-run -a -n " + firstDisplay + " -s '-screen 0 1024x1024x24' " + command);
}

// Runs the game in a window on a virtual X display, with the dummy audio device.
GameRun runWindowed(const std::vector<std::string>& args, const std::string& audioDriver = "dummy",
                    const std::string& renderDriver = "") {
    std::vector<std::string> all{"--store", ":memory:", "--set",        "first=1", "--seed",
                                 "1",       "--dt",     "0.0166666667", "--date",  "2026-12-23T10:00:00"};
    all.insert(all.end(), args.begin(), args.end());
    GameRun run = onVirtualDisplay(testing_support::gameCommand(all, false), static_cast<int>(args.size()), audioDriver,
                                   renderDriver);
    // Only the game's own dumps: xvfb-run may say things of its own.
    std::erase_if(run.stdoutLines,
                  [](const std::string& line) { return line.empty() || (line[0] != '{' && line[0] != '['); });
    return run;
}

std::string tempPng(const std::string& name) { return testing::TempDir() + "flipwall-" + name + ".png"; }

struct Label {
    std::string name, text;
    float x, y;  // screen pixels
};

// The active, on-screen labels of a scene dump, seen by a camera of this half height.
std::vector<Label> labelsOnScreen(const nlohmann::json& scene, float cameraSize) {
    const auto cam = testing_support::objectNamed(scene, "Main Camera");
    const float cx = cam["position"][0], cy = cam["position"][1];
    const float ppu = 800.0f / (2 * cameraSize);
    std::vector<Label> out;
    for (const auto& o : scene) {
        if (!o.value("active", false) || !o.contains("text") || o["text"].get<std::string>().empty()) continue;
        const float x = 225 + (o["position"][0].get<float>() - cx) * ppu;
        const float y = 400 - (o["position"][1].get<float>() - cy) * ppu;
        if (x >= 0 && x < 450 && y >= 0 && y < 800) out.push_back({o["name"], o["text"], x, y});
    }
    return out;
}

float menuCameraSize() {
    std::ifstream in(std::string(FLIPWALL_SOURCE_DIR) + "/scenes/menu.json");
    const auto doc = nlohmann::json::parse(in);
    for (const auto& o : doc["objects"]) {
        if (o.contains("camera")) return o["camera"].value("size", 5.0f);
    }
    return 5;
}

void expectAWindowWithSound(const GameRun& run) {
    EXPECT_EQ(run.status, 0) << run.stderrText;
    EXPECT_EQ(run.stderrText.find("running headless"), std::string::npos) << run.stderrText;
    EXPECT_EQ(run.stderrText.find("without sound"), std::string::npos) << run.stderrText;
}

TEST(DesktopWindow, MenuInBothLanguagesShowsTextWhereTheLabelsAre) {
    const std::string en = tempPng("menu-en"), ru = tempPng("menu-ru");
    const GameRun a = runWindowed({"--lang", "English", "--frames", "91", "--screenshot", en + "@90", "--dump-scene"});
    const GameRun b = runWindowed({"--lang", "Russian", "--frames", "91", "--screenshot", ru + "@90", "--dump-scene"});
    expectAWindowWithSound(a);
    expectAWindowWithSound(b);
    ASSERT_EQ(a.stdoutLines.size(), 1u);
    ASSERT_EQ(b.stdoutLines.size(), 1u);
    const Image ie = readPng(en), ir = readPng(ru);
    ASSERT_EQ(ie.w, 450);
    ASSERT_EQ(ie.h, 800);
    ASSERT_EQ(ir.w, 450);
    ASSERT_EQ(ir.h, 800);
    EXPECT_GT(distinctColours(ie), 40u);
    EXPECT_GT(distinctColours(ir), 40u);

    // The labels whose text the language changes.
    const auto le = labelsOnScreen(a.json(0), menuCameraSize());
    const auto lr = labelsOnScreen(b.json(0), menuCameraSize());
    ASSERT_EQ(le.size(), lr.size());
    std::vector<Label> changed;
    bool cyrillic = false;
    for (std::size_t i = 0; i < le.size(); ++i) {
        ASSERT_EQ(le[i].name, lr[i].name);
        if (le[i].text == lr[i].text) continue;
        changed.push_back(le[i]);
        cyrillic = cyrillic || lr[i].text.find("\xd0") != std::string::npos;
    }
    ASSERT_GE(changed.size(), 3u);
    EXPECT_TRUE(cyrillic);

    // Every changed pixel belongs to the nearest changed label on its rows; nothing changes
    // away from the labels.
    struct Box {
        int x0 = 450, y0 = 800, x1 = -1, y1 = -1, pixels = 0;
    };
    std::vector<Box> boxes(changed.size());
    int stray = 0;
    for (int y = 0; y < 800; ++y) {
        for (int x = 0; x < 450; ++x) {
            if (std::equal(ie.at(x, y), ie.at(x, y) + 3, ir.at(x, y))) continue;
            int best = -1;
            for (std::size_t k = 0; k < changed.size(); ++k) {
                if (std::fabs(static_cast<float>(y) - changed[k].y) > 24) continue;
                if (best < 0 || std::fabs(static_cast<float>(x) - changed[k].x) <
                                    std::fabs(static_cast<float>(x) - changed[static_cast<std::size_t>(best)].x))
                    best = static_cast<int>(k);
            }
            if (best < 0) {
                ++stray;
                continue;
            }
            Box& b = boxes[static_cast<std::size_t>(best)];
            b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y), b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
            ++b.pixels;
        }
    }
    EXPECT_EQ(stray, 0) << "pixels changed away from every label";
    // Where a label changed, both pictures hold glyphs: pixels far from the box's most
    // common colour (its background).
    auto ink = [](const Image& img, const Box& b) {
        std::map<std::uint32_t, int> count;
        for (int y = b.y0; y <= b.y1; ++y)
            for (int x = b.x0; x <= b.x1; ++x) ++count[img.at(x, y)[0] << 16 | img.at(x, y)[1] << 8 | img.at(x, y)[2]];
        std::uint32_t bg = 0;
        int most = 0;
        for (auto [c, n] : count)
            if (n > most) bg = c, most = n;
        int far = 0;
        for (int y = b.y0; y <= b.y1; ++y) {
            for (int x = b.x0; x <= b.x1; ++x) {
                const std::uint8_t* p = img.at(x, y);
                far += std::abs(p[0] - static_cast<int>(bg >> 16)) + std::abs(p[1] - static_cast<int>(bg >> 8 & 255)) +
                           std::abs(p[2] - static_cast<int>(bg & 255)) >
                       90;
            }
        }
        return far;
    };
    for (std::size_t k = 0; k < changed.size(); ++k) {
        const Box& b = boxes[k];
        ASSERT_GT(b.pixels, 20) << "no text drawn for '" << changed[k].name << "' (" << changed[k].text << ")";
        EXPECT_GT(ink(ie, b), 15) << "English text of '" << changed[k].name << "'";
        EXPECT_GT(ink(ir, b), 15) << "Russian text of '" << changed[k].name << "'";
    }
}

TEST(DesktopWindow, PressesReachTheMenuAndARunBegins) {
    const std::string menu = tempPng("flow-menu"), run = tempPng("flow-run");
    // The play button opens the mode panel; "easy" starts a run.
    const GameRun r =
        runWindowed({"--lang", "English", "--frames", "400", "--screenshot", menu + "@50", "--press", "play@60",
                     "--press", "easy@160", "--tap", "225,400@300", "--screenshot", run + "@399", "--dump-world"});
    expectAWindowWithSound(r);
    ASSERT_EQ(r.stdoutLines.size(), 1u);
    EXPECT_EQ(r.json(0)["scene"], "1");
    const Image im = readPng(menu), ir = readPng(run);
    ASSERT_EQ(ir.w, 450);
    ASSERT_EQ(ir.h, 800);
    EXPECT_GT(distinctColours(ir), 40u);
    // The run looks nothing like the menu.
    std::size_t same = 0;
    for (std::size_t i = 0; i < ir.rgb.size(); i += 3)
        same += std::equal(ir.rgb.begin() + i, ir.rgb.begin() + i + 3, im.rgb.begin() + i);
    EXPECT_LT(same, ir.rgb.size() / 3 / 4);
}

TEST(DesktopWindow, MouseTouchAndKeysBecomePressesAndEscapeIsBack) {
    // Into a run, then: Space, a click, a touch (with the mouse click SDL makes of it, which
    // must not count again), and Escape, the phone's back: it pauses the run, and pressed again
    // leaves it for the menu as the stop button does.
    const std::vector<std::string> intoARun{"--press",  "play@60", "--press",      "easy@160",
                                            "--frames", "450",     "--dump-store", "--dump-world"};
    auto with = [&](std::vector<std::string> input) {
        input.insert(input.begin(), intoARun.begin(), intoARun.end());
        const GameRun r = runWindowed(input);
        expectAWindowWithSound(r);
        EXPECT_EQ(r.stdoutLines.size(), 2u);
        return r;
    };
    const std::vector<std::string> taps{"--key", "space@300", "--click", "225,400@320", "--finger", "225,400@340"};
    std::vector<std::string> paused = taps, left = taps;
    paused.insert(paused.end(), {"--key", "escape@400"});
    left.insert(left.end(), {"--key", "escape@400", "--key", "escape@420"});
    const GameRun quiet = with({}), tapped = with(taps), pausedRun = with(paused), leftRun = with(left);
    EXPECT_EQ(quiet.json(0).value("Jumps", 0), 0);
    EXPECT_EQ(quiet.json(1)["scene"], "1");
    EXPECT_EQ(tapped.json(0).value("Jumps", 0), 3);
    EXPECT_EQ(pausedRun.json(1)["scene"], "1");
    EXPECT_EQ(pausedRun.json(1)["time_scale"], 0);
    EXPECT_EQ(pausedRun.json(0).value("Jumps", 0), 3) << "back is no leap";
    EXPECT_EQ(leftRun.json(1)["scene"], "menu");
}

TEST(DesktopWindow, AWindowThatLosesTheFocusPausesTheRunUntilItsButtonAndTheMenuRests) {
    auto run = [](std::vector<std::string> args) {
        args.insert(args.end(), {"--frames", "120", "--dump-scene", "--dump-world"});
        const GameRun r = runWindowed(args);
        EXPECT_EQ(r.status, 0) << r.stderrText;
        return r;
    };
    auto aRun = [](std::vector<std::string> more) {
        more.insert(more.begin(), {"--scene", "1", "--set", "lvl_type=1"});
        return more;
    };
    auto pauseButton = [](const GameRun& r) {
        return testing_support::objectNamed(r.json(0), "b_pause")["sprite"].get<std::string>();
    };
    const GameRun away = run(aRun({"--focus", "out@30"}));
    const GameRun back = run(aRun({"--focus", "out@30", "--focus", "in@40"}));
    const GameRun resumed = run(aRun({"--focus", "out@30", "--focus", "in@40", "--press", "b_pause@60"}));
    ASSERT_EQ(away.stdoutLines.size(), 2u);
    ASSERT_EQ(back.stdoutLines.size(), 2u);
    ASSERT_EQ(resumed.stdoutLines.size(), 2u);
    EXPECT_EQ(away.json(1)["time_scale"], 0);
    EXPECT_EQ(pauseButton(away), "btn_play") << "as its pause button shows it";
    EXPECT_EQ(back.json(1)["time_scale"], 0) << "back in front, the run waits for the player";
    EXPECT_EQ(resumed.json(1)["time_scale"], 1);
    EXPECT_EQ(pauseButton(resumed), "btn_pause");

    const GameRun menu = run({"--scene", "menu", "--focus", "out@30"});
    ASSERT_EQ(menu.stdoutLines.size(), 2u);
    EXPECT_EQ(menu.json(1)["scene"], "menu");
    EXPECT_EQ(menu.json(1)["time_scale"], 1) << "the menu rests";
}

// Not seen, not drawn: without the focus the menu animates on at 30 frames a second (each
// frame then takes at least 1/30 s of game time, however fast the machine), and while another
// window covers it all the window draws nothing, then draws again once it shows.
TEST(DesktopWindow, WithoutTheFocusTheMenuGoesAt30AndACoveredWindowDrawsNothing) {
    auto windowed = [](const std::string& script) { return onVirtualDisplay("sh -c " + shellQuote(script), 1); };
    const std::string game = testing_support::gameCommand({"--store", ":memory:", "--set", "first=1"}, false);
    const GameRun away = windowed(game + " --focus out@2 --frames 62 --dump-world");
    ASSERT_EQ(away.status, 0) << away.stderrText;
    ASSERT_EQ(away.stdoutLines.size(), 1u);
    EXPECT_GE(away.json(0)["game_time"].get<double>(), 60 / 30.0 * 0.95) << "60 frames at 30 a second";

    // The floor's window opens over the game's, the same size in the same place, for 3/4 s.
    const GameRun covered = windowed(game + " --frames 180 --frame-times & sleep 1; " + shellQuote(FLIPWALL_FLOOR_BIN) +
                                     " --frames 45; wait");
    ASSERT_EQ(covered.status, 0) << covered.stderrText;
    const auto at = covered.stderrText.find("covered it all: ");
    ASSERT_NE(at, std::string::npos) << covered.stderrText;
    const int notDrawn = std::stoi(covered.stderrText.substr(at + 16));
    const auto times = covered.stderrText.find("frame times over ");
    ASSERT_NE(times, std::string::npos);
    const int drawn = std::stoi(covered.stderrText.substr(times + 17));
    EXPECT_GE(notDrawn, 10) << covered.stderrText;
    EXPECT_EQ(notDrawn + drawn, 180) << "all the others are drawn, before the cover and after";
}

TEST(DesktopWindow, AResizedWindowLetterboxesTheGameAndMapsClicksIntoIt) {
    // Twice as wide: the game keeps its shape in the middle, bars at both sides, and a click
    // on the middle of the window is a press on the middle of the game (the play button).
    const std::string wide = tempPng("wide");
    const GameRun r = runWindowed({"--window-size", "900,800@20", "--click", "450,400@60", "--press", "easy@160",
                                   "--frames", "400", "--screenshot", wide + "@100", "--dump-world"});
    expectAWindowWithSound(r);
    ASSERT_EQ(r.stdoutLines.size(), 1u);
    EXPECT_EQ(r.json(0)["scene"], "1");
    const Image img = readPng(wide);
    ASSERT_EQ(img.w, 900);
    ASSERT_EQ(img.h, 800);
    std::set<std::uint32_t> bars, game;
    for (int y = 0; y < 800; ++y) {
        for (int x = 0; x < 900; ++x) {
            const std::uint8_t* p = img.at(x, y);
            (x < 225 || x >= 675 ? bars : game).insert(p[0] << 16 | p[1] << 8 | p[2]);
        }
    }
    EXPECT_EQ(bars.size(), 1u);
    EXPECT_GT(game.size(), 40u);
}

// Whether no driver works at all or the default one (ALSA here) finds no sound card, the game
// says so in one line of its own, and no library's lines reach the terminal.
TEST(DesktopWindow, WithoutAnAudioDeviceTheGameGoesOnSilentlyAndSaysSoOnce) {
    for (const char* driver : {"no-such-driver", ""}) {
        SCOPED_TRACE(std::string("SDL_AUDIODRIVER='") + driver + "'");
        const GameRun r =
            runWindowed({"--press", "play@60", "--press", "easy@160", "--frames", "400", "--dump-world"}, driver);
        EXPECT_EQ(r.status, 0) << r.stderrText;
        ASSERT_EQ(r.stdoutLines.size(), 1u);
        EXPECT_EQ(r.json(0)["scene"], "1");
        EXPECT_EQ(std::count(r.stderrText.begin(), r.stderrText.end(), '\n'), 1) << r.stderrText;
        EXPECT_NE(r.stderrText.find("the game goes on without sound"), std::string::npos) << r.stderrText;
    }
}

TEST(DesktopWindow, AFullScreenTestAdTakesTheTapsAndItsCloseControlOrEscapeClosesIt) {
    // The menu's video button shows a rewarded test video; closing it early pays nothing.
    auto goldAfter = [](const std::vector<std::string>& input) {
        std::vector<std::string> args{"--press", "get_coin@120", "--frames", "700", "--dump-store"};
        args.insert(args.end(), input.begin(), input.end());
        const GameRun r = runWindowed(args);
        expectAWindowWithSound(r);
        return r.stdoutLines.size() == 1 ? r.json(0).value("gold", -1) : -2;
    };
    const int watched = goldAfter({});
    EXPECT_EQ(goldAfter({"--click", "100,600@200"}), watched) << "a tap beside the card is the ad's, not the game's";
    EXPECT_LT(goldAfter({"--click", "370,262@200"}), watched) << "the close control closes the video unpaid";
    EXPECT_LT(goldAfter({"--key", "escape@200"}), watched) << "back closes the video unpaid";
}

TEST(DesktopWindow, WhatTheWindowShowsIsTheWholeFrame) {
    // On the window's surface only the tiles that changed are sent; through a renderer the
    // frame goes as a texture. After hundreds of frames either must show exactly the picture
    // that the frame painted whole gives.
    const std::string whole = tempPng("tiles-whole");
    const auto h =
        testing_support::runGame({"--store", ":memory:", "--set", "first=1", "--seed", "1", "--dt", "0.0166666667",
                                  "--date", "2026-12-23T10:00:00", "--frames", "301", "--screenshot", whole + "@300"});
    ASSERT_EQ(h.status, 0) << h.stderrText;
    const Image b = readPng(whole);
    for (const char* driver : {"", "software"}) {
        SCOPED_TRACE(std::string("SDL_RENDER_DRIVER=") + driver);
        const std::string win = tempPng("tiles-window");
        const GameRun w =
            runWindowed({"--frames", "301", "--frame-times", "--screenshot", win + "@300"}, "dummy", driver);
        expectAWindowWithSound(w);
        EXPECT_NE(w.stderrText.find(*driver ? "software renderer" : "window surface"), std::string::npos)
            << w.stderrText;
        const Image a = readPng(win);
        ASSERT_EQ(a.w, b.w);
        ASSERT_EQ(a.h, b.h);
        std::size_t differ = 0;
        for (std::size_t i = 0; i < a.rgb.size(); i += 3)
            differ += !std::equal(a.rgb.begin() + i, a.rgb.begin() + i + 3, b.rgb.begin() + i);
        EXPECT_EQ(differ, 0u);
    }
}

TEST(DesktopWindow, TheWindowAndTheOffscreenPainterPresentTheSameFrame) {
    // The window's output is the game's 450 x 800 here. Both front ends are handed the frame the
    // runner composed; with a screenshot of the last frame the offscreen one presents it too,
    // so the dump is of the very picture each presented, and each paints the same pixels.
    auto args = [](const std::string& shot) {
        return std::vector<std::string>{"--press",      "play@60",      "--frames",   "150",
                                        "--dump-frame", "--screenshot", shot + "@149"};
    };
    const std::string winShot = tempPng("presented-window"), offShot = tempPng("presented-offscreen");
    const GameRun w = runWindowed(args(winShot));
    expectAWindowWithSound(w);
    std::vector<std::string> headless{
        "--headless",   "--store", ":memory:",           "--set", "first=1", "--seed", "1", "--dt",
        "0.0166666667", "--date",  "2026-12-23T10:00:00"};
    const std::vector<std::string> rest = args(offShot);
    headless.insert(headless.end(), rest.begin(), rest.end());
    const auto h = testing_support::runGame(headless);
    ASSERT_EQ(h.status, 0) << h.stderrText;
    ASSERT_EQ(w.stdoutLines.size(), 1u);
    ASSERT_EQ(h.stdoutLines.size(), 1u);
    EXPECT_EQ(w.stdoutLines[0], h.stdoutLines[0]);
    const Image a = readPng(winShot), b = readPng(offShot);
    ASSERT_EQ(a.w, 450);
    ASSERT_EQ(a.h, 800);
    EXPECT_TRUE(a.rgb == b.rgb) << "the same pixels";
}

// --- Without a window --------------------------------------------------------------------------

TEST(DesktopHeadless, FrameTimesCountTheMissingObjectStops) {
    // A run without the bot: the hero dies, and until the reload every frame has a stop.
    const std::vector<std::string> run = {"--store",       ":memory:",     "--scene",  "1",
                                          "--set",         "lvl_type=1",   "--frames", "700",
                                          "--frame-times", "--trace-stops"};
    const auto r = testing_support::runGame(run);
    ASSERT_EQ(r.status, 0) << r.stderrText;
    std::size_t traced = 0;
    for (std::size_t at = r.stderrText.find("stop: "); at != std::string::npos;
         at = r.stderrText.find("stop: ", at + 1))
        ++traced;
    EXPECT_GT(traced, 0u);
    EXPECT_NE(r.stderrText.find("missing-object stops: " + std::to_string(traced) + " "), std::string::npos)
        << r.stderrText;
}

TEST(DesktopHeadless, ScreenshotsAreDrawnOffscreen) {
    const std::string early = tempPng("headless-10"), late = tempPng("headless-90");
    const auto r = testing_support::runGame({"--store", ":memory:", "--set", "first=1", "--frames", "91",
                                             "--screenshot", early + "@10", "--screenshot", late + "@90",
                                             "--screenshot", tempPng("never") + "@500"});
    EXPECT_EQ(r.status, 0) << r.stderrText;
    EXPECT_NE(r.stderrText.find("@500: the game ended before that frame"), std::string::npos) << r.stderrText;
    const Image a = readPng(early), b = readPng(late);
    ASSERT_EQ(b.w, 450);
    ASSERT_EQ(b.h, 800);
    EXPECT_GT(distinctColours(b), 40u);
    EXPECT_NE(a.rgb, b.rgb);  // the menu fades in

    for (const char* bad : {"shot.png", "@5", "shot.png@x", "shot.png@-1"}) {
        const auto e = testing_support::runGame({"--store", ":memory:", "--frames", "1", "--screenshot", bad});
        EXPECT_EQ(e.status, 2) << bad;
        EXPECT_EQ(e.stderrText.rfind("--screenshot: ", 0), 0u) << e.stderrText;
    }
}

TEST(DesktopHeadless, TheFrameDumpIsThePictureTheScreenshotsPaint) {
    // With a screenshot the offscreen painter composes every frame; without, the dump composes
    // the last one: the same picture either way, and the menu's next frame is another.
    auto frameOf = [](int frames, bool screenshot) {
        std::vector<std::string> args{"--store",     ":memory:", "--set", "first=1", "--frames", std::to_string(frames),
                                      "--dump-frame"};
        if (screenshot) args.insert(args.end(), {"--screenshot", tempPng("dumped") + "@" + std::to_string(frames - 1)});
        const auto r = testing_support::runGame(args);
        EXPECT_EQ(r.status, 0) << r.stderrText;
        return r.stdoutLines.size() == 1 ? r.json(0) : nlohmann::json();
    };
    const nlohmann::json plain = frameOf(120, false);
    EXPECT_EQ(plain["frames"], 120);
    EXPECT_EQ(plain["size"], nlohmann::json::parse("[450, 800]"));
    EXPECT_GT(plain["fills"].get<int>(), 20);
    EXPECT_GT(plain["labels"].get<int>(), 3);
    EXPECT_EQ(plain["fingerprint"].get<std::string>().size(), 16u);
    EXPECT_EQ(frameOf(120, true), plain);
    EXPECT_NE(frameOf(121, false)["fingerprint"], plain["fingerprint"]);
}

}  // namespace
