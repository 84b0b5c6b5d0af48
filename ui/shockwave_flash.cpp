/*
 * Creates the hosted Flash control and drives it through its OLE site. The constructor first puts
 * fixed start-up properties by name, then applies the layout's menu, scale and script-access
 * settings, and then subscribes to the control's event interface. Of all the events, only the one
 * with id kFSCommand reaches OnFSCommand, with its first two arguments narrowed to the system code
 * page. Setters with a known dispatch id use that id directly, while methods are called by name.
 */
#include "ui/shockwave_flash.h"

#include <string>

namespace ui {

namespace {

// These dispatch ids are used without a name lookup, unlike the properties set through PutByName.
constexpr DISPID kMovie = 102;
constexpr DISPID kMenu = 135;
constexpr DISPID kScale = 137;
constexpr DISPID kFSCommand = 150;

// Two passes are made: the first call only measures, the second fills. For "abc", n is 3; a failed
// measurement gives an empty string.
std::wstring Wide(const std::string& text) {
    if (text.empty()) return {};
    int n = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string Narrow(const std::wstring& text) {
    if (text.empty()) return {};
    int n = ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// The name is resolved to its id anew on every put.
void PutByName(ActiveXSite& site, const wchar_t* name, const Variant& value) {
    site.SetProperty(site.IdOf(name), value);
}

}  // namespace

TShockwaveFlash::TShockwaveFlash(Form* owner, Control* parent, const ControlLayout& layout)
    : OleControl(owner, parent, layout, CLSID_ShockwaveFlash) {
    ActiveXSite& site = Site();
    PutByName(site, L"WMode", L"Window");
    PutByName(site, L"Quality", L"High");
    PutByName(site, L"Playing", true);
    PutByName(site, L"Loop", true);
    PutByName(site, L"DeviceFont", false);
    PutByName(site, L"EmbedMovie", false);
    PutByName(site, L"SeamlessTabbing", true);
    PutByName(site, L"Profile", false);
    PutByName(site, L"ProfilePort", 0);
    PutByName(site, L"AllowNetworking", L"all");
    PutByName(site, L"AllowFullScreen", L"false");
    SetMenu(layout.menu);
    // A null scale or script-access text in the layout is sent as an empty string.
    SetScale(layout.scale ? layout.scale : "");
    PutByName(site, L"AllowScriptAccess", Wide(layout.allowScriptAccess ? layout.allowScriptAccess : ""));
    site.Advise(DIID_ShockwaveFlashEvents, [this](DISPID id, const std::vector<Variant>& args) {
        if (id != kFSCommand || !OnFSCommand) return;
        // Missing event arguments become empty strings: an event with one argument gives an empty
        // text.
        std::string command = args.size() > 0 ? Narrow(args[0].AsText()) : std::string();
        std::string text = args.size() > 1 ? Narrow(args[1].AsText()) : std::string();
        auto handler = OnFSCommand;  // survives the handler replacing itself
        handler(command, text);
    });
}

void TShockwaveFlash::SetMovie(const std::string& path) { Site().SetProperty(kMovie, Wide(path)); }

void TShockwaveFlash::SetScale(const std::string& text) { Site().SetProperty(kScale, Wide(text)); }

void TShockwaveFlash::SetMenu(bool on) { Site().SetProperty(kMenu, on); }

void TShockwaveFlash::Play() { Site().Call(L"Play"); }

bool TShockwaveFlash::IsPlaying() { return Site().Call(L"IsPlaying").AsBool(); }

void TShockwaveFlash::LoadMovie(int layer, const std::string& url) { Site().Call(L"LoadMovie", {layer, Wide(url)}); }

}  // namespace ui
