/*
 * Prints either one line naming the titles that contain ARCHI or GRAPHISOFT in any ASCII case, or,
 * when none does, a short sorted list of what was open. Text stays UTF-16 through matching,
 * quoting and sorting and turns into UTF-8 only as a line is printed.
 */
#include "orvex_render/desktop/discovery_diagnostics.h"

#include <algorithm>
#include <cstddef>

#include "orvex_render/base/ascii_case.h"
#include "orvex_render/base/utf16_text.h"

namespace orvex {
namespace {

constexpr std::size_t MAX_LISTED_TITLES = 30;

bool related(const std::u16string& title) {
    const std::u16string upper = ascii_upper(title);
    return upper.find(u"ARCHI") != std::u16string::npos ||
           upper.find(u"GRAPHISOFT") != std::u16string::npos;
}

std::u16string quote_title(const std::u16string& title) {
    const bool single = title.find(u'\'') != std::u16string::npos;
    const bool dbl = title.find(u'"') != std::u16string::npos;
    if (single && !dbl) return u"\"" + title + u"\"";
    std::u16string quoted = u"'";
    for (const char16_t u : title) {
        if (u == u'\'') quoted += u'\\';
        quoted += u;
    }
    return quoted + u"'";
}

}  // namespace

void _print_discovery_diagnostics(Console& out, const std::vector<std::u16string>& titles) {
    std::u16string list;
    for (const std::u16string& title : titles) {
        if (!related(title)) continue;
        // The list is empty only before the first match, so it picks the opening bracket here and
        // tells below whether anything matched.
        list += list.empty() ? u"[" : u", ";
        list += quote_title(title);
    }
    if (!list.empty()) {
        out.line(
            to_utf8(u"Orvex [diag]: ArchiCAD-related windows found but filtered: " + list + u"]"));
        return;
    }
    out.line("Orvex [diag]: ArchiCAD not detected. Open windows:");
    std::vector<std::u16string> sorted = titles;
    std::sort(sorted.begin(), sorted.end(), code_point_less);
    // unique drops only neighbouring repeats, so the sort must come first; cutting afterwards
    // means thirty distinct titles.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    if (sorted.size() > MAX_LISTED_TITLES) sorted.resize(MAX_LISTED_TITLES);
    for (const std::u16string& title : sorted) out.line(to_utf8(u"  \u2022 " + title));
}

}  // namespace orvex
