// The updater's wizard as a user meets it: which window it opens, its texts in the
// three languages, Continue with screensavers in the Windows directory, the result
// list's rows and colours, the status message, the download link and Finish.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "driver.h"

namespace {

using namespace e2e;

// The tests treat an empty path as the program not being available and skip themselves.
std::string Updater() { return ProgramPath("updater"); }
std::string Player() { return ProgramPath("player"); }
// Fixture names resolve inside the fixtures directory with an .exe ending; for example,
// Fixture("v1_5") ends in "/v1_5.exe", and InstalledSavers gives the copy a .scr name.
std::string Fixture(const std::string& name) { return ProgramPath("fixtures") + "/" + name + ".exe"; }

// A text of the updater's string table, as Unicode.
std::wstring TableText(int id) {
    // Loading as a data file maps the resources without running the updater's code, so the test
    // process can read the updater's string table. The "<no module>" text matches no control, so a
    // lookup built on it finds nothing.
    HMODULE module = LoadLibraryExA(Updater().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) return L"<no module>";
    wchar_t buffer[1024];
    // LoadStringW returns the number of characters copied, or 0 for an id that does not exist, so
    // a missing text becomes an empty string; texts longer than 1023 characters are cut.
    int n = LoadStringW(module, static_cast<UINT>(id), buffer, 1024);
    FreeLibrary(module);
    return std::wstring(buffer, static_cast<std::size_t>(n > 0 ? n : 0));
}

std::wstring WideTextOf(HWND w) {
    wchar_t buffer[2048] = {};
    // The system marshals WM_GETTEXT between processes, so a plain local buffer works here, unlike
    // the list-view messages further down; text beyond 2047 characters is cut.
    SendMessageW(w, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(buffer));
    return buffer;
}

std::string Narrow(const std::wstring& w) {
    std::string s;
    // Each character outside ASCII becomes '?'; the result only feeds failure messages.
    for (wchar_t c : w) s += c < 128 ? static_cast<char>(c) : '?';
    return s;
}

BOOL CALLBACK CollectChild(HWND w, LPARAM data) {
    // Returning TRUE keeps the enumeration going; EnumChildWindows also visits grandchildren, so
    // nested controls are found as well.
    reinterpret_cast<std::vector<HWND>*>(data)->push_back(w);
    return TRUE;
}
std::vector<HWND> AllChildren(HWND w) {
    std::vector<HWND> list;
    EnumChildWindows(w, CollectChild, reinterpret_cast<LPARAM>(&list));
    return list;
}

// The first child in enumeration order whose whole text equals the argument wins; nullptr when
// none does.
HWND ChildWithText(HWND window, const std::wstring& text) {
    for (HWND c : AllChildren(window))
        if (WideTextOf(c) == text) return c;
    return nullptr;
}

HWND ChildOfClass(HWND window, const std::string& cls) {
    for (HWND c : AllChildren(window))
        if (ClassOf(c) == cls) return c;
    return nullptr;
}

// Memory in the updater's process for list-view messages that carry pointers.
class Remote {
public:
    // Opens the target with only the rights needed to allocate, read and write, then commits one
    // block of size bytes; if either step fails, at_ stays null and Valid() reports it. At, Put
    // and Get do not check offsets against the size, so callers keep them inside the block.
    Remote(DWORD pid, std::size_t size) : size_(size) {
        process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
        if (process_) at_ = VirtualAllocEx(process_, nullptr, size, MEM_COMMIT, PAGE_READWRITE);
    }
    ~Remote() {
        if (at_) VirtualFreeEx(process_, at_, 0, MEM_RELEASE);
        if (process_) CloseHandle(process_);
    }
    // The returned address is meaningful only inside the other process: it is placed in messages
    // or passed to the memory calls, never dereferenced here.
    char* At(std::size_t offset) const { return static_cast<char*>(at_) + offset; }
    void Put(std::size_t offset, const void* data, std::size_t n) const {
        // Write and read failures are ignored; after a failed Get the local buffer keeps whatever
        // the caller initialised it with.
        WriteProcessMemory(process_, At(offset), data, n, nullptr);
    }
    void Get(std::size_t offset, void* data, std::size_t n) const {
        ReadProcessMemory(process_, At(offset), data, n, nullptr);
    }
    bool Valid() const { return at_ != nullptr; }

private:
    HANDLE process_ = nullptr;
    void* at_ = nullptr;
    std::size_t size_;
};

using Row = std::vector<std::string>;

// Every row of a list view in another process: column 0, then the sub-items.
std::vector<Row> ListRows(HWND list, DWORD pid) {
    std::vector<Row> rows;
    // List-view messages that carry pointers are not marshalled between processes. The LVITEM
    // therefore goes at offset 0 of a block inside the updater, with its text buffer at offset
    // 1024 of the same block, so the control writes into memory it can reach.
    Remote mem(pid, 4096);
    if (!mem.Valid()) return rows;
    // The item and header counts are plain integers and need no remote memory.
    const int count = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    HWND header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
    const int columns = static_cast<int>(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0));
    for (int r = 0; r < count; ++r) {
        Row row;
        for (int c = 0; c < columns; ++c) {
            LVITEMA item{};
            item.iSubItem = c;
            item.pszText = mem.At(1024);
            item.cchTextMax = 1024;
            mem.Put(0, &item, sizeof item);
            // SendMessageA is synchronous, so the text is already in the block when the call
            // returns.
            SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(r), reinterpret_cast<LPARAM>(mem.At(0)));
            char text[1024] = {};
            // Reading 1023 bytes into a zeroed 1024-byte buffer keeps a terminating zero even when
            // the text fills the buffer.
            mem.Get(1024, text, sizeof text - 1);
            row.push_back(text);
        }
        while (!row.empty() && row.back().empty()) row.pop_back();
        rows.push_back(row);
    }
    return rows;
}

