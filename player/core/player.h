// The player: a loaded movie, its timelines and its picture. The ActiveX control drives it
// from a window timer (Tick every FrameIntervalMs) and paints with Render or PaintTo.
#pragma once

#include "player/core/library.h"
#include "player/raster/raster.h"
#include "player/swf/swf.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace player {

class Clip;
class Player;
class Scripting;

using ScaleMode = raster::ScaleMode;

// Pixels [left, right) x [top, bottom).
struct PixelRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool Empty() const { return right <= left || bottom <= top; }
    long long Area() const { return Empty() ? 0 : static_cast<long long>(right - left) * (bottom - top); }
    bool operator==(const PixelRect&) const = default;
};

// One object on a display list.
struct DisplayObject {
    std::uint16_t depth = 0;
    std::uint16_t characterId = 0;
    swf::Matrix matrix;
    swf::ColorTransform cxform;
    std::uint16_t ratio = 0;
    std::string name;
    std::uint16_t clipDepth = 0;  // non-zero: a mask for the depths above it up to this one
    std::uint32_t placedFrame = 0;
    const Definition* def = nullptr;
    const std::vector<swf::ClipAction>* clipActions = nullptr;
    std::shared_ptr<Clip> clip;         // sprites
    std::vector<DisplayObject> parts;   // buttons: the characters of their state
    std::uint8_t buttonState = 0;       // buttons: 0 up, 1 over, 2 down
    bool visible = true;
    bool scripted = false;  // a script set its transform: timeline moves leave it alone
    bool dynamic = false;   // placed by a script: kept when the timeline jumps
};

// Where the script interpreter plugs in. Every call comes after the display lists of
// the whole tick are updated; a handler may call the clips' timeline operations.
class ScriptHost {
public:
    virtual ~ScriptHost() = default;
    // True when a script was cut off for running too long.
    virtual bool RunFrameActions(Clip& clip, std::uint32_t frame, const std::vector<swf::Bytes>& actions) = 0;
    virtual void RunInitActions(std::uint16_t spriteId, const swf::Bytes& actions) = 0;
    virtual void ClipPlaced(Clip& clip, const std::vector<swf::ClipAction>& clipActions) = 0;
    // Once per frame step: after the placement events, before the frame actions.
    virtual void EnterFrame() {}
    // Once per frame step, after the frame actions.
    virtual void StepDone() {}
    // A sprite left the display list; it and its children are still whole.
    virtual void ClipUnloading(Clip&) {}
    // A button's actions for a pointer or key event; clip holds the button.
    virtual void RunButtonActions(Clip&, const swf::Bytes&) {}
};

// Keys as a button's key conditions name them; other keys are their character.
enum ButtonKey : int {
    kKeyLeft = 1, kKeyRight = 2, kKeyHome = 3, kKeyEnd = 4, kKeyInsert = 5, kKeyDelete = 6,
    kKeyBackspace = 8, kKeyEnter = 13, kKeyUp = 14, kKeyDown = 15, kKeyPageUp = 16,
    kKeyPageDown = 17, kKeyTab = 18, kKeyEscape = 19,
};

// A running timeline: the root or one placed sprite.
class Clip : public std::enable_shared_from_this<Clip> {
public:
    Clip(Player& player, const swf::Timeline& timeline, std::uint16_t characterId, Clip* parent, int nesting);
    ~Clip();
    Clip(const Clip&) = delete;
    Clip& operator=(const Clip&) = delete;

    void Play() { playing_ = true; }
    void Stop() { playing_ = false; }
    bool IsPlaying() const { return playing_; }
    // 0-based, clamped to the timeline; the target frame's actions run.
    void GotoFrame(std::uint32_t frame);
    bool GotoLabel(std::string_view label);
    std::uint32_t CurrentFrame() const { return current_; }
    std::uint32_t FrameCount() const;

    std::uint16_t CharacterId() const { return characterId_; }
    Clip* Parent() const { return parent_; }
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::map<std::uint16_t, DisplayObject>& DisplayList() const { return list_; }
    Clip* FindChild(std::string_view name) const;
    Player& Owner() const { return player_; }

