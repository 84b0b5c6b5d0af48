// The preview drawn into a window that the system hands over.
#pragma once

#include "ui/form.h"

namespace engine {

class Tneviditelny2 : public ui::Form {
public:
    Tneviditelny2();
};

extern Tneviditelny2* neviditelny2;

// Never returns; every failure ends the process silently with exit code 0.
[[noreturn]] void RunPreview();

}  // namespace engine
