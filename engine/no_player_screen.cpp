/*
 * Runs the no-player screen: a black window that moves its panel to random places and closes at a
 * key, a click or a cursor movement. The first timer hides the cursor and records its position
 * once; the message timer then compares each later position with that point, while the move timer
 * places the panel through the process's generator. Without the side text file the window closes
 * at creation.
 */
#include "engine/forms/no_player.h"
#include "engine/modes.h"
#include "engine/no_player.h"
#include "engine/side_files.h"
#include "ui/application.h"
#include "ui/screen.h"

namespace engine {

Tcernaobrazovka* cernaobrazovka = nullptr;

namespace {

// The no-player screen's unit state.
std::string NoPlayerMessage;
std::int32_t NoPlayerReferenceX = 0;
std::int32_t NoPlayerReferenceY = 0;

}  // namespace

std::int32_t NextPanelPlace(std::int32_t windowSize, std::int32_t panelSize) {
    // For a 600-pixel window and a 200-pixel panel the place lies in 0 to 399; equal sizes give 0,
    // and a larger panel gives a negative range and a place from that negative room up to -1.
    return ProcessRandom().Draw(windowSize - panelSize);
}

Tcernaobrazovka::Tcernaobrazovka()
    : Form(forms::kCernaobrazovka),
      Panel1(Find<ui::Panel>("Panel1")),
      lblHlaska(Find<ui::Label>("lblHlaska")),
      tmrCas(Find<ui::Timer>("tmrCas")),
      tmrPrvni(Find<ui::Timer>("tmrPrvni")),
      tmrMove(Find<ui::Timer>("tmrMove")) {
    cernaobrazovka = this;
    OnCreate = [this] { FormCreate(); };
    OnKeyDown = [this](WORD& key, unsigned shift) { FormKeyDown(key, shift); };
    OnMouseDown = [this](ui::MouseButton b, unsigned s, int x, int y) { FormMouseDown(b, s, x, y); };
    tmrCas.OnTimer = [this] { tmrCasTimer(); };
    tmrPrvni.OnTimer = [this] { tmrPrvniTimer(); };
    tmrMove.OnTimer = [this] { tmrMoveTimer(); };
}

void Tcernaobrazovka::FormCreate() {
    SetCaption(ui::ProgramFileName());
    // Loads the cursor resource into screen slot 1 and makes it the form's cursor.
    ui::Screen::SetCursor(1, ::LoadCursorA(::GetModuleHandleA(nullptr), "GLIMMERFRAME"));
    Cursor = 1;
    if (!FileExists(SideFileBase() + ".c1")) {
        Close();
        return;
    }
    ReadSaverTextFile([](int index, const std::string& line) {
        if (index == 30) NoPlayerMessage = line;
    });
}

void Tcernaobrazovka::tmrPrvniTimer() {
    ::ShowCursor(FALSE);
    POINT p{};
    ::GetCursorPos(&p);
    NoPlayerReferenceX = p.x;
    NoPlayerReferenceY = p.y;
    // Disabled after its first tick, so the reference point is taken only once.
    tmrPrvni.SetEnabled(false);
}

void Tcernaobrazovka::tmrCasTimer() {
    SetStayOnTop(true);
    POINT p{};
    ::GetCursorPos(&p);
    lblHlaska.SetCaption(NoPlayerMessage);
    if (p.x != NoPlayerReferenceX || p.y != NoPlayerReferenceY) Close();
}

void Tcernaobrazovka::tmrMoveTimer() {
    std::int32_t top = NextPanelPlace(Height(), Panel1.Height());
    std::int32_t left = NextPanelPlace(Width(), Panel1.Width());
    Panel1.SetTop(top);
    Panel1.SetLeft(left);
}

void Tcernaobrazovka::FormMouseDown(ui::MouseButton, unsigned, int, int) { Close(); }

void Tcernaobrazovka::FormKeyDown(WORD&, unsigned) { Close(); }

}  // namespace engine
