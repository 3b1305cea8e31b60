/*
 * Turns a picture into a PNG data URL and wraps such a URL in a script for the web page. The
 * script retries every 400 ms until the page has the elements it needs: it adds a style element
 * once, and rebuilds the image as a File that it places in the page's file input, firing a change
 * event. The C++ side only builds strings; the host has to run the result.
 */
#include "orvex_render/bridge/page_feed.h"

#include "orvex_render/base/json_string.h"
#include "orvex_render/picture/png_encoder.h"

namespace orvex {
namespace {

// Stops in mid-statement: inject_script puts the literal next, and SCRIPT_AFTER opens with the
// semicolon that ends it. The enclosing function keeps the script's variables out of the page's
// globals.
constexpr std::string_view SCRIPT_BEFORE = "(function () {\nvar dataUrl = ";

// The layout lock runs before the feed on every tick; both stop once they succeed,
// and the timer gives up after 41 ticks.
constexpr std::string_view SCRIPT_AFTER = R"JS(;
var fed = false, locked = false, ticks = 0;
function lockLayout() {
  if (document.getElementById("orvex-lock")) return true;
  var parent = document.head || document.documentElement;
  if (!parent) return false;
  var style = document.createElement("style");
  style.id = "orvex-lock";
  style.textContent = "@media(min-width:1024px){" +
    "#mainApp{height:100vh!important}" +
    "#workspaceGrid{grid-template-rows:minmax(0,1fr)!important;overflow:hidden!important}" +
    "#workspaceGrid>*{min-height:0!important;max-height:100%!important;overflow-y:auto!important}" +
    "#centerColumn{height:100%!important;overflow-y:auto!important}}";
  parent.appendChild(style);
  return true;
}
function feed() {
  var input = document.getElementById("renderFileInput");
  if (!input) return false;
  try {
    var pieces = dataUrl.split(",");
    var payload = pieces.length > 1 ? pieces[1] : "";
    var media = /data:([^;]+)/.exec(pieces[0]);
    var binary = atob(payload);
    var bytes = new Uint8Array(binary.length);
    for (var i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    var file = new File([bytes], "orvex-archicad-view.png", {type: media ? media[1] : "image/png"});
    var transfer = new DataTransfer();
    transfer.items.add(file);
    input.files = transfer.files;
    input.dispatchEvent(new Event("change", {bubbles: true, cancelable: false}));
    return true;
  } catch (e) {
    return false;
  }
}
var timer = setInterval(function () {
  ticks += 1;
  if (!locked) locked = lockLayout();
  if (!fed) fed = feed();
  if ((fed && locked) || ticks > 40) clearInterval(timer);
}, 400);
})();
)JS";

}  // namespace

std::string base64(std::span<const std::uint8_t> bytes) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four characters per group of three bytes, rounded up: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes make 24 bits, read out as four 6-bit indexes: 0x4D616E gives 19, 22, 5, 46,
        // which is "TWFu".
        const std::uint32_t v =
            std::uint32_t{bytes[i]} << 16 | std::uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        // Missing bytes count as zero bits and '=' fills the group: 0x4D alone gives "TQ==", 0x4D
        // 0x61 gives "TWE=".
        const std::uint32_t v =
            std::uint32_t{bytes[i]} << 16 | (rest == 2 ? std::uint32_t{bytes[i + 1]} << 8 : 0);
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += rest == 2 ? alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string png_data_url(const Picture& picture) {
    // The script's feed() relies on this shape: it takes the media type from between "data:" and
    // ';', and the payload from after the comma.
    return "data:image/png;base64," + base64(encode_png(picture));
}

std::string inject_script(std::string_view data_url) {
    std::string script{SCRIPT_BEFORE};
    // Neither script constant supplies quotes around the URL, so they have to come with the
    // literal.
    script += ascii_json_literal(data_url);
    script += SCRIPT_AFTER;
    return script;
}

}  // namespace orvex
