/*
 * Runs one loaded movie. Load parses it and builds a Library and root Clip. Tick turns elapsed
 * milliseconds into Steps, each advancing the root, running init actions and queued events through
 * host_, then deleting clips released meanwhile. Rendering records the display tree as a flat
 * DrawOp list with mask brackets, each shape keyed by a hash of its place in the tree.
 * RenderChanges diffs that list against the last one shown to find rectangles needing redraw, and
 * Replay draws ops into a surface. Clips are freed through Release, which holds them in retired_
 * so unload handlers see whole trees.
 */
#include "player/core/player.h"

#include "player/core/scripting.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace player {

// host_ is the scripting object. While host_ is null, Release deletes clips at once and RunQueued
// drops events.
Player::Player() : scripting_(std::make_unique<Scripting>(*this)) { host_ = scripting_.get(); }

Player::~Player() {
    Unload();  // clips count themselves out of this player and its scripts
}

// dropping_ is set while the root and retired clips go, so each clip released meanwhile is deleted
// at once instead of being retired again. Scripting hears MovieGone, and library and movie are
// freed, only after all clips are gone.
void Player::Unload() {
    queue_.clear();
    dropping_ = true;
    root_.reset();
    rootPlacement_ = DisplayObject{};
    active_ = ButtonRef{};
    activeState_ = ButtonState::Idle;
    mouseDown_ = false;
    retired_.clear();
    dropping_ = false;
    if (scripting_) scripting_->MovieGone();
    library_.reset();
    movie_.reset();
    accumulator_ = 0;
    clockMs_ = 0;
    initDone_.clear();
    localBounds_.clear();
    shown_.ops.clear();
    shown_.movie = nullptr;
}

// The deleter sends each clip through Release instead of deleting it directly.
std::shared_ptr<Clip> Player::NewClip(const swf::Timeline& timeline, std::uint16_t characterId, Clip* parent, int nesting) {
    return std::shared_ptr<Clip>(new Clip(*this, timeline, characterId, parent, nesting), [](Clip* c) { c->player_.Release(c); });
}

void Player::Release(Clip* clip) {
    if (dropping_ || !host_) {
        delete clip;
        return;
    }
    retired_.emplace_back(clip);
}

void Player::ClipDestroyed(Clip& clip) {
    if (scripting_) scripting_->Forget(clip);
}

// Each retired clip's tree is gathered parents first, up to kMaxClips entries. All of them are
// marked unloaded before any handler runs, so a clip reached again is skipped. Handler calls share
// one budget per flush. Clips released by handlers land in retired_ and are taken by the next
// loop. done is cleared with dropping_ set, so clips released while it is destroyed are deleted at
// once.
void Player::FlushRemoved() {
    // Each removed sprite and everything under it hears its unload, parents first; a
    // handler may remove more. They all stay whole until the last handler has run.
    std::vector<std::unique_ptr<Clip>> done;
    std::size_t budget = kMaxClips;
    while (!retired_.empty()) {
        std::vector<std::unique_ptr<Clip>> batch;
        batch.swap(retired_);
        for (auto& c : batch) {
            if (!c->unloaded_) {
                std::vector<Clip*> tree{c.get()};
                for (std::size_t i = 0; i < tree.size() && tree.size() < kMaxClips; ++i)
                    for (auto& [depth, obj] : tree[i]->list_) {
                        if (obj.clip && !obj.clip->unloaded_) tree.push_back(obj.clip.get());
                        for (auto& part : obj.parts)
                            if (part.clip && !part.clip->unloaded_) tree.push_back(part.clip.get());
                    }
                for (Clip* t : tree) t->unloaded_ = true;
                for (Clip* t : tree)
                    if (host_ && budget > 0) {
                        --budget;
                        host_->ClipUnloading(*t);
                    }
            }
            done.push_back(std::move(c));
        }
    }
    dropping_ = true;
    done.clear();
    dropping_ = false;
}

bool Player::LoadFile(const std::filesystem::path& path) {
    // read by the reader itself, which inflates a compressed file as it reads it
    return Load([&path] { return swf::ParseFile(path); });
}

bool Player::LoadBytes(std::span<const std::uint8_t> data) {
    return Load([data] { return swf::Parse(data); });
}

