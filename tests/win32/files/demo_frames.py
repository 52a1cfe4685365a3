#!/usr/bin/env python3
"""Checks what the demo's captured frames show as a run: the frame count
and size, that the animation moves between the first and the last frame,
and, when a second run's folder is given, that both runs captured the
same frames pixel for pixel. What each frame holds is the reference
rasteriser's to check (d3d9_frame_check --demo). Usage:
demo_frames.py FOLDER FRAMES [SECOND_FOLDER]. Standard library only."""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "d3d9"))
from present_check import decode_png  # noqa: E402

WIDTH, HEIGHT = 320, 240


def main():
    folder, count = Path(sys.argv[1]), int(sys.argv[2])
    second = Path(sys.argv[3]) if len(sys.argv) > 3 else None
    frames = sorted(folder.glob("frame-*.png"))
    if len(frames) != count:
        print(f"FAIL demo-frames-captured: {len(frames)} frames, not {count}")
        return 1
    decoded = [decode_png(path) for path in frames]
    sizes = {(width, height) for width, height, _ in decoded}
    if sizes != {(WIDTH, HEIGHT)}:
        print(f"FAIL demo-frames-captured: sizes {sorted(sizes)}, not {WIDTH}x{HEIGHT}")
        return 1
    print("PASS demo-frames-captured")
    failed = False
    if decoded[0][2] == decoded[-1][2]:
        print("FAIL demo-animates: the first and the last frame are the same")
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