// The column captions of a list view in another process, as Unicode.
std::vector<std::wstring> ColumnCaptions(HWND list, DWORD pid) {
    std::vector<std::wstring> captions;
    // Same layout as ListRows: the HDITEMW sits at offset 0, and a 512-character Unicode buffer
    // (1024 bytes) sits at offset 1024.
    Remote mem(pid, 4096);
    if (!mem.Valid()) return captions;
    HWND header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
    const int columns = static_cast<int>(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0));
    for (int c = 0; c < columns; ++c) {
        HDITEMW item{};
        item.mask = HDI_TEXT;
        item.pszText = reinterpret_cast<wchar_t*>(mem.At(1024));
        item.cchTextMax = 512;
        mem.Put(0, &item, sizeof item);
        SendMessageW(header, HDM_GETITEMW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(mem.At(0)));
        wchar_t text[512] = {};
        // The last character is left unread, so the zeroed local buffer stays terminated.
        mem.Get(1024, text, sizeof text - sizeof(wchar_t));
        captions.push_back(text);
    }
    return captions;
}

// A cell's rectangle on the screen.
RECT CellRect(HWND list, DWORD pid, int row, int column) {
    Remote mem(pid, 64);
    // For LVM_GETSUBITEMRECT the RECT is both input and output: left carries the LVIR_LABEL code
    // and top carries the column index. The control overwrites it with the cell in list client
    // coordinates.
    RECT r{LVIR_LABEL, column, 0, 0};
    mem.Put(0, &r, sizeof r);
    SendMessageA(list, LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(mem.At(0)));
    mem.Get(0, &r, sizeof r);
    // Both corners are mapped to screen coordinates so the rectangle lines up with the screenshot.
    MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

int CountColour(const Screenshot& shot, const RECT& r, std::uint32_t colour) {
    int n = 0;
    // A one-pixel margin on each side is skipped, so a cell from x 10 to 20 is scanned at x 11 to
    // 18. The colour is compared in whatever encoding Screenshot::At returns.
    for (int y = r.top + 1; y < r.bottom - 1; ++y)
        for (int x = r.left + 1; x < r.right - 1; ++x)
            if (shot.At(x, y) == colour) ++n;
    return n;
}

void SaveShot(const std::string& name) {
    char dir[MAX_PATH];
    // Screenshots are optional. When GLIMMER_SHOTS is unset, or longer than the buffer (the call
    // then returns the needed size), nothing is written.
    DWORD n = GetEnvironmentVariableA("GLIMMER_SHOTS", dir, sizeof dir);
    if (n == 0 || n >= sizeof dir) return;
    Screenshot().SaveBmp(std::string(dir) + "\\" + name + ".bmp");
}

std::string WindowsDir() {
    char dir[MAX_PATH];
    // n excludes the terminator; a failed call returns 0 and gives an empty string.
    UINT n = GetWindowsDirectoryA(dir, sizeof dir);
    return std::string(dir, n);
}

// FALSE lets an existing target be overwritten. The ASSERT only leaves this helper, so the caller
// keeps running after a failed copy.
void Copy(const std::string& from, const std::string& to) { ASSERT_TRUE(CopyFileA(from.c_str(), to.c_str(), FALSE)) << to; }

void WriteC1(const std::string& path, const std::string& required) {
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < 23; ++i) out << "line " << i << "\r\n";
    out << required << "\r\n";
}

