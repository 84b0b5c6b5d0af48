// What the script machine needs from the timeline. The machine never sees the
// player's own types: clips are opaque handles that the host hands out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace avm1 {

using ClipHandle = std::uintptr_t;
inline constexpr ClipHandle kNoClip = 0;

// Display property numbers as the file format numbers them (GetProperty/SetProperty).
enum Property : int {
    kPropX = 0,
    kPropY = 1,
    kPropXScale = 2,
    kPropYScale = 3,
    kPropCurrentFrame = 4,
    kPropTotalFrames = 5,
    kPropAlpha = 6,
    kPropVisible = 7,
    kPropWidth = 8,
    kPropHeight = 9,
    kPropRotation = 10,
    kPropTarget = 11,
    kPropFramesLoaded = 12,
    kPropName = 13,
    kPropDropTarget = 14,
    kPropUrl = 15,
    kPropHighQuality = 16,
    kPropFocusRect = 17,
    kPropSoundBufTime = 18,
    kPropQuality = 19,
    kPropXMouse = 20,
    kPropYMouse = 21,
    kPropCount = 22
};

struct Bounds {
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;  // pixels
};

// Depths: the host works with the timeline's own depth numbers; scripts see
// depth - 16384 (getDepth, the depth argument of the clip methods).
inline constexpr int kScriptDepthOffset = 16384;

class Host {
public:
    virtual ~Host() = default;

    // --- The clip tree -------------------------------------------------------
    // _levelN; kNoClip when no movie is loaded there. Level 0 is the main movie.
    virtual ClipHandle Level(int n) = 0;
    virtual ClipHandle Parent(ClipHandle clip) = 0;  // kNoClip for a level
    // The child whose instance name matches (ASCII case folded when !caseSensitive).
    virtual ClipHandle Child(ClipHandle clip, std::string_view name, bool caseSensitive) = 0;
    // Named children, for `for (k in clip)`.
    virtual std::vector<ClipHandle> Children(ClipHandle) { return {}; }
    virtual std::string Name(ClipHandle clip) = 0;  // instance name; "" for a level
    virtual void SetName(ClipHandle, std::string_view) {}
    virtual int Depth(ClipHandle) { return 0; }  // timeline depth
    virtual std::string Url(ClipHandle) { return ""; }
    virtual double BytesLoaded(ClipHandle) { return 0; }
    virtual double BytesTotal(ClipHandle) { return 0; }

    // --- Timeline control (frames are 1-based) -----------------------------------
    virtual int CurrentFrame(ClipHandle clip) = 0;
    virtual int TotalFrames(ClipHandle clip) = 0;
    virtual int FramesLoaded(ClipHandle clip) { return TotalFrames(clip); }
    virtual int FindLabel(ClipHandle, std::string_view /*label*/) { return 0; }  // 0: no such label
    // Moves the playhead; the play state is not changed (the machine calls Play/Stop).
    // The host clamps the frame to the clip's range.
    virtual void GotoFrame(ClipHandle clip, int frame) = 0;
    virtual void Play(ClipHandle clip) = 0;
    virtual void Stop(ClipHandle clip) = 0;
    // The Call action: run the actions of that frame now, without moving the playhead
    // (the host calls Vm::RunActions for them).
    virtual void CallFrame(ClipHandle, int /*frame*/) {}

    // --- Display properties (numeric ones: x, y, scales, alpha, visible, width, height,
    // rotation, mouse position). Names, paths, frames and quality are the machine's.
    virtual double GetProperty(ClipHandle clip, int index) = 0;
    virtual void SetProperty(ClipHandle clip, int index, double value) = 0;

    // --- Display list edits (timeline depths) --------------------------------------
    virtual ClipHandle Duplicate(ClipHandle, std::string_view /*name*/, int /*depth*/) { return kNoClip; }
    virtual ClipHandle Attach(ClipHandle, std::string_view /*linkage*/, std::string_view /*name*/, int /*depth*/) {
        return kNoClip;
    }
    virtual ClipHandle CreateEmpty(ClipHandle, std::string_view /*name*/, int /*depth*/) { return kNoClip; }
    // The linkage name the clip's symbol is exported under ("" none), for registered classes.
    virtual std::string Linkage(ClipHandle) { return ""; }
    // Removes a clip that a script placed (duplicated, attached, created); the host
    // calls Vm::ClipRemoved for it and each of its children.
    virtual void Remove(ClipHandle) {}
    virtual void SwapDepths(ClipHandle, int /*depth*/) {}
    virtual int NextHighestDepth(ClipHandle) { return kScriptDepthOffset; }
    // Bounds of clip in the coordinate space of `space` (kNoClip: the stage).
    virtual Bounds GetBounds(ClipHandle, ClipHandle /*space*/) { return {}; }
    virtual bool HitTestPoint(ClipHandle clip, double x, double y, bool /*shape*/) {
        const Bounds b = GetBounds(clip, kNoClip);
        return x >= b.xMin && x <= b.xMax && y >= b.yMin && y <= b.yMax;
    }
    virtual void StartDrag(ClipHandle, bool /*lockCenter*/, const Bounds* /*constraint*/) {}
    virtual void StopDrag() {}

    // --- The movie and the world ------------------------------------------------
    virtual double StageWidth() { return 550; }
    virtual double StageHeight() { return 400; }
    virtual double TimerMs() = 0;   // milliseconds since the movie started (getTimer)
    virtual double NowEpochMs();    // wall clock for Date; default: the system clock
    virtual std::uint32_t Random(); // default: a small generator of the host's own
    virtual void ToggleQuality() {}
    virtual void StopSounds() {}

    // --- Output ----------------------------------------------------------------------
    virtual void Trace(std::string_view line) = 0;
    // A URL beginning "FSCommand:" (any case): command is the rest, args the target.
    virtual void FSCommand(std::string_view command, std::string_view args) = 0;
    // Every other GetURL/GetURL2. method: 0 none, 1 GET, 2 POST.
    virtual void GetURL(std::string_view /*url*/, std::string_view /*target*/, int /*method*/,
                        bool /*loadTarget*/, bool /*loadVariables*/) {}

private:
    std::uint64_t rng_ = 0x9E3779B97F4A7C15ull;
};

}  // namespace avm1