    // Driven by the player: one frame step of this clip and the clips under it.
    void Advance();
    void ShowFirstFrame();

private:
    friend class Player;
    friend class Scripting;
    using List = std::map<std::uint16_t, DisplayObject>;
    void Apply(List& list, const swf::DisplayOp& op, std::uint32_t frame, bool instantiate);
    void Instantiate(DisplayObject& obj);
    void Instantiate(DisplayObject& obj, int extra, int& budget);
    void BuildParts(DisplayObject& obj, const std::vector<swf::ButtonRecord>& records, int extra, int& budget);
    void ShowButtonState(std::uint16_t depth, std::uint8_t state);  // 0 up, 1 over, 2 down
    void EnterFrame(std::uint32_t frame);  // forward by one
    void RebuildTo(std::uint32_t frame);
    void QueueActions(std::uint32_t frame);
    void AdvanceChildren(List& list);

    Player& player_;
    const swf::Timeline& timeline_;
    std::uint16_t characterId_;
    Clip* parent_;
    int nesting_;
    std::string name_;
    List list_;
    std::uint32_t current_ = 0;
    bool playing_ = true;
    bool fresh_ = true;     // created in this step: it starts moving with the next one
    bool restart_ = false;  // the root was told to play at its end without loop
    bool unloaded_ = false; // left the display list and its unload events ran
};

