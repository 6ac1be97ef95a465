// Picture pre-processing for skins: the mean colour of a picture and the
// edge fade that blends a top-aligned picture into the base colour.
#pragma once

#include "skin/skintypes.h"

#include <QByteArray>
#include <QImage>
#include <optional>
#include <random>
#include <utility>
#include <vector>

namespace orvalo {

// Number of random pixels that make up a picture's mean colour.
inline constexpr int kMeanColourSamples = 2000;

// Decodes an encoded picture (BMP, JPEG, PNG, GIF, ...); a null image when
// the bytes are not a picture.
QImage decodePicture(const QByteArray& bytes);

// The last few pictures decoded, by their bytes: the skin's picture is
// painted behind every window at every repaint, and decoding it each time
// cost more than the painting. One thread.
class DecodedPictures {
public:
    QImage decoded(const QByteArray& bytes);
    // Keeps a picture decoded elsewhere as that of `bytes`.
    void keep(const QByteArray& bytes, const QImage& picture);

private:
    static constexpr std::size_t kKept = 8;
    std::vector<std::pair<QByteArray, QImage>> m_kept; // newest last
};

// Mean of kMeanColourSamples pixels taken uniformly at random, each channel
// rounded to the nearest integer. Empty for a null image.
std::optional<WinColour> meanPictureColour(const QImage& picture, std::mt19937& random);

// Width of the faded bands for a picture of the given width: 30 %, rounded down.
inline int edgeFadeBand(int width)
{
    return width * 3 / 10;
}

// The picture with its right (mode TopLeftFaded) or left (mode TopRightFaded)
// band and its bottom band faded into `base`, encoded as PNG. Empty when the
// picture is null or the mode has no fade.
QByteArray edgeFadedPng(const QImage& picture, int mode, WinColour base);

// The picture re-encoded as PNG.
QByteArray encodePng(const QImage& picture);

} // namespace orvalo
