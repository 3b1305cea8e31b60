/*
 * Plays the window, GDI and process calls of Windows from tables in memory, so that callers can be
 * tested without a desktop. Tests fill the tables with windows, pixels and processes and plan
 * failures by call name; each logged API method first enters its call, then looks up its handles
 * and changes the tables. Windows, DCs, bitmaps and snapshots take their handles from one counter,
 * and what is created stays in its table until the matching release, which is how the ledger and
 * the live counts reveal leaks. Printing composes a window with its descendants into the bitmap
 * selected in a memory DC, from which GetDIBits copies rows out.
 */
#include "tests/support/fake_window_system.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <sstream>
#include <thread>

namespace orvex::testing {
namespace {

// Stored as the last error when BitBlt is refused; the other calls here leave the last error as it
// was.
constexpr std::uint32_t ERROR_INVALID_HANDLE_CODE = 6;

// These overloads turn the separate handle types into the plain integers that the call log keeps
// as arguments.
std::int64_t num(Hwnd h) {
    return static_cast<std::int64_t>(h);
}
std::int64_t num(Hdc h) {
    return static_cast<std::int64_t>(h);
}
std::int64_t num(Hgdiobj h) {
    return static_cast<std::int64_t>(h);
}
std::int64_t num(Handle h) {
    return static_cast<std::int64_t>(h);
}

// Returns the number of characters copied without the terminator, cutting the text to fit: five
// characters into a buffer of four give three and the terminator. With room for one, just the
// terminator is written and the result is 0.
int copy_text(const std::u16string& text, char16_t* buffer, int max_count) {
    if (buffer == nullptr || max_count <= 0) return 0;
    const int n = std::min<int>(static_cast<int>(text.size()), max_count - 1);
    std::copy_n(text.data(), n, buffer);
    buffer[n] = u'\0';
    return n;
}

}  // namespace

FakeWindowSystem::FakeWindowSystem() = default;

// Takes no lock itself; add_window calls it with the mutex held. Because all kinds of handle share
// this counter, a DC's value is not also that of a window or a bitmap.
std::uintptr_t FakeWindowSystem::next_id() {
    return next_id_ += 0x10;
}

Hwnd FakeWindowSystem::add_window(const WindowSetup& setup) {
    const std::lock_guard lock{mutex_};
    const Hwnd handle{next_id()};
    // The place in this vector matters: enumeration and drawing follow the order of adding, so
    // among siblings a later window covers an earlier one. The pixels start out empty, which makes
    // render use the fill colour.
    windows_.push_back({handle, Window{setup, {}, false, false}});
    return handle;
}

void FakeWindowSystem::add_process(std::uint32_t pid, std::u16string exe_name) {
    const std::lock_guard lock{mutex_};
    processes_.emplace_back(pid, std::move(exe_name));
}

void FakeWindowSystem::set_visible(Hwnd window, bool visible) {
    const std::lock_guard lock{mutex_};
    if (Window* w = find(window)) w->setup.visible = visible;
}

void FakeWindowSystem::set_rect(Hwnd window, Rect rect) {
    const std::lock_guard lock{mutex_};
    if (Window* w = find(window)) {
        w->setup.rect = rect;
        // Painted pixels are laid out for the old width and height, and indexing them with the new
        // ones would read wrong places or past the end. The window shows its fill colour until it
        // is painted again.
        w->pixels.clear();
    }
}

void FakeWindowSystem::remove_window(Hwnd window) {
    const std::lock_guard lock{mutex_};
    std::vector<Hwnd> doomed{window};
    // The descendants must be gathered while the parent links are still in the table. DCs of the
    // removed windows are kept, so they count as live until they are released.
    collect_descendants(window, doomed);
    std::erase_if(windows_, [&](const auto& entry) {
        return std::find(doomed.begin(), doomed.end(), entry.first) != doomed.end();
    });
    if (std::find(doomed.begin(), doomed.end(), foreground_) != doomed.end()) foreground_ = Hwnd{};
}

// The function gets coordinates relative to the window's top left corner and runs while the mutex
// is held. The size is taken from the rectangle at this moment, with negative sides counted as 0,
// and an unknown window is ignored.
void FakeWindowSystem::paint(Hwnd window, const std::function<Bgra(int x, int y)>& pixel) {
    const std::lock_guard lock{mutex_};
    Window* w = find(window);
    if (w == nullptr) return;
    const int width = std::max(0, w->setup.rect.width());
    const int height = std::max(0, w->setup.rect.height());
    w->pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            w->pixels[static_cast<std::size_t>(y) * width + x] = pixel(x, y);
}

void FakeWindowSystem::set_prints_black(Hwnd window, bool black) {
    const std::lock_guard lock{mutex_};
    if (Window* w = find(window)) w->prints_black = black;
}

// Unlike set_prints_black, this blackens the window only where it is drawn as part of an ancestor;
// printed directly, it still shows its own pixels.
void FakeWindowSystem::set_black_when_ancestor_printed(Hwnd window, bool black) {
    const std::lock_guard lock{mutex_};
    if (Window* w = find(window)) w->black_under_ancestor = black;
}

void FakeWindowSystem::set_hung(Hwnd window, bool hung) {
    const std::lock_guard lock{mutex_};
    if (Window* w = find(window)) w->hung = hung;
}

// Counts add up: planning one failure and then two more makes the next three calls of that name
// fail.
void FakeWindowSystem::fail_next(const std::string& call, int times) {
    const std::lock_guard lock{mutex_};
    fail_next_[call] += times;
}

void FakeWindowSystem::fail_always(const std::string& call) {
    const std::lock_guard lock{mutex_};
    fail_always_.insert(call);
}

// The count starts from now and not from the first call ever logged, so 1 throws at the next call.
// Planning again for the same name replaces the earlier count.
void FakeWindowSystem::throw_at(const std::string& call, int nth) {
    const std::lock_guard lock{mutex_};
    throw_at_[call] = nth;
}

void FakeWindowSystem::clear_failures() {
    const std::lock_guard lock{mutex_};
    fail_next_.clear();
    fail_always_.clear();
    throw_at_.clear();
}

std::vector<Call> FakeWindowSystem::calls() const {
    const std::lock_guard lock{mutex_};
    return calls_;
}

std::vector<std::string> FakeWindowSystem::call_names() const {
    const std::lock_guard lock{mutex_};
    std::vector<std::string> names;
    for (const Call& c : calls_) names.push_back(c.name);
    return names;
}

// Opened URLs and planned failures stay; only the log and the recorded sleeps are emptied.
void FakeWindowSystem::clear_calls() {
    const std::lock_guard lock{mutex_};
    calls_.clear();
    sleeps_.clear();
}

int FakeWindowSystem::count(const std::string& call) const {
    const std::lock_guard lock{mutex_};
    return static_cast<int>(
        std::count_if(calls_.begin(), calls_.end(), [&](const Call& c) { return c.name == call; }));
}

std::vector<std::uint32_t> FakeWindowSystem::sleeps() const {
    const std::lock_guard lock{mutex_};
    return sleeps_;
}

std::vector<std::u16string> FakeWindowSystem::opened_urls() const {
    const std::lock_guard lock{mutex_};
    return urls_;
}

int FakeWindowSystem::live_gdi_objects() const {
    const std::lock_guard lock{mutex_};
    // Stock bitmaps are left out because they come and go with their memory DC: such a DC counts
    // as one object, not two.
    const auto bitmaps = std::count_if(bitmaps_.begin(), bitmaps_.end(),
                                       [](const auto& b) { return !b.second.stock; });
    return static_cast<int>(dcs_.size() + bitmaps);
}

int FakeWindowSystem::live_handles() const {
    const std::lock_guard lock{mutex_};
    return static_cast<int>(snapshots_.size());
}

std::string FakeWindowSystem::ledger() const {
    const std::lock_guard lock{mutex_};
    std::ostringstream out;
    for (const auto& [dc, info] : dcs_) {
        // The names are indexed by the value of Dc::Kind, so their order must follow that of the
        // enumerators.
        static const char* kinds[] = {"window", "screen", "memory"};
        out << "live " << kinds[static_cast<int>(info.kind)] << " DC " << num(dc) << "\n";
    }
    for (const auto& [bmp, info] : bitmaps_)
        if (!info.stock)
            out << "live bitmap " << num(bmp) << " " << info.width << "x" << info.height << "\n";
    for (const auto& entry : snapshots_) out << "open snapshot " << num(entry.first) << "\n";
    return out.str();
}

bool FakeWindowSystem::is_minimized(Hwnd window) const {
    const std::lock_guard lock{mutex_};
    const Window* w = find(window);
    return w != nullptr && w->setup.minimized;
}

bool FakeWindowSystem::record(const char* name, std::vector<std::int64_t> args) {
    // Logged before any planned failure is looked at, so calls that fail or throw still appear in
    // the log and in count.
    calls_.push_back({name, std::move(args)});
    auto throwing = throw_at_.find(name);
    // A count of 3 falls to 2, to 1 and then to 0, so the third call throws. The entry is erased
    // first, which makes it throw once and lets later calls go on.
    if (throwing != throw_at_.end() && --throwing->second <= 0) {
        throw_at_.erase(throwing);
        throw std::bad_alloc{};
    }
    // A call that is set to fail always returns here, so it does not use up failures planned with
    // fail_next.
    if (fail_always_.count(name) != 0) return true;
    auto failing = fail_next_.find(name);
    if (failing == fail_next_.end() || failing->second <= 0) return false;
    --failing->second;
    return true;
}

// The pointer leads into the vector of windows, so it holds only until a window is added or
// removed.
const FakeWindowSystem::Window* FakeWindowSystem::find(Hwnd window) const {
    for (const auto& [h, w] : windows_)
        if (h == window) return &w;
    return nullptr;
}

FakeWindowSystem::Window* FakeWindowSystem::find(Hwnd window) {
    for (auto& [h, w] : windows_)
        if (h == window) return &w;
    return nullptr;
}

// Walks up the parents: one hidden ancestor hides the window, and reaching a window without a
// parent settles it as visible. An unknown handle, or a parent that is not in the table, ends the
// loop and gives false.
bool FakeWindowSystem::effectively_visible(Hwnd window) const {
    for (const Window* w = find(window); w != nullptr; w = find(w->setup.parent)) {
        if (!w->setup.visible) return false;
        if (w->setup.parent == Hwnd{}) return true;
    }
    return false;
}

void FakeWindowSystem::collect_descendants(Hwnd parent, std::vector<Hwnd>& out) const {
    for (const auto& [h, w] : windows_) {
        // Top-level windows have the null handle as parent, so without the second test a null
        // handle would have every window as its descendant, and removing it would empty the table.
        if (w.setup.parent != parent || parent == Hwnd{}) continue;
        // Each child is followed at once by its own descendants, so parents come before their
        // children. Render depends on this order to draw children over their parents.
        out.push_back(h);
        collect_descendants(h, out);
    }
}

// Draws the window and its visible descendants, window-relative, clipped to the
// window and to the bitmap; what lies beyond the window stays undrawn.
void FakeWindowSystem::render(Hwnd window, Bitmap& into) const {
    const Window* root = find(window);
    if (root == nullptr || into.monochrome) return;
    const Rect origin = root->setup.rect;
    // Negative sides count as 0, so an inverted rectangle draws nothing and cannot lead to a
    // negative index.
    const int clip_w = std::min(into.width, std::max(0, origin.width()));
    const int clip_h = std::min(into.height, std::max(0, origin.height()));
    std::vector<Hwnd> layers{window};
    collect_descendants(window, layers);
    for (Hwnd layer : layers) {
        const Window* w = find(layer);
        // The printed window itself is drawn even when hidden, but its descendants then fail this
        // test, since their chain of parents runs through it.
        if (layer != window && !effectively_visible(layer)) continue;
        const bool black = w->prints_black || (layer != window && w->black_under_ancestor);
        const Rect r = w->setup.rect;
        const int ww = r.width();
        // Loops over the layer's part of the clip area. For a window at left 100 with 60 columns
        // to draw, a child from 130 to 180 covers x from 30 up to 60, and x 30 is the child's own
        // column 0.
        for (int y = std::max(0, r.top - origin.top); y < std::min(clip_h, r.bottom - origin.top);
             ++y) {
            for (int x = std::max(0, r.left - origin.left);
                 x < std::min(clip_w, r.right - origin.left); ++x) {
                Bgra px = w->setup.fill;
                const int lx = x + origin.left - r.left;
                const int ly = y + origin.top - r.top;
                if (black)
                    px = Bgra{};
                else if (!w->pixels.empty())
                    px = w->pixels[static_cast<std::size_t>(ly) * ww + lx];
                into.pixels[static_cast<std::size_t>(y) * into.width + x] = px;
            }
        }
    }
}

std::optional<int> FakeWindowSystem::SetProcessDpiAwarenessContext(std::intptr_t context) {
    const Entered call = enter("SetProcessDpiAwarenessContext", {context});
    // A planned failure does not alter this answer; the test sets the result member to choose what
    // the caller sees, as with SetProcessDpiAwareness.
    return dpi_context_result;
}

std::optional<long> FakeWindowSystem::SetProcessDpiAwareness(int awareness) {
    const Entered call = enter("SetProcessDpiAwareness", {awareness});
    return dpi_awareness_result;
}

int FakeWindowSystem::SetProcessDPIAware() {
    const Entered call = enter("SetProcessDPIAware", {});
    return call.fails ? 0 : 1;
}

Hwnd FakeWindowSystem::GetForegroundWindow() {
    const Entered call = enter("GetForegroundWindow", {});
    return call.fails ? Hwnd{} : foreground_;
}

std::uint32_t FakeWindowSystem::GetWindowThreadProcessId(Hwnd window, std::uint32_t* process_id) {
    const Entered call = enter("GetWindowThreadProcessId", {num(window)});
    const Window* w = call.fails ? nullptr : find(window);
    if (process_id != nullptr) *process_id = w ? w->setup.pid : 0;
    return w ? w->setup.tid : 0;
}

std::uint32_t FakeWindowSystem::GetCurrentThreadId() {
    const Entered call = enter("GetCurrentThreadId", {});
    return current_thread_;
}

int FakeWindowSystem::AttachThreadInput(std::uint32_t attach, std::uint32_t attach_to,
                                        int do_attach) {
    const Entered call = enter("AttachThreadInput", {attach, attach_to, do_attach});
    if (call.fails) return 0;
    // Nothing is remembered about attached threads, so whether attaching and detaching are paired
    // can be seen only from the call log.
    return attach != 0 && attach_to != 0 && attach != attach_to ? 1 : 0;
}

int FakeWindowSystem::ShowWindow(Hwnd window, int command) {
    const Entered call = enter("ShowWindow", {num(window), command});
    Window* w = call.fails ? nullptr : find(window);
    if (w == nullptr) return 0;
    // The result is the earlier visibility and not success, as on Windows: restoring a hidden
    // window returns 0 although it worked. Commands other than SHOW_RESTORE are logged and change
    // nothing.
    const int was_visible = w->setup.visible ? 1 : 0;
    if (command == SHOW_RESTORE) {
        w->setup.minimized = false;
        w->setup.visible = true;
    }
    return was_visible;
}

int FakeWindowSystem::SetForegroundWindow(Hwnd window) {
    const Entered call = enter("SetForegroundWindow", {num(window)});
    if (call.fails || find(window) == nullptr) return 0;
    foreground_ = window;
    return 1;
}

int FakeWindowSystem::BringWindowToTop(Hwnd window) {
    const Entered call = enter("BringWindowToTop", {num(window)});
    return !call.fails && find(window) != nullptr ? 1 : 0;
}

std::intptr_t FakeWindowSystem::SendMessageTimeoutW(Hwnd window, std::uint32_t message,
                                                    std::uintptr_t wparam, std::intptr_t lparam,
                                                    std::uint32_t flags, std::uint32_t timeout_ms) {
    const Entered call =
        enter("SendMessageTimeoutW",
              {num(window), message, static_cast<std::int64_t>(wparam), lparam, flags, timeout_ms});
    const Window* w = call.fails ? nullptr : find(window);
    // A hung window gives 0 at once; the timeout is logged but not waited for.
    return w != nullptr && !w->hung ? 1 : 0;
}

int FakeWindowSystem::EnumWindows(const WindowCallback& callback) {
    const Entered call = enter("EnumWindows", {});
    if (call.fails) return 0;
    // The handles are copied before the first callback, so the loop does not depend on the table
    // while foreign code runs. A callback that stops the enumeration gives 0, the same result as a
    // failure.
    std::vector<Hwnd> top;
    for (const auto& [h, w] : windows_)
        if (w.setup.parent == Hwnd{}) top.push_back(h);
    for (Hwnd h : top)
        if (!callback(h)) return 0;
    return 1;
}

int FakeWindowSystem::EnumChildWindows(Hwnd parent, const WindowCallback& callback) {
    const Entered call = enter("EnumChildWindows", {num(parent)});
    if (call.fails || find(parent) == nullptr) return 0;
    std::vector<Hwnd> all;
    // Includes children of children, as the Windows call does, and not just the direct ones.
    collect_descendants(parent, all);
    for (Hwnd h : all)
        if (!callback(h)) return 0;
    return 1;
}

int FakeWindowSystem::IsWindowVisible(Hwnd window) {
    const Entered call = enter("IsWindowVisible", {num(window)});
    return !call.fails && effectively_visible(window) ? 1 : 0;
}

int FakeWindowSystem::IsIconic(Hwnd window) {
    const Entered call = enter("IsIconic", {num(window)});
    const Window* w = call.fails ? nullptr : find(window);
    return w != nullptr && w->setup.minimized ? 1 : 0;
}

int FakeWindowSystem::GetWindowTextLengthW(Hwnd window) {
    const Entered call = enter("GetWindowTextLengthW", {num(window)});
    const Window* w = call.fails ? nullptr : find(window);
    return w ? static_cast<int>(w->setup.title.size()) : 0;
}

int FakeWindowSystem::GetWindowTextW(Hwnd window, char16_t* buffer, int max_count) {
    const Entered call = enter("GetWindowTextW", {num(window), max_count});
    const Window* w = call.fails ? nullptr : find(window);
    if (w == nullptr) {
        // On failure the buffer becomes an empty string, whereas GetClassNameW leaves it
        // untouched.
        if (buffer != nullptr && max_count > 0) buffer[0] = u'\0';
        return 0;
    }
    return copy_text(w->setup.title, buffer, max_count);
}

int FakeWindowSystem::GetClassNameW(Hwnd window, char16_t* buffer, int max_count) {
    const Entered call = enter("GetClassNameW", {num(window), max_count});
    const Window* w = call.fails ? nullptr : find(window);
    return w ? copy_text(w->setup.cls, buffer, max_count) : 0;
}

int FakeWindowSystem::GetWindowRect(Hwnd window, Rect* rect) {
    const Entered call = enter("GetWindowRect", {num(window)});
    const Window* w = call.fails ? nullptr : find(window);
    if (w == nullptr || rect == nullptr) return 0;
    *rect = w->setup.rect;
    return 1;
}

Handle FakeWindowSystem::CreateToolhelp32Snapshot(std::uint32_t flags, std::uint32_t process_id) {
    const Entered call = enter("CreateToolhelp32Snapshot", {flags, process_id});
    if (call.fails || flags != SNAPSHOT_PROCESSES) return INVALID_HANDLE;
    const Handle h{next_id()};
    // A snapshot holds just a reading position, not a copy of the processes, so a process added
    // after this call is still listed.
    snapshots_[h] = Snapshot{};
    return h;
}

int FakeWindowSystem::Process32FirstW(Handle snapshot, ProcessEntry* entry) {
    const Entered call = enter("Process32FirstW", {num(snapshot)});
    auto it = snapshots_.find(snapshot);
    if (it == snapshots_.end()) return 0;
    // Rewinding comes before the failure test, so after a planned failure Process32NextW starts at
    // the first process again.
    it->second.next = 0;
    if (call.fails) return 0;
    return next_process(it->second, entry);
}

int FakeWindowSystem::Process32NextW(Handle snapshot, ProcessEntry* entry) {
    const Entered call = enter("Process32NextW", {num(snapshot)});
    auto it = snapshots_.find(snapshot);
    if (it == snapshots_.end() || call.fails) return 0;
    return next_process(it->second, entry);
}

int FakeWindowSystem::next_process(Snapshot& snapshot, ProcessEntry* entry) {
    // The caller must set dwSize before each use, as Windows demands. A refused entry does not
    // move the position, so no process is skipped.
    if (entry == nullptr || entry->dwSize != sizeof(ProcessEntry)) return 0;
    if (snapshot.next >= processes_.size()) return 0;
    const auto& [pid, exe] = processes_[snapshot.next++];
    entry->th32ProcessID = pid;
    copy_text(exe, entry->szExeFile, 260);
    return 1;
}

int FakeWindowSystem::CloseHandle(Handle handle) {
    const Entered call = enter("CloseHandle", {num(handle)});
    // Planned failures have no effect here. Closing the same handle a second time finds nothing
    // and returns 0.
    return snapshots_.erase(handle) != 0 ? 1 : 0;
}

Hdc FakeWindowSystem::GetWindowDC(Hwnd window) {
    const Entered call = enter("GetWindowDC", {num(window)});
    if (call.fails || find(window) == nullptr) return Hdc{};
    const Hdc dc{next_id()};
    dcs_[dc] = Dc{Dc::Kind::window, window, {}, {}};
    return dc;
}

Hdc FakeWindowSystem::GetDC(Hwnd window) {
    const Entered call = enter("GetDC", {num(window)});
    if (call.fails || (window != Hwnd{} && find(window) == nullptr)) return Hdc{};
    const Hdc dc{next_id()};
    // A null window means the whole screen, the one kind of DC that BitBlt accepts as its source.
    dcs_[dc] = Dc{window == Hwnd{} ? Dc::Kind::screen : Dc::Kind::window, window, {}, {}};
    return dc;
}

int FakeWindowSystem::ReleaseDC(Hwnd window, Hdc dc) {
    const Entered call = enter("ReleaseDC", {num(window), num(dc)});
    auto it = dcs_.find(dc);
    // The window must be the one the DC was obtained for, null for the screen. Memory DCs are
    // refused here and have to go through DeleteDC.
    if (it == dcs_.end() || it->second.kind == Dc::Kind::memory || it->second.window != window)
        return 0;
    dcs_.erase(it);
    return 1;
}

Hdc FakeWindowSystem::CreateCompatibleDC(Hdc dc) {
    const Entered call = enter("CreateCompatibleDC", {num(dc)});
    if (call.fails || (dc != Hdc{} && dcs_.count(dc) == 0)) return Hdc{};
    const Hdc mem{next_id()};
    const Hgdiobj stock{next_id()};
    // As in GDI, a new memory DC starts with a monochrome bitmap of one pixel selected. Drawing
    // before a real bitmap is selected therefore succeeds but leaves no picture.
    bitmaps_[stock] = Bitmap{1, 1, {Bgra{}}, true, true};
    dcs_[mem] = Dc{Dc::Kind::memory, {}, stock, stock};
    return mem;
}

Hgdiobj FakeWindowSystem::CreateCompatibleBitmap(Hdc dc, int width, int height) {
    const Entered call = enter("CreateCompatibleBitmap", {num(dc), width, height});
    auto it = dcs_.find(dc);
    if (call.fails || it == dcs_.end() || width <= 0 || height <= 0) return Hgdiobj{};
    const Hgdiobj bmp{next_id()};
    Bitmap b;
    b.width = width;
    b.height = height;
    b.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), Bgra{});
    // A bitmap made from a memory DC is monochrome, whatever is selected there, and receives no
    // pixels later. Callers that want colour must pass the window or screen DC.
    b.monochrome = it->second.kind == Dc::Kind::memory;
    bitmaps_[bmp] = std::move(b);
    return bmp;
}

