/*
 * Packs a replay into bytes and a text code, and reads both back. encode writes the fields through
 * Writer in a fixed order and ends with a checksum; decode tests size, checksum and format first,
 * then takes the same fields through Reader, which throws ReplayError on input that does not fit.
 * toCode and fromCode wrap these bytes in six-bit letters. ReplayTape and ReplayCursor work frame
 * by frame, one adding presses as a run is recorded, the other giving them out again as it plays.
 */
#include "engine/replay/Replay.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "engine/core/Format.h"

namespace engine {

namespace {

constexpr std::int64_t kMaxPixel = 1 << 20;  // far outside any screen
constexpr float kMaxDelta = 1.0f;            // the engine caps its frame delta below this
constexpr std::size_t kMaxDeltas = 4096;     // distinct frame deltas

// The table of the common reflected CRC-32, built at compile time: entry i is byte i after eight
// single-bit steps, so the checksum can go a byte at a time.
constexpr std::array<std::uint32_t, 256> crcTable() {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}

}  // namespace

// Starting from all ones makes leading zero bytes change the result, which they would not do from
// zero. The cast keeps bytes above 127 from being sign-extended.
std::uint32_t replayChecksum(std::string_view bytes) {
    static constexpr auto table = crcTable();
    std::uint32_t c = 0xFFFFFFFFu;
    for (char ch : bytes) c = table[(c ^ static_cast<std::uint8_t>(ch)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

namespace {

// Moves the sign to the lowest bit so that small negative numbers stay short as varints: 0, -1, 1,
// -2 become 0, 1, 2, 3. For a negative v the right shift gives all ones, which flips the other
// bits.
std::uint64_t zigzag(std::int64_t v) {
    return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
}
// Undoes zigzag: 3 gives 1 ^ -1, which is -2.
std::int64_t unzigzag(std::uint64_t v) { return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1); }

class Writer {
public:
    void byte(std::uint8_t b) { out_.push_back(static_cast<char>(b)); }
    // Seven bits a byte, lowest first, with the top bit set while more follow: 300 becomes AC 02.
    void varint(std::uint64_t v) {
        while (v >= 0x80) {
            byte(static_cast<std::uint8_t>(v | 0x80));
            v >>= 7;
        }
        byte(static_cast<std::uint8_t>(v));
    }
    void svarint(std::int64_t v) { varint(zigzag(v)); }
    // Lowest byte first by shifting, so the bytes are the same whatever the machine's own byte
    // order.
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) byte(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    // The bit pattern is kept rather than a printed number, so a delta comes back exactly and the
    // replay runs on the same values.
    void f32(float f) {
        std::uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        u32(bits);
    }
    void f64(double d) {
        std::uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        u32(static_cast<std::uint32_t>(bits));
        u32(static_cast<std::uint32_t>(bits >> 32));
    }
    void text(std::string_view s) {
        varint(s.size());
        out_.append(s);
    }
    std::string& bytes() { return out_; }

private:
    std::string out_;
};

// Reads what Writer wrote from a view it does not own, so the bytes must outlive it. Running out
// of input throws from byte or text, so callers need no length checks of their own.
class Reader {
public:
    explicit Reader(std::string_view in) : in_(in) {}
    std::size_t left() const { return in_.size() - at_; }
    std::uint8_t byte() {
        if (at_ >= in_.size()) damaged("it ends in the middle");
        return static_cast<std::uint8_t>(in_[at_++]);
    }
    std::uint64_t varint() {
        std::uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            const std::uint8_t b = byte();
            // The tenth byte has room for bit 63 alone; a larger value, or a sign that more bytes
            // follow, would not fit 64 bits.
            if (shift == 63 && b > 1) break;
            v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
            if (!(b & 0x80)) return v;
        }
        damaged("a number is too long");
    }
    std::int64_t svarint() { return unzigzag(varint()); }
    // A count of things that take at least `each` bytes apiece, at most `most`.
    std::size_t count(std::size_t most, std::size_t each, const char* what) {
        const std::uint64_t n = varint();
        // Dividing what is left, rather than multiplying n, cannot overflow. With 100 bytes left
        // and 3 apiece, at most 33 are accepted, so a damaged count cannot make the caller reserve
        // more than the input could fill.
        if (n > most || n > left() / each) damaged(std::string("it claims too many ") + what);
        return static_cast<std::size_t>(n);
    }
    std::uint32_t u32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(byte()) << (8 * i);
        return v;
    }
    float f32() {
        const std::uint32_t bits = u32();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    double f64() {
        // The low half is read in a statement of its own, because C++ does not fix which operand
        // of | is evaluated first.
        const std::uint64_t lo = u32();
        const std::uint64_t bits = lo | (static_cast<std::uint64_t>(u32()) << 32);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    std::string text(std::size_t most, const char* what) {
        const std::uint64_t n = varint();
        // Both tests are made on the 64-bit length, before it is narrowed to size_t or used to cut
        // the view.
        if (n > most) damaged(std::string(what) + " is too long");
        if (n > left()) damaged("it ends in the middle");
        std::string s(in_.substr(at_, static_cast<std::size_t>(n)));
        at_ += static_cast<std::size_t>(n);
        return s;
    }
    [[noreturn]] static void damaged(const std::string& why) { throw ReplayError("the replay is damaged: " + why); }

private:
    std::string_view in_;
    std::size_t at_ = 0;
};

float finiteIn(float v, float lo, float hi, const char* what) {
    if (!std::isfinite(v) || v < lo || v > hi) Reader::damaged(std::string(what) + " is out of range");
    return v;
}

// A letter's place is its six-bit value; letterValue is the inverse, so the two must change
// together. The last two letters are those of URL-safe base64, which need no escaping in a link.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

int letterValue(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::int64_t Replay::frames() const {
    std::int64_t n = 0;
    for (const Span& s : spans) n += s.frames;
    return n;
}

// Real seconds played: suspended spans add nothing, and the replay's time scale is not applied.
double Replay::seconds() const {
    double t = 0;
    for (const Span& s : spans) {
        if (!s.suspended) t += static_cast<double>(s.delta) * static_cast<double>(s.frames);
    }
    return t;
}

// The order of the writes is the format itself: decode reads the same fields in the same order, so
// a change here needs the same change there and a new kFormat. The store must come in strictly
// rising key order and the presses in rising frame order, since decode refuses the former
// otherwise and the latter are written as gaps.
std::string encode(const Replay& r) {
    Writer w;
    w.byte(Replay::kFormat);
    w.u32(r.dataVersion);
    w.text(r.scene);
    w.svarint(r.mode);
    w.svarint(r.result);
    w.varint(r.store.size());
    for (const auto& [key, value] : r.store) {
        w.text(key);
        if (!value) {
            // The kind byte tells decode what follows: 0 an integer, 1 a text, 2 nothing, for a
            // key without a value.
            w.byte(2);
        } else if (const auto* i = std::get_if<std::int32_t>(&*value)) {
            w.byte(0);
            w.svarint(*i);
        } else {
            w.byte(1);
            w.text(std::get<std::string>(*value));
        }
    }
    w.u32(r.seed);
    w.f32(r.gravityX);
    w.f32(r.gravityY);
    w.f32(r.timeScale);
    w.f64(r.gameTime);

    // The distinct deltas once, then each span as its length and the index of its delta.
    std::vector<float> deltas;
    for (const Replay::Span& s : r.spans) {
        if (std::find(deltas.begin(), deltas.end(), s.delta) == deltas.end()) deltas.push_back(s.delta);
    }
    w.varint(deltas.size());
    for (float d : deltas) w.f32(d);
    w.varint(r.spans.size());
    for (const Replay::Span& s : r.spans) {
        const auto index =
            static_cast<std::uint64_t>(std::find(deltas.begin(), deltas.end(), s.delta) - deltas.begin());
        w.varint(static_cast<std::uint64_t>(s.frames));
        // The lowest bit carries the suspension and the rest the index: delta 3 in a suspended
        // span is written as 7.
        w.varint(index << 1 | (s.suspended ? 1 : 0));
    }

    // Each press as the frames since the last one and, unless it is the same, the pixel's step.
    w.varint(r.presses.size());
    // Starting at -1 gives a press on frame 0 a gap of 0; presses on frames 0 and 5 have gaps 0
    // and 4. As the last pixel starts at 0, 0, a first press there counts as the same.
    std::int64_t lastFrame = -1;
    std::int32_t lastX = 0, lastY = 0;
    for (const Replay::Press& p : r.presses) {
        const bool same = p.x == lastX && p.y == lastY;
        w.varint(static_cast<std::uint64_t>(p.frame - lastFrame - 1) << 1 | (same ? 1 : 0));
        if (!same) {
            w.svarint(static_cast<std::int64_t>(p.x) - lastX);
            w.svarint(static_cast<std::int64_t>(p.y) - lastY);
        }
        lastFrame = p.frame;
        lastX = p.x;
        lastY = p.y;
    }
    // Written last, over everything from the format byte on; decode splits off these four bytes
    // before it checks the rest.
    w.u32(replayChecksum(w.bytes()));
    return std::move(w.bytes());
}

Replay decode(std::string_view bytes) {
    if (bytes.size() > ReplayLimits::kMaxBytes) {
        throw ReplayError("the replay is too large (" + std::to_string(bytes.size()) + " bytes; at most " +
                          std::to_string(ReplayLimits::kMaxBytes) + ")");
    }
    // The format byte and the four of the checksum are the least there can be, so the substr and
    // body[0] below stay in range.
    if (bytes.size() < 5) throw ReplayError("the replay is cut short (" + std::to_string(bytes.size()) + " bytes)");
    const std::string_view body = bytes.substr(0, bytes.size() - 4);
    Reader tail(bytes.substr(bytes.size() - 4));
    const bool checks = tail.u32() == replayChecksum(body);
    const auto format = static_cast<std::uint8_t>(body[0]);
    // A newer game's replay says so, whatever its check: its layout may differ from here on.
    if (format > Replay::kFormat && checks) {
        throw ReplayError("the replay comes from a newer version of the game (format " + std::to_string(format) +
                          "; this one reads " + std::to_string(Replay::kFormat) + ")");
    }
    if (!checks) throw ReplayError("the replay is damaged or incomplete: its check does not match");
    if (format != Replay::kFormat) Reader::damaged("format " + std::to_string(format) + " is not one");

    Reader in(body.substr(1));
    Replay r;
    r.dataVersion = in.u32();
    r.scene = in.text(ReplayLimits::kMaxSceneName, "the scene name");
    if (r.scene.empty()) Reader::damaged("it names no scene");
    // svarint returns 64 bits, so the range is checked before the value is narrowed.
    auto int32 = [&in](const char* what) {
        const std::int64_t v = in.svarint();
        if (v < INT32_MIN || v > INT32_MAX) Reader::damaged(std::string(what) + " is out of range");
        return static_cast<std::int32_t>(v);
    };
    r.mode = int32("the mode");
    r.result = int32("the result");
    // An entry takes at least three bytes: the key's length, one letter of the key, and the kind.
    const std::size_t values = in.count(ReplayLimits::kMaxStoreValues, 3, "store values");
    r.store.reserve(values);
    for (std::size_t i = 0; i < values; ++i) {
        std::string key = in.text(ReplayLimits::kMaxKeyBytes, "a store key");
        if (key.empty()) Reader::damaged("a store key is empty");
        // Strictly rising, so a key that appears twice is refused as well.
        if (!r.store.empty() && !(r.store.back().first < key)) Reader::damaged("its store keys are out of order");
        const std::uint8_t kind = in.byte();
        if (kind == 0) {
            r.store.emplace_back(std::move(key), int32("a store value"));
        } else if (kind == 1) {
            r.store.emplace_back(std::move(key), in.text(ReplayLimits::kMaxTextBytes, "a store text"));
        } else if (kind == 2) {
            r.store.emplace_back(std::move(key), std::nullopt);
        } else {
            Reader::damaged("a store value has an unknown type");
        }
    }
    r.seed = in.u32();
    r.gravityX = finiteIn(in.f32(), -1e4f, 1e4f, "the gravity");
    r.gravityY = finiteIn(in.f32(), -1e4f, 1e4f, "the gravity");
    r.timeScale = finiteIn(in.f32(), 0, 1e3f, "the time scale");
    r.gameTime = in.f64();
    if (!std::isfinite(r.gameTime) || r.gameTime < 0 || r.gameTime > 1e12)
        Reader::damaged("the game time is out of range");

    std::vector<float> deltas(in.count(kMaxDeltas, 4, "frame deltas"));
    if (deltas.empty()) Reader::damaged("it has no frames");
    for (float& d : deltas) d = finiteIn(in.f32(), 0, kMaxDelta, "a frame delta");
    // A span takes at least two bytes, one for its length and one for its delta's index.
    const std::size_t spans = in.count(ReplayLimits::kMaxFrames, 2, "spans of frames");
    if (spans == 0) Reader::damaged("it has no frames");
    r.spans.reserve(spans);
    std::int64_t frames = 0;
    for (std::size_t i = 0; i < spans; ++i) {
        const std::uint64_t n = in.varint();
        const std::uint64_t which = in.varint();
        // n is held against the frames still allowed, so the sum stays within kMaxFrames and
        // cannot overflow. Empty spans are refused too, because ReplayCursor would still play a
        // frame from one.
        if (n == 0 || n > static_cast<std::uint64_t>(ReplayLimits::kMaxFrames - frames))
            Reader::damaged("it has too many frames");
        if ((which >> 1) >= deltas.size()) Reader::damaged("a span names a frame delta it does not have");
        r.spans.push_back({static_cast<std::int64_t>(n), deltas[which >> 1], (which & 1) != 0});
        frames += static_cast<std::int64_t>(n);
    }

    // A frame has at most one press, so there cannot be more presses than frames; a press at the
    // pixel of the last one may take a single byte.
    const std::size_t presses = in.count(static_cast<std::size_t>(frames), 1, "presses");
    r.presses.reserve(presses);
    std::int64_t lastFrame = -1;
    std::int64_t x = 0, y = 0;
    for (std::size_t i = 0; i < presses; ++i) {
        const std::uint64_t head = in.varint();
        const std::uint64_t gap = head >> 1;
        // With 10 frames and the last press on frame 7, two frames remain: gaps 0 and 1 give
        // frames 8 and 9, and 2 is refused.
        if (gap >= static_cast<std::uint64_t>(frames - lastFrame - 1))
            Reader::damaged("a press lies beyond its frames");
        if (!(head & 1)) {
            // Each step is checked before it is taken: a hostile one could leave 64 bits.
            auto step = [&in](std::int64_t& at) {
                const std::int64_t d = in.svarint();
                // d is bounded first, so the sums after it cannot overflow. The bound is twice
                // kMaxPixel because a step may cross from one edge of the range to the other.
                if (d < -2 * kMaxPixel || d > 2 * kMaxPixel || at + d < -kMaxPixel || at + d > kMaxPixel)
                    Reader::damaged("a press lies far off the screen");
                at += d;
            };
            step(x);
            step(y);
        }
        // The inverse of the gap in encode: after a press on frame 0, a gap of 4 gives frame 5.
        lastFrame += static_cast<std::int64_t>(gap) + 1;
        r.presses.push_back({lastFrame, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)});
    }
    if (in.left() != 0) Reader::damaged("it has bytes after its end");
    return r;
}

std::string toCode(const Replay& replay) {
    const std::string bytes = encode(replay);
    std::string out;
    // Rounded up to whole letters: 4 bytes are 32 bits, which take 6 letters.
    out.reserve((bytes.size() * 4 + 2) / 3);
    std::uint32_t acc = 0;
    int bits = 0;
    for (char c : bytes) {
        // Bits already written run off the top of acc without harm, as only the lowest `bits` of
        // it are still to come, never more than 12.
        acc = (acc << 8) | static_cast<std::uint8_t>(c);
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out.push_back(kAlphabet[(acc >> bits) & 63]);
        }
    }
    // The last letter is filled up with zero bits on the right; no padding letters follow, so
    // fromCode works from the length alone.
    if (bits > 0) out.push_back(kAlphabet[(acc << (6 - bits)) & 63]);
    return out;
}

Replay fromCode(std::string_view code) {
    while (!code.empty() && isSpace(code.front())) code.remove_prefix(1);
    while (!code.empty() && isSpace(code.back())) code.remove_suffix(1);
    if (code.empty()) throw ReplayError("the replay code is empty");
    // The length toCode gives for kMaxBytes bytes, so a code that is too long is refused before it
    // is unpacked.
    constexpr std::size_t kMaxLetters = (ReplayLimits::kMaxBytes * 4 + 2) / 3;
    if (code.size() > kMaxLetters) {
        throw ReplayError("the replay code is too long (" + std::to_string(code.size()) + " letters; at most " +
                          std::to_string(kMaxLetters) + ")");
    }
    std::string bytes;
    bytes.reserve(code.size() * 3 / 4);
    std::uint32_t acc = 0;
    int bits = 0;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const int v = letterValue(code[i]);
        if (v < 0) {
            // Counted from 1, after the spaces at the front have been taken off.
            throw ReplayError("not a replay code: letter " + std::to_string(i + 1) + " ('" +
                              withControlsEscaped(std::string(1, code[i])) + "') is not one of a code's");
        }
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<char>((acc >> bits) & 0xFF));
        }
    }
    // Whole bytes leave 0, 2 or 4 bits over. Six mean a lone letter at the end, as in a code of 5
    // letters: 30 bits make 3 bytes and leave 6.
    if (bits >= 6) throw ReplayError("the replay code is damaged or incomplete: it has a letter too many or too few");
    return decode(bytes);
}