// Two screensavers in the Windows directory: one of engine 1.5 needing Flash 10 and
// one up to date needing 7; removed again at the end.
class InstalledSavers {
public:
    // The process id in the tag keeps names apart between concurrent runs. Old() and New() return
    // bare file names, which is what the list's first column is compared against.
    InstalledSavers() : tag_("gfwiz" + std::to_string(GetCurrentProcessId())) {
        const std::string dir = WindowsDir();
        Copy(Fixture("v1_5"), dir + "\\" + Old());
        WriteC1(dir + "\\" + tag_ + "old.c1", "10");
        Copy(Fixture("v2_0"), dir + "\\" + New());
        WriteC1(dir + "\\" + tag_ + "new.c1", "7");
    }
    ~InstalledSavers() {
        const std::string dir = WindowsDir();
        // Deletion failures are ignored, so a partly created set is still cleared.
        for (const char* suffix : {"old.scr", "old.c1", "new.scr", "new.c1"})
            DeleteFileA((dir + "\\" + tag_ + suffix).c_str());
    }
    std::string Old() const { return tag_ + "old.scr"; }
    std::string New() const { return tag_ + "new.scr"; }

private:
    std::string tag_;
};

// The player control registered for one test (and unregistered after it), or not.
class PlayerRegistration {
public:
    explicit PlayerRegistration(bool registered) {
        // registered_ records whether the requested state was reached. When registered is true it
        // holds the result of registering; when false it holds the inverse of the unregistration
        // result, so Ok(false) holds exactly when unregistering succeeded.
        registered_ = registered ? RegisterPlayer(Player()) : !UnregisterPlayer(Player());
    }
    // Unregisters whichever state was requested.
    ~PlayerRegistration() { UnregisterPlayer(Player()); }
    bool Ok(bool wanted) const { return registered_ == wanted; }

private:
    bool registered_;
};

