#include "base/text.h"
#include "ui/application.h"
#include "ui/form.h"
#include "ui/screen.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

using ui::ControlLayout;
using ui::Kind;

constexpr ui::Font kBold{.name = "Tahoma", .height = -11, .charset = EASTEUROPE_CHARSET, .color = ui::clWhite, .bold = true};

constexpr ControlLayout kControls[] = {
    {.kind = Kind::Panel, .name = "pnl", .bounds = {10, 20, 200, 80}, .color = ui::clBlack, .bevel = false},
    {.kind = Kind::Label, .name = "lbl", .parent = "pnl", .bounds = {4, 4, 190, 30}, .caption = "hello",
     .font = &kBold, .alignment = ui::Alignment::Center, .wordWrap = true},
    {.kind = Kind::Edit, .name = "txtHolder", .bounds = {0, 0, 50, 21}, .caption = "txtHolder", .visible = false},
    {.kind = Kind::Button, .name = "btnOk", .bounds = {10, 120, 75, 25}, .caption = "OK", .tabStop = true,
     .isDefault = true},
    {.kind = Kind::Button, .name = "btnCancel", .bounds = {90, 120, 75, 25}, .caption = "Cancel", .tabStop = true,
     .isCancel = true},
    {.kind = Kind::Timer, .name = "tmr", .enabled = false, .interval = 10},
};

constexpr ui::FormLayout kLayout{
    .className = "TTestForm",
    .name = "testform",
    .caption = "Test form",
    .bounds = {30, 40, 300, 200},
    .borderStyle = ui::BorderStyle::Single,
    .borderIcons = ui::biSystemMenu,
    .stayOnTop = true,
    .controls = kControls,
};

constexpr ui::FormLayout kBare{
    .className = "TBareForm",
    .name = "bare",
    .caption = "Bare",
    .bounds = {0, 0, 100, 100},
    .borderStyle = ui::BorderStyle::None,
};

ui::FormPtr<ui::Form> MakeForm(const ui::FormLayout& layout = kLayout) {
    ui::App().Initialize();
    return ui::FormPtr<ui::Form>(new ui::Form(layout));
}

std::string WindowText(HWND h) {
    char text[256] = {};
    ::GetWindowTextA(h, text, sizeof text);
    return text;
}

// A message box of this process: a test run beside this one may show the same box.
HWND OwnBox(const char* caption) {
    for (HWND w = ::FindWindowExA(nullptr, nullptr, "#32770", caption); w;
         w = ::FindWindowExA(nullptr, w, "#32770", caption)) {
        DWORD pid = 0;
        ::GetWindowThreadProcessId(w, &pid);
        if (pid == ::GetCurrentProcessId()) return w;
    }
    return nullptr;
}

void PumpUntil(const std::function<bool()>& done, int ms = 3000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done() && std::chrono::steady_clock::now() < end) {
        ui::App().ProcessMessages();
        ::Sleep(5);
    }
}

MSG KeyDown(HWND target, WORD key) {
    MSG m{};
    m.hwnd = target;
    m.message = WM_KEYDOWN;
    m.wParam = key;
    return m;
}

