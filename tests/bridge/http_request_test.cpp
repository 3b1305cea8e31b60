/*
 * Checks the parser of HTTP request heads on byte strings, without a socket. Most tests hand
 * parse_request_head all the bytes at once and look at the status: complete, incomplete while the
 * blank line may still come, or one of three refusals. The limits are tested on both sides of the
 * boundary, with bytes that have arrived only in part as well. One test feeds the same heads to
 * continue_request_head in pieces, carrying a HeadProgress from call to call, and demands the
 * result of the one-call parse.
 */
#include "orvex_render/bridge/http_request.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace orvex {
namespace {

// Turns a status into text so that a failed comparison prints "431" and not a bare number. Without
// a default case, compilers can warn when a new status is not handled here.
const char* name(HeadStatus status) {
    switch (status) {
        case HeadStatus::complete:
            return "complete";
        case HeadStatus::incomplete:
            return "incomplete";
        case HeadStatus::bad_request:
            return "400";
        case HeadStatus::uri_too_long:
            return "414";
        case HeadStatus::fields_too_large:
            return "431";
    }
    return "?";
}

struct Case {
    std::string bytes;
    HeadStatus status;
};

void expect_statuses(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // Some rows are over a mebibyte long, so only the first 80 bytes go into a failure
        // message.
        SCOPED_TRACE(c.bytes.size() > 80 ? c.bytes.substr(0, 80) + "..." : c.bytes);
        EXPECT_STREQ(name(parse_request_head(c.bytes).status), name(c.status));
    }
}

std::string line_of(std::size_t size, char fill = 'a') {
    return std::string(size, fill);
}

TEST(HttpRequest, ReadsRequestLineAndHeadersInOrder) {
    const HeadParse parsed = parse_request_head(
        "GET /status?x=1%20y HTTP/1.1\r\nHost: 127.0.0.1:17432\r\nX-Empty:\r\n"
        "Accept:  \t*/*  \r\n\r\nbody that is never read");
    ASSERT_EQ(parsed.status, HeadStatus::complete);
    EXPECT_EQ(parsed.head.method, "GET");
    // The target stays as sent: "%20" is not decoded and the query is not split off.
    EXPECT_EQ(parsed.head.target, "/status?x=1%20y");
    EXPECT_EQ(parsed.head.version, "HTTP/1.1");
    ASSERT_EQ(parsed.head.headers.size(), 3u);
    EXPECT_EQ(parsed.head.headers[0].name, "Host");
    EXPECT_EQ(parsed.head.headers[0].value, "127.0.0.1:17432");
    // A name with nothing after its colon is a header with an empty value, not an error.
    EXPECT_EQ(parsed.head.headers[1].value, "");
    // Spaces and tabs on both sides of a value are dropped.
    EXPECT_EQ(parsed.head.headers[2].value, "*/*");
}

TEST(HttpRequest, WaitsForTheBlankLineThatEndsTheHead) {
    const std::string whole = "POST /recapture HTTP/1.0\r\nContent-Length: 4\r\n\r\n";
    // Tries each proper beginning of the head, from no bytes at all up to one that lacks only the
    // last line feed.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        SCOPED_TRACE(size);
        EXPECT_EQ(parse_request_head(whole.substr(0, size)).status, HeadStatus::incomplete);
    }
    EXPECT_EQ(parse_request_head(whole).status, HeadStatus::complete);
}

// Line endings may be mixed within one head. The parser checks only the form of the method and
// version, so PATCH and "get" pass here, and it is the bridge that answers them with 501.
TEST(HttpRequest, AcceptsBareLineFeedsAndAnyVersionNumber) {
    expect_statuses({
        {"GET / HTTP/1.0\n\n", HeadStatus::complete},
        {"GET / HTTP/1.1\nHost: x\r\n\n", HeadStatus::complete},
        {"OPTIONS * HTTP/2.0\r\n\r\n", HeadStatus::complete},
        {"PATCH /x HTTP/1.1\r\n\r\n", HeadStatus::complete},
        {"get /status HTTP/1.0\r\n\r\n", HeadStatus::complete},
    });
}

