// ui_canvas_png: draws the interface toolkit showcase from a data folder and
// writes it as a PNG file.
//
//   ui_canvas_png DATA_FOLDER OUTPUT.png

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <exception>
#include <iostream>

#include "renderer/records.h"
#include "tools/ui_canvas_png/showcase.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: ui_canvas_png DATA_FOLDER OUTPUT.png\n";
        return 2;
    }
    try {
        quarrix::client::ui::UiResources resources(argv[1]);
        quarrix::client::ui::Canvas canvas(resources.Palette(), 640, 480, false);
        quarrix::tools::DrawShowcase(canvas, resources);
        ge::renderer::ImageLevel image;
        canvas.ToRgba(image, false);
        // Pixels are stored red, green, blue, alpha in memory: stb's 4-channel layout.
        if (stbi_write_png(argv[2], static_cast<int>(image.width), static_cast<int>(image.height), 4,
                           image.pixels.data(), static_cast<int>(image.width * 4)) == 0) {
            std::cerr << "ui_canvas_png: cannot write " << argv[2] << '\n';
            return 1;
        }
    } catch (const std::exception& error) {
        std::cerr << "ui_canvas_png: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