TEST(Form, IsBuiltFromItsLayout) {
    auto form = MakeForm();
    HWND h = form->Handle();
    char cls[64] = {};
    ::GetClassNameA(h, cls, sizeof cls);
    EXPECT_STREQ(cls, "TTestForm");
    EXPECT_EQ(WindowText(h), "Test form");
    RECT client;
    ::GetClientRect(h, &client);
    EXPECT_EQ(client.right, 300);
    EXPECT_EQ(client.bottom, 200);
    LONG_PTR style = ::GetWindowLongPtrA(h, GWL_STYLE);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
    EXPECT_TRUE(::GetWindowLongPtrA(h, GWL_EXSTYLE) & WS_EX_TOPMOST);

    auto& panel = form->Find<ui::Panel>("pnl");
    auto& label = form->Find<ui::Label>("lbl");
    EXPECT_EQ(::GetParent(label.Handle()), panel.Handle());
    EXPECT_EQ(::GetParent(panel.Handle()), h);
    EXPECT_EQ(WindowText(label.Handle()), "hello");
    EXPECT_EQ(label.GetColor(), ui::clBlack);  // the panel's colour
    label.SetCaption("changed");
    EXPECT_EQ(WindowText(label.Handle()), "changed");
    // Clicks on a label reach its parent.
    EXPECT_EQ(::SendMessageA(label.Handle(), WM_NCHITTEST, 0, 0), HTTRANSPARENT);
    // ...unless it has a click handler of its own (a link label).
    int clicks = 0;
    label.OnClick = [&] { ++clicks; };
    EXPECT_EQ(::SendMessageA(label.Handle(), WM_NCHITTEST, 0, 0), HTCLIENT);
    ::SendMessageA(label.Handle(), WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(clicks, 1);

    auto& holder = form->Find<ui::Edit>("txtHolder");
    EXPECT_FALSE(::IsWindowVisible(holder.Handle()));
    EXPECT_EQ(holder.Text(), "txtHolder");
    holder.SetText("1");
    EXPECT_EQ(holder.Text(), "1");
    EXPECT_THROW(form->Find<ui::Label>("missing"), std::logic_error);
    EXPECT_THROW(form->Find<ui::Label>("pnl"), std::bad_cast);

    auto bare = MakeForm(kBare);
    style = ::GetWindowLongPtrA(bare->Handle(), GWL_STYLE);
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_FALSE(style & WS_CAPTION);
}

TEST(Form, DialogKeysPressTheDefaultAndCancelButtonsBeforeKeyHandlers) {
    auto form = MakeForm();
    int ok = 0, cancel = 0, formKeys = 0;
    form->Find<ui::Button>("btnOk").OnClick = [&] { ++ok; };
    form->Find<ui::Button>("btnCancel").OnClick = [&] { ++cancel; };
    form->OnKeyDown = [&](WORD&, unsigned) { ++formKeys; };
    form->Show();
    HWND self = form->Handle();

    EXPECT_TRUE(form->KeyMessage(KeyDown(self, VK_ESCAPE)));
    EXPECT_TRUE(form->KeyMessage(KeyDown(self, VK_RETURN)));
    EXPECT_EQ(cancel, 1);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(formKeys, 0);

    // Any other key reaches the form's own handler.
    EXPECT_FALSE(form->KeyMessage(KeyDown(self, 'A')));
    EXPECT_EQ(formKeys, 1);
}

TEST(Form, KeyPreviewSeesTheKeyFirstAndCanSwallowIt) {
    auto form = MakeForm();
    auto& button = form->Find<ui::Button>("btnOk");
    std::string order;
    button.OnKeyDown = [&](WORD&, unsigned) { order += "control "; };
    form->OnKeyDown = [&](WORD& key, unsigned) {
        order += "form ";
        if (key == 'X') key = 0;
    };
    form->KeyMessage(KeyDown(button.Handle(), 'A'));
    EXPECT_EQ(order, "control ");  // no key preview: the control only
    order.clear();
    form->KeyPreview = true;
    form->KeyMessage(KeyDown(button.Handle(), 'A'));
    EXPECT_EQ(order, "form control ");
    order.clear();
    EXPECT_TRUE(form->KeyMessage(KeyDown(button.Handle(), 'X')));
    EXPECT_EQ(order, "form ");
}

TEST(Form, CloseAsksTheCloseQueryThenRunsOnCloseAndHides) {
    auto form = MakeForm();
    form->Show();
    bool allow = false;
    int closes = 0;
    form->OnCloseQuery = [&](bool& canClose) { canClose = allow; };
    form->OnClose = [&](ui::CloseAction&) { ++closes; };
    form->Close();
    EXPECT_TRUE(::IsWindowVisible(form->Handle()));
    EXPECT_EQ(closes, 0);
    allow = true;
    ::SendMessageA(form->Handle(), WM_CLOSE, 0, 0);  // the close box goes the same way
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(::IsWindowVisible(form->Handle()));

    form->Show();
    form->OnClose = [&](ui::CloseAction& action) { action = ui::CloseAction::None; };
    form->Close();
    EXPECT_TRUE(::IsWindowVisible(form->Handle()));
}

TEST(Form, TimersTickOnTheMessageLoopAndStopWhenDisabled) {
    auto form = MakeForm();
    auto& timer = form->Find<ui::Timer>("tmr");
    int ticks = 0;
    timer.OnTimer = [&] {
        if (++ticks == 3) timer.SetEnabled(false);
    };
    PumpUntil([&] { return ticks > 0; }, 200);
    EXPECT_EQ(ticks, 0);  // disabled in the layout
    timer.SetEnabled(true);
    PumpUntil([&] { return ticks >= 3; });
    PumpUntil([] { return false; }, 100);
    EXPECT_EQ(ticks, 3);
}

// An error that escapes a handler is shown in the standard error box (text of the
// error, caption the application title) and goes no further.
TEST(Form, AnErrorInAHandlerShowsTheErrorBoxAndTheProgramGoesOn) {
    auto form = MakeForm();
    ui::App().SetTitle("Glimmer test title");
    auto& timer = form->Find<ui::Timer>("tmr");
    int ticks = 0;
    timer.OnTimer = [&] {
        timer.SetEnabled(false);
        ++ticks;
        base::StrToInt("12a");
    };
    std::atomic<bool> seen{false};
    std::string boxText;
    std::thread watcher([&] {
        for (int i = 0; i < 500 && !seen; ++i) {
            HWND box = OwnBox("Glimmer test title");
            if (box) {
                char text[256] = {};
                ::GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
                boxText = text;
                seen = true;
                ::PostMessageA(box, WM_COMMAND, IDOK, 0);
            }
            ::Sleep(10);
        }
    });
    timer.SetEnabled(true);
    PumpUntil([&] { return seen.load() && ticks == 1; }, 5000);
    watcher.join();
    EXPECT_TRUE(seen);
    EXPECT_EQ(boxText, "'12a' is not a valid integer value");
    EXPECT_EQ(ticks, 1);
    PumpUntil([] { return false; }, 50);
    EXPECT_TRUE(::IsWindow(form->Handle()));
}

// A modal form runs its own loop until it has a result, with the program's other
// windows disabled meanwhile, and gives the active form back without activating it.
TEST(Form, ShowModalReturnsTheResultAndEnablesTheOtherWindowsAgain) {
    auto owner = MakeForm();
    owner->Show();
    int ownerActivations = 0;
    owner->OnActivate = [&] { ++ownerActivations; };
    ui::App().SetActiveForm(owner.get());
    auto dialog = MakeForm(kBare);
    auto& tmr = owner->Find<ui::Timer>("tmr");
    bool ownerDisabled = false;
    tmr.OnTimer = [&] {
        tmr.SetEnabled(false);
        ownerDisabled = !::IsWindowEnabled(owner->Handle());
        // A focus change the window system delivers late reaches the disabled owner.
        ::SendMessageA(owner->Handle(), WM_ACTIVATE, WA_ACTIVE, 0);
        dialog->ModalResult = 1;
    };
    tmr.SetEnabled(true);
    EXPECT_EQ(dialog->ShowModal(), 1);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(::IsWindowEnabled(owner->Handle()));
    EXPECT_FALSE(::IsWindowVisible(dialog->Handle()));
    EXPECT_EQ(ui::App().ActiveForm(), owner.get());
    // ... or the dialog after it was hidden, and then the owner again.
    ::SendMessageA(dialog->Handle(), WM_ACTIVATE, WA_ACTIVE, 0);
    ::SendMessageA(owner->Handle(), WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(ui::App().ActiveForm(), owner.get());
    PumpUntil([] { return false; }, 50);
    EXPECT_EQ(ownerActivations, 0);
}

constexpr ui::FormLayout kVisible{
    .className = "TVisibleForm",
    .name = "visible",
    .caption = "Visible",
    .bounds = {0, 0, 50, 50},
    .borderStyle = ui::BorderStyle::None,
    .visible = true,
};

class SelfHiding : public ui::Form {
public:
    explicit SelfHiding(bool hide) : Form(kVisible) {
        OnCreate = [this, hide] {
            ++created;
            if (hide) SetVisible(false);
        };
    }
    int created = 0;
};

TEST(Form, AVisibleLayoutShowsAfterItsCreationHandlerUnlessTheHandlerHidesIt) {
    ui::App().Initialize();
    auto shown = ui::App().MakeForm<SelfHiding>(false);
    EXPECT_EQ(shown->created, 1);
    EXPECT_TRUE(::IsWindowVisible(shown->Handle()));
    auto hidden = ui::App().MakeForm<SelfHiding>(true);
    EXPECT_EQ(hidden->created, 1);
    EXPECT_FALSE(::IsWindowVisible(hidden->Handle()));
    EXPECT_EQ(ui::App().MainForm(), nullptr);  // only CreateForm makes the main form
}

TEST(Screen, CursorTableHoldsWhatIsPutInASlot) {
    EXPECT_NE(ui::Screen::Cursor(0), nullptr);
    EXPECT_EQ(ui::Screen::Cursor(7), nullptr);
    HCURSOR hand = ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_HAND));
    ui::Screen::SetCursor(7, hand);
    EXPECT_EQ(ui::Screen::Cursor(7), hand);
    auto monitors = ui::Screen::Monitors();
    ASSERT_FALSE(monitors.empty());
    EXPECT_EQ(static_cast<int>(monitors.size()), ui::Screen::MonitorCount());
}

}  // namespace
