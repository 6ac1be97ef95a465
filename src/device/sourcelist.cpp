#include "device/sourcelist.h"

#include <QHash>

#include "device/v4l2device.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace orvalo {

namespace {

const QStringList kPatterns = {"testsrc2",   "testsrc",    "smptebars", "smptehdbars",
                               "rgbtestsrc", "mandelbrot", "life",      "cellauto"};

// test:... -> a lavfi graph of one pattern source. Only known patterns and
// keys with plain values are accepted, so the text cannot build any other
// filter graph (such as one that reads files).
SourceSpec testSource(const QString& text)
{
    SourceSpec spec;
    spec.text = text;
    QStringList parts = text.mid(5).split(':', Qt::SkipEmptyParts);
    QString pattern = QStringLiteral("testsrc2");
    if (!parts.isEmpty() && !parts.first().contains('=')) {
        pattern = parts.takeFirst();
        if (!kPatterns.contains(pattern)) {
            spec.error = QStringLiteral("未知的测试图案：") + pattern;
            return spec;
        }
    }
    QString size = QStringLiteral("640x480");
    QString rate = QStringLiteral("30");
    static const QRegularExpression sizeForm(QStringLiteral("^[1-9]\\d{0,3}x[1-9]\\d{0,3}$"));
    static const QRegularExpression rateForm(QStringLiteral("^[1-9]\\d{0,2}(/[1-9]\\d{0,2})?$"));
    for (const QString& part : parts) {
        const QString key = part.section('=', 0, 0);
        const QString value = part.section('=', 1);
        if ((key == "size" || key == "s") && sizeForm.match(value).hasMatch())
            size = value;
        else if ((key == "rate" || key == "r") && rateForm.match(value).hasMatch())
            rate = value;
        else {
            spec.error = QStringLiteral("测试图案的参数无效：") + part;
            return spec;
        }
    }
    spec.kind = SourceKind::Test;
    spec.name = QStringLiteral("测试图案 %1 %2").arg(pattern, size);
    spec.inputFormat = "lavfi";
    spec.location = QStringLiteral("%1=size=%2:rate=%3").arg(pattern, size, rate).toStdString();
    spec.live = false;
    spec.loop = true;
    return spec;
}

SourceSpec fileSource(const QString& text)
{
    SourceSpec spec;
    spec.text = text;
    const QString path = text.mid(5);
    if (path.isEmpty()) {
        spec.error = QStringLiteral("没有给出视频文件");
        return spec;
    }
    spec.kind = SourceKind::File;
    spec.name = QStringLiteral("视频文件 ") + QFileInfo(path).fileName();
    spec.location = "file:" + path.toStdString();
    // Plain files only: a playlist in the file may not reach other files or
    // the network. The reader also picks the demuxer from the file's
    // contents and refuses playlists outright (probeLocalFile).
    spec.options = {{"protocol_whitelist", "file"}};
    spec.live = false;
    spec.loop = true;
    return spec;
}

SourceSpec networkSource(const QString& text, bool rtsp)
{
    SourceSpec spec;
    spec.text = text;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        spec.error = QStringLiteral("网络摄像头地址无效");
        return spec;
    }
    spec.kind = SourceKind::Network;
    spec.name = QStringLiteral("网络摄像头 ") + urlWithoutCredentials(text);
    spec.location = text.toStdString();
    if (rtsp) {
        spec.inputFormat = "rtsp";
        spec.options = {{"rtsp_transport", "tcp"},
                        {"timeout", "5000000"}, // socket I/O, microseconds
                        {"protocol_whitelist", "rtsp,rtsps,rtp,srtp,udp,tcp,tls"}};
    } else {
        // A camera sends MJPEG (multipart or one JPEG stream), nothing that
        // could point FFmpeg at further addresses or files.
        spec.options = {{"rw_timeout", "5000000"},
                        {"protocol_whitelist", "http,https,tcp,tls"},
                        {"format_whitelist", "mpjpeg,mjpeg,jpeg_pipe"}};
    }
    spec.options.push_back({"analyzeduration", "1000000"});
    spec.options.push_back({"probesize", "2000000"});
    return spec;
}

} // namespace

SourceSpec v4l2Source(const QString& path, const QString& card, const QString& bus)
{
    SourceSpec spec;
    if (!bus.isEmpty())
        spec.deviceKey = card + QLatin1Char('@') + bus;
    spec.kind = SourceKind::V4l2;
    spec.text = path;
    spec.name = card.isEmpty() ? path : card;
    spec.inputFormat = "v4l2";
    spec.location = path.toStdString();
    return spec;
}

SourceSpec sourceFromText(const QString& rawText)
{
    const QString text = rawText.trimmed();
    const QString lower = text.toLower();
    if (lower.startsWith(QStringLiteral("test:")))
        return testSource(text);
    if (lower.startsWith(QStringLiteral("file:")))
        return fileSource(text);
    if (lower.startsWith(QStringLiteral("rtsp://")) || lower.startsWith(QStringLiteral("rtsps://")))
        return networkSource(text, true);
    if (lower.startsWith(QStringLiteral("http://")) || lower.startsWith(QStringLiteral("https://")))
        return networkSource(text, false);
    if (text.startsWith(QStringLiteral("/dev/video")))
        return v4l2Source(text, text);
    SourceSpec spec;
    spec.text = text;
    spec.name = text;
    spec.error = QStringLiteral("不支持的视频源：") + text;
    return spec;
}

QList<SourceSpec> listSources()
{
    QList<SourceSpec> sources;
    for (const V4l2Node& node : listV4l2CaptureNodes())
        sources.append(v4l2Source(node.path, node.card, node.bus));
    const QStringList extra = qEnvironmentVariable("ORVALO_SOURCES").split(';', Qt::SkipEmptyParts);
    for (const QString& text : extra) {
        if (text.trimmed().isEmpty())
            continue;
        SourceSpec spec = sourceFromText(text);
        if (spec.name.isEmpty())
            spec.name = text.trimmed();
        sources.append(spec);
    }
    if (sources.size() > kMaxSources)
        sources.resize(kMaxSources);
    QHash<QString, int> seen;
    for (SourceSpec& spec : sources) {
        const int count = ++seen[spec.name];
        if (count > 1)
            spec.name += QStringLiteral(" #%1").arg(count);
    }
    return sources;
}

QString sourceDescription(const SourceSpec& source)
{
    const QString text =
        source.kind == SourceKind::Network ? urlWithoutCredentials(source.text) : source.text;
    return text == source.name ? source.name : source.name + QLatin1Char('\n') + text;
}

QString urlWithoutCredentials(const QString& text)
{
    QUrl url(text);
    if (!url.isValid())
        return text;
    url.setUserInfo(QString());
    return url.toString();
}

} // namespace orvalo
