// Photo conversion against libjpeg-turbo's own command line: the same 24-bit
// BMP photo converted to JPG at quality 75 with optimised Huffman tables by
// ConvertToJpg (reading, decoding, encoding and the replacing write
// included) and by `cjpeg -quality 75 -optimize` (its start-up included).
// CPU is user + system time: ours from getrusage around each conversion, the
// command line's from wait4 on each child. Prints medians and their ratio.
//
// Our conversions run inside one process, as in the program; the first of
// them, and the "fresh" figures (each conversion alone in a new process of
// this program, measured around the call), show what a cold start costs.
//
//   convertbench [runs] [width height]      (default 15, 1920 1080)
#include "convert/imageconverter.h"

#include "benchmeasure.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

using namespace orvalo::bench;

double seconds(const timeval& t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

double cpuOf(const rusage& usage)
{
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A photo-like picture: smooth light and shade, edges, and sensor noise
// from a fixed seed, so that every run codes the same content.
QImage photoLike(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    std::uint32_t seed = 12345;
    for (int y = 0; y < height; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int((seed >> 24) % 13) - 6;
            const double fx = double(x) / width;
            const double fy = double(y) / height;
            const bool object =
                (x - width * 0.6) * (x - width * 0.6) + (y - height * 0.45) * (y - height * 0.45) <
                height * height * 0.06;
            const int r = int(60 + 150 * fx + (object ? 50 : 0)) + noise;
            const int g = int(90 + 110 * fy * (1 - fx) + ((x / 40 + y / 40) % 2) * 12) + noise;
            const int b = int(140 + 80 * (1 - fy) - (object ? 70 : 0)) + noise;
            row[3 * x] = uchar(std::clamp(r, 0, 255));
            row[3 * x + 1] = uchar(std::clamp(g, 0, 255));
            row[3 * x + 2] = uchar(std::clamp(b, 0, 255));
        }
    }
    return image;
}

// CPU of one cjpeg run; negative when it could not run.
double cjpegCpu(const QString& source, const QString& target)
{
    const QByteArray in = source.toLocal8Bit();
    const QByteArray out = target.toLocal8Bit();
    const char* argv[] = {"cjpeg",    "-quality",      "75",           "-optimize",
                          "-outfile", out.constData(), in.constData(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "cjpeg", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return cpuOf(usage);
}

qint64 sizeOf(const QString& path)
{
    return QFile(path).size();
}

// One conversion in this process, its CPU printed: the child of freshCpu().
int convertOnce(const char* source, const char* target)
{
    const double before = cpuSeconds();
    const bool ok =
        orvalo::ConvertToJpg(QString::fromLocal8Bit(source), QString::fromLocal8Bit(target), {})
            .ok();
    std::printf("%.6f\n", cpuSeconds() - before);
    return ok ? 0 : 1;
}

// CPU of one conversion in a new process of this program; negative on failure.
double freshCpu(const char* self, const QString& source, const QString& target)
{
    const QString command =
        QStringLiteral("'%1' --once '%2' '%3'").arg(QString::fromLocal8Bit(self), source, target);
    FILE* child = popen(command.toLocal8Bit().constData(), "r");
    if (!child)
        return -1;
    double cpu = -1;
    if (std::fscanf(child, "%lf", &cpu) != 1)
        cpu = -1;
    return pclose(child) == 0 ? cpu : -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string_view(argv[1]) == "--once")
        return convertOnce(argv[2], argv[3]);
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const int width = argc > 3 ? std::atoi(argv[2]) : 1920;
    const int height = argc > 3 ? std::atoi(argv[3]) : 1080;

    QTemporaryDir dir;
    const QString source = dir.filePath("photo.bmp");
    if (!photoLike(width, height).save(source, "BMP")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(source));
        return 1;
    }
    orvalo::JpegSettings settings; // quality 75, optimised Huffman tables, no smoothing
    std::vector<double> ours;
    std::vector<double> fresh;
    std::vector<double> theirs;
    for (int i = 0; i < runs; ++i) {
        const double before = cpuSeconds();
        const orvalo::ConvertResult result =
            orvalo::ConvertToJpg(source, dir.filePath("ours.jpg"), settings);
        ours.push_back(cpuSeconds() - before);
        if (!result.ok()) {
            std::fprintf(stderr, "conversion failed: %s\n", qPrintable(result.error.text));
            return 1;
        }
        const double child = cjpegCpu(source, dir.filePath("cjpeg.jpg"));
        if (child < 0) {
            std::fprintf(stderr, "cjpeg did not run (package libjpeg-turbo-progs)\n");
            return 1;
        }
        theirs.push_back(child);
        const double alone = freshCpu(argv[0], source, dir.filePath("fresh.jpg"));
        if (alone < 0) {
            std::fprintf(stderr, "the conversion in a new process failed\n");
            return 1;
        }
        fresh.push_back(alone);
    }
    const double a = median(ours);
    const double b = median(theirs);
    std::printf("%d x %d, %d runs\n", width, height, runs);
    std::printf("ConvertToJpg   %.1f ms CPU (first run %.1f ms)   %lld bytes\n", a * 1e3,
                ours.front() * 1e3, static_cast<long long>(sizeOf(dir.filePath("ours.jpg"))));
    std::printf("  fresh process %.1f ms CPU\n", median(fresh) * 1e3);
    std::printf("cjpeg          %.1f ms CPU   %lld bytes\n", b * 1e3,
                static_cast<long long>(sizeOf(dir.filePath("cjpeg.jpg"))));
    std::printf("ratio          %.2f (fresh process %.2f)\n", a / b, median(fresh) / b);
    return 0;
}
