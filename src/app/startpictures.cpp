#include "app/startpictures.h"

#include "app/programicon.h"
#include "skin/skinengine.h"
#include "skin/skinpicture.h"
#include "skin/windowframe.h"

#include <QFile>

namespace orvalo {

StartPictures::StartPictures(QStringList paths)
    : m_work(std::async(std::launch::async, [paths = std::move(paths)] {
          Decoded decoded;
          decoded.icon = programIconPictures(kWindowIconLargest);
          for (const QString& path : paths) {
              QFile file(path);
              QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
              if (bytes.isEmpty())
                  continue;
              QImage picture = decodePicture(bytes);
              decoded.resources.emplace_back(std::move(bytes), std::move(picture));
          }
          // The caption buttons' glyphs, drawn once for the process (all
          // seven at the first use, some 2 ms of path painting and
          // softening); a paint that comes first waits for them.
          captionGlyph(CaptionGlyph::Menu);
          return decoded;
      }))
{
}

StartPictures::~StartPictures()
{
    if (m_work.valid())
        m_work.wait();
}

StartPictures::Decoded& StartPictures::result()
{
    if (!m_taken) {
        m_result = m_work.get();
        m_taken = true;
    }
    return m_result;
}

QList<QImage> StartPictures::takeIconPictures()
{
    return std::exchange(result().icon, {});
}

void StartPictures::giveTo(SkinEngine& engine)
{
    for (auto& [bytes, picture] : std::exchange(result().resources, {}))
        engine.keepDecodedPicture(bytes, picture);
}

} // namespace orvalo