std::string BrowserLog() {
    char prefix[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("WINEPREFIX", prefix, sizeof prefix);
    if (n == 0 || n >= sizeof prefix) return {};
    // Under Wine the Z: drive maps the Unix root, so prefixing the Unix path with Z: reaches the
    // log. An unset variable or an unreadable file yields an empty string.
    std::ifstream in("Z:" + std::string(prefix) + "/browser-log.txt");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Started {
    std::unique_ptr<Process> process;
    HWND window = nullptr;
};

Started Start(const std::vector<std::string>& args, const std::string& cls) {
    Started s;
    s.process = std::make_unique<Process>(Updater(), args);
    WindowQuery q;
    q.pid = s.process->pid();
    q.className = cls;
    // window stays null when no window of that class appears for the process within ten seconds;
    // callers check it.
    s.window = WaitWindow(q, 10s);
    return s;
}

// Presses Continue and waits until the status message has been composed (the scan
// runs inside the click).
void Continue(HWND window) {
    HWND button = ChildWithText(window, TableText(1001));
    ASSERT_NE(button, nullptr);
    // SendMessageA blocks until the updater's click handler returns, so the list and status are in
    // place when Continue returns.
    SendMessageA(button, BM_CLICK, 0, 0);
}

void Finish(Started& s) {
    HWND button = ChildWithText(s.window, TableText(1002));
    ASSERT_NE(button, nullptr);
    // Posted rather than sent, so the test thread is not held inside the updater's handler while
    // the process ends; the exit code must be 0 within five seconds.
    PostMessageA(button, BM_CLICK, 0, 0);
    EXPECT_EQ(s.process->WaitExit(5s), std::optional<DWORD>(0));
}

TEST(Wizard, WithThePlayerDetectsItsVersionPatchesAndColoursTheList) {
    if (Updater().empty() || Player().empty()) GTEST_SKIP() << "needs --updater and --player";
    PlayerRegistration player(true);
    // Without the registration every later check would test the wrong window, so the test stops
    // here.
    ASSERT_TRUE(player.Ok(true));
    InstalledSavers savers;
    Started s = Start({}, "TfrmMain");
    ASSERT_NE(s.window, nullptr) << DescribeWindows(s.process->pid());
    EXPECT_EQ(TextOf(s.window), "Glimmerframe | Legacy Screensaver Updater");
    const RECT frame = WindowRectOf(s.window);
    EXPECT_EQ(frame.right - frame.left, 479);
    EXPECT_EQ(frame.bottom - frame.top, 314);
    // Centring uses integer halves: on a 1024 by 768 screen the frame is expected at left 272 and
    // top 227.
    EXPECT_EQ(frame.left, (GetSystemMetrics(SM_CXSCREEN) - 479) / 2);
    EXPECT_EQ(frame.top, (GetSystemMetrics(SM_CYSCREEN) - 314) / 2);

    // Our player reports "WIN 9,0,115,0": the number lands beside its caption label.
    HWND caption = ChildWithText(s.window, TableText(1004));
    ASSERT_NE(caption, nullptr);
    HWND version = nullptr;
    // The version label is filled after the window appears, so the text "9" is polled for up to
    // five seconds; the lambda keeps the handle it found.
    EXPECT_TRUE(WaitFor([&] { return (version = ChildWithText(s.window, L"9")) != nullptr; }, 5s));
    ASSERT_NE(version, nullptr);
    RECT rc = WindowRectOf(caption), rv = WindowRectOf(version);
    // The version label must start 4 pixels to the right of its caption's right edge.
    EXPECT_EQ(rv.left, rc.right + 4);
    SaveShot("wizard_main_step1");

    Continue(s.window);
    HWND list = ChildOfClass(s.window, "SysListView32");
    ASSERT_NE(list, nullptr);
    std::map<std::string, Row> rows;
    // Rows are keyed by name so their order does not matter. A screensaver that is missing yields
    // an empty Row through operator[], which fails the comparison; row.at(0) throws on a row whose
    // cells were all empty.
    for (const Row& row : ListRows(list, s.process->pid())) rows[row.at(0)] = row;
    EXPECT_EQ(rows[savers.Old()], (Row{savers.Old(), "outdated (1.5)", "10", "successful"}));
    EXPECT_EQ(rows[savers.New()], (Row{savers.New(), "up to date", "7"}));
    // Required 10 is above the detected 9, and a screensaver was patched.
    EXPECT_NE(ChildWithText(s.window, TableText(1018) + L" " + TableText(1020)), nullptr);

    // UpdateWindow flushes pending painting, and the pause lets it reach the screen before the
    // capture.
    UpdateWindow(list);
    Sleep(200);
    SaveShot("wizard_main_step2");
    Screenshot shot;
    // The rows are read again so that r is the list's own row index, which CellRect needs.
    const auto rows_ = ListRows(list, s.process->pid());
    for (int r = 0; r < static_cast<int>(rows_.size()); ++r) {
        const std::string name = rows_[static_cast<std::size_t>(r)][0];
        if (name != savers.Old() && name != savers.New()) continue;
        // Column 2 holds the required version. Its colour must cover more pixels than four full
        // lines of the cell width, for example more than 240 for a cell 60 pixels wide.
        const RECT need = CellRect(list, s.process->pid(), r, 2);
        const bool old = name == savers.Old();
        // 10 > 9 red, 7 <= 9 lime
        EXPECT_GT(CountColour(shot, need, old ? 0xFF0000 : 0x00FF00), (need.right - need.left) * 4) << name;
        // up-to-date rows are written in gray
        const int gray = CountColour(shot, CellRect(list, s.process->pid(), r, 0), 0x808080);
        // The outdated row must show no gray in its name cell; the up-to-date row must show more
        // than 10 gray pixels.
        if (old)
            EXPECT_EQ(gray, 0) << name;
        else
            EXPECT_GT(gray, 10) << name;
        // Each saver's status cell must show more than 10 white pixels.
        EXPECT_GT(CountColour(shot, CellRect(list, s.process->pid(), r, 1), 0xFFFFFF), 10) << name;
    }

    // The link hands the fixed download address to the browser.
    HWND link = ChildWithText(s.window, TableText(1003));
    ASSERT_NE(link, nullptr);
    // Only growth of the log counts, so entries left by earlier runs do not satisfy the wait.
    const std::size_t before = BrowserLog().size();
    RECT rl = WindowRectOf(link);
    // A real mouse click at the link's centre in screen coordinates, not a message.
    Click((rl.left + rl.right) / 2, (rl.top + rl.bottom) / 2);
    EXPECT_TRUE(WaitFor([&] { return BrowserLog().size() > before; }, 5s));
    // SITE_HOST is a macro joined to the neighbouring literals at compile time.
    EXPECT_NE(BrowserLog().find("http://" SITE_HOST "/go/player_2.0"), std::string::npos) << BrowserLog();

    Finish(s);
}

TEST(Wizard, WithoutAPlayerOrWithCompileTheWindowHasNoControl) {
    if (Updater().empty() || Player().empty()) GTEST_SKIP() << "needs --updater and --player";
    InstalledSavers savers;
    {
        // The inner block ends both this unregistration and the first updater before the player is
        // registered again below.
        PlayerRegistration player(false);
        ASSERT_TRUE(player.Ok(false));
        Started s = Start({}, "TfrmMainBlack");
        ASSERT_NE(s.window, nullptr) << DescribeWindows(s.process->pid());
        // Without the player, the version caption must not exist at all.
        EXPECT_EQ(ChildWithText(s.window, TableText(1004)), nullptr);
        SaveShot("wizard_black_step1");
        Continue(s.window);
        // No version is compared here: the status names the missing player, then the patch.
        EXPECT_NE(ChildWithText(s.window, TableText(1019) + L" " + TableText(1020)), nullptr);
        HWND list = ChildOfClass(s.window, "SysListView32");
        ASSERT_NE(list, nullptr);
        UpdateWindow(list);
        Sleep(200);
        SaveShot("wizard_black_step2");
        Screenshot shot;
        const auto rows = ListRows(list, s.process->pid());
        for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
            if (rows[static_cast<std::size_t>(r)][0] == savers.New()) {  // 7 > 0: red
                // More than 50 red pixels must fill the up-to-date saver's required cell.
                EXPECT_GT(CountColour(shot, CellRect(list, s.process->pid(), r, 2), 0xFF0000), 50);
            }
        }
        Finish(s);
    }
    PlayerRegistration player(true);
    ASSERT_TRUE(player.Ok(true));
    // Both spellings must open the black window even with the player registered; EXPECT rather
    // than ASSERT lets the second argument still run.
    for (const char* arg : {"-compile", "-compiled"}) {
        Started s = Start({arg}, "TfrmMainBlack");
        EXPECT_NE(s.window, nullptr) << arg << DescribeWindows(s.process->pid());
        if (s.window) Finish(s);
    }
    // The upper-case spelling must not count as the option, so the normal window appears.
    Started upper = Start({"-COMPILE"}, "TfrmMain");
    EXPECT_NE(upper.window, nullptr) << DescribeWindows(upper.process->pid());
    if (upper.window) Finish(upper);
}

// A registered control file that is no program: the window with the control cannot
// be built, so the start-up ends with the error box and exit code 1, no wizard shown.
TEST(Wizard, AControlThatCannotBeCreatedEndsTheStartUp) {
    if (Updater().empty() || Player().empty()) GTEST_SKIP() << "needs --updater and --player";
    // The real registration is removed first; the destructor unregisters again after the key below
    // is deleted.
    PlayerRegistration player(false);
    ASSERT_TRUE(player.Ok(false));
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    const std::string fake = std::string(temp) + "gfwizard_flash.ocx";
    { std::ofstream(fake) << "this is not a program"; }
    const char* key = "CLSID\\{D27CDB6E-AE6D-11CF-96B8-444553540000}\\InprocServer32";
    // RegSetValueA creates the key if needed and sets its default value to the fake file's path.
    ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, key, REG_SZ, fake.c_str(), static_cast<DWORD>(fake.size())),
              ERROR_SUCCESS);
    Process p(Updater(), {});
    std::optional<std::string> text;
    // Polls for up to ten seconds for a message box owned by the process.
    EXPECT_TRUE(WaitFor([&] { return (text = MessageBoxText(p.pid())).has_value(); }, 10s))
        << DescribeWindows(p.pid());
    EXPECT_TRUE(FindWindows({p.pid(), "TfrmMain", std::nullopt, true}).empty());
    EXPECT_TRUE(FindWindows({p.pid(), "TfrmMainBlack", std::nullopt, true}).empty());
    // Every dialog of the process is dismissed with a posted IDOK, so the updater can finish its
    // start-up and exit.
    for (HWND box : FindWindows({p.pid(), "#32770", std::nullopt, true})) PostMessageA(box, WM_COMMAND, IDOK, 0);
    // Exit code 1 marks the failed start-up.
    EXPECT_EQ(p.WaitExit(5s), std::optional<DWORD>(1));
    RegDeleteKeyA(HKEY_CLASSES_ROOT, key);
    DeleteFileA(fake.c_str());
}

