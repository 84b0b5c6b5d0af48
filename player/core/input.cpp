// Pointer and key input for the movie's buttons: which button the pointer is over, the
// state it is in, and the actions each change of state runs.
#include "player/core/player.h"

namespace player {

namespace {

bool Inside(const swf::Rect& r, raster::Point p) {
    // Every edge is inclusive, so a point on the border counts as inside.
    return p.x >= static_cast<float>(r.xmin) && p.x <= static_cast<float>(r.xmax) && p.y >= static_cast<float>(r.ymin) &&
           p.y <= static_cast<float>(r.ymax);
}

}  // namespace

// `at` is in the stage's twips; m takes the character's space to the stage.
bool Player::CharacterHit(std::uint16_t id, const raster::Matrix& m, raster::Point at, int nesting) const {
    // The nesting limit bounds the recursion through buttons and sprites used as hit areas.
    if (!movie_ || nesting > kMaxNesting) return false;
    auto it = movie_->dictionary.find(id);
    if (it == movie_->dictionary.end() || !it->second) return false;
    // The stage point is mapped into the character's own space once, so bounds are compared there.
    const raster::Point local = m.Inverse().Apply(at);
    const swf::Character& ch = *it->second;
    // Shapes and texts are tested against their bounding rectangle only.
    if (auto* s = std::get_if<swf::Shape>(&ch)) return Inside(s->bounds, local);
    if (auto* mo = std::get_if<swf::MorphShape>(&ch)) return Inside(mo->startBounds, local) || Inside(mo->endBounds, local);
    if (auto* t = std::get_if<swf::Text>(&ch)) return Inside(t->bounds, local);
    if (auto* b = std::get_if<swf::Button>(&ch)) {
        for (const auto& r : b->records)
            if ((r.states & 8) && CharacterHit(r.characterId, m * ToRaster(r.matrix), at, nesting + 1)) return true;
        return false;
    }
    if (auto* sp = std::get_if<swf::Sprite>(&ch)) {
        // a sprite as a hit area: what its first frame places
        if (sp->timeline.frames.empty()) return false;
        for (const swf::DisplayOp& op : sp->timeline.Ops(0))
            if (op.kind == swf::DisplayOp::Kind::Place && op.characterId &&
                CharacterHit(*op.characterId, m * ToRaster(op.matrix.value_or(swf::Matrix{})), at, nesting + 1))
                return true;
    }
    return false;
}

// Works in two modes. With top set it records the topmost button whose hit records contain the
// point; with all set it collects every button it reaches, whatever the point.
void Player::FindButtons(const Clip& clip, const raster::Matrix& m, raster::Point at, int nesting, ButtonRef* top,
                         std::vector<ButtonRef>* all) const {
    if (nesting > kMaxNesting) return;
    // in drawing order: the last hit is the one on top
    for (const auto& [depth, obj] : clip.DisplayList()) {
        // Invisible objects, objects without a definition and masking objects with a nonzero
        // clipDepth are skipped, along with everything beneath them.
        if (!obj.visible || !obj.def || obj.clipDepth) continue;
        const raster::Matrix om = m * ToRaster(obj.matrix);
        // Sprites are searched recursively with the composed matrix; a sprite object is never
        // itself treated as a button.
        if (obj.clip) {
            FindButtons(*obj.clip, om, at, nesting + 1, top, all);
            continue;
        }
        const auto* bd = std::get_if<ButtonDef>(obj.def);
        if (!bd || !bd->button) continue;
        // A button is identified by its owner clip, depth and definition; the cast is needed
        // because the search is const but FireButton later runs actions on the owner.
        ButtonRef ref{std::const_pointer_cast<Clip>(clip.shared_from_this()), depth, bd->button};
        if (all) all->push_back(ref);
        if (top) {
            // Each later hit overwrites top, so among overlapping buttons the last in list order
            // wins.
            for (const auto& r : bd->hit)
                if (CharacterHit(r.characterId, om * ToRaster(r.matrix), at, nesting + 1)) {
                    *top = ref;
                    break;
                }
        }
    }
}

Player::ButtonRef Player::ButtonAt(float x, float y) const {
    ButtonRef top;
    // A hidden root gives an empty ButtonRef whose button is null.
    if (root_ && rootPlacement_.visible) FindButtons(*root_, ToRaster(rootPlacement_.matrix), {x, y}, 0, &top, nullptr);
    return top;
}

// A ref goes stale when its owner is destroyed or unloaded, when its depth is emptied, or when
// another button definition now sits at that depth.
bool Player::Alive(const ButtonRef& ref) const {
    auto owner = ref.owner.lock();
    if (!owner || !ref.button || owner->unloaded_) return false;
    auto it = owner->DisplayList().find(ref.depth);
    if (it == owner->DisplayList().end() || !it->second.def) return false;
    const auto* bd = std::get_if<ButtonDef>(it->second.def);
    return bd && bd->button == ref.button;
}

void Player::FireButton(const ButtonRef& ref, std::uint16_t condition, int key) {
    if (!host_ || !Alive(ref)) return;
    auto owner = ref.owner.lock();
    // every record that waits for this change, in file order
    for (const swf::ButtonAction& a : ref.button->actions) {
        // A nonzero key matches on key code alone and ignores the conditions; KeyPress passes
        // condition 0.
        const bool match = key ? a.key == key : (a.conditions & condition) != 0;
        // Checked on every record because an action run may clear host_ or unload the owner.
        if (match && host_ && !owner->unloaded_) {
            buttonRan_ = true;
            host_->RunButtonActions(*owner, a.actions);
        }
    }
}

bool Player::Pointer(int x, int y, int viewW, int viewH, int press) {
    if (!root_ || viewW <= 0 || viewH <= 0) return false;
    buttonRan_ = false;
    const swf::Rect st = Stage();
    const raster::Matrix toView =
        raster::StageMatrix(scale_, static_cast<float>(st.xmin), static_cast<float>(st.ymin),
                            static_cast<float>(st.xmax - st.xmin), static_cast<float>(st.ymax - st.ymin), viewW, viewH);
    // Adding 0.5 targets the pixel's centre, and the inverse of the stage-to-view matrix turns it
    // into stage twips.
    const raster::Point at = toView.Inverse().Apply({static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f});
    // the pointer gets there first, then the button goes down or up
    ButtonsAt(at);
    // Only a change in pressed state triggers the second pass; a repeated down or up with the same
    // value is ignored.
    if (press != 0 && root_ && mouseDown_ != (press > 0)) {
        mouseDown_ = press > 0;
        ButtonsAt(at);
    }
    // Frame actions queued by the button handlers run within this same pointer event.
    RunQueued();
    FlushRemoved();
    return buttonRan_;
}

void Player::ButtonsAt(raster::Point at) {
    namespace bt = swf::button;
    // Each pass makes at most one change of state; leaving one button may enter another.
    for (int pass = 0; pass < 4 && root_; ++pass) {
        const ButtonRef hit = ButtonAt(at.x, at.y);
        // A stale active button drops to Idle without firing any leave actions.
        if (activeState_ != ButtonState::Idle && !Alive(active_)) activeState_ = ButtonState::Idle;
        // True only when the pointer is over the very button that is already active.
        const bool over = hit.button && activeState_ != ButtonState::Idle && hit == active_;
        const ButtonRef current = active_;
        const ButtonState before = activeState_;
        bool again = false;
        switch (activeState_) {
            case ButtonState::Idle:
                if (!hit.button) break;
                if (!mouseDown_) {
                    active_ = hit;
                    activeState_ = ButtonState::OverUp;
                    FireButton(hit, bt::IdleToOverUp);
                } else if (hit.button->trackAsMenu) {
                    active_ = hit;
                    activeState_ = ButtonState::OverDown;
                    FireButton(hit, bt::IdleToOverDown);
                }
                break;
            case ButtonState::OverUp:
                if (!over) {
                    activeState_ = ButtonState::Idle;
                    FireButton(current, bt::OverUpToIdle);
                    // Setting again lets the next pass enter whatever button is now under the
                    // pointer.
                    again = true;
                } else if (mouseDown_) {
                    activeState_ = ButtonState::OverDown;
                    FireButton(current, bt::OverUpToOverDown);
                }
                break;
            case ButtonState::OverDown:
                if (over) {
                    if (!mouseDown_) {
                        activeState_ = ButtonState::OverUp;
                        FireButton(current, bt::OverDownToOverUp);
                    }
                } else if (current.button->trackAsMenu) {
                    activeState_ = ButtonState::Idle;
                    FireButton(current, bt::OverDownToIdle);
                    again = true;
                } else {
                    // released outside in the same event: it dragged out first
                    activeState_ = ButtonState::OutDown;
                    FireButton(current, bt::OverDownToOutDown);
                    // If the pointer is already up, the next pass takes OutDown to Idle, so a
                    // release outside fires OverDownToOutDown and then OutDownToIdle in one event.
                    again = !mouseDown_;
                }
                break;
            case ButtonState::OutDown:
                if (!mouseDown_) {
                    activeState_ = ButtonState::Idle;
                    FireButton(current, bt::OutDownToIdle);
                    again = true;
                } else if (over) {
                    activeState_ = ButtonState::OverDown;
                    FireButton(current, bt::OutDownToOverDown);
                }
                break;
        }
        if (activeState_ != before || !(active_ == current)) {
            // the old button shows its up state, the active one the state it is in
            if (auto owner = current.owner.lock(); owner && Alive(current)) owner->ShowButtonState(current.depth, 0);
            if (auto owner = active_.owner.lock(); owner && Alive(active_))
                owner->ShowButtonState(active_.depth, activeState_ == ButtonState::OverUp     ? 1
                                                      : activeState_ == ButtonState::OverDown ? 2
                                                                                              : 0);
        }
        // An idle state clears the active reference, so the next pass compares against no button.
        if (activeState_ == ButtonState::Idle) active_ = ButtonRef{};
        if (!again) break;
    }
}

bool Player::MouseMove(int x, int y, int viewW, int viewH) { return Pointer(x, y, viewW, viewH, 0); }
bool Player::MouseDown(int x, int y, int viewW, int viewH) { return Pointer(x, y, viewW, viewH, 1); }
bool Player::MouseUp(int x, int y, int viewW, int viewH) { return Pointer(x, y, viewW, viewH, -1); }

bool Player::KeyPress(int key) {
    // Only key codes 1–127 are accepted; any other key returns false and runs nothing.
    if (!root_ || key <= 0 || key > 127) return false;
    buttonRan_ = false;
    std::vector<ButtonRef> all;
    // With top null the point {0, 0} is never used, and every button in the visible tree is
    // collected in list order.
    FindButtons(*root_, ToRaster(rootPlacement_.matrix), {0, 0}, 0, nullptr, &all);
    // Every collected button gets the key; FireButton's Alive check skips buttons removed by
    // earlier handlers.
    for (const ButtonRef& ref : all) FireButton(ref, 0, key);
    RunQueued();
    FlushRemoved();
    return buttonRan_;
}

}  // namespace player
