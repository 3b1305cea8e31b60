/*
 * Runs run_capture_test over a fake desktop and compares the console lines, the exit status and
 * the two files it writes. The fixture gives each test its own desktop, console and folder; a test
 * adds the host window, then perhaps a canvas as its child, and then runs. The report comes before
 * the picture and does not decide over it: a failed report is told and the capture goes on. A
 * missing host or a failed capture returns 1 and leaves an earlier picture as it was. The last
 * test calls pane_report alone, without the fixture.
 */
#include "orvex_render/launcher/capture_test.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "orvex_render/picture/output_file.h"
#include "orvex_render/picture/png_decoder.h"
#include "tests/support/fake_window_system.h"
#include "tests/support/file_bytes.h"
#include "tests/support/leak_check.h"
#include "tests/support/recording_console.h"

namespace orvex::testing {
namespace {

namespace fs = std::filesystem;

const std::string HEADING =
    "Child-window candidates (leaf=clean drawing surface, central=near window centre):";
constexpr Rect HOST{-8, -8, 1912, 1032};  // maximised: its frame lies off the screen
// 1120x840, which is 940800 of the host's 1996800 pixels or 47.1 %, with its centre at (952,512),
// exactly the host's. In the host's picture it begins at (400,100), because the host's corner is
// at (-8,-8).
constexpr Rect CANVAS{392, 92, 1512, 932};

// A file that cannot be read gives a text of its own, so that it cannot pass for an empty file,
// which one test expects.
std::string text_of(const fs::path& path) {
    const auto bytes = read_file_bytes(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<unreadable>";
}

// Binary mode keeps line ends as given. The temporary stream closes at the end of the statement,
// so the file is complete when put returns.
void put(const fs::path& path, const std::string& text) {
    std::ofstream{path, std::ios::binary} << text;
}

// ctest runs every test as a process of its own, side by side, and other checkouts
// may run theirs at the same time: each test gets a folder of its own.
fs::path own_folder() {
    // current_test_info() is null outside a running test; the fixture initialises folder while its
    // test is already the current one.
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    return fs::path{::testing::TempDir()} /
           ("capture test \xC3\xA9 " + test + " " + std::to_string(std::random_device{}()));
}

// Neighbouring pixels differ, so a crop that is off by one pixel shows. The values wrap at 256: at
// (300,10) the first three are 44, 10 and 38.
Bgra canvas_pixel(int x, int y) {
    return Bgra{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                static_cast<std::uint8_t>(x ^ y), 0xFF};
}

class CaptureTestMode : public ::testing::Test {
protected:
    FakeWindowSystem desk;
    RecordingConsole out;
    // Members are initialised in the order they are declared, so folder must stay ahead of the two
    // paths built from it.
    fs::path folder = own_folder();
    fs::path report = folder / "_pane_diag.txt";
    fs::path picture = folder / "_capture_test.png";

    void SetUp() override {
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override {
        // Checked after a failed capture as well as after a good one.
        expect_nothing_left_alive(desk);
        fs::remove_all(folder);
    }

    Hwnd add_host(std::u16string title = u"Villa - ARCHICAD 27") {
        desk.add_process(10, u"ArchiCAD.exe");
        const Hwnd host = desk.add_window({.title = std::move(title), .rect = HOST, .pid = 10});
        desk.paint(host, [](int x, int y) {
            return Bgra{0x40, 0x40, static_cast<std::uint8_t>(x + y), 0xFF};
        });
        return host;
    }
    Hwnd add_canvas(Hwnd host) {
        const Hwnd canvas =
            desk.add_window({.cls = u"DGUserItemClass", .rect = CANVAS, .pid = 10, .parent = host});
        desk.paint(canvas, canvas_pixel);
        return canvas;
    }
    std::string wrote(const fs::path& path) { return "Orvex: wrote " + display_path(path); }
};

TEST_F(CaptureTestMode, ReportsTheCanvasAndWritesBothFiles) {
    add_canvas(add_host());
    EXPECT_EQ(run_capture_test(desk, out, folder), 0);

    const std::vector<std::string> report_lines = {
        "ArchiCAD window: 'Villa - ARCHICAD 27'  1920x1040 at (-8,-8)",
        "",
        HEADING,
        "   - cls='DGUserItemClass' 1120x840 (47.1% of window) leaf=True central=True",
        "  >>> CHOSEN canvas: cls='DGUserItemClass' 1120x840 leaf=True central=True",
    };
    // The console shows the report's own lines first, then where the report went, and only then
    // what the capture did.
    std::vector<std::string> expected = report_lines;
    expected.push_back(wrote(report));
    expected.push_back("Orvex: captured clean canvas via full-window crop (1120x840 px)");
    expected.push_back("Orvex: captured 1120x840 -> " + display_path(picture));
    EXPECT_EQ(out.lines(), expected);

    std::string file;
    // The lines are joined by CR LF with none after the last. Asking whether file is empty works
    // although the second line is blank, because the first is not.
    for (const std::string& line : report_lines) file += (file.empty() ? "" : "\r\n") + line;
    EXPECT_EQ(text_of(report), file);

    const auto bytes = read_file_bytes(picture);
    ASSERT_TRUE(bytes.has_value());
    const auto png = decode_png(*bytes);
    ASSERT_TRUE(png.has_value());
    ASSERT_EQ(png->width, 1120u);
    ASSERT_EQ(png->height, 840u);
    EXPECT_EQ(png->channels, 3);
    // Samples 120 rows of 224 pixels. The PNG holds three bytes a pixel and no alpha, so row y
    // begins at y * 1120 * 3. ASSERT stops at the first wrong pixel instead of reporting up to
    // 26880 of them.
    for (int y = 0; y < 840; y += 7)
        for (int x = 0; x < 1120; x += 5) {
            const Bgra e = canvas_pixel(x, y);
            const std::uint8_t* p = &png->pixels[(static_cast<std::size_t>(y) * 1120 + x) * 3];
            ASSERT_TRUE(p[0] == e.r && p[1] == e.g && p[2] == e.b) << x << "," << y;
        }
}

// With no child window the report ends at its heading, without a line for a chosen canvas, and the
// capture takes the whole window. The older report must be replaced, not added to.
TEST_F(CaptureTestMode, WithoutCandidatesTheReportHasThreeLines) {
    add_host();
    put(report, "an older report");
    EXPECT_EQ(run_capture_test(desk, out, folder), 0);
    EXPECT_EQ(text_of(report),
              "ArchiCAD window: 'Villa - ARCHICAD 27'  1920x1040 at (-8,-8)\r\n\r\n" + HEADING);
    const std::vector<std::string> lines = out.lines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[3], wrote(report));
    EXPECT_EQ(lines[4], "Orvex: captured full ArchiCAD window (1920x1040 px)");
}

// Opening a file for writing would already empty it, so the older texts show that neither file is
// opened before a host is found.
TEST_F(CaptureTestMode, WithoutHostNoFileIsTouched) {
    put(report, "older report");
    put(picture, "older picture");
    EXPECT_EQ(run_capture_test(desk, out, folder), 1);
    const std::vector<std::string> lines = out.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(),
              "Orvex: no ARCHICAD window found. Open ArchiCAD with a model and try again.");
    EXPECT_EQ(text_of(report), "older report");
    EXPECT_EQ(text_of(picture), "older picture");
}

// The report fails; the capture still runs and is written.
void expect_report_failure_then_capture(const std::vector<std::string>& lines,
                                        const std::string& picture_line) {
    // The three lines are the failed report, how the canvas was captured and where the picture
    // went; the middle one is not compared. A failing ASSERT ends only this helper, not the test
    // that called it.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("Orvex: diag write failed (", 0), 0u) << lines[0];
    EXPECT_EQ(lines[0].back(), ')');
    EXPECT_EQ(lines[2], picture_line);
}

TEST_F(CaptureTestMode, ReportThatCannotBeCreatedIsToldAndTheCaptureStillRuns) {
    // A directory under the report's name makes opening the file fail.
    fs::create_directory(report);
    add_canvas(add_host());
    EXPECT_EQ(run_capture_test(desk, out, folder), 0);
    expect_report_failure_then_capture(out.lines(),
                                       "Orvex: captured 1120x840 -> " + display_path(picture));
}

// 0xD800 is the first half of a surrogate pair without its second, so the title has no valid UTF-8
// form. The older report is lost all the same: the file ends up empty, not untouched.
TEST_F(CaptureTestMode, TitleThatIsNotUnicodeLeavesTheReportEmpty) {
    put(report, "older report");
    add_canvas(add_host(std::u16string{u"ARCHICAD "} + char16_t{0xD800}));
    EXPECT_EQ(run_capture_test(desk, out, folder), 0);
    expect_report_failure_then_capture(out.lines(),
                                       "Orvex: captured 1120x840 -> " + display_path(picture));
    EXPECT_EQ(text_of(report), "");
}

TEST_F(CaptureTestMode, FailedCaptureGivesItsReasonAndLeavesThePicture) {
    const Hwnd host = add_host();
    // With the window's print black and BitBlt failing, the capture has no way left to get a
    // picture.
    desk.set_prints_black(host);
    desk.fail_always("BitBlt");
    put(picture, "older picture");
    EXPECT_EQ(run_capture_test(desk, out, folder), 1);
    const std::string last = out.lines().back();
    EXPECT_EQ(last.rfind("Orvex: capture failed (grab_failed: ", 0), 0u) << last;
    EXPECT_EQ(last.substr(last.size() - 2), ").");
    EXPECT_EQ(text_of(picture), "older picture");
}

TEST(PaneReport, FormatsPercentagesSignsAndFlags) {
    const HostWindow host{Hwnd{}, u"It's 'quoted'", -1920, -3, 0, 1077};
    const std::vector<PaneDiagEntry> entries = {
        {.chosen = false,
         .hwnd = Hwnd{},
         .cls = u"Half",
         .w = 1000,
         .h = 500,
         .pct_tenths = 500,
         .leaf = false,
         .central = true},
        {.chosen = false,
         .hwnd = Hwnd{},
         .cls = u"Small",
         .w = 300,
         .h = 300,
         .pct_tenths = 151,
         .leaf = true,
         .central = false},
    };
    EXPECT_EQ(pane_report(host, entries),
              (std::vector<std::u16string>{
                  u"ArchiCAD window: 'It's 'quoted''  1920x1080 at (-1920,-3)",
                  u"",
                  u"Child-window candidates (leaf=clean drawing surface, central=near window "
                  u"centre):",
                  u"   - cls='Half' 1000x500 (50.0% of window) leaf=False central=True",
                  u"   - cls='Small' 300x300 (15.1% of window) leaf=True central=False",
              }));
}

}  // namespace
}  // namespace orvex::testing
