// The windows shown when no Flash control is available, and the password mode's
// hidden companion.
#pragma once

#include "ui/form.h"

#include <cstdint>
#include <string>

namespace engine {

// The no-player screen: black, borderless, maximised; ends like a screensaver.
class Tcernaobrazovka : public ui::Form {
public:
    Tcernaobrazovka();

    void FormCreate();
    void tmrPrvniTimer();
    void tmrCasTimer();
    void tmrMoveTimer();
    void FormMouseDown(ui::MouseButton button, unsigned shift, int x, int y);
    void FormKeyDown(WORD& key, unsigned shift);

private:
    ui::Panel& Panel1;
    ui::Label& lblHlaska;
    ui::Timer& tmrCas;
    ui::Timer& tmrPrvni;
    ui::Timer& tmrMove;
};

// The no-player box in place of the settings window.
class Tcernenastaveni : public ui::Form {
public:
    Tcernenastaveni();

    void FormCreate();
    void Timer1Timer();
    void cmdCloseClick();

private:
    ui::Button& cmdClose;
    ui::Label& lblHlaska;
    ui::Timer& Timer1;
};

// The empty window created beside the password-change dialog; never shown.
class Tneviditelny : public ui::Form {
public:
    Tneviditelny();
    void FormCreate();
};

extern Tcernaobrazovka* cernaobrazovka;
extern Tcernenastaveni* cernenastaveni;
extern Tneviditelny* neviditelny;

// The new top or left of a panel inside its window: drawn from 0 up to the free
// room (window size minus panel size).
std::int32_t NextPanelPlace(std::int32_t windowSize, std::int32_t panelSize);

}  // namespace engine
