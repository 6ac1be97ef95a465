// Fuzz target: compressed frame record parsing and decoding. The input is a
// run of records back to back (each record's 52 + N bytes, then the next),
// decoded in order by one decoder, as playback does.
#include "store/framecodec.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    av_log_set_level(AV_LOG_QUIET); // decoders complain loudly about bad data
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::span<const std::uint8_t> rest(data, size);
    orvalo::FrameRecordDecoder decoder;
    orvalo::BgrPicture picture;
    for (int i = 0; i < 8 && !rest.empty(); ++i) {
        const auto record = orvalo::parseFrameRecord(rest, nullptr);
        if (!record)
            break;
        orvalo::recordIsKeyFrame(*record);
        decoder.decode(rest.first(orvalo::kRecordHeaderSize + record->data.size()), picture,
                       nullptr);
        rest = rest.subspan(orvalo::kRecordHeaderSize + record->data.size());
    }
    return 0;
}
