/*
 * Connects the player's clip tree to the avm1 virtual machine in two directions. As the
 * ScriptHost, it runs frame actions, init actions, placement, enter-frame, unload and button
 * events as bytecode on the machine. As the machine's world, it answers queries and edits on
 * clips: names, frames, display properties, depth changes, new instances, bounds, the stage and
 * the clock. MovieLoaded has to come first; with no machine, every run and event returns without
 * doing anything. A clip's placement event records are kept from ClipPlaced until ClipUnloading.
 * Exceptions thrown by the machine end only the current script.
 */
#include "player/core/scripting.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>

namespace player {

namespace {

// What createEmptyMovieClip places: a sprite of one empty frame.
const swf::Timeline kEmptyTimeline;
// Duplicate compares a placement's def pointer against this object to recognise a clip made by
// CreateEmpty, which has no character of its own.
const Definition kEmptySprite{SpriteDef{}};

// A length mismatch fails at once. The case-insensitive mode folds only ASCII A-Z, so "Foo"
// matches "FOO", but any other byte has to match exactly.
bool SameName(std::string_view a, std::string_view b, bool caseSensitive) {
    if (a.size() != b.size()) return false;
    if (caseSensitive) return a == b;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

// Script values are finite but may be huge; the matrix holds floats.
float Clamped(double v, double limit) { return static_cast<float>(std::clamp(v, -limit, limit)); }

// Bound for positions set by scripts: 2e9 twips is 1e8 pixels.
constexpr double kMaxTwips = 2.0e9;
// Bound for scale factors: 1e5 is 10,000,000 percent.
constexpr double kMaxScale = 1.0e5;
// Multiplying radians by this gives degrees: atan2(1, 0), which is pi/2, becomes 90.
constexpr double kDegrees = 180.0 / std::numbers::pi;

}  // namespace

// An axis-aligned box in twips, where empty means no content yet. Add unions two boxes and ignores
// empty ones. Through maps all four corners through a matrix and boxes the results. For example, a
// 90 degree turn (a=0, b=1, c=-1, d=0) takes (0,0)-(20,40) to (-40,0)-(0,20).
struct Scripting::Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // twips
    bool empty = true;

