/* The gamma table of the X server's main CRTC (the primary output's, else
   the first that shows a picture), for the tests on Xvfb: a program of the
   build machine, compiled by xwindow.sh when a test needs it.
     xgamma get         prints the table: its size on the first line, then
                        red, green and blue, one line each, in decimal
     xgamma set FILE    sets the table from a file of that form
   Status 0 on success. */
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <stdio.h>
#include <string.h>

static RRCrtc MainCrtc(Display *display)
{
    Window root = DefaultRootWindow(display);
    XRRScreenResources *resources = XRRGetScreenResourcesCurrent(display, root);
    if (!resources)
        return 0;
    RRCrtc crtc = 0;
    RROutput primary = XRRGetOutputPrimary(display, root);
    if (primary) {
        XRROutputInfo *output = XRRGetOutputInfo(display, resources, primary);
        if (output) {
            crtc = output->crtc;
            XRRFreeOutputInfo(output);
        }
    }
    for (int i = 0; !crtc && i < resources->ncrtc; ++i) {
        XRRCrtcInfo *info = XRRGetCrtcInfo(display, resources, resources->crtcs[i]);
        if (info) {
            if (info->mode != None)
                crtc = resources->crtcs[i];
            XRRFreeCrtcInfo(info);
        }
    }
    XRRFreeScreenResources(resources);
    return crtc;
}

static int Get(Display *display, RRCrtc crtc)
{
    XRRCrtcGamma *gamma = XRRGetCrtcGamma(display, crtc);
    if (!gamma)
        return 1;
    printf("%d\n", gamma->size);
    unsigned short *channels[3] = {gamma->red, gamma->green, gamma->blue};
    for (int channel = 0; channel < 3; ++channel)
        for (int i = 0; i < gamma->size; ++i)
            printf("%u%c", channels[channel][i], i + 1 < gamma->size ? ' ' : '\n');
    XRRFreeGamma(gamma);
    return 0;
}

static int Set(Display *display, RRCrtc crtc, const char *path)
{
    FILE *file = fopen(path, "r");
    int size = 0;
    if (!file || fscanf(file, "%d", &size) != 1 || size != XRRGetCrtcGammaSize(display, crtc)) {
        if (file)
            fclose(file);
        return 1;
    }
    XRRCrtcGamma *gamma = XRRAllocGamma(size);
    unsigned short *channels[3] = {gamma->red, gamma->green, gamma->blue};
    int read = 1;
    for (int channel = 0; channel < 3; ++channel)
        for (int i = 0; i < size; ++i) {
            unsigned value = 0;
            read &= fscanf(file, "%u", &value) == 1 && value <= 65535;
            channels[channel][i] = (unsigned short)value;
        }
    fclose(file);
    if (read) {
        XRRSetCrtcGamma(display, crtc, gamma);
        XSync(display, False);
    }
    XRRFreeGamma(gamma);
    return read ? 0 : 1;
}

int main(int argc, char **argv)
{
    if (!((argc == 2 && strcmp(argv[1], "get") == 0) || (argc == 3 && strcmp(argv[1], "set") == 0))) {
        fprintf(stderr, "usage: xgamma get | xgamma set FILE\n");
        return 2;
    }
    Display *display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "xgamma: no X display\n");
        return 1;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    RRCrtc crtc = 0;
    if (XRRQueryExtension(display, &event, &error) && XRRQueryVersion(display, &major, &minor) &&
        (major > 1 || minor >= 3))
        crtc = MainCrtc(display);
    int status = 1;
    if (!crtc || XRRGetCrtcGammaSize(display, crtc) < 2)
        fprintf(stderr, "xgamma: the server has no gamma table for its main CRTC\n");
    else
        status = strcmp(argv[1], "get") == 0 ? Get(display, crtc) : Set(display, crtc, argv[2]);
    XCloseDisplay(display);
    return status;
}
