/*
 * Indexes the embedded Qt resources once, keyed by case-folded name, and serves their bytes,
 * pictures and file copies. Every lookup goes through FindResource, which folds the requested name
 * the same way as the index keys. That makes the index the single place where names are matched,
 * and ResourceData, ResourcePicture and the file helpers all build on it.
 */
#include "app/resources.h"

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>

#include <mutex>

// The resources live in a static library, whose registration object the linker would drop
// because nothing refers to it; naming it here keeps it.
static void initProgramResources() { Q_INIT_RESOURCE(resources); }

namespace tolvaro {
namespace {

// Drops at most one leading ':' and then one '/', then case-folds, so ":/Speaker Check", ":speaker
// check" and "SPEAKER CHECK" all give "speaker check".
QString keyOf(QString name) {
    if (name.startsWith(u':')) {
        name.remove(0, 1);
    }
    if (name.startsWith(u'/')) {
        name.remove(0, 1);
    }
    return name.toCaseFolded();
}

// Folded name -> real path, built once from the resource tree.
const QHash<QString, QString>& resourceIndex() {
    static QHash<QString, QString> index;
    static std::once_flag built;
    // call_once builds the index a single time even when several threads ask first. Registration
    // runs before the walk so that the walk sees the library's files.
    std::call_once(built, [] {
        initProgramResources();
        QDirIterator it(QStringLiteral(":/"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // Qt's own resources (":/qt-project.org/...") stay out of the program's names.
            if (!path.startsWith(QStringLiteral(":/qt-project.org"))) {
                // When two paths fold to the same key, the one iterated last is kept.
                index.insert(keyOf(path), path);
            }
        }
    });
    return index;
}

// The "<svg" test also catches SVG data stored under a name without the extension.
bool isSvg(const QString& path, const QByteArray& data) {
    return path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive) || data.contains("<svg");
}

}  // namespace

QString FindResource(std::string_view name) {
    return resourceIndex().value(keyOf(QString::fromUtf8(name.data(), qsizetype(name.size()))));
}

QByteArray ResourceData(std::string_view name) {
    const QString path = FindResource(name);
    if (path.isEmpty()) {
        return {};
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QPixmap ResourcePicture(std::string_view name, QSize size) {
    const QString path = FindResource(name);
    if (path.isEmpty()) {
        return {};
    }
    const QByteArray data = ResourceData(name);
    if (!isSvg(path, data)) {
        QPixmap picture;
        picture.loadFromData(data);
        // Bitmaps are stretched to size without keeping the aspect ratio. An empty size or
        // undecodable data returns the pixmap as loaded, which is null for undecodable data.
        return size.isEmpty() || picture.isNull()
                   ? picture
                   : picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    QSvgRenderer renderer(data);
    if (!renderer.isValid()) {
        return {};
    }
    // An SVG is rendered fresh at the requested size instead of being scaled, onto a transparent
    // pixmap so its background stays clear.
    if (size.isEmpty()) {
        size = renderer.defaultSize();
    }
    QPixmap picture(size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return picture;
}

bool WriteResourceToFile(std::string_view name, const std::filesystem::path& file) {
    const QByteArray data = ResourceData(name);
    // An empty resource counts as missing, so no empty file is ever written.
    if (data.isEmpty()) {
        return false;
    }
    QSaveFile out(QString::fromStdString(file.string()));
    // QSaveFile writes to a temporary file, and commit replaces the target only after a full
    // write, so a failed write leaves the old file as it was.
    return out.open(QIODevice::WriteOnly) && out.write(data) == data.size() && out.commit();
}

bool FileHoldsResource(std::string_view name, const std::filesystem::path& file) {
    const QString path = FindResource(name);
    QFile resource(path);
    QFile existing(QString::fromStdString(file.string()));
    std::error_code error;
    if (path.isEmpty() || !std::filesystem::is_regular_file(file, error) || !resource.open(QIODevice::ReadOnly) ||
        !existing.open(QIODevice::ReadOnly) || existing.size() != resource.size()) {
        return false;
    }
    return existing.readAll() == resource.readAll();
}

}  // namespace tolvaro