    void Add(const Box& b) {
        if (b.empty) return;
        if (empty) {
            *this = b;
            return;
        }
        x0 = std::min(x0, b.x0);
        y0 = std::min(y0, b.y0);
        x1 = std::max(x1, b.x1);
        y1 = std::max(y1, b.y1);
    }
    // The Rect is taken as given, with no check that min is at most max.
    static Box Of(const swf::Rect& r) { return {double(r.xmin), double(r.ymin), double(r.xmax), double(r.ymax), false}; }
    Box Through(const raster::Matrix& m) const {
        if (empty) return *this;
        // out starts empty, so the first corner's Add replaces it whole.
        Box out;
        const double xs[2] = {x0, x1}, ys[2] = {y0, y1};
        for (double x : xs)
            for (double y : ys) {
                const double px = m.a * x + m.c * y + m.tx, py = m.b * x + m.d * y + m.ty;
                out.Add({px, py, px, py, false});
            }
        return out;
    }
};

Scripting::Scripting(Player& player) : player_(player) {}

Scripting::~Scripting() = default;

void Scripting::MovieLoaded(int swfVersion) {
    // Old machine state and the code cache go first, so nothing from the previous movie reaches
    // the new machine.
    MovieGone();
    version_ = swfVersion;
    avm1::Options o;
    o.swfVersion = swfVersion;
    vm_ = std::make_unique<avm1::Vm>(*this, o);
}

void Scripting::MovieGone() {
    // code_ and events_ are keyed by addresses in the old movie's data, so they must not outlive
    // it.
    vm_.reset();
    code_.clear();
    events_.clear();
}

void Scripting::Forget(Clip& clip) {
    // The event records are dropped here so that a later clip reusing this address does not
    // inherit them.
    if (vm_) vm_->ClipRemoved(H(&clip));
    events_.erase(&clip);
}

avm1::Code Scripting::CodeOf(const swf::Bytes& bytes) {
    // the movie's action blocks stay put while it is loaded: one copy each
    auto [it, added] = code_.try_emplace(&bytes);
    // Keyed by the block's address: the first call copies the bytes into a shared vector, and
    // later calls return that same copy.
    if (added) it->second = std::make_shared<const std::vector<std::uint8_t>>(bytes);
    return it->second;
}

bool Scripting::Run(Clip& clip, const swf::Bytes& bytes) {
    // A missing machine, an empty block or a thrown exception all count as finished. Only a budget
    // overrun makes this return false.
    if (!vm_ || bytes.empty()) return true;
    try {
        return vm_->RunActions(H(&clip), CodeOf(bytes), version_) != avm1::RunResult::BudgetExceeded;
    } catch (const std::exception&) {
        // out of memory outside the machine's own guard: this script ends, the movie goes on
    }
    return true;
}

void Scripting::RunEvent(Clip& clip, avm1::ClipEvent event) {
    if (!vm_) return;
    auto it = events_.find(&clip);
    if (it != events_.end()) {
        // The pointer is copied out of the map before the loop because the scripts it runs can
        // change events_, for example by unloading the clip.
        const std::vector<swf::ClipAction>* records = it->second;
        for (const swf::ClipAction& r : *records)
            if (r.events & avm1::ClipEventBit(event)) Run(clip, r.actions);
    }
    try {
        if (vm_) vm_->FireClipEvent(H(&clip), event);
    } catch (const std::exception&) {
    }
}

// ---- ScriptHost ------------------------------------------------------------------

bool Scripting::RunFrameActions(Clip& clip, std::uint32_t, const std::vector<swf::Bytes>& actions) {
    // Every block runs even after one is cut off. The result is true if any block was cut off.
    bool cutOff = false;
    for (const swf::Bytes& a : actions) cutOff |= !Run(clip, a);
    return cutOff;
}

void Scripting::RunInitActions(std::uint16_t, const swf::Bytes& actions) {
    // Init actions run with the root as their clip, whatever the sprite; without a root, they are
    // skipped.
    if (!vm_ || !player_.root_) return;
    try {
        vm_->RunInitActions(H(player_.root_.get()), actions, version_);
    } catch (const std::exception&) {
    }
}

void Scripting::ClipPlaced(Clip& clip, const std::vector<swf::ClipAction>& clipActions) {
    // Only a non-empty record list is stored, as a pointer into the movie's data. The Load event
    // then runs those records and the machine's own handlers.
    if (!clipActions.empty()) events_[&clip] = &clipActions;
    RunEvent(clip, avm1::ClipEvent::Load);
}

void Scripting::EnterFrame() {
    if (!player_.root_) return;
    // parents first; the tree is taken before any handler can change it
    std::vector<std::weak_ptr<Clip>> order{player_.root_};
    // Built breadth-first from the root, so parents run before children, with sprites inside
    // button parts included. The list stops growing at kMaxClips. Weak pointers and the unloaded_
    // check skip clips that an earlier handler removed.
    for (std::size_t i = 0; i < order.size() && order.size() < Player::kMaxClips; ++i) {
        auto c = order[i].lock();
        if (!c) continue;
        for (const auto& [depth, obj] : c->list_) {
            if (obj.clip) order.push_back(obj.clip);
            for (const auto& part : obj.parts)
                if (part.clip) order.push_back(part.clip);
        }
    }
    for (const auto& w : order)
        if (auto c = w.lock(); c && !c->unloaded_) RunEvent(*c, avm1::ClipEvent::EnterFrame);
}

void Scripting::StepDone() {
    if (!vm_) return;
    try {
        // Advances the machine's interval timers once per frame step.
        vm_->TickIntervals();
    } catch (const std::exception&) {
    }
}

void Scripting::ClipUnloading(Clip& clip) {
    // The Unload handlers run before Forget, so they still see the clip's records and its place in
    // the tree.
    RunEvent(clip, avm1::ClipEvent::Unload);
    Forget(clip);
}

void Scripting::RunButtonActions(Clip& clip, const swf::Bytes& actions) { Run(clip, actions); }

// ---- The clip tree ---------------------------------------------------------------------

DisplayObject* Scripting::Slot(const Clip& clip) const {
    // Searches the parent's display list linearly, button parts included, for the object holding
    // this clip. The root has no slot.
    Clip* p = clip.parent_;
    if (!p) return nullptr;
    for (auto& [depth, obj] : p->list_) {
        if (obj.clip.get() == &clip) return &obj;
        for (auto& part : obj.parts)
            if (part.clip.get() == &clip) return &part;
    }
    return nullptr;  // removed, its unload events running
}

DisplayObject* Scripting::Placement(const Clip& clip) const {
    // A parentless clip uses rootPlacement_, but only if it is the current root.
    if (clip.parent_) return Slot(clip);
    return &clip == player_.root_.get() ? &player_.rootPlacement_ : nullptr;
}

avm1::ClipHandle Scripting::Level(int n) {
    // Only level 0 exists, and only while a movie is loaded.
    return n == 0 && player_.root_ ? H(player_.root_.get()) : avm1::kNoClip;
}

avm1::ClipHandle Scripting::Parent(avm1::ClipHandle clip) { return H(C(clip)->parent_); }

avm1::ClipHandle Scripting::Child(avm1::ClipHandle clip, std::string_view name, bool caseSensitive) {
    // Only sprites are searched. With duplicate names, the one at the lowest depth wins.
    for (const auto& [depth, obj] : C(clip)->list_)
        if (obj.clip && SameName(obj.name, name, caseSensitive)) return H(obj.clip.get());
    return avm1::kNoClip;
}

std::vector<avm1::ClipHandle> Scripting::Children(avm1::ClipHandle clip) {
    std::vector<avm1::ClipHandle> out;
    for (const auto& [depth, obj] : C(clip)->list_)
        if (obj.clip && !obj.name.empty()) out.push_back(H(obj.clip.get()));
    return out;
}

// The root always reads as unnamed.
std::string Scripting::Name(avm1::ClipHandle clip) { return C(clip)->parent_ ? C(clip)->name_ : std::string(); }

void Scripting::SetName(avm1::ClipHandle clip, std::string_view name) {
    Clip* c = C(clip);
    // The root cannot be renamed. The slot's name is kept in step so Child finds the new name.
    if (!c->parent_) return;
    c->name_ = std::string(name);
    if (DisplayObject* o = Slot(*c)) o->name = c->name_;
}

int Scripting::Depth(avm1::ClipHandle clip) {
    const DisplayObject* o = Slot(*C(clip));
    // Gives 0 for the root and for a clip already removed from its parent.
    return o ? o->depth : 0;
}

// Always equal to the total: the header's file length, or 0 with no movie.
double Scripting::BytesLoaded(avm1::ClipHandle clip) { return BytesTotal(clip); }

double Scripting::BytesTotal(avm1::ClipHandle) {
    // the whole movie is in memory before it plays
    return player_.movie_ ? static_cast<double>(player_.movie_->header.fileLength) : 0;
}

// Scripts count frames from 1, so internal frame 0 reads as 1.
int Scripting::CurrentFrame(avm1::ClipHandle clip) { return static_cast<int>(C(clip)->CurrentFrame()) + 1; }

int Scripting::TotalFrames(avm1::ClipHandle clip) { return static_cast<int>(C(clip)->FrameCount()); }

int Scripting::FindLabel(avm1::ClipHandle clip, std::string_view label) {
    const auto& frames = C(clip)->timeline_.frames;
    for (std::size_t f = 0; f < frames.size(); ++f)
        if (frames[f].label && SameName(*frames[f].label, label, false)) return static_cast<int>(f) + 1;
    return 0;
}

void Scripting::GotoFrame(avm1::ClipHandle clip, int frame) {
    // Script frame 1, and anything below it, maps to internal frame 0. Frames past the end are
    // clamped by Clip::GotoFrame.
    C(clip)->GotoFrame(frame > 1 ? static_cast<std::uint32_t>(frame - 1) : 0u);
}

void Scripting::Play(avm1::ClipHandle clip) {
    Clip* c = C(clip);
    if (c == player_.root_.get()) player_.Play();  // at its end without loop: starts over
    else c->Play();
}

void Scripting::Stop(avm1::ClipHandle clip) { C(clip)->Stop(); }

void Scripting::CallFrame(avm1::ClipHandle clip, int frame) {
    Clip* c = C(clip);
    const auto& frames = c->timeline_.frames;
    // Runs a frame's actions without moving the playhead. Frames outside 1..count are ignored.
    if (frame < 1 || static_cast<std::size_t>(frame) > frames.size()) return;
    for (const swf::Bytes& a : frames[static_cast<std::size_t>(frame) - 1].actions) Run(*c, a);
}

// ---- Display properties ----------------------------------------------------------------

double Scripting::GetProperty(avm1::ClipHandle clip, int index) {
    const Clip* c = C(clip);
    const DisplayObject* o = Placement(*c);
    // With no placement the identity matrix is read, so x is 0 and the scales are 100.
    const swf::Matrix m = o ? o->matrix : swf::Matrix{};
    switch (index) {
        // Twips to pixels: tx 200 reads as 10.
        case avm1::kPropX: return m.tx / 20.0;
        case avm1::kPropY: return m.ty / 20.0;
        // Scale is the length of the matrix column: a=0.6, b=0.8 gives 100.
        case avm1::kPropXScale: return std::hypot(double(m.a), double(m.b)) * 100.0;
        case avm1::kPropYScale: return std::hypot(double(m.c), double(m.d)) * 100.0;
        case avm1::kPropRotation: return std::atan2(double(m.b), double(m.a)) * kDegrees;
        // A multiplier of 256 is full opacity, so 128 reads as 50.
        case avm1::kPropAlpha: return o ? o->cxform.mult[3] * 100.0 / 256.0 : 100.0;
        case avm1::kPropVisible: return !o || o->visible ? 1 : 0;
        case avm1::kPropWidth:
        case avm1::kPropHeight: {
            // Content bounds are taken through the clip's own matrix only, so parents' transforms
            // are not included.
            Box b = ContentBounds(*c, 0);
            if (o) b = b.Through(ToRaster(o->matrix));
            if (b.empty) return 0;
            return (index == avm1::kPropWidth ? b.x1 - b.x0 : b.y1 - b.y0) / 20.0;
        }
        default: return 0;  // the mouse: no input here
    }
}

void Scripting::SetProperty(avm1::ClipHandle clip, int index, double v) {
    Clip* c = C(clip);
    DisplayObject* o = Placement(*c);
    // The root writes to rootPlacement_.
    if (!o) return;  // removed, its unload events running
    swf::Matrix& m = o->matrix;
    switch (index) {
        case avm1::kPropX: m.tx = Clamped(v * 20.0, kMaxTwips); break;
        case avm1::kPropY: m.ty = Clamped(v * 20.0, kMaxTwips); break;
        case avm1::kPropXScale: {
            // Keeps the first column's angle and sets its length. With r=0 and v=50, a becomes 0.5
            // and b becomes 0; a negative v flips the axis.
            const double r = std::atan2(double(m.b), double(m.a)), s = std::clamp(v / 100.0, -kMaxScale, kMaxScale);
            m.a = static_cast<float>(s * std::cos(r));
            m.b = static_cast<float>(s * std::sin(r));
            break;
        }
        case avm1::kPropYScale: {
            // The angle comes from the second column (-c, d), matching the way the rotation case
            // writes c and d.
            const double r = std::atan2(-double(m.c), double(m.d)), s = std::clamp(v / 100.0, -kMaxScale, kMaxScale);
            m.c = static_cast<float>(-s * std::sin(r));
            m.d = static_cast<float>(s * std::cos(r));
            break;
        }
        case avm1::kPropRotation: {
            // fmod keeps the sign, so 450 becomes 90. Both columns are rebuilt as a pure rotation
            // scaled by their current lengths.
            const double r = std::fmod(v, 360.0) / kDegrees;
            const double sx = std::hypot(double(m.a), double(m.b)), sy = std::hypot(double(m.c), double(m.d));
            m.a = static_cast<float>(sx * std::cos(r));
            m.b = static_cast<float>(sx * std::sin(r));
            m.c = static_cast<float>(-sy * std::sin(r));
            m.d = static_cast<float>(sy * std::cos(r));
            break;
        }
        case avm1::kPropAlpha:
            // Percent becomes the 8.8 multiplier (50 becomes 128), clamped to int16.
            o->cxform.mult[3] = static_cast<std::int16_t>(std::clamp(std::round(v * 2.56), -32768.0, 32767.0));
            break;
        case avm1::kPropVisible: o->visible = v != 0; break;
        case avm1::kPropWidth:
        case avm1::kPropHeight: {
            // scales the clip so its content spans that many pixels
            const Box b = ContentBounds(*c, 0);
            // own is the unscaled content size in twips. A 2000-twip width set to 50 pixels gives
            // 50*20/2000*100, which is 50 percent. The recursive call marks the object scripted.
            const double own = index == avm1::kPropWidth ? b.x1 - b.x0 : b.y1 - b.y0;
            if (b.empty || own <= 0) return;
            SetProperty(clip, index == avm1::kPropWidth ? avm1::kPropXScale : avm1::kPropYScale, v * 20.0 / own * 100.0);
            return;
        }
        default: return;
    }
    // Reached only by cases that changed the placement. From then on, timeline moves leave its
    // transform alone.
    o->scripted = true;
}

// ---- Display list edits -------------------------------------------------------------------

bool Scripting::Place(Clip& parent, DisplayObject obj) {
    // Whatever occupied the depth is replaced and dropped.
    if (!obj.clip) return false;
    parent.list_[obj.depth] = std::move(obj);  // what was at that depth goes
    return true;
}

avm1::ClipHandle Scripting::Duplicate(avm1::ClipHandle clip, std::string_view name, int depth) {
    Clip* src = C(clip);
    Clip* parent = src->parent_;
    const DisplayObject* so = Slot(*src);
    // The root and removed clips cannot be duplicated, and depths must lie in 1..65535. Placement
    // fields are copied, but no playback state is.
    if (!parent || !so || depth < 1 || depth > 0xFFFF) return avm1::kNoClip;
    DisplayObject obj;
    obj.depth = static_cast<std::uint16_t>(depth);
    obj.characterId = so->characterId;
    obj.matrix = so->matrix;
    obj.cxform = so->cxform;
    obj.ratio = so->ratio;
    obj.visible = so->visible;
    obj.clipActions = so->clipActions;
    obj.name = std::string(name);
    obj.placedFrame = parent->current_;
    obj.dynamic = obj.scripted = true;
    if (so->def == &kEmptySprite) {
        // The same nesting and live-clip caps that CreateEmpty applies.
        if (parent->nesting_ + 1 >= Player::kMaxNesting || player_.liveClips_ >= Player::kMaxClips) return avm1::kNoClip;
        obj.def = &kEmptySprite;
        obj.clip = player_.NewClip(kEmptyTimeline, 0, parent, parent->nesting_ + 1);
        obj.clip->name_ = obj.name;
        obj.clip->ShowFirstFrame();
    } else {
        parent->Instantiate(obj);  // a new instance from its first frame, with its load event
    }
    // Taken before the move, because obj is moved into the list.
    const Clip* made = obj.clip.get();
    return Place(*parent, std::move(obj)) ? H(made) : avm1::kNoClip;
}

avm1::ClipHandle Scripting::CreateEmpty(avm1::ClipHandle clip, std::string_view name, int depth) {
    Clip* parent = C(clip);
    // The new clip's character id stays 0, so Linkage gives "" for it.
    if (depth < 1 || depth > 0xFFFF || parent->nesting_ + 1 >= Player::kMaxNesting ||
        player_.liveClips_ >= Player::kMaxClips)
        return avm1::kNoClip;
    DisplayObject obj;
    obj.depth = static_cast<std::uint16_t>(depth);
    obj.def = &kEmptySprite;
    obj.name = std::string(name);
    obj.placedFrame = parent->current_;
    obj.dynamic = true;
    obj.clip = player_.NewClip(kEmptyTimeline, 0, parent, parent->nesting_ + 1);
    obj.clip->name_ = obj.name;
    obj.clip->ShowFirstFrame();
    const Clip* made = obj.clip.get();
    return Place(*parent, std::move(obj)) ? H(made) : avm1::kNoClip;
}

avm1::ClipHandle Scripting::Attach(avm1::ClipHandle clip, std::string_view linkage, std::string_view name, int depth) {
    Clip* parent = C(clip);
    const swf::Movie* movie = player_.movie_.get();
    if (!movie || !player_.library_ || depth < 1 || depth > 0xFFFF) return avm1::kNoClip;
    // linkage names ignore case where variable names do
    auto it = movie->exports.find(std::string(linkage));
    if (it == movie->exports.end() && version_ <= 6)
        it = std::find_if(movie->exports.begin(), movie->exports.end(),
                          [&](const auto& e) { return SameName(e.first, linkage, false); });
    if (it == movie->exports.end()) return avm1::kNoClip;
    const Definition* def = player_.library_->Find(it->second);
    if (!def || !std::holds_alternative<SpriteDef>(*def)) return avm1::kNoClip;  // only sprites attach
    DisplayObject obj;
    obj.depth = static_cast<std::uint16_t>(depth);
    obj.characterId = it->second;
    obj.name = std::string(name);
    obj.placedFrame = parent->current_;
    obj.dynamic = true;
    parent->Instantiate(obj);  // from its first frame, with its load event
    const Clip* made = obj.clip.get();
    return Place(*parent, std::move(obj)) ? H(made) : avm1::kNoClip;
}

std::string Scripting::Linkage(avm1::ClipHandle clip) {
    const Clip* c = C(clip);
    // Character 0, as with the root or an empty clip, has no linkage. Otherwise the first export
    // naming this character id wins.
    if (!player_.movie_ || !c->characterId_) return "";
    for (const auto& [name, id] : player_.movie_->exports)
        if (id == c->characterId_) return name;
    return "";
}

void Scripting::Remove(avm1::ClipHandle clip) {
    Clip* c = C(clip);
    const DisplayObject* o = Slot(*c);
    // only what lives at script depths; the timeline's own clips stay
    if (!o || o->depth < avm1::kScriptDepthOffset) return;
    const std::uint16_t depth = o->depth;
    c->parent_->list_.erase(depth);
}

void Scripting::SwapDepths(avm1::ClipHandle clip, int depth) {
    Clip* c = C(clip);
    const DisplayObject* o = Slot(*c);
    // Both clips are taken out of the map and re-keyed. When the target depth is free, the clip
    // simply moves. Example: a clip at 5 swapped to 10, where another clip sits, puts that other
    // clip at 5.
    if (!o || depth < 1 || depth > 0xFFFF || depth == o->depth) return;
    auto& list = c->parent_->list_;
    const std::uint16_t from = o->depth, to = static_cast<std::uint16_t>(depth);
    auto mine = list.extract(from);
    auto other = list.extract(to);
    // both leave the timeline's hands
    auto move = [&list](auto& node, std::uint16_t d) {
        // Key and stored depth are kept equal, and both clips are marked dynamic and scripted.
        node.key() = d;
        node.mapped().depth = d;
        node.mapped().dynamic = node.mapped().scripted = true;
        list.insert(std::move(node));
    };
    if (other) move(other, from);
    move(mine, to);
}

int Scripting::NextHighestDepth(avm1::ClipHandle clip) {
    const auto& list = C(clip)->list_;
    // One above the highest occupied depth, but never below kScriptDepthOffset. An empty list
    // gives the offset itself.
    int next = list.empty() ? 0 : list.rbegin()->first + 1;
    return std::max(next, avm1::kScriptDepthOffset);
}

// ---- Bounds -----------------------------------------------------------------------------------

Scripting::Box Scripting::ObjectBounds(const DisplayObject& obj, int nesting) const {
    Box b;
    // Bounds by kind: a sprite gives its content, a button the union of its parts through their
    // matrices. Shapes, morphs (start and end together) and text give their dictionary bounds;
    // anything else is empty. The nesting cap stops deep recursion.
    if (!obj.def || nesting > Player::kMaxNesting) return b;
    if (std::holds_alternative<SpriteDef>(*obj.def)) {
        if (obj.clip) b = ContentBounds(*obj.clip, nesting + 1);
    } else if (std::holds_alternative<ButtonDef>(*obj.def)) {
        for (const DisplayObject& part : obj.parts) b.Add(ObjectBounds(part, nesting + 1).Through(ToRaster(part.matrix)));
    } else if (player_.movie_) {
        auto it = player_.movie_->dictionary.find(obj.characterId);
        if (it == player_.movie_->dictionary.end() || !it->second) return b;
        if (auto* s = std::get_if<swf::Shape>(it->second.get())) b = Box::Of(s->bounds);
        else if (auto* m = std::get_if<swf::MorphShape>(it->second.get())) {
            b = Box::Of(m->startBounds);
            b.Add(Box::Of(m->endBounds));
        } else if (auto* t = std::get_if<swf::Text>(it->second.get())) {
            b = Box::Of(t->bounds);
        }
    }
    return b;
}

Scripting::Box Scripting::ContentBounds(const Clip& clip, int nesting) const {
    Box b;
    for (const auto& [depth, obj] : clip.list_)
        if (!obj.clipDepth) b.Add(ObjectBounds(obj, nesting).Through(ToRaster(obj.matrix)));
    return b;
}

raster::Matrix Scripting::ToStage(const Clip& clip) const {
    raster::Matrix m;
    const Clip* c = &clip;
    // Composes placements from the clip up to the root, with each parent's matrix on the left; the
    // root adds rootPlacement_. The count bounds the walk.
    for (int n = 0; c && n <= Player::kMaxNesting + 1; ++n, c = c->parent_)
        if (const DisplayObject* o = Placement(*c)) m = ToRaster(o->matrix) * m;
    return m;
}

avm1::Bounds Scripting::GetBounds(avm1::ClipHandle clip, avm1::ClipHandle space) {
    const Clip* c = C(clip);
    raster::Matrix m = ToStage(*c);
    // With a space clip, stage coordinates are mapped into its space through its inverse stage
    // matrix. Results are in pixels, and empty content gives default Bounds.
    if (space != avm1::kNoClip) m = ToStage(*C(space)).Inverse() * m;
    const Box b = ContentBounds(*c, 0).Through(m);
    if (b.empty) return {};
    return {b.x0 / 20.0, b.y0 / 20.0, b.x1 / 20.0, b.y1 / 20.0};
}

// ---- The world -----------------------------------------------------------------------------------

double Scripting::StageWidth() {
    const swf::Rect r = player_.Stage();
    // The subtraction is done in double so wide rects cannot overflow int.
    return (static_cast<double>(r.xmax) - r.xmin) / 20.0;
}

double Scripting::StageHeight() {
    const swf::Rect r = player_.Stage();
    return (static_cast<double>(r.ymax) - r.ymin) / 20.0;
}

// Milliseconds given to Tick since the movie was loaded.
double Scripting::TimerMs() { return player_.clockMs_; }

void Scripting::Trace(std::string_view line) { player_.Trace(std::string(line)); }

void Scripting::FSCommand(std::string_view command, std::string_view args) {
    player_.FsCommand(std::string(command), std::string(args));
}

}  // namespace player
