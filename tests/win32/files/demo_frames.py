#!/usr/bin/env python3
"""Checks the demo's captured frames against its scene (demo_scene.h), as
demo_expect works it out for each frame: the frame count and size; every
pixel outside the objects and the overlay is the clear colour exactly; the
cube and the pyramid cover the convex hulls of their projected vertices
(pixels within one pixel of a hull's edge left out, the covered area's
intersection over union at least 0.98); the overlay bar covers its
rectangle and no more, blended over the clear colour by its alpha (within
1/255); the animation moves between the first and the last frame; and,
when a second run's folder is given, both runs captured the same frames
pixel for pixel. Usage:
demo_frames.py EXPECT_OUTPUT FOLDER FRAMES [SECOND_FOLDER]. Standard
library only."""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "d3d9"))
from present_check import decode_png  # noqa: E402

WIDTH, HEIGHT = 320, 240
MIN_IOU = 0.98


def read_expectations(path):
    frames, scene = {}, {}
    current = None
    for line in Path(path).read_text().splitlines():
        words = line.split()
        if words[0] in ("fog", "overlay", "bar"):
            scene[words[0]] = [int(w) for w in words[1:]]
        elif words[0] == "frame":
            current = {"width": int(words[3])}
            frames[int(words[1])] = current
        else:
            numbers = [float(w) for w in words[1:]]
            current[words[0]] = list(zip(numbers[0::2], numbers[1::2]))
    return scene, frames


def hull(points):
    points = sorted(set(points))

    def half(sequence):
        chain = []
        for p in sequence:
            while len(chain) >= 2 and ((chain[-1][0] - chain[-2][0]) * (p[1] - chain[-2][1]) -
                                       (chain[-1][1] - chain[-2][1]) * (p[0] - chain[-2][0])) <= 0:
                chain.pop()
            chain.append(p)
        return chain[:-1]

    return half(points) + half(reversed(points))


def classify(polygon, x, y):
    """1 inside, 0 outside, None within one pixel of an edge."""
    inside = True
    for (ax, ay), (bx, by) in zip(polygon, polygon[1:] + polygon[:1]):
        ex, ey = bx - ax, by - ay
        length2 = ex * ex + ey * ey
        t = max(0.0, min(1.0, ((x - ax) * ex + (y - ay) * ey) / length2)) if length2 else 0.0
        if (x - ax - t * ex) ** 2 + (y - ay - t * ey) ** 2 <= 1.0:
            return None
        if ex * (y - ay) - ey * (x - ax) < 0:
            inside = False
    return 1 if inside else 0


def blend(source, alpha, destination):
    return tuple((s * alpha + d * (255 - alpha)) / 255 for s, d in zip(source, destination))


def check_frame(number, rows, scene, expected):
    """The first fault found in a frame, or None."""
    fog = tuple(scene["fog"])
    left, top, height = scene["bar"]
    right = left + expected["width"]
    bar = blend(scene["overlay"][:3], scene["overlay"][3], fog)
    objects = [hull(expected["cube"]), hull(expected["pyramid"])]
    boxes = [(min(p[0] for p in h) - 2, max(p[0] for p in h) + 2, min(p[1] for p in h) - 2,
              max(p[1] for p in h) + 2) for h in objects]
    both = either = 0
    for y in range(HEIGHT):
        for x in range(WIDTH):
            seen = rows[y][x]
            if top - 1 <= y <= top + height and left - 1 <= x <= right:
                if y in (top - 1, top + height) or x in (left - 1, left, right - 1, right):
                    continue
                if x < right and y < top + height and y >= top:
                    if max(abs(a - b) for a, b in zip(seen, bar)) > 1:
                        return f"overlay pixel ({x}, {y}) is {seen}, not {tuple(round(c) for c in bar)}"
                    continue
            cx, cy = x + 0.5, y + 0.5
            inside, near = False, False
            for polygon, (x0, x1, y0, y1) in zip(objects, boxes):
                if not (x0 <= cx <= x1 and y0 <= cy <= y1):
                    continue
                state = classify(polygon, cx, cy)
                near = near or state is None
                inside = inside or state == 1
            if near:
                continue
            covered = seen != fog
            if not inside and covered:
                return f"pixel ({x}, {y}) is {seen} outside every object, not the clear colour {fog}"
            both += inside and covered
            either += inside or covered
    iou = both / either if either else 0.0
    if iou < MIN_IOU:
        return f"the objects' covered area has an intersection over union of {iou:.4f} with their hulls"
    return None


def main():
    scene, expected = read_expectations(sys.argv[1])
    folder, count = Path(sys.argv[2]), int(sys.argv[3])
    second = Path(sys.argv[4]) if len(sys.argv) > 4 else None
    frames = sorted(folder.glob("frame-*.png"))
    if len(frames) != count:
        print(f"FAIL demo-frames-captured: {len(frames)} frames, not {count}")
        return 1
    print("PASS demo-frames-captured")
    failed = False
    decoded = {}
    for number in sorted(expected):
        width, height, rows = decode_png(frames[number])
        decoded[number] = rows
        if (width, height) != (WIDTH, HEIGHT):
            fault = f"{width}x{height}, not {WIDTH}x{HEIGHT}"
        else:
            fault = check_frame(number, rows, scene, expected[number])
        print(f"FAIL demo-frame-{number}: {fault}" if fault else f"PASS demo-frame-{number}")
        failed = failed or fault is not None
    first, last = min(decoded), max(decoded)
    if first != last:
        if decoded[first] == decoded[last]:
            print(f"FAIL demo-animates: frames {first} and {last} are the same")
            failed = True
        else:
            print("PASS demo-animates")
    if second:
        again = sorted(second.glob("frame-*.png"))
        differing = [path.name for path, other in zip(frames, again)
                     if decode_png(path)[2] != decode_png(other)[2]]
        if len(again) != count or differing:
            print(f"FAIL demo-frames-reproducible: second run {len(again)} frames, differing {differing[:3]}")
            failed = True
        else:
            print("PASS demo-frames-reproducible")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
