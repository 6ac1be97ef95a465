#include "playback/framerecordview.h"

#include <memory>

namespace orvalo {

namespace {
std::span<const std::uint8_t> bytesOf(const QByteArray& record)
{
    return {reinterpret_cast<const std::uint8_t*>(record.constData()), std::size_t(record.size())};
}
} // namespace

FrameRecordView::FrameRecordView(QWidget* parent) : PictureBox(parent) {}

bool FrameRecordView::ShowCompressedFrame(const QByteArray& record)
{
    Error error;
    auto picture = std::make_shared<BgrPicture>();
    if (!m_decoder.decode(bytesOf(record), *picture, &error)) {
        m_lastError = {ErrorCode::CodecFailed,
                       QStringLiteral("无法显示压缩画面（%1）。").arg(error.text)};
        return false;
    }
    // The image keeps the decoded picture alive for as long as it (or any
    // copy of it) exists: no copy of the pixels.
    const std::uint8_t* pixels = picture->pixels.data();
    const int width = picture->width;
    const int height = picture->height;
    auto* keep = new std::shared_ptr<BgrPicture>(std::move(picture));
    const QImage image(
        pixels, width, height, qsizetype(width) * 3, QImage::Format_BGR888,
        [](void* info) { delete static_cast<std::shared_ptr<BgrPicture>*>(info); }, keep);
    setPicture(image);
    return true;
}

bool FrameRecordView::DecodeCompressedFrame(const QByteArray& record)
{
    Error error;
    if (!m_decoder.decodeFrame(bytesOf(record), &error)) {
        m_lastError = {ErrorCode::CodecFailed,
                       QStringLiteral("无法解码压缩画面（%1）。").arg(error.text)};
        return false;
    }
    return true;
}

} // namespace orvalo
