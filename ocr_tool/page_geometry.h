// Where things lie on a page image: boxes in pixels, and the maps that take a point of the
// page that was read back to the picture as given. Pure: no platform header.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace cartulo::ocr_tool {

// A box in pixels, top-left origin, right and bottom exclusive.
struct PixelBox {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// A recognised word, the recogniser's confidence in it (0..100) and its box.
struct Word {
    std::string text;
    float confidence = 0;
    PixelBox box;
};

// One recognised line, its box in pixels of the image recognised, and its words.
struct PixelLine {
    std::string text;
    float confidence = 0;  // 0..1
    PixelBox box;
    std::vector<Word> words;
};

// A projective map from a prepared page's pixels to the picture's:
// x' = (c0 x + c1 y + c2) / (c6 x + c7 y + 1), y' = (c3 x + c4 y + c5) / (c6 x + c7 y + 1).
struct ToPicture {
    std::array<double, 8> c = {1, 0, 0, 0, 1, 0, 0, 0};

    std::array<double, 2> operator()(double x, double y) const {
        const double d = c[6] * x + c[7] * y + 1;
        return {(c[0] * x + c[1] * y + c[2]) / d, (c[3] * x + c[4] * y + c[5]) / d};
    }
};

// A page turned by a number of quarter turns clockwise so that its text stands upright, and
// the way back: a point of the upright page to the same point of the page as given, whose
// size is `width` x `height` pixels. Coordinates are continuous (pixel edges), top-left origin.
struct Turn {
    int quarters = 0;  // 0 to 3
    double width = 0, height = 0;

    std::array<double, 2> to_given(double x, double y) const {
        switch (quarters) {
            case 1: return {y, height - x};
            case 2: return {width - x, height - y};
            case 3: return {width - y, x};
            default: return {x, y};
        }
    }
};

}  // namespace cartulo::ocr_tool
