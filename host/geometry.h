// Points, sizes and rectangles as the runtime measures them: the origin at
// the bottom left, y growing upwards.
#pragma once

namespace host {

struct Point {
    double x = 0;
    double y = 0;
};

struct Size {
    double width = 0;
    double height = 0;
};

struct Rect {
    Point origin;
    Size size;

    double Left() const { return origin.x; }
    double Bottom() const { return origin.y; }
    double Width() const { return size.width; }
    double Height() const { return size.height; }
};

} // namespace host