// Warnings and the parse error are kept even when no movie comes back. The library exists before
// scripting hears of the movie, and the root is made after both. Any exception unloads again and
// reports TooLarge with its message.
bool Player::Load(const std::function<swf::ParseResult()>& parse) {
    Unload();
    loadError_.reset();
    warnings_.clear();
    try {
        swf::ParseResult r = parse();
        loadError_ = r.error;
        warnings_ = std::move(r.warnings);
        if (!r.movie) return false;
        movie_ = r.movie;
        library_ = std::make_unique<Library>(movie_);
        initDone_.assign(movie_->initActions.size(), false);
        scripting_->MovieLoaded(movie_->header.version);
        // The root is made with make_shared, not NewClip, so its destruction does not pass through
        // Release.
        root_ = std::make_shared<Clip>(*this, movie_->root, 0, nullptr, 0);
        root_->ShowFirstFrame();
        root_->fresh_ = false;
        RunQueued();
        FlushRemoved();
        return true;
    } catch (const std::exception& e) {
        Unload();
        loadError_ = swf::Diagnostic{swf::ErrorCode::TooLarge, -1, e.what()};
        return false;
    }
}

void Player::Play() {
    if (!root_) return;
    // Play on a stopped root at its last frame starts it again from the beginning.
    if (!root_->playing_ && root_->current_ + 1 >= root_->FrameCount()) root_->restart_ = true;
    root_->Play();
}

void Player::Stop() {
    if (root_) root_->Stop();
}

bool Player::IsPlaying() const { return root_ && root_->IsPlaying(); }

// Actions queued by the jump run at once, and removed clips are flushed.
void Player::GotoFrame(std::uint32_t frame) {
    if (!root_) return;
    root_->GotoFrame(frame);
    RunQueued();
    FlushRemoved();
}

std::uint32_t Player::CurrentFrame() const { return root_ ? root_->CurrentFrame() : 0; }

std::uint32_t Player::FrameCount() const { return root_ ? root_->FrameCount() : 0; }

double Player::FrameRate() const {
    double r = movie_ ? movie_->header.frameRate : 12.0;
    // NaN and non-positive rates give 12, and rates between 0 and 1 give 1, so 0.5 plays at 1
    // frame per second.
    if (!(r >= 1.0)) r = r > 0.0 ? 1.0 : 12.0;  // 0 means "as fast as it can": a usual rate here
    return std::min(r, 120.0);
}

std::uint32_t Player::FrameIntervalMs() const {
    // At 24 frames per second, 1000 / 24 = 41.67 rounds to 42.
    return static_cast<std::uint32_t>(std::lround(1000.0 / FrameRate()));
}

// At 12 frames per second the interval is 83.33 ms, so Tick(200) steps twice and keeps 33.33. At
// most maxFramesPerTick_ steps run per call. A remainder still above one interval is cut modulo
// the interval, so a long stall does not cause a later burst.
std::uint32_t Player::Tick(std::uint32_t ms) {
    if (!root_) return 0;
    const double interval = 1000.0 / FrameRate();
    accumulator_ += ms;
    clockMs_ += ms;
    std::uint32_t steps = 0;
    while (accumulator_ >= interval && steps < maxFramesPerTick_) {
        accumulator_ -= interval;
        Step();
        ++steps;
        // A script may have unloaded the movie during the step.
        if (!root_) break;
    }
    if (accumulator_ >= interval) accumulator_ = std::fmod(accumulator_, interval);
    return steps;
}

void Player::Step() {
    root_->Advance();
    // init actions of the frame just entered come before its frame actions
    if (host_) {
        // Each init action runs once, on the first step where the root's frame has reached its
        // frame; initDone_ records which have run.
        for (std::size_t i = 0; i < movie_->initActions.size(); ++i)
            if (!initDone_[i] && movie_->initActions[i].frame <= root_->CurrentFrame()) {
                initDone_[i] = true;
                host_->RunInitActions(movie_->initActions[i].spriteId, movie_->initActions[i].actions);
            }
    }
    RunQueued(true);
    if (host_ && root_) host_->StepDone();
    FlushRemoved();
}

