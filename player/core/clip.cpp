/*
 * A Clip is one running instance of a timeline. It keeps a display list of DisplayObjects keyed by
 * depth, applies each frame's display operations to it, and builds child Clips for placed sprites
 * and part lists for button states. Playing forward applies frames one at a time. Going backward
 * rebuilds the list from frame 0 and carries over objects whose character and placement frame are
 * unchanged, so their sprites keep running. Every clip adjusts the player's live-clip count, and
 * frame actions and load events are queued on the player for its host. Advance steps the clip and
 * then its children, and a clip placed during the current step skips that step.
 */
#include "player/core/player.h"

namespace player {

Clip::Clip(Player& player, const swf::Timeline& timeline, std::uint16_t characterId, Clip* parent, int nesting)
    : player_(player), timeline_(timeline), characterId_(characterId), parent_(parent), nesting_(nesting) {
    // Instantiate checks this count against kMaxClips before it creates more sprites.
    ++player_.liveClips_;
}

Clip::~Clip() {
    player_.ClipDestroyed(*this);
    --player_.liveClips_;
}

std::uint32_t Clip::FrameCount() const {
    // A timeline with no frames still counts as one frame, so FrameCount() - 1 in GotoFrame cannot
    // underflow.
    return timeline_.frames.empty() ? 1u : static_cast<std::uint32_t>(timeline_.frames.size());
}

Clip* Clip::FindChild(std::string_view name) const {
    // Only objects with a live sprite clip match; with duplicate names the first in list order
    // wins.
    for (const auto& [depth, obj] : list_)
        if (obj.clip && obj.name == name) return obj.clip.get();
    return nullptr;
}

void Clip::Instantiate(DisplayObject& obj) {
    // Each top-level placement gets a budget of 1000 button parts, shared by all parts nested
    // below it.
    int budget = 1000;
    Instantiate(obj, 0, budget);
}

void Clip::Instantiate(DisplayObject& obj, int extra, int& budget) {
    const Library* lib = player_.library_.get();
    // A missing library or an unknown id leaves def null; the object stays in the list but shows
    // nothing.
    obj.def = lib ? lib->Find(obj.characterId) : nullptr;
    obj.clip.reset();
    obj.parts.clear();
    if (!obj.def) return;
    if (auto* sp = std::get_if<SpriteDef>(obj.def)) {
        // A sprite that contains itself, or nesting without end, stays empty.
        bool cyclic = false;
        // Walks up through the ancestors but skips the root, which has no parent; e.g. if sprite 5
        // places sprite 5, the inner placement finds an ancestor with id 5 and stays empty.
        for (const Clip* c = this; c; c = c->parent_)
            if (c->characterId_ == obj.characterId && c->parent_) cyclic = true;
        // extra counts the button-part levels between this clip and the object, so sprites inside
        // buttons also use up nesting depth.
        if (cyclic || nesting_ + extra + 1 >= Player::kMaxNesting || player_.liveClips_ >= Player::kMaxClips) {
            obj.def = nullptr;
            return;
        }
        obj.clip = player_.NewClip(sp->sprite->timeline, obj.characterId, this, nesting_ + extra + 1);
        obj.clip->name_ = obj.name;
        obj.clip->ShowFirstFrame();
        // every new sprite gets its load event: a script may have given it a handler
        static const std::vector<swf::ClipAction> kNone;
        if (player_.host_) player_.queue_.push_back({obj.clip, 0, obj.clipActions ? obj.clipActions : &kNone});
    } else if (auto* bt = std::get_if<ButtonDef>(obj.def)) {
        // The parts built below are the up records, which is state 0.
        obj.buttonState = 0;
        BuildParts(obj, bt->up, extra, budget);
    }
}

void Clip::BuildParts(DisplayObject& obj, const std::vector<swf::ButtonRecord>& records, int extra, int& budget) {
    // buttons may hold buttons: bounded in depth and in parts
    if (nesting_ + extra + 1 >= Player::kMaxNesting) return;
    for (const auto& r : records) {
        // The budget is spent once per record at every level, so one button tree holds at most
        // 1000 parts; records past that point are dropped.
        if (--budget < 0) return;
        DisplayObject part;
        part.depth = r.depth;
        part.characterId = r.characterId;
        part.matrix = r.matrix;
        part.cxform = r.cxform;
        // parts live under this clip so sprites in them animate with it
        Instantiate(part, extra + 1, budget);
        obj.parts.push_back(std::move(part));
    }
}

void Clip::ShowButtonState(std::uint16_t depth, std::uint8_t state) {
    // Only a change of state rebuilds the parts: 0 is up, 1 is over and 2 is down. Repeating the
    // same state keeps the running sprite parts.
    auto it = list_.find(depth);
    if (it == list_.end() || !it->second.def) return;
    DisplayObject& obj = it->second;
    const auto* bt = std::get_if<ButtonDef>(obj.def);
    if (!bt || obj.buttonState == state) return;
    obj.buttonState = state;
    obj.parts.clear();
    int budget = 1000;
    BuildParts(obj, state == 2 ? bt->down : state == 1 ? bt->over : bt->up, 0, budget);
}

// Takes the list as a parameter so RebuildTo can replay operations into a scratch list without
// instantiating anything.
void Clip::Apply(List& list, const swf::DisplayOp& op, std::uint32_t frame, bool instantiate) {
    if (op.kind == swf::DisplayOp::Kind::Remove) {
        list.erase(op.depth);
        return;
    }
    auto it = list.find(op.depth);
    // A move onto an empty depth becomes a new placement; a placement without move on a filled
    // depth replaces the object outright.
    bool modify = op.move && it != list.end();
    if (!modify) {
        if (!op.characterId) return;  // nothing to place
        DisplayObject obj;
        obj.depth = op.depth;
        obj.characterId = *op.characterId;
        obj.placedFrame = frame;
        if (op.matrix) obj.matrix = *op.matrix;
        if (op.cxform) obj.cxform = *op.cxform;
        if (op.ratio) obj.ratio = *op.ratio;
        if (op.name) obj.name = *op.name;
        if (op.clipDepth) obj.clipDepth = *op.clipDepth;
        if (op.clipActions) obj.clipActions = op.clipActions;
        if (instantiate) Instantiate(obj);
        // Assignment replaces whatever was at this depth, and with it any clip it held.
        list[op.depth] = std::move(obj);
        return;
    }
    DisplayObject& obj = it->second;
    // A move that names the same character keeps the object and its clip, while a different
    // character rebuilds the object.
    const bool replaced = op.characterId && *op.characterId != obj.characterId;
    // A new character ends script control, so the timeline's matrix and colour transform apply
    // again.
    if (replaced) obj.scripted = false;
    // once a script has moved the object, the timeline's moves no longer reach it
    if (op.matrix && !obj.scripted) obj.matrix = *op.matrix;
    if (op.cxform && !obj.scripted) obj.cxform = *op.cxform;
    if (op.ratio) obj.ratio = *op.ratio;
    if (op.name) {
        obj.name = *op.name;
        if (obj.clip) obj.clip->name_ = obj.name;
    }
    if (op.clipDepth) obj.clipDepth = *op.clipDepth;
    if (replaced) {
        obj.characterId = *op.characterId;
        obj.placedFrame = frame;
        if (instantiate) Instantiate(obj);
        else obj.clip.reset();
    }
}

void Clip::QueueActions(std::uint32_t frame) {
    // Frames past the stored ones, such as frame 0 of an empty timeline, queue nothing.
    if (!player_.host_ || frame >= timeline_.frames.size()) return;
    if (timeline_.frames[frame].actions.empty()) return;
    if (player_.queue_.size() >= Player::kMaxQueuedRuns) return;  // more could never run
    // The clip is queued as a weak reference, so a clip destroyed before its turn is not kept
    // alive by the queue.
    player_.queue_.push_back({weak_from_this(), frame, nullptr});
}

void Clip::ShowFirstFrame() {
    list_.clear();
    current_ = 0;
    if (!timeline_.frames.empty())
        for (const swf::DisplayOp& op : timeline_.Ops(0)) Apply(list_, op, 0, true);
    // fresh_ makes the next Advance show this frame instead of stepping past it.
    fresh_ = true;
    QueueActions(0);
}

void Clip::EnterFrame(std::uint32_t frame) {
    current_ = frame;
    if (frame < timeline_.frames.size())
        for (const swf::DisplayOp& op : timeline_.Ops(frame)) Apply(list_, op, frame, true);
    QueueActions(frame);
}

// Example: going from frame 10 to frame 3 replays frames 0–3 into target. An object placed at
// frame 1 and never replaced matches on characterId and placedFrame and keeps its sprite; one
// placed at frame 6 is absent from target and is destroyed.
void Clip::RebuildTo(std::uint32_t frame) {
    // What the display list looks like at that frame, played from the start...
    List target;
    for (std::uint32_t f = 0; f <= frame && f < timeline_.frames.size(); ++f)
        for (const swf::DisplayOp& op : timeline_.Ops(f)) Apply(target, op, f, false);
    // ...keeping the objects that have been there all along, so their sprites go on.
    for (auto& [depth, obj] : target) {
        auto it = list_.find(depth);
        if (it != list_.end() && it->second.characterId == obj.characterId && it->second.placedFrame == obj.placedFrame) {
            obj.clip = std::move(it->second.clip);
            obj.parts = std::move(it->second.parts);
            obj.def = it->second.def;
            if (obj.clip) obj.clip->name_ = obj.name;
            // Objects under script control keep their script-set matrix, colour transform and
            // visibility instead of the replayed ones.
            if (it->second.scripted) {
                obj.matrix = it->second.matrix;
                obj.cxform = it->second.cxform;
                obj.visible = it->second.visible;
                obj.scripted = true;
            }
        } else {
            Instantiate(obj);
        }
    }
    // what scripts placed stays where the timeline has nothing
    for (auto& [depth, obj] : list_)
        if (obj.dynamic && !target.count(depth)) target.emplace(depth, std::move(obj));
    list_ = std::move(target);
    current_ = frame;
    QueueActions(frame);
}

void Clip::GotoFrame(std::uint32_t frame) {
    std::uint32_t last = FrameCount() - 1;
    // Out-of-range targets are clamped, e.g. frame 99 on a 10-frame clip goes to frame 9.
    if (frame > last) frame = last;
    // Any goto cancels restart_, which Advance otherwise uses to rewind the root from its last
    // frame.
    restart_ = false;
    // Going to the current frame applies no operations and queues no actions again.
    if (frame == current_) return;
    if (frame > current_) {
        // A forward jump applies the operations of every frame in between, so placements and
        // removals add up, but only the target frame's actions are queued.
        for (std::uint32_t f = current_ + 1; f <= frame; ++f) {
            current_ = f;
            if (f < timeline_.frames.size())
                for (const swf::DisplayOp& op : timeline_.Ops(f)) Apply(list_, op, f, true);
        }
        QueueActions(frame);
    } else {
        RebuildTo(frame);
    }
}

bool Clip::GotoLabel(std::string_view label) {
    for (std::uint32_t f = 0; f < timeline_.frames.size(); ++f)
        if (timeline_.frames[f].label && *timeline_.frames[f].label == label) {
            GotoFrame(f);
            return true;
        }
    return false;
}

void Clip::AdvanceChildren(List& list) {
    for (auto& [depth, obj] : list) {
        if (obj.clip) obj.clip->Advance();
        for (auto& part : obj.parts)
            if (part.clip) part.clip->Advance();
    }
}

void Clip::Advance() {
    if (fresh_) {
        // placed during this step: shows its first frame now, moves from the next step
        fresh_ = false;
        AdvanceChildren(list_);
        return;
    }
    std::uint32_t count = FrameCount();
    // Clips with one frame do not move themselves, but their children still advance below.
    if (playing_ && count > 1) {
        if (current_ + 1 < count) {
            EnterFrame(current_ + 1);
        } else if (parent_ || player_.loop_ || restart_) {
            restart_ = false;
            // Rewinding goes through RebuildTo, so objects placed at frame 0 and never replaced
            // keep running across the loop.
            RebuildTo(0);
        } else {
            playing_ = false;
        }
    }
    // children placed by this step are fresh and skip their own step
    AdvanceChildren(list_);
}

}  // namespace player
