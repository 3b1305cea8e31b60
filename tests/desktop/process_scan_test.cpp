/*
 * Checks that the process scan returns the ids of executables whose names contain archicad or
 * graphisoft, and that it closes its snapshot whether the walk completes or breaks off.
 */
#include "orvex_render/desktop/discovery.h"

#include <gtest/gtest.h>

#include <set>

#include "tests/desktop/discovery_desk.h"

namespace orvex::testing {
namespace {

class ProcessScan : public DiscoveryTest {};

TEST_F(ProcessScan, MatchesExecutableNamesInAnyLetterCase) {
    desk.add_process(4, u"System");
    desk.add_process(10, u"ArchiCAD.exe");
    desk.add_process(11, u"GRAPHISOFT BIMx.exe");
    desk.add_process(12, u"archicad27-helper.EXE");
    // A near miss, like the shortened name after it: neither contains a whole name.
    desk.add_process(13, u"Archi CAD.exe");
    desk.add_process(14, u"graphi.exe");
    desk.add_process(15, u"notepad.exe");
    EXPECT_EQ(_get_archicad_pids(desk), (std::set<std::uint32_t>{10, 11, 12}));
    EXPECT_EQ(desk.count("CloseHandle"), 1);
}

TEST_F(ProcessScan, FailureAtEachStepClosesWhatItOpened) {
    desk.add_process(10, u"ArchiCAD.exe");
    desk.add_process(11, u"Graphisoft License Manager.exe");
    struct Case {
        const char* failing;
        std::set<std::uint32_t> expected;
        int closes;
    };
    // Process 10 is read before the third failure, so its id is kept and 11 is lost. With no
    // snapshot there is nothing to close.
    const Case cases[] = {
        {"CreateToolhelp32Snapshot", {}, 0},
        {"Process32FirstW", {}, 1},
        // The walk ends where the snapshot stops giving entries.
        {"Process32NextW", {10}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        // Starts the close count at zero for each failure.
        desk.clear_calls();
        desk.fail_next(c.failing);
        EXPECT_EQ(_get_archicad_pids(desk), c.expected);
        EXPECT_EQ(desk.count("CloseHandle"), c.closes);
        EXPECT_EQ(desk.live_handles(), 0);
    }
}

TEST_F(ProcessScan, NoProcessesGivesEmptySet) {
    // An empty set is a normal result, and the snapshot is still released.
    EXPECT_TRUE(_get_archicad_pids(desk).empty());
    EXPECT_EQ(desk.count("CloseHandle"), 1);
}

}  // namespace
}  // namespace orvex::testing