Hgdiobj FakeWindowSystem::SelectObject(Hdc dc, Hgdiobj object) {
    const Entered call = enter("SelectObject", {num(dc), num(object)});
    auto it = dcs_.find(dc);
    if (call.fails || it == dcs_.end() || it->second.kind != Dc::Kind::memory ||
        bitmaps_.count(object) == 0)
        return Hgdiobj{};
    // GDI lets a bitmap be selected into one DC at a time. Selecting it again into the same DC is
    // allowed and returns the bitmap itself.
    for (const auto& [other, info] : dcs_)
        if (other != dc && info.selected == object) return Hgdiobj{};
    // The caller needs this handle to put the old bitmap back, since DeleteObject refuses one that
    // is still selected.
    const Hgdiobj previous = it->second.selected;
    it->second.selected = object;
    return previous;
}

int FakeWindowSystem::DeleteObject(Hgdiobj object) {
    const Entered call = enter("DeleteObject", {num(object)});
    auto it = bitmaps_.find(object);
    if (it == bitmaps_.end()) return 0;
    // GDI refuses to delete a bitmap that is still selected into a DC.
    for (const auto& entry : dcs_)
        if (entry.second.selected == object) return 0;
    // Deleting a stock bitmap reports success but keeps it; it goes when its DC is deleted.
    if (!it->second.stock) bitmaps_.erase(it);
    return 1;
}