TEST(HttpRequest, RefusesMalformedRequestLines) {
    // Exactly one space separates the three parts, and the version is "HTTP/", a digit, a dot and
    // a digit. The row with a zero byte gives its length, 21, because a plain literal would end at
    // that byte. The last row has no blank line: a bad request line is refused as soon as it has
    // ended.
    expect_statuses({
        {"\r\n\r\n", HeadStatus::bad_request},
        {"GET\r\n\r\n", HeadStatus::bad_request},
        {"GET /status\r\n\r\n", HeadStatus::bad_request},  // the old form without a version
        {"GET  /status HTTP/1.0\r\n\r\n", HeadStatus::bad_request},
        {"GET /status  HTTP/1.0\r\n\r\n", HeadStatus::bad_request},
        {"GET /status HTTP/1.0 \r\n\r\n", HeadStatus::bad_request},
        {" GET /status HTTP/1.0\r\n\r\n", HeadStatus::bad_request},
        {"GET /a b HTTP/1.0\r\n\r\n", HeadStatus::bad_request},
        {"GET /a\tb HTTP/1.0\r\n\r\n", HeadStatus::bad_request},
        {std::string{"GET /a\0b HTTP/1.0\r\n\r\n", 21}, HeadStatus::bad_request},
        {"GET /status HTTP/1\r\n\r\n", HeadStatus::bad_request},
        {"GET /status HTTP/1.10\r\n\r\n", HeadStatus::bad_request},
        {"GET /status http/1.0\r\n\r\n", HeadStatus::bad_request},
        {"GET /status HTTPS/1.0\r\n\r\n", HeadStatus::bad_request},
        {"G(T /status HTTP/1.0\r\n\r\n", HeadStatus::bad_request},
        {"GET /sta\rtus HTTP/1.0\r\n\r\n", HeadStatus::bad_request},
        {"\x16\x03\x01\x02\xfc\x03\x03\n", HeadStatus::bad_request},  // TLS to a plain port
    });
}

TEST(HttpRequest, RefusesMalformedHeaderLines) {
    // A space before the colon and a continued line are refused, and so are control characters in
    // a value, a lone CR among them. A tab and bytes above 0x7f are allowed, as the last row
    // shows.
    expect_statuses({
        {"GET / HTTP/1.0\r\nNoColon\r\n\r\n", HeadStatus::bad_request},
        {"GET / HTTP/1.0\r\n: empty-name\r\n\r\n", HeadStatus::bad_request},
        {"GET / HTTP/1.0\r\nHost : x\r\n\r\n", HeadStatus::bad_request},
        {"GET / HTTP/1.0\r\nA: b\r\n folded\r\n\r\n", HeadStatus::bad_request},
        {"GET / HTTP/1.0\r\nA: b\x01\r\n\r\n", HeadStatus::bad_request},
        {"GET / HTTP/1.0\r\nA: b\x7f\r\n\r\n", HeadStatus::bad_request},
        {"GET / HTTP/1.0\r\nA: b\rc\r\n\r\n", HeadStatus::bad_request},
        {"GET / HTTP/1.0\r\nA: b\r\n\r\r\n", HeadStatus::bad_request},
        {"GET / HTTP/1.0\r\nA: caf\xc3\xa9\tand more\r\n\r\n", HeadStatus::complete},
    });
}

