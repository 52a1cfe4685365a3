#!/usr/bin/env python3
"""Checks the frames drawing.exe presented (frame-NNNNN.png in the folder
given) against images worked out here from the program's plan: a clear,
two flat triangles, a texture of four blocks, a sphere's disc, a star
filled by the even-odd rule and text inside the box the program logged.
Pixels on an edge (within a pixel and a half of it) are not judged.
Standard library only.
Usage: drawing_check.py FRAMES_FOLDER LOG"""
import math
import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "d3d9"))
import present_check  # noqa: E402
from present_check import check, decode_png  # noqa: E402

WIDTH, HEIGHT = 160, 120
BLACK, RED, GREEN, BLUE, WHITE, YELLOW = (0, 0, 0), (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255), (255, 255, 0)
MARGIN = 1.5


def edge_distance(point, a, b):
    (px, py), (ax, ay), (bx, by) = point, a, b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def even_odd(point, polygon):
    x, y = point
    inside = False
    for (ax, ay), (bx, by) in zip(polygon, polygon[1:] + polygon[:1]):
        if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
            inside = not inside
    return inside


def polygons_frame(polygons):
    """Expected colour at a pixel centre (GL coordinates), None near an edge."""
    def expected(point):
        for polygon, _ in polygons:
            edges = zip(polygon, polygon[1:] + polygon[:1])
            if any(edge_distance(point, a, b) < MARGIN for a, b in edges):
                return None
        for polygon, colour in polygons:
            if even_odd(point, polygon):
                return colour
        return BLACK
    return expected


def clear_frame(point):
    return (51, 102, 153)


def texture_frame(point):
    x, y = point
    if not (48 <= x < 112 and 28 <= y < 92):
        return None if min(abs(x - 48), abs(x - 112), abs(y - 28), abs(y - 92)) < MARGIN else BLACK
    if min(abs(x - 80), abs(y - 60), abs(x - 48), abs(x - 112), abs(y - 28), abs(y - 92)) < MARGIN:
        return None
    return [[RED, GREEN], [BLUE, WHITE]][int(y >= 60)][int(x >= 80)]


def sphere_frame(point):
    distance = math.hypot(point[0] - 80, point[1] - 60)
    return WHITE if distance < 38 else BLACK if distance > 42 else None


def compare(name, image, expected):
    width, height, rows = image
    if (width, height) != (WIDTH, HEIGHT):
        check(False, name, f"size {width}x{height}, not {WIDTH}x{HEIGHT}")
        return
    judged = 0
    for row in range(height):
        for x in range(width):
            want = expected((x + 0.5, height - 1 - row + 0.5))
            if want is None:
                continue
            judged += 1
            if rows[row][x] != want:
                check(False, name, f"pixel ({x}, {height - 1 - row}) is {rows[row][x]}, not {want}")
                return
    check(judged > width * height // 2, name, f"only {judged} pixels judged")


def text_frame(image, box):
    left, bottom, right, top = box
    _, height, rows = image
    inside = outside = 0
    for row in range(height):
        y = height - 1 - row
        for x, pixel in enumerate(rows[row]):
            if pixel == BLACK:
                continue
            if left - 2 <= x < right + 2 and bottom - 2 <= y < top + 2:
                inside += 1
            else:
                outside += 1
    check(inside > 40 and outside == 0, "text-ink", f"{inside} inked pixels in the box, {outside} outside")


def main():
    frames = sorted(Path(sys.argv[1]).glob("frame-*.png"))
    check(len(frames) == 6, "frame-count", f"{len(frames)} frames captured, not 6")
    if len(frames) != 6:
        return 1
    images = [decode_png(path) for path in frames]
    triangles = [([(10, 10), (70, 10), (10, 100)], RED), ([(150, 110), (90, 110), (150, 20)], GREEN)]
    star = [(80, 110), (109, 20), (33, 76), (127, 76), (51, 20)]
    compare("clear", images[0], clear_frame)
    compare("triangles", images[1], polygons_frame(triangles))
    compare("mipmapped-texture", images[2], texture_frame)
    compare("sphere", images[3], sphere_frame)
    compare("tessellated-star", images[4], polygons_frame([(star, YELLOW)]))
    log = Path(sys.argv[2]).read_text(errors="replace")
    found = re.search(r"textbox (-?\d+) (-?\d+) (-?\d+) (-?\d+)", log)
    check(found is not None, "text-box-logged", "no textbox line in the log")
    if found:
        text_frame(images[5], tuple(int(value) for value in found.groups()))
    return 1 if present_check.failures else 0


if __name__ == "__main__":
    sys.exit(main())
