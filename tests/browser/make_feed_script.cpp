// Prints the page-feed script for the browser tests.
//   make_feed_script png FILE  writes a known picture's PNG to FILE and prints the
//                              script that feeds that picture's data URL
//   make_feed_script url       prints the script for the data URL read from stdin
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "orvex_render/bridge/page_feed.h"
#include "orvex_render/picture/png_encoder.h"

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "png" && argc == 3) {
        orvex::Picture picture{37, 23, {}};
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                picture.rgb.insert(picture.rgb.end(), {static_cast<std::uint8_t>(x * 7),
                                                       static_cast<std::uint8_t>(y * 11),
                                                       static_cast<std::uint8_t>(x ^ y)});
        orvex::write_png_file(picture, argv[2]);
        std::cout << orvex::inject_script(orvex::png_data_url(picture));
        return 0;
    }
    if (mode == "url") {
        const std::string url{std::istreambuf_iterator<char>(std::cin),
                              std::istreambuf_iterator<char>()};
        std::cout << orvex::inject_script(url);
        return 0;
    }
    std::cerr << "usage: make_feed_script png FILE | url < DATA_URL\n";
    return 2;
}