TEST(HttpRequest, RequestLineLimitIs65536BytesWithoutItsEnding) {
    const std::string head = "GET /";
    const std::string tail = " HTTP/1.0";
    // "GET /" takes 5 bytes and " HTTP/1.0" takes 9, so the filling is 65522 bytes for a line of
    // 65536.
    const std::string longest = head + line_of(MAX_REQUEST_LINE - head.size() - tail.size()) + tail;
    ASSERT_EQ(longest.size(), MAX_REQUEST_LINE);
    const std::string over =
        head + line_of(MAX_REQUEST_LINE + 1 - head.size() - tail.size()) + tail;
    // A line over the limit is refused without waiting for its end, so a sender who never ends it
    // cannot make the bridge collect bytes without bound.
    expect_statuses({
        {longest + "\r\n\r\n", HeadStatus::complete},
        {longest + "\n\n", HeadStatus::complete},
        {over + "\r\n\r\n", HeadStatus::uri_too_long},
        // Still arriving: a final CR may yet be the line's ending.
        {longest + "\r", HeadStatus::incomplete},
        {longest, HeadStatus::incomplete},
        {longest + "a", HeadStatus::uri_too_long},
        {"GET /" + line_of(200000), HeadStatus::uri_too_long},
    });
}

TEST(HttpRequest, HeaderLineLimitIs65536BytesWithoutItsEnding) {
    const std::string start = "GET / HTTP/1.0\r\n";
    // "X: " takes 3 of the 65536 bytes.
    const std::string longest = "X: " + line_of(MAX_FIELD_LINE - 3);
    ASSERT_EQ(longest.size(), MAX_FIELD_LINE);
    // In the last row the length decides: the line has no colon, yet the answer is 431 and not
    // 400.
    expect_statuses({
        {start + longest + "\r\n\r\n", HeadStatus::complete},
        {start + longest + "a\r\n\r\n", HeadStatus::fields_too_large},
        {start + longest + "\r", HeadStatus::incomplete},
        {start + longest + "a", HeadStatus::fields_too_large},
        {start + "Name-Without-Colon" + line_of(MAX_FIELD_LINE), HeadStatus::fields_too_large},
    });
}

TEST(HttpRequest, HeaderCountLimitIs100Lines) {
    std::string hundred = "GET / HTTP/1.0\r\n";
    for (int i = 0; i < 100; ++i) hundred += "X-" + std::to_string(i) + ": v\r\n";
    // After 100 headers a single "X" already begins one too many, while nothing or a lone CR may
    // still turn into the closing blank line.
    expect_statuses({
        {hundred + "\r\n", HeadStatus::complete},
        {hundred + "X-100: v\r\n\r\n", HeadStatus::fields_too_large},
        {hundred + "X", HeadStatus::fields_too_large},
        {hundred, HeadStatus::incomplete},
        {hundred + "\r", HeadStatus::incomplete},
    });
    EXPECT_EQ(parse_request_head(hundred + "\r\n").head.headers.size(), 100u);
}

// A head that fills exactly MAX_HEAD_BYTES once its blank line is there.
std::string head_of_bound_size() {
    std::string head = "GET / HTTP/1.1\r\n";
    // Each filler line is 32773 bytes with its ending. After the first line, 30 of them leave
    // 65370 bytes, and the last line takes what remains. That makes 31 headers, each under the
    // limit for one line, so only the limit for the whole head is in play.
    const std::string field_line = "X: " + line_of(MAX_FIELD_LINE / 2) + "\r\n";
    while (MAX_HEAD_BYTES - head.size() > 2 * field_line.size()) head += field_line;
    // "X: ", the filling, CR LF, and the blank line's CR LF.
    head += "X: " + line_of(MAX_HEAD_BYTES - head.size() - 7) + "\r\n";
    return head + "\r\n";
}

TEST(HttpRequest, WholeHeadLimitIsOneMebibyte) {
    const std::string whole = head_of_bound_size();
    ASSERT_EQ(whole.size(), MAX_HEAD_BYTES);
    // Bytes behind the blank line do not count towards the limit, however many have come in
    // already.
    const std::string body_after = whole + line_of(MAX_HEAD_BYTES);
    std::string one_more = whole;
    // Four bytes from the end is just before the last line's CR LF and the blank line. That line
    // stays under its own limit, so the refusal comes from the size of the whole head.
    one_more.insert(one_more.size() - 4, "a");  // into the last header line
    // Without the blank line, exactly two bytes of room are left: a CR still fits, but three more
    // bytes that do not end the head are one too many.
    const std::string unended = whole.substr(0, whole.size() - 2);
    expect_statuses({
        {whole, HeadStatus::complete},
        {body_after, HeadStatus::complete},
        {one_more, HeadStatus::fields_too_large},
        {unended, HeadStatus::incomplete},
        {unended + "\r", HeadStatus::incomplete},
        {unended + "abc", HeadStatus::fields_too_large},
        {unended + "a\r\n", HeadStatus::fields_too_large},
    });
}

