/*
 * Tries out the capture on the open host window and leaves the evidence in the given folder. The
 * window found first is passed to the pane search, whose candidate list becomes text lines that
 * are written to a file and echoed to the console; then one real capture is run and saved as a
 * PNG. The report and the picture are independent: a report that fails is only mentioned, and the
 * capture still goes ahead.
 */
#include "orvex_render/launcher/capture_test.h"

#include <exception>
#include <stdexcept>

#include "orvex_render/base/utf16_text.h"
#include "orvex_render/capture/capture_strategy.h"
#include "orvex_render/desktop/discovery.h"
#include "orvex_render/picture/output_file.h"
#include "orvex_render/picture/png_encoder.h"

namespace orvex {
namespace {

std::u16string number(std::int64_t value) {
    return to_utf16(std::to_string(value));
}

std::u16string flag(bool value) {
    return value ? u"True" : u"False";
}

// One decimal from the exact tenths, so no binary fraction can round it wrongly.
std::u16string percent(std::int64_t tenths) {
    // 123 tenths give "12.3%": 123 / 10 is 12 and 123 % 10 is 3. The value must not be negative,
    // or the remainder would bring a second minus sign.
    return number(tenths / 10) + u"." + number(tenths % 10) + u"%";
}

void write_report(const std::filesystem::path& path, const std::vector<std::u16string>& lines) {
    OutputFile file{path};
    std::u16string text;
    // The separator goes before each line but the first, so the file does not end with a line end.
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i == 0 ? u"" : u"\r\n") + lines[i];
    // The throw ends up in run_capture_test, which prints it as a failed report and goes on to the
    // capture.
    const auto utf8 = to_utf8_strict(text);
    if (!utf8) throw std::runtime_error("the report holds text that cannot be encoded as UTF-8");
    file.write({reinterpret_cast<const unsigned char*>(utf8->data()), utf8->size()});
    file.close();
}

}  // namespace

std::vector<std::u16string> pane_report(const HostWindow& host,
                                        const std::vector<PaneDiagEntry>& entries) {
    std::vector<std::u16string> lines{
        u"ArchiCAD window: '" + host.title + u"'  " + number(host.width) + u"x" +
            number(host.height) + u" at (" + number(host.left) + u"," + number(host.top) + u")",
        u"", u"Child-window candidates (leaf=clean drawing surface, central=near window centre):"};
    for (const PaneDiagEntry& e : entries) {
        const std::u16string size = number(e.w) + u"x" + number(e.h);
        const std::u16string flags = u"leaf=" + flag(e.leaf) + u" central=" + flag(e.central);
        // The chosen pane's line leaves out the share of the window; for the others a missing
        // share is printed as "0.0%".
        if (e.chosen)
            lines.push_back(u"  >>> CHOSEN canvas: cls='" + e.cls + u"' " + size + u" " + flags);
        else
            lines.push_back(u"   - cls='" + e.cls + u"' " + size + u" (" +
                            percent(e.pct_tenths.value_or(0)) + u" of window) " + flags);
    }
    return lines;
}

int run_capture_test(WindowSystem& ws, Console& out, const std::filesystem::path& folder) {
    const std::optional<HostWindow> host = find_archicad_window(ws, out);
    if (!host) {
        out.line("Orvex: no ARCHICAD window found. Open ArchiCAD with a model and try again.");
        return 1;
    }
    // Mapped on the window as found: a minimised one is not restored for the report.
    std::vector<PaneDiagEntry> entries;
    // Only the list it fills is used here.
    _find_doc_pane(ws, *host, &entries);

    try {
        const std::vector<std::u16string> lines = pane_report(*host, entries);
        const std::filesystem::path report_path = folder / "_pane_diag.txt";
        write_report(report_path, lines);
        // Echoed after the file is written, so a failed write prints its own line in place of the
        // report.
        for (const std::u16string& line : lines) out.line(to_utf8(line));
        out.line("Orvex: wrote " + display_path(report_path));
    } catch (const std::exception& error) {
        out.line(std::string("Orvex: diag write failed (") + error.what() + ")");
    }

    CaptureOutcome outcome = capture_archicad(ws, out);
    if (!outcome.picture) {
        out.line("Orvex: capture failed (" + outcome.reason + ").");
        return 1;
    }
    const std::filesystem::path picture_path = folder / "_capture_test.png";
    // Outside the try block above: an exception from here leaves the function, and run_program
    // turns it into status 2.
    write_png_file(*outcome.picture, picture_path);
    out.line("Orvex: captured " + std::to_string(outcome.picture->width) + "x" +
             std::to_string(outcome.picture->height) + " -> " + display_path(picture_path));
    return 0;
}

}  // namespace orvex