// Without a host nothing can run, so queued events are dropped.
void Player::RunQueued(bool step) {
    if (!host_) {
        queue_.clear();
        return;
    }
    // handlers may queue more (a goto inside a script); bounded so scripts cannot spin here.
    // Within a batch the placement events come first, then (once per step) the
    // enterFrame events, then the frame actions.
    // The bound counts handler runs, not batches: one script can queue thousands of gotos,
    // and each of those runs could queue as many again.
    std::size_t budget = kMaxQueuedRuns;
    // enterFrame makes the loop run once even with an empty queue, so every step delivers
    // enterFrame.
    bool enterFrame = step;
    while ((!queue_.empty() || enterFrame) && budget > 0) {
        std::vector<Pending> batch;
        batch.swap(queue_);
        for (const Pending& p : batch) {
            auto clip = p.clip.lock();
            if (clip && host_ && p.placed) host_->ClipPlaced(*clip, *p.placed);
        }
        if (enterFrame && host_) host_->EnterFrame();
        enterFrame = false;
        for (const Pending& p : batch) {
            if (p.placed) continue;
            auto clip = p.clip.lock();
            if (!clip || !host_) continue;
            if (budget == 0) break;
            --budget;
            // An out-of-range frame is skipped but still charged. A run that returns true costs
            // kRunawayCost in all.
            if (p.frame < clip->timeline_.frames.size() &&
                host_->RunFrameActions(*clip, p.frame, clip->timeline_.frames[p.frame].actions))
                budget -= std::min(budget, kRunawayCost - 1);
        }
    }
    // Whatever is left once the budget runs out is dropped.
    queue_.clear();
}

raster::Color Player::BackgroundColor() const {
    if (movie_ && movie_->background) return ToRaster(*movie_->background);
    return {255, 255, 255, 255};
}

swf::Rect Player::Stage() const {
    if (movie_) {
        swf::Rect r = movie_->header.frameSize;
        if (r.xmax > r.xmin && r.ymax > r.ymin) return r;
    }
    // A missing or empty frame size falls back to a stage of 550 by 400 at 20 units per pixel.
    return {0, 550 * 20, 0, 400 * 20};
}

raster::Frame Player::Render(int width, int height) {
    raster::Frame f;
    Render(f, width, height);
    return f;
}

