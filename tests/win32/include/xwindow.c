/* What the X server holds of a window, for the tests on Xvfb: a program of
   the build machine, compiled by xwindow.sh when a test needs it.
     xwindow read WINDOW FILE   the window's pixels as the server holds
                                them, as a binary PPM (P6)
     xwindow close WINDOW       asks the window to close as a window
                                manager does (WM_DELETE_WINDOW)
     xwindow wm                 status 0 once a window manager names
                                itself on the root window
                                (_NET_SUPPORTING_WM_CHECK)
   WINDOW is the X window id, as xdotool prints it. Status 0 on success. */
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int Shift(unsigned long mask)
{
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

static int Read(Display *display, Window window, const char *path)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return 1;
    XImage *image = XGetImage(display, window, 0, 0, (unsigned)attributes.width, (unsigned)attributes.height,
                              AllPlanes, ZPixmap);
    if (!image)
        return 1;
    FILE *file = fopen(path, "wb");
    if (!file) {
        XDestroyImage(image);
        return 1;
    }
    fprintf(file, "P6\n%d %d\n255\n", image->width, image->height);
    int red = Shift(image->red_mask), green = Shift(image->green_mask), blue = Shift(image->blue_mask);
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) {
            unsigned long pixel = XGetPixel(image, x, y);
            unsigned char rgb[3] = {(unsigned char)((pixel & image->red_mask) >> red),
                                    (unsigned char)((pixel & image->green_mask) >> green),
                                    (unsigned char)((pixel & image->blue_mask) >> blue)};
            fwrite(rgb, 1, 3, file);
        }
    XDestroyImage(image);
    return fclose(file) == 0 ? 0 : 1;
}

static int Close(Display *display, Window window)
{
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    if (!XSendEvent(display, window, False, NoEventMask, &event))
        return 1;
    XSync(display, False);
    return 0;
}

static int WindowManager(Display *display)
{
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = NULL;
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    if (XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                           &after, &data) != Success)
        return 1;
    int named = type == XA_WINDOW && count == 1;
    if (data)
        XFree(data);
    return named ? 0 : 1;
}

int main(int argc, char **argv)
{
    if (argc == 2 && strcmp(argv[1], "wm") == 0) {
        Display *display = XOpenDisplay(NULL);
        if (!display)
            return 1;
        int status = WindowManager(display);
        XCloseDisplay(display);
        return status;
    }
    if (argc < 3 || (strcmp(argv[1], "read") == 0 && argc != 4) ||
        (strcmp(argv[1], "close") == 0 && argc != 3)) {
        fprintf(stderr, "usage: xwindow read WINDOW FILE | xwindow close WINDOW | xwindow wm\n");
        return 2;
    }
    Display *display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "xwindow: no X display\n");
        return 1;
    }
    Window window = (Window)strtoul(argv[2], NULL, 0);
    int status = 2;
    if (strcmp(argv[1], "read") == 0)
        status = Read(display, window, argv[3]);
    else if (strcmp(argv[1], "close") == 0)
        status = Close(display, window);
    XCloseDisplay(display);
    return status;
}