// The user's language comes from the test's own environment (one run per language),
// --textset names the set the run expects.
TEST(Wizard, TextsByTagInTheUsersLanguage) {
    if (Updater().empty()) GTEST_SKIP() << "needs --updater";
    char lang[64] = {};
    GetEnvironmentVariableA("LANG", lang, sizeof lang);
    // The --textset option is read through ProgramPath. Without it, set 1 is used, and std::stoi
    // throws on a value that is not a number.
    const std::string set = ProgramPath("textset");
    struct Case {
        const char* lang;
        int set;
    } cases[] = {{lang, set.empty() ? 1 : std::stoi(set)}};
    // Text ids are 1000 times the set plus the text number; for example, set 2 and text 9 give
    // 2009.
    for (const auto& c : cases) {
        Started s = Start({"-compile"}, "TfrmMainBlack");
        ASSERT_NE(s.window, nullptr) << c.lang;
        // Continue, the three headlines, Finish, the link, and the language name in the status.
        for (int n : {1, 9, 10, 11, 2, 3, 0})
            EXPECT_NE(ChildWithText(s.window, TableText(1000 * c.set + n)), nullptr)
                << c.lang << " text " << n << ": " << Narrow(TableText(1000 * c.set + n));
        HWND list = ChildOfClass(s.window, "SysListView32");
        ASSERT_NE(list, nullptr);
        std::vector<std::wstring> columns;
        for (int n : {5, 6, 7, 8}) columns.push_back(TableText(1000 * c.set + n));
        // The captions must equal ids 5 to 8 in count and order.
        EXPECT_TRUE(ColumnCaptions(list, s.process->pid()) == columns) << c.lang;
        SaveShot("wizard_texts_set" + std::to_string(c.set));
        // Closed with WM_CLOSE instead of Finish, because Finish looks for set 1's button text;
        // the updater must still exit with 0.
        PostMessageA(s.window, WM_CLOSE, 0, 0);
        EXPECT_EQ(s.process->WaitExit(5s), std::optional<DWORD>(0)) << c.lang;
    }
}

}  // namespace
