// The pictures of the main window's first paint (the program's icon, the
// skin's picture, the launcher's icons, the caption buttons' glyphs),
// decoded or drawn on a worker while the UI thread connects to the display
// and builds the window: on the UI thread they came between the start and
// the first picture.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QStringList>

#include <future>
#include <utility>
#include <vector>

namespace orvalo {

class SkinEngine;

class StartPictures {
public:
    // Starts decoding the program's icon and the resources at `paths`.
    // After the application object is made: Qt sets up its plugin paths,
    // which the decoders are found by, in its constructor.
    explicit StartPictures(QStringList paths);
    StartPictures(const StartPictures&) = delete;
    StartPictures& operator=(const StartPictures&) = delete;
    ~StartPictures(); // waits for the worker

    // The program icon's pictures up to kWindowIconLargest pixels
    // (programIconPictures); waits for the worker. Once.
    QList<QImage> takeIconPictures();
    // Hands the resources' bytes and pictures to the skin's cache of decoded
    // pictures, where the skin and the launcher find them; waits for the
    // worker. Once. UI thread.
    void giveTo(SkinEngine& engine);

private:
    struct Decoded {
        QList<QImage> icon;
        std::vector<std::pair<QByteArray, QImage>> resources;
    };
    Decoded& result();

    std::future<Decoded> m_work;
    Decoded m_result;
    bool m_taken = false;
};

} // namespace orvalo
