// The script machine wired to the timeline. The player owns one: it is the player's
// ScriptHost (frame actions, clip events) and the machine's Host (the clip tree, display
// properties, output). A new machine is made for every movie loaded.
#pragma once

#include "player/avm1/vm.h"
#include "player/core/player.h"

#include <memory>
#include <unordered_map>

namespace player {

// Scripting is both interfaces at once, so one object answers the player's calls into scripts and
// the machine's calls back into the clip tree. Copying is deleted because it holds a reference to
// its player and sole ownership of the machine.
class Scripting final : public ScriptHost, public avm1::Host {
public:
    explicit Scripting(Player& player);
    ~Scripting() override;
    Scripting(const Scripting&) = delete;
    Scripting& operator=(const Scripting&) = delete;

    void MovieLoaded(int swfVersion);
    void MovieGone();
    void Forget(Clip& clip);     // the clip is being destroyed
    // The machine stays owned by vm_. Callers get a non-owning pointer, which is null whenever vm_
    // holds nothing.
    avm1::Vm* Machine() { return vm_.get(); }

    // ScriptHost
    bool RunFrameActions(Clip& clip, std::uint32_t frame, const std::vector<swf::Bytes>& actions) override;
    void RunInitActions(std::uint16_t spriteId, const swf::Bytes& actions) override;
    void ClipPlaced(Clip& clip, const std::vector<swf::ClipAction>& clipActions) override;
    void EnterFrame() override;
    void StepDone() override;
    void ClipUnloading(Clip& clip) override;
    void RunButtonActions(Clip& clip, const swf::Bytes& actions) override;

    // avm1::Host
    avm1::ClipHandle Level(int n) override;
    avm1::ClipHandle Parent(avm1::ClipHandle clip) override;
    avm1::ClipHandle Child(avm1::ClipHandle clip, std::string_view name, bool caseSensitive) override;
    std::vector<avm1::ClipHandle> Children(avm1::ClipHandle clip) override;
    std::string Name(avm1::ClipHandle clip) override;
    void SetName(avm1::ClipHandle clip, std::string_view name) override;
    int Depth(avm1::ClipHandle clip) override;
    double BytesLoaded(avm1::ClipHandle clip) override;
    double BytesTotal(avm1::ClipHandle clip) override;
    int CurrentFrame(avm1::ClipHandle clip) override;
    int TotalFrames(avm1::ClipHandle clip) override;
    int FindLabel(avm1::ClipHandle clip, std::string_view label) override;
    void GotoFrame(avm1::ClipHandle clip, int frame) override;
    void Play(avm1::ClipHandle clip) override;
    void Stop(avm1::ClipHandle clip) override;
    void CallFrame(avm1::ClipHandle clip, int frame) override;
    double GetProperty(avm1::ClipHandle clip, int index) override;
    void SetProperty(avm1::ClipHandle clip, int index, double value) override;
    avm1::ClipHandle Duplicate(avm1::ClipHandle clip, std::string_view name, int depth) override;
    avm1::ClipHandle CreateEmpty(avm1::ClipHandle clip, std::string_view name, int depth) override;
    avm1::ClipHandle Attach(avm1::ClipHandle clip, std::string_view linkage, std::string_view name, int depth) override;
    std::string Linkage(avm1::ClipHandle clip) override;
    void Remove(avm1::ClipHandle clip) override;
    void SwapDepths(avm1::ClipHandle clip, int depth) override;
    int NextHighestDepth(avm1::ClipHandle clip) override;
    avm1::Bounds GetBounds(avm1::ClipHandle clip, avm1::ClipHandle space) override;
    double StageWidth() override;
    double StageHeight() override;
    double TimerMs() override;
    void Trace(std::string_view line) override;
    void FSCommand(std::string_view command, std::string_view args) override;

private:
    struct Box;
    // A clip handle is just the clip's address cast to the handle type, and C casts it back with
    // const dropped. A handle therefore only means something while that clip object lives at that
    // address.
    static avm1::ClipHandle H(const Clip* c) { return reinterpret_cast<avm1::ClipHandle>(c); }
    static Clip* C(avm1::ClipHandle h) { return reinterpret_cast<Clip*>(h); }
    DisplayObject* Slot(const Clip& clip) const;
    // Slot, or the root's own placement for the root
    DisplayObject* Placement(const Clip& clip) const;
    // CodeOf takes the bytes by reference, matching code_, which is keyed on their address.
    avm1::Code CodeOf(const swf::Bytes& bytes);
    // False when the script was cut off for running too long.
    bool Run(Clip& clip, const swf::Bytes& bytes);
    void RunEvent(Clip& clip, avm1::ClipEvent event);
    Box ContentBounds(const Clip& clip, int nesting) const;
    Box ObjectBounds(const DisplayObject& obj, int nesting) const;
    raster::Matrix ToStage(const Clip& clip) const;
    // The DisplayObject is taken by value, so the caller's object is copied or moved in.
    bool Place(Clip& parent, DisplayObject obj);

    Player& player_;
    std::unique_ptr<avm1::Vm> vm_;
    // Starts at 6 before any MovieLoaded call.
    int version_ = 6;
    // Compiled code per byte buffer, keyed by the buffer's address rather than its contents. Two
    // equal buffers at different addresses get separate entries, and an entry must not outlive the
    // buffer whose address it holds.
    std::unordered_map<const swf::Bytes*, avm1::Code> code_;
    // Per clip, a pointer to its clip-action list, not a copy. The list pointed to must stay alive
    // as long as the entry does. It is keyed by clip address, like the handles.
    std::unordered_map<const Clip*, const std::vector<swf::ClipAction>*> events_;
};

}  // namespace player