int FakeWindowSystem::DeleteDC(Hdc dc) {
    const Entered call = enter("DeleteDC", {num(dc)});
    auto it = dcs_.find(dc);
    if (it == dcs_.end() || it->second.kind != Dc::Kind::memory) return 0;
    // The stock handle has to be read before the DC entry is erased. A bitmap of the caller's that
    // was still selected stays in the table, counts as live and can now be deleted.
    bitmaps_.erase(it->second.stock);
    dcs_.erase(it);
    return 1;
}

int FakeWindowSystem::PrintWindow(Hwnd window, Hdc dc, unsigned flags) {
    const Entered call = enter("PrintWindow", {num(window), num(dc), flags});
    auto it = dcs_.find(dc);
    if (call.fails || find(window) == nullptr || it == dcs_.end() ||
        it->second.kind != Dc::Kind::memory)
        return 0;
    // The lookup relies on DeleteObject having refused selected bitmaps, so the handle is still in
    // the table. The flags are logged but do not change the drawing.
    render(window, bitmaps_.at(it->second.selected));
    return 1;
}

int FakeWindowSystem::BitBlt(Hdc dest, int x, int y, int width, int height, Hdc src, int src_x,
                             int src_y, std::uint32_t rop) {
    const Entered call =
        enter("BitBlt", {num(dest), x, y, width, height, num(src), src_x, src_y, rop});
    auto d = dcs_.find(dest);
    auto s = dcs_.find(src);
    // Only copies from the screen to a memory DC are carried out; others fail and set the last
    // error.
    if (call.fails || d == dcs_.end() || s == dcs_.end() || d->second.kind != Dc::Kind::memory ||
        s->second.kind != Dc::Kind::screen) {
        last_error_ = ERROR_INVALID_HANDLE_CODE;
        return 0;
    }
    Bitmap& b = bitmaps_.at(d->second.selected);
    if (b.monochrome) return 1;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) {
            const int bx = x + i, by = y + j;
            // Pixels outside the bitmap are skipped one by one, so a negative or too large target
            // position copies just the part that fits.
            if (bx < 0 || by < 0 || bx >= b.width || by >= b.height) continue;
            b.pixels[static_cast<std::size_t>(by) * b.width + bx] =
                screen_ ? screen_(src_x + i, src_y + j) : Bgra{};
        }
    return 1;
}

