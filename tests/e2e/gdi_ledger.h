#pragma once
// The process's GDI objects, counted where the platform lets them be counted:
// GetGuiResources on Windows; under Wine, which gives 0 there, the live entries of
// the process's GDI handle table.

#include <optional>

namespace gdi_ledger {

// How many GDI objects the process holds now; std::nullopt when neither count
// follows objects made and deleted here (checked once, at the first call).
std::optional<unsigned long> objects();

// What the count comes from: "GetGuiResources", "the GDI handle table", or "" when
// there is none.
const char* source();

}  // namespace gdi_ledger
