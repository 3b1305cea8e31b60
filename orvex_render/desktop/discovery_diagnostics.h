#pragma once
// What the user is told when no ArchiCAD window was found: the related titles that
// the filters turned away, or else the windows that are open.

#include <string>
#include <vector>

#include "orvex_render/base/console.h"

namespace orvex {

// titles: every title the search read, in enumeration order, duplicates kept. In
// the list of related titles each stands in single quotes, or in double quotes
// when it holds a single quote and no double quote; a title holding both stays in
// single quotes with each of its single quotes written as \'.
void _print_discovery_diagnostics(Console& out, const std::vector<std::u16string>& titles);

}  // namespace orvex
