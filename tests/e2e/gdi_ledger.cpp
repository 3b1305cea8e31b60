#include "gdi_ledger.h"

// <windows.h> must come before the other Win32 headers.
#include <windows.h>

#include <winternl.h>

#include <cstddef>
#include <cstdint>

namespace gdi_ledger {
namespace {

static_assert(sizeof(void*) == 8, "the handle table's place and layout are those of x64");

// The PEB names the table at this offset. Wine keeps one entry of 24 bytes per handle,
// indexed by the handle's low word, whose byte 14 is the object's type and 0 when
// the entry is free (as Windows' own entry keeps the type beside the reuse count).
constexpr std::size_t PEB_HANDLE_TABLE = 0xF8;
constexpr std::size_t ENTRY_SIZE = 24;
constexpr std::size_t ENTRY_TYPE = 14;
constexpr std::size_t MAX_ENTRIES = 0x10000;
constexpr int CALIBRATION_OBJECTS = 3;

using Counter = std::optional<unsigned long> (*)();

std::optional<unsigned long> by_gui_resources() {
    const DWORD count = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    if (count == 0) return std::nullopt;
    return count;
}

// The start of the process's GDI handle table, or nullptr.
const unsigned char* handle_table() {
    PROCESS_BASIC_INFORMATION process = {};
    if (NtQueryInformationProcess(GetCurrentProcess(), ProcessBasicInformation, &process,
                                  sizeof(process), nullptr) != 0 ||
        process.PebBaseAddress == nullptr)
        return nullptr;
    const auto* peb = reinterpret_cast<const unsigned char*>(process.PebBaseAddress);
    return *reinterpret_cast<const unsigned char* const*>(peb + PEB_HANDLE_TABLE);
}

std::optional<unsigned long> by_handle_table() {
    const unsigned char* table = handle_table();
    if (table == nullptr) return std::nullopt;
    // Only as far as the table's memory reaches.
    MEMORY_BASIC_INFORMATION region = {};
    if (VirtualQuery(table, &region, sizeof(region)) == 0 || region.State != MEM_COMMIT)
        return std::nullopt;
    const std::size_t readable =
        region.RegionSize -
        static_cast<std::size_t>(table - static_cast<const unsigned char*>(region.BaseAddress));
    const std::size_t entries =
        readable / ENTRY_SIZE < MAX_ENTRIES ? readable / ENTRY_SIZE : MAX_ENTRIES;
    unsigned long live = 0;
    for (std::size_t i = 0; i < entries; ++i)
        if (table[i * ENTRY_SIZE + ENTRY_TYPE] != 0) ++live;
    return live;
}

// Whether the count rises by as many objects as are made and falls back when they
// are deleted.
bool follows_objects(Counter count) {
    const std::optional<unsigned long> before = count();
    if (!before) return false;
    HBITMAP made[CALIBRATION_OBJECTS] = {};
    for (HBITMAP& bitmap : made) bitmap = CreateBitmap(1, 1, 1, 32, nullptr);
    const std::optional<unsigned long> with = count();
    for (HBITMAP bitmap : made)
        if (bitmap != nullptr) DeleteObject(bitmap);
    const std::optional<unsigned long> after = count();
    return with && after && *with == *before + CALIBRATION_OBJECTS && *after == *before;
}

struct Ledger {
    Counter count = nullptr;
    const char* source = "";
};

const Ledger& ledger() {
    static const Ledger chosen = [] {
        if (follows_objects(by_gui_resources)) return Ledger{by_gui_resources, "GetGuiResources"};
        if (follows_objects(by_handle_table))
            return Ledger{by_handle_table, "the GDI handle table"};
        return Ledger{};
    }();
    return chosen;
}

}  // namespace

std::optional<unsigned long> objects() {
    if (ledger().count == nullptr) return std::nullopt;
    return ledger().count();
}

const char* source() {
    return ledger().source;
}

}  // namespace gdi_ledger