class Player {
public:
    Player();
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Loading. A file that is missing or unreadable leaves the player empty (background
    // only); the result says whether a movie is loaded.
    bool LoadFile(const std::filesystem::path& path);
    bool LoadBytes(std::span<const std::uint8_t> data);
    void Unload();
    bool HasMovie() const { return root_ != nullptr; }
    // Why the last load failed or stopped early, and what it skipped.
    const std::optional<swf::Diagnostic>& LoadError() const { return loadError_; }
    const std::vector<swf::Diagnostic>& Warnings() const { return warnings_; }

    // Playback of the root timeline; sprites keep their own state.
    void Play();
    void Stop();
    bool IsPlaying() const;
    void SetLoop(bool loop) { loop_ = loop; }
    bool Loop() const { return loop_; }
    void GotoFrame(std::uint32_t frame);  // 0-based
    std::uint32_t CurrentFrame() const;
    std::uint32_t FrameCount() const;

    // Advances by elapsed time; returns the frames stepped (at most MaxFramesPerTick,
    // time beyond that is dropped so a stalled caller does not fast-forward).
    std::uint32_t Tick(std::uint32_t milliseconds);
    void SetMaxFramesPerTick(std::uint32_t n) { maxFramesPerTick_ = n ? n : 1; }
    std::uint32_t MaxFramesPerTick() const { return maxFramesPerTick_; }
    // Frame actions run in one go (a step, a goto from outside), gotos within scripts included;
    // a script cut off for running too long uses up the share of a thousand runs.
    static constexpr std::size_t kMaxQueuedRuns = 10000;
    static constexpr std::size_t kRunawayCost = 1000;
    double FrameRate() const;          // frames per second, within 1..120
    std::uint32_t FrameIntervalMs() const;  // for the control's timer

    // Picture.
    void SetScaleMode(ScaleMode mode) { scale_ = mode; }
    void SetScale(std::string_view text) { scale_ = raster::ParseScaleMode(text); }
    ScaleMode GetScaleMode() const { return scale_; }
    raster::Color BackgroundColor() const;
    // Stage in twips; 550 x 400 pixels when empty.
    swf::Rect Stage() const;
    // A whole frame of the given size.
    void Render(raster::Frame& frame, int width, int height);
    raster::Frame Render(int width, int height);
    // Brings `frame`, last drawn by Render or RenderChanges, up to the picture at this size,
    // drawing again only where something changed; returns those rectangles (none when
    // nothing did). Another frame, size, scale mode, background or movie draws it whole.
    const std::vector<PixelRect>& RenderChanges(raster::Frame& frame, int width, int height);
    // The view of viewW x viewH drawn with its top-left at (x, y) of the caller's BGRA
    // pixels; parts outside the target are left out.
    void PaintTo(raster::Surface target, int x, int y, int viewW, int viewH);

    // Seams for the script interpreter and the control's FSCommand event. The player
    // runs the movie's scripts itself; a host set here takes their place (nullptr: none).
    void SetScriptHost(ScriptHost* host) { host_ = host; }
    ScriptHost* Host() const { return host_; }
    using FsCommandHandler = std::function<void(const std::string& command, const std::string& args)>;
    void SetFsCommandHandler(FsCommandHandler h) { fsCommand_ = std::move(h); }
    void FsCommand(const std::string& command, const std::string& args) {
        if (fsCommand_) fsCommand_(command, args);
    }
    // trace() lines of the movie's scripts; dropped when no handler is set.
    using TraceHandler = std::function<void(const std::string& line)>;
    void SetTraceHandler(TraceHandler h) { trace_ = std::move(h); }
    void Trace(const std::string& line) {
        if (trace_) trace_(line);
    }

    // Input for the movie's buttons. Positions are in the pixels of a view of viewW x
    // viewH, as PaintTo draws it; each call runs the actions of the buttons it changes
    // and says whether any ran (the picture may have changed).
    bool MouseMove(int x, int y, int viewW, int viewH);
    bool MouseDown(int x, int y, int viewW, int viewH);
    bool MouseUp(int x, int y, int viewW, int viewH);
    // A character or a ButtonKey: runs the actions of every button waiting for that key.
    bool KeyPress(int key);

    Clip* Root() const { return root_.get(); }
    // Where scripts put the root (_root._x, _alpha, ...): applied on top of the stage.
    const DisplayObject& RootPlacement() const { return rootPlacement_; }
    const Library* GetLibrary() const { return library_.get(); }
    const swf::Movie* Movie() const { return movie_.get(); }

    // caps against hostile movies
    static constexpr int kMaxNesting = 32;
    static constexpr std::uint32_t kMaxClips = 20000;

private:
    friend class Clip;
    friend class Scripting;
    bool Load(const std::function<swf::ParseResult()>& parse);
    void Step();
    void RunQueued(bool step = false);
    // Sprites are made here: the last owner letting go hands them back to Release,
    // which keeps them until their unload events have run.
    std::shared_ptr<Clip> NewClip(const swf::Timeline& timeline, std::uint16_t characterId, Clip* parent, int nesting);
    void Release(Clip* clip);
    void FlushRemoved();
    void ClipDestroyed(Clip& clip);
    // Buttons under the pointer and their state.
    struct ButtonRef {
        std::weak_ptr<Clip> owner;  // the clip whose display list holds it
        std::uint16_t depth = 0;
        const swf::Button* button = nullptr;
        bool operator==(const ButtonRef& o) const {
            return button == o.button && depth == o.depth && !owner.owner_before(o.owner) && !o.owner.owner_before(owner);
        }
    };
    enum class ButtonState : std::uint8_t { Idle, OverUp, OverDown, OutDown };
    bool Pointer(int x, int y, int viewW, int viewH, int press);  // press: -1 up, 0 move, 1 down
    void ButtonsAt(raster::Point at);  // the changes of state with the pointer there
    ButtonRef ButtonAt(float x, float y) const;
    void FindButtons(const Clip& clip, const raster::Matrix& m, raster::Point at, int nesting, ButtonRef* top,
                     std::vector<ButtonRef>* all) const;
    bool CharacterHit(std::uint16_t id, const raster::Matrix& m, raster::Point at, int nesting) const;
    bool Alive(const ButtonRef& ref) const;
    void FireButton(const ButtonRef& ref, std::uint16_t condition, int key = 0);
    // The picture as a list of drawing steps: the display tree walked once, each shape with
    // its place in the tree, its state and its pixel bounds, so that two frames compare.
    struct DrawOp {
        enum class Kind : std::uint8_t { Shape, BeginMask, EndMask, PopMask };
        Kind kind = Kind::Shape;
        bool mask = false;  // drawn into a mask
        std::uint16_t ratio = 0;
        const Definition* def = nullptr;
        std::uint64_t key = 0;      // the path of depths that leads to it
        std::uint64_t maskKey = 0;  // the masks it is drawn under
        raster::Matrix m;
        raster::ColorTransform cx;
        PixelRect bounds;  // within the view
        bool SameState(const DrawOp& o) const;
        static DrawOp Of(Kind k) {
            DrawOp op;
            op.kind = k;
            return op;
        }
    };
    struct Walk {
        std::vector<DrawOp>* ops;
        int width, height;
        int masking = 0;  // depth of mask content being recorded
        std::vector<std::uint64_t> masks;  // keys of the masks in force
    };
    void Record(std::vector<DrawOp>& ops, const raster::Matrix& view, int width, int height);
    template <class It>
    void RecordRange(Walk& w, It begin, It end, const raster::Matrix& m, const raster::ColorTransform& cx, int nesting,
                     std::uint64_t path);
    void RecordObject(Walk& w, const DisplayObject& obj, const raster::Matrix& m, const raster::ColorTransform& cx,
                      int nesting, std::uint64_t key);
    // Draws the steps into `target`, moved by (dx, dy); with `clip`, only shapes that reach it.
    void Replay(const std::vector<DrawOp>& ops, raster::Surface target, float dx, float dy, const PixelRect* clip);
    raster::Matrix ViewMatrix(int width, int height) const;
    const raster::Shape* ShapeOf(const DrawOp& op) const;
    // Shape-space bounds of a character, strokes included; kept per character.
    const raster::Bounds& LocalBounds(const DrawOp& op);
    void Diff(const std::vector<DrawOp>& before, const std::vector<DrawOp>& after, std::vector<PixelRect>& out,
              bool& whole);

    std::shared_ptr<const swf::Movie> movie_;
    std::unique_ptr<Library> library_;
    std::shared_ptr<Clip> root_;
    DisplayObject rootPlacement_;
    std::optional<swf::Diagnostic> loadError_;
    std::vector<swf::Diagnostic> warnings_;
    bool loop_ = true;
    ScaleMode scale_ = ScaleMode::ShowAll;
    double accumulator_ = 0;
    std::uint32_t maxFramesPerTick_ = 4;
    std::uint32_t liveClips_ = 0;
    std::vector<bool> initDone_;
    struct Pending {
        std::weak_ptr<Clip> clip;
        std::uint32_t frame;
        const std::vector<swf::ClipAction>* placed;  // a placement event instead of a frame
    };
    std::vector<Pending> queue_;
    ScriptHost* host_ = nullptr;
    FsCommandHandler fsCommand_;
    TraceHandler trace_;
    std::unique_ptr<Scripting> scripting_;
    std::vector<std::unique_ptr<Clip>> retired_;
    bool dropping_ = false;  // clips let go now are deleted at once
    double clockMs_ = 0;     // time given to Tick since the movie was loaded
    raster::Renderer renderer_;
    // What the frame of RenderChanges holds.
    struct Shown {
        const std::uint32_t* pixels = nullptr;
        int width = -1, height = -1;
        ScaleMode scale = ScaleMode::ShowAll;
        raster::Color background;
        const swf::Movie* movie = nullptr;
        std::vector<DrawOp> ops;
    } shown_;
    std::vector<DrawOp> ops_;  // scratch for the next picture
    std::vector<std::pair<std::uint64_t, std::uint32_t>> keysBefore_, keysAfter_;
    std::vector<PixelRect> changed_;
    std::unordered_map<const Definition*, raster::Bounds> localBounds_;  // looked up for every shape of every frame
    ButtonRef active_;  // the button the pointer is over or pressed on
    ButtonState activeState_ = ButtonState::Idle;
    bool mouseDown_ = false;
    bool buttonRan_ = false;  // a button's actions ran during this input
};

}  // namespace player
