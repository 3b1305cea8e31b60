/*
 * Checks which requests are admitted, by parsing request text into a head and passing that to
 * admit with port 4321 and a list of allowed origins. An admitted request yields the origin value
 * to answer with, a refused one yields no value. One table varies Host with no origins allowed;
 * the other varies Origin, and its last row shows that an allowed origin does not make up for a
 * wrong Host.
 */
#include "orvex_render/bridge/admission.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvex {
namespace {

TEST(Admission, HostMustNameThisBridge) {
    const std::vector<std::string> allowed;
    struct Case {
        const char* headers;
        bool admitted;
    };
    // Having no Host is admitted, but one that is present must match, port included: 04321 is
    // refused although it equals 4321 as a number. Of two Host lines, a single wrong one is enough
    // to refuse.
    const Case cases[] = {
        {"", true},
        {"Host: 127.0.0.1:4321\r\n", true},
        {"Host: localhost:4321\r\n", true},
        {"Host: LocalHost:4321\r\n", true},
        {"Host: 127.0.0.1:4321\r\nHost: localhost:4321\r\n", true},
        {"Host: 127.0.0.1\r\n", false},
        {"Host: localhost\r\n", false},
        {"Host: 127.0.0.1:4322\r\n", false},
        {"Host: 127.0.0.1:04321\r\n", false},
        {"Host: attacker.example:4321\r\n", false},
        {"Host: localhost.:4321\r\n", false},
        {"Host: 127.0.0.2:4321\r\n", false},
        {"Host: [::1]:4321\r\n", false},
        {"Host:\r\n", false},
        {"Host: 127.0.0.1:4321\r\nHost: attacker.example:4321\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headers);
        const HeadParse parsed =
            parse_request_head(std::string{"GET /status HTTP/1.1\r\n"} + c.headers + "\r\n");
        ASSERT_EQ(parsed.status, HeadStatus::complete);
        const std::optional<std::string> allow = admit(parsed.head, 4321, allowed);
        EXPECT_EQ(allow.has_value(), c.admitted);
        if (allow) {
            // Without an Origin header the answer is the wildcard, even with an empty allowed
            // list.
            EXPECT_EQ(*allow, "*");
        }
    }
}

TEST(Admission, OriginMustBeAnAllowedOne) {
    const std::vector<std::string> allowed{"https://tavrel.example", "http://localhost:5173"};
    struct Case {
        const char* headers;
        const char* allow_origin;  // nullptr: refused
    };
    const Case cases[] = {
        {"", "*"},
        {"Origin: https://tavrel.example\r\n", "https://tavrel.example"},
        {"Origin: http://localhost:5173\r\n", "http://localhost:5173"},
        {"Origin: HTTPS://TAVREL.EXAMPLE:443\r\n", "https://tavrel.example"},
        {"Origin: http://tavrel.example\r\n", nullptr},
        {"Origin: https://tavrel.example:8443\r\n", nullptr},
        {"Origin: https://evil.tavrel.example\r\n", nullptr},
        {"Origin: https://tavrel.example.evil\r\n", nullptr},
        {"Origin: http://localhost:5174\r\n", nullptr},
        {"Origin: null\r\n", nullptr},
        {"Origin:\r\n", nullptr},
        {"Origin: https://tavrel.example\r\nOrigin: https://tavrel.example\r\n", nullptr},
        {"Host: attacker.example:4321\r\nOrigin: https://tavrel.example\r\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headers);
        const HeadParse parsed =
            parse_request_head(std::string{"POST /recapture HTTP/1.1\r\n"} + c.headers + "\r\n");
        ASSERT_EQ(parsed.status, HeadStatus::complete);
        const std::optional<std::string> allow = admit(parsed.head, 4321, allowed);
        if (c.allow_origin == nullptr) {
            // The streamed *allow is evaluated only when the expectation fails, which is exactly
            // when allow holds a value.
            EXPECT_FALSE(allow.has_value()) << *allow;
        } else {
            EXPECT_EQ(allow.value_or("(refused)"), c.allow_origin);
        }
    }
}

}  // namespace
}  // namespace orvex
