/*
 * Writes render_url.txt into a fresh temporary folder, has render_url read it, and checks the
 * parts of the answer: the address, whether it came from the file, and the problem text. A usable
 * file gives its trimmed text; a blank or absent one gives the built-in address with no problem;
 * one that cannot be read or decoded gives that address and a reason. Further tests pin the
 * built-in address, the query that launch_url appends, and the folder that base_dir returns.
 */
#include "orvex_render/launcher/settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace orvex {
namespace {

// The line that says what is wrong with render_url.txt and that the built-in address
// takes its place.
std::string falls_back_because(const std::string& what_is_wrong) {
    return "Orvex: render_url.txt " + what_is_wrong + "; the built-in address " +
           DEFAULT_RENDER_URL + " is used instead.";
}

// Gives each test a folder of its own, with a random number in its name so that runs side by side
// are unlikely to meet, and removes it afterwards.
class RenderUrl : public ::testing::Test {
protected:
    std::filesystem::path folder;
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("orvex_settings_" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        std::error_code ignored;
        // Removing entries needs write access to the folder that holds them, so the owner's rights
        // come back first. Errors go to the ignored code, so cleaning up does not fail a test.
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(folder, ignored);
    }
    // Replaces the file's whole content, so a loop may call it once per case. Binary mode keeps CR
    // and LF as given, the explicit size lets NUL bytes through, and the temporary stream closes
    // the file before the call returns.
    void write(std::string_view bytes) {
        std::ofstream(folder / "render_url.txt", std::ios::binary)
            .write(bytes.data(), bytes.size());
    }
};

TEST_F(RenderUrl, TakesTheTrimmedWholeTextOrTheDefault) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string expected;
    };
    const std::string D = DEFAULT_RENDER_URL;
    // Inside the text a CR LF pair and a lone CR each become one LF: in "a\r\r\nb" the first CR
    // gives one and the pair after it another, hence "a\n\nb".
    const Case cases[] = {
        {"address and line break", "https://a.test/r\n", "https://a.test/r"},
        {"blank lines and spaces", "\n\n  \t https://a.test/r  \r\n\r\n", "https://a.test/r"},
        {"two lines joined by LF", "https://a.test/1\r\nhttps://a.test/2\n",
         "https://a.test/1\nhttps://a.test/2"},
        {"lone CR inside", "a\rb", "a\nb"},
        {"CR CR LF", "a\r\r\nb", "a\n\nb"},
        {"empty file", "", D},
        {"only ASCII white space", " \t\n\v\f\r\x1c\x1d\x1e\x1f", D},
        {"only Unicode white space",
         "\xC2\x85\xC2\xA0\xE1\x9A\x80\xE2\x80\x80\xE2\x80\x8A\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xAF"
         "\xE2\x81\x9F\xE3\x80\x80",
         D},
        {"zero-width space is not white space", "\xE2\x80\x8B", "\xE2\x80\x8B"},
        {"Unicode spaces trimmed around", "\xE3\x80\x80https://a.test/\xC3\xA9\xC2\xA0",
         "https://a.test/\xC3\xA9"},
        {"byte-order mark is dropped", "\xEF\xBB\xBFhttps://a.test/", "https://a.test/"},
        {"byte-order mark before white space", "\xEF\xBB\xBF \r\nhttps://a.test/\r\n",
         "https://a.test/"},
        {"byte-order mark alone", "\xEF\xBB\xBF", D},
        // Only the first mark is the file's; a second one is text.
        {"two byte-order marks", "\xEF\xBB\xBF\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},
        {"byte-order mark inside is kept", "https://a.test/\xEF\xBB\xBF",
         "https://a.test/\xEF\xBB\xBF"},
        {"NUL stays inside", std::string("a\0b", 3), std::string("a\0b", 3)},
        // NUL is no white space: a file of NULs is an address, if a useless one.
        {"only NULs", std::string(3, '\0'), std::string(3, '\0')},
        {"NULs around white space", std::string("\0 \0", 3), std::string("\0 \0", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.bytes);
        const RenderAddress got = render_url(folder);
        EXPECT_EQ(got.address, c.expected);
        // A row expects the default exactly when trimming leaves nothing, so the comparison with D
        // also tells whether the file supplied the address.
        EXPECT_EQ(got.from_file, c.expected != D);
        EXPECT_EQ(got.problem, "");
    }
}

TEST_F(RenderUrl, UnusableFileGivesTheDefaultAndSaysWhy) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* what_is_wrong;
    };
    // The UTF-16 rows begin with the byte-order marks FF FE and FE FF, which are invalid UTF-8 too
    // but get their own message; a lone FF does not. Their length of 10 is given because the
    // strings hold NULs, at which a plain literal would be cut.
    const Case cases[] = {
        {"single byte 0xFF", "\xFF", "is not valid UTF-8 text"},
        {"invalid byte after a good address", "https://a.test/\xFF", "is not valid UTF-8 text"},
        {"encoded surrogate", "\xED\xA0\x80", "is not valid UTF-8 text"},
        {"overlong slash", "\xC0\xAF", "is not valid UTF-8 text"},
        {"truncated sequence", "https://a.test/\xE2\x80", "is not valid UTF-8 text"},
        {"UTF-16 little-endian", std::string("\xFF\xFEh\0t\0t\0p\0", 10),
         "is saved as UTF-16, not as UTF-8"},
        {"UTF-16 big-endian", std::string("\xFE\xFF\0h\0t\0t\0p", 10),
         "is saved as UTF-16, not as UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.bytes);
        const RenderAddress got = render_url(folder);
        EXPECT_EQ(got.address, DEFAULT_RENDER_URL);
        EXPECT_FALSE(got.from_file);
        EXPECT_EQ(got.problem, falls_back_because(c.what_is_wrong));
    }
}

