#pragma once
// Reading the pages' background bitmaps: uncompressed 24-bit BMP files, row by
// row into an RGB32 picture. Everything else (palettes, 16 or 32 bits, run
// lengths, other headers) is left to Qt's image reader, which loads its format
// plugins on first use: for the background files those cost more than the
// decoding itself.

#include <QIODevice>
#include <QImage>

// The picture of a 24-bit uncompressed BMP read from the device's start; a
// null picture when the data is no such BMP or ends early.
QImage ReadBmp24(QIODevice& device);
