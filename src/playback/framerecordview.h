// FrameRecordView: the picture box of playback's frame stores. It decodes the
// compressed frame records of a store in sequence (each record may depend on
// the ones before it, back to a key frame) and draws the ones it is asked to
// show. UI thread.
#pragma once

#include "core/error.h"
#include "skin/picturebox.h"
#include "store/framecodec.h"

#include <QByteArray>

namespace orvalo {

class FrameRecordView : public PictureBox {
    Q_OBJECT
public:
    explicit FrameRecordView(QWidget* parent = nullptr);

    // Decodes `record` (the next of a sequence) and draws it; false with
    // lastFailure() on failure, and the picture shown stays.
    bool ShowCompressedFrame(const QByteArray& record);
    // Decodes `record` as the next of a sequence without drawing it: the way
    // to a record that depends on the ones before it. False with
    // lastFailure() on failure.
    bool DecodeCompressedFrame(const QByteArray& record);
    QString LastError() const { return m_lastError.text; }
    Error lastFailure() const { return m_lastError; }

private:
    FrameRecordDecoder m_decoder;
    Error m_lastError;
};

} // namespace orvalo