// The press goes to the frame added last, so frame() has to come before it; Recorder calls them in
// that order.
void ReplayTape::press(Vec2 pixel) {
    const Vec2 p = replayPixel(pixel);
    presses_.push_back({frames_ - 1, static_cast<std::int32_t>(p.x), static_cast<std::int32_t>(p.y)});
}

// Gives out one frame, as a span of length 1, and its press if it has one. It must not be called
// once the cursor is done, as it reads the span without a check. Presses are matched in order, so
// their frames have to rise.
Replay::Span ReplayCursor::next(std::optional<Vec2>& press) {
    const Replay::Span& s = replay_->spans[span_];
    press.reset();
    const auto& presses = replay_->presses;
    if (press_ < presses.size() && presses[press_].frame == frame_) {
        press = Vec2{static_cast<float>(presses[press_].x), static_cast<float>(presses[press_].y)};
        ++press_;
    }
    ++frame_;
    // After the last frame of a span the cursor moves to the next: a span of 3 is given out three
    // times before span_ goes up.
    if (++inSpan_ >= s.frames) {
        ++span_;
        inSpan_ = 0;
    }
    return {1, s.delta, s.suspended};
}

// Brings a press to the whole pixels a replay can hold: 12.5 becomes 13, infinity or NaN becomes
// 0, and anything beyond kMaxPixel is pulled back to it, the same limit decode enforces.
Vec2 replayPixel(Vec2 at) {
    auto whole = [](float v) {
        if (!std::isfinite(v)) return 0.0f;
        return std::clamp(std::round(v), static_cast<float>(-kMaxPixel), static_cast<float>(kMaxPixel));
    };
    return {whole(at.x), whole(at.y)};
}

}  // namespace engine
