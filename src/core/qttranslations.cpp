#include "core/qttranslations.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cmath>
#include <cstring>

namespace orvalo {

namespace {

QLocale chineseLocale()
{
    return QLocale(QLocale::Chinese, QLocale::China);
}

// Texts of Qt's widgets that Debian's Qt 6.4 translation files lack or put
// oddly. Installed after Qt's own files, so it is asked first.
class MissingQtTexts : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override
    {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        struct Text {
            const char* context;
            const char* source;
            const char* chinese;
        };
        // The file chooser's type column and its size heading ("体积" in
        // Qt's file; a file's size is "大小").
        static const Text kTexts[] = {
            {"QAbstractFileIconProvider", "Folder", "文件夹"},
            {"QAbstractFileIconProvider", "Drive", "驱动器"},
            {"QAbstractFileIconProvider", "File", "文件"},
            {"QAbstractFileIconProvider", "Unknown", "未知"},
            {"QAbstractFileIconProvider", "Shortcut", "快捷方式"},
            {"QAbstractFileIconProvider", "Alias", "别名"},
            {"QFileIconProvider", "Folder", "文件夹"},
            {"QFileIconProvider", "Drive", "驱动器"},
            {"QFileSystemModel", "Size", "大小"},
        };
        if (!context || !sourceText)
            return {};
        for (const Text& text : kTexts) {
            if (std::strcmp(context, text.context) == 0 &&
                std::strcmp(sourceText, text.source) == 0)
                return QString::fromUtf8(text.chinese);
        }
        return {};
    }

    bool isEmpty() const override { return false; }
};

// The file chooser's columns as QFileSystemModel gives them (name, size,
// type, date modified), with size and date written in the default locale.
class ChineseFileColumns : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!files || role != Qt::DisplayRole || (index.column() != 1 && index.column() != 3))
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        if (index.column() == 1)
            return files->isDir(source) ? QString() : chineseFileSize(files->size(source));
        const QDateTime modified = files->lastModified(source);
        return modified.isValid() ? QLocale().toString(modified, QLocale::ShortFormat) : QString();
    }
};

// Gives every file dialog the Chinese columns as it is polished, which is
// after it built its views and before it is first shown.
class FileDialogColumns : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Polish) {
            if (auto* dialog = qobject_cast<QFileDialog*>(watched))
                useChineseFileColumns(*dialog);
        }
        return false;
    }
};

} // namespace

bool installQtTranslations()
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    bool haveBase = false;
    for (const char* catalogue : {"qtbase", "qtmultimedia", "qtwebengine"}) {
        // Owned by the application, so it lives as long as the texts are used.
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (!translator->load(chineseLocale(), QString::fromLatin1(catalogue), QStringLiteral("_"),
                              folder)) {
            delete translator;
            continue;
        }
        QCoreApplication::installTranslator(translator);
        if (std::strcmp(catalogue, "qtbase") == 0)
            haveBase = true;
    }
    QCoreApplication::installTranslator(new MissingQtTexts(QCoreApplication::instance()));
    return haveBase;
}

void useChineseLanguage()
{
    QLocale::setDefault(chineseLocale());
    installQtTranslations();
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        qApp->installEventFilter(new FileDialogColumns(qApp));
}

QString chineseFileSize(qint64 bytes)
{
    const QLocale locale;
    if (bytes < 1024)
        return QStringLiteral("%1 字节").arg(locale.toString(bytes));
    if (bytes < 1024 * 1024) // whole kilobytes, rounded up as file choosers do
        return QStringLiteral("%1 KB").arg(locale.toString((bytes + 1023) / 1024));
    static const char* const kUnits[] = {"MB", "GB", "TB"};
    double value = double(bytes) / (1024.0 * 1024.0);
    int unit = 0;
    while (value >= 1024.0 && unit < 2) {
        value /= 1024.0;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(locale.toString(value, 'f', unit == 0 ? 1 : 2),
                                       QLatin1String(kUnits[unit]));
}

void useChineseFileColumns(QFileDialog& dialog)
{
    if (dialog.testOption(QFileDialog::DontUseNativeDialog) ||
        QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs)) {
        if (!dialog.proxyModel()) // a window's own proxy stays
            dialog.setProxyModel(new ChineseFileColumns(&dialog));
    }
}

} // namespace orvalo
