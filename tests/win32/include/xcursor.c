/* The cursor the X server shows now, for the tests on Xvfb: a program of
   the build machine, compiled by xwindow.sh when a test needs it.
     xcursor FILE   the picture of the cursor at the pointer as the server
                    holds it (XFixesGetCursorImage), as a PAM (RGB_ALPHA,
                    rows from the top, the server's alpha-premultiplied
                    values as it keeps them), with its size and hot spot
                    in the header's comment line "# hot X Y"
   Status 0 on success. */
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <stdio.h>

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: xcursor FILE\n");
        return 2;
    }
    Display *display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "xcursor: no X display\n");
        return 1;
    }
    int event = 0, error = 0;
    XFixesCursorImage *image = XFixesQueryExtension(display, &event, &error) ? XFixesGetCursorImage(display) : NULL;
    if (!image) {
        fprintf(stderr, "xcursor: the server gives no cursor image\n");
        XCloseDisplay(display);
        return 1;
    }
    int status = 1;
    FILE *file = fopen(argv[1], "wb");
    if (file) {
        fprintf(file, "P7\n# hot %d %d\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n",
                image->xhot, image->yhot, image->width, image->height);
        /* Each pixel is ARGB in the low 32 bits of an unsigned long. */
        for (int at = 0; at < image->width * image->height; ++at) {
            unsigned long pixel = image->pixels[at];
            unsigned char rgba[4] = {(unsigned char)(pixel >> 16), (unsigned char)(pixel >> 8), (unsigned char)pixel,
                                     (unsigned char)(pixel >> 24)};
            fwrite(rgba, 1, 4, file);
        }
        status = fclose(file) == 0 ? 0 : 1;
    }
    XFree(image);
    XCloseDisplay(display);
    return status;
}
