#pragma once
// Every bound of the bridge in one place, each with its reason. A local process may
// open connections by the hundred, send heads as large as allowed, read slowly or
// never: each bound keeps such a client from holding up the web app's requests or
// from taking memory and descriptors without end.

#include <chrono>
#include <cstddef>

namespace orvex {

// Longest request line and header line, without the line ending, and most header
// lines, that a head may have: generous beside what a browser sends.
inline constexpr std::size_t MAX_REQUEST_LINE = 65536;
inline constexpr std::size_t MAX_FIELD_LINE = 65536;
inline constexpr std::size_t MAX_FIELD_LINES = 100;
// Most bytes a whole head may take, line endings and the closing blank line included.
inline constexpr std::size_t MAX_HEAD_BYTES = 1024 * 1024;

struct BridgeLimits {
    // 256 idle ones beside a working browser still leave room. Beyond it the
    // connections that have sent least for their time go first; one whose answer is
    // going out, whose head is whole or whose request is being served never does.
    std::size_t open_connections = 512;
    // Taken in per pass of the serving loop: a flood of connects cannot keep it from
    // reading heads and writing answers. A pass with nothing else to do takes in up to
    // open_connections: there is nobody to hold up, and under Wine each wait on all the
    // sockets saved lets the bridge take in more of a flood (about a quarter more in
    // four paired runs).
    std::size_t accepts_per_pass = 32;
    // Connections the system holds until the bridge takes them in, first come first
    // served: a request waits behind this many at most. Under Wine, where each
    // connection taken in and closed costs two round trips to the Wine server, the
    // bridge takes in a few thousand a second, so behind Linux's usual 4096 a request
    // waited seconds through a flood of connects; behind this many a fraction of one.
    // Beyond it the system turns new connections away (Linux drops them, and the
    // client's system tries again a second later).
    std::size_t waiting_connections = 256;
    // Counted from accept: a slow client cannot keep a place.
    std::chrono::milliseconds head_time{5000};
    // For the whole answer, not per send: a client that takes a little every so often
    // cannot hold a connection either.
    std::chrono::milliseconds answer_time{10000};
    // Closing at once with unread request bytes (a POST body) would reset the
    // connection and could destroy the answer before the client has read it, so the
    // bridge reads on until the client closes, for at most this long.
    std::chrono::milliseconds close_time{1000};
    // At the stop, answers still going out get this long, so that Ctrl+C ends the
    // program promptly whoever reads slowly.
    std::chrono::milliseconds stop_grace{500};
    // Out of descriptors with nothing that may be closed for them: taking in waits
    // this long rather than trying again at once, again and again.
    std::chrono::milliseconds accept_retry{100};
    // What each head may hold whatever the others hold: an ordinary browser request
    // fits. Only large_heads_at_once heads may grow beyond it, each then up to its
    // verdict; the others wait their turn. So a crowd of huge heads takes a bounded
    // amount of memory, every one of them still reaches its verdict, and small
    // requests get through meanwhile.
    std::size_t head_bytes_own = 16 * 1024;
    std::size_t large_heads_at_once = 8;
    // What is read of a request body, looking for the client's reset, before a request
    // is served; a client still sending beyond it is taken to be there.
    std::size_t body_looked_through = 1024 * 1024;
    // Failure lines of one kind: one, then one with a count per this time at most, so
    // that a crowd of clients that go away cannot fill the console.
    std::chrono::milliseconds failure_line_period{10000};
};

}  // namespace orvex
