// The saver window and its mirror on the second monitor.
#pragma once

#include "ui/form.h"

namespace engine {

// Built from its full layout; its handlers come with the saver's own work.
class Tsetric : public ui::Form {
public:
    Tsetric();
};

class Tsetric2 : public ui::Form {
public:
    Tsetric2();
    void FormCreate();
    // Height, width, top and left of the monitor at index 1, in this order.
    void PlaceOnSecondMonitor();
};

extern Tsetric* setric;
extern Tsetric2* setric2;

}  // namespace engine
