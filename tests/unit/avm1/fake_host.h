// A timeline stand-in for the script machine's tests: clips are plain structs.
#pragma once

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "player/avm1/vm.h"

namespace avm1test {

// One clip of the timeline. The host owns every clip and passes its address out as the handle.
struct FakeClip {
    std::string name;
    FakeClip* parent = nullptr;
    std::vector<FakeClip*> children;
    int depth = 0;
    // 1-based frame number. GotoFrame keeps it within 1..total.
    int current = 1;
    int total = 1;
    bool playing = true;
    // Indexed by the machine's property numbers. NewClip sets both scales and alpha to 100 and
    // visible to 1; every other property starts at 0.
    std::array<double, avm1::kPropCount> props{};
    // Maps a label to its frame. FindLabel returns 0 for a label that is not here.
    std::map<std::string, int> labels;
    // Local bounds. GetBounds shifts them by the clip's x and y properties, so x = 5 turns 0..10
    // into 5..15.
    avm1::Bounds bounds{0, 0, 10, 10};
    // Every frame passed to CallFrame, in call order, whether or not a script was registered for
    // it.
    std::vector<int> calledFrames;
};

// Answers every Host call from a tree of FakeClip structs, and logs traces, FSCommands and URL
// requests in public vectors for tests to read.
class FakeHost : public avm1::Host {
public:
    // Root has no parent and 10 frames. Level(0) returns it, and every other level number gives
    // kNoClip.
    FakeHost() {
        root = NewClip(nullptr, "", 0);
        root->total = 10;
    }

    // The clip is kept in clips_, so it outlives Detach. It is linked into its parent's children
    // only when a parent is given.
    FakeClip* NewClip(FakeClip* parent, std::string name, int depth, int total = 1) {
        clips_.push_back(std::make_unique<FakeClip>());
        FakeClip* c = clips_.back().get();
        c->name = std::move(name);
        c->parent = parent;
        c->depth = depth;
        c->total = total;
        c->props[avm1::kPropXScale] = 100;
        c->props[avm1::kPropYScale] = 100;
        c->props[avm1::kPropAlpha] = 100;
        c->props[avm1::kPropVisible] = 1;
        if (parent) parent->children.push_back(c);
        return c;
    }
    // H casts the clip's address to a handle, and C casts it back, so C(H(c)) == c.
    static avm1::ClipHandle H(FakeClip* c) { return reinterpret_cast<avm1::ClipHandle>(c); }
    static FakeClip* C(avm1::ClipHandle h) { return reinterpret_cast<FakeClip*>(h); }
    FakeClip* Find(FakeClip* parent, const std::string& name) {
        for (FakeClip* c : parent->children)
            if (c->name == name) return c;
        return nullptr;
    }

