/*
 * Reduces page addresses to origins and compares the results with literal strings. A table takes
 * origin_of through accepted and rejected addresses, then the list parser is fed blank and
 * unusable entries. The last test checks that bridge_origins puts the render address's own origin
 * ahead of a remainder that does not depend on that address. The tests share no state, so their
 * order does not matter.
 */
#include "orvex_render/bridge/origin.h"

#include <gtest/gtest.h>

#include <string>

namespace orvex {
namespace {

TEST(Origin, SerialisesAsBrowsersSendIt) {
    struct Case {
        const char* url;
        const char* origin;  // nullptr: none
    };
    // A port is dropped only when it is the default of its own scheme: 443 goes for https, but 80
    // stays there and goes for http. Leading zeros do not count, so 0443 is 443. A backslash ends
    // the host as a slash does. Port 65535 is the last one accepted; the twenty-digit port would
    // not even fit in 64 bits.
    const Case cases[] = {
        {"https://tavrel.example/render", "https://tavrel.example"},
        {"HTTPS://Tavrel.Example/Render?x=1", "https://tavrel.example"},
        {"https://tavrel.example", "https://tavrel.example"},
        {"https://tavrel.example:443/", "https://tavrel.example"},
        {"https://tavrel.example:0443/", "https://tavrel.example"},
        {"https://tavrel.example:/", "https://tavrel.example"},
        {"https://tavrel.example:80/", "https://tavrel.example:80"},
        {"http://tavrel.example:80/", "http://tavrel.example"},
        {"http://127.0.0.1:8080/app", "http://127.0.0.1:8080"},
        {"http://localhost:5173?_arch=1", "http://localhost:5173"},
        {"https://user:pw@tavrel.example/", "https://tavrel.example"},
        {"https://tavrel.example#frag", "https://tavrel.example"},
        {"https://tavrel.example\\render", "https://tavrel.example"},
        {"http://[::1]:3000/", "http://[::1]:3000"},
        {"http://[FE80::1]/", "http://[fe80::1]"},
        {"https://tavrel.example:65535", "https://tavrel.example:65535"},
        {"https://tavrel.example:65536", nullptr},
        {"https://tavrel.example:99999999999999999999", nullptr},
        {"https://tavrel.example:44x", nullptr},
        {"https://tavrel.example]:1", nullptr},
        {"http://[::1", nullptr},
        {"null", nullptr},
        {"", nullptr},
        {"file:///C:/Tavrel/index.html", nullptr},
        {"ftp://tavrel.example/", nullptr},
        {"https:tavrel.example", nullptr},
        {"https://", nullptr},
        {"https:///render", nullptr},
        {"https://:443/", nullptr},
        {"https://tav rel.example/", nullptr},
        {"https://tavr\xC3\xA9l.example/", nullptr},
        {"https://tavrel%2eexample/", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const std::optional<std::string> origin = origin_of(c.url);
        if (c.origin == nullptr) {
            // The dereference runs only if the expectation fails, which is when there is a value.
            EXPECT_FALSE(origin.has_value()) << *origin;
        } else {
            EXPECT_EQ(origin.value_or("(none)"), c.origin);
        }
    }
}

TEST(Origin, ParsesACommaSeparatedList) {
    EXPECT_TRUE(parse_origin_list("").empty());
    EXPECT_TRUE(parse_origin_list(" , ,").empty());
    EXPECT_EQ(parse_origin_list("https://a.example"),
              std::vector<std::string>{"https://a.example"});
    // Two of the four entries survive, in their input order; an unusable one does not end the
    // list.
    EXPECT_EQ(
        parse_origin_list(" https://A.example:443/x , null,ftp://b.example,http://c.example:81 "),
        (std::vector<std::string>{"https://a.example", "http://c.example:81"}));
}

TEST(Origin, BridgeTrustsTheRenderAddressThenTheBuildsExtras) {
    // A file address has no origin, so this call gives the extras alone.
    const std::vector<std::string> extras = bridge_origins("file:///C:/Tavrel/index.html");
    const std::vector<std::string> origins = bridge_origins("https://Tavrel.example/render");
    ASSERT_EQ(origins.size(), extras.size() + 1);
    EXPECT_EQ(origins.front(), "https://tavrel.example");
    EXPECT_EQ(std::vector<std::string>(origins.begin() + 1, origins.end()), extras);
}

}  // namespace
}  // namespace orvex