int FakeWindowSystem::GetDIBits(Hdc dc, Hgdiobj bitmap, unsigned start, unsigned lines, void* bits,
                                BitmapInfoHeader* header, unsigned usage) {
    const Entered call = enter("GetDIBits", {num(dc), num(bitmap), start, lines, usage});
    auto it = bitmaps_.find(bitmap);
    // Only 32-bit rows from the top down are given out, which the header asks for with a negative
    // height: a bitmap of 100 by 50 needs biWidth 100 and biHeight -50.
    if (call.fails || dcs_.count(dc) == 0 || it == bitmaps_.end() || header == nullptr ||
        bits == nullptr || header->biSize != sizeof(BitmapInfoHeader) || header->biBitCount != 32 ||
        header->biWidth != it->second.width || header->biHeight != -it->second.height ||
        header->biPlanes != 1 || header->biCompression != BITMAP_RGB || usage != DIB_RGB)
        return 0;
    const Bitmap& b = it->second;
    // Rows past the bottom are cut off: of 50 rows, asking for 20 from row 40 copies and returns
    // 10. The first of them goes to the start of the buffer, not to its place in the picture.
    const unsigned end = std::min<unsigned>(start + lines, static_cast<unsigned>(b.height));
    auto* out = static_cast<std::uint8_t*>(bits);
    for (unsigned row = start; row < end; ++row)
        std::memcpy(out + static_cast<std::size_t>(row - start) * b.width * 4,
                    b.pixels.data() + static_cast<std::size_t>(row) * b.width,
                    static_cast<std::size_t>(b.width) * 4);
    return start < end ? static_cast<int>(end - start) : 0;
}

std::uint32_t FakeWindowSystem::GetLastError() {
    // Locks directly and does not enter a call, so it is missing from the log and cannot be made
    // to fail.
    const std::lock_guard lock{mutex_};
    return last_error_;
}

std::intptr_t FakeWindowSystem::ShellExecuteW(const std::u16string& operation,
                                              const std::u16string& file) {
    const Entered call = enter("ShellExecuteW", {static_cast<std::int64_t>(operation.size())});
    // The address is kept whatever result is returned; the call log holds only the length of the
    // operation's name.
    urls_.push_back(file);
    return shell_execute_result;
}

void FakeWindowSystem::Sleep(std::uint32_t milliseconds) {
    {
        // The inner block ends the entered call before any real waiting starts. The duration is
        // recorded even when no time is really spent.
        const Entered call = enter("Sleep", {milliseconds});
        sleeps_.push_back(milliseconds);
    }
    if (sleep_for_real) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::vector<std::string> FakeWindowSystem::unresolved_entry_points() {
    const std::lock_guard lock{mutex_};
    return unresolved;
}

}  // namespace orvex::testing