    avm1::ClipHandle Level(int n) override { return n == 0 ? H(root) : avm1::kNoClip; }
    avm1::ClipHandle Parent(avm1::ClipHandle clip) override { return C(clip)->parent ? H(C(clip)->parent) : avm1::kNoClip; }
    // Returns the first child whose name has the same length and matching bytes. When
    // caseSensitive is false, both sides are lowered per byte with tolower, so "FOO" finds "Foo"
    // only in that mode.
    avm1::ClipHandle Child(avm1::ClipHandle clip, std::string_view name, bool caseSensitive) override {
        for (FakeClip* c : C(clip)->children) {
            if (c->name.size() != name.size()) continue;
            bool same = true;
            for (std::size_t i = 0; i < name.size() && same; ++i) {
                char a = c->name[i], b = name[i];
                if (!caseSensitive) {
                    a = static_cast<char>(std::tolower(static_cast<unsigned char>(a)));
                    b = static_cast<char>(std::tolower(static_cast<unsigned char>(b)));
                }
                same = a == b;
            }
            if (same) return H(c);
        }
        return avm1::kNoClip;
    }
    std::vector<avm1::ClipHandle> Children(avm1::ClipHandle clip) override {
        std::vector<avm1::ClipHandle> out;
        for (FakeClip* c : C(clip)->children) out.push_back(H(c));
        return out;
    }
    std::string Name(avm1::ClipHandle clip) override { return C(clip)->name; }
    void SetName(avm1::ClipHandle clip, std::string_view name) override { C(clip)->name = std::string(name); }
    int Depth(avm1::ClipHandle clip) override { return C(clip)->depth; }
    int CurrentFrame(avm1::ClipHandle clip) override { return C(clip)->current; }
    int TotalFrames(avm1::ClipHandle clip) override { return C(clip)->total; }
    int FindLabel(avm1::ClipHandle clip, std::string_view label) override {
        auto it = C(clip)->labels.find(std::string(label));
        return it == C(clip)->labels.end() ? 0 : it->second;
    }
    // On a 10-frame clip, frame 0 becomes 1 and frame 99 becomes 10.
    void GotoFrame(avm1::ClipHandle clip, int frame) override { C(clip)->current = std::clamp(frame, 1, C(clip)->total); }
    void Play(avm1::ClipHandle clip) override { C(clip)->playing = true; }
    void Stop(avm1::ClipHandle clip) override { C(clip)->playing = false; }
    // Always records the frame. It then runs frameScripts[frame] at version 6 on this clip, but
    // only when a script is registered and vm is set.
    void CallFrame(avm1::ClipHandle clip, int frame) override {
        C(clip)->calledFrames.push_back(frame);
        auto it = frameScripts.find(frame);
        if (it != frameScripts.end() && vm) vm->RunActions(clip, it->second, 6);
    }
    double GetProperty(avm1::ClipHandle clip, int index) override { return C(clip)->props[static_cast<std::size_t>(index)]; }
    void SetProperty(avm1::ClipHandle clip, int index, double value) override {
        C(clip)->props[static_cast<std::size_t>(index)] = value;
    }
    // A clip with no parent, such as root, gives kNoClip. Otherwise any sibling at the target
    // depth is detached first. The copy gets the source's frame count and properties, but not its
    // children, labels, bounds or current frame.
    avm1::ClipHandle Duplicate(avm1::ClipHandle src, std::string_view name, int depth) override {
        FakeClip* s = C(src);
        if (!s->parent) return avm1::kNoClip;
        RemoveAtDepth(s->parent, depth);
        FakeClip* c = NewClip(s->parent, std::string(name), depth, s->total);
        c->props = s->props;
        return H(c);
    }
    // "ball" is the only linkage name known here, and it makes a 3-frame clip. Any other name
    // attaches nothing.
    avm1::ClipHandle Attach(avm1::ClipHandle parent, std::string_view linkage, std::string_view name, int depth) override {
        if (linkage != "ball") return avm1::kNoClip;
        RemoveAtDepth(C(parent), depth);
        return H(NewClip(C(parent), std::string(name), depth, 3));
    }
    avm1::ClipHandle CreateEmpty(avm1::ClipHandle parent, std::string_view name, int depth) override {
        RemoveAtDepth(C(parent), depth);
        return H(NewClip(C(parent), std::string(name), depth));
    }
    void Remove(avm1::ClipHandle clip) override { Detach(C(clip)); }
    // A sibling already at the target depth takes this clip's old depth, so two clips do not end
    // up sharing it. With no sibling there, the clip simply moves.
    void SwapDepths(avm1::ClipHandle clip, int depth) override {
        FakeClip* c = C(clip);
        for (FakeClip* o : c->parent->children)
            if (o != c && o->depth == depth) o->depth = c->depth;
        c->depth = depth;
    }
    int NextHighestDepth(avm1::ClipHandle clip) override {
        // Starts one below kScriptDepthOffset. A clip with no children, or with only lower depths,
        // therefore gets kScriptDepthOffset; otherwise the result is the highest child depth plus
        // one.
        int d = avm1::kScriptDepthOffset - 1;
        for (FakeClip* o : C(clip)->children) d = std::max(d, o->depth);
        return d + 1;
    }
    // The second handle is not used: the bounds are always the local box shifted by x and y.
    avm1::Bounds GetBounds(avm1::ClipHandle clip, avm1::ClipHandle) override {
        avm1::Bounds b = C(clip)->bounds;
        const double x = C(clip)->props[avm1::kPropX], y = C(clip)->props[avm1::kPropY];
        return {b.xMin + x, b.yMin + y, b.xMax + x, b.yMax + y};
    }
    // Tests set time directly to control what the machine reads as elapsed time.
    double TimerMs() override { return time; }
    double NowEpochMs() override { return 1000000000000.0; }  // 2001-09-09T01:46:40Z
    void Trace(std::string_view line) override { traces.emplace_back(line); }
    void FSCommand(std::string_view command, std::string_view args) override {
        fscommands.emplace_back(std::string(command), std::string(args));
    }
    // Logged as url|target|method, with |T and |V added when those flags are set, so one string
    // comparison checks every argument.
    void GetURL(std::string_view url, std::string_view target, int method, bool loadTarget, bool loadVars) override {
        urls.push_back(std::string(url) + "|" + std::string(target) + "|" + std::to_string(method) + (loadTarget ? "|T" : "") +
                       (loadVars ? "|V" : ""));
    }

    FakeClip* root;
    // Set by Machine. While it is null, CallFrame runs no script and Detach tells no machine.
    avm1::Vm* vm = nullptr;
    double time = 0;
    std::vector<std::string> traces;
    std::vector<std::pair<std::string, std::string>> fscommands;
    std::vector<std::string> urls;
    std::map<int, std::vector<std::uint8_t>> frameScripts;  // for the Call action

private:
    // Detaches only the first child found at the depth. It returns at once because Detach erases
    // from the vector being walked.
    void RemoveAtDepth(FakeClip* parent, int depth) {
        for (FakeClip* o : parent->children)
            if (o->depth == depth) {
                Detach(o);
                return;
            }
    }
    void Detach(FakeClip* c) {
        // Walks a copy, because each child's Detach erases that child from this very vector.
        // Descendants are reported to the machine before the clip itself.
        for (FakeClip* child : std::vector<FakeClip*>(c->children)) Detach(child);
        if (c->parent) {
            auto& sib = c->parent->children;
            sib.erase(std::remove(sib.begin(), sib.end(), c), sib.end());
        }
        // The machine hears of the removal after the clip has left its parent's list. Its memory
        // still lives in clips_.
        if (vm) vm->ClipRemoved(H(c));
    }
    // Owns every clip ever made. None is freed before the host.
    std::vector<std::unique_ptr<FakeClip>> clips_;
};

}  // namespace avm1test
