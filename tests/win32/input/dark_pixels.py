"""Whether a PAM picture (RGB_ALPHA) has at least N dark pixels, as drawn
text gives it. Usage: dark_pixels.py FILE N"""
import sys


def main():
    path, wanted = sys.argv[1], int(sys.argv[2])
    data = open(path, "rb").read()
    end = data.index(b"ENDHDR\n") + len(b"ENDHDR\n")
    pixels = data[end:]
    dark = sum(1 for i in range(0, len(pixels) - 3, 4) if max(pixels[i:i + 3]) < 0x60)
    print(f"{dark} dark pixels in {path}")
    return 0 if dark >= wanted else 1


sys.exit(main())
