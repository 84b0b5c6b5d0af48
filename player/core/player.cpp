#include "player/core/player.h"

#include "player/core/scripting.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace player {

Player::Player() : scripting_(std::make_unique<Scripting>(*this)) { host_ = scripting_.get(); }

Player::~Player() {
    Unload();  // clips count themselves out of this player and its scripts
}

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
}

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
    if (!root_->playing_ && root_->current_ + 1 >= root_->FrameCount()) root_->restart_ = true;
    root_->Play();
}

void Player::Stop() {
    if (root_) root_->Stop();
}

bool Player::IsPlaying() const { return root_ && root_->IsPlaying(); }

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
    if (!(r >= 1.0)) r = r > 0.0 ? 1.0 : 12.0;  // 0 means "as fast as it can": a usual rate here
    return std::min(r, 120.0);
}

std::uint32_t Player::FrameIntervalMs() const {
    return static_cast<std::uint32_t>(std::lround(1000.0 / FrameRate()));
}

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
        if (!root_) break;
    }
    if (accumulator_ >= interval) accumulator_ = std::fmod(accumulator_, interval);
    return steps;
}

void Player::Step() {
    root_->Advance();
    // init actions of the frame just entered come before its frame actions
    if (host_) {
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

void Player::RunQueued(bool step) {
    if (!host_) {
        queue_.clear();
        return;
    }
    // handlers may queue more (a goto inside a script); bounded so scripts cannot spin here.
    // Within a batch the placement events come first, then (once per step) the
    // enterFrame events, then the frame actions.
    std::size_t budget = 10000;
    bool enterFrame = step;
    while ((!queue_.empty() || enterFrame) && budget-- > 0) {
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
            if (p.frame < clip->timeline_.frames.size())
                host_->RunFrameActions(*clip, p.frame, clip->timeline_.frames[p.frame].actions);
        }
    }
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
    return {0, 550 * 20, 0, 400 * 20};
}

raster::Frame Player::Render(int width, int height) {
    raster::Frame f;
    Render(f, width, height);
    return f;
}

void Player::Render(raster::Frame& frame, int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    frame.width = width;
    frame.height = height;
    frame.pixels.resize(static_cast<std::size_t>(width) * height);
    PaintTo(frame.View(), 0, 0, width, height);
}

void Player::PaintTo(raster::Surface target, int x, int y, int viewW, int viewH) {
    if (!target.bits || viewW <= 0 || viewH <= 0) return;
    int x0 = std::max(x, 0), y0 = std::max(y, 0);
    int x1 = std::min(target.width, x + viewW), y1 = std::min(target.height, y + viewH);
    if (x0 >= x1 || y0 >= y1) return;
    raster::Surface sub{target.bits + static_cast<std::ptrdiff_t>(y0) * target.stride + static_cast<std::ptrdiff_t>(x0) * 4,
                        x1 - x0, y1 - y0, target.stride};
    renderer_.Begin(sub);
    renderer_.Clear(BackgroundColor());
    if (!root_) {
        renderer_.End();
        return;
    }
    swf::Rect st = Stage();
    raster::Matrix m = raster::Matrix::Translate(static_cast<float>(x - x0), static_cast<float>(y - y0)) *
                       raster::StageMatrix(scale_, static_cast<float>(st.xmin), static_cast<float>(st.ymin),
                                           static_cast<float>(st.xmax - st.xmin), static_cast<float>(st.ymax - st.ymin),
                                           viewW, viewH);
    if (rootPlacement_.visible)
        RenderList(root_->DisplayList(), m * ToRaster(rootPlacement_.matrix), ToRaster(rootPlacement_.cxform), 0);
    renderer_.End();
}

template <class It>
void Player::RenderRange(It begin, It end, const raster::Matrix& m, const raster::ColorTransform& cx, int nesting) {
    std::vector<std::uint16_t> clipEnds;
    for (It it = begin; it != end; ++it) {
        const DisplayObject& obj = *it;
        while (!clipEnds.empty() && obj.depth > clipEnds.back()) {
            renderer_.PopMask();
            clipEnds.pop_back();
        }
        if (!obj.visible && !obj.clipDepth) continue;
        raster::Matrix om = m * ToRaster(obj.matrix);
        raster::ColorTransform oc = cx * ToRaster(obj.cxform);
        if (obj.clipDepth) {
            if (renderer_.DrawingMask()) continue;  // masks inside mask content are left out
            renderer_.BeginMask();
            RenderObject(obj, om, oc, nesting);
            renderer_.EndMask();
            clipEnds.push_back(obj.clipDepth);
            continue;
        }
        RenderObject(obj, om, oc, nesting);
    }
    while (!clipEnds.empty()) {
        renderer_.PopMask();
        clipEnds.pop_back();
    }
}

namespace {
struct Values {
    std::map<std::uint16_t, DisplayObject>::const_iterator it;
    const DisplayObject& operator*() const { return it->second; }
    Values& operator++() {
        ++it;
        return *this;
    }
    bool operator!=(const Values& o) const { return it != o.it; }
};
}  // namespace

void Player::RenderList(const std::map<std::uint16_t, DisplayObject>& list, const raster::Matrix& m,
                        const raster::ColorTransform& cx, int nesting) {
    RenderRange(Values{list.begin()}, Values{list.end()}, m, cx, nesting);
}

void Player::RenderParts(const std::vector<DisplayObject>& parts, const raster::Matrix& m, const raster::ColorTransform& cx,
                         int nesting) {
    RenderRange(parts.begin(), parts.end(), m, cx, nesting);
}

void Player::RenderObject(const DisplayObject& obj, const raster::Matrix& m, const raster::ColorTransform& cx, int nesting) {
    if (!obj.def || nesting > kMaxNesting) return;
    if (cx.mult[3] <= 0.0f && cx.add[3] <= 0.0f && !renderer_.DrawingMask()) return;  // fully transparent
    if (auto* s = std::get_if<ShapeDef>(obj.def)) {
        renderer_.DrawShape(library_->Geometry(*s), m, cx);
    } else if (auto* mo = std::get_if<MorphDef>(obj.def)) {
        renderer_.DrawShape(mo->At(obj.ratio), m, cx);
    } else if (auto* t = std::get_if<TextDef>(obj.def)) {
        renderer_.DrawShape(t->shape, m, cx);
    } else if (std::holds_alternative<SpriteDef>(*obj.def)) {
        if (obj.clip) RenderList(obj.clip->DisplayList(), m, cx, nesting + 1);
    } else if (std::holds_alternative<ButtonDef>(*obj.def)) {
        RenderParts(obj.parts, m, cx, nesting + 1);
    }
}

}  // namespace player
