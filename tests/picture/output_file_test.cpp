/*
 * Runs OutputFile, write_png_file and display_path in a folder whose name mixes several scripts,
 * to check that such paths survive creating, listing and error messages. The fixture makes a new
 * folder under the temporary directory for each test and removes it afterwards. One test writes
 * two files and reads them back, the other looks for the path in the text shown to the user.
 */
#include "orvex_render/picture/output_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "orvex_render/picture/png_decoder.h"
#include "orvex_render/picture/png_encoder.h"
#include "tests/support/file_bytes.h"

namespace orvex {
namespace {

// Copies the UTF-8 bytes unchanged from char8_t to char, so that they compare with ordinary
// strings.
std::string utf8_of(const std::u8string& text) {
    return {text.begin(), text.end()};
}

// The base folder is wherever the user unpacked the program: a name with blanks and
// letters from outside ASCII, several bytes long in UTF-8 and beyond the ANSI code page.
class OutputFileFolder : public ::testing::Test {
protected:
    const std::u8string name = u8"Orvex Pr\u00fcfung 3D \u6d4b\u8bd5 \u0436 \U0001F3E0";
    std::filesystem::path folder;
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() / std::filesystem::path{name};
        // Appends to the folder's name, where /= would add a level below it. The random number
        // keeps runs side by side apart.
        folder += " " + std::to_string(std::random_device{}());
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        // With an error code a failed removal does not throw out of the teardown.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

TEST_F(OutputFileFolder, BothCaptureTestFilesLandThereUnderTheirNames) {
    // The literal is split because a hex escape takes in every hex digit after it, and the D that
    // follows \x9C is one.
    const std::string report =
        "Orvex pane report\r\nclass \xE2\x80\x9C"
        "DGUserItemClass\xE2\x80\x9D";
    {
        OutputFile file{folder / "_pane_diag.txt"};
        file.write({reinterpret_cast<const unsigned char*>(report.data()), report.size()});
        file.close();
    }
    const Picture picture{3, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}};
    write_png_file(picture, folder / "_capture_test.png");

    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator{folder})
        names.push_back(utf8_of(entry.path().filename().u8string()));
    // Directory order is unspecified. Comparing the whole list also catches a stray third file.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"_capture_test.png", "_pane_diag.txt"}));

    const auto report_bytes = testing::read_file_bytes(folder / "_pane_diag.txt");
    ASSERT_TRUE(report_bytes.has_value());
    EXPECT_EQ(std::string(report_bytes->begin(), report_bytes->end()), report);
    const auto png = testing::read_file_bytes(folder / "_capture_test.png");
    ASSERT_TRUE(png.has_value());
    const auto decoded = decode_png(*png);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->pixels, picture.rgb);
}

TEST_F(OutputFileFolder, MessagesNameThePathInUtf8) {
    const std::filesystem::path report = folder / "_pane_diag.txt";
    const std::string shown = display_path(report);
    EXPECT_NE(shown.find(utf8_of(name)), std::string::npos) << shown;
    EXPECT_TRUE(shown.ends_with("_pane_diag.txt")) << shown;

    // The parent folder is never created, so opening the file has to fail.
    const std::filesystem::path missing = folder / std::filesystem::path{u8"gone \u00e9"} / "x";
    try {
        OutputFile file{missing};
        ADD_FAILURE() << "a file in a missing folder was created";
    } catch (const std::system_error& e) {
        EXPECT_NE(std::string{e.what()}.find(display_path(missing)), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace orvex