// The bridge reads on from where it stood each time bytes arrive: however they are
// cut, the verdict and the head are those of the whole bytes at once.
TEST(HttpRequest, ReadingOnPieceByPieceGivesTheWholeVerdict) {
    std::string hundred_and_one = "GET / HTTP/1.0\r\n";
    for (int i = 0; i <= 100; ++i) hundred_and_one += "X-" + std::to_string(i) + ": v\r\n";
    // Covers each status, refusals included. The last head never ends, so its loop stops when the
    // bytes run out.
    const std::string heads[] = {
        "GET /status?x=1 HTTP/1.1\r\nHost: 127.0.0.1:17432\r\nOrigin: o\r\n\r\nbody",
        "GET / HTTP/1.0\n\n",
        "GET  / HTTP/1.1\r\n\r\n",
        "GET / HTTP/1.1\r\nBad Header\r\n\r\n",
        "GET / HTTP/1.1\r\nA: b\rc\r\n\r\n",
        "GET /" + line_of(70000) + " HTTP/1.1\r\n\r\n",
        "GET / HTTP/1.1\r\nX: " + line_of(70000) + "\r\n\r\n",
        hundred_and_one + "\r\n",
        head_of_bound_size(),
        head_of_bound_size() + "more",
        "GET / HTTP/1.1\r\nHost: h\r\n",
    };
    for (const std::string& bytes : heads) {
        const HeadParse whole = parse_request_head(bytes);
        for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{65536}}) {
            SCOPED_TRACE(bytes.substr(0, 40) + " in pieces of " + std::to_string(piece));
            if (piece == 1 && bytes.size() > 100000) continue;  // quadratic in the test only
            // One progress per run, kept across the calls: a fresh one would start over and test
            // nothing new.
            HeadProgress progress;
            HeadParse parse;
            for (std::size_t end = std::min(piece, bytes.size());;
                 end = std::min(end + piece, bytes.size())) {
                // Each call gets all bytes so far from the beginning, not just the new piece.
                parse = continue_request_head(progress, std::string_view{bytes}.substr(0, end));
                if (parse.status != HeadStatus::incomplete || end == bytes.size()) break;
            }
            EXPECT_STREQ(name(parse.status), name(whole.status));
            // Refused heads are compared too, so what the head holds after a refusal must not
            // depend on the cuts either.
            EXPECT_EQ(parse.head.target, whole.head.target);
            // Must stop the test on a mismatch, as the loop below uses the same index for both
            // lists.
            ASSERT_EQ(parse.head.headers.size(), whole.head.headers.size());
            for (std::size_t i = 0; i < whole.head.headers.size(); ++i)
                EXPECT_EQ(parse.head.headers[i].value, whole.head.headers[i].value);
        }
    }
}

TEST(HttpRequest, FindsHeaderValuesWithoutLetterCase) {
    const HeadParse parsed =
        parse_request_head("GET / HTTP/1.1\r\nORIGIN: a\r\nHost: h\r\norigin: b\r\n\r\n");
    ASSERT_EQ(parsed.status, HeadStatus::complete);
    // Repeated headers are not merged: each line gives its own value, in the order sent, so a
    // caller can tell that there were two.
    const std::vector<std::string_view> origins = field_values(parsed.head, "Origin");
    ASSERT_EQ(origins.size(), 2u);
    EXPECT_EQ(origins[0], "a");
    EXPECT_EQ(origins[1], "b");
    EXPECT_TRUE(field_values(parsed.head, "Referer").empty());
}

}  // namespace
}  // namespace orvex