namespace {

// Yields the DisplayObject of each map entry, so RecordRange can walk display lists and button
// parts with one template.
struct Values {
    std::map<std::uint16_t, DisplayObject>::const_iterator it;
    const DisplayObject& operator*() const { return it->second; }
    Values& operator++() {
        ++it;
        return *this;
    }
    bool operator!=(const Values& o) const { return it != o.it; }
};

// Order matters: Mix(a, b) and Mix(b, a) differ, so a key depends on the whole path from the root.
std::uint64_t Mix(std::uint64_t h, std::uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h * 0xFF51AFD7ED558CCDull;
}

// Exact float comparison: any change at all counts as a change.
bool SameMatrix(const raster::Matrix& a, const raster::Matrix& b) {
    return a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d && a.tx == b.tx && a.ty == b.ty;
}

bool SameCx(const raster::ColorTransform& a, const raster::ColorTransform& b) {
    for (int i = 0; i < 4; ++i)
        if (a.mult[i] != b.mult[i] || a.add[i] != b.add[i]) return false;
    return true;
}

// Edges are half-open, so rectangles that only touch do not meet.
bool Meets(const PixelRect& a, const PixelRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

PixelRect Union(const PixelRect& a, const PixelRect& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

long long Overlap(const PixelRect& a, const PixelRect& b) {
    PixelRect i{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    return i.Area();
}

// Pixels a union would draw that neither rectangle needs.
long long Waste(const PixelRect& a, const PixelRect& b) {
    // For a = (0,0)-(10,10) and b = (5,0)-(15,10), the union is 150, covered is 100 + 100 - 50, so
    // the waste is 0.
    return Union(a, b).Area() - (a.Area() + b.Area() - Overlap(a, b));
}

void Grow(raster::Bounds& b, raster::Point p, bool& any) {
    if (!any) {
        b = {p.x, p.y, p.x, p.y};
        any = true;
        return;
    }
    b.minX = std::min(b.minX, p.x);
    b.minY = std::min(b.minY, p.y);
    b.maxX = std::max(b.maxX, p.x);
    b.maxY = std::max(b.maxY, p.y);
}

// How far a stroke of this width may reach past its path: miter joins up to the miter
// limit, square caps by the half width's diagonal.
float StrokeReach(const raster::Stroke& s) { return s.width * 0.5f * std::max(s.miterLimit, 1.5f); }

// The reach of the widest stroke pads the whole box. A shape with no points gives the inverted box
// {1,1,0,0}, which ToPixels treats as empty.
raster::Bounds ShapeBounds(const raster::Shape& shape) {
    raster::Bounds b;
    bool any = false;
    float reach = 0;
    for (const raster::Stroke& s : shape.strokes) reach = std::max(reach, StrokeReach(s));
    for (const raster::Layer& layer : shape.layers)
        for (const auto* paths : {&layer.fills, &layer.strokes})
            for (const raster::Path& path : *paths)
                for (const raster::Contour& c : path.contours) {
                    Grow(b, c.start, any);
                    for (const raster::Segment& seg : c.segs) {
                        Grow(b, seg.p, any);
                        if (seg.curve) Grow(b, seg.c, any);  // a curve stays inside its control points
                    }
                }
    if (!any) return {1, 1, 0, 0};  // nothing to draw
    return {b.minX - reach, b.minY - reach, b.maxX + reach, b.maxY + reach};
}

// Pixels of a shape-space box under m, with room for anti-aliasing and strokes drawn
// wider than they are (at least one pixel).
PixelRect ToPixels(const raster::Bounds& b, const raster::Matrix& m, int width, int height) {
    if (b.maxX < b.minX || b.maxY < b.minY) return {};
    const raster::Point pts[4] = {m.Apply({b.minX, b.minY}), m.Apply({b.maxX, b.minY}), m.Apply({b.minX, b.maxY}),
                                  m.Apply({b.maxX, b.maxY})};
    float x0 = pts[0].x, x1 = pts[0].x, y0 = pts[0].y, y1 = pts[0].y;
    for (const auto& p : pts) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    if (!(x0 <= x1 && y0 <= y1)) return {0, 0, width, height};  // not finite: take it all
    const float pad = 3;
    auto clampTo = [](float v, int hi) { return static_cast<int>(std::clamp(v, 0.0f, static_cast<float>(hi))); };
    PixelRect r{clampTo(std::floor(x0 - pad), width), clampTo(std::floor(y0 - pad), height), clampTo(std::ceil(x1 + pad), width),
                clampTo(std::ceil(y1 + pad), height)};
    return r.Empty() ? PixelRect{} : r;
}

}  // namespace

// Compares everything that affects the pixels drawn; key and bounds are left out.
bool Player::DrawOp::SameState(const DrawOp& o) const {
    return kind == o.kind && mask == o.mask && def == o.def && ratio == o.ratio && maskKey == o.maskKey &&
           SameMatrix(m, o.m) && SameCx(cx, o.cx);
}

raster::Matrix Player::ViewMatrix(int width, int height) const {
    swf::Rect st = Stage();
    return raster::StageMatrix(scale_, static_cast<float>(st.xmin), static_cast<float>(st.ymin),
                               static_cast<float>(st.xmax - st.xmin), static_cast<float>(st.ymax - st.ymin), width, height);
}

// Clearing shown_.pixels makes RenderChanges treat the frame as new and redraw it whole.
void Player::Render(raster::Frame& frame, int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    frame.width = width;
    frame.height = height;
    frame.pixels.resize(static_cast<std::size_t>(width) * height);
    shown_.pixels = nullptr;  // drawn whole below
    RenderChanges(frame, width, height);
}

// The frame is redrawn whole when the buffer, its size, the scale, the background or the movie
// differ from what was last shown, or when Diff asks for it. Otherwise only the changed rectangles
// are replayed. The recorded ops are swapped into shown_, so the next call diffs against them and
// ops_ reuses the old storage.
const std::vector<PixelRect>& Player::RenderChanges(raster::Frame& frame, int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    changed_.clear();
    bool whole = frame.pixels.data() != shown_.pixels || frame.width != width || frame.height != height ||
                 shown_.width != width || shown_.height != height || frame.pixels.size() != static_cast<std::size_t>(width) * height ||
                 shown_.scale != scale_ || !(shown_.background == BackgroundColor()) || shown_.movie != movie_.get();
    if (whole) {
        frame.width = width;
        frame.height = height;
        frame.pixels.resize(static_cast<std::size_t>(width) * height);
    }
    ops_.clear();
    if (root_ && rootPlacement_.visible) Record(ops_, ViewMatrix(width, height), width, height);
    if (!whole) Diff(shown_.ops, ops_, changed_, whole);
    if (whole) {
        changed_.assign(1, PixelRect{0, 0, width, height});
        if (width == 0 || height == 0) changed_.clear();
    }
    for (const PixelRect& r : changed_) {
        if (whole) {
            Replay(ops_, frame.View(), 0, 0, nullptr);
            break;
        }
        // The sub-surface starts at the rectangle's top-left pixel but keeps the frame's row
        // stride. Drawing shifts by -left, -top so that shapes land in frame coordinates.
        raster::Surface sub{reinterpret_cast<std::uint8_t*>(frame.pixels.data() + static_cast<std::size_t>(r.top) * width + r.left),
                            r.right - r.left, r.bottom - r.top, width * 4};
        Replay(ops_, sub, static_cast<float>(-r.left), static_cast<float>(-r.top), &r);
    }
    shown_.pixels = frame.pixels.data();
    shown_.width = width;
    shown_.height = height;
    shown_.scale = scale_;
    shown_.background = BackgroundColor();
    shown_.movie = movie_.get();
    shown_.ops.swap(ops_);
    return changed_;
}

// Shape ops are matched by key in a sorted merge: keys only before or only after add their old or
// new bounds, and a matched pair adds both when its state differs. A duplicate key on either side
// asks for a whole redraw.
void Player::Diff(const std::vector<DrawOp>& before, const std::vector<DrawOp>& after, std::vector<PixelRect>& out,
                  bool& whole) {
    auto index = [](const std::vector<DrawOp>& ops, std::vector<std::pair<std::uint64_t, std::uint32_t>>& keys) {
        keys.clear();
        for (std::size_t i = 0; i < ops.size(); ++i)
            if (ops[i].kind == DrawOp::Kind::Shape) keys.emplace_back(ops[i].key, static_cast<std::uint32_t>(i));
        std::sort(keys.begin(), keys.end());
        // two shapes on one path cannot be told apart: draw it all
        return std::adjacent_find(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first == b.first; }) ==
               keys.end();
    };
    if (!index(before, keysBefore_) || !index(after, keysAfter_)) {
        whole = true;
        return;
    }
    std::vector<PixelRect>& rects = out;
    auto add = [&rects](const PixelRect& r) {
        if (!r.Empty()) rects.push_back(r);
    };
    std::size_t i = 0, j = 0;
    while (i < keysBefore_.size() || j < keysAfter_.size()) {
        if (j == keysAfter_.size() || (i < keysBefore_.size() && keysBefore_[i].first < keysAfter_[j].first)) {
            add(before[keysBefore_[i++].second].bounds);  // gone
        } else if (i == keysBefore_.size() || keysAfter_[j].first < keysBefore_[i].first) {
            add(after[keysAfter_[j++].second].bounds);  // new
        } else {
            const DrawOp& a = before[keysBefore_[i++].second];
            const DrawOp& b = after[keysAfter_[j++].second];
            if (!a.SameState(b)) {
                add(a.bounds);
                add(b.bounds);
            }
        }
    }
    // A few rectangles: each one costs a walk over the picture's shapes.
    constexpr std::size_t kMaxRects = 6;
    bool merged = true;
    while (merged && rects.size() > 1) {
        merged = false;
        std::size_t bi = 0, bj = 0;
        long long best = -1;
        for (std::size_t a = 0; a < rects.size(); ++a)
            for (std::size_t b = a + 1; b < rects.size(); ++b) {
                const long long w = Waste(rects[a], rects[b]);
                if (best < 0 || w < best) {
                    best = w;
                    bi = a;
                    bj = b;
                }
            }
        // The pair with the least waste is merged when the waste is at most a quarter of their
        // areas plus 4096 pixels, or while rectangles exceed kMaxRects. Two far-apart 100 by 100
        // rectangles give 20000 / 4 + 4096 = 9096.
        const long long cheap = (rects[bi].Area() + rects[bj].Area()) / 4 + 4096;
        if (best <= cheap || rects.size() > kMaxRects) {
            rects[bi] = Union(rects[bi], rects[bj]);
            rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(bj));
            merged = true;
        }
    }
}

// Draws the whole picture at (x, y) in a caller's surface, sized viewW by viewH and clipped to the
// target. The translation moves the clipped-off part out of view. No diff is made and shown_ is
// left as it was.
void Player::PaintTo(raster::Surface target, int x, int y, int viewW, int viewH) {
    if (!target.bits || viewW <= 0 || viewH <= 0) return;
    int x0 = std::max(x, 0), y0 = std::max(y, 0);
    int x1 = std::min(target.width, x + viewW), y1 = std::min(target.height, y + viewH);
    if (x0 >= x1 || y0 >= y1) return;
    raster::Surface sub{target.bits + static_cast<std::ptrdiff_t>(y0) * target.stride + static_cast<std::ptrdiff_t>(x0) * 4,
                        x1 - x0, y1 - y0, target.stride};
    std::vector<DrawOp> ops;
    if (root_ && rootPlacement_.visible)
        Record(ops, raster::Matrix::Translate(static_cast<float>(x - x0), static_cast<float>(y - y0)) * ViewMatrix(viewW, viewH),
               sub.width, sub.height);
    Replay(ops, sub, 0, 0, nullptr);
}

void Player::Record(std::vector<DrawOp>& ops, const raster::Matrix& view, int width, int height) {
    Walk w{&ops, width, height, 0, {}};
    const auto& list = root_->DisplayList();
    // The root's own placement applies inside the view transform.
    const raster::Matrix m = view * ToRaster(rootPlacement_.matrix);
    const raster::ColorTransform cx = ToRaster(rootPlacement_.cxform);
    RecordRange(w, Values{list.begin()}, Values{list.end()}, m, cx, 0, 0);
}

// clipEnds stacks the clip depths of active masks. A mask covers later objects up to its clip
// depth and is popped once an object lies deeper. Masks are recorded even when invisible. Each key
// mixes the parent path with the depth in the high bits and the object's position in the low bits.
template <class It>
void Player::RecordRange(Walk& w, It begin, It end, const raster::Matrix& m, const raster::ColorTransform& cx, int nesting,
                         std::uint64_t path) {
    std::vector<std::uint16_t> clipEnds;
    auto pop = [&] {
        w.ops->push_back(DrawOp::Of(DrawOp::Kind::PopMask));
        w.masks.pop_back();
        clipEnds.pop_back();
    };
    std::uint64_t part = 0;
    for (It it = begin; it != end; ++it, ++part) {
        const DisplayObject& obj = *it;
        while (!clipEnds.empty() && obj.depth > clipEnds.back()) pop();
        if (!obj.visible && !obj.clipDepth) continue;
        // a button's parts may share a depth; their order tells them apart
        const std::uint64_t key = Mix(path, (static_cast<std::uint64_t>(obj.depth) << 32) | part);
        raster::Matrix om = m * ToRaster(obj.matrix);
        raster::ColorTransform oc = cx * ToRaster(obj.cxform);
        if (obj.clipDepth) {
            if (w.masking > 0) continue;  // masks inside mask content are left out
            w.ops->push_back(DrawOp::Of(DrawOp::Kind::BeginMask));
            ++w.masking;
            RecordObject(w, obj, om, oc, nesting, key);
            --w.masking;
            w.ops->push_back(DrawOp::Of(DrawOp::Kind::EndMask));
            w.masks.push_back(key);
            clipEnds.push_back(obj.clipDepth);
            continue;
        }
        RecordObject(w, obj, om, oc, nesting, key);
    }
    while (!clipEnds.empty()) pop();
}

// Objects nested past kMaxNesting are skipped. Transparent objects are skipped too, except inside
// mask content, where alpha does not change coverage. maskKey mixes every active mask's key, so a
// shape that moves under another mask counts as changed. Sprites recurse with the object's key as
// their path.
void Player::RecordObject(Walk& w, const DisplayObject& obj, const raster::Matrix& m, const raster::ColorTransform& cx,
                          int nesting, std::uint64_t key) {
    if (!obj.def || nesting > kMaxNesting) return;
    if (cx.mult[3] <= 0.0f && cx.add[3] <= 0.0f && w.masking == 0) return;  // fully transparent
    if (std::holds_alternative<ShapeDef>(*obj.def) || std::holds_alternative<MorphDef>(*obj.def) ||
        std::holds_alternative<TextDef>(*obj.def)) {
        DrawOp op;
        op.mask = w.masking > 0;
        op.def = obj.def;
        op.ratio = std::holds_alternative<MorphDef>(*obj.def) ? obj.ratio : 0;
        op.key = key;
        std::uint64_t mk = 0;
        for (std::uint64_t k : w.masks) mk = Mix(mk, k);
        op.maskKey = mk;
        op.m = m;
        op.cx = cx;
        op.bounds = ToPixels(LocalBounds(op), m, w.width, w.height);
        w.ops->push_back(op);
    } else if (std::holds_alternative<SpriteDef>(*obj.def)) {
        if (obj.clip) {
            const auto& list = obj.clip->DisplayList();
            RecordRange(w, Values{list.begin()}, Values{list.end()}, m, cx, nesting + 1, key);
        }
    } else if (std::holds_alternative<ButtonDef>(*obj.def)) {
        // the state shown is part of the path: another state draws other characters
        RecordRange(w, obj.parts.begin(), obj.parts.end(), m, cx, nesting + 1, Mix(key, 0x100u + obj.buttonState));
    }
}

const raster::Shape* Player::ShapeOf(const DrawOp& op) const {
    if (auto* s = std::get_if<ShapeDef>(op.def)) return &library_->Geometry(*s);
    if (auto* mo = std::get_if<MorphDef>(op.def)) return &mo->At(op.ratio);
    if (auto* t = std::get_if<TextDef>(op.def)) return &t->shape;
    return nullptr;
}

// Cached per definition, ignoring ratio. For a morph the box covers both ends' points, which bound
// every ratio, so no geometry is built. Other kinds measure their built shape.
const raster::Bounds& Player::LocalBounds(const DrawOp& op) {
    auto it = localBounds_.find(op.def);
    if (it != localBounds_.end()) return it->second;
    raster::Bounds b{1, 1, 0, 0};
    if (auto* mo = std::get_if<MorphDef>(op.def); mo && mo->data) {
        // every ratio lies between the two ends, point by point
        bool any = false;
        float reach = 0;
        for (const auto* edges : {&mo->data->start, &mo->data->end})
            for (const raster::Edge& e : *edges) {
                Grow(b, e.p0, any);
                Grow(b, e.p1, any);
                if (e.curve) Grow(b, e.c, any);
            }
        for (const auto* strokes : {&mo->data->startStrokes, &mo->data->endStrokes})
            for (const raster::Stroke& s : *strokes) reach = std::max(reach, StrokeReach(s));
        if (any) b = {b.minX - reach, b.minY - reach, b.maxX + reach, b.maxY + reach};
        else b = {1, 1, 0, 0};
    } else if (const raster::Shape* shape = ShapeOf(op)) {
        b = ShapeBounds(*shape);
    }
    return localBounds_.emplace(op.def, b).first->second;
}

// The target is cleared to the background first. When clip is given, shapes whose bounds miss it
// are skipped, but mask ops always replay so the renderer's mask stack stays balanced. The shift
// applies after each op's own matrix.
void Player::Replay(const std::vector<DrawOp>& ops, raster::Surface target, float dx, float dy, const PixelRect* clip) {
    renderer_.Begin(target);
    renderer_.Clear(BackgroundColor());
    const bool moved = dx != 0 || dy != 0;
    const raster::Matrix shift = raster::Matrix::Translate(dx, dy);
    for (const DrawOp& op : ops) {
        switch (op.kind) {
        case DrawOp::Kind::BeginMask: renderer_.BeginMask(); break;
        case DrawOp::Kind::EndMask: renderer_.EndMask(); break;
        case DrawOp::Kind::PopMask: renderer_.PopMask(); break;
        case DrawOp::Kind::Shape:
            if (clip && !Meets(op.bounds, *clip)) break;
            if (const raster::Shape* shape = ShapeOf(op)) renderer_.DrawShape(*shape, moved ? shift * op.m : op.m, op.cx);
            break;
        }
    }
    renderer_.End();
}

}  // namespace player
