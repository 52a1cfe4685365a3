/* The frames frames.exe shows, read by frames.c and by frames_check.py,
   which works out the expected pictures from these same tables (the rows
   between the BEGIN and END lines, one initializer per line). The display
   is 160 x 120 at 32, 16 and 8 bits; colours are indices into
   kSceneColours, stored at 32 bits as 0x00RRGGBB, at 16 bits as 5-6-5 and
   at 8 bits as the index itself (the primary's palette holds the table).

   The sprite sheet is 48 x 16, three cells of 16 x 16: pixel (x, y) is the
   key colour (index 0) where (x % 16 + y) % 7 == 0, else colour
   1 + (x / 4 + y / 4 + x / 16) % 6.

   Scene rows, drawn into the back buffer that the next Flip shows; each
   scene ends with OP_SHOW (the Flip) and is one expected frame:
     OP_FILL   colour, left, top, right, bottom  (Blt with DDBLT_COLORFILL; right 0: the whole surface)
     OP_FAST   x, y, cell, keyed                 (BltFast of a cell, DDBLTFAST_SRCCOLORKEY when keyed)
     OP_BLT    left, top, right, bottom, sheet left, top, right, bottom, flags  (Blt from the sheet)
     OP_DESTKEY colour                           (the target's destination colour key)
     OP_LOCK   left, top, right, bottom          (Lock of the rectangle, written by hand with colour
                                                  1 + (x + 2 y) % 6 at surface pixel (x, y))
     OP_SHOW */
#ifndef FRAME_SCENES_H
#define FRAME_SCENES_H

enum { OP_FILL = 1, OP_FAST, OP_BLT, OP_DESTKEY, OP_LOCK, OP_SHOW };
enum { BLT_PLAIN = 0, BLT_KEYSRC = 1, BLT_KEYDEST = 2 };

#define SCENE_WIDTH 160
#define SCENE_HEIGHT 120

static const unsigned kSceneColours[] = {
    /* BEGIN COLOURS */
    0xFF00FF,
    0x102040,
    0xE0C020,
    0x20A040,
    0x8040C0,
    0xF08010,
    0x40E0E0,
    0xC02060,
    0x606060,
    0xFFFFFF,
    /* END COLOURS */
};
#define SCENE_COLOURS ((int)(sizeof kSceneColours / sizeof kSceneColours[0]))

/* The flip ring: the primary and its two back buffers filled with these
   colours, then three Flips show the first back buffer's, the second's
   and the primary's first memory again. */
static const int kRingColours[] = {
    /* BEGIN RING */
    2, 3, 5,
    /* END RING */
};

struct scene_op {
    int op;
    int a[9];
};

static const struct scene_op kSceneOps[] = {
    /* BEGIN OPS */
    {OP_FILL, {1, 0, 0, 0, 0}},
    {OP_FILL, {2, 20, 10, 60, 50}},
    {OP_FILL, {3, 100, 70, 150, 110}},
    {OP_FILL, {4, 155, 0, 170, 5}},
    {OP_SHOW, {0}},
    {OP_FILL, {1, 0, 0, 0, 0}},
    {OP_FAST, {10, 10, 0, 0}},
    {OP_FAST, {40, 10, 1, 1}},
    {OP_BLT, {70, 10, 86, 26, 32, 0, 48, 16, BLT_KEYSRC}},
    {OP_BLT, {100, 10, 116, 26, 16, 0, 32, 16, BLT_PLAIN}},
    {OP_SHOW, {0}},
    {OP_FILL, {4, 0, 0, 0, 0}},
    {OP_FILL, {7, 20, 20, 60, 60}},
    {OP_DESTKEY, {7}},
    {OP_BLT, {50, 50, 66, 66, 0, 0, 16, 16, BLT_KEYDEST}},
    {OP_BLT, {12, 12, 28, 28, 16, 0, 32, 16, BLT_KEYDEST}},
    {OP_SHOW, {0}},
    {OP_FILL, {8, 0, 0, 0, 0}},
    {OP_BLT, {-8, 50, 8, 66, 16, 0, 32, 16, BLT_KEYSRC}},
    {OP_BLT, {152, 50, 168, 66, 16, 0, 32, 16, BLT_KEYSRC}},
    {OP_BLT, {70, -8, 86, 8, 0, 0, 16, 16, BLT_KEYSRC}},
    {OP_BLT, {70, 112, 86, 128, 32, 0, 48, 16, BLT_KEYSRC}},
    {OP_BLT, {-8, -8, 8, 8, 0, 0, 16, 16, BLT_PLAIN}},
    {OP_SHOW, {0}},
    {OP_FILL, {1, 0, 0, 0, 0}},
    {OP_BLT, {40, 30, 72, 62, 16, 0, 32, 16, BLT_PLAIN}},
    {OP_BLT, {90, 30, 122, 62, 32, 0, 48, 16, BLT_KEYSRC}},
    {OP_BLT, {140, 100, 172, 132, 0, 0, 16, 16, BLT_PLAIN}},
    {OP_SHOW, {0}},
    {OP_FILL, {6, 0, 0, 0, 0}},
    {OP_LOCK, {30, 20, 50, 40}},
    {OP_LOCK, {100, 80, 160, 120}},
    {OP_SHOW, {0}},
    /* END OPS */
};
#define SCENE_OPS ((int)(sizeof kSceneOps / sizeof kSceneOps[0]))

/* At 8 bits, the palette changes while the picture stays: every buffer
   holds index (x / 16 + y / 12) % SCENE_COLOURS, and palette step v gives
   index i < SCENE_COLOURS the colour kSceneColours[(i + v) % SCENE_COLOURS]
   (other indices: red i, green 255 - i, blue 0). */
#define PALETTE_STEPS 3

/* Text through GetDC on a primary without back buffers, filled with colour
   1: white text at (TEXT_X, TEXT_Y) stays inside the box, the rest keeps
   the fill. */
#define TEXT_X 12
#define TEXT_Y 50
#define TEXT_BOX_RIGHT 120
#define TEXT_BOX_BOTTOM 90

#endif
