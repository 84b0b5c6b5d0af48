// Identities of the control: class id, event interface and dispatch ids. Hosts find
// every name through GetIDsOfNames; only Movie, Menu, Scale and FSCommand have ids that
// hosts may use without asking.
#pragma once

#include <windows.h>

namespace glimmer::control {

// {D27CDB6E-AE6D-11CF-96B8-444553540000}
inline constexpr CLSID kClassId = {0xD27CDB6E, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
// {D27CDB6D-AE6D-11CF-96B8-444553540000}: the dispatch interface of the events
inline constexpr IID kEventsId = {0xD27CDB6D, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

namespace dispid {
enum : DISPID {
    Movie = 102,
    Menu = 135,
    Scale = 137,
    FSCommand = 150,  // event

    // layout settings
    Playing = 200,
    Loop,
    Quality,
    WMode,
    BGColor,
    SAlign,
    Base,
    AllowScriptAccess,
    AllowNetworking,
    AllowFullScreen,
    DeviceFont,
    EmbedMovie,
    SeamlessTabbing,
    Profile,
    ProfilePort,
    // read-only state
    TotalFrames = 230,
    CurrentFrame,

    // methods
    Play = 300,
    Stop,
    IsPlaying,
    LoadMovie,
    Rewind,
    GotoFrame,
};
}  // namespace dispid

// Window message a test can send to the control's window: the control then behaves as if
// its movie had sent FSCommand("quit", ""), through the same queue and post as a movie's.
inline constexpr wchar_t kTestFsCommandMessage[] = L"GlimmerPlayer.TestHook.FSCommand";

// Window message a host may send to the control's window: the answer is a number that
// changes whenever the picture may have changed (never 0), so that a host copying the
// picture can skip the copy while it stays the same.
inline constexpr wchar_t kPictureSerialMessage[] = L"GlimmerPlayer.PictureSerial";

// The file name of the server.
inline constexpr wchar_t kServerFileName[] = L"glimmerplayer.ocx";

}  // namespace glimmer::control