TEST_F(RenderUrl, MissingFileGivesTheDefaultSilentlyAndAFolderIsNamed) {
    const RenderAddress missing = render_url(folder);
    EXPECT_EQ(missing.address, DEFAULT_RENDER_URL);
    EXPECT_EQ(missing.problem, "");
    // A folder of that name is there but cannot be the file, so unlike a missing file it gets a
    // problem text.
    std::filesystem::create_directory(folder / "render_url.txt");
    const RenderAddress directory = render_url(folder);
    EXPECT_EQ(directory.address, DEFAULT_RENDER_URL);
    EXPECT_FALSE(directory.from_file);
    EXPECT_EQ(directory.problem, falls_back_because("is a folder, not a file"));
}

#ifndef _WIN32
// Opening a named pipe for reading would wait for a writer that never comes.
TEST_F(RenderUrl, NamedPipeGivesTheDefaultAtOnce) {
    ASSERT_EQ(mkfifo((folder / "render_url.txt").c_str(), 0600), 0);
    const RenderAddress got = render_url(folder);
    EXPECT_EQ(got.address, DEFAULT_RENDER_URL);
    EXPECT_EQ(got.problem, falls_back_because("is not a plain file"));
}
#endif

#ifdef __linux__
// The file opens, and its read breaks off: memory at address 0 is never mapped.
TEST_F(RenderUrl, ReadThatBreaksOffGivesTheDefaultAndSaysSo) {
    std::filesystem::create_symlink("/proc/self/mem", folder / "render_url.txt");
    const RenderAddress got = render_url(folder);
    EXPECT_EQ(got.address, DEFAULT_RENDER_URL);
    EXPECT_EQ(got.problem,
              falls_back_because("could not be read (another program may hold it open)"));
}
#endif

// The whole text is the address, so a huge file is read whole; compared by hand so
// that a failure does not print tens of megabytes.
TEST_F(RenderUrl, FileOfTensOfMegabytesIsReadWhole) {
    // 20 times 2^20, that is 20,971,520 bytes.
    constexpr std::size_t big = std::size_t{20} << 20;
    const std::string address = "https://a.test/" + std::string(big, 'x');
    struct Case {
        const char* name;
        std::string bytes;
        const std::string& expected;
    };
    // One bad byte at either end of the long text costs the whole address; no valid part of it is
    // kept.
    const Case cases[] = {
        {"address amid white space", "\r\n \xE3\x80\x80" + address + "\r\n\r\n", address},
        {"only white space", "\xEF\xBB\xBF" + std::string(big, ' ') + "\xC2\xA0\n",
         DEFAULT_RENDER_URL},
        {"invalid last byte", address + "\xFF", DEFAULT_RENDER_URL},
        {"invalid first byte", "\xFF" + address, DEFAULT_RENDER_URL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.bytes);
        const std::string got = render_url(folder).address;
        EXPECT_EQ(got.size(), c.expected.size());
        EXPECT_TRUE(got == c.expected);
    }
}

TEST_F(RenderUrl, UnreadableFileGivesTheDefault) {
    write("https://a.test/");
    std::filesystem::permissions(folder / "render_url.txt", std::filesystem::perms::none);
    // Permission bits do not hold back a privileged user such as root, so the test tries the file
    // itself and is skipped if it opens.
    if (std::ifstream(folder / "render_url.txt").good())
        GTEST_SKIP() << "running as a user who reads anything";
    const RenderAddress got = render_url(folder);
    EXPECT_EQ(got.address, DEFAULT_RENDER_URL);
    EXPECT_EQ(got.problem,
              falls_back_because("could not be read (another program may hold it open)"));
}

TEST(DefaultRenderUrl, IsHttpsRenderOnTheBuiltInHost) {
    EXPECT_EQ(DEFAULT_RENDER_URL, "https://" ORVEX_TEST_RENDER_HOST "/render");
}

TEST(LaunchUrl, ChoosesTheSeparatorByAnyQuestionMark) {
    struct Case {
        const char* render;
        const char* expected;
    };
    // A question mark anywhere, even as the last character or inside the fragment, makes the
    // separator "&"; without one it is "?". The address is otherwise left as it is: a trailing "?"
    // gives "?&_arch=1", and a line break stays.
    const Case cases[] = {
        {"https://a.test/render", "https://a.test/render?_arch=1&_port=17432&_=1700000000"},
        {"https://a.test/render?x=1", "https://a.test/render?x=1&_arch=1&_port=17432&_=1700000000"},
        {"https://a.test/render?", "https://a.test/render?&_arch=1&_port=17432&_=1700000000"},
        {"https://a.test/r#frag?", "https://a.test/r#frag?&_arch=1&_port=17432&_=1700000000"},
        {"a\nb", "a\nb?_arch=1&_port=17432&_=1700000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.render);
        EXPECT_EQ(launch_url(c.render, 17432, 1700000000), c.expected);
    }
}

TEST(BaseDir, IsTheFolderOfTheRunningExecutable) {
    const std::filesystem::path dir = base_dir();
    EXPECT_TRUE(std::filesystem::is_directory(dir));
    // An entry named orvex_tests has to lie there, which not just any existing folder would meet.
    EXPECT_TRUE(std::filesystem::exists(dir / "orvex_tests"));
}

}  // namespace
}  // namespace orvex
