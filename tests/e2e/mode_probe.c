/* Writes the primary display's current mode as "width height frequency" to the file
   named by its argument. A fresh process sees a mode that another process set, where
   the test driver's own view may be stale. */
#include <windows.h>
#include <stdio.h>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    DEVMODEA mode;
    ZeroMemory(&mode, sizeof mode);
    mode.dmSize = sizeof mode;
    if (!EnumDisplaySettingsA(NULL, ENUM_CURRENT_SETTINGS, &mode)) return 1;
    FILE* out = fopen(argv[1], "w");
    if (!out) return 1;
    fprintf(out, "%lu %lu %lu\n", mode.dmPelsWidth, mode.dmPelsHeight, mode.dmDisplayFrequency);
    return fclose(out) == 0 ? 0 : 1;
}
